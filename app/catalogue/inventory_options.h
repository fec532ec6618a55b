#pragma once

// The option groups and options of the catalogue, the reader of the options
// list (table rows printed by the back office), the marketplace items offered
// for linking, and the back office's reads behind them.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

class QVTMobileApiClient;

struct InventoryOptionGroup
{
    qint64 id = 0;
    QString nom;
    QString nom_interne;
    qint64 type = 1; // 1 single choice, 2 several with quantities, 3 several without
    bool obligatoire = false;
    bool edit_only = false;
    qint64 max_choices = 2;

    static InventoryOptionGroup fromMap(const QJsonObject &map);
    bool operator==(const InventoryOptionGroup &) const = default;
};

struct InventoryOption
{
    qint64 id = 0;
    qint64 group_id = 0;
    QString nom;
    QString prix;
    QString stock_label;
    QString stock_mode = QStringLiteral("available");

    bool operator==(const InventoryOption &) const = default;
};

Q_DECLARE_METATYPE(InventoryOptionGroup)
Q_DECLARE_METATYPE(InventoryOption)

// "Choix unique", "Choix multiples avec quantités", "Choix multiple sans quantité".
QString inventoryOptionGroupTypeLabel(qint64 type);
// The options of a list page: rows whose start tag names data-option-id and,
// after it, data-group-id (both whole numbers); four cells at least.
QList<InventoryOption> inventoryParseOptionsHtml(const QString &html);
// "today" amber, "indefinite" red, anything else green.
QColor inventoryOptionStockColor(const InventoryOption &option);

// One option or product of a marketplace brand.
struct InventoryBrandProduct
{
    QString id;
    QString nom;

    // None for an item without an id.
    static std::optional<InventoryBrandProduct> fromMap(const QJsonObject &map);
    bool operator==(const InventoryBrandProduct &) const = default;
};

// A marketplace brand of the establishment as the editors link it.
struct InventoryBrand
{
    QString uuid;
    QString name;
    QString platform; // "uber" or "deliveroo"
    bool operator==(const InventoryBrand &) const = default;
};

// GET ajax_uber_brand_options.php?brand_uuid=…: the brand's options (maps);
// "success" false throws its message or "Chargement des options Uber
// impossible."; a blank uuid asks nothing.
QCoro::Task<QList<QJsonObject>> fetchUberBrandOptions(QVTMobileApiClient &client, QString brandUuid);
