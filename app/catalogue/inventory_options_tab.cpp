/*
 * Builds the Options page: a groups table and a table of the selected group's options, side by
 * side when the window is at least 600 px wide and stacked otherwise. The whole body is thrown
 * away and rebuilt from `InventoryOptionsTabState` on each `changed()` and on each theme change,
 * so the widgets never hold state of their own. Clicks and drops launch the state's coroutines
 * through a `QPointer`, so a click after the state is gone does nothing. Reordering uses a
 * long-press drag controller whose sources and targets are re-registered on every rebuild. Each
 * table sits in a box that scrolls sideways, its column widths computed by `inventoryTableColumns`
 * from per-column minimums and weights.
 */
#include "inventory_options_tab.h"

#include "catalogue/inventory_drag.h"
#include "catalogue/inventory_palette.h"
#include "client/palette.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/long_press_drag.h"
#include "frame/site_buttons.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton *optionsTabButton(const QString &icon, const QString &name, QWidget *parent, bool danger = false)
{
    // Danger buttons are tinted red; the object name is the button's label text, e.g. "Supprimer".
    QPushButton *b = inventorySmallActionButton(icon, name, parent,
                                                danger ? std::optional<QColor>(QColor(0xFF6961)) : std::nullopt);
    b->setObjectName(name);
    return b;
}

QLabel *optionsTabText(const QString &text, QWidget *parent, int px = 13, int weight = 400)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, px, weight));
    // The colour is read from the theme at creation; a theme change is handled by rebuilding the
    // page, not by restyling.
    label->setStyleSheet(u"color: %1;"_s.arg(inventoryTextPrimary(inventoryDarkAt(parent)).name(QColor::HexArgb)));
    return label;
}

// One line of a table: its cells side by side, each as wide as its column,
// and a bottom rule in the card border tone (none under the last row).
class OptionsTabRow : public QWidget
{
public:
    // rule: the bottom rule's thickness (0: none).
    OptionsTabRow(int rule, QWidget *parent)
        : QWidget(parent)
        , m_rule(rule)
    {
        m_cells = new QHBoxLayout(this);
        // Zero spacing keeps each cell exactly its column's width, so cells line up with the
        // header's.
        m_cells->setContentsMargins(0, 4, 0, 4);
        m_cells->setSpacing(0);
    }
    // A cell holding the widgets given, left to right (right-aligned: at the end).
    QWidget *addCell(const QList<QWidget *> &content, bool rightAligned = false, int stretchAt = -1)
    {
        auto *cell = new QWidget(this);
        auto *line = new QHBoxLayout(cell);
        // Non-right-aligned cells keep an 8 px gap on their right; right-aligned cells drop it and
        // start with a stretch that pushes their widgets to the end.
        line->setContentsMargins(0, 0, 8, 0);
        line->setSpacing(4);
        if (rightAligned) {
            line->setContentsMargins(0, 0, 0, 0);
            line->addStretch(1);
        }
        for (int i = 0; i < content.size(); ++i) {
            content[i]->setParent(cell);
            // Only the widget at `stretchAt` takes spare width, e.g. the name beside the drag
            // handle (index 1).
            line->addWidget(content[i], i == stretchAt ? 1 : 0);
        }
        // With no stretching widget, a trailing stretch keeps the content at the left.
        if (!rightAligned && stretchAt < 0)
            line->addStretch(1);
        m_cells->addWidget(cell);
        m_columns.append(cell);
        return cell;
    }
    void setColumns(const QList<int> &widths)
    {
        // Pairs cells with widths up to the shorter list; cells beyond the widths keep their size.
        for (int i = 0; i < m_columns.size() && i < widths.size(); ++i)
            m_columns[i]->setFixedWidth(widths[i]);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_rule <= 0)
            return;
        QPainter p(this);
        // The rule is drawn over the row's last `m_rule` pixels: 2 under the header, 1 between
        // rows, 0 under the last row.
        p.fillRect(QRect(0, height() - m_rule, width(), m_rule), inventoryCardBorder(inventoryDarkAt(this)));
    }

