// Orders of the point of sale created from the backend.

#include "client/http_text.h"
#include "client/mobile_api_client.h"
#include "client/order.h"
#include "platform/task_launch.h"
#include "pos/mobile_api_client_pos.h"
#include "printing/print_dispatch.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<Order> createNewOrder(QVTMobileApiClient &client, QString serviceStart)
{
    RequestOptions options;
    options.body = QJsonObject{{u"dbt_service"_s, serviceStart.trimmed().isEmpty() ? u"04:00:00"_s : serviceStart}};
    QPointer<QVTMobileApiClient> self(&client);
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_new.php"_s, options);
    const QJsonObject reply = asMap(result.data);
    if (self) {
        const QJsonValue quote = reply.value("delivery_quote"_L1);
        client.setDeliveryQuote(quote.isObject() ? quote.toObject() : QJsonObject());
    }
    co_return Order::fromApiJson(asMap(reply.value("order"_L1)));
}

QCoro::Task<Order> updateOrderStatusFromCart(QVTMobileApiClient &client, qint64 orderId, qint64 status,
                                             std::function<void(const QString &, QVTNoticeTone)> notice)
{
    RequestOptions options;
    options.body = QJsonObject{{u"order_id"_s, orderId}, {u"status"_s, status}};
    QPointer<QVTMobileApiClient> self(&client);
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_status.php"_s, options);
    const QJsonObject reply = asMap(result.data);
    if (self && reply.value("print_on_preparation"_L1) == QJsonValue(true))
        qvtLaunch(printAfterPreparation(client, orderId, std::move(notice)), "impression de préparation");
    co_return Order::fromApiJson(asMap(reply.value("order"_L1)));
}
