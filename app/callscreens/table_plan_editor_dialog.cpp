/*
 * Implements the table-plan editor: a board widget that draws the tables of a shared
 * `QVTTablePlanConfigDialogState` and turns mouse and touch presses, moves and releases into drag
 * calls on it, and a dialog that builds the header, zone bar, zone-name row, error banner,
 * add-table chips, scrollable board and side panel around that same state. Widgets write edits
 * into the state, and the state's `changed` signal calls `render`, which copies the state back
 * into every widget and rebuilds the side panel when the selection changes. `save` runs the
 * supplied save action as a coroutine and, on success, closes the route with the zone that was
 * shown. `qvtOpenTablePlanConfigDialog` shows the dialog in a blur dialog and returns that zone
 * id, and `qvtInstallTablePlanEditor` registers it as the opener.
 */
#include "table_plan_editor_dialog.h"

#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_drawing.h"
#include "client/api_exception.h"
#include "frame/flow_layout.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// ---- board ---------------------------------------------------------------------------------------

TablePlanEditorBoard::TablePlanEditorBoard(QVTTablePlanConfigDialogState *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"tablePlanEditorBoard"_s);
    // Without this attribute the board gets no TouchBegin/Update/End events in `event()`, only
    // mouse events.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // With tracking off, mouse moves arrive only while a button is held, so `move` only sees drag
    // motion.
    setMouseTracking(false);
}

// Gives the global point back unchanged only when the board is neither visible nor created;
// otherwise it maps the point into board coordinates.
QPointF TablePlanEditorBoard::boardLocalFromGlobal(const QPointF &global) const
{
    if (!isVisible() && !testAttribute(Qt::WA_WState_Created))
        return global; // not laid out yet
    return mapFromGlobal(global);
}

// Scans from the last row to the first, because `paintEvent` draws in ascending order: where
// tables overlap, the one drawn on top wins. Returns -1 with no model or no hit.
int TablePlanEditorBoard::tableAt(const QPointF &pos) const
{
    if (!m_model)
        return -1;
    const QList<QVTTablePlanTable> rows = m_model->rows();
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (QRectF(QPointF(rows[i].posX, rows[i].posY), rows[i].renderedSize()).contains(pos))
            return i;
    }
    return -1;
}

// Caches each table's rendered image under a key built from every input that changes its look
// (number, covers, rotation, size, selection, dark theme, dpr). The returned reference points into
// the cache, so it must be used before the next call, which may clear or insert.
const QImage &TablePlanEditorBoard::pictureFor(const QVTTablePlanTable &table, bool selected, qreal dpr) const
{
    const TablePlanColors colors = TablePlanColors::forPalette(qvtThemeAt(this));
    const QSizeF size = table.renderedSize();
    const QString key = u"%1|%2|%3|%4x%5|%6|%7|%8"_s.arg(table.tableNumber.trimmed())
                            .arg(table.covers)
                            .arg(table.rotationDeg)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(selected)
                            .arg(colors.dark)
                            .arg(dpr);
    auto it = m_pictures.find(key);
    if (it == m_pictures.end()) {
        // The whole cache is dropped once it holds more than 400 images, rather than evicting
        // single entries.
        if (m_pictures.size() > 400)
            m_pictures.clear();
        // Device pixels are rounded up so the image covers the full logical size: 91.3 x 60 at dpr
        // 1.5 gives 137 x 90.
        QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in logical units and `drawImage` places the image
        // at its logical size.
        image.setDevicePixelRatio(dpr);
        // A new ARGB image is uninitialised, so it is cleared to let the board show through around
        // the table.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TablePlanPaintOptions options;
        options.selected = selected;
        qvtPaintTablePlanTable(painter, QRectF(QPointF(0, 0), size), table, colors, options, this);
        it = m_pictures.insert(key, image);
    }
    return *it;
}

void TablePlanEditorBoard::paintEvent(QPaintEvent *)
{
    if (!m_model)
        return;
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    const QList<QVTTablePlanTable> rows = m_model->rows();
    for (int i = 0; i < rows.size(); ++i) {
        // The table being dragged is drawn slightly see-through.
        painter.setOpacity(i == m_model->dragIndex ? 0.82 : 1.0);
        // Positions are rounded so the cached image lands on whole pixels and does not blur.
        painter.drawImage(QPointF(std::round(rows[i].posX), std::round(rows[i].posY)),
                          pictureFor(rows[i], i == m_model->selectedIndex, dpr));
    }
}

