#pragma once

// The loyalty state of one order (the order loyalty reply) and the rewards
// that points buy. Read-only values.

#include "catalog_records.h"
#include "order.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A reward that points buy.
struct QVTLoyaltyReward
{
    qint64 id = 0;
    qint64 pointsRequired = 0;
    bool affordable = true;
    CatalogProduct article = CatalogProduct::placeholder(0);

    // "article" when it is a map, else a placeholder product of "article_id".
    static QVTLoyaltyReward fromApiJson(const QJsonObject &json);
    bool operator==(const QVTLoyaltyReward &) const = default;
};

struct QVTOrderLoyaltyData
{
    std::optional<Order> order; // none when the reply's "order" is not a map
    qint64 customerId = 0;      // 0: no customer attached
    qint64 points = 0;          // the customer's balance
    QList<QVTLoyaltyReward> rewards;
    QList<CatalogProduct> suggestions;
    QList<OrderLineItem> cartItems;
    QString message;
    bool hasOptions = false;

    static QVTOrderLoyaltyData fromApiJson(const QJsonObject &json);
    bool operator==(const QVTOrderLoyaltyData &) const = default;
};
