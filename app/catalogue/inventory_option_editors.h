#pragma once

// The option group editor and the option editor (in the catalogue side
// sheet), the price filter of their price fields, and the marketplace links
// model shared by the option and article editors.

#include "catalogue/inventory_options.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class InventoryModalSelectField;
class InventoryOptionsTabState;

// The price filter: digits, "." and "," kept, "," read as "."; a second "."
// refuses the edit (none); at most 6 characters; and what remains must pass
// the typed-amount rule (qvtMoneyInputPattern), else the edit is refused.
std::optional<QString> inventoryPriceFilter(const QString &edited);

// The links of one editor to the items of the marketplace brands.
class InventoryUberLinksModel : public QObject
{
    Q_OBJECT
public:
    using BrandsProvider = std::function<QCoro::Task<QList<InventoryBrand>>()>;
    using ItemsReader = std::function<QCoro::Task<QList<QJsonObject>>(QString brandUuid)>;

    explicit InventoryUberLinksModel(QObject *parent = nullptr);

    bool started = false;
    bool loading = true;
    bool listFailed = false;
    QString error;
    QList<InventoryBrand> brands;
    QHash<QString, QList<InventoryBrandProduct>> items;
    QHash<QString, QString> chosenId;
    QHash<QString, QString> chosenName;
    // Read with the record: brand uuid → (item id, item name), in read order.
    QList<QPair<QString, QPair<QString, QString>>> stored;

    void setStored(const QString &brand, const QString &id, const QString &name);
    // Once: the Uber brands, then each brand's items one after the other.
    QCoro::Task<> load(BrandsProvider brandsProvider, ItemsReader reader);
    // The picker items of a brand: "Aucune option"/"Aucun article", its
    // items, then its chosen item when no longer listed.
    QList<QPair<QString, QString>> choicesFor(const QString &brandUuid, const QString &noneLabel) const;
    void choose(const QString &brandUuid, const QString &value);
    // The links to send: the brands shown with a chosen item; after a failed
    // brand listing, the links read with the record, unchanged.
    QJsonArray linksJson(const QString &idKey, const QString &nameKey) const;

Q_SIGNALS:
    void changed();
};

// The option group editor's content.
class InventoryGroupEditor : public QWidget
{
    Q_OBJECT
public:
    InventoryGroupEditor(InventoryOptionsTabState *state, std::optional<InventoryOptionGroup> group,
                         QWidget *parent = nullptr);
    void applyRead(const InventoryOptionGroup &read);
    void setType(qint64 type);
    qint64 type() const { return m_type; }
    QString error() const { return m_error; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *internalField() const { return m_internal; }
    QLineEdit *maximumField() const { return m_maximum; }
    bool maximumShown() const;
    void toggleRequired();
    void toggleEditOnly();
    QCoro::Task<> save();

private:
    void rebuild();
    QPointer<InventoryOptionsTabState> m_state;
    std::optional<InventoryOptionGroup> m_group;
    qint64 m_type = 1;
    bool m_required = false;
    bool m_editOnly = false;
    bool m_saving = false;
    QString m_error;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_internal = nullptr;
    QLineEdit *m_maximum = nullptr;
    QWidget *m_maximumBox = nullptr;
    InventoryModalSelectField *m_typeField = nullptr;
    QWidget *m_toggles = nullptr;
    QLabel *m_errorBox = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
};

// The option editor's content.
class InventoryOptionEditor : public QWidget
{
    Q_OBJECT
public:
    InventoryOptionEditor(InventoryOptionsTabState *state, std::optional<InventoryOption> option,
                          QWidget *parent = nullptr);
    // The read of an existing option; its failure message, or empty.
    QCoro::Task<QString> read();
    QCoro::Task<> save();
    InventoryUberLinksModel *links() const { return m_links; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *priceField() const { return m_price; }
    qint64 groupId() const { return m_groupId; }
    void setGroupId(qint64 id);
    QString mode() const { return m_mode; }
    void setMode(const QString &mode);
    QString uuid() const { return m_uuid; }
    QString error() const { return m_error; }
    bool canSave() const;

Q_SIGNALS:
    // Before the sheet closes after a save: the group the option went to.
    void saved(qint64 groupId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildLinks();
    void refresh();
    QPointer<InventoryOptionsTabState> m_state;
    std::optional<InventoryOption> m_option;
    qint64 m_optionId = 0;
    qint64 m_groupId = 0;
    QString m_mode = QStringLiteral("available");
    QString m_uuid;
    QString m_priceText;
    bool m_saving = false;
    QString m_error;
    InventoryUberLinksModel *m_links = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_price = nullptr;
    InventoryModalSelectField *m_groupField = nullptr;
    InventoryModalSelectField *m_modeField = nullptr;
    QVBoxLayout *m_linksBox = nullptr;
    QLabel *m_errorBox = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
};

// Open the editors in the side sheet; true after a save.
QCoro::Task<bool> runInventoryGroupEditor(InventoryOptionsTabState *state, std::optional<InventoryOptionGroup> group);
QCoro::Task<bool> runInventoryOptionEditor(InventoryOptionsTabState *state, std::optional<InventoryOption> option,
                                           std::optional<qint64> *savedGroup);
