// Preparation zones: the establishment's list on the backend, and this
// computer's zone per establishment in the preferences.

#include "mobile_api_client_zones.h"

#include "mobile_api_client.h"

#include "platform/preferences_store.h"

QCoro::Task<QList<PreparationZone>> preparationZones(QVTMobileApiClient &client, std::optional<QJsonObject> change)
{
    const QString path = QStringLiteral("/settings.php?action=preparation_zones");
    ApiCallResult result;
    if (change) {
        RequestOptions options;
        options.body = QJsonValue(*change);
        result = co_await client.request(QStringLiteral("POST"), path, options);
    } else {
        result = co_await client.request(QStringLiteral("GET"), path);
    }
    co_return PreparationZone::fromPayload(asMap(result.data).value(QLatin1String("zones")));
}

QString devicePreparationZoneKey(const QVTMobileApiClient &client)
{
    return QStringLiteral("qvt_preparation_zone_") + QString::number(client.entreprise());
}

QCoro::Task<qint64> devicePreparationZone(QVTMobileApiClient &client)
{
    std::optional<qint64> stored;
    try {
        stored = QVTPreferencesStore::shared().integer(devicePreparationZoneKey(client));
    } catch (...) {
        // An unreadable value counts as no zone: the kitchen shows every line.
    }
    co_return stored.value_or(0);
}

QCoro::Task<> assignDevicePreparationZone(QVTMobileApiClient &client, qint64 id)
{
    QVTPreferencesStore::shared().setInteger(devicePreparationZoneKey(client), id);
    co_return;
}
