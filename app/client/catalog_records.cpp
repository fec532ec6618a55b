#include "catalog_records.h"

#include "palette.h"
#include "record_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

#define OPTION_ITEM_KEYS(X) X(id) X(name) X(nom) X(price) X(prix) X(uuid)
QVT_RECORD_KEYS(OptionItemKeys, OPTION_ITEM_KEYS)

#define OPTION_GROUP_KEYS(X)                                                                           \
    X(id) X(name) X(nom) X(type) X(single_choice) X(required) X(obligatoire) X(edit_only) X(max_choices) \
    X(options)
QVT_RECORD_KEYS(OptionGroupKeys, OPTION_GROUP_KEYS)

#define PRODUCT_KEYS(X)                                                                                  \
    X(id) X(name) X(nom) X(price) X(prix) X(rayon_ids) X(rayon1) X(rayon2) X(rayon3) X(has_options)      \
    X(option_groups) X(stock_label) X(stock_state) X(image_asset) X(image_url) X(image)
QVT_RECORD_KEYS(ProductKeys, PRODUCT_KEYS)

#define RAYON_KEYS(X) X(id) X(name) X(nom) X(image_url) X(border) X(couleur) X(parent_id)
QVT_RECORD_KEYS(RayonKeys, RAYON_KEYS)

#define CUSTOMER_KEYS(X)                                                                                 \
    X(id) X(first_name) X(prenom) X(last_name) X(nom) X(phone) X(email) X(adresse) X(address)           \
    X(complement) X(zip) X(city) X(pays) X(country)
QVT_RECORD_KEYS(CustomerKeys, CUSTOMER_KEYS)

} // namespace

ProductOptionItem ProductOptionItem::fromApiJson(const QJsonObject &json)
{
    using K = OptionItemKeys::K;
    const OptionItemKeys::Fields f(json, OptionItemKeys::table());
    ProductOptionItem r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom);
    r.price = f.realElse(K::price, K::prix);
    r.uuid = f.text(K::uuid);
    return r;
}

ProductOptionGroup ProductOptionGroup::fromApiJson(const QJsonObject &json)
{
    using K = OptionGroupKeys::K;
    const OptionGroupKeys::Fields f(json, OptionGroupKeys::table());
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
    r.onOffGroup = type == 3;
    r.required = f.flag(K::required, f.flag(K::obligatoire));
    r.editOnly = f.flag(K::edit_only);
    r.maxChoices = f.whole(K::max_choices);
    r.options = f.records<ProductOptionItem>(K::options);
    return r;
}

CatalogProduct CatalogProduct::fromApiJson(const QJsonObject &json)
{
    using K = ProductKeys::K;
    const ProductKeys::Fields f(json, ProductKeys::table());
    CatalogProduct r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom, u"Article"_s);
    r.price = f.realElse(K::price, K::prix);
    r.rayonIds = qvtIntList(f.value(K::rayon_ids));
    if (r.rayonIds.isEmpty()) {
        // Older replies name up to three sections; a repeated id stays twice.
        for (const K key : {K::rayon1, K::rayon2, K::rayon3}) {
            if (const qint64 id = f.whole(key); id > 0)
                r.rayonIds.append(id);
        }
    }
    r.optionGroups = f.records<ProductOptionGroup>(K::option_groups);
    r.hasOptions = f.flag(K::has_options, !r.optionGroups.isEmpty());
    r.stockLabel = f.text(K::stock_label, u"disponible"_s);
    const QString stockState = f.text(K::stock_state, u"success"_s);
    r.stockColor = qvtStockColor(stockState);
    r.stockBackground = qvtStockBackground(stockState);
    r.imageAsset = f.text(K::image_asset, qvtDefaultImageAsset());
    r.imageUrl = f.textElse(K::image_url, K::image);
    return r;
}

CatalogProduct CatalogProduct::placeholder(qint64 id)
{
    CatalogProduct r;
    r.id = id;
    r.stockColor = qvtStockColor(u"success"_s);
    r.stockBackground = qvtStockBackground(u"success"_s);
    return r;
}

QList<ProductOptionGroup> CatalogProduct::additionOptionGroups() const
{
    QList<ProductOptionGroup> out;
    for (const ProductOptionGroup &group : optionGroups) {
        if (!group.editOnly)
            out.append(group);
    }
    return out;
}

CatalogRayon CatalogRayon::fromApiJson(const QJsonObject &json)
{
    using K = RayonKeys::K;
    const RayonKeys::Fields f(json, RayonKeys::table());
    CatalogRayon r;
    r.id = f.whole(K::id);
    r.name = f.textElse(K::name, K::nom);
    if (r.name.isEmpty())
        r.name = u"Rayon #"_s + QString::number(r.id);
    r.imageUrl = f.text(K::image_url);
    r.color = qvtColorFromKey(f.textElse(K::border, K::couleur), QvtPalette::green);
    r.parentId = f.whole(K::parent_id);
    return r;
}

AppCustomer AppCustomer::fromApiJson(const QJsonObject &json)
{
    using K = CustomerKeys::K;
    const CustomerKeys::Fields f(json, CustomerKeys::table());
    AppCustomer r;
    r.id = f.whole(K::id);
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
    return QString(firstName.trimmed() + u' ' + lastName.trimmed()).trimmed();
}
