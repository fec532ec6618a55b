/*
 * Sends an order's new status to the backend and returns the order parsed from the reply's
 * "order". When the reply asks for the preparation print, printAfterPreparation is launched
 * detached, so the caller gets the order without waiting for the print.
 */
#include "order_status.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "platform/task_launch.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name of the after-preparation print in warnings (a pointer: GCC
// refuses an array in a coroutine's frame).
const char *const kPreparationPrintWork = "impression en préparation";

} // namespace

QCoro::Task<Order> updateOrderStatus(QVTMobileApiClient &client, qint64 orderId, qint64 status,
                                     QVTPrintNoticeCallback notice)
{
    QPointer<QVTMobileApiClient> alive(&client);
    RequestOptions options;
    options.body = QJsonObject{{u"order_id"_s, orderId}, {u"status"_s, status}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_status.php"_s, options);
    const QJsonObject reply = asMap(result.data);
    const Order order = Order::fromApiJson(asMap(reply.value("order"_L1)));
    const QJsonValue print = reply.value("print_on_preparation"_L1);
    // alive skips the launch when the client died during the request; a string "true" or a 1 does
    // not count.
    if (alive && print.isBool() && print.toBool())
        qvtLaunch(printAfterPreparation(client, orderId, std::move(notice)), kPreparationPrintWork);
    co_return order;
}