private:
    int m_rule;
    QHBoxLayout *m_cells = nullptr;
    QList<QWidget *> m_columns;
};

// A table in a box that scrolls sideways: the columns share the box's width,
// never below their minimums; the box is as high as the table (and its
// scroll bar when one shows).
class OptionsTabTableBox : public QScrollArea
{
public:
    OptionsTabTableBox(const QString &name, QList<int> minimums, QList<double> weights, QWidget *parent)
        : QScrollArea(parent)
        , m_minimums(std::move(minimums))
        , m_weights(std::move(weights))
    {
        setObjectName(name);
        setFrameShape(QFrame::NoFrame);
        // Not resizable: the table keeps its computed width, and the area scrolls sideways when
        // that exceeds the viewport.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Ignored horizontally so the box never demands the table's full width from the page; its
        // height is fixed by `relayout`.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        m_table = new QWidget;
        m_table->setObjectName(name + u"-content"_s);
        m_table->setAutoFillBackground(false);
        m_column = new QVBoxLayout(m_table);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        setWidget(m_table);
        // Lets `eventFilter` see the table's layout requests.
        m_table->installEventFilter(this);
    }
    QWidget *table() const { return m_table; }
    void addRow(OptionsTabRow *row)
    {
        row->setParent(m_table);
        m_column->addWidget(row);
        m_rows.append(row);
    }
    void relayout()
    {
        // Widths come from the viewport, so the columns fill the visible width and fall back to
        // their minimums, then scrolling, when it is too narrow.
        const QList<int> widths = inventoryTableColumns(viewport()->width(), m_minimums, m_weights);
        for (OptionsTabRow *row : std::as_const(m_rows))
            row->setColumns(widths);
        const int total = std::accumulate(widths.begin(), widths.end(), 0);
        // Activating first makes the layout take the new fixed widths into account before its
        // height is read.
        m_column->activate();
        const int height = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(total)
                                                         : m_column->totalSizeHint().height();
        // The table is never made shorter than its layout's minimum height.
        m_table->resize(total, std::max(height, m_column->totalMinimumSize().height()));
        // Example: viewport 300 and column total 420 add the scroll bar's height so the bar
        // doesn't cover the last row.
        const int bar = total > viewport()->width() ? horizontalScrollBar()->sizeHint().height() : 0;
        setFixedHeight(m_table->height() + bar);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The rows' heights settle once they are polished: the box follows.
        if (watched == m_table && event->type() == QEvent::LayoutRequest)
            relayout();
        return QScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // Relaying out only on a width change, or the first time, keeps the height set by
        // `setFixedHeight` from triggering another pass.
        if (event->size().width() != event->oldSize().width() || !m_laidOut) {
            m_laidOut = true;
            relayout();
        }
    }

private:
    QList<int> m_minimums;
    QList<double> m_weights;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<OptionsTabRow *> m_rows;
    bool m_laidOut = false;
};

// The header row: the column names, 15 px medium, a 2 px rule under it.
OptionsTabRow *optionsTabHeader(const QStringList &names, QWidget *parent)
{
    // The header draws a 2 px rule, thicker than the 1 px between rows.
    auto *header = new OptionsTabRow(2, parent);
    header->setObjectName(u"inventory-table-header"_s);
    for (const QString &name : names) {
        QLabel *label = optionsTabText(name, parent, 15, 500);
        label->setObjectName(u"inventory-column-"_s + name);
        // "Actions" is right-aligned inside its label to sit over the right-aligned buttons below.
        if (name == u"Actions")
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Stretch index 0 makes each label fill its cell.
        header->addCell({label}, false, 0);
    }
    return header;
}

// The outlined "ajouter" of a panel in the page's tones, as on the Rayons
// page (the kit's own navy is the white dialogs' and reads as disabled here).
KitButtonStyle optionsAddStyle(const QWidget *context)
{
    const bool dark = inventoryDarkAt(context);
    KitButtonStyle style;
    style.foreground = inventoryTextPrimary(dark);
    style.border = inventoryCardBorder(dark);
    // Only foreground, border and radius are set; other fields keep their defaults.
    style.radius = 5;
    return style;
}

} // namespace

