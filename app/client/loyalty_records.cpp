#include "loyalty_records.h"

#include "record_fields.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordfields;

QVTLoyaltyReward QVTLoyaltyReward::fromApiJson(const QJsonObject &json)
{
    QVTLoyaltyReward r;
    r.id = whole(json, "id"_L1);
    r.pointsRequired = whole(json, "points_required"_L1);
    r.affordable = flag(json, "affordable"_L1, true);
    const QJsonValue article = json.value("article"_L1);
    r.article = article.isObject() ? CatalogProduct::fromApiJson(article.toObject())
                                   : CatalogProduct::placeholder(whole(json, "article_id"_L1));
    return r;
}

QVTOrderLoyaltyData QVTOrderLoyaltyData::fromApiJson(const QJsonObject &json)
{
    QVTOrderLoyaltyData r;
    const QJsonValue order = json.value("order"_L1);
    if (order.isObject())
        r.order = Order::fromApiJson(order.toObject());
    r.customerId = whole(json, "customer_id"_L1);
    r.points = whole(json, "points"_L1);
    r.rewards = records<QVTLoyaltyReward>(json, "rewards"_L1);
    r.suggestions = records<CatalogProduct>(json, "suggestions"_L1);
    r.cartItems = records<OrderLineItem>(json, "cart_items"_L1);
    r.message = text(json, "message"_L1);
    r.hasOptions = flag(json, "has_options"_L1);
    return r;
}