// Ignored while inactive, so no new drag starts during a save. The offset is the grab point inside
// the table: a table at (100,50) pressed at (130,70) keeps the pointer at (30,20) from its corner
// while dragging.
void TablePlanEditorBoard::press(int pointer, const QPointF &pos)
{
    if (!m_model || !m_active)
        return;
    const int index = tableAt(pos);
    if (index < 0)
        return;
    const QVTTablePlanTable table = m_model->rows().at(index);
    m_model->startDragAt(index, pointer, pos - QPointF(table.posX, table.posY));
}

// Only the pointer that started the drag can move it, so a second finger does nothing.
void TablePlanEditorBoard::move(int pointer, const QPointF &local)
{
    if (!m_model || !m_active || m_model->dragPointer != pointer)
        return;
    m_model->updateDragAt(m_model->dragIndex, local);
}

// Unlike `press` and `move`, this does not check `m_active`, so a drag begun before a save starts
// can still end.
void TablePlanEditorBoard::release(int pointer)
{
    if (!m_model || m_model->dragPointer != pointer || m_model->dragIndex < 0)
        return;
    m_model->endDrag();
}

void TablePlanEditorBoard::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a drag, and all mouse input shares the single `mousePointer` id.
    if (event->button() == Qt::LeftButton)
        press(mousePointer, event->position());
    event->accept();
}

void TablePlanEditorBoard::mouseMoveEvent(QMouseEvent *event)
{
    // Moves use the global position mapped back through `boardLocalFromGlobal`, not the event's
    // local position.
    move(mousePointer, boardLocalFromGlobal(event->globalPosition()));
    event->accept();
}

void TablePlanEditorBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        release(mousePointer);
    event->accept();
}

// Each touch point is routed by its state with its own id, so drags follow one finger and other
// fingers are filtered out by the pointer checks in `move` and `release`.
bool TablePlanEditorBoard::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *touch = static_cast<QTouchEvent *>(event);
        for (const QEventPoint &point : touch->points()) {
            switch (point.state()) {
            case QEventPoint::Pressed:
                press(point.id(), point.position());
                break;
            case QEventPoint::Updated:
                // Already on the board: the point's own position is local.
                move(point.id(), point.position());
                break;
            case QEventPoint::Released:
                release(point.id());
                break;
            default:
                break;
            }
        }
        // A cancelled touch ends any drag in progress whatever its points reported.
        if (event->type() == QEvent::TouchCancel && m_model && m_model->dragIndex >= 0)
            m_model->endDrag();
        // Accepting the touch event and returning true keeps it from going on as ordinary
        // handling.
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

// ---- dialog --------------------------------------------------------------------------------------

namespace {

QString tablePlanEditorCoversText(int covers)
{
    // For example, 6 gives "6 couverts".
    return QString::number(covers) + u" couverts"_s;
}

// A select box: 40 high, radius 8, plan surface, the text and a chevron.
QPushButton *tablePlanEditorSelect(const QString &objectName, const TablePlanColors &colors, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(40);
    button->setIcon(QIcon(qvtIconPixmap(u"chevron-down"_s, colors.text, 16)));
    // Right-to-left direction puts the chevron icon on the right, while `text-align: left` keeps
    // the label on the left.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                          " padding: 0 10px; text-align: left; }"_s.arg(colors.surface.name(QColor::HexArgb),
                                                                       colors.text.name(QColor::HexArgb),
                                                                       colors.outline.name(QColor::HexArgb)));
    return button;
}

// Holds only a guarded pointer, so if the dialog is gone before the task runs, nothing is saved.
QCoro::Task<> tablePlanEditorSaveTask(QPointer<QVTTablePlanConfigDialog> dialog)
{
    if (dialog)
        co_await dialog->save();
}

} // namespace

