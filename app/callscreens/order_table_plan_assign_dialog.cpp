/*
 * Shows the live table plan for one order in a blur dialog and seats the order at a tapped table.
 * OrderTablePlanAssignDialogState owns the data and the async work: start launches a visible load,
 * a long-poll loop on order events that triggers silent reloads, and a blink timer. stop clears
 * m_shown, which each coroutine checks after its awaits so late results are dropped. The widget
 * renders on the state's changed signal: a header, zone buttons, a banner and a three-page body,
 * with the tile board rebuilt on each render and each scroll-area resize. A successful tap pops
 * the dialog route with the seated number, which qvtOpenOrderTablePlanAssignDialog returns.
 */
#include "order_table_plan_assign_dialog.h"

#include "callscreens/mobile_api_client_table_plan.h"
#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_tab.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/layout_helpers.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used as the error when the client is gone or a load fails without an API message.
const QString assignDialogLoadFailure = u"Chargement du plan de tables impossible."_s;

} // namespace

// Keeps only the tables of the given zone; with no zone selected, nothing is visible. Each box is
// the table's stored position and rendered size, and the board grows to 32 right of and 42 below
// the farthest box. Example: 600 offered and one box with right edge 700 and bottom 200 give a
// board of 732 by 320.
OrderTablePlanAssignLayout orderTablePlanAssignLayout(const QList<QVTTablePlanTable> &tables,
                                                      std::optional<qint64> zoneId, double availableWidth)
{
    OrderTablePlanAssignLayout layout;
    double width = availableWidth;
    double height = 320;
    for (int i = 0; i < tables.size(); ++i) {
        if (!zoneId || tables[i].zoneId != *zoneId)
            continue;
        const QRectF box(QPointF(tables[i].posX, tables[i].posY), tables[i].renderedSize());
        layout.indexes.append(i);
        layout.boxes.append(box);
        width = std::max(width, box.right() + 32);
        height = std::max(height, box.bottom() + 42);
    }
    layout.size = QSizeF(width, height);
    return layout;
}

// ---- state ---------------------------------------------------------------------------------------