QList<int> inventoryTableColumns(int available, const QList<int> &minimums, const QList<double> &weights)
{
    // Each column gets its minimum plus its weight's share of the width left over; a missing
    // weight counts as 0.
    const int least = std::accumulate(minimums.begin(), minimums.end(), 0);
    // When the available width is below the minimums' sum, `extra` is 0 and the widths are the
    // minimums, wider than the box, which then scrolls.
    const int extra = std::max(0, available - least);
    QList<int> widths;
    int given = 0;
    for (int i = 0; i < minimums.size(); ++i) {
        const int w = minimums[i] + int(extra * weights.value(i));
        widths.append(w);
        given += w;
    }
    // What rounding left goes to the first column.
    if (!widths.isEmpty() && extra > 0)
        widths[0] += least + extra - given;
    return widths;
}

InventoryOptionsTab::InventoryOptionsTab(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
    , m_state(new InventoryOptionsTabState(client, this))
{
    setObjectName(u"inventory-options-page"_s);
    m_state->setContext(this);
    m_drag = new QVTLongPressDragController(this);
    QPointer<InventoryOptionsTabState> guard(m_state);
    // A drag cannot start while the state is loading or saving an order, or once the state is
    // gone.
    m_drag->canStart = [guard](const QString &, qint64) { return guard && !guard->busy(); };
    // The row left in place stays at 55 %, its handle dimmed.
    m_drag->sourceOpacity = 0.55;
    connect(m_drag, &QVTLongPressDragController::started, this, [this](const QString &kind, qint64 id) {
        (kind == u"group" ? m_state->draggingGroupId : m_state->draggingOptionId) = id;
        setHandleDimmed(kind, id, true);
    });
    inventoryOnDragEnd(m_drag, this, [this](const QString &kind, qint64 id) {
        (kind == u"group" ? m_state->draggingGroupId : m_state->draggingOptionId).reset();
        setHandleDimmed(kind, id, false);
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    m_error = new QLabel(this);
    m_error->setObjectName(u"inventory-error"_s);
    m_error->setStyleSheet(u"color: #FF6961;"_s);
    m_error->setWordWrap(true);
    outer->addWidget(m_error);
    auto *contentHost = new QWidget(this);
    // Two pages: the spinner for the first load and the scroll area with the panels.
    m_content = new QStackedLayout(contentHost);
    m_spinner = new InventorySpinner(u"inventory-options-spinner"_s, -1, contentHost);
    m_content->addWidget(m_spinner);
    auto *scroll = new QScrollArea(contentHost);
    scroll->setObjectName(u"inventory-options-scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Vertical scrolling only; each table scrolls sideways on its own.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_body);
    m_scroll = scroll;
    m_content->addWidget(scroll);
    outer->addWidget(contentHost, 1);
    connect(m_state, &InventoryOptionsTabState::changed, this, &InventoryOptionsTab::rebuild);
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &InventoryOptionsTab::rebuild);
    // Run before `start()`: `initial` is true and no groups are listed, so the spinner shows
    // first.
    rebuild();
    m_state->start();
}

bool InventoryOptionsTab::showsSpinner() const
{
    return m_content->currentWidget() == m_spinner;
}

bool InventoryOptionsTab::sideBySide() const
{
    // Depends on the window's width, not the tab's.
    return qvtWindowSize(this).width() >= 600;
}

void InventoryOptionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing only flips the panels' direction; the panels are rebuilt only on state or theme
    // changes.
    placePanels();
}

void InventoryOptionsTab::placePanels()
{
    if (!m_panels)
        return;
    const auto direction = sideBySide() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it differs, avoiding a relayout on every resize.
    if (m_panels->direction() != direction)
        m_panels->setDirection(direction);
}

void InventoryOptionsTab::rebuild()
{
    const InventoryOptionsTabState &s = *m_state;
    m_error->setText(s.error);
    m_error->setFont(qvtFontIn(this, 13));
    // A blank error, or one during a load, stays hidden.
    m_error->setVisible(!s.error.trimmed().isEmpty() && !s.loading);
    // Drag sources, targets and handle pointers refer to the rows about to be removed, so they are
    // cleared before the body is emptied.
    m_drag->clear();
    m_handles.clear();
    m_panels = nullptr;
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deleted later, not at once: a click can launch a coroutine that emits `changed()`
            // before its first await, rebuilding the page while the clicked button's handler is
            // still running. Hiding removes the widgets from view right away.
            w->deleteLater();
        }
        delete item;
    }
    // The spinner shows only until the first load has finished with no groups; after that an empty
    // list shows the panels with their "Aucun groupe" text.
    const bool first = s.initial && s.groups.isEmpty();
    m_content->setCurrentWidget(first ? m_spinner : m_scroll);
    if (first)
        return;
    auto *panels = new QWidget(m_body);
    panels->setObjectName(u"inventory-options-panels"_s);
    m_panels = new QBoxLayout(sideBySide() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, panels);
    m_panels->setContentsMargins(0, 0, 0, 0);
    m_panels->setSpacing(10);
    for (QWidget *panel : {groupsPanel(), optionsPanel()}) {
        // Ignored width with stretch 1 gives both panels equal shares; Maximum height and top
        // alignment keep a short panel from stretching to match the other.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        m_panels->addWidget(panel, 1, Qt::AlignTop);
    }
    m_bodyLayout->addWidget(panels);
    m_bodyLayout->addStretch(1);
}

