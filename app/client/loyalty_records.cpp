/*
 * Builds loyalty rewards and an order's loyalty reply from API maps. Each reader reads its keys
 * through the table generated by QVT_RECORD_KEYS, so every field has its own default.
 */
#include "loyalty_records.h"

#include "record_fields.h"

namespace {

#define REWARD_KEYS(X) X(id) X(points_required) X(affordable) X(article) X(article_id)
QVT_RECORD_KEYS(RewardKeys, REWARD_KEYS)

#define LOYALTY_KEYS(X) \
    X(order) X(customer_id) X(points) X(rewards) X(suggestions) X(cart_items) X(message) X(has_options)
QVT_RECORD_KEYS(LoyaltyKeys, LOYALTY_KEYS)

} // namespace

QVTLoyaltyReward QVTLoyaltyReward::fromApiJson(const QJsonObject &json)
{
    using K = RewardKeys::K;
    const RewardKeys::Fields f(json, RewardKeys::table());
    QVTLoyaltyReward r;
    r.id = f.whole(K::id);
    r.pointsRequired = f.whole(K::points_required);
    // A reward with no readable "affordable" counts as affordable.
    r.affordable = f.flag(K::affordable, true);
    const QJsonValue article = f.value(K::article);
    // A nested "article" map wins. Otherwise only the id is known, and a placeholder product is
    // built from "article_id".
    r.article = article.isObject() ? CatalogProduct::fromApiJson(article.toObject())
                                   : CatalogProduct::placeholder(f.whole(K::article_id));
    return r;
}

QVTOrderLoyaltyData QVTOrderLoyaltyData::fromApiJson(const QJsonObject &json)
{
    using K = LoyaltyKeys::K;
    const LoyaltyKeys::Fields f(json, LoyaltyKeys::table());
    QVTOrderLoyaltyData r;
    // Any other type of "order" leaves the optional empty instead of producing a default order.
    if (const QJsonValue order = f.value(K::order); order.isObject())
        r.order = Order::fromApiJson(order.toObject());
    r.customerId = f.whole(K::customer_id);
    r.points = f.whole(K::points);
    r.rewards = f.records<QVTLoyaltyReward>(K::rewards);
    r.suggestions = f.records<CatalogProduct>(K::suggestions);
    r.cartItems = f.records<OrderLineItem>(K::cart_items);
    r.message = f.text(K::message);
    r.hasOptions = f.flag(K::has_options);
    return r;
}