OrderTablePlanAssignDialogState::OrderTablePlanAssignDialogState(QVTMobileApiClient *client, qint64 orderId,
                                                                 QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_orderId(orderId)
{
    // The blink only flips while shown; tiles pick up blinkOn through the blinked signal.
    blinkTimer = new QTimer(this);
    connect(blinkTimer, &QTimer::timeout, this, [this] {
        if (!m_shown)
            return;
        blinkOn = !blinkOn;
        Q_EMIT blinked();
    });
    // Single-shot: watchPlanChanges arms it after a failed wait, so the cycle restarts once after
    // a delay instead of looping at once.
    retryTimer = new QTimer(this);
    retryTimer->setSingleShot(true);
    connect(retryTimer, &QTimer::timeout, this, [this] {
        // The coroutine holds a QPointer, not this, so a state destroyed during the reload ends it
        // at the next check.
        QPointer self(this);
        // A silent load, then the realtime wait again.
        qvtLaunch([](QPointer<OrderTablePlanAssignDialogState> state) -> QCoro::Task<> {
            if (!state)
                co_return;
            co_await state->refresh(true);
            if (state && state->m_shown)
                co_await state->watchPlanChanges();
        }(self), "Plan de tables");
    });
}

OrderTablePlanAssignDialogState::~OrderTablePlanAssignDialogState()
{
    m_shown = false;
}

void OrderTablePlanAssignDialogState::start()
{
    // m_shown is set before launching so both coroutines pass their checks; the load and the
    // realtime wait run side by side.
    m_shown = true;
    qvtLaunch(refresh(false), "Plan de tables");
    qvtLaunch(watchPlanChanges(), "Plan de tables");
    blinkTimer->start(blinkPeriod);
}

void OrderTablePlanAssignDialogState::stop()
{
    m_shown = false;
    blinkTimer->stop();
    retryTimer->stop();
}

bool OrderTablePlanAssignDialogState::isCurrent(const QVTTablePlanTable &table) const
{
    // Compared trimmed, and a blank number never counts as current, even when currentTableNumber
    // is blank too.
    const QString number = table.tableNumber.trimmed();
    return !number.isEmpty() && number == currentTableNumber;
}

bool OrderTablePlanAssignDialogState::hasTablesInSelectedZone() const
{
    // False when no zone is selected, so the body then shows the empty message rather than the
    // board.
    return selectedZoneId && std::any_of(tables.begin(), tables.end(), [this](const QVTTablePlanTable &t) {
               return t.zoneId == *selectedZoneId;
           });
}

void OrderTablePlanAssignDialogState::selectZone(qint64 zoneId)
{
    selectedZoneId = zoneId;
    emitChanged();
}

QCoro::Task<> OrderTablePlanAssignDialogState::refresh(bool silent)
{
    QPointer self(this);
    // Each call takes a new ticket, and a result is applied only if its ticket is not older than
    // the last applied one. Example: loads 3 and 4 overlap, 4 lands first and sets appliedCounter
    // to 4, then 3 is dropped.
    const int ticket = ++requestCounter;
    // A silent refresh leaves loading and error untouched, so the screen does not switch to the
    // spinner.
    if (!silent) {
        loading = true;
        error.clear();
        emitChanged();
    }
    std::optional<QVTTablePlanResult> got;
    QString failure;
    try {
        // Copied into a local QPointer on each call, so a client deleted while the dialog is open
        // turns into the load failure.
        QPointer<QVTMobileApiClient> client = m_client;
        if (!client)
            throw QVTApiException(assignDialogLoadFailure);
        got = co_await fetchTablePlanLive(*client);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = assignDialogLoadFailure;
    }
    // After the await the object may be gone or closed; self is tested first because the other
    // checks read members.
    if (!self || !m_shown || ticket < appliedCounter)
        co_return;
    if (got) {
        appliedCounter = ticket;
        // The order's seat is the first table whose orderId matches; without one, no table is
        // current.
        const QVTTablePlanTable *seat = nullptr;
        for (const QVTTablePlanTable &t : std::as_const(got->tables)) {
            if (t.orderId() == m_orderId) {
                seat = &t;
                break;
            }
        }
        // The selected zone is kept if it still exists in the new plan; otherwise it moves to the
        // seat's zone, or to the first zone when the order has no seat.
        const bool known = selectedZoneId && std::any_of(got->zones.begin(), got->zones.end(),
                                                         [this](const QVTTablePlanZone &z) {
                                                             return z.id == *selectedZoneId;
                                                         });
        if (!known)
            selectedZoneId = seat ? seat->zoneId : got->zones.first().id;
        currentTableNumber = seat ? seat->tableNumber.trimmed() : QString();
        tables = got->tables;
        zones = got->zones;
        loading = false;
        firstLoad = false;
        emitChanged();
        co_return;
    }
    // A failed silent reload keeps the last good plan and shows no error.
    if (silent)
        co_return;
    error = failure;
    loading = false;
    firstLoad = false;
    emitChanged();
}

QCoro::Task<> OrderTablePlanAssignDialogState::watchPlanChanges()
{
    QPointer self(this);
    // Any exception ends the loop; the retry timer then restarts loading after retryDelay, which
    // spaces out repeated failures.
    bool failed = false;
    while (self && m_shown) {
        try {
            QPointer<QVTMobileApiClient> client = m_client;
            if (!client)
                throw QVTApiException(assignDialogLoadFailure);
            // The cursor and the wait are read on each pass, so the cursor from the previous event
            // is sent with the next wait.
            const QString cursor = eventsCursor;
            const int wait = eventsWaitSeconds;
            // The result is checked against self and m_shown before any member is touched.
            const QVTRealtimeEvent event = co_await client->waitForOrdersEvent(cursor, wait, this);
            if (!self || !m_shown)
                co_return;
            const QString next = qvtString(event.payload.value("cursor"_L1));
            // An event without a cursor keeps the previous one.
            if (!next.isEmpty())
                eventsCursor = next;
            // Only events that eventReloadsPlan accepts cost a reload, and the loop finishes that
            // reload before it waits again.
            if (TablePlanTabState::eventReloadsPlan(event.type, event.payload))
                co_await refresh(true);
        } catch (...) {
            failed = true;
        }
        if (failed)
            break;
    }
    // The isActive test keeps a retry that is already pending from being pushed back.
    if (self && m_shown && failed && !retryTimer->isActive())
        retryTimer->start(retryDelay);
}

QCoro::Task<std::optional<QString>> OrderTablePlanAssignDialogState::assignTable(QVTTablePlanTable table)
{
    const QString number = table.tableNumber.trimmed();
    // A blank number or a tap during another assignment gives no result, so the dialog stays open.
    if (number.isEmpty() || assigning)
        co_return std::nullopt;
    QPointer self(this);
    assigning = true;
    assignMessage.clear();
    // The tapped table becomes current before the request, so the highlight moves at once;
    // buildBoard dims it while assigning.
    currentTableNumber = number;
    emitChanged();
    std::optional<QString> seatedAt;
    QString failure;
    try {
        QPointer<QVTMobileApiClient> client = m_client;
        if (!client)
            throw std::runtime_error("no client");
        const QJsonObject reply = co_await assignOrderToTable(*client, m_orderId, number);
        const QString answered = qvtString(reply.value("table_number"_L1)).trimmed();
        // The number the server answers takes precedence over the tapped one; a blank answer falls
        // back to the tapped number.
        seatedAt = answered.isEmpty() ? number : answered;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Assignation de la table impossible."_s;
    }
    // A closed dialog gets no number, so nothing tries to pop a route that is already gone.
    if (!self || !m_shown)
        co_return std::nullopt;
    // Only a failure sets the banner text; it was cleared when the assignment began.
    if (!seatedAt)
        assignMessage = failure;
    assigning = false;
    emitChanged();
    co_return seatedAt;
}

// ---- dialog --------------------------------------------------------------------------------------

namespace {

// One table of the dialog's board: the table drawing, taking the tap.
class AssignDialogTile : public QVTTablePlanPreviewTable
{
public:
    AssignDialogTile(const QVTTablePlanTable &table, bool selected, bool blinkOn, std::function<void()> onTap,
                     QWidget *parent)
        : QVTTablePlanPreviewTable(table, selected, blinkOn, parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press is what makes the matching release arrive at this tile.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts only for a left-button release inside the tile, so dragging off the tile
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // The callback is copied before it runs, so it stays valid even if running it deletes
            // this tile.
            auto action = m_onTap;
            action();
        }
    }

private:
    std::function<void()> m_onTap;
};

// A box on the card colour with the plan outline and corners of radius 8.
class AssignDialogBody : public QStackedWidget
{
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        painter.setPen(QPen(TablePlanColors::forPalette(palette).outline, 1));
        painter.setBrush(palette.surface);
        // Inset by half a pixel so the one-pixel outline falls on whole pixels instead of being
        // clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Seats the order at a tapped table; closes the dialog with the number when
// the dialog is still open and on top.
QCoro::Task<> assignDialogTap(QPointer<OrderTablePlanAssignDialog> dialog, QVTTablePlanTable table)
{
    if (!dialog)
        co_return;
    QPointer<OrderTablePlanAssignDialogState> state(dialog->state());
    // Seating goes through the state, which yields no number when the number is blank or another
    // assignment runs.
    QCoro::Task<std::optional<QString>> pending = state->assignTable(table);
    const std::optional<QString> number = co_await std::move(pending);
    // The dialog can close while the request runs; then, or when seating gave no number, nothing
    // is popped.
    if (!dialog || !number)
        co_return;
    DialogRoute *route = DialogRoute::of(dialog);
    // Only the route on top is popped, so a dialog covered by another one is not closed beneath
    // it; the popped value carries the number.
    if (route && DialogRoute::current() == route)
        route->pop(QVariant(*number));
}

} // namespace

OrderTablePlanAssignDialog::OrderTablePlanAssignDialog(QVTMobileApiClient *client, qint64 orderId, QString orderLabel,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_orderLabel(std::move(orderLabel))
{
    setObjectName(u"orderTablePlanAssignDialog"_s);
    // The state is a child of the dialog, so it lives as long as the dialog does.
    m_state = new OrderTablePlanAssignDialogState(client, orderId, this);
    const ThemePalette &palette = qvtThemeAt(this);
    const TablePlanColors colors = TablePlanColors::forPalette(palette);
    QPointer<OrderTablePlanAssignDialog> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(u"orderTablePlanAssignHeader"_s);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->setSpacing(6);
    QLabel *subtitle = qvtTablePlanTitles(headerLayout, header, {.size = 16, .weight = 700}, this->subtitle(), 12);
    subtitle->setObjectName(u"orderTablePlanAssignSubtitle"_s);
    m_refresh = new TablePlanIconButton(u"refresh-cw"_s, 34, 16, 8, header);
    m_refresh->setObjectName(u"orderTablePlanAssignRefresh"_s);
    // Handlers capture a QPointer to the dialog and do nothing once it is destroyed.
    m_refresh->setOnTap([self] {
        if (self)
            qvtLaunch(self->m_state->refresh(false), "Plan de tables");
    });
    headerLayout->addWidget(m_refresh);
    m_close = new TablePlanIconButton(u"x"_s, 34, 16, 8, header);
    m_close->setObjectName(u"orderTablePlanAssignClose"_s);
    m_close->setToolTip(u"Fermer"_s);
    m_close->setAccessibleName(u"Fermer"_s);
    m_close->setOnTap([self] {
        if (self)
            qvtPopDialog(self);
    });
    headerLayout->addWidget(m_close);
    layout->addWidget(header);
    auto *rule = new QWidget(this);
    rule->setFixedHeight(2);
    rule->setStyleSheet(u"background: %1;"_s.arg(KitColor::paleFill.name()));
    layout->addWidget(rule);

    // Created empty; render fills it with the state's zones.
    m_zoneButtons = new TablePlanZoneButtons({}, 0, {}, this);
    m_zoneRow = qvtTablePlanRow(m_zoneButtons, 12, this);
    layout->addWidget(m_zoneRow);

    m_banner = qvtTablePlanBanner(colors, this);
    m_banner->setObjectName(u"orderTablePlanAssignBanner"_s);
    layout->addWidget(qvtTablePlanRow(m_banner, 12, this));

    auto *bodyHolder = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(bodyHolder);
    bodyLayout->setContentsMargins(12, 10, 12, 12);
    // Page order matters, since render switches by index: 0 is the loading ring, 1 the message
    // label, 2 the scrolled board.
    m_body = new AssignDialogBody(bodyHolder);
    auto *loadingPage = new QWidget(m_body);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new ProgressRing(26, 3, loadingPage), 0, Qt::AlignCenter);
    m_body->addWidget(loadingPage);
    m_message = new QLabel(m_body);
    m_message->setObjectName(u"orderTablePlanAssignMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(qvtFontIn(this, 14, 400));
    m_message->setStyleSheet(u"color: %1;"_s.arg(palette.textMuted.name(QColor::HexArgb)));
    m_body->addWidget(m_message);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not resizable: the board keeps the size buildBoard sets, and the scroll area scrolls when
    // the plan is larger than the view.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_board = new QWidget;
    m_board->setObjectName(u"orderTablePlanAssignBoard"_s);
    m_scroll->setWidget(m_board);
    // The filter rebuilds the board on each resize of the scroll area, since the minimum board
    // width is the viewport width.
    m_scroll->installEventFilter(this);
    m_body->addWidget(m_scroll);
    bodyLayout->addWidget(m_body);
    layout->addWidget(bodyHolder, 1);

    connect(m_state, &OrderTablePlanAssignDialogState::changed, this, &OrderTablePlanAssignDialog::render);
    // A blink only toggles the existing tiles, without a render or a board rebuild.
    connect(m_state, &OrderTablePlanAssignDialogState::blinked, this, [this] {
        for (QVTTablePlanPreviewTable *tile : std::as_const(m_tiles))
            tile->setBlinkOn(m_state->blinkOn);
    });
    // The first render shows the loading page before start launches the load.
    render();
    m_state->start();
}

OrderTablePlanAssignDialog::~OrderTablePlanAssignDialog()
{
    // Stopping halts the timers and makes suspended coroutines drop their results.
    m_state->stop();
}

QString OrderTablePlanAssignDialog::subtitle() const
{
    return u"Choisissez une table pour la commande "_s + m_orderLabel;
}

QRect qvtOrderTablePlanAssignDialogGeometry(const QSize &window)
{
    if (qvtIsPhoneSize(window)) {
        // Example on a phone: an 800 by 600 window gives width 800 and height min(504, 566) = 504,
        // anchored to the bottom at y 96.
        const int width = std::max(0, std::min(980, window.width()));
        const int height = std::max(0, std::min(int(window.height() * 0.84), window.height() - 34));
        return QRect((window.width() - width) / 2, window.height() - height, width, height);
    }
    // Example: a 1280 by 800 window gives width min(1180, 1256) = 1180 and height min(688, 764) =
    // 688, placed at (50, 56).
    const int width = std::max(0, std::min(1180, window.width() - 24));
    const int height = std::max(0, std::min(int(window.height() * 0.86), window.height() - 36));
    return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

QSize OrderTablePlanAssignDialog::sizeHint() const
{
    // Without a parent, the dialog is sized as for a 1280 by 800 window.
    return qvtOrderTablePlanAssignDialogGeometry(parentWidget() ? parentWidget()->size() : QSize(1280, 800)).size();
}

void OrderTablePlanAssignDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    painter.setPen(QPen(TablePlanColors::forPalette(palette).outline, 1));
    painter.setBrush(palette.isDark() ? QColor(0x11, 0x19, 0x29) : QColor(Qt::white));
    // Compact: square bottom corners.
    painter.drawPath(qvtTopRoundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, !qvtIsPhone(this)));
}

bool OrderTablePlanAssignDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll && event->type() == QEvent::Resize)
        buildBoard();
    return QWidget::eventFilter(watched, event);
}