// Tap callbacks capture the guarded `self` rather than `this`, so a tap arriving after the dialog
// is destroyed does nothing. Close and Cancel are refused while a save runs.
QVTTablePlanConfigDialog::QVTTablePlanConfigDialog(const QList<QVTTablePlanTable> &tables,
                                                   const QList<QVTTablePlanZone> &zones, qint64 selectedZoneId,
                                                   SaveAction onSave, QWidget *parent)
    : QWidget(parent)
    , m_onSave(std::move(onSave))
{
    setObjectName(u"tablePlanConfigDialog"_s);
    // The state must exist before the board, which receives it, and before any signal connection
    // below.
    m_model = new QVTTablePlanConfigDialogState(tables, zones, selectedZoneId, this);
    const ThemePalette &palette = qvtThemeAt(this);
    const TablePlanColors colors = TablePlanColors::forPalette(palette);
    QPointer<QVTTablePlanConfigDialog> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    PageTitle::Props title;
    title.text = u"Configuration du plan"_s;
    title.style.size = 16;
    title.style.weight = 700;
    header->addWidget(new PageTitle(title, this), 1);
    m_close = new TablePlanIconButton(u"x"_s, 34, 16, 8, this);
    m_close->setObjectName(u"tablePlanEditorClose"_s);
    m_close->setToolTip(u"Fermer"_s);
    m_close->setOnTap([self] {
        if (self && !self->m_model->saving)
            qvtPopDialog(self);
    });
    header->addWidget(m_close);
    layout->addLayout(header);

    // Zone bar.
    auto *zoneBar = new QHBoxLayout;
    zoneBar->setSpacing(6);
    // Created empty; `render` supplies the zones and the select callback.
    m_zoneButtons = new TablePlanZoneButtons({}, 0, {}, this);
    zoneBar->addWidget(m_zoneButtons, 1);
    m_addZone = new QPushButton(u"Zone"_s, this);
    m_addZone->setObjectName(u"tablePlanEditorAddZone"_s);
    m_addZone->setIcon(QIcon(qvtIconPixmap(u"plus"_s, palette.text, 16)));
    m_addZone->setFont(qvtFontIn(this, 13, 600));
    m_addZone->setStyleSheet(tablePlanZoneButtonStyle(palette).styleSheet());
    // `false` opens the row for a new zone; the rename button passes `true` for the selected zone.
    connect(m_addZone, &QPushButton::clicked, this, [this] { m_model->editZoneName(false); });
    zoneBar->addWidget(m_addZone);
    m_renameZone = new TablePlanIconButton(u"edit-2"_s, 36, 16, 9, this);
    m_renameZone->setObjectName(u"tablePlanEditorRenameZone"_s);
    m_renameZone->setToolTip(u"Renommer la zone sélectionnée"_s);
    m_renameZone->setOnTap([self] {
        if (self)
            self->m_model->editZoneName(true);
    });
    zoneBar->addWidget(m_renameZone);
    layout->addLayout(zoneBar);

    // Zone-name row.
    m_zoneRow = new QWidget(this);
    auto *zoneRowLayout = new QHBoxLayout(m_zoneRow);
    zoneRowLayout->setContentsMargins(0, 0, 0, 0);
    m_zoneName = new QLineEdit(m_zoneRow);
    m_zoneName->setObjectName(u"tablePlanEditorZoneName"_s);
    m_zoneName->setPlaceholderText(u"Nom de la zone"_s);
    m_zoneName->setMaxLength(80);
    // `textEdited` fires only on user typing, so `render` calling `setText` does not write back
    // into the state.
    connect(m_zoneName, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->zoneName = text; });
    connect(m_zoneName, &QLineEdit::returnPressed, this, [this] { m_model->submitZone(); });
    zoneRowLayout->addWidget(m_zoneName, 1);
    m_zoneSubmit = new QPushButton(m_zoneRow);
    m_zoneSubmit->setObjectName(u"tablePlanEditorZoneSubmit"_s);
    connect(m_zoneSubmit, &QPushButton::clicked, this, [this] { m_model->submitZone(); });
    zoneRowLayout->addWidget(m_zoneSubmit);
    auto *zoneCancel = new TablePlanIconButton(u"x"_s, 34, 16, 8, m_zoneRow);
    zoneCancel->setToolTip(u"Annuler"_s);
    zoneCancel->setOnTap([self] {
        if (self)
            self->m_model->closeZoneName();
    });
    zoneRowLayout->addWidget(zoneCancel);
    layout->addWidget(m_zoneRow);

    // Error banner.
    m_error = new QLabel(this);
    m_error->setObjectName(u"tablePlanEditorError"_s);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"QLabel { background: %1; color: %2; border: 1px solid %2; border-radius: 8px;"
                           " padding: 8px 10px; }"_s.arg(colors.redTint.name(QColor::HexArgb),
                                                         colors.red.name(QColor::HexArgb)));
    layout->addWidget(m_error);

    // Add-table chips, onto further lines when they do not fit.
    auto *chipsBar = new QWidget(this);
    chipsBar->setObjectName(u"tablePlanEditorChips"_s);
    auto *chips = new QVTFlowLayout({8, 8, true, false}, chipsBar);
    chips->setContentsMargins(0, 0, 0, 0);
    // Same cover counts as the covers picker in `pickCovers`.
    for (int covers : {2, 4, 6, 8, 10}) {
        auto *chip = new QPushButton(u"Table "_s + tablePlanEditorCoversText(covers), chipsBar);
        chip->setObjectName(u"tablePlanEditorChip"_s);
        chip->setFixedHeight(32);
        chip->setStyleSheet(u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 15px;"
                              " padding: 0 12px; min-height: 0; color: %2; }"
                              " QPushButton:hover, QPushButton:pressed { background: %3; }"
                              " QPushButton:disabled { background: transparent; color: %4; }"_s
                                .arg(colors.outline.name(QColor::HexArgb), palette.text.name(QColor::HexArgb),
                                     qvtAlpha(colors.outline, 0.35).name(QColor::HexArgb),
                                     colors.textMuted.name(QColor::HexArgb)));
        // `covers` is captured by value, so each chip adds a table of its own size.
        connect(chip, &QPushButton::clicked, this, [this, covers] { m_model->addTable(covers); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    layout->addWidget(chipsBar);

    // Main area: the board, a line, the side panel; side by side on a
    // desktop window, stacked on a phone (set once the dialog has its window).
    auto *main = new QBoxLayout(QBoxLayout::LeftToRight);
    m_main = main;
    main->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"tablePlanEditorScroll"_s);
    // The board keeps the fixed canvas size set in `render` and `eventFilter`, and the scroll area
    // scrolls it instead of stretching it.
    m_scroll->setWidgetResizable(false);
    m_board = new TablePlanEditorBoard(m_model);
    m_scroll->setWidget(m_board);
    // Lets `eventFilter` resize the canvas whenever the scroll area changes size.
    m_scroll->installEventFilter(this);
    main->addWidget(m_scroll, 1);
    m_mainLine = new QWidget(this);
    m_mainLine->setStyleSheet(u"background: %1;"_s.arg(colors.outline.name(QColor::HexArgb)));
    main->addWidget(m_mainLine);
    auto *panelScroll = new QScrollArea(this);
    m_panelScroll = panelScroll;
    panelScroll->setWidgetResizable(true);
    panelScroll->setFrameShape(QFrame::NoFrame);
    m_panel = new QWidget;
    m_panel->setObjectName(u"tablePlanEditorPanel"_s);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(12, 12, 12, 12);
    panelScroll->setWidget(m_panel);
    main->addWidget(panelScroll);
    layout->addLayout(main, 1);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    // The dialog stands on the theme's card colour: its buttons take the
    // theme's colours, not the white dialogs' fixed ones.
    OutlineSiteBtn::Props cancel;
    cancel.label = u"Annuler"_s;
    cancel.color = palette.text;
    cancel.fontSize = 15;
    cancel.onTap = [self] {
        if (self && !self->m_model->saving)
            qvtPopDialog(self);
    };
    m_cancel = new OutlineSiteBtn(cancel, this);
    footer->addWidget(m_cancel, 1);
    SolidSiteBtn::Props save;
    save.label = u"Enregistrer"_s;
    save.background = palette.primary;
    save.textColor = palette.onPrimary;
    save.fontSize = 15;
    save.onTap = [self] {
        if (self)
            qvtLaunch(tablePlanEditorSaveTask(self), "Plan de tables");
    };
    m_save = new SolidSiteBtn(save, this);
    m_save->setObjectName(u"tablePlanEditorSave"_s);
    footer->addWidget(m_save, 1);
    layout->addLayout(footer);

    // Every state change is drawn back into the widgets through `render`.
    connect(m_model, &QVTTablePlanConfigDialogState::changed, this, &QVTTablePlanConfigDialog::render);
    // Direction and panel size limits are set before the first `render` sizes the board.
    placeMainArea();
    render();
}

bool QVTTablePlanConfigDialog::phoneLayout() const
{
    // Reads the current direction set by `placeMainArea`.
    return m_main->direction() == QBoxLayout::TopToBottom;
}

// Sets the main area to stack on a phone or sit side by side otherwise. `m_mainPlaced` forces the
// first pass even when the layout already has the wanted direction (a desktop starts as
// LeftToRight); after that it only acts when the phone/desktop answer changes.
void QVTTablePlanConfigDialog::placeMainArea()
{
    const bool phone = qvtIsPhone(this);
    if (m_main->direction() == (phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight) && m_mainPlaced)
        return;
    m_mainPlaced = true;
    m_main->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The panel: 280 wide beside the board, or 280 high under it.
    const int most = QWIDGETSIZE_MAX;
    // Phone: panel full width, 280 high under the board, 1-pixel line across. Desktop: panel 280
    // wide beside the board, 1-pixel line down.
    m_panelScroll->setMinimumSize(phone ? 0 : 280, phone ? 280 : 0);
    m_panelScroll->setMaximumSize(phone ? most : 280, phone ? 280 : most);
    m_mainLine->setMinimumSize(phone ? 0 : 1, phone ? 1 : 0);
    m_mainLine->setMaximumSize(phone ? most : 1, phone ? 1 : most);
    update();
}

void QVTTablePlanConfigDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can change the phone/desktop answer, so the layout is placed again.
    placeMainArea();
}

