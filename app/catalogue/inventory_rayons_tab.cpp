/*
 * The Rayons page widget. It builds one card holding a header (title, refresh, add), an error
 * line, and a stacked area that shows either a spinner or a scrollable table of rayon rows with a
 * pager. The state object holds the data. Its changed signal and the theme's change both call
 * rebuild, which restyles the page and reconciles the row widgets by rayon id: it reuses the
 * widget of a rayon that stays and deletes the ones no longer shown. Each row is registered with
 * the long-press drag controller as both a source and a target, and the callbacks forward to the
 * state's drag methods. Column widths come from inventoryRayonsColumns and are recomputed when the
 * width changes.
 */
#include "inventory_rayons_tab.h"

#include "catalogue/inventory_drag.h"
#include "catalogue/inventory_palette.h"
#include "client/mobile_api_client.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/long_press_drag.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The colour swatch: a 17 px disc ringed 2 px in the border colour.
class RayonsTabSwatch : public QWidget
{
public:
    // The fixed 21 px size fits the 17 px disc drawn from 2 to 19 plus the 2 px pen, which reaches
    // 1 px past the disc's edge on each side (1 to 20).
    RayonsTabSwatch(QColor fill, QColor ring, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(21, 21);
        set(std::move(fill), std::move(ring));
    }
    // Stores both colours and schedules a repaint, so a row can recolour its swatch on each
    // rebuild without recreating it.
    void set(QColor fill, QColor ring)
    {
        m_fill = std::move(fill);
        m_ring = std::move(ring);
        update();
    }

protected:
    // Draws one antialiased disc: filled with the fill colour, outlined by a 2 px pen in the ring
    // colour.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_ring, 2));
        p.setBrush(m_fill);
        p.drawEllipse(QRectF(2, 2, 17, 17));
    }

private:
    QColor m_fill;
    QColor m_ring;
};

// The stylesheet shared by the refresh button and the pager buttons: transparent, bordered in the
// card border colour, with muted text when disabled.
QString rayonsTabOutline(bool dark)
{
    return u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 5px; color: %2;"
           " padding: 4px 10px; } QPushButton:disabled { color: %3; }"_s.arg(
               inventoryCardBorder(dark).name(QColor::HexArgb), inventoryTextPrimary(dark).name(QColor::HexArgb),
               inventoryTextMuted(dark).name(QColor::HexArgb));
}

// Builds a label with the given text, pixel size, weight and colour, using the page's font.
QLabel *rayonsTabText(const QString &text, qreal px, int weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, px, weight));
    label->setStyleSheet(u"color: %1;"_s.arg(colour.name(QColor::HexArgb)));
    return label;
}

} // namespace