void OrderTablePlanAssignDialog::tapTable(const QVTTablePlanTable &table)
{
    // Taps during an assignment are ignored here as well as in assignTable.
    if (m_state->assigning)
        return;
    qvtLaunch(assignDialogTap(QPointer<OrderTablePlanAssignDialog>(this), table), "Plan de tables");
}

void OrderTablePlanAssignDialog::render()
{
    const OrderTablePlanAssignDialogState &s = *m_state;
    m_refresh->setActive(!s.loading);
    QPointer<OrderTablePlanAssignDialog> self(this);
    // With no zone selected, zero is passed as the selection.
    m_zoneButtons->setZones(s.zones, s.selectedZoneId.value_or(0));
    // While an assignment runs, zone selection is disabled by clearing the handler.
    if (s.assigning)
        m_zoneButtons->setOnSelect({});
    else
        m_zoneButtons->setOnSelect([self](qint64 id) {
            if (self)
                self->m_state->selectZone(id);
        });
    // The zone row appears only when there are two or more zones.
    m_zoneRow->setVisible(s.zones.size() > 1);
    const QString message = s.assignMessage.trimmed();
    m_banner->setText(message);
    m_banner->parentWidget()->setVisible(!message.isEmpty());
    // The body is chosen in this order: the spinner until the first load ends, then an error, then
    // the board if the selected zone has tables, else the empty message.
    if (s.firstLoad) {
        m_body->setCurrentIndex(0);
    } else if (!s.error.isEmpty()) {
        m_message->setText(s.error);
        m_body->setCurrentIndex(1);
    } else if (s.hasTablesInSelectedZone()) {
        m_body->setCurrentIndex(2);
    } else {
        m_message->setText(u"Aucune table configurée."_s);
        m_body->setCurrentIndex(1);
    }
    // Tiles are rebuilt on every render, so highlight, blink and dimming always follow the state.
    buildBoard();
}

