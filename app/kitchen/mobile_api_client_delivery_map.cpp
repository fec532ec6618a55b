/*
 * Wraps the delivery map's three back-office calls in coroutines that each build a query or form,
 * hand it to the client's admin gateway and await the reply. The live snapshot is parsed into a
 * map result, while the assignment and reordering calls return the reply object as it came.
 * Argument checks throw an API exception before any request is made.
 */
#include "mobile_api_client_delivery_map.h"

#include "client/mobile_api_client.h"

#include <QDateTime>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString deliveryMapLiveEndpoint = u"ajax_livraison_carte_live.php"_s;
const QString deliveryMapAssignEndpoint = u"ajax_livraison_assign_driver.php"_s;

} // namespace

QCoro::Task<QVTDeliveryMapResult> fetchDeliveryMapLive(QVTMobileApiClient &client)
{
    // The current time in milliseconds makes each call's query differ from the previous one.
    const QueryItems query{{u"_ts"_s, QString::number(QDateTime::currentMSecsSinceEpoch())}};
    // (The call is made first: GCC 12 frees an awaited call's temporaries too early.)
    auto pending = client.requestAdminAjax(deliveryMapLiveEndpoint, u"GET"_s, QueryItems(), query);
    const QJsonObject reply = co_await std::move(pending);
    co_return QVTDeliveryMapResult::fromApiJson(reply);
}

QCoro::Task<QJsonObject> assignDeliveryOrderDriver(QVTMobileApiClient &client, qint64 orderId, qint64 driverUserId)
{
    if (orderId < 1 || driverUserId < 0)
        throw QVTApiException(u"Paramètres d’assignation invalides."_s);
    const QueryItems form{{u"order_id"_s, QString::number(orderId)},
                          {u"driver_user_id"_s, QString::number(driverUserId)}};
    auto pending = client.requestAdminAjax(deliveryMapAssignEndpoint, u"POST"_s, form);
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> reorderDeliveryDriverOrders(QVTMobileApiClient &client, qint64 driverUserId,
                                                     QList<qint64> orderIds)
{
    if (driverUserId < 1)
        throw QVTApiException(u"Livreur invalide."_s);
    // Ids below 1 are skipped and the rest keep their order, so {3, 0, 7} is sent as "3,7".
    QStringList ids;
    for (const qint64 id : std::as_const(orderIds)) {
        if (id >= 1)
            ids.append(QString::number(id));
    }
    if (ids.isEmpty())
        throw QVTApiException(u"Aucune commande à réorganiser."_s);
    const QueryItems form{{u"driver_user_id"_s, QString::number(driverUserId)}, {u"order_ids"_s, ids.join(u',')}};
    // Reordering posts to the same endpoint as an assignment and differs only by sending order_ids
    // instead of order_id.
    auto pending = client.requestAdminAjax(deliveryMapAssignEndpoint, u"POST"_s, form);
    co_return co_await std::move(pending);
}
