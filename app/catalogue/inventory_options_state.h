#pragma once

// The Options page's state: the option groups, the options of the selected
// group, their loading, reordering and deletion, and the two editors.

#include "catalogue/inventory_options.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVTMobileApiClient;
class QWidget;

class InventoryOptionsTabState : public QObject
{
    Q_OBJECT
public:
    explicit InventoryOptionsTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    QVTMobileApiClient *client() const { return m_client; }
    // Where the dialogs and notices open (the page).
    void setContext(QWidget *context) { m_context = context; }
    QWidget *context() const { return m_context; }
    // Begins the first load (not awaited).
    void start();

    bool loading = true;
    bool initial = true;
    QString error;
    QList<InventoryOptionGroup> groups;
    QList<InventoryOption> options;
    qint64 selectedGroupId = 0;
    std::optional<qint64> draggingGroupId;
    std::optional<qint64> draggingOptionId;
    bool savingOrder = false;
    // The marketplace brands for the option editor's links (the shell installs it).
    std::function<QCoro::Task<QList<InventoryBrand>>()> brandsProvider;

    // Pages of options read at most per group.
    int maxPages = 100;

    bool busy() const { return loading || savingOrder; }
    // Silent: no change until the answer, and a failure keeps what is shown
    // (a failure before anything was shown still shows its error).
    QCoro::Task<> load(bool silent = false);
    QCoro::Task<QList<InventoryOption>> loadOptions(qint64 groupId);
    QCoro::Task<> switchGroup(qint64 groupId);
    QCoro::Task<> saveOrder(qint64 draggedId, bool isGroup, qint64 targetId);
    template<typename T>
    static QList<T> move(QList<T> list, qsizetype from, qsizetype to)
    {
        T item = list.takeAt(from);
        list.insert(to, item);
        return list;
    }
    QCoro::Task<> deleteGroup(InventoryOptionGroup group);
    QCoro::Task<> deleteOption(InventoryOption option);
    QCoro::Task<bool> confirmDelete(QString message, QString title);
    QCoro::Task<> openGroupEditor(std::optional<InventoryOptionGroup> group = std::nullopt);
    QCoro::Task<> openOptionEditor(std::optional<InventoryOption> option = std::nullopt);
    static QColor stockColor(const InventoryOption &option) { return inventoryOptionStockColor(option); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> deleteRecord(QString endpoint, qint64 id, QString message, QString title, bool group);

    QPointer<QVTMobileApiClient> m_client;
    QPointer<QWidget> m_context;
};