void OrderTablePlanAssignDialog::buildBoard()
{
    const OrderTablePlanAssignDialogState &s = *m_state;
    const OrderTablePlanAssignLayout layout =
        orderTablePlanAssignLayout(s.tables, s.selectedZoneId, std::max(1, m_scroll->viewport()->width()));
    // All old tiles are deleted and new ones made; m_tiles holds the current set for the blink
    // handler and tiles().
    qDeleteAll(m_tiles);
    m_tiles.clear();
    QPointer<OrderTablePlanAssignDialog> self(this);
    for (int k = 0; k < layout.indexes.size(); ++k) {
        const QVTTablePlanTable &table = s.tables[layout.indexes[k]];
        const bool current = s.isCurrent(table);
        // Each tile captures its table by value, so a tap sends the table as it was drawn.
        auto *tile = new AssignDialogTile(table, current, s.blinkOn, [self, table] {
            if (self)
                self->tapTable(table);
        }, m_board);
        const QRectF box = layout.boxes[k];
        // The tile starts badgeBand above the box and grows by the same amount, so the badge drawn
        // above the table fits.
        tile->setGeometry(QRect(int(box.x()), int(box.y()) - QVTTablePlanPreviewTable::badgeBand, int(box.width()),
                                int(box.height()) + QVTTablePlanPreviewTable::badgeBand));
        // The current table is dimmed while its assignment runs.
        tile->setOpacity(s.assigning && current ? 0.78 : 1.0);
        tile->show();
        m_tiles.append(tile);
    }
    // The board takes the layout size, so the scroll area can reach tables beyond the view.
    m_board->setFixedSize(layout.size.toSize());
}

