/*
 * Shows a live table plan whose strips track each table's order status. TablePlanTabState fetches
 * the plan through the API client and normalizes its rows. It keeps the shown plan current with a
 * periodic silent refresh and a long-poll events loop, and runs the order actions and the editor.
 * Every state change emits changed(), and TablePlanTab rebuilds from it through render(): a
 * stacked page for loading, error or plan, and a TablePlanBoard for the selected zone. The board
 * lays out tiles, caches each table's body picture, fades strip colours, spins busy strips and
 * turns taps back into state coroutines. Nothing loads until start() runs, which autoStart
 * triggers, and the tab's destructor calls stop().
 */
#include "table_plan_tab.h"

#include "callscreens/mobile_api_client_table_plan.h"
#include "callscreens/mobile_api_client_table_plan_editor.h"
#include "callscreens/table_plan_controls.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/wait_latch.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A function-local static holds one editor opener for the whole process. It is built on first use,
// so setting it before any tab exists does not depend on static initialization order.
TablePlanEditorOpener &tablePlanTabEditorOpener()
{
    static TablePlanEditorOpener opener;
    return opener;
}

// The same message covers a missing client and any non-API failure while loading.
const QString tablePlanTabLoadFailure = u"Chargement du plan de tables impossible."_s;

// The editor's save, against the revision shown when it opened (a coroutine
// of its own: the editor that holds the action may go while it waits).
QCoro::Task<> tablePlanTabSave(QPointer<QVTMobileApiClient> client, qint64 revision, QList<QVTTablePlanTable> tables,
                               QList<QVTTablePlanZone> zones)
{
    // The client pointer is guarded because it was captured when the editor opened and may be gone
    // by save time. The editor then gets the exception instead of a crash.
    if (!client)
        throw QVTApiException(u"Erreur de sauvegarde du plan."_s);
    co_await saveTablePlan(*client, revision, std::move(tables), std::move(zones));
}

} // namespace

// Replaces the shared opener. Tabs read it again at each render and each openConfigModal, so an
// empty opener hides "Configurer" and turns the editor off.
void qvtSetTablePlanEditorOpener(TablePlanEditorOpener opener)
{
    tablePlanTabEditorOpener() = std::move(opener);
}

const TablePlanEditorOpener &qvtTablePlanEditorOpener()
{
    return tablePlanTabEditorOpener();
}

// ---- board layout --------------------------------------------------------------------------------

TablePlanBoardLayout tablePlanBoardLayout(const QList<QVTTablePlanTable> &tables, qint64 zoneId,
                                          double availableWidth, bool compact)
{
    // layout.indexes[k] is the position in tables of the table drawn by layout.tiles[k], so
    // callers map tiles back to rows by index.
    TablePlanBoardLayout layout;
    QList<QRectF> boxes;
    for (int i = 0; i < tables.size(); ++i) {
        if (tables[i].zoneId != zoneId)
            continue;
        layout.indexes.append(i);
        boxes.append(QRectF(QPointF(tables[i].posX, tables[i].posY), tables[i].renderedSize()));
    }
    const double band = TablePlanBoardLayout::badgeBand;
    // On a phone the stored positions are kept unscaled and the board grows to fit them. It is at
    // least availableWidth wide and 260 high, with 32 px past the rightmost box and 52 px past the
    // lowest one. Example: available 360 and a box at x 400, width 120 give a width of 552.
    if (compact) {
        double width = availableWidth;
        double height = 260;
        for (const QRectF &box : std::as_const(boxes)) {
            width = std::max(width, box.x() + box.width() + 32);
            height = std::max(height, box.y() + box.height() + 52);
            // Each tile is taller than its table by the badge band, and painting puts that band at
            // the top of the tile.
            layout.tiles.append(QRectF(box.x(), box.y(), box.width(), box.height() + band));
        }
        layout.size = QSizeF(width, height);
        return layout;
    }
    // An empty zone leaves every bound at 0, and the clamps below keep the scale finite.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!boxes.isEmpty()) {
        minX = minY = std::numeric_limits<double>::max();
        maxX = maxY = std::numeric_limits<double>::lowest();
        for (const QRectF &box : std::as_const(boxes)) {
            minX = std::min(minX, box.x());
            minY = std::min(minY, box.y());
            maxX = std::max(maxX, box.x() + box.width());
            maxY = std::max(maxY, box.y() + box.height());
        }
    }
    // The floor of 1 avoids dividing by zero when the content is empty or has no width.
    const double contentWidth = std::max(maxX - minX, 1.0);
    const double contentHeight = std::max(maxY - minY, 1.0);
    // Fits the content to the width minus an 8 px margin each side, clamped to 0.35–2.2. Example:
    // available 816 and content 1600 wide give 800/1600 = 0.5, while content 100 wide would give 8
    // and is clamped to 2.2.
    layout.scale = std::clamp(std::max(availableWidth - 16, 40.0) / contentWidth, 0.35, 2.2);
    // The height is the scaled content plus 26 px (8 px top margin and room below), and never less
    // than 260.
    layout.size = QSizeF(availableWidth, std::max(contentHeight * layout.scale + 26, 260.0));
    for (const QRectF &box : std::as_const(boxes)) {
        // Shifts the bounding box's corner to (8, 8). The badge band is added unscaled, so badges
        // keep their size at any zoom.
        layout.tiles.append(QRectF((box.x() - minX) * layout.scale + 8, (box.y() - minY) * layout.scale + 8,
                                   box.width() * layout.scale, box.height() * layout.scale + band));
    }
    return layout;
}

