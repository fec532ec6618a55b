#pragma once

// The kitchen and delivery lists and the ready photo.

#include "client/order.h"
#include "client/orders_result.h"

#include <QByteArray>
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