// Phone: a 390x844 window gives width min(900, 366) = 366 and height min(793, 814) = 793, placed
// at (12, 51) against the bottom edge. Desktop: 1280x800 gives min(1140, 1256) = 1140 by min(720,
// 764) = 720, centred at (70, 40). Sizes clamp at 0 for tiny windows.
QRect qvtTablePlanConfigDialogGeometry(const QSize &window)
{
    if (qvtIsPhoneSize(window)) {
        // On the bottom edge: 12 from the sides, 30 from the top at least.
        const int width = std::max(0, std::min(900, window.width() - 24));
        const int height = std::max(0, std::min(int(window.height() * 0.94), window.height() - 30));
        return QRect((window.width() - width) / 2, window.height() - height, width, height);
    }
    const int width = std::max(0, std::min(1140, window.width() - 24));
    const int height = std::max(0, std::min(int(window.height() * 0.9), window.height() - 36));
    return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

QSize QVTTablePlanConfigDialog::sizeHint() const
{
    // Without a parent, a 1280x800 window is assumed.
    return qvtTablePlanConfigDialogGeometry(parentWidget() ? parentWidget()->size() : QSize(1280, 800)).size();
}

void QVTTablePlanConfigDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The dialog paints its own rounded surface, radius 14, in the theme's surface colour.
    painter.setBrush(qvtThemeAt(this).surface);
    // On a phone only the top corners are round.
    painter.drawPath(qvtTopRoundedPath(QRectF(rect()), 14, !qvtIsPhone(this)));
}

