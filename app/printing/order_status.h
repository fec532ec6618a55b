#pragma once

// An order's status change, which the order editor and the kitchen both
// make: the backend may answer that the kitchen ticket is to be printed now.

#include "client/order.h"
#include "printing/print_dispatch.h"

#include <QCoro/QCoroTask>

class QVTMobileApiClient;

// POST /order_status.php {order_id, status}: the updated order. When the reply
// says "print_on_preparation": true (exactly), the kitchen ticket is printed
// afterwards, reported through notice, and the order is returned at once.
QCoro::Task<Order> updateOrderStatus(QVTMobileApiClient &client, qint64 orderId, qint64 status,
                                     QVTPrintNoticeCallback notice = {});
