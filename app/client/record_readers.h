/*
 * Declares the key tables for every record an orders reply carries, plus one reader per record.
 * Each reader is a template over a field source F that offers text, tryWhole, tryReal, flag, has,
 * isArray, records and the Else fallbacks. Readers ask for enum slots, not strings, so any source
 * that exposes these calls yields the same record. QVT_RECORD_READER registers each reader as
 * RecordReader<T>, which readRecord uses. readOrder reaches its lines, payments, VAT and discounts
 * through records<T>(), and readOrdersResult reaches orders and stats the same way.
 */
#pragma once

// The readers of the records an orders reply carries, written once over any
// field source: the decoded JSON maps (record_fields.h) or the reply's bytes
// (reply_document.cpp). Each record's keys and rules live here only, so the
// two sources cannot drift apart.

#include "catalog_records.h"
#include "json_coercion.h"
#include "order.h"
#include "orders_result.h"
#include "palette.h"
#include "record_fields.h"

namespace recordreaders {

using namespace Qt::Literals::StringLiterals;

// Each X(name) becomes an enum slot in list order and a key of the same text, so option_id is slot
// 0 and there are nine keys. KeyTable sorts its own entries, so list order only fixes slot
// numbers. A new key is added by naming it once here.
#define QVT_OPTION_KEYS(X) X(option_id) X(id) X(opt_id) X(uuid_option) X(base) X(value) X(valeur) X(price) X(prix)
QVT_RECORD_KEYS(OptionKeys, QVT_OPTION_KEYS)

#define QVT_LINE_KEYS(X)                                                                                     \
    X(product_id) X(id) X(line_id) X(article_id) X(article) X(quantity) X(quantite) X(is_loyalty_reward)     \
    X(is_prepared) X(is_custom) X(name) X(nom) X(unit_price) X(prix) X(discount_amount) X(product_discount) \
    X(options) X(note) X(image_asset) X(image_url) X(image)
QVT_RECORD_KEYS(LineKeys, QVT_LINE_KEYS)

#define QVT_PAYMENT_KEYS(X) X(id) X(label) X(amount) X(is_refund)
QVT_RECORD_KEYS(PaymentKeys, QVT_PAYMENT_KEYS)

#define QVT_VAT_KEYS(X) X(rate) X(amount) X(tva)
QVT_RECORD_KEYS(VatKeys, QVT_VAT_KEYS)

#define QVT_DISCOUNT_KEYS(X) X(id) X(label) X(amount)
QVT_RECORD_KEYS(DiscountKeys, QVT_DISCOUNT_KEYS)

#define QVT_ORDER_KEYS(X)                                                                                     \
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
QVT_RECORD_KEYS(OrderKeys, QVT_ORDER_KEYS)

#define QVT_OPTION_ITEM_KEYS(X) X(id) X(name) X(nom) X(price) X(prix) X(uuid)
QVT_RECORD_KEYS(OptionItemKeys, QVT_OPTION_ITEM_KEYS)

#define QVT_OPTION_GROUP_KEYS(X)                                                                       \
    X(id) X(name) X(nom) X(type) X(single_choice) X(required) X(obligatoire) X(edit_only) X(max_choices) \
    X(options)
QVT_RECORD_KEYS(OptionGroupKeys, QVT_OPTION_GROUP_KEYS)

#define QVT_PRODUCT_KEYS(X)                                                                              \
    X(id) X(name) X(nom) X(price) X(prix) X(rayon_ids) X(rayon1) X(rayon2) X(rayon3) X(has_options)      \
    X(option_groups) X(stock_label) X(stock_state) X(image_asset) X(image_url) X(image)
QVT_RECORD_KEYS(ProductKeys, QVT_PRODUCT_KEYS)

#define QVT_RAYON_KEYS(X) X(id) X(name) X(nom) X(image_url) X(border) X(couleur) X(parent_id)
QVT_RECORD_KEYS(RayonKeys, QVT_RAYON_KEYS)

#define QVT_STAT_KEYS(X) X(value) X(trend_class) X(trend_pct)
QVT_RECORD_KEYS(StatKeys, QVT_STAT_KEYS)

#define QVT_STATS_KEYS(X) X(sales) X(orders) X(preparation) X(cancellation)
QVT_RECORD_KEYS(StatsKeys, QVT_STATS_KEYS)

#define QVT_ORDERS_RESULT_KEYS(X)                                                                        \
    X(orders) X(start_sql) X(end_sql) X(dbt_service) X(prep_normal_seconds) X(prep_late_seconds) X(stats)
QVT_RECORD_KEYS(OrdersResultKeys, QVT_ORDERS_RESULT_KEYS)

template <typename F>
OrderLineOption readLineOption(const F &f)
{
    using K = OptionKeys::K;
    OrderLineOption r;
    // Each key is tried in turn with tryWhole, so a present but unreadable value such as "abc"
    // falls through like a missing one. When all three fail, the id is 0.
    r.id = f.wholeElse(K::option_id, K::id, K::opt_id);
    r.uuid = f.text(K::uuid_option);
    r.base = f.text(K::base);
    // textElse tests the trimmed text, so a blank value falls through to valeur just as a missing
    // one does.
    r.value = f.textElse(K::value, K::valeur);
    r.price = f.realElse(K::price, K::prix);
    return r;
}

template <typename F>
OrderLineItem readLineItem(const F &f)
{
    using K = LineKeys::K;
    OrderLineItem r;
    // Uses the same three-key rule as option ids: product_id, then id, then line_id.
    r.id = f.wholeElse(K::product_id, K::id, K::line_id);
    r.articleId = f.wholeElse(K::article_id, K::article);
    // The literal 1 cannot be deduced as a slot, so the two-key overload with fallback 1 is
    // chosen. A line with neither key counts as one, while an explicit 0 stays 0.
    r.quantity = f.wholeElse(K::quantity, K::quantite, 1);
    r.isLoyaltyReward = f.flag(K::is_loyalty_reward);
    r.isPrepared = f.flag(K::is_prepared);
    r.isCustom = f.flag(K::is_custom);
    // Falls back to the text "Article" when both name and nom are missing or blank.
    r.name = f.textElse(K::name, K::nom, u"Article"_s);
    r.unitPrice = f.realElse(K::unit_price, K::prix);
    r.discountAmount = f.realElse(K::discount_amount, K::product_discount);
    // The template keyword is required because F is a dependent type. A missing options key gives
    // an empty list.
    r.options = f.template records<OrderLineOption>(K::options);
    r.note = f.text(K::note);
    // The default image asset applies when image_asset is missing or a blank string.
    r.imageAsset = f.text(K::image_asset, qvtDefaultImageAsset());
    r.imageUrl = f.textElse(K::image_url, K::image);
    return r;
}

template <typename F>
OrderPaymentLine readPaymentLine(const F &f)
{
    using K = PaymentKeys::K;
    OrderPaymentLine r;
    r.id = f.whole(K::id);
    r.label = f.text(K::label);
    r.amount = f.real(K::amount);
    r.isRefund = f.flag(K::is_refund);
    return r;
}

template <typename F>
OrderVatLine readVatLine(const F &f)
{
    using K = VatKeys::K;
    OrderVatLine r;
    r.rate = f.real(K::rate);
    // readOrder sums these amounts when an order has no readable vat_total.
    r.amount = f.realElse(K::amount, K::tva);
    return r;
}

template <typename F>
OrderDiscountLine readDiscountLine(const F &f)
{
    using K = DiscountKeys::K;
    OrderDiscountLine r;
    r.id = f.whole(K::id);
    // A discount with no usable label reads as Remise commande.
    r.label = f.text(K::label, u"Remise commande"_s);
    r.amount = f.real(K::amount);
    return r;
}

template <typename F>
ProductOptionItem readOptionItem(const F &f)
{
    using K = OptionItemKeys::K;
    ProductOptionItem r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom);
    r.price = f.realElse(K::price, K::prix);
    r.uuid = f.text(K::uuid);
    return r;
}