// One rayon of the table: handle and name, colour, actions; a bottom rule.
class InventoryRayonsTabRow : public QWidget
{
public:
    // The row's three cells get their widths later from setColumns. The object names carry the
    // rayon id so each row and its buttons can be found by id.
    InventoryRayonsTabRow(const InventoryRayon &rayon, QPointer<InventoryRayonsTabState> state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
        setObjectName(u"rayon-row-"_s + QString::number(rayon.id));
        setMinimumHeight(48);
        auto *cells = new QHBoxLayout(this);
        cells->setContentsMargins(0, 6, 0, 6);
        cells->setSpacing(0);
        m_rayonCell = new QWidget(this);
        auto *rayonRow = new QHBoxLayout(m_rayonCell);
        rayonRow->setContentsMargins(0, 0, 8, 0);
        rayonRow->setSpacing(8);
        m_handle = new QLabel(m_rayonCell);
        m_handle->setObjectName(u"rayon-drag-"_s + QString::number(rayon.id));
        m_handle->setFixedSize(16, 20);
        m_handle->setCursor(Qt::OpenHandCursor);
        rayonRow->addWidget(m_handle);
        m_name = new LabelWithParent({rayon.nom, rayon.parent_name, TextStyle{16, 400}}, m_rayonCell);
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rayonRow->addWidget(m_name, 1);
        cells->addWidget(m_rayonCell);

        m_colourCell = new QWidget(this);
        auto *colourRow = new QHBoxLayout(m_colourCell);
        colourRow->setContentsMargins(0, 0, 8, 0);
        colourRow->setSpacing(8);
        m_swatch = new RayonsTabSwatch(Qt::white, Qt::black, m_colourCell);
        colourRow->addWidget(m_swatch);
        m_colourLabel = new QLabel(m_colourCell);
        m_colourLabel->setObjectName(u"rayon-colour-label"_s);
        m_colourLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        colourRow->addWidget(m_colourLabel, 1);
        cells->addWidget(m_colourCell);

        m_actionsCell = new QWidget(this);
        auto *actionsRow = new QHBoxLayout(m_actionsCell);
        actionsRow->setContentsMargins(0, 0, 0, 0);
        actionsRow->setSpacing(4);
        actionsRow->addStretch(1);
        m_edit = new QPushButton(m_actionsCell);
        m_edit->setObjectName(u"rayon-edit-"_s + QString::number(rayon.id));
        m_edit->setAccessibleName(u"Modifier"_s);
        m_edit->setFixedSize(33, 30);
        actionsRow->addWidget(m_edit);
        m_delete = new QPushButton(m_actionsCell);
        m_delete->setObjectName(u"rayon-delete-"_s + QString::number(rayon.id));
        m_delete->setAccessibleName(u"Supprimer"_s);
        m_delete->setFixedSize(33, 30);
        actionsRow->addWidget(m_delete);
        cells->addWidget(m_actionsCell);
        // The lambdas read m_rayon when clicked, so they use the values of the last set() call
        // rather than those given to the constructor; nothing is launched once the state has gone.
        connect(m_edit, &QPushButton::clicked, this, [this] {
            if (m_state)
                qvtLaunch(m_state->openEditor(m_rayon), "rayon editor");
        });
        connect(m_delete, &QPushButton::clicked, this, [this] {
            if (m_state)
                qvtLaunch(m_state->deleteRayon(m_rayon), "rayon delete");
        });
        // Each animation step copies the value into m_rule and repaints, which drives the bottom
        // rule's fade.
        m_ruleAnimation.setDuration(120);
        QObject::connect(&m_ruleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_rule = v.toReal();
            update();
        });
        set(rayon, false, false, false);
        // set() has just started a fade from 0 toward the target. Stopping it and snapping m_rule
        // makes a new row appear with its rule already in its final state.
        m_ruleAnimation.stop();
        m_rule = ruleTarget();
    }

    // Called on every rebuild with the rayon's current data. While the order is being saved, the
    // handle icon is drawn transparent, which hides the grip without changing the layout.
    void set(const InventoryRayon &rayon, bool highlighted, bool last, bool saving)
    {
        m_rayon = rayon;
        m_highlighted = highlighted;
        m_last = last;
        const bool dark = inventoryDarkAt(this);
        m_handle->setPixmap(qvtIconPixmap(u"menu"_s, saving ? QColor(Qt::transparent) : inventoryTextMuted(dark), 13,
                                          devicePixelRatioF()));
        m_name->setProps({rayon.nom, rayon.parent_name, TextStyle{16, 400, inventoryTextPrimary(dark)}});
        // An empty colour class falls back to "second-bg" and an empty border to "defaut" for the
        // swatch. The text label still gets the raw couleur.
        const QString cls = rayon.couleur.trimmed().isEmpty() ? u"second-bg"_s : rayon.couleur;
        const QString ring = rayon.border.trimmed().isEmpty() ? u"defaut"_s : rayon.border;
        m_swatch->set(inventoryColorFromCss(cls), inventoryVarColorForUi(ring, dark));
        m_colourLabel->setText(rayonColorLabel(rayon.couleur));
        m_colourLabel->setFont(qvtFontIn(this, 15));
        m_colourLabel->setStyleSheet(u"color: %1;"_s.arg(inventoryTextMuted(dark).name(QColor::HexArgb)));
        const QString outline = inventorySmallActionButtonSheet(dark);
        m_edit->setIcon(QIcon(qvtIconPixmap(u"edit-2"_s, inventoryTextMuted(dark), 12.5, devicePixelRatioF())));
        m_edit->setStyleSheet(outline);
        m_delete->setIcon(QIcon(qvtIconPixmap(u"trash-2"_s, QColor(0xFF6961), 12.5, devicePixelRatioF())));
        m_delete->setStyleSheet(outline);
        setProperty("highlighted", highlighted);
        // The bottom rule fades in or out over 120 ms.
        const qreal target = ruleTarget();
        // A fade that is already running is restarted only if it is heading to a different value.
        // Otherwise the current value is compared. Example: the last row (target 0) becomes the
        // hover target (target 1), so it fades from 0 to 1; a second rebuild during that fade
        // leaves it running.
        if (m_ruleAnimation.state() == QAbstractAnimation::Running ? m_ruleAnimation.endValue().toReal() != target
                                                                    : m_rule != target) {
            m_ruleAnimation.stop();
            m_ruleAnimation.setStartValue(m_rule);
            m_ruleAnimation.setEndValue(target);
            m_ruleAnimation.start();
        }
        update();
    }

    // How much of the bottom rule shows now (0 to 1), for tests.
    qreal ruleOpacity() const { return m_rule; }

    // Fixes the cell widths so the row lines up with the table header, which gets the same
    // numbers.
    void setColumns(const InventoryRayonsColumns &c)
    {
        m_rayonCell->setFixedWidth(int(c.rayon));
        m_colourCell->setFixedWidth(int(c.couleur));
        m_actionsCell->setFixedWidth(int(c.actions));
    }

    qint64 id() const { return m_rayon.id; }