// ---- state ---------------------------------------------------------------------------------------

TablePlanTabState::TablePlanTabState(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_shown(true)
{
    // Each refresh tick launches a silent refresh, so periodic reloads never show the spinner or
    // clear an error.
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, [this] { qvtLaunch(refresh(true), "Plan de tables"); });
    blinkTimer = new QTimer(this);
    // Blinking pauses while the page is hidden. Listeners receive blinked() rather than changed(),
    // so a blink repaints the board without a full render.
    connect(blinkTimer, &QTimer::timeout, this, [this] {
        if (!m_shown)
            return;
        blinkOn = !blinkOn;
        Q_EMIT blinked();
    });
}

// Clears the flags that running coroutines test. The timers are children and are deleted with the
// object.
TablePlanTabState::~TablePlanTabState()
{
    m_shown = false;
    eventsRunning = false;
}

// Order matters: the visible refresh shows the loading state first, then the events loop starts,
// then the timers. eventsRunning must be true before eventsLoop runs, because the loop exits at
// once otherwise.
void TablePlanTabState::start()
{
    m_shown = true;
    qvtLaunch(refresh(false), "Plan de tables");
    eventsRunning = true;
    qvtLaunch(eventsLoop(), "Plan de tables");
    refreshTimer->start(refreshPeriod);
    blinkTimer->start(blinkPeriod);
}

// Pending coroutines are not cancelled. They see the cleared flags at their next check and end,
// and any reply that arrives later is dropped by refresh.
void TablePlanTabState::stop()
{
    m_shown = false;
    eventsRunning = false;
    refreshTimer->stop();
    blinkTimer->stop();
}

void TablePlanTabState::emitChanged()
{
    Q_EMIT changed();
}

// Covers go through qvtTablePlanCovers and the width and height are derived from them, overriding
// the stored size. A blank number becomes the 1-based position, so a blank third row gets "3".
QVTTablePlanTable TablePlanTabState::normalizeRow(const QVTTablePlanTable &table, int position)
{
    const int covers = qvtTablePlanCovers(table.covers);
    const QSize size = qvtTablePlanSizeForCovers(covers);
    QString number = table.tableNumber.trimmed();
    if (number.isEmpty())
        number = QString::number(position + 1);
    return table.copyWith({.tableNumber = number,
                           .covers = covers,
                           .rotationDeg = qvtTablePlanRotation(table.rotationDeg),
                           .widthPx = size.width(),
                           .heightPx = size.height()});
}

// A blank label counts as "disponible". The normalized key decides each flag. canMarkReady needs
// an attached order with status_preparation 1 in "en preparation". Marking served needs "prete"
// and marking available needs "servie", both with an order id above 0. The board offers strip taps
// only when one of these holds.
TablePlanStatusView TablePlanTabState::statusView(const QVTTablePlanTable &table)
{
    TablePlanStatusView view;
    const QString label = table.status.label.trimmed();
    view.label = label.isEmpty() ? u"disponible"_s : label;
    const QString key = qvtTablePlanStatusKey(view.label);
    const bool hasOrder = table.hasOrder();
    view.orderId = table.orderId();
    view.isWaiting = key == u"en attente";
    view.isReady = key == u"prete";
    view.canMarkReady = hasOrder && table.order->status_preparation == 1 && key == u"en preparation";
    view.canMarkServed = view.isReady && view.orderId > 0;
    view.canMakeAvailable = key == u"servie" && view.orderId > 0;
    return view;
}

// Type and reason are trimmed and lowercased before matching, and either one is enough. Example:
// type " Snapshot" reloads, and so does type "ping" with reason "order_payment".
bool TablePlanTabState::eventReloadsPlan(const QString &type, const QJsonObject &payload)
{
    static const QStringList types{u"orders_changed"_s, u"snapshot"_s, u"hello"_s};
    static const QStringList reasons{u"order_table_assign"_s, u"table_plan_mark_served"_s,
                                     u"table_plan_mark_available"_s, u"order_payment"_s, u"order_status"_s};
    const QString reason = qvtString(payload.value("reason"_L1)).trimmed().toLower();
    return types.contains(type.trimmed().toLower()) || reasons.contains(reason);
}

// A strip spins only while the action it would offer is pending. Ready and served share
// advancingOrders, and freeing uses freeingOrders.
bool TablePlanTabState::stripBusy(const TablePlanStatusView &view) const
{
    return ((view.canMarkReady || view.canMarkServed) && advancingOrders.contains(view.orderId))
           || (view.canMakeAvailable && freeingOrders.contains(view.orderId));
}

bool TablePlanTabState::hasTablesInSelectedZone() const
{
    return std::any_of(tables.begin(), tables.end(),
                       [this](const QVTTablePlanTable &t) { return t.zoneId == selectedZoneId; });
}

// Selecting the current zone again does nothing, which avoids a redundant render.
void TablePlanTabState::selectZone(qint64 zoneId)
{
    if (zoneId == selectedZoneId)
        return;
    selectedZoneId = zoneId;
    emitChanged();
}