template <typename F>
ProductOptionGroup readOptionGroup(const F &f)
{
    using K = OptionGroupKeys::K;
    ProductOptionGroup r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom);
    // Type 1: one choice; 3: each option on or off; other types: several
    // choices; no type: the explicit flag.
    const qint64 type = f.whole(K::type);
    if (type == 1)
        r.singleChoice = true;
    else if (type != 0)
        r.singleChoice = false;
    else
        r.singleChoice = f.flag(K::single_choice, true);
    // Type 3 is also not single choice, because it is neither 1 nor 0.
    r.onOffGroup = type == 3;
    // When required is missing or an unrecognised text, obligatoire decides, then false.
    // obligatoire is always read, because it is the argument.
    r.required = f.flag(K::required, f.flag(K::obligatoire));
    r.editOnly = f.flag(K::edit_only);
    r.maxChoices = f.whole(K::max_choices);
    r.options = f.template records<ProductOptionItem>(K::options);
    return r;
}

template <typename F>
CatalogProduct readProduct(const F &f)
{
    using K = ProductKeys::K;
    CatalogProduct r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom, u"Article"_s);
    r.price = f.realElse(K::price, K::prix);
    r.rayonIds = f.intList(K::rayon_ids);
    if (r.rayonIds.isEmpty()) {
        // Older replies name up to three sections; a repeated id stays twice.
        for (const K key : {K::rayon1, K::rayon2, K::rayon3}) {
            // Example: rayon1 4, rayon2 0 and rayon3 4 give [4, 4]; ids of 0 or below are skipped.
            if (const qint64 id = f.whole(key); id > 0)
                r.rayonIds.append(id);
        }
    }
    r.optionGroups = f.template records<ProductOptionGroup>(K::option_groups);
    // Groups are read first so that has_options defaults to whether any came back. An explicit
    // has_options of false still wins when groups are present.
    r.hasOptions = f.flag(K::has_options, !r.optionGroups.isEmpty());
    r.stockLabel = f.text(K::stock_label, u"disponible"_s);
    // Both stock colours come from one state text, which defaults to success when missing or
    // blank.
    const QString stockState = f.text(K::stock_state, u"success"_s);
    r.stockColor = qvtStockColor(stockState);
    r.stockBackground = qvtStockBackground(stockState);
    r.imageAsset = f.text(K::image_asset, qvtDefaultImageAsset());
    r.imageUrl = f.textElse(K::image_url, K::image);
    return r;
}

