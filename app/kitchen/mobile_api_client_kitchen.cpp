// The kitchen and delivery lists and the ready photo.

#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_zones.h"
#include "client/reply_document.h"
#include "kitchen/kitchen_feed.h"
#include "kitchen/mobile_api_client_kitchen.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

// Reads one line change of the kitchen feed: its id, whether action is "remove", and the instant
// it stays visible until, which is now plus remaining_ms (1500 gives now + 1.5 s).
PreparationLineChange qvtPreparationLineChangeFromJson(const QJsonObject &json, const QDateTime &now)
{
    PreparationLineChange change;
    const QJsonObject item = asMap(json.value("item"_L1));
    change.id = qvtInt(json.value("id"_L1));
    change.removed = json.value("action"_L1).toString() == "remove"_L1;
    change.visibleUntil = now.addMSecs(qvtInt(json.value("remaining_ms"_L1)));

    // The line is read from a copy of item that takes the change's outer product_id and whose
    // options are rebuilt as objects holding only value, the trimmed text of the label; a missing
    // or null label gives an empty value.
    QJsonObject line = item;
    line.insert("product_id"_L1, json.value("product_id"_L1));
    QJsonArray options;
    for (const QJsonObject &option : qvtMapList(item.value("options"_L1))) {
        const QJsonValue label = option.value("label"_L1);
        options.append(QJsonObject{{u"value"_s, label.isUndefined() || label.isNull() ? QString()
                                                                                      : qvtTextForm(label).trimmed()}});
    }
    line.insert("options"_L1, options);
    change.item = OrderLineItem::fromApiJson(line);
    return change;
}

namespace {

// What the three lists share: orders, bounds, service start, thresholds.
QVTOrdersResult listFromApiJson(const QJsonObject &json)
{
    // Orders keep the reply's order. dbt_service is read with 04:00:00 as its fallback, and the
    // thresholds with 400 and 500, the same numbers as the tab configuration's defaults. Stats are
    // always reset to empty.
    QVTOrdersResult result;
    for (const QJsonObject &order : qvtMapList(json.value("orders"_L1)))
        result.orders.append(Order::fromApiJson(order));
    result.startSql = qvtString(json.value("start_sql"_L1));
    result.endSql = qvtString(json.value("end_sql"_L1));
    result.dbtService = qvtString(json.value("dbt_service"_L1), u"04:00:00"_s);
    result.prepNormalSeconds = qvtInt(json.value("prep_normal_seconds"_L1), 400);
    result.prepLateSeconds = qvtInt(json.value("prep_late_seconds"_L1), 500);
    result.stats = QVTOrdersStats::empty();
    return result;
}

} // namespace

namespace {

// The kitchen's fields of each order beside the order itself: its changes
// and its line ids.
void addPreparationMaps(QVTOrdersResult &result, const QList<QJsonObject> &orders, const QDateTime &now)
{
    // Entries are keyed by order id, and an order gets one only when the member is an array, so an
    // order without it is absent from the map while an empty array gives an empty entry; a
    // repeated id keeps the last order's values.
    for (const QJsonObject &order : orders) {
        const qint64 id = qvtInt(order.value("id"_L1));
        const QJsonValue changes = order.value("preparation_changes"_L1);
        if (changes.isArray()) {
            QList<PreparationLineChange> list;
            for (const QJsonObject &change : qvtMapList(changes))
                list.append(qvtPreparationLineChangeFromJson(change, now));
            result.preparationChanges.insert(id, list);
        }
        const QJsonValue lineIds = order.value("preparation_line_ids"_L1);
        if (lineIds.isArray()) {
            QSet<qint64> ids;
            // Line ids go into a set, so repeated ids collapse into one.
            for (const QJsonValue &v : lineIds.toArray())
                ids.insert(qvtInt(v));
            result.preparationLineIds.insert(id, ids);
        }
    }
}

} // namespace

