#include "catalog_records.h"

#include "palette.h"
#include "record_fields.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordfields;

ProductOptionItem ProductOptionItem::fromApiJson(const QJsonObject &json)
{
    ProductOptionItem r;
    r.id = whole(json, "id"_L1);
    r.name = textElse(json, "name"_L1, "nom"_L1);
    r.price = realElse(json, "price"_L1, "prix"_L1);
    r.uuid = text(json, "uuid"_L1);
    return r;
}

ProductOptionGroup ProductOptionGroup::fromApiJson(const QJsonObject &json)
{
    ProductOptionGroup r;
    r.id = whole(json, "id"_L1);
    r.name = textElse(json, "name"_L1, "nom"_L1);
    const qint64 type = whole(json, "type"_L1);
    if (type == 1)
        r.singleChoice = true;
    else if (type != 0)
        r.singleChoice = false;
    else
        r.singleChoice = flag(json, "single_choice"_L1, true);
    r.onOffGroup = type == 3;
    const QJsonValue required = json.value("required"_L1);
    r.required = qvtBool(required, flag(json, "obligatoire"_L1));
    r.editOnly = flag(json, "edit_only"_L1);
    r.maxChoices = whole(json, "max_choices"_L1);
    r.options = records<ProductOptionItem>(json, "options"_L1);
    return r;
}

CatalogProduct CatalogProduct::fromApiJson(const QJsonObject &json)
{
    CatalogProduct r;
    r.id = whole(json, "id"_L1);
    r.name = textElse(json, "name"_L1, "nom"_L1, u"Article"_s);
    r.price = realElse(json, "price"_L1, "prix"_L1);
    r.rayonIds = qvtIntList(json.value("rayon_ids"_L1));
    if (r.rayonIds.isEmpty()) {
        // Older replies name up to three sections; a repeated id stays twice.
        for (const Key key : {"rayon1"_L1, "rayon2"_L1, "rayon3"_L1}) {
            const qint64 id = whole(json, key);
            if (id > 0)
                r.rayonIds.append(id);
        }
    }
    r.optionGroups = records<ProductOptionGroup>(json, "option_groups"_L1);
    r.hasOptions = flag(json, "has_options"_L1, !r.optionGroups.isEmpty());
    r.stockLabel = text(json, "stock_label"_L1, u"disponible"_s);
    const QString stockState = text(json, "stock_state"_L1, u"success"_s);
    r.stockColor = qvtStockColor(stockState);
    r.stockBackground = qvtStockBackground(stockState);
    r.imageAsset = text(json, "image_asset"_L1, QString::fromLatin1(kQvtDefaultImageAsset));
    r.imageUrl = textElse(json, "image_url"_L1, "image"_L1);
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
    CatalogRayon r;
    r.id = whole(json, "id"_L1);
    r.name = textElse(json, "name"_L1, "nom"_L1);
    if (r.name.isEmpty())
        r.name = u"Rayon #"_s + QString::number(r.id);
    r.imageUrl = text(json, "image_url"_L1);
    r.color = qvtColorFromKey(textElse(json, "border"_L1, "couleur"_L1), QvtPalette::green);
    r.parentId = whole(json, "parent_id"_L1);
    return r;
}

AppCustomer AppCustomer::fromApiJson(const QJsonObject &json)
{
    AppCustomer r;
    r.id = whole(json, "id"_L1);
    r.firstName = textElse(json, "first_name"_L1, "prenom"_L1);
    r.lastName = textElse(json, "last_name"_L1, "nom"_L1);
    r.phone = text(json, "phone"_L1);
    r.email = text(json, "email"_L1);
    r.address = textElse(json, "adresse"_L1, "address"_L1);
    r.complement = text(json, "complement"_L1);
    r.zip = text(json, "zip"_L1);
    r.city = text(json, "city"_L1);
    r.country = textElse(json, "pays"_L1, "country"_L1, u"France"_s);
    return r;
}

QString AppCustomer::displayName() const
{
    return QString(firstName.trimmed() + u' ' + lastName.trimmed()).trimmed();
}