// Each call takes a rising ticket, and a reply applies only if its ticket is not older than the
// last applied one. Example: if ticket 5 has been applied, ticket 4 arriving later is dropped.
QCoro::Task<> TablePlanTabState::refresh(bool silent, std::optional<qint64> preferredZoneId)
{
    QPointer self(this);
    const int ticket = ++requestCounter;
    // Only a visible, non-silent refresh shows loading and clears the old error first.
    if (!silent && m_shown) {
        loading = true;
        error.clear();
        emitChanged();
    }
    std::optional<QVTTablePlanResult> got;
    QString failure;
    try {
        QPointer<QVTMobileApiClient> client = m_config.client;
        if (!client)
            throw QVTApiException(tablePlanTabLoadFailure);
        got = co_await fetchTablePlanLive(*client);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = tablePlanTabLoadFailure;
    }
    if (!self || !m_shown || ticket < appliedCounter)
        co_return; // gone, or older than the reply shown
    if (got) {
        appliedCounter = ticket;
        // Rows are replaced only when the server revision is not older than the shown one. A reply
        // at revision 11 while 12 is shown keeps the rows but still clears loading.
        if (got->revision >= revision) {
            QList<QVTTablePlanTable> rows;
            rows.reserve(got->tables.size());
            for (int i = 0; i < got->tables.size(); ++i)
                rows.append(normalizeRow(got->tables[i], i));
            tables = std::move(rows);
            zones = got->zones;
            revision = got->revision;
            // The editor's returned zone wins over the current one. If the chosen id is not among
            // the new zones, the first zone is selected.
            const qint64 wanted = preferredZoneId.value_or(selectedZoneId);
            const bool known = std::any_of(zones.begin(), zones.end(),
                                           [wanted](const QVTTablePlanZone &z) { return z.id == wanted; });
            selectedZoneId = known ? wanted : zones.first().id;
        }
        loading = false;
        firstLoad = false;
        error.clear();
        emitChanged();
        co_return;
    }
    // A failed silent refresh leaves the plan and any error as they were.
    if (silent)
        co_return;
    // The error page appears only when there are no tables (see shows()). Otherwise the current
    // plan stays on screen.
    loading = false;
    firstLoad = false;
    error = failure;
    emitChanged();
}

// A long-poll loop: each wait passes the last cursor, and a reload is awaited before the next wait
// so events are handled one at a time. Any exception, including a missing client, triggers a pause
// of eventsFailurePause before retrying.
QCoro::Task<> TablePlanTabState::eventsLoop()
{
    QPointer self(this);
    while (self && m_shown && eventsRunning) {
        bool failed = false;
        try {
            QPointer<QVTMobileApiClient> client = m_config.client;
            if (!client)
                throw QVTApiException(tablePlanTabLoadFailure);
            // Cursor and wait are copied before the await, because the members may change while
            // the request is pending.
            const QString cursor = eventsCursor;
            const int wait = eventsWaitSeconds;
            const QVTRealtimeEvent event = co_await client->waitForOrdersEvent(cursor, wait, this);
            // The page may have been stopped or destroyed during the wait, so the flags are
            // checked again before touching members.
            if (!self || !m_shown || !eventsRunning)
                co_return;
            // A payload without a cursor keeps the previous one, so the next wait resumes from the
            // same point.
            const QString next = qvtString(event.payload.value("cursor"_L1));
            if (!next.isEmpty())
                eventsCursor = next;
            if (eventReloadsPlan(event.type, event.payload))
                co_await refresh(true);
        } catch (...) {
            failed = true;
        }
        if (!self || !m_shown || !eventsRunning)
            co_return;
        if (failed) {
            // The pause ends with the page: a closed page leaves no loop behind.
            auto pause = qvtPauseWhileAlive(this, eventsFailurePause);
            // The pause reports false when the object went away during it, and the loop then ends
            // without touching members.
            const bool stayed = co_await std::move(pause);
            if (!stayed)
                co_return;
        }
    }
}

QCoro::Task<> TablePlanTabState::markOrderStatus(qint64 orderId, bool toReady)
{
    // true maps to kind 0 (ready) and false to kind 1 (served).
    co_await markOrder(orderId, toReady ? 0 : 1);
}

QCoro::Task<> TablePlanTabState::markOrderAvailable(qint64 orderId)
{
    co_await markOrder(orderId, 2);
}

// kind: 0 ready, 1 served, 2 table freed.
QCoro::Task<> TablePlanTabState::markOrder(qint64 orderId, int kind)
{
    // Ids of 0 or less are ignored. A second tap on the same order is ignored while the first is
    // pending in the same set.
    QSet<qint64> &busy = kind == 2 ? freeingOrders : advancingOrders;
    if (orderId <= 0 || busy.contains(orderId))
        co_return;
    QPointer self(this);
    // The id is marked before emitChanged, so the strip spins from the first render.
    busy.insert(orderId);
    actionMessage.clear();
    emitChanged();
    bool done = false;
    QString failure;
    try {
        QPointer<QVTMobileApiClient> client = m_config.client;
        if (!client)
            throw std::runtime_error("no client");
        if (kind == 0)
            co_await markTablePlanOrderReady(*client, orderId);
        else if (kind == 1)
            co_await markTablePlanOrderServed(*client, orderId);
        else
            co_await markTablePlanOrderAvailable(*client, orderId);
        done = true;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        // Non-API failures get a fixed message matching the action.
        failure = kind == 0   ? u"Impossible de passer la commande à prête."_s
                  : kind == 1 ? u"Impossible de passer la commande à servie."_s
                              : u"Impossible de repasser la table en disponible."_s;
    }
    if (!self)
        co_return;
    if (done) {
        // The busy mark stays until the plan read after the change is in.
        co_await refresh(true);
        if (!self)
            co_return;
    } else {
        actionMessage = failure;
    }
    (kind == 2 ? freeingOrders : advancingOrders).remove(orderId);
    emitChanged();
}