QVBoxLayout *InventoryOptionsTab::panelWithHead(QWidget *panel, const QString &title, const QString &refreshTip,
                                                std::function<void()> onRefresh, const QString &addName,
                                                std::function<void()> onAdd)
{
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(optionsTabText(title, panel, 16, 600), 1);
    auto *refresh = optionsTabButton(u"refresh-cw"_s, refreshTip, panel);
    // Rebuilt on every `changed()`, so the button follows `loading`: disabled during a load,
    // enabled again after it, including after a quiet failure.
    refresh->setEnabled(!m_state->loading);
    connect(refresh, &QPushButton::clicked, this, std::move(onRefresh));
    head->addWidget(refresh);
    auto *add = new QVTCardActionButton({std::move(onAdd), u"plus"_s, 15, u"ajouter"_s, optionsAddStyle(this)}, panel);
    add->setObjectName(addName);
    head->addWidget(add);
    column->addLayout(head);
    return column;
}

QWidget *InventoryOptionsTab::groupsPanel()
{
    // Guarded pointer: each button lambda checks it, so a click after the state is deleted does
    // nothing.
    QPointer<InventoryOptionsTabState> s(m_state);
    auto *panel = new QWidget;
    panel->setObjectName(u"inventory-groups-panel"_s);
    QVBoxLayout *column = panelWithHead(
        panel, u"Groupes d'options"_s, u"Actualiser"_s, [s] { if (s) qvtLaunch(s->load(), "options reload"); },
        u"inventory-add-group"_s, [s] { if (s) qvtLaunch(s->openGroupEditor(), "group editor"); });
    if (m_state->groups.isEmpty()) {
        column->addWidget(optionsTabText(u"Aucun groupe d'options."_s, panel));
        return panel;
    }
    auto *table = new OptionsTabTableBox(u"inventory-groups-table"_s, inventoryGroupColumnMinimums,
                                         inventoryGroupColumnWeights, panel);
    table->addRow(optionsTabHeader({u"Groupe"_s, u"Nom interne"_s, u"Type"_s, u"Actions"_s}, table->table()));
    for (int i = 0; i < m_state->groups.size(); ++i) {
        const InventoryOptionGroup &g = m_state->groups[i];
        // Every row draws a 1 px rule except the last.
        auto *line = new OptionsTabRow(i + 1 < m_state->groups.size() ? 1 : 0, table->table());
        line->setObjectName(u"inventory-group-"_s + QString::number(g.id));
        const qint64 id = g.id;
        auto *name = new QPushButton(g.nom);
        name->setObjectName(u"inventory-group-name-"_s + QString::number(id));
        name->setFlat(true);
        name->setCursor(Qt::PointingHandCursor);
        // The selected group's name is bold (600), the others regular.
        name->setFont(qvtFontIn(this, 13, g.id == m_state->selectedGroupId ? 600 : 400));
        name->setStyleSheet(u"QPushButton { color: %1; background: transparent; text-align: left; border: none; padding: 0; }"_s.arg(
            inventoryTextPrimary(inventoryDarkAt(this)).name(QColor::HexArgb)));
        // Ignored width lets a long name shrink within its column instead of widening it.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        connect(name, &QPushButton::clicked, this, [s, id] { if (s) qvtLaunch(s->switchGroup(id), "switch group"); });
        line->addCell({dragRow(line, u"group"_s, g.id), name}, false, 1);
        line->addCell({optionsTabText(g.nom_interne.trimmed().isEmpty() ? u"—"_s : g.nom_interne, line)}, false, 0);
        QLabel *type = optionsTabText(inventoryOptionGroupTypeLabel(g.type) + (g.obligatoire ? u" · Obligatoire"_s : QString()),
                                      line);
        type->setWordWrap(true);
        // The type text wraps but is capped at two lines' height.
        type->setMaximumHeight(type->fontMetrics().lineSpacing() * 2);
        line->addCell({type}, false, 0);
        auto *show = optionsTabButton(u"eye"_s, u"Voir les options"_s, line);
        show->setObjectName(u"inventory-group-show-"_s + QString::number(id));
        connect(show, &QPushButton::clicked, this, [s, id] { if (s) qvtLaunch(s->switchGroup(id), "switch group"); });
        auto *edit = optionsTabButton(u"edit-2"_s, u"Modifier"_s, line);
        // Captures a copy of the group, so the lambda stays valid after a rebuild replaces
        // `groups`.
        connect(edit, &QPushButton::clicked, this, [s, g] { if (s) qvtLaunch(s->openGroupEditor(g), "group editor"); });
        auto *remove = optionsTabButton(u"trash-2"_s, u"Supprimer"_s, line, true);
        connect(remove, &QPushButton::clicked, this, [s, g] { if (s) qvtLaunch(s->deleteGroup(g), "group delete"); });
        line->addCell({show, edit, remove}, true);
        table->addRow(line);
    }
    column->addWidget(table);
    return panel;
}

