#pragma once

// Catalogue and customer records that travel with orders: the products and
// sections embedded for the order editor, and the restaurant's customer.
// Read-only values; none is ever written back as JSON.

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

// The image shown for an article or product without one of its own.
inline QString qvtDefaultImageAsset()
{
    return QStringLiteral("assets/images/logo-quorvante.png");
}

// One option of an option group.
struct ProductOptionItem
{
    qint64 id = 0;
    QString name;
    double price = 0; // euros
    QString uuid;

    static ProductOptionItem fromApiJson(const QJsonObject &json);
    bool operator==(const ProductOptionItem &) const = default;
};

// An option group of a product.
struct ProductOptionGroup
{
    qint64 id = 0;
    QString name;
    bool singleChoice = true;
    bool onOffGroup = false;  // type 3: each option taken or not, no count
    bool required = false;
    bool editOnly = false;    // offered when a line is edited, not when added
    qint64 maxChoices = 0;    // 0: as many as the group has options
    QList<ProductOptionItem> options;

    static ProductOptionGroup fromApiJson(const QJsonObject &json);
    bool operator==(const ProductOptionGroup &) const = default;
};

// A product of the catalogue.
struct CatalogProduct
{
    qint64 id = 0;
    QString name = QStringLiteral("Article");
    double price = 0; // euros
    QList<qint64> rayonIds;
    bool hasOptions = false;
    QList<ProductOptionGroup> optionGroups;
    QString stockLabel = QStringLiteral("disponible");
    QColor stockColor;
    QColor stockBackground;
    QString imageAsset = qvtDefaultImageAsset();
    QString imageUrl;

    static CatalogProduct fromApiJson(const QJsonObject &json);
    // A placeholder product: the given id, named "Article", green stock.
    static CatalogProduct placeholder(qint64 id);
    // The groups offered when the product is added (edit-only ones left out).
    QList<ProductOptionGroup> additionOptionGroups() const;
    bool operator==(const CatalogProduct &) const = default;
};

// A section (rayon) of the catalogue.
struct CatalogRayon
{
    qint64 id = 0;
    QString name;
    QString imageUrl;
    QColor color;
    qint64 parentId = 0; // 0: top level

    static CatalogRayon fromApiJson(const QJsonObject &json);
    bool operator==(const CatalogRayon &) const = default;
};

// A customer of the restaurant.
struct AppCustomer
{
    qint64 id = 0;
    QString firstName;
    QString lastName;
    QString phone;
    QString email;
    QString address;
    QString complement;
    QString zip;
    QString city;
    QString country = QStringLiteral("France");

    static AppCustomer fromApiJson(const QJsonObject &json);
    QString displayName() const;
    bool operator==(const AppCustomer &) const = default;
};