QCoro::Task<> TablePlanTabState::openTableOrder(QVTTablePlanTable table)
{
    // Only one order opens at a time. render disables board taps while openingOrder is set.
    if (table.id <= 0 || openingOrder)
        co_return;
    QPointer self(this);
    openingOrder = true;
    actionMessage.clear();
    emitChanged();
    QString failure;
    try {
        QPointer<QVTMobileApiClient> client = m_config.client;
        if (!client)
            throw std::runtime_error("no client");
        // The server returns the order id for the table. The openOrder callback is awaited, so
        // openingOrder stays set until it finishes.
        const qint64 orderId = co_await openTablePlanOrder(*client, table.id);
        if (!self)
            co_return;
        if (m_shown && m_config.openOrder) {
            QCoro::Task<> shown = m_config.openOrder(orderId);
            co_await std::move(shown);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        // any other failure shows nothing
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        actionMessage = failure;
    openingOrder = false;
    emitChanged();
}

QCoro::Task<> TablePlanTabState::openConfigModal()
{
    // The opener is copied, so replacing the shared opener while the editor is open does not
    // affect this call.
    const TablePlanEditorOpener opener = qvtTablePlanEditorOpener();
    if (editorOpen || !opener)
        co_return;
    QPointer self(this);
    // The save goes against the revision the editor started from, not one loaded while it was
    // open.
    const qint64 shownRevision = revision;
    editorOpen = true;
    actionMessage.clear();
    emitChanged();
    TablePlanEditorRequest request;
    request.tables = tables;
    request.zones = zones;
    request.selectedZoneId = selectedZoneId;
    // The save captures the client and revision, not this, so it can still run after the tab is
    // gone.
    request.onSave = [client = m_config.client, shownRevision](QList<QVTTablePlanTable> saved,
                                                              QList<QVTTablePlanZone> savedZones) {
        return tablePlanTabSave(client, shownRevision, std::move(saved), std::move(savedZones));
    };
    std::optional<qint64> shownZone;
    try {
        QWidget *context = m_config.dialogContext ? m_config.dialogContext() : nullptr;
        QCoro::Task<std::optional<qint64>> shown = opener(context, std::move(request));
        // The editor returns the zone to show afterwards. An exception counts as no choice, and
        // the current zone is kept.
        shownZone = co_await std::move(shown);
    } catch (...) {
        shownZone.reset();
    }
    if (!self)
        co_return;
    if (m_shown) {
        // Reloads with the editor's zone before clearing editorOpen, so "Configurer" stays
        // disabled until the saved plan is shown.
        co_await refresh(true, shownZone);
        if (!self)
            co_return;
    }
    editorOpen = false;
    emitChanged();
}

// ---- board ---------------------------------------------------------------------------------------

TablePlanBoard::TablePlanBoard(QWidget *parent)
    : QWidget(parent)
{
    // The clock times fades and the spinner angle. The 16 ms frame timer runs only while
    // animating().
    setObjectName(u"tablePlanBoard"_s);
    m_clock.start();
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(16);
    connect(m_frameTimer, &QTimer::timeout, this, &TablePlanBoard::tick);
}

// Cached bodies of tables no longer shown are dropped. retarget then starts fades for any changed
// strip colour.
void TablePlanBoard::setTiles(QList<Tile> tiles, QSizeF size)
{
    m_tiles = std::move(tiles);
    m_size = size;
    QSet<qint64> ids;
    for (const Tile &tile : std::as_const(m_tiles))
        ids.insert(tile.table.id);
    m_bodies.removeIf([&ids](const QHash<qint64, Body>::iterator it) { return !ids.contains(it.key()); });
    updateGeometry();
    retarget();
}

// The blink state changes the strip fill, so a toggle retargets the fades.
void TablePlanBoard::setBlinkOn(bool blinkOn)
{
    if (blinkOn == m_blinkOn)
        return;
    m_blinkOn = blinkOn;
    retarget();
}

QSize TablePlanBoard::sizeHint() const
{
    return QSize(int(std::ceil(m_size.width())), int(std::ceil(m_size.height())));
}

// QList::value returns a default Tile for an index out of range.
QRectF TablePlanBoard::stripRect(int i) const
{
    return tablePlanStripRect(TablePlanBoardLayout::tableBox(m_tiles.value(i).rect));
}

QRectF TablePlanBoard::badgeRect(int i) const
{
    const Tile tile = m_tiles.value(i);
    return tablePlanBadgeRect(TablePlanBoardLayout::tableBox(tile.rect), tile.table, this);
}

// A table without a fade entry, or a zero fade length, shows the target at once. Otherwise the
// colour mixes by elapsed/fadeMs, so halfway through the fade the fraction is 0.5.
QColor TablePlanBoard::fadeNow(qint64 tableId, const QColor &target) const
{
    const auto it = m_fades.constFind(tableId);
    if (it == m_fades.constEnd() || TablePlanDrawing::fadeMs <= 0)
        return target;
    const qint64 elapsed = m_clock.elapsed() - it->startMs;
    if (elapsed >= TablePlanDrawing::fadeMs)
        return it->to;
    return tablePlanFadeColor(it->from, it->to, qreal(elapsed) / TablePlanDrawing::fadeMs);
}

QColor TablePlanBoard::stripFillNow(int i) const
{
    const Tile tile = m_tiles.value(i);
    const TablePlanColors colors = TablePlanColors::forPalette(qvtThemeAt(this));
    return fadeNow(tile.table.id, tablePlanTableLook(tile.table, colors, m_blinkOn, true).stripFill);
}

// Busy tiles always animate because their spinner turns. Otherwise the board animates only while
// some fade is still in progress.
bool TablePlanBoard::animating() const
{
    if (std::any_of(m_tiles.begin(), m_tiles.end(), [](const Tile &t) { return t.busy; }))
        return true;
    if (TablePlanDrawing::fadeMs <= 0)
        return false;
    const qint64 now = m_clock.elapsed();
    return std::any_of(m_fades.begin(), m_fades.end(),
                       [now](const Fade &f) { return now - f.startMs < TablePlanDrawing::fadeMs; });
}

// Rebuilds the fade table from the current tiles. A new table gets a fade whose start is set
// fadeMs in the past, so it appears at its colour with no animation. A changed target fades from
// the colour shown right now, so a fade interrupted midway continues without a jump. Entries for
// tables no longer shown are dropped.
void TablePlanBoard::retarget()
{
    const TablePlanColors colors = TablePlanColors::forPalette(qvtThemeAt(this));
    const qint64 now = m_clock.elapsed();
    QHash<qint64, Fade> next;
    for (const Tile &tile : std::as_const(m_tiles)) {
        const QColor target = tablePlanTableLook(tile.table, colors, m_blinkOn, true).stripFill;
        const auto it = m_fades.constFind(tile.table.id);
        if (it == m_fades.constEnd()) {
            next.insert(tile.table.id, Fade{target, target, now - TablePlanDrawing::fadeMs});
        } else if (it->to != target) {
            next.insert(tile.table.id, Fade{fadeNow(tile.table.id, it->to), target, now});
        } else {
            next.insert(tile.table.id, *it);
        }
    }
    m_fades = std::move(next);
    // The frame timer starts only while visible, and tick stops it once nothing animates.
    if (animating() && isVisible())
        m_frameTimer->start();
    update();
}

void TablePlanBoard::tick()
{
    update();
    if (!animating())
        m_frameTimer->stop();
}

void TablePlanBoard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTiles(painter);
}

namespace {

// The cache rebuilds a body only when this key changes. Anything that qvtPaintTablePlanTableBody
// starts to draw must be added here, or stale pictures stay on screen.
QString tablePlanTabBodyKey(const QVTTablePlanTable &t, const QRectF &box, qreal dpr, bool dark)
{
    QString key = u"%1|%2|%3|%4|%5x%6|%7|%8|%9"_s.arg(t.tableNumber.trimmed())
                      .arg(t.covers)
                      .arg(t.rotationDeg)
                      .arg(dpr)
                      .arg(box.width())
                      .arg(box.height())
                      .arg(t.status.label.trimmed(), t.status.tone)
                      .arg(dark);
    if (t.hasOrder()) {
        key += u"|o%1|%2|%3|%4|%5"_s.arg(t.order->labelOnPlan())
                   .arg(t.order->badge_has_covers)
                   .arg(t.order->status_paiement)
                   .arg(t.order->status_preparation)
                   .arg(t.order->status);
    }
    return key;
}

} // namespace

// Cached per table id in a member that the const paint path fills. The image is bodyPad wider on
// each side and a badge band taller, and the body is painted at (bodyPad, band) inside it.
const QImage &TablePlanBoard::bodyFor(const Tile &tile, const QRectF &box, qreal dpr,
                                      const TablePlanColors &colors) const
{
    const QString key = tablePlanTabBodyKey(tile.table, box, dpr, colors.dark);
    Body &body = m_bodies[tile.table.id];
    if (body.key != key || body.image.isNull()) {
        const QSize size(int(std::ceil((box.width() + 2 * bodyPad) * dpr)),
                         int(std::ceil((box.height() + TablePlanBoardLayout::badgeBand) * dpr)));
        body.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        body.image.setDevicePixelRatio(dpr);
        body.image.fill(Qt::transparent);
        QPainter painter(&body.image);
        TablePlanPaintOptions options;
        options.liveTones = true;
        qvtPaintTablePlanTableBody(painter,
                                   QRectF(bodyPad, TablePlanBoardLayout::badgeBand, box.width(), box.height()),
                                   tile.table, colors, options, this);
        body.key = key;
    }
    return body.image;
}

void TablePlanBoard::paintTiles(QPainter &painter) const
{
    const TablePlanColors colors = TablePlanColors::forPalette(qvtThemeAt(this));
    // 0.36 degrees per millisecond turns the busy spinner once per second.
    const qreal angle = std::fmod(m_clock.elapsed() * 0.36, 360.0);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const Tile &tile : std::as_const(m_tiles)) {
        // Whole pixels, so that the body is copied rather than resampled.
        const QPointF origin(std::round(tile.rect.left()), std::round(tile.rect.top()));
        // The table box starts one badge band below the rounded tile top, and its height leaves
        // the band out.
        const QRectF box(origin.x(), origin.y() + TablePlanBoardLayout::badgeBand, std::round(tile.rect.width()),
                         std::round(tile.rect.height()) - TablePlanBoardLayout::badgeBand);
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        // Drawn bodyPad to the left so the image's padding lines up with the box.
        painter.drawImage(QPointF(origin.x() - bodyPad, origin.y()), bodyFor(tile, box, dpr, colors));
        TablePlanPaintOptions options;
        options.blinkOn = m_blinkOn;
        options.liveTones = true;
        options.busy = tile.busy;
        options.busyAngle = angle;
        // The strip is repainted each frame over the cached body, with the colour at the current
        // point of its fade.
        options.stripFill = fadeNow(tile.table.id, tablePlanTableLook(tile.table, colors, m_blinkOn, true).stripFill);
        qvtPaintTablePlanTableStrip(painter, box, tile.table, colors, options, this);
    }
}