template <typename F>
CatalogRayon readRayon(const F &f)
{
    using K = RayonKeys::K;
    CatalogRayon r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom);
    // Example: id 12 with neither name nor nom gives "Rayon #12".
    if (r.name.isEmpty())
        r.name = u"Rayon #"_s + QString::number(r.id);
    r.imageUrl = f.text(K::image_url);
    // border is tried before couleur, and green is passed as the colour fallback.
    r.color = qvtColorFromKey(f.textElse(K::border, K::couleur), QvtPalette::green);
    r.parentId = f.whole(K::parent_id);
    return r;
}

template <typename F>
Order readOrder(const F &f)
{
    using K = OrderKeys::K;
    // Every PIN code and the zip below are read as trimmed text and then passed through
    // qvtNormalizeZip.
    const auto zip = [&f](K key) { return qvtNormalizeZip(f.text(key)); };
    Order r;
    r.id = f.whole(K::id);
    r.uuid = f.textElse(K::uuid, K::uuid_order);
    r.reference = f.text(K::reference);
    // textOrNone leaves the optional empty when the value is missing or blank, whereas reference
    // reads the same cases as an empty string.
    r.reference_display = f.textOrNone(K::reference_display);
    r.customer_id = f.whole(K::customer_id);
    r.customer = f.text(K::customer);
    r.client_short = f.textOrNone(K::client_short);
    r.customer_order_count = f.whole(K::customer_order_count);
    // A missing or blank mode becomes sp before normalisation.
    r.mode = qvtNormalizeModeKey(f.text(K::mode, u"sp"_s));
    r.status = f.wholeElse(K::status_code, K::status);
    r.status_preparation = f.whole(K::status_preparation);
    r.prepare_priority = f.whole(K::prepare_priority);
    r.payment_status = f.whole(K::payment_status);
    // Only 1 or more is assigned; 0, negatives and a missing key leave Order's default.
    if (const qint64 covers = f.whole(K::cover_count); covers >= 1)
        r.cover_count = covers;
    // Assigned whenever the key exists, even if its value is blank or null. Without the key,
    // Order's default stays.
    if (f.has(K::table_number))
        r.table_number = f.text(K::table_number);
    // Only an array replaces the default; a missing key or another type leaves it untouched.
    if (f.isArray(K::paid_product_ids))
        r.paid_product_ids = f.intList(K::paid_product_ids);
    r.type = f.text(K::type, u"caisse"_s);
    // Each of these platform fields takes the second key only when the first is missing, blank or
    // unreadable.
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
    r.vat_lines = f.template records<OrderVatLine>(K::vat_lines);
    // vat_lines must be read before this step. A readable vat_total wins, even when it is 0.
    // Otherwise each line amount is added to the field's default, so lines of 1.5 and 2.5 add 4.
    if (const auto total = f.tryReal(K::vat_total)) {
        r.vat_total = *total;
    } else {
        for (const OrderVatLine &line : std::as_const(r.vat_lines))
            r.vat_total += line.amount;
    }
    r.payment_lines = f.template records<OrderPaymentLine>(K::payment_lines);
    r.order_discounts = f.template records<OrderDiscountLine>(K::order_discounts);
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
    // The ready, estimation and creation times each fall back to their alternate key in the same
    // way.
    r.platform_ready_at = f.textElse(K::platform_ready_at, K::preparation_time);
    r.platform_estimation = f.textElse(K::platform_estimation, K::estimation_time);
    r.created_at = f.textElse(K::created_at, K::date);
    r.date_envoi = f.text(K::date_envoi);
    r.date_preparation = f.text(K::date_preparation);
    r.delivery_started_at = f.text(K::delivery_started_at);
    r.address = f.text(K::address);
    r.items = f.template records<OrderLineItem>(K::items);
    r.logo_asset = f.textOrNone(K::logo_asset);
    r.logo_url = f.textOrNone(K::logo_url);
    // "simple" or "image"; unknown words show images.
    QString articleMode = f.text(K::article_display_mode).toLower();
    // The mode is compared after lowering its case, so "SIMPLE" gives simple, "Photo" gives image,
    // and empty stays empty.
    r.article_display_mode = (articleMode.isEmpty() || articleMode == u"simple") ? articleMode : u"image"_s;
    // Only the case is lowered here; unknown words are kept as they are.
    r.rayon_display_mode = f.text(K::rayon_display_mode).toLower();
    r.catalog_rayons = f.template records<CatalogRayon>(K::catalog_rayons);
    r.catalog_products = f.template records<CatalogProduct>(K::catalog_products);
    return r;
}

