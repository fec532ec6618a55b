#pragma once

// The lines of an order on the backend: adding an article, changing or
// removing a line, adding a custom item. Each answers the whole order.

#include "client/order.h"
#include "printing/print_dispatch.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QVTMobileApiClient;

// POST /order_item_add.php {order_id, article_id, quantity, option_ids, note}:
// starts the kitchen print the reply asks for (not awaited), then the order.
QCoro::Task<Order> addOrderItem(QVTMobileApiClient &client, qint64 articleId, QString note,
                                QVTPrintNoticeCallback notice, QList<qint64> optionIds, qint64 orderId,
                                qint64 quantity);

// POST /order_item_update.php {order_id, product_id, quantity, option_ids | preserve_options, note}:
// a list (the empty one included) is sent as "option_ids"; no list sends
// "preserve_options": true and the backend keeps the line's options.
QCoro::Task<Order> updateOrderItem(QVTMobileApiClient &client, QString note, qint64 orderId, qint64 lineId,
                                   qint64 quantity, std::optional<QList<qint64>> optionIds = QList<qint64>{});

// POST /order_item_delete.php {order_id, product_id}, then the kitchen print
// the reply asks for.
QCoro::Task<Order> deleteOrderItem(QVTMobileApiClient &client, QVTPrintNoticeCallback notice, qint64 orderId,
                                   qint64 lineId);

// POST /order_custom_item_add.php {order_id, name, price, vat, quantity,
// preparation_zone_ids}; the price and the rate are sent as the texts given
// (decimal point), never through a floating number.
QCoro::Task<Order> addCustomOrderItem(QVTMobileApiClient &client, QString name, QVTPrintNoticeCallback notice,
                                      qint64 orderId, QList<qint64> zoneIds, QString price, qint64 quantity,
                                      QString vat);
