// The cash register's backend operations on one order.

#include "pos/mobile_api_client_cash_register.h"

#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// An amount as a JSON number, rounded to the cent: 32.5, 19.2, 32.
QJsonValue cashRegisterAmount(QVTMoney amount)
{
    // The amount is rounded as money first and only then turned into a double of euros, so the
    // JSON number carries a value already at whole cents.
    return QJsonValue(amount.roundedToCent().toEuros());
}

} // namespace

QCoro::Task<QJsonObject> saveOrderPayment(QVTMobileApiClient &client, QString amountType, QString operation,
                                          qint64 orderId, QString method, QVTMoney amount,
                                          QVTMoney amountGiven, QString paymentRequestKey)
{
    // amount_given is always in the body, whatever the caller passes for it, including the
    // header's default; only the request key is optional.
    QJsonObject body{{u"order_id"_s, orderId},
                     {u"operation"_s, operation.trimmed().toLower()},
                     {u"payment_method"_s, method.trimmed().toLower()},
                     {u"amount_type"_s, amountType.trimmed().toLower()},
                     {u"amount"_s, cashRegisterAmount(amount)},
                     {u"amount_given"_s, cashRegisterAmount(amountGiven)}};
    // An empty key leaves the field out rather than sending an empty string.
    if (!paymentRequestKey.isEmpty())
        body.insert(u"payment_request_key"_s, paymentRequestKey);
    RequestOptions options;
    options.body = body;
    // The reply's data goes back as an object through asMap; callers pick out the fields they
    // need.
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_payment.php"_s, options);
    co_return asMap(result.data);
}

QString qvtSelectedItemsText(const QList<qint64> &ids)
{
    // Ids keep their order and any duplicates; an empty list gives "[]", since joining no parts
    // yields an empty string between the brackets.
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return u'[' + parts.join(u',') + u']';
}

QCoro::Task<SelectedPaymentQuote> quoteSelectedPayment(QVTMobileApiClient &client, qint64 orderId,
                                                       QList<qint64> selectedIds)
{
    // Run this before saveSelectedPayment: its reply gives the key that the payment form must
    // carry, together with the same selected_items text built from the same ids.
    const QueryItems form{{u"commande"_s, QString::number(orderId)},
                          {u"operation"_s, u"quote_items"_s},
                          {u"selected_items"_s, qvtSelectedItemsText(selectedIds)}};
    const QJsonObject reply = co_await client.adminAjaxPost(u"ajax_order_payment_save.php"_s, form);
    co_return SelectedPaymentQuote{qvtMoney(qvtDouble(reply.value("amount"_L1))),
                                   qvtString(reply.value("payment_request_key"_L1))};
}

QCoro::Task<QJsonObject> saveSelectedPayment(QVTMobileApiClient &client, QString method, qint64 orderId,
                                             QList<qint64> selectedIds, QString paymentRequestKey,
                                             QVTMoney amount, QVTMoney amountGiven)
{
    // Unlike saveOrderPayment, the method goes as given, not trimmed or lower-cased, and the
    // amounts go as text from qvtAmountText rather than as JSON numbers.
    const QueryItems form{{u"commande"_s, QString::number(orderId)},
                          {u"operation"_s, u"payment"_s},
                          {u"amount_type"_s, u"items"_s},
                          {u"selected_items"_s, qvtSelectedItemsText(selectedIds)},
                          {u"payment_request_key"_s, paymentRequestKey},
                          {u"payment_method"_s, method},
                          {u"amount_specific"_s, qvtAmountText(amount)},
                          {u"amount_given"_s, qvtAmountText(amountGiven)}};
    const QJsonObject reply = co_await client.adminAjaxPost(u"ajax_order_payment_save.php"_s, form);
    // Only a JSON boolean true passes: QJsonValue compares types too, so "ok": 1 or "ok": "true"
    // still throws.
    if (reply.value("ok"_L1) != QJsonValue(true))
        throw QVTApiException(u"Réponse de paiement invalide."_s);
    co_return reply;
}