template <typename F>
QVTOrdersStat readOrdersStat(const F &f)
{
    using K = StatKeys::K;
    QVTOrdersStat stat;
    stat.value = f.real(K::value);
    // trendClass defaults to vide and is lower-cased, while trendPct stays as text with a default
    // of "0".
    stat.trendClass = f.text(K::trend_class, u"vide"_s).toLower();
    stat.trendPct = f.text(K::trend_pct, u"0"_s);
    return stat;
}

template <typename F>
QVTOrdersStats readOrdersStats(const F &f)
{
    using K = StatsKeys::K;
    QVTOrdersStats stats;
    // One of the four is a map (so the map itself is not empty).
    stats.available = f.isObject(K::sales) || f.isObject(K::orders) || f.isObject(K::preparation)
        || f.isObject(K::cancellation);
    // record() hands a missing or non-map value to fromApiJson as an empty map. All four stats are
    // therefore filled even when available is false.
    stats.sales = f.template record<QVTOrdersStat>(K::sales);
    stats.orders = f.template record<QVTOrdersStat>(K::orders);
    stats.preparation = f.template record<QVTOrdersStat>(K::preparation);
    stats.cancellation = f.template record<QVTOrdersStat>(K::cancellation);
    return stats;
}

template <typename F>
QVTOrdersResult readOrdersResult(const F &f)
{
    using K = OrdersResultKeys::K;
    QVTOrdersResult result;
    result.orders = f.template records<Order>(K::orders);
    result.startSql = f.text(K::start_sql);
    result.endSql = f.text(K::end_sql);
    // A missing or blank dbt_service reads as the text 04:00:00.
    result.dbtService = f.text(K::dbt_service, u"04:00:00"_s);
    // The defaults 400 and 500 apply only when the key is missing or unreadable; a present 0 stays
    // 0.
    result.prepNormalSeconds = f.whole(K::prep_normal_seconds, 400);
    result.prepLateSeconds = f.whole(K::prep_late_seconds, 500);
    result.stats = f.template record<QVTOrdersStats>(K::stats);
    return result;
}

} // namespace recordreaders

// Specialises RecordReader<Type> with KeysName's slot count and table, and a read that forwards to
// the shared reader. readRecord<Type> can then build Fields<count> over that table. The macro is
// used outside namespace recordreaders, after every reader is defined.
#define QVT_RECORD_READER(Type, KeysName, reader)                                                     \
    template <>                                                                                       \
    struct recordfields::RecordReader<Type>                                                           \
    {                                                                                                 \
        static constexpr int count = recordreaders::KeysName::count;                                  \
        static const recordfields::KeyTable &table() { return recordreaders::KeysName::table(); }     \
        template <typename F>                                                                         \
        static Type read(const F &f) { return recordreaders::reader(f); }                             \
    };

// One line per record type. A type without a line here leaves RecordReader undefined, so
// readRecord for it does not compile.
QVT_RECORD_READER(OrderLineOption, OptionKeys, readLineOption)
QVT_RECORD_READER(OrderLineItem, LineKeys, readLineItem)
QVT_RECORD_READER(OrderPaymentLine, PaymentKeys, readPaymentLine)
QVT_RECORD_READER(OrderVatLine, VatKeys, readVatLine)
QVT_RECORD_READER(OrderDiscountLine, DiscountKeys, readDiscountLine)
QVT_RECORD_READER(ProductOptionItem, OptionItemKeys, readOptionItem)
QVT_RECORD_READER(ProductOptionGroup, OptionGroupKeys, readOptionGroup)
QVT_RECORD_READER(CatalogProduct, ProductKeys, readProduct)
QVT_RECORD_READER(CatalogRayon, RayonKeys, readRayon)
QVT_RECORD_READER(Order, OrderKeys, readOrder)
QVT_RECORD_READER(QVTOrdersStat, StatKeys, readOrdersStat)
QVT_RECORD_READER(QVTOrdersStats, StatsKeys, readOrdersStats)
QVT_RECORD_READER(QVTOrdersResult, OrdersResultKeys, readOrdersResult)
