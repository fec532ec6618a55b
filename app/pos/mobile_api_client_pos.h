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