protected:
    // A highlighted row is filled with the border colour at alpha 0.5. The rule's alpha is m_rule
    // times the border colour's own alpha; at m_rule 0.5 and a border alpha of 0.4, 0.2 is passed.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = inventoryDarkAt(this);
        if (m_highlighted)
            p.fillRect(rect(), qvtAlpha(inventoryCardBorder(dark), 0.5));
        if (m_rule > 0)
            p.fillRect(QRect(0, height() - 1, width(), 1), qvtAlpha(inventoryCardBorder(dark), m_rule * inventoryCardBorder(dark).alphaF()));
    }

private:
    // Every row has a bottom rule except the last one, which gets it back only while highlighted
    // as a drop target.
    qreal ruleTarget() const { return !m_last || m_highlighted ? 1.0 : 0.0; }

    QVariantAnimation m_ruleAnimation;
    qreal m_rule = 0;
    QPointer<InventoryRayonsTabState> m_state;
    InventoryRayon m_rayon;
    bool m_highlighted = false;
    bool m_last = false;
    QWidget *m_rayonCell = nullptr;
    QWidget *m_colourCell = nullptr;
    QWidget *m_actionsCell = nullptr;
    QLabel *m_handle = nullptr;
    LabelWithParent *m_name = nullptr;
    RayonsTabSwatch *m_swatch = nullptr;
    QLabel *m_colourLabel = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
};

// The table is at least 540 wide; a negative width counts as 0. Width above 540 goes 68% to the
// rayon column and 32% to the colour column, while actions stay at 120. Example: available 790
// gives extra 250, so rayon 410, couleur 260, actions 120, which sums to 790.
InventoryRayonsColumns inventoryRayonsColumns(double available)
{
    InventoryRayonsColumns c;
    c.table = std::max(std::max(available, 0.0), 540.0);
    const double extra = c.table - 540;
    c.rayon = 240 + 0.68 * extra;
    c.couleur = 180 + 0.32 * extra;
    c.actions = 120;
    return c;
}