QWidget *InventoryOptionsTab::optionsPanel()
{
    QPointer<InventoryOptionsTabState> s(m_state);
    auto *panel = new QWidget;
    panel->setObjectName(u"inventory-options-panel"_s);
    QVBoxLayout *column = panelWithHead(
        panel, u"Options"_s, u"Actualiser les options"_s,
        [s] {
            if (!s)
                return;
            // With no selected group the whole page reloads; otherwise only that group's options
            // are reread.
            if (s->selectedGroupId <= 0)
                qvtLaunch(s->load(), "options reload");
            else
                qvtLaunch(s->switchGroup(s->selectedGroupId), "options reload");
        },
        u"inventory-add-option"_s, [s] { if (s) qvtLaunch(s->openOptionEditor(), "option editor"); });
    // Asks for a selection when there is no selected group or the groups list is empty.
    if (m_state->selectedGroupId <= 0 || m_state->groups.isEmpty()) {
        column->addWidget(optionsTabText(u"Sélectionnez un groupe d'options."_s, panel));
        return panel;
    }
    if (m_state->options.isEmpty()) {
        column->addWidget(optionsTabText(u"Aucune option créée"_s, panel));
        return panel;
    }
    auto *table = new OptionsTabTableBox(u"inventory-options-table"_s, inventoryOptionColumnMinimums,
                                         inventoryOptionColumnWeights, panel);
    table->addRow(optionsTabHeader({u"Option"_s, u"Prix"_s, u"Stock"_s, u"Actions"_s}, table->table()));
    for (int i = 0; i < m_state->options.size(); ++i) {
        const InventoryOption &o = m_state->options[i];
        auto *line = new OptionsTabRow(i + 1 < m_state->options.size() ? 1 : 0, table->table());
        line->setObjectName(u"inventory-option-"_s + QString::number(o.id));
        QLabel *name = optionsTabText(o.nom, line);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addCell({dragRow(line, u"option"_s, o.id), name}, false, 1);
        // The price is shown as the server sent it, with "€" appended.
        line->addCell({optionsTabText(o.prix + u"€"_s, line)}, false, 0);
        const QColor colour = InventoryOptionsTabState::stockColor(o);
        // A blank stock label shows as "disponible"; the colour comes from the stock mode.
        auto *pill = new QLabel(o.stock_label.trimmed().isEmpty() ? u"disponible"_s : o.stock_label, line);
        pill->setFont(qvtFontIn(this, 12, 500));
        pill->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; }"_s.arg(
            colour.name(), qvtBadgeBackground(colour).name(QColor::HexArgb)));
        line->addCell({pill});
        auto *edit = optionsTabButton(u"edit-2"_s, u"Modifier"_s, line);
        connect(edit, &QPushButton::clicked, this, [s, o] { if (s) qvtLaunch(s->openOptionEditor(o), "option editor"); });
        auto *remove = optionsTabButton(u"trash-2"_s, u"Supprimer"_s, line, true);
        connect(remove, &QPushButton::clicked, this, [s, o] { if (s) qvtLaunch(s->deleteOption(o), "option delete"); });
        line->addCell({edit, remove}, true);
        table->addRow(line);
    }
    column->addWidget(table);
    return panel;
}