// Tiles are searched from last to first so the one painted on top wins. The badge is tested before
// the tile rect, and a badge hit counts as a tile tap.
std::pair<int, TablePlanBoard::Zone> TablePlanBoard::hit(const QPointF &pos) const
{
    for (int i = int(m_tiles.size()) - 1; i >= 0; --i) {
        if (badgeRect(i).contains(pos))
            return {i, Zone::Tile};
        if (!m_tiles[i].rect.contains(pos))
            continue;
        return {i, stripRect(i).contains(pos) ? Zone::Strip : Zone::Tile};
    }
    return {-1, Zone::None};
}

void TablePlanBoard::mousePressEvent(QMouseEvent *event)
{
    // Only a left press records a target. Any other button clears it.
    m_pressed = event->button() == Qt::LeftButton ? hit(event->position()) : std::pair{-1, Zone::None};
    QWidget::mousePressEvent(event);
}

void TablePlanBoard::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts only when the release lands on the same tile and the same zone as the press.
    const auto pressed = std::exchange(m_pressed, {-1, Zone::None});
    if (event->button() != Qt::LeftButton || pressed.first < 0 || hit(event->position()) != pressed)
        return;
    const Tile tile = m_tiles.value(pressed.first);
    // A strip tap on a busy tile is ignored. A strip with no available action falls through to an
    // ordinary tile tap.
    if (pressed.second == Zone::Strip) {
        if (tile.busy)
            return;
        if (tile.view.canMarkReady || tile.view.canMarkServed || tile.view.canMakeAvailable) {
            if (onStripTap)
                onStripTap(tile.table, tile.view);
            return;
        }
    }
    // m_tapsEnabled is off while an order is opening, which blocks a second opening.
    if (m_tapsEnabled && onTileTap)
        onTileTap(tile.table);
}

