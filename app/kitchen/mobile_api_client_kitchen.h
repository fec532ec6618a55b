#pragma once

// The kitchen and delivery lists, the ready photo, and the kitchen's order
// actions (status, zone completion, priority, prepared lines, delay, platform
// cancellation).

#include "client/order.h"
#include "client/orders_result.h"
#include "printing/order_status.h"

#include <QByteArray>
#include <QJsonObject>
#include <QCoro/QCoroTask>
#include <QString>

class QVTMobileApiClient;

// GET /prepare.php?limit=200&preparation_zone_id=<this computer's zone>.
QCoro::Task<QVTOrdersResult> fetchPreparationOrders(QVTMobileApiClient &client);
// GET /livraison.php?limit=200.
QCoro::Task<QVTOrdersResult> fetchDeliveryOrders(QVTMobileApiClient &client);
// POST /order_ready_photo.php {order_id, photo_base64: "data:<type>;base64,…"}: the updated order.
QCoro::Task<Order> uploadOrderReadyPhoto(QVTMobileApiClient &client, QByteArray bytes, QString mimeType,
                                         qint64 orderId);
// POST /order_ready_photo.php {order_id, photo_kind: "delivery", photo_base64}: the updated order.
QCoro::Task<Order> uploadOrderDeliveryPhoto(QVTMobileApiClient &client, QByteArray bytes, QString mimeType,
                                            qint64 orderId);
// POST /driver_location.php {order_id, latitude, longitude, accuracy, speed,
// heading, source: "mobile"}: the reply, which callers do not need.
QCoro::Task<QJsonObject> sendDriverLocation(QVTMobileApiClient &client, qint64 orderId, double latitude,
                                            double longitude, double accuracy, double speed, double heading);

// POST /order_status.php {order_id, status: 4, preparation_zone_id}: the zone's part is done.
QCoro::Task<Order> completeOrderPreparationZone(QVTMobileApiClient &client, qint64 orderId, qint64 zoneId);
// POST /order_prepare_priority.php {order_id, priority: 1|0}.
QCoro::Task<Order> setPreparePriority(QVTMobileApiClient &client, qint64 orderId, bool priority);
// POST /order_item_prepare.php {order_id, product_id: the line id, prepared: 1|0}.
QCoro::Task<Order> toggleOrderPreparedItem(QVTMobileApiClient &client, qint64 orderId, bool prepared, qint64 lineId);
// POST /order_status.php {order_id, preparation_only: 1, status_preparation: 2}.
QCoro::Task<Order> updateOrderPreparation(QVTMobileApiClient &client, qint64 orderId);
// POST /order_delay.php {order_id, delay_minutes}.
QCoro::Task<Order> delayOrder(QVTMobileApiClient &client, qint64 orderId, int minutes);
// POST /order_uber_cancel.php {order_id, reason}.
QCoro::Task<Order> cancelUberOrder(QVTMobileApiClient &client, qint64 orderId, QString reason);
