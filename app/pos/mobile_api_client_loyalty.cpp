// The loyalty of an order on the backend.

#include "pos/mobile_api_client_loyalty.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"
#include "printing/print_dispatch.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every function here, the GET and all the POST actions, uses this one path.
const QString kOrderLoyaltyPath = u"/order_loyalty.php"_s;

// Each POST action goes through here: the JSON body is sent as is, and the reply's data comes back
// as an object for QVTOrderLoyaltyData::fromApiJson.
QCoro::Task<QJsonObject> postOrderLoyalty(QVTMobileApiClient &client, QJsonObject body)
{
    RequestOptions options;
    options.body = body;
    const ApiCallResult result = co_await client.request(u"POST"_s, kOrderLoyaltyPath, options);
    co_return asMap(result.data);
}

} // namespace

QCoro::Task<QVTOrderLoyaltyData> fetchOrderLoyalty(QVTMobileApiClient &client, qint64 orderId)
{
    // The order id is a number, so it is appended to the query without encoding.
    const ApiCallResult result =
        co_await client.request(u"GET"_s, kOrderLoyaltyPath + u"?order_id="_s + QString::number(orderId));
    co_return QVTOrderLoyaltyData::fromApiJson(asMap(result.data));
}

QCoro::Task<QVTOrderLoyaltyData> connectOrderLoyaltyCustomer(QVTMobileApiClient &client, qint64 orderId,
                                                             QString phone)
{
    // The phone goes through sanitizeUtf16 before trimming, so the trim works on the sanitised
    // text.
    const QJsonObject body{{u"action"_s, u"connect_customer"_s},
                            {u"order_id"_s, orderId},
                            {u"phone"_s, sanitizeUtf16(phone).trimmed()}};
    const QJsonObject reply = co_await postOrderLoyalty(client, body);
    co_return QVTOrderLoyaltyData::fromApiJson(reply);
}

QCoro::Task<QVTOrderLoyaltyData> disconnectOrderLoyaltyCustomer(QVTMobileApiClient &client, qint64 orderId)
{
    const QJsonObject body{{u"action"_s, u"disconnect_customer"_s}, {u"order_id"_s, orderId}};
    const QJsonObject reply = co_await postOrderLoyalty(client, body);
    co_return QVTOrderLoyaltyData::fromApiJson(reply);
}

QCoro::Task<QVTOrderLoyaltyData> saveOrderLoyaltyDiscount(QVTMobileApiClient &client, qint64 orderId,
                                                          QString discountType, QString scope, qint64 lineId,
                                                          double value)
{
    // The value is sent as a JSON number, exactly the double given, with no rounding here.
    const QJsonObject body{{u"action"_s, u"discount"_s},
                           {u"order_id"_s, orderId},
                           {u"discount_type"_s, discountType},
                           {u"scope"_s, scope},
                           {u"product_id"_s, lineId},
                           {u"value"_s, value}};
    const QJsonObject reply = co_await postOrderLoyalty(client, body);
    co_return QVTOrderLoyaltyData::fromApiJson(reply);
}

// The discount id comes before the order id in the parameters, the reverse of the body's order and
// of the other functions, which all lead with orderId.
QCoro::Task<QVTOrderLoyaltyData> deleteOrderLoyaltyDiscount(QVTMobileApiClient &client, qint64 discountId,
                                                            qint64 orderId)
{
    const QJsonObject body{{u"action"_s, u"delete_discount"_s},
                           {u"order_id"_s, orderId},
                           {u"discount_id"_s, discountId}};
    const QJsonObject reply = co_await postOrderLoyalty(client, body);
    co_return QVTOrderLoyaltyData::fromApiJson(reply);
}

QCoro::Task<QVTOrderLoyaltyData> redeemOrderLoyaltyReward(
    QVTMobileApiClient &client, qint64 orderId, qint64 rewardId, QList<qint64> optionIds,
    std::function<void(const QString &message, QVTNoticeTone tone)> notice)
{
    // Option ids keep their order; an empty list is sent as an empty array, not left out.
    QJsonArray options;
    for (qint64 id : std::as_const(optionIds))
        options.append(id);
    // The QPointer is taken before the await because the client can be destroyed while the request
    // is pending; after the coroutine resumes, alive tells whether the printing step may still use
    // it.
    QPointer<QVTMobileApiClient> alive(&client);
    const QJsonObject body{{u"action"_s, u"redeem_reward"_s},
                           {u"order_id"_s, orderId},
                           {u"reward_id"_s, rewardId},
                           {u"option_ids"_s, options}};
    const QJsonObject reply = co_await postOrderLoyalty(client, body);
    // Without a live client the print step is skipped, but the reply is still read and returned.
    if (alive)
        handlePreparationChangePrint(client, reply, orderId, std::move(notice));
    co_return QVTOrderLoyaltyData::fromApiJson(reply);
}