// ---- page ----------------------------------------------------------------------------------------

namespace {

// The plan's card: the card colour, corners of radius 12.
class TablePlanTabCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget with the theme surface colour.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qvtThemeAt(this).surface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The header with its 2 px rule in the plan outline colour.
class TablePlanTabHeader : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The 2 px rule is drawn along the bottom edge.
        painter.fillRect(QRectF(0, height() - 2, width(), 2), TablePlanColors::forPalette(qvtThemeAt(this)).outline);
    }
};

// "Configurer": 36 high, the settings icon (a ring while the editor is
// open), then the label.
class TablePlanConfigureButton : public TapWidget
{
public:
    explicit TablePlanConfigureButton(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"tablePlanConfigure"_s);
        setAccessibleName(u"Configurer"_s);
        setRippleRadius(9);
        setFixedHeight(36);
    }
    // Unchanged values return early, so repeated renders do not restart the spinner.
    void setBusy(bool busy)
    {
        if (busy == m_busy)
            return;
        m_busy = busy;
        setSpinning(busy);
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(qvtFontIn(this, 14, 500));
        // 12 px left pad, 16 px icon, 8 px gap, the label, then 14 px right pad.
        return QSize(int(std::ceil(12 + 16 + 8 + metrics.horizontalAdvance(u"Configurer"_s) + 14)), 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &palette = qvtThemeAt(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(TablePlanColors::forPalette(palette).outline, 1));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, 9, 9);
        // While busy, the ink drops to 38% opacity and a spinner replaces the settings icon.
        const QColor ink = m_busy ? qvtAlpha(palette.text, 0.38) : palette.text;
        const qreal cy = height() / 2.0;
        if (m_busy)
            paintSpinner(painter, QRectF(14, cy - 6, 12, 12), ink, 1.6);
        else
            qvtPaintIcon(painter, QRectF(12, cy - 8, 16, 16), u"settings"_s, ink);
        painter.setFont(qvtFontIn(this, 14, 500));
        painter.setPen(ink);
        painter.drawText(QRectF(36, 0, width() - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, u"Configurer"_s);
        paintRipple(painter, box);
    }

private:
    bool m_busy = false;
};

// Default openOrder when the config gives none, so the state can always await the callback.
QCoro::Task<> tablePlanTabNoOrder(qint64)
{
    co_return;
}

} // namespace

TablePlanTab::TablePlanTab(Config config, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"tablePlanTab"_s);
    // dialogContext goes through a QPointer, so it returns null once the tab is gone.
    QPointer<TablePlanTab> self(this);
    TablePlanTabState::Config stateConfig;
    stateConfig.client = config.client;
    stateConfig.openOrder = config.openOrder ? config.openOrder : tablePlanTabNoOrder;
    stateConfig.dialogContext = [self]() -> QWidget * { return self.data(); };
    m_state = new TablePlanTabState(std::move(stateConfig), this);
    // The outer layout must exist before buildViews, which adds the stack to layout().
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildViews();

    connect(m_state, &TablePlanTabState::changed, this, &TablePlanTab::render);
    // A blink updates only the board, not the whole page.
    connect(m_state, &TablePlanTabState::blinked, this, [this] { m_board->setBlinkOn(m_state->blinkOn); });
    // Renders once so the stack shows a page before any load has started.
    render();
    if (config.autoStart)
        m_state->start();
}