// Floors the viewport at 320x260 (280x220 on a phone) before the state recomputes the canvas, so
// the board never gets smaller than that. The event still goes on to the base handler.
bool QVTTablePlanConfigDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll && event->type() == QEvent::Resize) {
        const bool phone = qvtIsPhone(this);
        const QSize area = m_scroll->viewport()->size();
        m_model->viewportWidth = std::max<double>(area.width(), phone ? 280 : 320);
        m_model->viewportHeight = std::max<double>(area.height(), phone ? 220 : 260);
        m_model->recomputeCanvas();
        m_board->setFixedSize(int(m_model->canvasWidth), int(m_model->canvasHeight));
    }
    return QWidget::eventFilter(watched, event);
}

// Copies the whole state into the widgets on every `changed`. While saving, it disables or
// detaches every input, so edits cannot alter the rows being stored.
void QVTTablePlanConfigDialog::render()
{
    QVTTablePlanConfigDialogState &m = *m_model;
    const bool saving = m.saving;
    QPointer<QVTTablePlanConfigDialog> self(this);
    m_close->setActive(!saving);
    m_zoneButtons->setZones(m.zones, m.zoneId);
    // With no callback, zone taps do nothing during a save.
    if (saving)
        m_zoneButtons->setOnSelect({});
    else
        m_zoneButtons->setOnSelect([self](qint64 id) {
            if (self)
                self->m_model->selectZone(id);
        });
    m_addZone->setEnabled(!saving);
    m_renameZone->setActive(!saving);
    const bool zoneRow = m.zoneEditMode != QVTTablePlanConfigDialogState::ZoneEditMode::None;
    // Focus moves to the name field only when the row goes from hidden to shown, not on every
    // render while the user types.
    const bool opening = zoneRow && m_zoneRow->isHidden();
    m_zoneRow->setVisible(zoneRow);
    if (zoneRow) {
        // The text is set only when it differs, so the cursor is not reset on each render.
        if (m_zoneName->text() != m.zoneName)
            m_zoneName->setText(m.zoneName);
        m_zoneSubmit->setText(m.zoneEditMode == QVTTablePlanConfigDialogState::ZoneEditMode::Rename
                                  ? u"Renommer"_s
                                  : u"Ajouter"_s);
        if (opening)
            m_zoneName->setFocus();
    }
    m_error->setText(m.error);
    m_error->setVisible(!m.error.isEmpty());
    for (QPushButton *chip : std::as_const(m_chips))
        chip->setEnabled(!saving);
    // Adding or moving tables can change the canvas, so it is recomputed here too, not only on
    // viewport resize.
    m.recomputeCanvas();
    m_board->setFixedSize(int(m.canvasWidth), int(m.canvasHeight));
    // Inactive while saving: edits made now would be lost with the snapshot being stored.
    m_board->setActive(!saving);
    m_board->update();
    m_panel->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    // The tap action is cleared while saving and restored from the button's stored props
    // afterwards, so the original callback is never lost.
    m_cancel->setTapAction(saving ? std::function<void()>() : m_cancel->props().onTap);
    SolidSiteBtn::Props save = m_save->props();
    save.label = saving ? u"Enregistrement…"_s : u"Enregistrer"_s;
    m_save->setProps(save);
    m_save->setTapAction(saving ? std::function<void()>() : save.onTap);
    buildSidePanel();
}

