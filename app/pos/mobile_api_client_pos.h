#pragma once

// Orders of the point of sale created from the backend.

#include "client/notices.h"
#include "client/order.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QVTMobileApiClient;

// POST /order_new.php {dbt_service} (blank: "04:00:00"): the new order. Keeps the reply's
// "delivery_quote" object (an empty one when absent) as the client's deliveryQuote().
QCoro::Task<Order> createNewOrder(QVTMobileApiClient &client, QString serviceStart);

// POST /order_status.php {order_id, status}: the reply's order. When the reply
// asks for a kitchen print ("print_on_preparation" true) the print starts
// without being awaited and reports through the notice callback.
QCoro::Task<Order> updateOrderStatusFromCart(QVTMobileApiClient &client, qint64 orderId, qint64 status,
                                             std::function<void(const QString &, QVTNoticeTone)> notice);
