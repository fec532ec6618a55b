/*
 * Turns server data into catalogue option values: option groups and brand products from JSON maps,
 * and options from the rows of an HTML listing. It also gives display helpers for a group's type
 * label and an option's stock colour. It also fetches a brand's Uber options through the shared
 * brand-items fetch.
 */
#include "inventory_options.h"

#include "catalogue/inventory_list_html.h"
#include "catalogue/inventory_records.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/json_coercion.h"

#include <QColor>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

InventoryOptionGroup InventoryOptionGroup::fromMap(const QJsonObject &map)
{
    InventoryOptionGroup g;
    g.id = qvtInt(map.value("id"_L1));
    g.nom = qvtString(map.value("nom"_L1));
    g.nom_interne = qvtString(map.value("nom_interne"_L1));
    g.type = qvtInt(map.value("type"_L1), 1);
    g.obligatoire = qvtBool(map.value("obligatoire"_L1), false);
    g.edit_only = qvtBool(map.value("edit_only"_L1), false);
    g.max_choices = qvtInt(map.value("max_choices"_L1), 2);
    return g;
}

QString inventoryOptionGroupTypeLabel(qint64 type)
{
    // Any type other than 2 or 3, including 1 or an unknown value, labels as a single choice.
    if (type == 2)
        return u"Choix multiples avec quantités"_s;
    if (type == 3)
        return u"Choix multiple sans quantité"_s;
    return u"Choix unique"_s;
}

QList<InventoryOption> inventoryParseOptionsHtml(const QString &html)
{
    static const QRegularExpression digits(u"^\\d+$"_s);
    QList<InventoryOption> out;
    if (html.trimmed().isEmpty())
        return out;
    for (const InventoryHtmlElement &row : inventoryHtmlRows(html)) {
        const qsizetype optionAt = row.attributeOrder.indexOf(u"data-option-id"_s);
        const qsizetype groupAt = row.attributeOrder.indexOf(u"data-group-id"_s);
        // A row needs both attributes, with data-option-id before data-group-id.
        if (optionAt < 0 || groupAt < 0 || groupAt < optionAt)
            continue; // the group named before the option is not a row
        const QString optionId = row.attribute(u"data-option-id"_s);
        const QString groupId = row.attribute(u"data-group-id"_s);
        // Both ids must be all digits, so an empty or "12a" id skips the row.
        if (!digits.match(optionId).hasMatch() || !digits.match(groupId).hasMatch())
            continue;
        QList<const InventoryHtmlElement *> cells;
        for (const InventoryHtmlElement &child : row.children) {
            if (child.tag == u"td")
                cells.append(&child);
        }
        // Only cells 0, 1 and 3 are read, so a row with fewer than four td children is skipped.
        if (cells.size() < 4)
            continue;
        InventoryOption o;
        o.id = qvtInt(QJsonValue(optionId));
        o.group_id = qvtInt(QJsonValue(groupId));
        o.nom = cells[0]->text();
        QString price = cells[1]->text();
        // A price cell of "12,50 €" becomes "12,50", with the comma kept.
        price.remove(u'€');
        o.prix = price.trimmed();
        o.stock_label = cells[3]->text();
        const QString label = o.stock_label.toLower();
        // The lowercased label is checked for "aujourd'hui" before "indisponible", so a label
        // holding both reads as today; a label with neither reads as available.
        o.stock_mode = label.contains("aujourd'hui"_L1) ? u"today"_s
                       : label.contains("indisponible"_L1) ? u"indefinite"_s
                                                           : u"available"_s;
        out.append(o);
    }
    return out;
}

QColor inventoryOptionStockColor(const InventoryOption &option)
{
    // The mode is trimmed and lowercased first, so " Today " also gives orange; any other mode
    // gives the green of available.
    const QString mode = option.stock_mode.trimmed().toLower();
    if (mode == u"today")
        return QColor(0xFD, 0xA6, 0x28);
    if (mode == u"indefinite")
        return QColor(0xFF, 0x69, 0x61);
    return QColor(0x58, 0xD1, 0x41);
}

std::optional<InventoryBrandProduct> InventoryBrandProduct::fromMap(const QJsonObject &map)
{
    InventoryBrandProduct p;
    p.id = qvtString(map.value("id"_L1)).trimmed();
    // A product whose id is blank after trimming is dropped.
    if (p.id.isEmpty())
        return std::nullopt;
    p.nom = qvtString(map.value("nom"_L1));
    return p;
}

QCoro::Task<QList<QJsonObject>> fetchUberBrandOptions(QVTMobileApiClient &client, QString brandUuid)
{
    return fetchUberBrandItems(client, u"ajax_uber_brand_options.php"_s, std::move(brandUuid), u"options"_s,
                               u"Chargement des options Uber impossible."_s);
}