namespace {

BlurDialogOptions orderTablePlanAssignDialogOptions(const QWidget *context)
{
    BlurDialogOptions options;
    // Phones get a bottom sheet and other sizes a centred box; the geometry is recomputed from the
    // window size.
    options.placement = qvtIsPhone(context) ? DialogPlacement::Bottom : DialogPlacement::Centre;
    options.geometry = [](const QSize &window, const QWidget *) { return qvtOrderTablePlanAssignDialogGeometry(window); };
    return options;
}

} // namespace

QCoro::Task<std::optional<QString>> qvtOpenOrderTablePlanAssignDialog(QWidget *context, QVTMobileApiClient *client,
                                                                      qint64 orderId, QString orderLabel)
{
    // Held as a QPointer, so the factory passes null rather than a deleted pointer if the client
    // goes before the dialog is built.
    QPointer<QVTMobileApiClient> api(client);
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown =
        qvtShowBlurDialog(
            context,
            [api, orderId, orderLabel](DialogRoute *) -> QWidget * {
                // The route argument is unused; the dialog finds its route itself when it pops.
                return new OrderTablePlanAssignDialog(api.data(), orderId, orderLabel);
            },
            orderTablePlanAssignDialogOptions(context));
    const std::optional<QVariant> value = co_await std::move(shown);
    // Closing any way other than a seat, or with a value that is not a string, yields no number.
    if (!value || !value->canConvert<QString>())
        co_return std::nullopt;
    // A blank number also counts as no result.
    const QString number = value->toString().trimmed();
    if (number.isEmpty())
        co_return std::nullopt;
    co_return number;
}