// Rebuilds the panel only when the selected index, the zone or the zone count changes. Otherwise
// it just refreshes the number field, unless that field has focus so typing is not overwritten,
// and the covers text.
void QVTTablePlanConfigDialog::buildSidePanel()
{
    const QVTTablePlanConfigDialogState &m = *m_model;
    const int zoneCount = int(m.zones.size());
    const bool sameShape = m_panelFor == m.selectedIndex && m_panelZone == m.zoneId && m_panelZones == zoneCount;
    // `m_number` is non-null only while a table panel is shown, so the short path never runs for
    // the hint panel.
    if (sameShape && m_number) {
        if (m_number->text() != m.numberText && !m_number->hasFocus())
            m_number->setText(m.numberText);
        // The select texts follow the table.
        if (auto *covers = m_panel->findChild<QPushButton *>(u"tablePlanEditorCovers"_s); covers && m.selectedTable())
            covers->setText(tablePlanEditorCoversText(m.selectedTable()->covers));
        return;
    }
    m_panelFor = m.selectedIndex;
    m_panelZone = m.zoneId;
    m_panelZones = zoneCount;
    while (QLayoutItem *item = m_panelLayout->takeAt(0)) {
        // `deleteLater` is used because the click that triggered this render may come from one of
        // these buttons, such as Delete, which must not be destroyed inside its own signal.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_number = nullptr;
    const ThemePalette &palette = qvtThemeAt(this);
    const TablePlanColors colors = TablePlanColors::forPalette(palette);
    const std::optional<QVTTablePlanTable> table = m.selectedTable();
    if (!table) {
        auto *hint = new QLabel(u"Sélectionnez une table pour modifier son numéro et son orientation."_s, m_panel);
        hint->setObjectName(u"tablePlanEditorHint"_s);
        hint->setWordWrap(true);
        hint->setFont(qvtFontIn(this, 13, 400));
        hint->setStyleSheet(u"color: %1;"_s.arg(colors.textMuted.name(QColor::HexArgb)));
        m_panelLayout->addWidget(hint);
        m_panelLayout->addStretch(1);
        return;
    }
    QPointer<QVTTablePlanConfigDialog> self(this);
    const auto label = [this](const QString &text, qreal size = 13, int weight = 500) {
        auto *l = new QLabel(text, m_panel);
        l->setFont(qvtFontIn(this, size, weight));
        return l;
    };
    m_panelLayout->addWidget(label(u"Table sélectionnée"_s, 15, 700));
    m_panelLayout->addWidget(label(u"Numéro de table"_s));
    m_number = new QLineEdit(m.numberText, m_panel);
    m_number->setObjectName(u"tablePlanEditorNumber"_s);
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setNumber(text); });
    m_panelLayout->addWidget(m_number);
    m_panelLayout->addWidget(label(u"Couverts"_s));
    QPushButton *covers = tablePlanEditorSelect(u"tablePlanEditorCovers"_s, colors, m_panel);
    covers->setText(tablePlanEditorCoversText(table->covers));
    connect(covers, &QPushButton::clicked, this, [self] {
        if (self)
            qvtLaunch(self->pickCovers(), "Plan de tables");
    });
    m_panelLayout->addWidget(covers);
    // The zone select only appears with two or more zones. If no zone matches `zoneId`, its text
    // stays empty.
    if (zoneCount >= 2) {
        m_panelLayout->addWidget(label(u"Zone"_s));
        QPushButton *zone = tablePlanEditorSelect(u"tablePlanEditorZone"_s, colors, m_panel);
        for (const QVTTablePlanZone &z : m.zones) {
            if (z.id == m.zoneId)
                zone->setText(z.name);
        }
        connect(zone, &QPushButton::clicked, this, [self] {
            if (self && !self->m_model->saving)
                qvtLaunch(self->pickZone(), "Plan de tables");
        });
        m_panelLayout->addWidget(zone);
    }
    m_panelLayout->addWidget(label(u"Rotation"_s));
    auto *rotation = new QHBoxLayout;
    rotation->setSpacing(6);
    // Two buttons: -90 turns left and 90 turns right, each passing its delta to `rotateSelected`.
    for (int delta : {-90, 90}) {
        auto *turn = new QPushButton(m_panel);
        turn->setObjectName(delta < 0 ? u"tablePlanEditorRotateLeft"_s : u"tablePlanEditorRotateRight"_s);
        turn->setIcon(QIcon(qvtIconPixmap(delta < 0 ? u"rotate-ccw"_s : u"rotate-cw"_s, palette.text, 16)));
        turn->setMinimumHeight(36);
        turn->setStyleSheet(u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 8px;"
                            " padding: 0; min-height: 34px; }"
                            " QPushButton:hover, QPushButton:pressed { background: %2; }"_s.arg(
                                colors.outline.name(QColor::HexArgb), qvtAlpha(colors.outline, 0.35).name(QColor::HexArgb)));
        connect(turn, &QPushButton::clicked, this, [this, delta] { m_model->rotateSelected(delta); });
        rotation->addWidget(turn, 1);
    }
    m_panelLayout->addLayout(rotation);
    auto *remove = new QPushButton(u"Supprimer la table"_s, m_panel);
    remove->setObjectName(u"tablePlanEditorDelete"_s);
    remove->setMinimumHeight(36);
    remove->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 8px;"
                          " padding: 0 12px; min-height: 34px; }"
                          " QPushButton:hover, QPushButton:pressed { background: %2; }"_s.arg(
                              colors.red.name(QColor::HexArgb), colors.redTint.name(QColor::HexArgb)));
    connect(remove, &QPushButton::clicked, this, [this] { m_model->deleteSelected(); });
    m_panelLayout->addWidget(remove);
    m_panelLayout->addStretch(1);
}

