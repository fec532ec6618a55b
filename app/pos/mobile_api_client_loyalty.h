#pragma once

// The loyalty of an order on the backend: one endpoint,
// "/order_loyalty.php", that answers every action with the order's loyalty
// record (QVTOrderLoyaltyData). POST bodies are JSON objects.

#include "client/loyalty_records.h"
#include "client/notices.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QVTMobileApiClient;

// GET /order_loyalty.php?order_id=….
QCoro::Task<QVTOrderLoyaltyData> fetchOrderLoyalty(QVTMobileApiClient &client, qint64 orderId);
// {"action": "connect_customer", "order_id", "phone"} (phone sanitised and trimmed).
QCoro::Task<QVTOrderLoyaltyData> connectOrderLoyaltyCustomer(QVTMobileApiClient &client, qint64 orderId,
                                                             QString phone);
// {"action": "disconnect_customer", "order_id"}.
QCoro::Task<QVTOrderLoyaltyData> disconnectOrderLoyaltyCustomer(QVTMobileApiClient &client, qint64 orderId);
// {"action": "discount", "order_id", "discount_type" ("amount" or "percent"),
// "scope" ("order" or "product"), "product_id" (the line id, always sent), "value"}.
QCoro::Task<QVTOrderLoyaltyData> saveOrderLoyaltyDiscount(QVTMobileApiClient &client, qint64 orderId,
                                                          QString discountType, QString scope, qint64 lineId,
                                                          double value);
// {"action": "delete_discount", "order_id", "discount_id"}.
QCoro::Task<QVTOrderLoyaltyData> deleteOrderLoyaltyDiscount(QVTMobileApiClient &client, qint64 discountId,
                                                            qint64 orderId);
// {"action": "redeem_reward", "order_id", "reward_id", "option_ids"}; the
// reply goes through handlePreparationChangePrint (the kitchen ticket of the
// change, reported through notice) before it is read.
QCoro::Task<QVTOrderLoyaltyData> redeemOrderLoyaltyReward(
    QVTMobileApiClient &client, qint64 orderId, qint64 rewardId, QList<qint64> optionIds,
    std::function<void(const QString &message, QVTNoticeTone tone)> notice);