// The JSON path reads the shared fields first, then the zone, then the kitchen maps from the same
// orders array.
QVTOrdersResult qvtPreparationOrdersFromApiJson(const QJsonObject &json, const QDateTime &now)
{
    QVTOrdersResult result = listFromApiJson(json);
    result.preparationZoneId = qvtInt(json.value("preparation_zone_id"_L1));
    addPreparationMaps(result, qvtMapList(json.value("orders"_L1)), now);
    return result;
}

// The document path takes the orders from the document and asks it only for the three members
// addPreparationMaps reads. Stats are cleared here as on the JSON path.
QVTOrdersResult qvtPreparationOrdersFromDocument(const QVTReplyDocument &document, const QDateTime &now)
{
    QVTOrdersResult result = document.ordersResult();
    result.stats = QVTOrdersStats::empty();
    result.preparationZoneId = qvtInt(document.value("preparation_zone_id"_L1));
    addPreparationMaps(result, document.orderMaps({"id"_L1, "preparation_changes"_L1, "preparation_line_ids"_L1}), now);
    return result;
}

QVTOrdersResult qvtDeliveryOrdersFromApiJson(const QJsonObject &json)
{
    return listFromApiJson(json);
}

QCoro::Task<QVTOrdersResult> fetchPreparationOrders(QVTMobileApiClient &client)
{
    // The client can be destroyed while the zone lookup is awaited. The QPointer detects that, and
    // the call throws a closed-client failure instead of using the reference.
    QPointer<QVTMobileApiClient> alive(&client);
    const qint64 zone = co_await devicePreparationZone(client);
    if (!alive)
        throw qvtClientClosedFailure();
    RequestOptions options;
    options.readDocument = true;
    // When the reply yields a document it is preferred, else the raw data is parsed as JSON.
    // Either way, change deadlines are counted from the moment the reply is handled.
    const ApiCallResult result = co_await client.request(
        u"GET"_s, u"/prepare.php?limit=200&preparation_zone_id="_s + QString::number(zone), options);
    if (result.document)
        co_return qvtPreparationOrdersFromDocument(*result.document, QDateTime::currentDateTime());
    co_return qvtPreparationOrdersFromApiJson(asMap(result.data));
}

QCoro::Task<QVTOrdersResult> fetchDeliveryOrders(QVTMobileApiClient &client)
{
    RequestOptions options;
    options.readDocument = true;
    const ApiCallResult result = co_await client.request(u"GET"_s, u"/livraison.php?limit=200"_s, options);
    // The delivery list has no kitchen maps; only the stats are cleared.
    if (result.document) {
        QVTOrdersResult list = result.document->ordersResult();
        list.stats = QVTOrdersStats::empty();
        co_return list;
    }
    co_return qvtDeliveryOrdersFromApiJson(asMap(result.data));
}

QCoro::Task<Order> uploadOrderReadyPhoto(QVTMobileApiClient &client, QByteArray bytes, QString mimeType, qint64 orderId)
{
    RequestOptions options;
    // The photo travels as a data URL, the MIME type followed by the base64 of the bytes; the
    // updated order is read from the reply's order member.
    options.body = QJsonObject{
        {u"order_id"_s, QJsonValue(orderId)},
        {u"photo_base64"_s, QString(u"data:"_s + mimeType + u";base64,"_s + QString::fromLatin1(bytes.toBase64()))},
    };
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_ready_photo.php"_s, options);
    co_return Order::fromApiJson(asMap(asMap(result.data).value("order"_L1)));
}

QCoro::Task<Order> uploadOrderDeliveryPhoto(QVTMobileApiClient &client, QByteArray bytes, QString mimeType,
                                            qint64 orderId)
{
    // The members in this order: order_id, photo_kind, photo_base64.
    RequestOptions options;
    // Same endpoint as the ready photo; only the photo_kind member makes it a delivery photo.
    options.body = QJsonObject{
        {u"order_id"_s, QJsonValue(orderId)},
        {u"photo_kind"_s, u"delivery"_s},
        {u"photo_base64"_s, QString(u"data:"_s + mimeType + u";base64,"_s + QString::fromLatin1(bytes.toBase64()))},
    };
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/order_ready_photo.php"_s, options);
    co_return Order::fromApiJson(asMap(asMap(result.data).value("order"_L1)));
}

