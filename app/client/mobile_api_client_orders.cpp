// Orders fetch: the orders list of a period with its statistics, and one order.

#include "mobile_api_client_orders.h"

#include "mobile_api_client.h"
#include "reply_document.h"

// Sends every query part form-encoded after the path and asks for the fast reader's document,
// since a period's orders list can be large.
QCoro::Task<QVTOrdersResult> fetchOrders(QVTMobileApiClient &client, int limit, QString startSql, QString endSql, int offset)
{
    // The limit goes out as given, while the offset is floored at zero: an offset of -5 is sent as
    // "offset=0".
    QueryItems query{{QStringLiteral("limit"), QString::number(limit)},
                     {QStringLiteral("offset"), QString::number(qMax(0, offset))}};
    startSql = startSql.trimmed();
    endSql = endSql.trimmed();
    // The period is sent only as a pair. A start with a blank end sends neither bound, so the
    // backend sees no period at all.
    if (!startSql.isEmpty() && !endSql.isEmpty()) {
        query.append({QStringLiteral("start_sql"), startSql});
        query.append({QStringLiteral("end_sql"), endSql});
    }
    RequestOptions options;
    options.readDocument = true;
    const ApiCallResult r = co_await client.request(QStringLiteral("GET"), QStringLiteral("/orders.php?") + qvtEncodeQuery(query),
                                                    options);
    // A document exists only when the reply was a JSON map; otherwise the plain decoded data is
    // read the slower way.
    co_return r.document ? r.document->ordersResult() : QVTOrdersResult::fromApiJson(asMap(r.data));
}

QCoro::Task<Order> fetchOrder(QVTMobileApiClient &client, qint64 id, QString uuid)
{
    uuid = sanitizeUtf16(uuid).trimmed();
    // A non-blank uuid takes precedence and the id is ignored. For example, id 42 with uuid " "
    // gives "/order.php?id=42".
    const QString path = uuid.isEmpty() ? QStringLiteral("/order.php?id=%1").arg(id)
                                        : QStringLiteral("/order.php?uuid=") + qvtFormComponent(uuid);
    RequestOptions options;
    options.readDocument = true;
    const ApiCallResult r = co_await client.request(QStringLiteral("GET"), path, options);
    // Without a document, the order is read from the "order" key of the decoded map; a missing key
    // gives an empty map.
    co_return r.document ? r.document->order() : Order::fromApiJson(asMap(asMap(r.data).value(QLatin1String("order"))));
}
