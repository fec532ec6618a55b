#pragma once

// The cash register's backend operations on one order: payments and refunds,
// the payment of selected lines through the back office, the order's mode,
// its deletion, its history, the merge into another order and its covers.

#include "client/money.h"
#include "client/order.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class QVTMobileApiClient;

// POST /order_payment.php {order_id, operation, payment_method, amount_type,
// amount, amount_given, payment_request_key}: the reply. The texts go trimmed
// and lower-cased, the amounts rounded to the cent and written exact (32.5,
// never 32.499999…); the request key (left out when empty) lets the backend
// record a retried payment or refund once.
QCoro::Task<QJsonObject> saveOrderPayment(QVTMobileApiClient &client, QString amountType, QString operation,
                                          qint64 orderId, QString method, QVTMoney amount,
                                          QVTMoney amountGiven = {}, QString paymentRequestKey = {});

// The back office's quote of a payment of some lines: its amount and the key
// that the payment must carry.
struct SelectedPaymentQuote
{
    QVTMoney amount;
    QString paymentRequestKey;
};
// "ajax_order_payment_save.php" with operation "quote_items".
QCoro::Task<SelectedPaymentQuote> quoteSelectedPayment(QVTMobileApiClient &client, qint64 orderId,
                                                       QList<qint64> selectedIds);
// The same endpoint with operation "payment" and amount type "items"; a reply
// without "ok" true fails with "Réponse de paiement invalide.".
QCoro::Task<QJsonObject> saveSelectedPayment(QVTMobileApiClient &client, QString method, qint64 orderId,
                                             QList<qint64> selectedIds, QString paymentRequestKey,
                                             QVTMoney amount, QVTMoney amountGiven);
// The ids as the back office reads them: "[12,15]".
QString qvtSelectedItemsText(const QList<qint64> &ids);

// "sp", "ae" or "del" for a mode key (every delivery variant is "del"), or
// empty when the key is none of them.
QString qvtOrderModeForBackend(const QString &mode);
// POST /order_mode.php {order_id, mode}: the reply's order. An unknown mode
// fails with "Mode de commande invalide." before anything is sent.
QCoro::Task<Order> updateOrderMode(QVTMobileApiClient &client, QString mode, qint64 orderId);
// POST /order_delete.php {order_id}: the reply as an object.
QCoro::Task<QJsonObject> deleteOrder(QVTMobileApiClient &client, qint64 orderId);

// GET /order_timeline.php?order_id=…&limit=300: the events that are objects.
QCoro::Task<QList<OrderTimelineEvent>> fetchOrderTimeline(QVTMobileApiClient &client, qint64 orderId);

// The orders a note may be merged into, and why the note itself cannot be.
struct OrderMergeChoices
{
    QList<QJsonObject> destinations;
    QString sourceBlockReason;
};
// POST /order_merge.php {action: "destinations", source_id}.
QCoro::Task<OrderMergeChoices> orderMergeChoices(QVTMobileApiClient &client, qint64 sourceId);
// POST /order_merge.php {action: "merge", source_id, destination_id}: the id of the order kept.
QCoro::Task<qint64> mergeOrder(QVTMobileApiClient &client, qint64 sourceId, qint64 destinationId);
// POST /order_covers.php {order_id, cover_count}.
QCoro::Task<> updateOrderCovers(QVTMobileApiClient &client, qint64 orderId, qint64 coverCount);
