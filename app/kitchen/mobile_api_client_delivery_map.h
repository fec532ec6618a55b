#pragma once

// The delivery map's backend operations, through the back office's gateway:
// the live snapshot, a driver assignment, and a driver's delivery order.

#include "kitchen/delivery_map_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>

class QVTMobileApiClient;

// GET ajax_livraison_carte_live.php?_ts=<now in ms> (the gateway adds the
// establishment).
QCoro::Task<QVTDeliveryMapResult> fetchDeliveryMapLive(QVTMobileApiClient &client);
// POST ajax_livraison_assign_driver.php order_id, driver_user_id (0 removes
// the order's driver). An order id below 1 or a driver id below 0 fails
// before any request.
QCoro::Task<QJsonObject> assignDeliveryOrderDriver(QVTMobileApiClient &client, qint64 orderId, qint64 driverUserId);
// POST ajax_livraison_assign_driver.php driver_user_id, order_ids "1,2,3"
// (ids below 1 dropped). A driver id below 1, or no id left, fails before
// any request.
QCoro::Task<QJsonObject> reorderDeliveryDriverOrders(QVTMobileApiClient &client, qint64 driverUserId,
                                                     QList<qint64> orderIds);
