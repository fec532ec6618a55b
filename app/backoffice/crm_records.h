#pragma once

// The customer directory, one customer's detail with its consumption and
// points, and the loyalty configuration, as the backend sends them.
// Read-only values; every reply gives new ones.

#include "client/catalog_records.h"
#include "client/loyalty_records.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One customer of the directory.
struct QVTCustomerSummary
{
    qint64 id = 0;
    QString firstName; // "first_name", else "prenom"
    QString lastName;  // "last_name", else "nom"
    qint64 orders = 0;
    double spent = 0; // euros
    qint64 points = 0;

    static QVTCustomerSummary fromApiJson(const QJsonObject &json);
    // "First Last", trimmed; "Client #<id>" when both are blank.
    QString displayName() const;
    bool operator==(const QVTCustomerSummary &) const = default;
};

// The directory: the customers and the largest spending among them.
struct QVTCustomersResult
{
    QList<QVTCustomerSummary> customers;
    double maxSpent = 0; // euros, the scale of the spending bars

    static QVTCustomersResult fromApiJson(const QJsonObject &json);
    bool operator==(const QVTCustomersResult &) const = default;
};

// A product the customer has consumed.
struct QVTCustomerTopProduct
{
    QString name = QStringLiteral("Article"); // "name", else "nom"
    QString imageUrl;                          // "image_url", else "image"
    qint64 quantity = 0;

    static QVTCustomerTopProduct fromApiJson(const QJsonObject &json);
    bool operator==(const QVTCustomerTopProduct &) const = default;
};

// One movement of the customer's points.
struct QVTLoyaltyHistoryLine
{
    qint64 points = 0; // signed
    QString label;

    static QVTLoyaltyHistoryLine fromApiJson(const QJsonObject &json);
    bool operator==(const QVTLoyaltyHistoryLine &) const = default;
};

// One customer with its points, consumed products and points history.
struct QVTCustomerDetail
{
    AppCustomer customer;
    qint64 points = 0;
    QList<QVTCustomerTopProduct> topProducts;
    QList<QVTLoyaltyHistoryLine> history;

    static QVTCustomerDetail fromApiJson(const QJsonObject &json);
    bool operator==(const QVTCustomerDetail &) const = default;
};

// The loyalty settings, the articles that can be offered and the rewards.
struct QVTLoyaltyConfigData
{
    qint64 pointsPerEuro = 1; // "settings"."points_per_euro"
    QList<CatalogProduct> articles;
    QList<QVTLoyaltyReward> rewards;

    static QVTLoyaltyConfigData fromApiJson(const QJsonObject &json);
    bool operator==(const QVTLoyaltyConfigData &) const = default;
};
