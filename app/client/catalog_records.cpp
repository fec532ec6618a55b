/*
 * Builds the catalogue and customer records from backend JSON. Option items, option groups,
 * products and rayons are read through the shared record reader. The customer is read by hand
 * through a key table that accepts an English or a French spelling for several fields. A
 * placeholder product and the option groups offered when a product is added are also built here.
 */
#include "catalog_records.h"

#include "palette.h"
#include "record_readers.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The keys a customer is read from, in both spellings; the CustomerKeys table generated from this
// list is what AppCustomer::fromApiJson indexes with K.
#define CUSTOMER_KEYS(X)                                                                                 \
    X(id) X(first_name) X(prenom) X(last_name) X(nom) X(phone) X(email) X(adresse) X(address)           \
    X(complement) X(zip) X(city) X(pays) X(country)
QVT_RECORD_KEYS(CustomerKeys, CUSTOMER_KEYS)

} // namespace

ProductOptionItem ProductOptionItem::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<ProductOptionItem>(json);
}

ProductOptionGroup ProductOptionGroup::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<ProductOptionGroup>(json);
}

CatalogProduct CatalogProduct::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<CatalogProduct>(json);
}

CatalogProduct CatalogProduct::placeholder(qint64 id)
{
    CatalogProduct r;
    r.id = id;
    // The "success" stock colours match the default "disponible" label, so a placeholder shows as
    // available.
    r.stockColor = qvtStockColor(u"success"_s);
    r.stockBackground = qvtStockBackground(u"success"_s);
    return r;
}

QList<ProductOptionGroup> CatalogProduct::additionOptionGroups() const
{
    QList<ProductOptionGroup> out;
    for (const ProductOptionGroup &group : optionGroups) {
        // Edit-only groups are left out, and the remaining groups keep their order.
        if (!group.editOnly)
            out.append(group);
    }
    return out;
}

CatalogRayon CatalogRayon::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<CatalogRayon>(json);
}

AppCustomer AppCustomer::fromApiJson(const QJsonObject &json)
{
    using K = CustomerKeys::K;
    const CustomerKeys::Fields f(json, CustomerKeys::table());
    AppCustomer r;
    r.id = f.whole(K::id);
    // Each of these fields may come under either key. The country falls back to "France" when
    // neither key gives it.
    r.firstName = f.textElse(K::first_name, K::prenom);
    r.lastName = f.textElse(K::last_name, K::nom);
    r.phone = f.text(K::phone);
    r.email = f.text(K::email);
    r.address = f.textElse(K::adresse, K::address);
    r.complement = f.text(K::complement);
    r.zip = f.text(K::zip);
    r.city = f.text(K::city);
    r.country = f.textElse(K::pays, K::country, u"France"_s);
    return r;
}

QString AppCustomer::displayName() const
{
    // Each part is trimmed and so is the result, so a missing first or last name leaves no stray
    // space, and two empty names give an empty text.
    return QString(firstName.trimmed() + u' ' + lastName.trimmed()).trimmed();
}