QString qvtOrderModeForBackend(const QString &mode)
{
    // Traced: "dbu" matches the delivery list and becomes "del"; "sp" comes back unchanged; a key
    // like "xyz" falls through to an empty string, which updateOrderMode rejects.
    const QString key = qvtNormalizeModeKey(mode);
    if (key == u"sp" || key == u"ae")
        return key;
    if (key == u"del" || key == u"livraison" || key == u"dbr" || key == u"dbu" || key == u"dbd" || key == u"dbp")
        return u"del"_s;
    return {};
}

QCoro::Task<Order> updateOrderMode(QVTMobileApiClient &client, QString mode, qint64 orderId)
{
    const QString sent = qvtOrderModeForBackend(mode);
    if (sent.isEmpty())
        throw QVTApiException(u"Mode de commande invalide."_s);
    RequestOptions options;
    options.body = QJsonObject{{u"order_id"_s, orderId}, {u"mode"_s, sent}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_mode.php"_s, options);
    // The order sits under the reply's "order" key, so the data is read as an object twice before
    // Order::fromApiJson.
    co_return Order::fromApiJson(asMap(asMap(result.data).value("order"_L1)));
}

QCoro::Task<QJsonObject> deleteOrder(QVTMobileApiClient &client, qint64 orderId)
{
    RequestOptions options;
    options.body = QJsonObject{{u"order_id"_s, orderId}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_delete.php"_s, options);
    co_return asMap(result.data);
}

QCoro::Task<QList<OrderTimelineEvent>> fetchOrderTimeline(QVTMobileApiClient &client, qint64 orderId)
{
    // There is no paging here: each call sends limit=300.
    const QueryItems query{{u"order_id"_s, QString::number(orderId)}, {u"limit"_s, u"300"_s}};
    const ApiCallResult result
        = co_await client.request(u"GET"_s, u"/order_timeline.php?"_s + qvtEncodeQuery(query));
    QList<OrderTimelineEvent> events;
    // A reply without an "events" array gives an empty list, since QJsonValue::toArray returns an
    // empty array for any other value; entries that are not objects are dropped.
    const QJsonValue list = asMap(result.data).value("events"_L1);
    for (const QJsonValue &event : list.toArray()) {
        if (event.isObject())
            events.append(OrderTimelineEvent::fromApiJson(event.toObject()));
    }
    co_return events;
}

QCoro::Task<OrderMergeChoices> orderMergeChoices(QVTMobileApiClient &client, qint64 sourceId)
{
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, u"destinations"_s}, {u"source_id"_s, sourceId}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_merge.php"_s, options);
    const QJsonObject reply = asMap(result.data);
    OrderMergeChoices out;
    // Each destination goes through asMap, and a missing "destinations" field yields no entries;
    // the block reason is read with qvtString.
    for (const QJsonValue &destination : reply.value("destinations"_L1).toArray())
        out.destinations.append(asMap(destination));
    out.sourceBlockReason = qvtString(reply.value("source_block_reason"_L1));
    co_return out;
}

QCoro::Task<qint64> mergeOrder(QVTMobileApiClient &client, qint64 sourceId, qint64 destinationId)
{
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, u"merge"_s}, {u"source_id"_s, sourceId},
                               {u"destination_id"_s, destinationId}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_merge.php"_s, options);
    // Only the reply's "id" field is read, through qvtInt; the rest is dropped.
    co_return qvtInt(asMap(result.data).value("id"_L1));
}

QCoro::Task<> updateOrderCovers(QVTMobileApiClient &client, qint64 orderId, qint64 coverCount)
{
    RequestOptions options;
    options.body = QJsonObject{{u"order_id"_s, orderId}, {u"cover_count"_s, coverCount}};
    // The reply is awaited but not read, so the task simply finishes when the request does.
    co_await client.request(u"POST"_s, u"/order_covers.php"_s, options);
}
