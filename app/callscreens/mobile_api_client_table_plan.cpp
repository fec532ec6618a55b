/*
 * Sends the table plan's requests through the client's admin-ajax helpers. The live plan is a GET
 * asking for zones, with a millisecond timestamp, and every change is a form POST to a named
 * script. The three order moves and the seating reject a bad order id locally, throwing
 * QVTApiException before sending; other failures come from the client.
 */
#include "mobile_api_client_table_plan.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace {

void tablePlanClientCheckOrder(qint64 orderId)
{
    if (orderId < 1)
        throw QVTApiException(u"Commande invalide."_s);
}

} // namespace

QCoro::Task<QVTTablePlanResult> fetchTablePlanLive(QVTMobileApiClient &client)
{
    const QueryItems query{{u"with_zones"_s, u"1"_s},
                           {u"_ts"_s, QString::number(QDateTime::currentMSecsSinceEpoch())}};
    const QJsonObject reply = co_await client.requestAdminAjax(u"ajax_table_plan_get.php"_s, u"GET"_s, {}, query);
    co_return QVTTablePlanResult::fromApiJson(reply);
}

QCoro::Task<QJsonObject> markTablePlanOrderReady(QVTMobileApiClient &client, qint64 orderId)
{
    tablePlanClientCheckOrder(orderId);
    // Ready and served post to the same script; the only difference is this "target" field set to
    // "ready", which the served call leaves out.
    const QueryItems form{{u"order_id"_s, QString::number(orderId)}, {u"target"_s, u"ready"_s}};
    co_return co_await client.adminAjaxPost(u"ajax_table_plan_mark_served.php"_s, form);
}

QCoro::Task<QJsonObject> markTablePlanOrderServed(QVTMobileApiClient &client, qint64 orderId)
{
    tablePlanClientCheckOrder(orderId);
    const QueryItems form{{u"order_id"_s, QString::number(orderId)}};
    co_return co_await client.adminAjaxPost(u"ajax_table_plan_mark_served.php"_s, form);
}

QCoro::Task<QJsonObject> markTablePlanOrderAvailable(QVTMobileApiClient &client, qint64 orderId)
{
    tablePlanClientCheckOrder(orderId);
    const QueryItems form{{u"order_id"_s, QString::number(orderId)}};
    co_return co_await client.adminAjaxPost(u"ajax_table_plan_mark_available.php"_s, form);
}

QCoro::Task<qint64> openTablePlanOrder(QVTMobileApiClient &client, qint64 tableId)
{
    // The table id is sent unchecked, unlike the order ids, so a zero or negative id reaches the
    // backend.
    const QueryItems form{{u"table_id"_s, QString::number(tableId)}};
    const QJsonObject reply = co_await client.adminAjaxPost(u"ajax_table_plan_open_order.php"_s, form);
    // Any reply that does not yield a positive id becomes "Commande introuvable.", so callers only
    // ever receive a positive order id.
    const qint64 orderId = qvtInt(reply.value("order_id"_L1));
    if (orderId <= 0)
        throw QVTApiException(u"Commande introuvable."_s);
    co_return orderId;
}

QCoro::Task<QJsonObject> assignOrderToTable(QVTMobileApiClient &client, qint64 orderId, QString tableNumber)
{
    // The number is trimmed before the check and sent trimmed, so padding never reaches the
    // backend and an all-space number is refused.
    const QString number = tableNumber.trimmed();
    if (orderId < 1 || number.isEmpty())
        throw QVTApiException(u"Paramètres invalides."_s);
    const QueryItems form{{u"order_id"_s, QString::number(orderId)}, {u"table_number"_s, number}};
    co_return co_await client.adminAjaxPost(u"ajax_order_assign_table.php"_s, form);
}
