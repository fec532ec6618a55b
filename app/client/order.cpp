#include "order.h"

#include "record_fields.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordfields;

namespace {

std::optional<QString> textOrNone(const QJsonObject &o, Key key)
{
    QString t = text(o, key);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString zipText(const QJsonObject &o, Key key)
{
    return qvtNormalizeZip(text(o, key));
}

template <typename T>
void fillIfNone(std::optional<T> &field, const std::optional<T> &other)
{
    if (!field)
        field = other;
}

void fillIfEmpty(QString &field, const QString &other)
{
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
    OrderLineOption r;
    if (const auto id = tryWhole(json.value("option_id"_L1)))
        r.id = *id;
    else
        r.id = wholeElse(json, "id"_L1, "opt_id"_L1);
    r.uuid = text(json, "uuid_option"_L1);
    r.base = text(json, "base"_L1);
    r.value = textElse(json, "value"_L1, "valeur"_L1);
    r.price = realElse(json, "price"_L1, "prix"_L1);
    return r;
}

OrderLineItem OrderLineItem::fromApiJson(const QJsonObject &json)
{
    OrderLineItem r;
    if (const auto id = tryWhole(json.value("product_id"_L1)))
        r.id = *id;
    else
        r.id = wholeElse(json, "id"_L1, "line_id"_L1);
    r.articleId = wholeElse(json, "article_id"_L1, "article"_L1);
    r.quantity = wholeElse(json, "quantity"_L1, "quantite"_L1, 1);
    r.isLoyaltyReward = flag(json, "is_loyalty_reward"_L1);
    r.isPrepared = flag(json, "is_prepared"_L1);
    r.isCustom = flag(json, "is_custom"_L1);
    r.name = textElse(json, "name"_L1, "nom"_L1, u"Article"_s);
    r.unitPrice = realElse(json, "unit_price"_L1, "prix"_L1);
    r.discountAmount = realElse(json, "discount_amount"_L1, "product_discount"_L1);
    r.options = records<OrderLineOption>(json, "options"_L1);
    r.note = text(json, "note"_L1);
    r.imageAsset = text(json, "image_asset"_L1, QString::fromLatin1(kQvtDefaultImageAsset));
    r.imageUrl = textElse(json, "image_url"_L1, "image"_L1);
    return r;
}

double OrderLineItem::optionsTotal() const
{
    double sum = 0;
    for (const OrderLineOption &option : options)
        sum += option.price;
    return sum;
}

double OrderLineItem::unitTotal() const
{
    return unitPrice + optionsTotal();
}

double OrderLineItem::total() const
{
    return unitTotal() * double(quantity);
}

OrderPaymentLine OrderPaymentLine::fromApiJson(const QJsonObject &json)
{
    OrderPaymentLine r;
    r.id = whole(json, "id"_L1);
    r.label = text(json, "label"_L1);
    r.amount = real(json, "amount"_L1);
    r.isRefund = flag(json, "is_refund"_L1);
    return r;
}

OrderVatLine OrderVatLine::fromApiJson(const QJsonObject &json)
{
    OrderVatLine r;
    r.rate = real(json, "rate"_L1);
    r.amount = realElse(json, "amount"_L1, "tva"_L1);
    return r;
}

OrderDiscountLine OrderDiscountLine::fromApiJson(const QJsonObject &json)
{
    OrderDiscountLine r;
    r.id = whole(json, "id"_L1);
    r.label = text(json, "label"_L1, u"Remise commande"_s);
    r.amount = real(json, "amount"_L1);
    return r;
}

OrderTimelineEvent OrderTimelineEvent::fromApiJson(const QJsonObject &json)
{
    OrderTimelineEvent r;
    r.actionLabel = text(json, "action_label"_L1, u"Action"_s);
    r.details = text(json, "details"_L1);
    r.source = text(json, "source"_L1);
    r.userName = text(json, "user_name"_L1);
    r.createdAt = text(json, "created_at"_L1);
    r.tone = text(json, "tone"_L1, u"warning"_s);
    r.icon = text(json, "icon"_L1, u"clock"_s);
    return r;
}

Order Order::fromApiJson(const QJsonObject &json)
{
    Order r;
    r.id = whole(json, "id"_L1);
    r.uuid = textElse(json, "uuid"_L1, "uuid_order"_L1);
    r.reference = text(json, "reference"_L1);
    r.reference_display = textOrNone(json, "reference_display"_L1);
    r.customer_id = whole(json, "customer_id"_L1);
    r.customer = text(json, "customer"_L1);
    r.client_short = textOrNone(json, "client_short"_L1);
    r.customer_order_count = whole(json, "customer_order_count"_L1);
    r.mode = qvtNormalizeModeKey(text(json, "mode"_L1, u"sp"_s));
    r.status = wholeElse(json, "status_code"_L1, "status"_L1);
    r.status_preparation = whole(json, "status_preparation"_L1);
    r.prepare_priority = whole(json, "prepare_priority"_L1);
    r.payment_status = whole(json, "payment_status"_L1);
    if (const qint64 covers = whole(json, "cover_count"_L1); covers >= 1)
        r.cover_count = covers;
    if (const auto table = json.constFind("table_number"_L1); table != json.constEnd())
        r.table_number = qvtString(table.value());
    if (const QJsonValue paid = json.value("paid_product_ids"_L1); paid.isArray())
        r.paid_product_ids = qvtIntList(paid);
    r.type = text(json, "type"_L1, u"caisse"_s);
    r.integrator_id = wholeElse(json, "integrator_id"_L1, "integrateur"_L1);
    r.platform_client = textElse(json, "platform_client"_L1, "client_plateforme"_L1);
    r.restaurant_uuid = textElse(json, "restaurant_uuid"_L1, "uuid_restaurant_uber"_L1);
    r.restaurant_name = textElse(json, "restaurant_name"_L1, "uuid_restaurant_name"_L1);
    r.platform_label = text(json, "platform_label"_L1);
    r.has_ready_photo = flag(json, "has_ready_photo"_L1);
    r.has_delivery_photo = flag(json, "has_delivery_photo"_L1);
    r.show_camera_button = flag(json, "show_camera_button"_L1);
    r.photo_ready_url = text(json, "photo_ready_url"_L1);
    r.photo_delivery_url = text(json, "photo_delivery_url"_L1);
    r.amount = real(json, "amount"_L1);
    r.promotion = real(json, "promotion"_L1);
    r.delivery_fee = real(json, "delivery_fee"_L1);
    r.platform_fee = real(json, "platform_fee"_L1);
    r.vat_lines = records<OrderVatLine>(json, "vat_lines"_L1);
    double vatSum = 0;
    for (const OrderVatLine &line : std::as_const(r.vat_lines))
        vatSum += line.amount;
    r.vat_total = real(json, "vat_total"_L1, vatSum);
    r.payment_lines = records<OrderPaymentLine>(json, "payment_lines"_L1);
    r.order_discounts = records<OrderDiscountLine>(json, "order_discounts"_L1);
    r.note = text(json, "note"_L1);
    r.delivery_instructions = text(json, "delivery_instructions"_L1);
    r.url_tracking = text(json, "url_tracking"_L1);
    r.phone = text(json, "phone"_L1);
    r.pin_code = zipText(json, "pin_code"_L1);
    r.support_phone = text(json, "support_phone"_L1);
    r.support_pin_code = zipText(json, "support_pin_code"_L1);
    r.delivery_phone = text(json, "delivery_phone"_L1);
    r.delivery_pin_code = zipText(json, "delivery_pin_code"_L1);
    r.driver_name = text(json, "driver_name"_L1);
    r.driver_photo_url = text(json, "driver_photo_url"_L1);
    r.adresse = text(json, "adresse"_L1);
    r.complement = text(json, "complement"_L1);
    r.zip = zipText(json, "zip"_L1);
    r.city = text(json, "city"_L1);
    r.pays = text(json, "pays"_L1);
    r.preparation_duration = text(json, "preparation_duration"_L1);
    r.preparation_state = whole(json, "preparation_state"_L1);
    r.platform_ready_at = textElse(json, "platform_ready_at"_L1, "preparation_time"_L1);
    r.platform_estimation = textElse(json, "platform_estimation"_L1, "estimation_time"_L1);
    r.created_at = textElse(json, "created_at"_L1, "date"_L1);
    r.date_envoi = text(json, "date_envoi"_L1);
    r.date_preparation = text(json, "date_preparation"_L1);
    r.delivery_started_at = text(json, "delivery_started_at"_L1);
    r.address = text(json, "address"_L1);
    r.items = records<OrderLineItem>(json, "items"_L1);
    r.logo_asset = textOrNone(json, "logo_asset"_L1);
    r.logo_url = textOrNone(json, "logo_url"_L1);
    const QString articleMode = text(json, "article_display_mode"_L1).toLower();
    r.article_display_mode = (articleMode.isEmpty() || articleMode == u"simple") ? articleMode : u"image"_s;
    r.rayon_display_mode = text(json, "rayon_display_mode"_L1).toLower();
    r.catalog_rayons = records<CatalogRayon>(json, "catalog_rayons"_L1);
    r.catalog_products = records<CatalogProduct>(json, "catalog_products"_L1);
    return r;
}

Order Order::copyWith(const OrderChanges &changes) const
{
    Order r = *this;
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
    for (auto field : {&Order::reference_display, &Order::table_number, &Order::logo_asset, &Order::logo_url})
        fillIfNone(r.*field, other.*field);
    fillIfNone(r.cover_count, other.cover_count);
    fillIfNone(r.paid_product_ids, other.paid_product_ids);
    if (r.integrator_id < 1)
        r.integrator_id = other.integrator_id;
    r.has_delivery_photo = has_delivery_photo || other.has_delivery_photo;
    fillIfEmpty(r.vat_lines, other.vat_lines);
    fillIfEmpty(r.payment_lines, other.payment_lines);
    fillIfEmpty(r.items, other.items);
    fillIfEmpty(r.catalog_rayons, other.catalog_rayons);
    fillIfEmpty(r.catalog_products, other.catalog_products);
    return r;
}

QString Order::effectiveRayonDisplayMode() const
{
    return rayon_display_mode.isEmpty() ? article_display_mode : rayon_display_mode;
}
