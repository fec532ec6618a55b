#include "backoffice/crm_records.h"

#include "client/json_coercion.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Key A when present and not blank, else key B, else the fallback.
QString crmRecordsEither(const QJsonObject &json, const QString &a, const QString &b, const QString &fallback = {})
{
    const QString first = qvtString(json.value(a));
    if (!first.isEmpty())
        return first;
    return qvtString(json.value(b), fallback);
}

// The objects of a JSON array only, in order.
template<typename T>
QList<T> crmRecordsList(const QJsonValue &value)
{
    QList<T> out;
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject())
            out.append(T::fromApiJson(element.toObject()));
    }
    return out;
}

} // namespace

QVTCustomerSummary QVTCustomerSummary::fromApiJson(const QJsonObject &json)
{
    QVTCustomerSummary s;
    s.id = qvtInt(json.value(u"id"_s));
    s.firstName = crmRecordsEither(json, u"first_name"_s, u"prenom"_s);
    s.lastName = crmRecordsEither(json, u"last_name"_s, u"nom"_s);
    s.orders = qvtInt(json.value(u"orders"_s));
    s.spent = qvtDouble(json.value(u"spent"_s));
    s.points = qvtInt(json.value(u"points"_s));
    return s;
}

QString QVTCustomerSummary::displayName() const
{
    const QString name = QString(firstName + u' ' + lastName).trimmed();
    return name.isEmpty() ? u"Client #"_s + QString::number(id) : name;
}

QVTCustomersResult QVTCustomersResult::fromApiJson(const QJsonObject &json)
{
    QVTCustomersResult r;
    r.customers = crmRecordsList<QVTCustomerSummary>(json.value(u"customers"_s));
    r.maxSpent = qvtDouble(json.value(u"max_spent"_s));
    return r;
}

QVTCustomerTopProduct QVTCustomerTopProduct::fromApiJson(const QJsonObject &json)
{
    QVTCustomerTopProduct p;
    p.name = crmRecordsEither(json, u"name"_s, u"nom"_s, u"Article"_s);
    p.imageUrl = crmRecordsEither(json, u"image_url"_s, u"image"_s);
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
    d.topProducts = crmRecordsList<QVTCustomerTopProduct>(json.value(u"top_products"_s));
    d.history = crmRecordsList<QVTLoyaltyHistoryLine>(json.value(u"history"_s));
    return d;
}

QVTLoyaltyConfigData QVTLoyaltyConfigData::fromApiJson(const QJsonObject &json)
{
    QVTLoyaltyConfigData c;
    c.pointsPerEuro = qvtInt(qvtMap(json.value(u"settings"_s)).value(u"points_per_euro"_s), 1);
    c.articles = crmRecordsList<CatalogProduct>(json.value(u"articles"_s));
    c.rewards = crmRecordsList<QVTLoyaltyReward>(json.value(u"rewards"_s));
    return c;
}