// The row's handle; the row is the drag source (a long press anywhere but on
// its buttons) and a drop target for a row of its own table.
QWidget *InventoryOptionsTab::dragRow(QWidget *row, const QString &kind, qint64 id)
{
    auto *handle = new QLabel(row);
    handle->setObjectName(kind + u"-drag-"_s + QString::number(id));
    handle->setFixedSize(22, 28);
    handle->setCursor(Qt::OpenHandCursor);
    // Handles are keyed "kind-id", e.g. "group-12", so the drag signals can dim the right one.
    m_handles.insert(kind + u'-' + QString::number(id), handle);
    setHandleDimmed(kind, id, false);
    // The whole row is the drag source, not only the handle.
    m_drag->addSource(row, kind, id);
    QPointer<InventoryOptionsTabState> s(m_state);
    QVTDragTarget target;
    target.widget = row;
    target.kind = kind;
    target.id = id;
    target.accepts = [s, kind, id](const QString &draggedKind, qint64 dragged) {
        // A row accepts only a row of its own kind, never itself, and nothing while the state is
        // busy.
        return s && !s->busy() && draggedKind == kind && dragged != id;
    };
    const bool isGroup = kind == u"group";
    target.onDrop = [s, isGroup, id](qint64 dragged) {
        // Dropping moves the dragged row to this row's place and saves the new order.
        if (s)
            qvtLaunch(s->saveOrder(dragged, isGroup, id), "options reorder");
    };
    m_drag->addTarget(std::move(target));
    return handle;
}

void InventoryOptionsTab::setHandleDimmed(const QString &kind, qint64 id, bool dimmed)
{
    QLabel *handle = m_handles.value(kind + u'-' + QString::number(id));
    // Handles of rows removed by a rebuild are no longer in `m_handles`, so a late drag signal for
    // them does nothing.
    if (!handle)
        return;
    const QColor muted = inventoryTextMuted(inventoryDarkAt(this));
    // A dimmed handle uses the muted colour at 35 % alpha; the "dimmed" property mirrors the
    // state.
    handle->setPixmap(qvtIconPixmap(u"menu"_s, dimmed ? qvtAlpha(muted, 0.35) : muted, 14, devicePixelRatioF()));
    handle->setProperty("dimmed", dimmed);
}