// The state is a child of the page, so it is destroyed with it. The lambdas hold it through a
// QPointer and do nothing once it has gone.
InventoryRayonsTab::InventoryRayonsTab(QVTMobileApiClient *client, qint64 entreprise, QWidget *parent)
    : QWidget(parent)
    , m_state(new InventoryRayonsTabState(client, entreprise, this))
{
    setObjectName(u"inventory-rayons-page"_s);
    m_state->setContext(this);
    QPointer<InventoryRayonsTabState> s(m_state);

    m_drag = new QVTLongPressDragController(this);
    // A long press starts a drag only for a "rayon" source and only if the state agrees;
    // dragStarted refuses while an order is being saved.
    m_drag->canStart = [s](const QString &kind, qint64) { return s && kind == u"rayon" && s->dragStarted(); };
    // The row left in place is drawn faded while its picture is dragged.
    connect(m_drag, &QVTLongPressDragController::started, this, [this](const QString &, qint64 id) {
        if (QWidget *row = m_rows.value(id)) {
            auto *faded = new QGraphicsOpacityEffect(row);
            faded->setOpacity(0.55);
            row->setGraphicsEffect(faded);
        }
    });
    QPointer<InventoryRayonsTab> page(this);
    // The fade is removed from every shown row rather than one id, because a rebuild during the
    // drag may have replaced widgets. The page and the state are each guarded separately, since
    // either may have gone when the drag ends.
    inventoryOnDragEnd(m_drag, this, [s, page](const QString &, qint64) {
        if (page) {
            for (QWidget *row : std::as_const(page->m_shownRows))
                row->setGraphicsEffect(nullptr);
        }
        if (s)
            qvtLaunch(s->finishRayonDrag(), "rayons drag end");
    });

    // The page is one card aligned to the top, its height held between 260
    // and the window's.
    setMinimumHeight(int(inventoryPageCardMinimum));
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_card = new QWidget(this);
    m_card->setObjectName(u"inventory-rayons-card"_s);
    // The top alignment plus the stretch keep the card at its own height at the top of the page,
    // instead of filling the page.
    pageLayout->addWidget(m_card, 0, Qt::AlignTop);
    pageLayout->addStretch(1);
    auto *outer = new QVBoxLayout(m_card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(u"inventory-rayons-header"_s);
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(10, 10, 10, 10);
    headRow->setSpacing(8);
    m_title = new QLabel(u"Rayons"_s, header);
    m_title->setObjectName(u"inventory-rayons-title"_s);
    headRow->addWidget(m_title, 1);
    m_refresh = new QPushButton(header);
    m_refresh->setObjectName(u"inventory-rayons-refresh"_s);
    m_refresh->setAccessibleName(u"Actualiser"_s);
    m_refresh->setFixedSize(34, 30);
    // Refresh reloads the current page while keeping its rows; per the state, nothing happens
    // while a load runs.
    connect(m_refresh, &QPushButton::clicked, this, [s] {
        if (s)
            qvtLaunch(s->reloadCurrentPage(), "rayons refresh");
    });
    headRow->addWidget(m_refresh);
    // The add action opens the editor with no rayon, meaning a new one.
    m_add = new QVTCardActionButton({[s] {
                                         if (s)
                                             qvtLaunch(s->openEditor(), "rayon editor");
                                     },
                                     u"plus"_s, 15, u"ajouter"_s, {}},
                                    header);
    m_add->setObjectName(u"inventory-rayons-add"_s);
    headRow->addWidget(m_add);
    outer->addWidget(header);
    m_rule = new QWidget(this);
    m_rule->setObjectName(u"inventory-rayons-rule"_s);
    m_rule->setFixedHeight(2);
    outer->addWidget(m_rule);

    m_error = new QLabel(this);
    m_error->setObjectName(u"inventory-error"_s);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(10, 6, 10, 0);
    m_error->setStyleSheet(u"color: #FF6961;"_s);
    outer->addWidget(m_error);

    auto *contentHost = new QWidget(this);
    // The stack holds the spinner and the scroll area; rebuild picks which one shows.
    m_content = new QStackedLayout(contentHost);
    m_spinner = new InventorySpinner(u"inventory-rayons-spinner"_s, 20, contentHost);
    m_spinner->setMinimumHeight(68);
    m_content->addWidget(m_spinner);
    m_scroll = new QScrollArea(contentHost);
    m_scroll->setObjectName(u"inventory-rayons-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area does not resize its widget, and the table's layout fixes the table to its
    // size hint. The table therefore keeps its column widths and scrolls when it is wider than the
    // viewport.
    m_scroll->setWidgetResizable(false);
    m_table = new QWidget;
    m_table->setObjectName(u"inventory-rayons-table"_s);
    auto *tableColumn = new QVBoxLayout(m_table);
    tableColumn->setContentsMargins(10, 0, 10, 10);
    tableColumn->setSpacing(0);
    tableColumn->setSizeConstraint(QLayout::SetFixedSize);
    m_header = new QWidget(m_table);
    m_header->setObjectName(u"inventory-rayons-table-header"_s);
    auto *headerCells = new QHBoxLayout(m_header);
    headerCells->setContentsMargins(0, 8, 0, 8);
    headerCells->setSpacing(0);
    // These labels are found again by rebuild in child order and are matched to the widths rayon,
    // couleur, actions, so this order must stay the same.
    for (const QString &name : {u"Rayon"_s, u"Couleur"_s, u"Actions"_s}) {
        auto *cell = new QLabel(name, m_header);
        cell->setObjectName(u"inventory-rayons-column-"_s + name);
        if (name == u"Actions")
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headerCells->addWidget(cell);
    }
    tableColumn->addWidget(m_header);
    m_headerRule = new QWidget(m_table);
    m_headerRule->setObjectName(u"inventory-rayons-header-rule"_s);
    m_headerRule->setFixedHeight(2);
    tableColumn->addWidget(m_headerRule);
    auto *rowsHost = new QWidget(m_table);
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    tableColumn->addWidget(rowsHost);
    m_empty = new QLabel(m_table);
    m_empty->setObjectName(u"inventory-rayons-empty"_s);
    m_empty->setContentsMargins(12, 12, 12, 12);
    m_empty->setWordWrap(true);
    tableColumn->addWidget(m_empty);
    m_pager = new QWidget(m_table);
    m_pager->setObjectName(u"inventory-rayons-pager"_s);
    auto *pagerRow = new QHBoxLayout(m_pager);
    pagerRow->setContentsMargins(0, 10, 0, 0);
    pagerRow->setSpacing(10);
    pagerRow->addStretch(1);
    m_previous = new QPushButton(u"Précédent"_s, m_pager);
    // goToPage keeps the page within 1 to the total, and rebuild also disables the button at the
    // ends.
    connect(m_previous, &QPushButton::clicked, this, [s] {
        if (s)
            s->goToPage(s->page - 1);
    });
    pagerRow->addWidget(m_previous);
    m_pageText = new QLabel(m_pager);
    m_pageText->setObjectName(u"inventory-rayons-page-text"_s);
    pagerRow->addWidget(m_pageText);
    m_next = new QPushButton(u"Suivant"_s, m_pager);
    connect(m_next, &QPushButton::clicked, this, [s] {
        if (s)
            s->goToPage(s->page + 1);
    });
    pagerRow->addWidget(m_next);
    pagerRow->addStretch(1);
    tableColumn->addWidget(m_pager);
    m_scroll->setWidget(m_table);
    m_content->addWidget(m_scroll);
    outer->addWidget(contentHost, 1);

    // The first rebuild shows the initial state (loading and spinner both true, so the spinner).
    // start() then loads page 1, and its changes arrive through changed.
    connect(m_state, &InventoryRayonsTabState::changed, this, &InventoryRayonsTab::rebuild);
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &InventoryRayonsTab::rebuild);
    rebuild();
    m_state->start();
}

bool InventoryRayonsTab::showsSpinner() const
{
    // True while the stack shows the spinner instead of the table.
    return m_content->currentWidget() == m_spinner;
}

QWidget *InventoryRayonsTab::row(qint64 id) const
{
    return m_rows.value(id);
}

// Each row is both a drag source and a drop target, with its id captured in every callback.
// Acceptance, entering, moving and leaving are decided by the state, and nothing happens once the
// state has gone.
InventoryRayonsTabRow *InventoryRayonsTab::makeRow(const InventoryRayon &rayon)
{
    QPointer<InventoryRayonsTabState> s(m_state);
    auto *row = new InventoryRayonsTabRow(rayon, s, m_table);
    const qint64 id = rayon.id;
    m_drag->addSource(row, u"rayon"_s, id);
    QVTDragTarget target;
    target.widget = row;
    target.kind = u"rayon"_s;
    target.id = id;
    target.accepts = [s, id](const QString &kind, qint64 dragged) {
        return s && kind == u"rayon" && s->acceptsDrag(dragged, id);
    };
    target.onEnter = [s, id](qint64 dragged) {
        if (s)
            s->dragEnter(dragged, id);
    };
    target.onMove = [s, id](qint64 dragged) {
        if (s)
            s->dragMove(dragged, id);
    };
    target.onLeave = [s, id](qint64) {
        if (s)
            s->dragLeave(id);
    };
    m_drag->addTarget(std::move(target));
    return row;
}

// Restyles from the current theme and rebuilds the content from the state. It runs on every state
// change, on a theme change and when the width changes.
void InventoryRayonsTab::rebuild()
{
    const InventoryRayonsTabState &s = *m_state;
    const bool dark = inventoryDarkAt(this);
    const QColor primary = inventoryTextPrimary(dark);
    const QColor muted = inventoryTextMuted(dark);

    m_title->setFont(qvtFontIn(this, 18, 600));
    m_title->setStyleSheet(u"color: %1;"_s.arg(primary.name(QColor::HexArgb)));
    m_refresh->setIcon(QIcon(qvtIconPixmap(u"refresh-cw"_s, primary, 15, devicePixelRatioF())));
    m_refresh->setStyleSheet(rayonsTabOutline(dark));
    KitButtonStyle style;
    style.foreground = primary;
    style.border = inventoryCardBorder(dark);
    style.radius = 5;
    QVTCardActionButton::Props addProps = m_add->props();
    addProps.style = style;
    m_add->setProps(addProps);
    for (QWidget *line : {m_rule, m_headerRule})
        line->setStyleSheet(u"background: %1;"_s.arg(inventoryCardBorder(dark).name(QColor::HexArgb)));

    m_error->setText(s.error);
    m_error->setFont(qvtFontIn(this, 13));
    m_error->setVisible(!s.error.trimmed().isEmpty() && !s.loading);
    // The spinner replaces the table only for a load that asked for it; a silent load keeps the
    // table on screen.
    m_content->setCurrentWidget(s.loading && s.spinner ? m_spinner : static_cast<QWidget *>(m_scroll));

    // 20 is taken off for the table's 10 px side margins.
    const InventoryRayonsColumns c = inventoryRayonsColumns(width() - 20);
    const QList<int> widths{int(c.rayon), int(c.couleur), int(c.actions)};
    const QList<QLabel *> headers = m_header->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < headers.size() && i < widths.size(); ++i) {
        headers[i]->setFixedWidth(widths[i]);
        headers[i]->setFont(qvtFontIn(this, 15, 500));
        headers[i]->setStyleSheet(u"color: %1;"_s.arg(primary.name(QColor::HexArgb)));
    }

    // Rows: the same widget per rayon while it stays (a drag moves it).
    while (QLayoutItem *item = m_rowsLayout->takeAt(0))
        delete item;
    QHash<qint64, InventoryRayonsTabRow *> kept;
    QList<InventoryRayonsTabRow *> shown;
    for (int i = 0; i < s.rows.size(); ++i) {
        const InventoryRayon &rayon = s.rows[i];
        // A rayon's existing widget is reused unless that id was already placed on this pass. With
        // a duplicate id, the second occurrence gets a fresh widget, and only the first is kept in
        // m_rows.
        InventoryRayonsTabRow *row = kept.contains(rayon.id) ? nullptr : m_rows.value(rayon.id);
        if (!row)
            row = makeRow(rayon);
        // The row is highlighted when it is the state's hover target, and it is the last row when
        // its index is the final one.
        row->set(rayon, s.hoverTarget == rayon.id, i == s.rows.size() - 1, s.savingOrder);
        row->setColumns(c);
        m_rowsLayout->addWidget(row);
        row->show();
        if (!kept.contains(rayon.id))
            kept.insert(rayon.id, row);
        shown.append(row);
    }
    // Widgets from the previous pass that are not shown now are hidden at once. They are deleted
    // later by the event loop, so they are not destroyed inside the current call.
    for (InventoryRayonsTabRow *old : std::as_const(m_shownRows)) {
        if (!shown.contains(old)) {
            old->hide();
            old->deleteLater();
        }
    }
    m_rows = kept;
    m_shownRows = shown;

    const bool noRows = s.rows.isEmpty();
    // The header's parent is the table itself, which is always kept visible so the empty message
    // and the pager can show.
    m_header->parentWidget()->setVisible(true);
    m_empty->setVisible(noRows);
    // With no rows, the box shows the error in red if there is one, and otherwise "Aucun rayon."
    // in muted text.
    if (noRows) {
        const bool failed = !s.error.trimmed().isEmpty();
        m_empty->setText(failed ? s.error : u"Aucun rayon."_s);
        m_empty->setFont(qvtFontIn(this, 13));
        m_empty->setStyleSheet(u"color: %1;"_s.arg(failed ? u"#FF6961"_s : muted.name(QColor::HexArgb)));
    }
    m_header->setVisible(!noRows);
    m_headerRule->setVisible(!noRows);

    // The pager appears only with more than one page. Example: on page 1 of 3, Précédent is
    // disabled and Suivant is enabled.
    m_pager->setVisible(s.totalPages > 1);
    m_previous->setEnabled(s.page >= 2);
    m_next->setEnabled(s.page < s.totalPages);
    m_previous->setStyleSheet(rayonsTabOutline(dark));
    m_next->setStyleSheet(rayonsTabOutline(dark));
    m_pageText->setText(u"Page "_s + QString::number(s.page) + u" / "_s + QString::number(s.totalPages));
    m_pageText->setFont(qvtFontIn(this, 13));
    m_pageText->setStyleSheet(u"color: %1;"_s.arg(muted.name(QColor::HexArgb)));
    // The pager and the empty message take the full table width, so they line up with the columns.
    m_pager->setFixedWidth(int(c.table));
    m_empty->setFixedWidth(int(c.table));
    // The table's fixed-size layout is recomputed so the scroll area gets the new size.
    m_table->adjustSize();
}

// Uses the space available if positive, otherwise the window height minus 20. The result is
// clamped between the minimum and the larger of the minimum and the window height. Example:
// available 0 with window 700 gives 680; available 900 with window 700 gives 700.
double inventoryPageCardHeight(double available, double windowHeight)
{
    const double height = available > 0 ? available : windowHeight - 20;
    return std::clamp(height, inventoryPageCardMinimum, std::max(inventoryPageCardMinimum, windowHeight));
}

void InventoryRayonsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card's height is fixed on every resize. Its contents are rebuilt only when the width
    // changed, because the column widths depend on the width alone.
    m_card->setFixedHeight(int(inventoryPageCardHeight(height(), qvtWindowSize(this).height())));
    if (event->size().width() != event->oldSize().width())
        rebuild();
}