QCoro::Task<QJsonObject> sendDriverLocation(QVTMobileApiClient &client, qint64 orderId, double latitude,
                                            double longitude, double accuracy, double speed, double heading)
{
    RequestOptions options;
    // The source member is always "mobile"; the other values are sent as given.
    options.body = QJsonObject{
        {u"order_id"_s, QJsonValue(orderId)}, {u"latitude"_s, latitude}, {u"longitude"_s, longitude},
        {u"accuracy"_s, accuracy},           {u"speed"_s, speed},       {u"heading"_s, heading},
        {u"source"_s, u"mobile"_s},
    };
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/driver_location.php"_s, options);
    co_return asMap(result.data);
}

namespace {

// Shared by the six order actions: posts the JSON body to path and returns the reply's data as an
// object; kitchenOrderOf then reads its order member.
QCoro::Task<QJsonObject> kitchenPost(QVTMobileApiClient &client, QString path, QJsonObject body)
{
    RequestOptions options;
    options.body = body;
    const ApiCallResult result = co_await client.request(u"POST"_s, path, options);
    co_return asMap(result.data);
}

Order kitchenOrderOf(const QJsonObject &reply)
{
    return Order::fromApiJson(asMap(reply.value("order"_L1)));
}

} // namespace

QCoro::Task<Order> completeOrderPreparationZone(QVTMobileApiClient &client, qint64 orderId, qint64 zoneId)
{
    // Status 4 goes with the zone id, so only that zone's part of the order is completed.
    const QJsonObject body = QJsonObject{{u"order_id"_s, orderId}, {u"status"_s, 4}, {u"preparation_zone_id"_s, zoneId}};
    const QJsonObject reply = co_await kitchenPost(client, u"/order_status.php"_s, body);
    co_return kitchenOrderOf(reply);
}

QCoro::Task<Order> setPreparePriority(QVTMobileApiClient &client, qint64 orderId, bool priority)
{
    const QJsonObject body = QJsonObject{{u"order_id"_s, orderId}, {u"priority"_s, priority ? 1 : 0}};
    const QJsonObject reply = co_await kitchenPost(client, u"/order_prepare_priority.php"_s, body);
    co_return kitchenOrderOf(reply);
}

QCoro::Task<Order> toggleOrderPreparedItem(QVTMobileApiClient &client, qint64 orderId, bool prepared, qint64 lineId)
{
    // The line id travels under product_id, and prepared becomes 1 or 0.
    const QJsonObject body = QJsonObject{{u"order_id"_s, orderId}, {u"product_id"_s, lineId}, {u"prepared"_s, prepared ? 1 : 0}};
    const QJsonObject reply = co_await kitchenPost(client, u"/order_item_prepare.php"_s, body);
    co_return kitchenOrderOf(reply);
}

QCoro::Task<Order> updateOrderPreparation(QVTMobileApiClient &client, qint64 orderId)
{
    // preparation_only is 1, so only the preparation status is set, to 2.
    const QJsonObject body = QJsonObject{{u"order_id"_s, orderId}, {u"preparation_only"_s, 1}, {u"status_preparation"_s, 2}};
    const QJsonObject reply = co_await kitchenPost(client, u"/order_status.php"_s, body);
    co_return kitchenOrderOf(reply);
}

QCoro::Task<Order> delayOrder(QVTMobileApiClient &client, qint64 orderId, int minutes)
{
    const QJsonObject body = QJsonObject{{u"order_id"_s, orderId}, {u"delay_minutes"_s, minutes}};
    const QJsonObject reply = co_await kitchenPost(client, u"/order_delay.php"_s, body);
    co_return kitchenOrderOf(reply);
}

QCoro::Task<Order> cancelUberOrder(QVTMobileApiClient &client, qint64 orderId, QString reason)
{
    const QJsonObject body = QJsonObject{{u"order_id"_s, orderId}, {u"reason"_s, reason}};
    const QJsonObject reply = co_await kitchenPost(client, u"/order_uber_cancel.php"_s, body);
    co_return kitchenOrderOf(reply);
}
