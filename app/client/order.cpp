/*
 * Reads order records and their parts from backend JSON and works out line totals in exact money.
 * Most readers delegate to recordfields::readRecord, while timeline events are read key by key
 * with defaults. copyWith overwrites only the fields an OrderChanges sets. withFallbackDataFrom
 * keeps this order's values and takes another order's only where this one's are empty or unset.
 */
#include "order.h"

#include "record_readers.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The timeline key names are listed once as an X-macro and passed to QVT_RECORD_KEYS, which
// produces the TimelineKeys type read below; its K enumerators carry these same names.
#define TIMELINE_KEYS(X) X(action_label) X(details) X(source) X(user_name) X(created_at) X(tone) X(icon)
QVT_RECORD_KEYS(TimelineKeys, TIMELINE_KEYS)

template <typename T>
void fillIfNone(std::optional<T> &field, const std::optional<T> &other)
{
    // Only a disengaged optional is filled; an engaged one keeps its value, even zero.
    if (!field)
        field = other;
}

void fillIfEmpty(QString &field, const QString &other)
{
    // An empty string counts as missing.
    if (field.isEmpty())
        field = other;
}

template <typename T>
void fillIfEmpty(QList<T> &field, const QList<T> &other)
{
    if (field.isEmpty())
        field = other;
}

} // namespace

OrderLineOption OrderLineOption::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<OrderLineOption>(json);
}

OrderLineItem OrderLineItem::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<OrderLineItem>(json);
}

// Each option price is a double converted by qvtMoney, so a non-finite or out-of-range price adds
// nothing; the sum itself is exact.
QVTMoney qvtUnitWithOptions(QVTMoney unitPrice, const QList<OrderLineOption> &options)
{
    QVTMoney sum = unitPrice;
    for (const OrderLineOption &option : options)
        sum += qvtMoney(option.price);
    return sum;
}

QVTMoney qvtLinesTotal(const QList<OrderLineItem> &lines)
{
    QVTMoney sum;
    for (const OrderLineItem &line : lines)
        sum += line.total();
    return sum;
}

QVTMoney OrderLineItem::optionsTotal() const
{
    // The options alone, summed onto a zero base.
    return qvtUnitWithOptions(QVTMoney(), options);
}

QVTMoney OrderLineItem::unitTotal() const
{
    return qvtUnitWithOptions(qvtMoney(unitPrice), options);
}

QVTMoney OrderLineItem::total() const
{
    // Exact, then saturating: a unit of 1.245 with a 0.115 option and a quantity of 2 gives 2 ×
    // 1.36 = 2.72.
    return unitTotal() * quantity;
}

OrderPaymentLine OrderPaymentLine::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<OrderPaymentLine>(json);
}

OrderVatLine OrderVatLine::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<OrderVatLine>(json);
}

OrderDiscountLine OrderDiscountLine::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<OrderDiscountLine>(json);
}

OrderTimelineEvent OrderTimelineEvent::fromApiJson(const QJsonObject &json)
{
    using K = TimelineKeys::K;
    const TimelineKeys::Fields f(json, TimelineKeys::table());
    OrderTimelineEvent r;
    // Missing keys fall back to "Action", "warning" and "clock" here; the other texts get no
    // explicit default.
    r.actionLabel = f.text(K::action_label, u"Action"_s);
    r.details = f.text(K::details);
    r.source = f.text(K::source);
    r.userName = f.text(K::user_name);
    r.createdAt = f.text(K::created_at);
    r.tone = f.text(K::tone, u"warning"_s);
    r.icon = f.text(K::icon, u"clock"_s);
    return r;
}

Order Order::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<Order>(json);
}

Order Order::copyWith(const OrderChanges &changes) const
{
    Order r = *this;
    // A disengaged change is skipped, so copyWith can set a field but never clear it.
    if (changes.articleDisplayMode)
        r.article_display_mode = *changes.articleDisplayMode;
    if (changes.coverCount)
        r.cover_count = changes.coverCount;
    if (changes.items)
        r.items = *changes.items;
    if (changes.paidProductIds)
        r.paid_product_ids = changes.paidProductIds;
    if (changes.paymentLines)
        r.payment_lines = *changes.paymentLines;
    if (changes.paymentStatus)
        r.payment_status = *changes.paymentStatus;
    if (changes.preparationDuration)
        r.preparation_duration = *changes.preparationDuration;
    if (changes.preparationState)
        r.preparation_state = *changes.preparationState;
    if (changes.preparePriority)
        r.prepare_priority = *changes.preparePriority;
    if (changes.rayonDisplayMode)
        r.rayon_display_mode = *changes.rayonDisplayMode;
    if (changes.tableNumber)
        r.table_number = changes.tableNumber;
    return r;
}

Order Order::withFallbackDataFrom(const Order &other) const
{
    Order r = *this;
    // Every member in this braced list must share one type for auto to deduce an initializer list,
    // so a field of another type needs its own call.
    for (auto field : {&Order::uuid, &Order::platform_client, &Order::restaurant_uuid,
                       &Order::restaurant_name, &Order::platform_label, &Order::photo_ready_url,
                       &Order::photo_delivery_url, &Order::delivery_instructions, &Order::url_tracking,
                       &Order::support_phone, &Order::support_pin_code, &Order::delivery_phone,
                       &Order::delivery_pin_code, &Order::driver_name, &Order::driver_photo_url,
                       &Order::platform_ready_at, &Order::platform_estimation, &Order::date_envoi,
                       &Order::date_preparation, &Order::delivery_started_at, &Order::rayon_display_mode,
                       &Order::article_display_mode}) {
        fillIfEmpty(r.*field, other.*field);
    }
    // Optional fields, filled only when this order's value is unset.
    for (auto field : {&Order::reference_display, &Order::table_number, &Order::logo_asset, &Order::logo_url})
        fillIfNone(r.*field, other.*field);
    fillIfNone(r.cover_count, other.cover_count);
    fillIfNone(r.paid_product_ids, other.paid_product_ids);
    // An integrator id below 1 counts as unset.
    if (r.integrator_id < 1)
        r.integrator_id = other.integrator_id;
    // True when either order has a delivery photo.
    r.has_delivery_photo = has_delivery_photo || other.has_delivery_photo;
    // Lists are taken whole from the other order only when empty here; they are never merged.
    fillIfEmpty(r.vat_lines, other.vat_lines);
    fillIfEmpty(r.payment_lines, other.payment_lines);
    fillIfEmpty(r.items, other.items);
    fillIfEmpty(r.catalog_rayons, other.catalog_rayons);
    fillIfEmpty(r.catalog_products, other.catalog_products);
    return r;
}

QString Order::effectiveRayonDisplayMode() const
{
    // A blank rayon mode falls back to the article mode.
    return rayon_display_mode.isEmpty() ? article_display_mode : rayon_display_mode;
}
