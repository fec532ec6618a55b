#pragma once

// The Options page: the option groups beside (or above, in a window under
// 600 px wide) the options of the selected group, each panel a table with
// its header row that scrolls sideways when narrower than its columns, with
// the refresh, add, show, edit and delete actions and rows reordered by a
// long press.

#include "catalogue/inventory_options_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QVTMobileApiClient;
class QVTLongPressDragController;

// The widths of a table's columns for the width available: each column at
// least its minimum; the space beyond the minimums' sum is shared by weight.
QList<int> inventoryTableColumns(int available, const QList<int> &minimums, const QList<double> &weights);
// The two tables' minimum widths and weights.
inline const QList<int> inventoryGroupColumnMinimums{130, 90, 150, 115};
inline const QList<double> inventoryGroupColumnWeights{0.4, 0.25, 0.35, 0};
inline const QList<int> inventoryOptionColumnMinimums{140, 70, 120, 80};
inline const QList<double> inventoryOptionColumnWeights{0.6, 0.15, 0.25, 0};

class InventoryOptionsTab : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryOptionsTab(QVTMobileApiClient *client, QWidget *parent = nullptr);
    InventoryOptionsTabState *state() const { return m_state; }
    QVTLongPressDragController *drag() const { return m_drag; }
    bool showsSpinner() const;
    // Whether the panels stand side by side (a window at least 600 wide).
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placePanels();
    QWidget *groupsPanel();
    QWidget *optionsPanel();
    // A panel with its head: the title, a refresh button (off while loading)
    // and an "ajouter" button; the content goes in the column returned.
    QVBoxLayout *panelWithHead(QWidget *panel, const QString &title, const QString &refreshTip,
                               std::function<void()> onRefresh, const QString &addName, std::function<void()> onAdd);
    void setHandleDimmed(const QString &kind, qint64 id, bool dimmed);

    QWidget *dragRow(QWidget *row, const QString &kind, qint64 id);
    InventoryOptionsTabState *m_state = nullptr;
    QVTLongPressDragController *m_drag = nullptr;
    QLabel *m_error = nullptr;
    QStackedLayout *m_content = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QBoxLayout *m_panels = nullptr;
    QHash<QString, QLabel *> m_handles; // "group-5", "option-12"
};
