#pragma once

// The Rayons page: the establishment's rayons as a paged table (name with
// its parent, colour swatch and label, edit and delete), rows reordered by
// a long press within the same parent, and the rayon editor.

#include "catalogue/inventory_rayons_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVTCardActionButton;
class QVTLongPressDragController;
class QVTMobileApiClient;

struct InventoryRayonsColumns
{
    double table = 540;
    double rayon = 240;
    double couleur = 180;
    double actions = 120;
};
// The table's widths for the width available to it: T = max(W, 540),
// E = T − 540; "Rayon" 240 + 0.68 E, "Couleur" 180 + 0.32 E, "Actions" 120.
InventoryRayonsColumns inventoryRayonsColumns(double available);

// The page's card: the height the page gets (none: the window's less 20),
// held between 260 and the window's height.
inline constexpr double inventoryPageCardMinimum = 260;
double inventoryPageCardHeight(double available, double windowHeight);

class InventoryRayonsTabRow;

class InventoryRayonsTab : public QWidget
{
    Q_OBJECT
public:
    // Builds its state and loads page 1.
    InventoryRayonsTab(QVTMobileApiClient *client, qint64 entreprise, QWidget *parent = nullptr);

    InventoryRayonsTabState *state() const { return m_state; }
    QVTLongPressDragController *drag() const { return m_drag; }
    bool showsSpinner() const;
    // The row of a rayon now on screen, or null.
    QWidget *row(qint64 id) const;
    QWidget *pager() const { return m_pager; }
    QLabel *emptyText() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    InventoryRayonsTabRow *makeRow(const InventoryRayon &rayon);

    InventoryRayonsTabState *m_state = nullptr;
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_rule = nullptr;
    QWidget *m_headerRule = nullptr;
    QVTLongPressDragController *m_drag = nullptr;
    QPushButton *m_refresh = nullptr;
    QVTCardActionButton *m_add = nullptr;
    QLabel *m_error = nullptr;
    QStackedLayout *m_content = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_table = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_pager = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_pageText = nullptr;
    QPushButton *m_next = nullptr;
    QHash<qint64, InventoryRayonsTabRow *> m_rows; // the first row of each id
    QList<InventoryRayonsTabRow *> m_shownRows;
};
