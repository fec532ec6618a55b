#include "order.h"

#include "record_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

#define OPTION_KEYS(X) X(option_id) X(id) X(opt_id) X(uuid_option) X(base) X(value) X(valeur) X(price) X(prix)
QVT_RECORD_KEYS(OptionKeys, OPTION_KEYS)

#define LINE_KEYS(X)                                                                                         \
    X(product_id) X(id) X(line_id) X(article_id) X(article) X(quantity) X(quantite) X(is_loyalty_reward)     \
    X(is_prepared) X(is_custom) X(name) X(nom) X(unit_price) X(prix) X(discount_amount) X(product_discount) \
    X(options) X(note) X(image_asset) X(image_url) X(image)
QVT_RECORD_KEYS(LineKeys, LINE_KEYS)

#define PAYMENT_KEYS(X) X(id) X(label) X(amount) X(is_refund)
QVT_RECORD_KEYS(PaymentKeys, PAYMENT_KEYS)

#define VAT_KEYS(X) X(rate) X(amount) X(tva)
QVT_RECORD_KEYS(VatKeys, VAT_KEYS)

#define DISCOUNT_KEYS(X) X(id) X(label) X(amount)
QVT_RECORD_KEYS(DiscountKeys, DISCOUNT_KEYS)

#define TIMELINE_KEYS(X) X(action_label) X(details) X(source) X(user_name) X(created_at) X(tone) X(icon)
QVT_RECORD_KEYS(TimelineKeys, TIMELINE_KEYS)

#define ORDER_KEYS(X)                                                                                         \
    X(id) X(uuid) X(uuid_order) X(reference) X(reference_display) X(customer_id) X(customer) X(client_short) \
    X(customer_order_count) X(mode) X(status_code) X(status) X(status_preparation) X(prepare_priority)       \
    X(payment_status) X(cover_count) X(table_number) X(paid_product_ids) X(type) X(integrator_id)            \
    X(integrateur) X(platform_client) X(client_plateforme) X(restaurant_uuid) X(uuid_restaurant_uber)        \
    X(restaurant_name) X(uuid_restaurant_name) X(platform_label) X(has_ready_photo) X(has_delivery_photo)    \
    X(show_camera_button) X(photo_ready_url) X(photo_delivery_url) X(amount) X(promotion) X(delivery_fee)    \
    X(platform_fee) X(vat_total) X(vat_lines) X(payment_lines) X(order_discounts) X(note)                     \
    X(delivery_instructions) X(url_tracking) X(phone) X(pin_code) X(support_phone) X(support_pin_code)       \
    X(delivery_phone) X(delivery_pin_code) X(driver_name) X(driver_photo_url) X(adresse) X(complement) X(zip) \
    X(city) X(pays) X(preparation_duration) X(preparation_state) X(platform_ready_at) X(preparation_time)     \
    X(platform_estimation) X(estimation_time) X(created_at) X(date) X(date_envoi) X(date_preparation)        \
    X(delivery_started_at) X(address) X(items) X(logo_asset) X(logo_url) X(article_display_mode)             \
    X(rayon_display_mode) X(catalog_rayons) X(catalog_products)
QVT_RECORD_KEYS(OrderKeys, ORDER_KEYS)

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
    using K = OptionKeys::K;
    const OptionKeys::Fields f(json, OptionKeys::table());
    OrderLineOption r;
    if (const auto id = recordfields::tryWhole(f.at(K::option_id), json.constEnd()))
        r.id = *id;
    else
        r.id = f.wholeElse(K::id, K::opt_id);
    r.uuid = f.text(K::uuid_option);
    r.base = f.text(K::base);
    r.value = f.textElse(K::value, K::valeur);
    r.price = f.realElse(K::price, K::prix);
    return r;
}

OrderLineItem OrderLineItem::fromApiJson(const QJsonObject &json)
{
    using K = LineKeys::K;
    const LineKeys::Fields f(json, LineKeys::table());
    OrderLineItem r;
    if (const auto id = recordfields::tryWhole(f.at(K::product_id), json.constEnd()))
        r.id = *id;
    else
        r.id = f.wholeElse(K::id, K::line_id);
    r.articleId = f.wholeElse(K::article_id, K::article);
    r.quantity = f.wholeElse(K::quantity, K::quantite, 1);
    r.isLoyaltyReward = f.flag(K::is_loyalty_reward);
    r.isPrepared = f.flag(K::is_prepared);
    r.isCustom = f.flag(K::is_custom);
    r.name = f.textElse(K::name, K::nom, u"Article"_s);
    r.unitPrice = f.realElse(K::unit_price, K::prix);
    r.discountAmount = f.realElse(K::discount_amount, K::product_discount);
    r.options = f.records<OrderLineOption>(K::options);
    r.note = f.text(K::note);
    r.imageAsset = f.text(K::image_asset, qvtDefaultImageAsset());
    r.imageUrl = f.textElse(K::image_url, K::image);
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
    using K = PaymentKeys::K;
    const PaymentKeys::Fields f(json, PaymentKeys::table());
    OrderPaymentLine r;
    r.id = f.whole(K::id);
    r.label = f.text(K::label);
    r.amount = f.real(K::amount);
    r.isRefund = f.flag(K::is_refund);
    return r;
}

OrderVatLine OrderVatLine::fromApiJson(const QJsonObject &json)
{
    using K = VatKeys::K;
    const VatKeys::Fields f(json, VatKeys::table());
    OrderVatLine r;
    r.rate = f.real(K::rate);
    r.amount = f.realElse(K::amount, K::tva);
    return r;
}

