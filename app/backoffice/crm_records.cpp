/*
 * Builds the customer-relationship records from backend JSON objects through the shared coercion
 * helpers, so each field goes through the helper that reads it and its default rather than being
 * taken raw. Lists are read element by element, with each element going through its own record's
 * fromApiJson, and a nested object such as the detail's customer goes to its own type's reader.
 */
#include "backoffice/crm_records.h"

#include "client/json_coercion.h"

using namespace Qt::Literals::StringLiterals;

QVTCustomerSummary QVTCustomerSummary::fromApiJson(const QJsonObject &json)
{
    QVTCustomerSummary s;
    s.id = qvtInt(json.value(u"id"_s));
    // The English key is tried before the French one, as the field comments in the header state.
    s.firstName = qvtStringEither(json, "first_name"_L1, "prenom"_L1);
    s.lastName = qvtStringEither(json, "last_name"_L1, "nom"_L1);
    s.orders = qvtInt(json.value(u"orders"_s));
    s.spent = qvtDouble(json.value(u"spent"_s));
    s.points = qvtInt(json.value(u"points"_s));
    return s;
}

QString QVTCustomerSummary::displayName() const
{
    const QString name = QString(firstName + u' ' + lastName).trimmed();
    // Trimming drops the joining space when one part is blank, so "Ana" alone gives "Ana"; with
    // both parts blank, " " trims to empty and id 42 gives "Client #42".
    return name.isEmpty() ? u"Client #"_s + QString::number(id) : name;
}

QVTCustomersResult QVTCustomersResult::fromApiJson(const QJsonObject &json)
{
    QVTCustomersResult r;
    r.customers = qvtRecordList<QVTCustomerSummary>(json.value(u"customers"_s));
    r.maxSpent = qvtDouble(json.value(u"max_spent"_s));
    return r;
}

QVTCustomerTopProduct QVTCustomerTopProduct::fromApiJson(const QJsonObject &json)
{
    QVTCustomerTopProduct p;
    // "Article" is passed as the fallback when neither key gives a name, the same value as the
    // struct default.
    p.name = qvtStringEither(json, "name"_L1, "nom"_L1, u"Article"_s);
    p.imageUrl = qvtStringEither(json, "image_url"_L1, "image"_L1);
    p.quantity = qvtInt(json.value(u"quantity"_s));
    return p;
}

QVTLoyaltyHistoryLine QVTLoyaltyHistoryLine::fromApiJson(const QJsonObject &json)
{
    QVTLoyaltyHistoryLine l;
    l.points = qvtInt(json.value(u"points"_s));
    l.label = qvtString(json.value(u"label"_s));
    return l;
}

QVTCustomerDetail QVTCustomerDetail::fromApiJson(const QJsonObject &json)
{
    QVTCustomerDetail d;
    d.customer = AppCustomer::fromApiJson(qvtMap(json.value(u"customer"_s)));
    d.points = qvtInt(json.value(u"points"_s));
    d.topProducts = qvtRecordList<QVTCustomerTopProduct>(json.value(u"top_products"_s));
    d.history = qvtRecordList<QVTLoyaltyHistoryLine>(json.value(u"history"_s));
    return d;
}

QVTLoyaltyConfigData QVTLoyaltyConfigData::fromApiJson(const QJsonObject &json)
{
    QVTLoyaltyConfigData c;
    // The rate sits inside the nested "settings" object, read through qvtMap, and 1 is passed as
    // the fallback, the same value as the struct default.
    c.pointsPerEuro = qvtInt(qvtMap(json.value(u"settings"_s)).value(u"points_per_euro"_s), 1);
    c.articles = qvtRecordList<CatalogProduct>(json.value(u"articles"_s));
    c.rewards = qvtRecordList<QVTLoyaltyReward>(json.value(u"rewards"_s));
    return c;
}
