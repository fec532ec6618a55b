// The lines of an order on the backend.

#include "pos/mobile_api_client_order_items.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns the ids into a JSON array in the order given. Duplicates are kept, and an empty list gives
// an empty array, which is still sent under its key.
QJsonArray orderItemsIdArray(const QList<qint64> &ids)
{
    QJsonArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

// Every call in this file answers with the order built from the reply's "order" member, whichever
// line operation was sent.
Order orderItemsReplyOrder(const QJsonObject &reply)
{
    return Order::fromApiJson(asMap(reply.value("order"_L1)));
}

// Sends body as a POST to path and returns the reply's data as an object. Nothing here catches a
// failure of the request, so it reaches the caller's co_await.
QCoro::Task<QJsonObject> orderItemsPost(QVTMobileApiClient &client, QString path, QJsonObject body)
{
    RequestOptions options;
    options.body = body;
    const ApiCallResult result = co_await client.request(u"POST"_s, path, options);
    co_return asMap(result.data);
}

} // namespace

QCoro::Task<Order> addOrderItem(QVTMobileApiClient &client, qint64 articleId, QString note,
                                QVTPrintNoticeCallback notice, QList<qint64> optionIds, qint64 orderId,
                                qint64 quantity)
{
    // Tracks whether the client still exists when the reply arrives. The kitchen print starts only
    // if it does, and the order is built from the reply either way.
    QPointer<QVTMobileApiClient> self(&client);
    QJsonObject body;
    body.insert(u"order_id"_s, orderId);
    body.insert(u"article_id"_s, articleId);
    body.insert(u"quantity"_s, quantity);
    body.insert(u"option_ids"_s, orderItemsIdArray(optionIds));
    // The note is trimmed, so a note of only spaces is sent as an empty text.
    body.insert(u"note"_s, note.trimmed());
    const QJsonObject reply = co_await orderItemsPost(client, u"/order_item_add.php"_s, body);
    if (self)
        handlePreparationChangePrint(client, reply, orderId, std::move(notice));
    co_return orderItemsReplyOrder(reply);
}

QCoro::Task<Order> updateOrderItem(QVTMobileApiClient &client, QString note, qint64 orderId, qint64 lineId,
                                   qint64 quantity, std::optional<QList<qint64>> optionIds)
{
    QJsonObject body;
    body.insert(u"order_id"_s, orderId);
    // The line's id is sent under "product_id", as in the delete call.
    body.insert(u"product_id"_s, lineId);
    body.insert(u"quantity"_s, quantity);
    // Example: an empty optionIds (the header's default) sends "option_ids": [] and clears the
    // line's options. std::nullopt sends "preserve_options": true and no "option_ids".
    if (optionIds)
        body.insert(u"option_ids"_s, orderItemsIdArray(*optionIds));
    else
        body.insert(u"preserve_options"_s, true);
    body.insert(u"note"_s, note.trimmed());
    // Unlike adding and deleting, an update starts no kitchen print.
    const QJsonObject reply = co_await orderItemsPost(client, u"/order_item_update.php"_s, body);
    co_return orderItemsReplyOrder(reply);
}

QCoro::Task<Order> deleteOrderItem(QVTMobileApiClient &client, QVTPrintNoticeCallback notice, qint64 orderId,
                                   qint64 lineId)
{
    QPointer<QVTMobileApiClient> self(&client);
    QJsonObject body;
    body.insert(u"order_id"_s, orderId);
    body.insert(u"product_id"_s, lineId);
    const QJsonObject reply = co_await orderItemsPost(client, u"/order_item_delete.php"_s, body);
    if (self)
        handlePreparationChangePrint(client, reply, orderId, std::move(notice));
    co_return orderItemsReplyOrder(reply);
}

QCoro::Task<Order> addCustomOrderItem(QVTMobileApiClient &client, QString name, QVTPrintNoticeCallback notice,
                                      qint64 orderId, QList<qint64> zoneIds, QString price, qint64 quantity,
                                      QString vat)
{
    QPointer<QVTMobileApiClient> self(&client);
    QJsonObject body;
    body.insert(u"order_id"_s, orderId);
    // Only the name is trimmed. Price and vat go out exactly as the texts given.
    body.insert(u"name"_s, name.trimmed());
    body.insert(u"price"_s, price);
    body.insert(u"vat"_s, vat);
    body.insert(u"quantity"_s, quantity);
    body.insert(u"preparation_zone_ids"_s, orderItemsIdArray(zoneIds));
    const QJsonObject reply = co_await orderItemsPost(client, u"/order_custom_item_add.php"_s, body);
    if (self)
        handlePreparationChangePrint(client, reply, orderId, std::move(notice));
    co_return orderItemsReplyOrder(reply);
}
