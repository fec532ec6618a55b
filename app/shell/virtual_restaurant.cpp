/*
 * Builds the restaurant records from the backend's list reply. Each field is read from the first
 * of several alternative keys that gives text. The platform is narrowed to one of two values. The
 * status parser runs every object of "items" through the restaurant parser and keeps the reply's
 * token error beside them.
 */
#include "virtual_restaurant.h"

#include "client/json_coercion.h"

#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace {

// The first of the keys whose value reads as a non-empty text.
QString firstText(const QJsonObject &json, std::initializer_list<QLatin1StringView> keys, const QString &fallback = {})
{
    for (QLatin1StringView key : keys) {
        const QString text = qvtString(json.value(key));
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

} // namespace

QVTVirtualRestaurant QVTVirtualRestaurant::fromApiJson(const QJsonObject &json)
{
    QVTVirtualRestaurant r;
    r.id = qvtInt(json.value("id"_L1));
    r.uuid = firstText(json, {"uuid"_L1, "uuid_restaurant_uber"_L1, "brand_uuid"_L1});
    // With no platform key the fallback "uber" applies. The value is lowered and matched by
    // substring, so "Deliveroo FR" becomes "deliveroo", while "UberEats", "other" or any unknown
    // value becomes "uber".
    const QString platform = firstText(json, {"platform"_L1, "marque"_L1, "type"_L1}, u"uber"_s).toLower();
    r.platform = platform.contains("deliveroo"_L1) ? u"deliveroo"_s : u"uber"_s;
    r.name = firstText(json, {"name"_L1, "nom"_L1, "uuid_restaurant_name"_L1, "restaurant_name"_L1});
    r.statusLabel = firstText(json, {"status_label"_L1, "status"_L1}, u"Statut inconnu"_s);
    // Lowered here so that "Pause" from the backend matches the "pause" and "play" checks made
    // later.
    r.action = qvtString(json.value("action"_L1)).toLower();
    r.apiError = qvtString(json.value("api_error"_L1));
    return r;
}

QVTVirtualRestaurantsStatus QVTVirtualRestaurantsStatus::fromApiJson(const QJsonObject &json)
{
    QVTVirtualRestaurantsStatus status;
    for (const QJsonObject &item : qvtMapList(json.value("items"_L1)))
        status.items.append(QVTVirtualRestaurant::fromApiJson(item));
    status.tokenError = qvtString(json.value("token_error"_L1));
    return status;
}