// Offers the same cover counts as the chips, preset to the table's current value. The dialog may
// be destroyed while the picker is open, so `self` is checked after the await; an empty result
// leaves covers unchanged.
QCoro::Task<> QVTTablePlanConfigDialog::pickCovers()
{
    QPointer<QVTTablePlanConfigDialog> self(this);
    const std::optional<QVTTablePlanTable> table = m_model->selectedTable();
    if (!table)
        co_return;
    QList<QVTModalSelectItem> items;
    for (int covers : {2, 4, 6, 8, 10})
        items.append(QVTModalSelectItem{covers, tablePlanEditorCoversText(covers), {}});
    QCoro::Task<std::optional<QVariant>> picked = qvtOpenModalSelectPicker(this, table->covers, items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        m_model->updateSelectedCovers(value->toInt());
}

// Lists every zone, preset to the shown zone; the chosen id moves the selected table there. As in
// `pickCovers`, nothing happens if the picker gives no value or the dialog is gone.
QCoro::Task<> QVTTablePlanConfigDialog::pickZone()
{
    QPointer<QVTTablePlanConfigDialog> self(this);
    QList<QVTModalSelectItem> items;
    for (const QVTTablePlanZone &zone : std::as_const(m_model->zones))
        items.append(QVTModalSelectItem{zone.id, zone.name, {}});
    QCoro::Task<std::optional<QVariant>> picked = qvtOpenModalSelectPicker(this, m_model->zoneId, items);
    const std::optional<QVariant> value = co_await std::move(picked);
    if (self && value)
        m_model->moveSelectedTable(value->toLongLong());
}

// Refuses a second save while one runs and refuses while the zone-name row is open, showing a
// message instead. Sets `saving` and emits first, so `render` disables editing before the await.
// The shown zone is captured before the await to be handed back on success.
QCoro::Task<> QVTTablePlanConfigDialog::save()
{
    QVTTablePlanConfigDialogState &m = *m_model;
    if (m.saving)
        co_return;
    if (m.zoneEditMode != QVTTablePlanConfigDialogState::ZoneEditMode::None) {
        m.error = u"Validez le nom de la zone avant d’enregistrer le plan."_s;
        Q_EMIT m.changed();
        co_return;
    }
    QPointer<QVTTablePlanConfigDialog> self(this);
    m.saving = true;
    m.error.clear();
    Q_EMIT m.changed();
    const qint64 shownZone = m.zoneId;
    QString failure;
    bool stored = false;
    try {
        if (!m_onSave)
            throw std::runtime_error("no save action");
        // The action is copied into a local so the callable stays alive for the whole await.
        // `rowsForSave` supplies the rows as they are at this moment.
        SaveAction action = m_onSave;
        QCoro::Task<> pending = action(m.rowsForSave(), m.zones);
        co_await std::move(pending);
        stored = true;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Erreur de sauvegarde du plan."_s;
    }
    if (!self)
        co_return;
    if (stored) {
        // The route is popped only if it is still the current one; otherwise the code falls
        // through, clears `saving` and leaves the dialog open.
        DialogRoute *route = DialogRoute::of(this);
        if (route && DialogRoute::current() == route) {
            route->pop(QVariant(shownZone));
            co_return;
        }
    } else {
        m_model->error = failure;
    }
    m_model->saving = false;
    Q_EMIT m_model->changed();
}

// Bottom placement on a phone and centred otherwise, with the same geometry as `sizeHint`. The
// result is a zone id only when the dialog closed with a value convertible to `qint64`; closing
// without one gives `std::nullopt`.
QCoro::Task<std::optional<qint64>> qvtOpenTablePlanConfigDialog(QWidget *context, TablePlanEditorRequest request)
{
    BlurDialogOptions options;
    options.placement = qvtIsPhone(context) ? DialogPlacement::Bottom : DialogPlacement::Centre;
    options.geometry = [](const QSize &window, const QWidget *) { return qvtTablePlanConfigDialogGeometry(window); };
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(
        context,
        [request](DialogRoute *) -> QWidget * {
            return new QVTTablePlanConfigDialog(request.tables, request.zones, request.selectedZoneId, request.onSave);
        },
        options);
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value || !value->canConvert<qint64>())
        co_return std::nullopt;
    co_return value->toLongLong();
}

void qvtInstallTablePlanEditor()
{
    // Registers this dialog as the table-plan editor opener, so callers of
    // `qvtSetTablePlanEditorOpener`'s hook reach `qvtOpenTablePlanConfigDialog`.
    qvtSetTablePlanEditorOpener(
        [](QWidget *context, TablePlanEditorRequest request) -> QCoro::Task<std::optional<qint64>> {
            return qvtOpenTablePlanConfigDialog(context, std::move(request));
        });
}
