#pragma once

// The one shared order type and its nested records. Orders are values: every
// change produces a new Order. Amounts are euros. Fields keep the backend's
// names; every reader is lenient (a missing or mistyped value takes the
// field's default and never fails the reply).

#include "catalog_records.h"
#include "money.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One option chosen on a line; an option taken twice is two entries.
struct OrderLineOption
{
    qint64 id = 0;
    QString uuid;  // "uuid_option"
    QString base;  // the option group's name
    QString value; // the option's name
    double price = 0;

    static OrderLineOption fromApiJson(const QJsonObject &json);
    bool operator==(const OrderLineOption &) const = default;
};

// One line of an order.
struct OrderLineItem
{
    qint64 id = 0;        // the line id (the backend's "product_id"); 0: none
    qint64 articleId = 0;
    qint64 quantity = 1;
    bool isLoyaltyReward = false;
    bool isPrepared = false; // the kitchen marked the line done
    bool isCustom = false;   // a free line typed at the counter
    QString name = QStringLiteral("Article");
    double unitPrice = 0;
    double discountAmount = 0; // shown beside the line, not subtracted
    QList<OrderLineOption> options;
    QString note;
    QString imageAsset = qvtDefaultImageAsset();
    QString imageUrl;

    static OrderLineItem fromApiJson(const QJsonObject &json);
    QVTMoney optionsTotal() const;
    QVTMoney unitTotal() const; // unit price + options (qvtUnitWithOptions)
    QVTMoney total() const;     // unitTotal × quantity
    bool operator==(const OrderLineItem &) const = default;
};

// The one unit-plus-options total, exact: the unit price and every option's
// price summed as QVTMoney (a line's, or a product's before it is added).
QVTMoney qvtUnitWithOptions(QVTMoney unitPrice, const QList<OrderLineOption> &options);
// The lines at (unit price + options) × quantity, exact; a line's discount
// is shown beside it, never subtracted.
QVTMoney qvtLinesTotal(const QList<OrderLineItem> &lines);

// A payment or a refund recorded on the order.
struct OrderPaymentLine
{
    qint64 id = 0;
    QString label;
    double amount = 0;
    bool isRefund = false;

    static OrderPaymentLine fromApiJson(const QJsonObject &json);
    bool operator==(const OrderPaymentLine &) const = default;
};

// One VAT rate of the order.
struct OrderVatLine
{
    double rate = 0; // percent
    double amount = 0;

    static OrderVatLine fromApiJson(const QJsonObject &json);
    bool operator==(const OrderVatLine &) const = default;
};

// A discount on the whole order.
struct OrderDiscountLine
{
    qint64 id = 0;
    QString label = QStringLiteral("Remise commande");
    double amount = 0;

    static OrderDiscountLine fromApiJson(const QJsonObject &json);
    bool operator==(const OrderDiscountLine &) const = default;
};

// One entry of an order's history.
struct OrderTimelineEvent
{
    QString actionLabel = QStringLiteral("Action");
    QString details;
    QString source;
    QString userName;
    QString createdAt;                          // SQL date-time text
    QString tone = QStringLiteral("warning");   // a colour key
    QString icon = QStringLiteral("clock");     // an icon name

    static OrderTimelineEvent fromApiJson(const QJsonObject &json);
    bool operator==(const OrderTimelineEvent &) const = default;
};

// The fields Order::copyWith can replace; an unset member keeps the field
// (so copyWith never clears coverCount, tableNumber or paidProductIds).
// Designated initialisers read best: order.copyWith({.preparationState = 0}).
struct OrderChanges
{
    std::optional<QString> articleDisplayMode;
    std::optional<qint64> coverCount;
    std::optional<QList<OrderLineItem>> items;
    std::optional<QList<qint64>> paidProductIds;
    std::optional<QList<OrderPaymentLine>> paymentLines;
    std::optional<qint64> paymentStatus;
    std::optional<QString> preparationDuration;
    std::optional<qint64> preparationState;
    std::optional<qint64> preparePriority;
    std::optional<QString> rayonDisplayMode;
    std::optional<QString> tableNumber;
};

struct Order
{
    qint64 id = 0;
    QString uuid;
    QString reference;
    std::optional<QString> reference_display;
    qint64 customer_id = 0;
    QString customer;
    std::optional<QString> client_short;
    qint64 customer_order_count = 0;
    QString mode = QStringLiteral("sp");        // normalised mode key
    qint64 status = 0;                          // 0..10
    qint64 status_preparation = 0;              // 1 in preparation, 2 completed
    qint64 prepare_priority = 0;                // non-zero: priority order
    qint64 payment_status = 0;                  // 1: fully paid
    std::optional<qint64> cover_count;          // none below 1
    std::optional<QString> table_number;        // none only when the key is absent
    std::optional<QList<qint64>> paid_product_ids; // a set, first-seen order
    QString type = QStringLiteral("caisse");    // caisse, uber, ubereats, deliveroo, web
    qint64 integrator_id = 0;
    QString platform_client;
    QString restaurant_uuid;
    QString restaurant_name;
    QString platform_label;
    bool has_ready_photo = false;
    bool has_delivery_photo = false;
    bool show_camera_button = false;
    QString photo_ready_url;
    QString photo_delivery_url;
    double amount = 0;
    double promotion = 0;
    double delivery_fee = 0;
    double platform_fee = 0;
    double vat_total = 0;
    QList<OrderVatLine> vat_lines;
    QList<OrderPaymentLine> payment_lines;
    QList<OrderDiscountLine> order_discounts;
    QString note;
    QString delivery_instructions;
    QString url_tracking;
    QString phone;
    QString pin_code;
    QString support_phone;
    QString support_pin_code;
    QString delivery_phone;
    QString delivery_pin_code;
    QString driver_name;
    QString driver_photo_url;
    QString adresse;                            // street of the delivery address
    QString complement;
    QString zip;
    QString city;
    QString pays;
    QString preparation_duration;               // the preparation message
    qint64 preparation_state = 0;               // 0 none, 1 in time, 2 long, 3 too long
    QString platform_ready_at;
    QString platform_estimation;
    QString created_at;                         // SQL date-time text
    QString date_envoi;                         // sent to preparation
    QString date_preparation;                   // preparation completed
    QString delivery_started_at;
    QString address;                            // the address as one line
    QList<OrderLineItem> items;
    std::optional<QString> logo_asset;
    std::optional<QString> logo_url;
    QString article_display_mode;               // "", "simple" or "image"
    QString rayon_display_mode;
    QList<CatalogRayon> catalog_rayons;
    QList<CatalogProduct> catalog_products;

    static Order fromApiJson(const QJsonObject &json);

    Order copyWith(const OrderChanges &changes = {}) const;
    // This copy with its empty fields filled from another copy of the same order.
    Order withFallbackDataFrom(const Order &other) const;
    // rayon_display_mode when set, else article_display_mode.
    QString effectiveRayonDisplayMode() const;

    bool operator==(const Order &) const = default;
};