TablePlanTab::~TablePlanTab()
{
    // Stops the state's loops and timers before the child state is deleted with the tab.
    m_state->stop();
}

// Builds the stack with the current palette; restyleViews calls this again to apply a new theme.
// Page indexes 0, 1 and 2 must match the ones render selects.
void TablePlanTab::buildViews()
{
    QPointer<TablePlanTab> self(this);
    const ThemePalette &palette = qvtThemeAt(this);
    const TablePlanColors colors = TablePlanColors::forPalette(palette);

    m_stack = new QStackedWidget(this);
    layout()->addWidget(m_stack);

    // 0: the first load.
    auto *loadingPage = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ProgressRing(28, 3, loadingPage), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(loadingPage);

    // 1: a failed first load.
    auto *errorPage = new QWidget(m_stack);
    auto *errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(10, 10, 10, 10);
    auto *errorCard = new TablePlanTabCard(errorPage);
    auto *errorCardLayout = new QVBoxLayout(errorCard);
    errorCardLayout->setContentsMargins(20, 20, 20, 20);
    errorCardLayout->setSpacing(14);
    m_errorLabel = new QLabel(errorCard);
    m_errorLabel->setObjectName(u"tablePlanError"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setFont(qvtFontIn(this, 15, 400));
    m_errorLabel->setStyleSheet(u"color: %1;"_s.arg(palette.textMuted.name(QColor::HexArgb)));
    errorCardLayout->addWidget(m_errorLabel);
    auto *retry = new SignInButton(u"Réessayer"_s, errorCard);
    retry->setObjectName(u"tablePlanRetry"_s);
    retry->setTapAction([self] {
        if (self)
            qvtLaunch(self->m_state->refresh(false), "Plan de tables");
    });
    m_retry = retry;
    errorCardLayout->addWidget(retry);
    errorLayout->addWidget(errorCard);
    errorLayout->addStretch(1);
    m_stack->addWidget(errorPage);

    // 2: the plan.
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(u"tablePlanScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder has no parent until setWidget reparents it to the scroll area.
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(10, 10, 10, 10);
    auto *card = new TablePlanTabCard(holder);
    card->setObjectName(u"tablePlanCard"_s);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    auto *header = new TablePlanTabHeader(card);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 12, 14, 12);
    headerLayout->setSpacing(6);
    qvtTablePlanTitles(headerLayout, header, {.size = 24, .weight = 700, .lineHeight = 1.05},
                       u"Statut des commandes en temps-réel"_s, 13);
    m_refresh = new TablePlanIconButton(u"refresh-cw"_s, 36, 18, 9, header);
    m_refresh->setObjectName(u"tablePlanRefresh"_s);
    m_refresh->setAccessibleName(u"Actualiser"_s);
    m_refresh->setOnTap([self] {
        if (self)
            qvtLaunch(self->m_state->refresh(false), "Plan de tables");
    });
    headerLayout->addWidget(m_refresh, 0, Qt::AlignVCenter);
    auto *configure = new TablePlanConfigureButton(header);
    configure->setTapAction([self] {
        if (self)
            qvtLaunch(self->m_state->openConfigModal(), "Plan de tables");
    });
    m_configure = configure;
    headerLayout->addWidget(m_configure, 0, Qt::AlignVCenter);
    cardLayout->addWidget(header);

    m_zoneButtons = new TablePlanZoneButtons({}, 0, [self](qint64 id) {
        if (self)
            self->m_state->selectZone(id);
    }, card);
    QWidget *zoneHolder = qvtTablePlanRow(m_zoneButtons, 14, card);
    zoneHolder->setObjectName(u"tablePlanZoneRow"_s);
    cardLayout->addWidget(zoneHolder);

    m_banner = qvtTablePlanBanner(colors, card);
    m_banner->setObjectName(u"tablePlanBanner"_s);
    QWidget *bannerHolder = qvtTablePlanRow(m_banner, 14, card);
    bannerHolder->setObjectName(u"tablePlanBannerRow"_s);
    cardLayout->addWidget(bannerHolder);

    m_boardScroll = new QScrollArea(card);
    m_boardScroll->setObjectName(u"tablePlanBoardScroll"_s);
    m_boardScroll->setFrameShape(QFrame::NoFrame);
    // The board is sized by layoutBoard, not by the scroll area. The board scroll is fixed to the
    // board's height, so only horizontal scrolling occurs, and only in compact mode.
    m_boardScroll->setWidgetResizable(false);
    m_boardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_boardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_boardScroll->viewport()->setAutoFillBackground(false);
    m_board = new TablePlanBoard;
    m_board->onTileTap = [self](const QVTTablePlanTable &table) {
        if (self)
            qvtLaunch(self->m_state->openTableOrder(table), "Plan de tables");
    };
    m_board->onStripTap = [self](const QVTTablePlanTable &, const TablePlanStatusView &view) {
        if (!self)
            return;
        if (view.canMarkReady)
            qvtLaunch(self->m_state->markOrderStatus(view.orderId, true), "Plan de tables");
        else if (view.canMarkServed)
            qvtLaunch(self->m_state->markOrderStatus(view.orderId, false), "Plan de tables");
        else if (view.canMakeAvailable)
            qvtLaunch(self->m_state->markOrderAvailable(view.orderId), "Plan de tables");
    };
    m_boardScroll->setWidget(m_board);
    // Width changes of the board scroll relayout the board through eventFilter.
    m_boardScroll->installEventFilter(this);
    cardLayout->addWidget(m_boardScroll);

    m_empty = new QLabel(u"Aucune table configurée."_s, card);
    m_empty->setObjectName(u"tablePlanEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(260);
    m_empty->setFont(qvtFontIn(this, 14, 400));
    m_empty->setStyleSheet(u"color: %1;"_s.arg(palette.textMuted.name(QColor::HexArgb)));
    cardLayout->addWidget(m_empty);

    holderLayout->addWidget(card);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    m_stack->addWidget(scroll);
}

// Rebuilds every view for a new theme, keeping the vertical scroll position. Nothing is rebuilt
// while loading, and the result tells the caller so. deleteLater lets the old widgets finish any
// event in progress.
bool TablePlanTab::restyleViews()
{
    if (shows() == Shows::Loading)
        return false;
    auto *oldScroll = m_stack->findChild<QScrollArea *>(u"tablePlanScroll"_s);
    const int place = oldScroll ? oldScroll->verticalScrollBar()->value() : 0;
    layout()->removeWidget(m_stack);
    m_stack->hide();
    m_stack->deleteLater();
    buildViews();
    render();
    qvtRestoreScrollPlace(m_stack->findChild<QScrollArea *>(u"tablePlanScroll"_s), place);
    return true;
}

TablePlanTab::Shows TablePlanTab::shows() const
{
    // The loading page appears only before the first load while there are no tables.
    if (m_state->firstLoad && m_state->tables.isEmpty())
        return Shows::Loading;
    // The error page needs an error and no tables, so a failed reload of a shown plan keeps the
    // plan on screen.
    if (!m_state->error.isEmpty() && m_state->tables.isEmpty())
        return Shows::Error;
    return Shows::Plan;
}

void TablePlanTab::render()
{
    const TablePlanTabState &s = *m_state;
    switch (shows()) {
    case Shows::Loading:
        m_stack->setCurrentIndex(0);
        return;
    case Shows::Error:
        m_errorLabel->setText(s.error);
        m_stack->setCurrentIndex(1);
        return;
    case Shows::Plan:
        m_stack->setCurrentIndex(2);
        break;
    }
    // The refresh button is inactive while a visible load runs.
    m_refresh->setActive(!s.loading);
    m_configure->setVisible(bool(qvtTablePlanEditorOpener()));
    static_cast<TablePlanConfigureButton *>(m_configure)->setBusy(s.editorOpen);
    // Removing the tap action while the editor is open blocks a second editor. It is restored once
    // editorOpen clears.
    if (s.editorOpen)
        m_configure->setTapAction({});
    else if (!m_configure->hasTapAction()) {
        QPointer<TablePlanTab> self(this);
        m_configure->setTapAction([self] {
            if (self)
                qvtLaunch(self->m_state->openConfigModal(), "Plan de tables");
        });
    }
    m_zoneButtons->setZones(s.zones, s.selectedZoneId);
    // The zone row shows only when there is more than one zone.
    m_zoneButtons->parentWidget()->setVisible(s.zones.size() > 1);
    const QString message = s.actionMessage.trimmed();
    m_banner->setText(message);
    m_banner->parentWidget()->setVisible(!message.isEmpty());
    const bool hasTables = s.hasTablesInSelectedZone();
    m_boardScroll->setVisible(hasTables);
    m_empty->setVisible(!hasTables);
    m_board->setBlinkOn(s.blinkOn);
    // Taps are blocked while an order is opening.
    m_board->setTapsEnabled(!s.openingOrder);
    layoutBoard();
}

void TablePlanTab::layoutBoard()
{
    const TablePlanTabState &s = *m_state;
    const bool compact = qvtIsPhone(this);
    // The width floor of 1 keeps the layout valid before the scroll area has a size.
    const double available = std::max(1, m_boardScroll->width());
    const TablePlanBoardLayout layout = tablePlanBoardLayout(s.tables, s.selectedZoneId, available, compact);
    QList<TablePlanBoard::Tile> tiles;
    tiles.reserve(layout.indexes.size());
    for (int k = 0; k < layout.indexes.size(); ++k) {
        TablePlanBoard::Tile tile;
        tile.table = s.tables[layout.indexes[k]];
        tile.view = TablePlanTabState::statusView(tile.table);
        tile.rect = layout.tiles[k];
        tile.busy = s.stripBusy(tile.view);
        tiles.append(std::move(tile));
    }
    m_board->setTiles(std::move(tiles), layout.size);
    const QSize size(int(std::ceil(layout.size.width())), int(std::ceil(layout.size.height())));
    m_board->setFixedSize(size);
    // When a phone board is wider than the view, the scrollbar's height is added so the horizontal
    // scrollbar does not cover the tiles.
    const bool scrolls = compact && size.width() > available;
    m_boardScroll->setFixedHeight(size.height() + (scrolls ? m_boardScroll->horizontalScrollBar()->sizeHint().height() : 0));
}

void TablePlanTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Relayouts only while the plan page is shown, because the board is hidden otherwise.
    if (shows() == Shows::Plan)
        layoutBoard();
}

bool TablePlanTab::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes of the board scroll change the available width, so the board is laid out again.
    if (watched == m_boardScroll && event->type() == QEvent::Resize && shows() == Shows::Plan)
        layoutBoard();
    return QWidget::eventFilter(watched, event);
}