OrderDiscountLine OrderDiscountLine::fromApiJson(const QJsonObject &json)
{
    using K = DiscountKeys::K;
    const DiscountKeys::Fields f(json, DiscountKeys::table());
    OrderDiscountLine r;
    r.id = f.whole(K::id);
    r.label = f.text(K::label, u"Remise commande"_s);
    r.amount = f.real(K::amount);
    return r;
}

OrderTimelineEvent OrderTimelineEvent::fromApiJson(const QJsonObject &json)
{
    using K = TimelineKeys::K;
    const TimelineKeys::Fields f(json, TimelineKeys::table());
    OrderTimelineEvent r;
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
    using K = OrderKeys::K;
    const OrderKeys::Fields f(json, OrderKeys::table());
    const auto zip = [&f](K key) { return qvtNormalizeZip(f.text(key)); };
    Order r;
    r.id = f.whole(K::id);
    r.uuid = f.textElse(K::uuid, K::uuid_order);
    r.reference = f.text(K::reference);
    r.reference_display = f.textOrNone(K::reference_display);
    r.customer_id = f.whole(K::customer_id);
    r.customer = f.text(K::customer);
    r.client_short = f.textOrNone(K::client_short);
    r.customer_order_count = f.whole(K::customer_order_count);
    r.mode = qvtNormalizeModeKey(f.text(K::mode, u"sp"_s));
    r.status = f.wholeElse(K::status_code, K::status);
    r.status_preparation = f.whole(K::status_preparation);
    r.prepare_priority = f.whole(K::prepare_priority);
    r.payment_status = f.whole(K::payment_status);
    if (const qint64 covers = f.whole(K::cover_count); covers >= 1)
        r.cover_count = covers;
    if (f.has(K::table_number))
        r.table_number = f.text(K::table_number);
    if (f.has(K::paid_product_ids) && f.at(K::paid_product_ids)->type() == QJsonValue::Array)
        r.paid_product_ids = qvtIntList(f.value(K::paid_product_ids));
    r.type = f.text(K::type, u"caisse"_s);
    r.integrator_id = f.wholeElse(K::integrator_id, K::integrateur);
    r.platform_client = f.textElse(K::platform_client, K::client_plateforme);
    r.restaurant_uuid = f.textElse(K::restaurant_uuid, K::uuid_restaurant_uber);
    r.restaurant_name = f.textElse(K::restaurant_name, K::uuid_restaurant_name);
    r.platform_label = f.text(K::platform_label);
    r.has_ready_photo = f.flag(K::has_ready_photo);
    r.has_delivery_photo = f.flag(K::has_delivery_photo);
    r.show_camera_button = f.flag(K::show_camera_button);
    r.photo_ready_url = f.text(K::photo_ready_url);
    r.photo_delivery_url = f.text(K::photo_delivery_url);
    r.amount = f.real(K::amount);
    r.promotion = f.real(K::promotion);
    r.delivery_fee = f.real(K::delivery_fee);
    r.platform_fee = f.real(K::platform_fee);
    r.vat_lines = f.records<OrderVatLine>(K::vat_lines);
    if (const auto total = recordfields::tryReal(f.at(K::vat_total), json.constEnd())) {
        r.vat_total = *total;
    } else {
        for (const OrderVatLine &line : std::as_const(r.vat_lines))
            r.vat_total += line.amount;
    }
    r.payment_lines = f.records<OrderPaymentLine>(K::payment_lines);
    r.order_discounts = f.records<OrderDiscountLine>(K::order_discounts);
    r.note = f.text(K::note);
    r.delivery_instructions = f.text(K::delivery_instructions);
    r.url_tracking = f.text(K::url_tracking);
    r.phone = f.text(K::phone);
    r.pin_code = zip(K::pin_code);
    r.support_phone = f.text(K::support_phone);
    r.support_pin_code = zip(K::support_pin_code);
    r.delivery_phone = f.text(K::delivery_phone);
    r.delivery_pin_code = zip(K::delivery_pin_code);
    r.driver_name = f.text(K::driver_name);
    r.driver_photo_url = f.text(K::driver_photo_url);
    r.adresse = f.text(K::adresse);
    r.complement = f.text(K::complement);
    r.zip = zip(K::zip);
    r.city = f.text(K::city);
    r.pays = f.text(K::pays);
    r.preparation_duration = f.text(K::preparation_duration);
    r.preparation_state = f.whole(K::preparation_state);
    r.platform_ready_at = f.textElse(K::platform_ready_at, K::preparation_time);
    r.platform_estimation = f.textElse(K::platform_estimation, K::estimation_time);
    r.created_at = f.textElse(K::created_at, K::date);
    r.date_envoi = f.text(K::date_envoi);
    r.date_preparation = f.text(K::date_preparation);
    r.delivery_started_at = f.text(K::delivery_started_at);
    r.address = f.text(K::address);
    r.items = f.records<OrderLineItem>(K::items);
    r.logo_asset = f.textOrNone(K::logo_asset);
    r.logo_url = f.textOrNone(K::logo_url);
    // "simple" or "image"; unknown words show images.
    QString articleMode = f.text(K::article_display_mode).toLower();
    r.article_display_mode = (articleMode.isEmpty() || articleMode == u"simple") ? articleMode : u"image"_s;
    r.rayon_display_mode = f.text(K::rayon_display_mode).toLower();
    r.catalog_rayons = f.records<CatalogRayon>(K::catalog_rayons);
    r.catalog_products = f.records<CatalogProduct>(K::catalog_products);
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
