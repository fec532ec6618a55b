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
    // A blank or whitespace-only serviceStart sends "04:00:00". Any other text is sent untrimmed,
    // so " 05:00:00" keeps its leading space.
    options.body = QJsonObject{{u"dbt_service"_s, serviceStart.trimmed().isEmpty() ? u"04:00:00"_s : serviceStart}};
    QPointer<QVTMobileApiClient> self(&client);
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_new.php"_s, options);
    const QJsonObject reply = asMap(result.data);
    // The quote is stored only if the client survived the await. The order is returned either way.
    if (self) {
        const QJsonValue quote = reply.value("delivery_quote"_L1);
        client.setDeliveryQuote(quote.isObject() ? quote.toObject() : QJsonObject());
    }
    co_return Order::fromApiJson(asMap(reply.value("order"_L1)));
}
