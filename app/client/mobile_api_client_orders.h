#pragma once

// Orders fetch: the orders list of a period with its statistics, and one order.

#include "order.h"
#include "orders_result.h"

#include <QCoro/QCoroTask>
#include <QString>

class QVTMobileApiClient;

// GET /orders.php?limit=…&offset=…[&start_sql=…&end_sql=…]: the bounds are
// sent only when both are given (not blank); a negative offset is 0.
QCoro::Task<QVTOrdersResult> fetchOrders(QVTMobileApiClient &client, int limit, QString startSql = {},
                                         QString endSql = {}, int offset = 0);
// GET /order.php?uuid=… when the uuid is not blank, else ?id=….
QCoro::Task<Order> fetchOrder(QVTMobileApiClient &client, qint64 id, QString uuid = {});
