#pragma once

// The order customer and loyalty endpoints of the backend, served from a small
// book of customers, rewards and suggestions over orders kept elsewhere (the
// demo's sample orders, or a test's): "/customer_search.php",
// "/order_customer_update.php", "/delivery_quote.php" and "/order_loyalty.php"
// with its five actions. Used by the demo backend and by the tests.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FakeBackend;

struct FakeCustomerBook
{
    // Customers as the backend lists them (id, first_name, last_name, phone,
    // adresse, complement, zip, city, pays).
    QList<QJsonObject> customers;
    QHash<qint64, qint64> points; // by customer id
    // Rewards: id, points_required and the article (a product, with
    // "option_groups" when it has options to choose).
    QList<QJsonObject> rewards;
    QList<QJsonObject> suggestions; // products
    qint64 nextCustomerId = 100;
    qint64 nextDiscountId = 9000;
    qint64 nextLineId = 5000;
    // The order of an id, changed in place; null for an unknown id.
    std::function<QJsonObject *(qint64 orderId)> findOrder;
    // Zip codes that the delivery quote serves (prefixes); others are refused.
    QStringList deliveryZipPrefixes{QStringLiteral("69")};

    // Three customers with phones, rewards with and without options (one out
    // of reach), three suggestions.
    static FakeCustomerBook sample();

    // The loyalty record of an order as the backend answers it.
    QJsonObject loyaltyRecord(const QJsonObject &order, const QString &message = {}, bool hasOptions = false) const;
    // The customer of a phone number (compared by digits), or null.
    QJsonObject *customerByPhone(const QString &phone);
    QJsonObject *customerById(qint64 id);
};

void qvtServeOrderCustomerEndpoints(FakeBackend &server, std::shared_ptr<FakeCustomerBook> book);
