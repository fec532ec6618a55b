// The establishment's shop fronts on the delivery platforms: list, sync, pause, play.

#include "client/mobile_api_client.h"
#include "shell/mobile_api_client_virtual_restaurants.h"
#include "shell/virtual_restaurant.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QVTVirtualRestaurantsStatus> fetchVirtualRestaurantsStatus(QVTMobileApiClient &client)
{
    // The list is a GET with the action in the query string. The reply's data is converted with
    // asMap and parsed by fromApiJson.
    const ApiCallResult r = co_await client.request(u"GET"_s, u"/virtual_restaurants.php?action=list"_s);
    co_return QVTVirtualRestaurantsStatus::fromApiJson(asMap(r.data));
}

QCoro::Task<QList<QVTVirtualRestaurant>> fetchVirtualRestaurants(QVTMobileApiClient &client)
{
    // Same request as fetchVirtualRestaurantsStatus; everything but the items is dropped.
    const QVTVirtualRestaurantsStatus status = co_await fetchVirtualRestaurantsStatus(client);
    co_return status.items;
}

QCoro::Task<QJsonObject> syncVirtualRestaurants(QVTMobileApiClient &client)
{
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, u"sync"_s}};
    const ApiCallResult r = co_await client.request(u"POST"_s, u"/virtual_restaurants.php"_s, options);
    co_return asMap(r.data);
}

QCoro::Task<QJsonObject> setVirtualRestaurantState(QVTMobileApiClient &client, QString action, QString platform, QString uuid)
{
    // The action and the uuid are normalised before validation, so " PAUSE " becomes "pause" and
    // passes. The platform is trimmed and lowercased into "marque" but is not checked.
    action = action.trimmed().toLower();
    uuid = uuid.trimmed();
    // A blank uuid or an unknown action throws QVTApiException before any network call.
    if (uuid.isEmpty() || (action != "pause"_L1 && action != "play"_L1))
        throw QVTApiException(u"Paramètres restaurant invalides."_s);
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, action}, {u"uuid"_s, uuid}, {u"marque"_s, platform.trimmed().toLower()}};
    const ApiCallResult r = co_await client.request(u"POST"_s, u"/virtual_restaurants.php"_s, options);
    co_return asMap(r.data);
}
