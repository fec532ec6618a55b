// The delivery map's state: the live snapshot and how it stays fresh, the
// geocoding of delivery points the backend lacks, the live driver rules, and
// the assignment panel's operations.

#include "kitchen/delivery_map_tab.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/palette.h"
#include "client/wait_latch.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"
#include "kitchen/delivery_map_service.h"
#include "kitchen/mobile_api_client_delivery_map.h"
#include "platform/task_launch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fallback texts for when a backend failure carries no message of its own. The load text is shown
// by visible refreshes; the assign and reorder texts are shown as notices by the panel's
// operations.
const QString deliveryMapLoadFailure = u"Chargement carte livraison impossible."_s;
const QString deliveryMapAssignFailure = u"Assignation impossible."_s;
const QString deliveryMapReorderFailure = u"Réorganisation impossible."_s;

// Keeps the backend's text unless it is blank once trimmed. The text is returned untrimmed: "
// Refusé " stays as is, while "   " gives the fallback.
QString deliveryMapMessage(const QString &message, const QString &fallback)
{
    return message.trimmed().isEmpty() ? fallback : message;
}

// Thrown when the client pointer has gone null. The same catch blocks that handle backend failures
// catch it, so the user sees the operation's usual failure text.
QVTApiException deliveryMapNoClient()
{
    return qvtClientClosedFailure();
}

// An address is only sent to geocoding when it is non-blank once trimmed and is not the single
// character "0".
bool deliveryMapGeocodable(const QString &address)
{
    const QString trimmed = address.trimmed();
    return !trimmed.isEmpty() && trimmed != "0"_L1;
}

// A retry pause that ends with the page, so a closed page leaves no loop behind.
QCoro::Task<> deliveryMapPause(QObject *page, std::chrono::milliseconds delay)
{
    co_await qvtPauseWhileAlive(page, delay);
}

} // namespace

// pauseFor defaults to a pause tied to this state's lifetime. Tests replace it before start(). The
// client may already be null; each operation checks it before use.
DeliveryMapTabState::DeliveryMapTabState(QPointer<QVTMobileApiClient> client, QObject *parent)
    : QObject(parent)
    , pauseFor([this](std::chrono::milliseconds delay) { return deliveryMapPause(this, delay); })
    , m_client(std::move(client))
{
}

// Goes through dispose() so that a state destroyed without an explicit close still bumps the route
// generation and stops the loop flag. dispose() returns at once if it already ran.
DeliveryMapTabState::~DeliveryMapTabState()
{
    dispose();
}

// ---- lifecycle ----------------------------------------------------------------------

void DeliveryMapTabState::start()
{
    // Runs at most once. m_disposed is never reset, so a closed state can never be started again.
    if (m_started || m_disposed)
        return;
    m_started = true;
    // The first load is not silent: it clears the error, and a failure shows the error page and a
    // notice.
    qvtLaunch(refresh(false), "chargement de la carte");
    m_refreshTimer = new QTimer(this);
    // The period is read only here. Changing refreshPeriod after start() does not affect the
    // running timer.
    m_refreshTimer->setInterval(refreshPeriod);
    // Timer refreshes are silent: a failed one keeps the last snapshot and says nothing.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { qvtLaunch(refresh(true), "carte"); });
    m_refreshTimer->start();
    // Set before the launch because eventsLoop's while condition tests this flag on entry.
    eventsLoopRunning = true;
    qvtLaunch(eventsLoop(), "temps réel de la carte");
    // m_started is already true, so isOpen() holds and the first route rebuild runs on whatever
    // data the state holds now.
    dependenciesChanged();
}

void DeliveryMapTabState::dispose()
{
    if (m_disposed)
        return;
    // Set first: from here isOpen() is false, so every coroutine that checks isOpen() after an
    // await drops its result.
    m_disposed = true;
    if (m_refreshTimer)
        m_refreshTimer->stop();
    // Any rebuildRoutesAsync still in flight compares its generation before storing lines, so this
    // bump discards its result.
    ++routeGeneration;
    // The loop sees this at its next check, which comes after its current long-poll wait returns.
    eventsLoopRunning = false;
}

bool DeliveryMapTabState::refreshTimerActive() const
{
    // False before start() (no timer yet) and after dispose() (timer stopped).
    return m_refreshTimer && m_refreshTimer->isActive();
}

void DeliveryMapTabState::dependenciesChanged()
{
    // Theme changes before start() or after dispose() launch nothing.
    if (isOpen())
        qvtLaunch(rebuildRoutesAsync(), "itinéraires");
}

void DeliveryMapTabState::touch()
{
    // The revision only grows, so the screen can tell whether anything changed since its last
    // render.
    ++m_revision;
    Q_EMIT changed();
}

void DeliveryMapTabState::showNotice(const QString &message)
{
    // Notices are anchored on the screen widget when one is set, otherwise on the state object
    // itself.
    qvtShowNoticeFromSnackBar(context ? static_cast<QObject *>(context.data()) : this, message);
}

QHash<QString, QVTGeoPoint> &DeliveryMapTabState::addressCoordsCache()
{
    // A function-local static: one cache shared by every state, created on first use, never
    // emptied.
    static QHash<QString, QVTGeoPoint> cache;
    return cache;
}

// ---- live data ----------------------------------------------------------------------

QCoro::Task<> DeliveryMapTabState::refresh(bool silent)
{
    // The state can be destroyed during any co_await. Each later access is preceded by a check on
    // self.
    QPointer self(this);
    // A visible refresh clears the old error and forgets the last fit, so the next snapshot refits
    // the camera.
    if (!silent && isOpen()) {
        error.clear();
        lastFitSignature.clear();
        touch();
    }
    std::optional<QVTDeliveryMapResult> snapshot;
    QString failure;
    try {
        if (!m_client)
            throw deliveryMapNoClient();
        auto pending = fetchDeliveryMapLive(*m_client);
        snapshot = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        // The backend's message is kept when it is not blank.
        failure = deliveryMapMessage(e.message, deliveryMapLoadFailure);
    } catch (...) {
        failure = deliveryMapLoadFailure;
    }
    // A closed or destroyed state drops the result, whether success or failure.
    if (!self || !isOpen())
        co_return;
    // No snapshot means the fetch threw and failure holds the text.
    if (!snapshot) {
        if (silent)
            co_return; // the previous snapshot stays, nothing is said
        // Only a visible refresh reports a failure. The previous orders and drivers remain in the
        // fields.
        loading = false;
        error = failure;
        touch();
        showNotice(failure);
        co_return;
    }
    // Merged before being assigned, because mergeOrderCoordinates reads the current orders to
    // carry their points over.
    orders = mergeOrderCoordinates(snapshot->orders);
    liveDrivers = snapshot->drivers;
    driverPool = snapshot->driversPool;
    loading = false;
    error.clear();
    touch();
    // Silent refreshes fit only while no fit has yet succeeded, for example when the map was not
    // ready at the first load.
    if (!silent || lastFitSignature.isEmpty())
        scheduleMapFit(false);
    // Both run without being awaited. Geocoding refits only when it was started by a visible
    // refresh.
    qvtLaunch(rebuildRoutesAsync(), "itinéraires");
    qvtLaunch(resolveMissingOrderCoordinates(!silent), "géocodage");
}

QCoro::Task<> DeliveryMapTabState::eventsLoop()
{
    QPointer self(this);
    // A second call returns at once while a loop is active. The scope guard below clears the flag
    // on every exit.
    if (m_eventsLoopActive)
        co_return; // one loop per page
    m_eventsLoopActive = true;
    // Clears the flag on every way out while the state lives.
    const auto ended = qScopeGuard([self] {
        if (self)
            self->m_eventsLoopActive = false;
    });
    // Rechecked after each turn. dispose() clears eventsLoopRunning, and the destructor runs
    // dispose().
    while (self && isOpen() && eventsLoopRunning) {
        bool failed = false;
        try {
            if (!m_client)
                throw deliveryMapNoClient();
            // A long poll that waits up to eventsWaitSeconds for the next event after
            // eventsCursor.
            auto pending = m_client->waitForOrdersEvent(eventsCursor, eventsWaitSeconds, this);
            const QVTRealtimeEvent event = co_await std::move(pending);
            // The wait may end after the page closed; nothing further is done then.
            if (!self || !isOpen() || !eventsLoopRunning)
                co_return;
            // The cursor advances only when the event carries a non-blank one; otherwise the next
            // poll reuses the old cursor.
            const QString cursor = qvtString(event.payload.value("cursor"_L1));
            if (!cursor.isEmpty())
                eventsCursor = cursor;
            // Types are compared trimmed and lowercased, so " Snapshot " matches. Any other type
            // only moves the cursor.
            const QString type = event.type.trimmed().toLower();
            if (type == "orders_changed"_L1 || type == "snapshot"_L1 || type == "hello"_L1) {
                ++m_eventsRefreshCount;
                // Awaited so that the next poll starts only after the reload. refresh() catches
                // its own failures.
                auto reload = refresh(true);
                co_await std::move(reload);
            }
        } catch (...) {
            // Any failure, including a null client, leads to a pause before the next turn. Without
            // the pause, a failing call would repeat with no delay.
            failed = true;
        }
        // After a successful turn the next poll starts immediately.
        if (!self)
            co_return;
        if (failed) {
            auto pause = pauseFor(eventsRetryDelay);
            co_await std::move(pause);
        }
    }
}

// A fresh order gets a point from the first of three sources: its own coordinates, the same id's
// point in the current list, or the address cache. This keeps geocoded points across the 3 s
// refreshes, whose snapshots lack them again.
QList<QVTDeliveryMapOrder> DeliveryMapTabState::mergeOrderCoordinates(const QList<QVTDeliveryMapOrder> &fresh) const
{
    // An empty snapshot is returned as it is.
    if (fresh.isEmpty())
        return fresh;
    // The pointers refer into `orders`, which this const call does not change. When ids repeat,
    // the first order with that id is used.
    QHash<qint64, const QVTDeliveryMapOrder *> current;
    for (const QVTDeliveryMapOrder &o : orders) {
        if (!current.contains(o.id))
            current.insert(o.id, &o);
    }
    const QHash<QString, QVTGeoPoint> &cache = addressCoordsCache();
    QList<QVTDeliveryMapOrder> out;
    out.reserve(fresh.size());
    for (const QVTDeliveryMapOrder &o : fresh) {
        if (o.hasCoordinates()) {
            out.append(o);
            continue;
        }
        const QVTDeliveryMapOrder *known = current.value(o.id);
        if (known && known->hasCoordinates()) {
            out.append(o.copyWith({.deliveryLat = known->deliveryLat, .deliveryLng = known->deliveryLng}));
            continue;
        }
        // The cache key is the trimmed address, so " 3 rue A " finds the entry stored for "3 rue
        // A".
        const auto cached = cache.constFind(o.address.trimmed());
        if (cached != cache.constEnd())
            out.append(o.copyWith({.deliveryLat = cached->lat, .deliveryLng = cached->lng}));
        else
            out.append(o);
    }
    return out;
}

QCoro::Task<> DeliveryMapTabState::resolveMissingOrderCoordinates(bool fitWhenResolved)
{
    QPointer self(this);
    QList<QVTDeliveryMapOrder> candidates;
    // The candidate list is fixed here, capped at maxGeocodePerPass. Cache hits count toward that
    // cap.
    for (const QVTDeliveryMapOrder &o : std::as_const(orders)) {
        if (candidates.size() >= maxGeocodePerPass)
            break;
        if (!o.hasCoordinates() && deliveryMapGeocodable(o.address))
            candidates.append(o);
    }
    if (candidates.isEmpty())
        co_return;
    // Points are written into a copy of the list. That copy replaces orders only if at least one
    // point was found.
    QList<QVTDeliveryMapOrder> working = orders;
    bool changedAny = false;
    for (const QVTDeliveryMapOrder &candidate : std::as_const(candidates)) {
        const QString address = candidate.address.trimmed();
        if (!deliveryMapGeocodable(address))
            continue;
        std::optional<QVTGeoPoint> point;
        const auto cached = addressCoordsCache().constFind(address);
        if (cached != addressCoordsCache().constEnd()) {
            point = *cached;
        } else {
            auto pending = geocodeAddressViaMapbox(address);
            point = co_await std::move(pending);
            // Checked after every network wait, so closing the page stops the pass between two
            // addresses.
            if (!self || !isOpen())
                co_return;
            // Only successes are stored, so an address that failed is tried again on the next
            // pass.
            if (point)
                addressCoordsCache().insert(address, *point);
        }
        if (!point)
            continue;
        // An order that already has a point in the copy is skipped. This happens when an earlier
        // candidate with the same id was filled in this pass.
        const auto it = std::find_if(working.begin(), working.end(),
                                     [&candidate](const QVTDeliveryMapOrder &o) { return o.id == candidate.id; });
        if (it == working.end() || it->hasCoordinates())
            continue;
        *it = it->copyWith({.deliveryLat = point->lat, .deliveryLng = point->lng});
        changedAny = true;
    }
    // When nothing was found there is no touch, no fit and no route rebuild.
    if (!self || !changedAny || !isOpen())
        co_return;
    orders = working;
    touch();
    // A forced fit also runs when the point set's signature equals the last one stored.
    if (fitWhenResolved)
        scheduleMapFit(true);
    qvtLaunch(rebuildRoutesAsync(), "itinéraires");
}

QCoro::Task<std::optional<QVTGeoPoint>> DeliveryMapTabState::geocodeAddressViaMapbox(QString address)
{
    // With no usable address no request is made, and the address is not cached.
    const std::optional<QUrl> url = qvtGeocodingUrl(address);
    if (!url)
        co_return std::nullopt;
    // The connect and response limits come from the seams that tests shorten.
    auto pending = qvtMapServiceGet(*url, geocodeConnectLimit, geocodeResponseLimit);
    const std::optional<QVTMapServiceReply> reply = co_await std::move(pending);
    // No reply counts as no point, so it is not cached and is retried on the next pass.
    if (!reply)
        co_return std::nullopt;
    co_return qvtGeocodingPointFromReply(*reply);
}

std::optional<QVTDeliveryMapLiveDriver> DeliveryMapTabState::latestDriverForOrderId(qint64 orderId) const
{
    // Ids below 1 never match a driver.
    if (orderId < 1)
        return std::nullopt;
    std::optional<QVTDeliveryMapLiveDriver> best;
    for (const QVTDeliveryMapLiveDriver &d : liveDrivers) {
        if (d.orderId != orderId || !d.hasCoordinates())
            continue;
        // The smallest ageSeconds wins, and a tie keeps the earlier one: ages 12, 4, 4 give the
        // first driver with age 4.
        if (!best || d.ageSeconds < best->ageSeconds)
            best = d;
    }
    return best;
}

QList<QVTDeliveryMapLiveDriver> DeliveryMapTabState::uniqueLiveDrivers() const
{
    // One position per key: "u:<user>" when the user id is 1 or more, else "o:<order>". Entries
    // with neither, or with no coordinates, are dropped. For two "u:5" entries aged 30 then 10,
    // the age-10 entry takes the first one's place.
    QList<QVTDeliveryMapLiveDriver> kept;
    QHash<QString, qsizetype> indexByKey;
    for (const QVTDeliveryMapLiveDriver &d : liveDrivers) {
        if (!d.hasCoordinates())
            continue;
        QString key;
        if (d.driverUserId >= 1)
            key = "u:"_L1 + QString::number(d.driverUserId);
        else if (d.orderId >= 1)
            key = "o:"_L1 + QString::number(d.orderId);
        else
            continue;
        const auto it = indexByKey.constFind(key);
        if (it == indexByKey.constEnd()) {
            // The index is stored so that a fresher duplicate replaces the entry in place, keeping
            // first-seen order.
            indexByKey.insert(key, kept.size());
            kept.append(d);
        } else if (d.ageSeconds < kept.at(*it).ageSeconds) {
            kept[*it] = d;
        }
    }
    return kept;
}

// ---- map (camera and routes) ------------------------------------------------------------

void DeliveryMapTabState::mapBecameReady()
{
    // Forced, because scheduleMapFit does nothing while the map is not ready, so no earlier fit
    // could have run.
    mapReady = true;
    scheduleMapFit(true);
}

void DeliveryMapTabState::togglePanel()
{
    // Forced, because the padding changes with the panel while the point set, and so the
    // signature, stays the same.
    panelCollapsed = !panelCollapsed;
    touch();
    scheduleMapFit(true);
}

QString DeliveryMapTabState::orderTooltipText(const QVTDeliveryMapOrder &order)
{
    // Lines in order: "#reference", customer, address, "Livreur: name". Blank parts are skipped,
    // so an order with all parts blank gives an empty text.
    QStringList parts;
    const QString reference = order.reference.trimmed();
    if (!reference.isEmpty())
        parts << u"#"_s + reference;
    for (const QString &part : {order.customer.trimmed(), order.address.trimmed()}) {
        if (!part.isEmpty())
            parts << part;
    }
    const QString driver = order.assignedDriverName.trimmed();
    if (!driver.isEmpty())
        parts << u"Livreur: "_s + driver;
    return parts.join(u'\n');
}

// Only the order's own coordinates, with no fallback to a driver position. Route stops use this.
std::optional<QVTGeoPoint> DeliveryMapTabState::deliveryPoint(const QVTDeliveryMapOrder &order)
{
    if (!order.hasCoordinates())
        return std::nullopt;
    return QVTGeoPoint{order.deliveryLat, order.deliveryLng};
}

// An order without a delivery point is placed at the freshest driver position linked to its id.
std::optional<QVTGeoPoint> DeliveryMapTabState::orderPoint(const QVTDeliveryMapOrder &order) const
{
    if (order.hasCoordinates())
        return QVTGeoPoint{order.deliveryLat, order.deliveryLng};
    const std::optional<QVTDeliveryMapLiveDriver> driver = latestDriverForOrderId(order.id);
    if (driver && driver->hasCoordinates())
        return driver->point();
    return std::nullopt;
}

// The set the camera fits: every order that has a point, plus one position per unique driver.
QList<QVTGeoPoint> DeliveryMapTabState::visibleMapPoints() const
{
    QList<QVTGeoPoint> points;
    for (const QVTDeliveryMapOrder &o : orders) {
        if (const auto p = orderPoint(o))
            points.append(*p);
    }
    for (const QVTDeliveryMapLiveDriver &d : uniqueLiveDrivers()) {
        if (d.hasCoordinates())
            points.append(d.point());
    }
    return points;
}

QString DeliveryMapTabState::fitSignatureFor(const QList<QVTGeoPoint> &points)
{
    // The count comes first, then each point at 5 decimals; 48.856614 becomes "48.85661".
    // Movements below that rounding do not change the signature, so they trigger no refit.
    QStringList parts{QString::number(points.size())};
    for (const QVTGeoPoint &p : points)
        parts << QString::number(p.lat, 'f', 5) + u',' + QString::number(p.lng, 'f', 5);
    return parts.join(u';');
}

QMargins DeliveryMapTabState::mapFitPadding() const
{
    // With the panel hidden, every side gets the same padding.
    if (panelCollapsed)
        return {56, 56, 56, 56};
    // The window width comes from the seam, else from the context widget. A zero width falls back
    // to 390.
    QSizeF window = windowSize ? windowSize() : (context ? qvtWindowSize(context) : QSizeF());
    const double v = window.width() > 0 ? window.width() : 390.0;
    const bool phone = phoneLayout ? phoneLayout() : (context && qvtIsPhone(context));
    // Room for the panel on the right. Phone: min(max(v−20, 0), 318) + 20, so v = 390 gives 318 +
    // 20 = 338. Wide: clamp(0.3·v, 286, 318) + 24, so v = 1000 gives 300 + 24 = 324.
    const int right = phone ? int(std::min(std::max(v - 20.0, 0.0), 318.0)) + 20
                            : int(std::clamp(v * 0.3, 286.0, 318.0)) + 24;
    return {56, 56, right, 56};
}

void DeliveryMapTabState::scheduleMapFit(bool force)
{
    // Nothing is queued before the map is ready; mapBecameReady() forces a fit once it is.
    if (!isOpen() || !mapReady)
        return;
    QPointer self(this);
    // After the next frame: the layout has settled by then.
    QTimer::singleShot(0, this, [self, force] {
        if (!self || !self->isOpen() || !self->mapReady)
            return;
        const QList<QVTGeoPoint> points = self->visibleMapPoints();
        if (points.isEmpty())
            return;
        const QString signature = fitSignatureFor(points);
        // An unforced fit is skipped when the same points were fitted last time.
        if (!force && signature == self->lastFitSignature)
            return;
        QList<TileMapCoordinate> coordinates;
        for (const QVTGeoPoint &p : points)
            coordinates.append(TileMapCoordinate{p.lat, p.lng});
        // A missing controller counts as a failed fit.
        if (!self->mapController || !self->mapController->fitBounds(coordinates, self->mapFitPadding(), 14))
            return; // a failed fit stores nothing: the next one tries again
        ++self->m_fitCount;
        self->lastFitSignature = signature;
    });
}

// One job per unique driver, listing the driver's assigned orders (by user id) or its single order
// (by order id). Drivers whose orders have no delivery point get no job, so each job holds the
// position plus at least one stop.
QList<DeliveryMapRouteJob> DeliveryMapTabState::buildRouteJobs() const
{
    QList<DeliveryMapRouteJob> jobs;
    for (const QVTDeliveryMapLiveDriver &d : uniqueLiveDrivers()) {
        QList<QVTDeliveryMapOrder> mine;
        if (d.driverUserId >= 1) {
            mine = ordersForDriver(d.driverUserId);
        } else if (d.orderId >= 1) {
            for (const QVTDeliveryMapOrder &o : orders) {
                if (o.id == d.orderId)
                    mine.append(o);
            }
        }
        QList<QVTGeoPoint> stops;
        QHash<QString, qsizetype> placeOf;
        for (const QVTDeliveryMapOrder &o : std::as_const(mine)) {
            const auto p = deliveryPoint(o);
            if (!p)
                continue;
            // Stops are matched at 6 decimals, so two orders at the same spot give one stop.
            const QString key = QString::number(p->lat, 'f', 6) + u',' + QString::number(p->lng, 'f', 6);
            const auto seen = placeOf.constFind(key);
            if (seen != placeOf.constEnd()) {
                stops[*seen] = *p; // the first one's place, the last one's point
                continue;
            }
            placeOf.insert(key, stops.size());
            stops.append(*p);
        }
        if (stops.isEmpty())
            continue;
        DeliveryMapRouteJob job;
        // The key is built the same way as uniqueLiveDrivers' key.
        job.key = d.driverUserId >= 1 ? u"u:"_s + QString::number(d.driverUserId) : u"o:"_s + QString::number(d.orderId);
        job.points.append(d.point());
        // The position plus at most maxRoutePoints − 1 = 23 stops. Stops beyond the 23rd are not
        // drawn.
        job.points.append(stops.mid(0, maxRoutePoints - 1));
        jobs.append(job);
    }
    return jobs;
}

QColor DeliveryMapTabState::routeColor()
{
    // The theme is read on each call, so a rebuild after dependenciesChanged() picks up the new
    // colour.
    return qvtTheme().isDark() ? QColor(Qt::white) : QColor(QvtPalette::navy);
}

QCoro::Task<> DeliveryMapTabState::rebuildRoutesAsync()
{
    QPointer self(this);
    if (!isOpen())
        co_return;
    const QList<DeliveryMapRouteJob> jobs = buildRouteJobs();
    // The generation is taken after the jobs are built. Any later rebuild or dispose() changes it.
    const int generation = ++routeGeneration;
    // No jobs clears the lines at once, with no request.
    if (jobs.isEmpty()) {
        routePolylines.clear();
        touch();
        co_return;
    }
    // One colour, at 0.82 opacity, for every line of this rebuild.
    const QColor color = qvtAlpha(routeColor(), 0.82);
    // Every job's request goes out now; the answers are gathered in order.
    std::vector<QCoro::Task<std::optional<QList<QVTGeoPoint>>>> pending;
    pending.reserve(jobs.size());
    for (const DeliveryMapRouteJob &job : jobs) {
        if (job.points.size() < 2)
            pending.push_back([]() -> QCoro::Task<std::optional<QList<QVTGeoPoint>>> { co_return std::nullopt; }());
        else
            pending.push_back(fetchOptimizedTripPoints(job.points));
    }
    QList<DeliveryMapPolyline> lines;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // Answers are awaited in job order, so the lines follow the jobs' order.
        std::optional<QList<QVTGeoPoint>> road = co_await std::move(pending[size_t(i)]);
        if (!self)
            co_return;
        if (jobs.at(i).points.size() < 2)
            continue;
        // The road geometry is used when it has at least two points; otherwise the line is drawn
        // straight through the job's points, so a failed request still draws the tour.
        lines.append(DeliveryMapPolyline{road && road->size() > 1 ? *road : jobs.at(i).points, color});
    }
    if (!self || !isOpen() || generation != routeGeneration)
        co_return; // overtaken by a newer rebuild, or the page closed
    routePolylines = lines;
    touch();
}

QCoro::Task<std::optional<QList<QVTGeoPoint>>> DeliveryMapTabState::fetchOptimizedTripPoints(QList<QVTGeoPoint> points)
{
    // Fewer than two points makes no request.
    if (points.size() < 2)
        co_return std::nullopt;
    const std::optional<QUrl> url = qvtDirectionsUrl(points);
    if (!url)
        co_return std::nullopt;
    auto pending = qvtMapServiceGet(*url, routeConnectLimit, routeResponseLimit);
    const std::optional<QVTMapServiceReply> reply = co_await std::move(pending);
    if (!reply)
        co_return std::nullopt;
    co_return qvtDirectionsPointsFromReply(reply->status, reply->body);
}

int qvtDeliveryMapPhonePanelWidth(double availableWidth)
{
    // availableWidth 390: max(358, 240) − 20 = 338, then min with 318 gives 318. availableWidth
    // 200: max(168, 240) − 20 = 220.
    return int(std::min(std::max(availableWidth - 32.0, 240.0) - 20.0, 318.0));
}

int qvtDeliveryMapWidePanelWidth(double availableWidth)
{
    // 1000 gives 300; 800 gives 240, which is raised to 286; 1200 gives 360, which is lowered to
    // 318.
    return int(std::clamp(availableWidth * 0.3, 286.0, 318.0));
}

QString qvtDeliveryMapCoordinateText(double value)
{
    // The shortest text that reads back as the same double: 48.8566 stays "48.8566", 2 becomes
    // "2". Exponent forms such as "1e-07" get no ".0".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += ".0"_L1;
    return text;
}

std::optional<QUrl> qvtDirectionsUrl(const QList<QVTGeoPoint> &points)
{
    QStringList stops;
    // Each stop is written longitude first, then latitude, and stops are joined by ';' in the
    // Mapbox directions path.
    for (const QVTGeoPoint &p : points)
        stops << qvtDeliveryMapCoordinateText(p.lng) + u',' + qvtDeliveryMapCoordinateText(p.lat);
    // Full GeoJSON geometry without steps, with the service token as a query item.
    return qvtMapServiceUrl(u"/directions/v5/mapbox/driving/"_s + stops.join(u';'),
                            {{u"geometries"_s, u"geojson"_s},
                             {u"overview"_s, u"full"_s},
                             {u"steps"_s, u"false"_s},
                             {u"access_token"_s, qvtMapServiceToken()}});
}

std::optional<QList<QVTGeoPoint>> qvtDirectionsPointsFromReply(int status, const QByteArray &body)
{
    // Any status outside 200–299 gives no points, whatever the body holds.
    if (status < 200 || status > 299)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    // Only the first route's geometry is read.
    const QJsonValue routes = doc.object().value("routes"_L1);
    if (!routes.isArray() || routes.toArray().isEmpty() || !routes.toArray().first().isObject())
        return std::nullopt;
    const QJsonValue geometry = routes.toArray().first().toObject().value("geometry"_L1);
    if (!geometry.isObject())
        return std::nullopt;
    const QJsonValue coordinates = geometry.toObject().value("coordinates"_L1);
    if (!coordinates.isArray() || coordinates.toArray().size() < 2)
        return std::nullopt;
    QList<QVTGeoPoint> out;
    // Elements are [lng, lat] pairs. Elements that are not arrays, or have fewer than two numbers,
    // are skipped.
    for (const QJsonValue &element : coordinates.toArray()) {
        if (!element.isArray())
            continue;
        const QJsonArray pair = element.toArray();
        if (pair.size() < 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
            continue;
        const double lng = qvtDouble(pair.at(0));
        const double lat = qvtDouble(pair.at(1));
        // A point with either coordinate within 0.000001 of zero is dropped. The negated form also
        // drops NaN.
        if (!(std::abs(lat) > 0.000001) || !(std::abs(lng) > 0.000001))
            continue;
        out.append(QVTGeoPoint{lat, lng});
    }
    // Fewer than two points left after filtering gives none, so the caller draws the straight
    // line.
    if (out.size() < 2)
        return std::nullopt;
    return out;
}

// ---- assignment panel -----------------------------------------------------------------

QList<QVTDeliveryMapOrder> DeliveryMapTabState::unassignedOrders() const
{
    QList<QVTDeliveryMapOrder> out;
    for (const QVTDeliveryMapOrder &o : orders) {
        // Orders with a driver id below 1, sorted by reference as strings. The sort is stable, so
        // equal references keep snapshot order.
        if (o.assignedDriverUserId < 1)
            out.append(o);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const QVTDeliveryMapOrder &a, const QVTDeliveryMapOrder &b) { return a.reference < b.reference; });
    return out;
}

QList<QVTDeliveryMapOrder> DeliveryMapTabState::ordersForDriver(qint64 driverId) const
{
    QList<QVTDeliveryMapOrder> out;
    for (const QVTDeliveryMapOrder &o : orders) {
        if (o.assignedDriverUserId == driverId)
            out.append(o);
    }
    // Positive sort indexes come first, ascending, then orders without one; ties go by reference.
    // Indexes 3, 0, 1 give 1, 3, then the order with 0.
    std::stable_sort(out.begin(), out.end(), [](const QVTDeliveryMapOrder &a, const QVTDeliveryMapOrder &b) {
        const qint64 sa = a.assignedSortIndex;
        const qint64 sb = b.assignedSortIndex;
        if (sa >= 1 && sb >= 1 && sa != sb)
            return sa < sb;
        if ((sa >= 1) != (sb >= 1))
            return sa >= 1;
        return a.reference < b.reference;
    });
    return out;
}

QList<QVTDeliveryMapDriverUser> DeliveryMapTabState::sortedDriverPool() const
{
    // A sorted copy, compared as plain strings, so the comparison is case-sensitive. The pool
    // itself is left unchanged.
    QList<QVTDeliveryMapDriverUser> out = driverPool;
    std::stable_sort(out.begin(), out.end(), [](const QVTDeliveryMapDriverUser &a, const QVTDeliveryMapDriverUser &b) {
        return a.driverName < b.driverName;
    });
    return out;
}

bool DeliveryMapTabState::acceptsDroppedOrder(qint64 orderId) const
{
    // An order whose assignment is in flight is refused by every drop target.
    return orderId >= 1 && !assigningOrderIds.contains(orderId);
}

QCoro::Task<> DeliveryMapTabState::moveOrderToDriverAtIndex(qint64 orderId, qint64 driverId, int insertIndex)
{
    QPointer self(this);
    if (orderId <= 0)
        co_return;
    const auto moved = std::find_if(orders.cbegin(), orders.cend(),
                                    [orderId](const QVTDeliveryMapOrder &o) { return o.id == orderId; });
    if (moved == orders.cend())
        co_return;
    // An order below 1 has no driver, as the target 0.
    const qint64 current = std::max<qint64>(moved->assignedDriverUserId, 0);
    // Any target of zero or below means the unassigned column, represented by 0.
    const qint64 target = driverId > 0 ? driverId : 0;
    QList<qint64> nextOrder;
    // The target's current ids without the moved order. For target 0 this lists only orders whose
    // driver id is exactly 0.
    for (const QVTDeliveryMapOrder &o : ordersForDriver(target)) {
        if (o.id >= 1 && o.id != orderId)
            nextOrder.append(o.id);
    }
    // The index is clamped: with [7, 9], index 5 becomes 2 and gives [7, 9, id]; index −1 becomes
    // 0.
    nextOrder.insert(std::clamp<qsizetype>(insertIndex, 0, nextOrder.size()), orderId);

    if (current != target) {
        // assignOrderToDriver reports its own failure and does not throw, so the steps below still
        // run.
        auto assigning = assignOrderToDriver(orderId, target);
        co_await std::move(assigning);
        if (!self)
            co_return;
    }
    QString failure;
    try {
        // An order is stored only for a real driver; the unassigned column has no stored order.
        if (driverId > 0 && !nextOrder.isEmpty()) {
            auto storing = persistDriverOrder(target, nextOrder);
            co_await std::move(storing);
            if (!self)
                co_return;
        }
        // The silent reload brings in the backend's stored order.
        auto reload = refresh(true);
        co_await std::move(reload);
    } catch (const QVTApiException &e) {
        failure = deliveryMapMessage(e.message, deliveryMapReorderFailure);
    } catch (...) {
        failure = deliveryMapReorderFailure;
    }
    // Only a failure to store the order reaches here, because refresh() catches its own failures.
    if (self && isOpen() && !failure.isEmpty())
        showNotice(failure);
}

QCoro::Task<> DeliveryMapTabState::assignOrderToDriver(qint64 orderId, qint64 driverId)
{
    QPointer self(this);
    // A repeated drop of an order already being assigned is ignored.
    if (orderId <= 0 || assigningOrderIds.contains(orderId))
        co_return;
    assigningOrderIds.insert(orderId);
    // The panel sees the order as busy from this touch until the final one.
    touch();
    QString failure;
    bool done = false;
    try {
        if (!m_client)
            throw deliveryMapNoClient();
        auto pending = assignDeliveryOrderDriver(*m_client, orderId, driverId);
        co_await std::move(pending);
        done = true;
    } catch (const QVTApiException &e) {
        failure = deliveryMapMessage(e.message, deliveryMapAssignFailure);
    } catch (...) {
        failure = deliveryMapAssignFailure;
    }
    if (!self)
        co_return;
    if (done && isOpen()) {
        QVTDeliveryMapOrderChanges changes;
        // Unassigning clears the driver fields. Assigning copies the name and colour from the
        // pool; a driver not in the pool leaves them unset in the changes.
        if (driverId < 1) {
            changes = {.assignedDriverUserId = 0, .assignedSortIndex = 0, .assignedDriverName = QString(),
                       .assignedDriverColor = QString()};
        } else {
            // Index 0 places the order after the indexed ones in ordersForDriver until a refresh
            // brings the stored index.
            changes = {.assignedDriverUserId = driverId, .assignedSortIndex = 0};
            for (const QVTDeliveryMapDriverUser &d : std::as_const(driverPool)) {
                if (d.driverUserId == driverId) {
                    changes.assignedDriverName = d.driverName;
                    changes.assignedDriverColor = d.driverColor;
                    break;
                }
            }
        }
        // The change is applied locally so the card moves before the next refresh.
        QList<QVTDeliveryMapOrder> next = orders;
        for (QVTDeliveryMapOrder &o : next) {
            if (o.id == orderId) {
                o = o.copyWith(changes);
                break;
            }
        }
        orders = next;
        qvtLaunch(rebuildRoutesAsync(), "itinéraires");
    } else if (!done && isOpen()) {
        showNotice(failure);
    }
    // Cleared on every path where the state survives, including failures and a closed page.
    assigningOrderIds.remove(orderId);
    touch();
}

QCoro::Task<> DeliveryMapTabState::persistDriverOrder(qint64 driverId, QList<qint64> orderIds)
{
    // With no real driver or no positive id, nothing is sent and nothing is thrown.
    if (driverId < 1)
        co_return;
    QList<qint64> ids;
    for (const qint64 id : std::as_const(orderIds)) {
        if (id > 0)
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return;
    // Unlike the other operations, this one throws to its caller, which shows the notice.
    if (!m_client)
        throw deliveryMapNoClient();
    auto pending = reorderDeliveryDriverOrders(*m_client, driverId, ids);
    co_await std::move(pending);
}

QCoro::Task<> DeliveryMapTabState::resetFastestRouteForDriver(qint64 driverId)
{
    QPointer self(this);
    // One reset per driver at a time.
    if (driverId <= 0 || resettingDriverIds.contains(driverId))
        co_return;
    resettingDriverIds.insert(driverId);
    touch();
    QString failure;
    try {
        // The steps run in order: a fresh snapshot, the missing points geocoded without a fit, a
        // greedy order, storing it, a reload, and a route rebuild.
        auto reload = refresh(true);
        co_await std::move(reload);
        if (!self)
            co_return;
        auto resolving = resolveMissingOrderCoordinates(false);
        co_await std::move(resolving);
        if (!self)
            co_return;
        // Empty only when the driver has no orders; then nothing is stored.
        const QList<qint64> ids = guessFastestOrderIdsFallback(driverId);
        if (!ids.isEmpty()) {
            auto storing = persistDriverOrder(driverId, ids);
            co_await std::move(storing);
            if (!self)
                co_return;
            auto again = refresh(true);
            co_await std::move(again);
            if (!self)
                co_return;
            auto routes = rebuildRoutesAsync();
            co_await std::move(routes);
        }
    } catch (const QVTApiException &e) {
        failure = deliveryMapMessage(e.message, deliveryMapReorderFailure);
    } catch (...) {
        failure = deliveryMapReorderFailure;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty() && isOpen())
        showNotice(failure);
    // Cleared on every path where the state survives.
    resettingDriverIds.remove(driverId);
    touch();
}

QList<qint64> DeliveryMapTabState::guessFastestOrderIdsFallback(qint64 driverId) const
{
    // Orders the located ones greedily by squared latitude/longitude difference, not by road
    // distance. The start is the driver's live position, else the first located order. Unlocated
    // orders follow in their current order.
    const QList<QVTDeliveryMapOrder> mine = ordersForDriver(driverId);
    if (mine.isEmpty())
        return {};
    // Appends, in ordersForDriver order, every positive id not already in the list.
    const auto currentIds = [&mine](const QList<qint64> &already) {
        QList<qint64> out = already;
        for (const QVTDeliveryMapOrder &o : mine) {
            if (o.id > 0 && !out.contains(o.id))
                out.append(o.id);
        }
        return out;
    };
    struct Located
    {
        qint64 id;
        QVTGeoPoint point;
    };
    QList<Located> remaining;
    for (const QVTDeliveryMapOrder &o : mine) {
        if (o.hasCoordinates())
            remaining.append(Located{o.id, QVTGeoPoint{o.deliveryLat, o.deliveryLng}});
    }
    // With fewer than two located orders, the current order is returned unchanged.
    if (remaining.size() < 2)
        return currentIds({});
    QVTGeoPoint here = remaining.first().point;
    for (const QVTDeliveryMapLiveDriver &d : uniqueLiveDrivers()) {
        if (d.driverUserId == driverId) {
            here = d.point();
            break;
        }
    }
    QList<qint64> result;
    while (!remaining.isEmpty()) {
        qsizetype nearest = 0;
        double best = 0;
        // From here (0, 0), A(1, 1) is at 2 and B(0, 1) is at 1, so B comes first, then A.
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const double dLat = remaining.at(i).point.lat - here.lat;
            const double dLng = remaining.at(i).point.lng - here.lng;
            const double distance = dLat * dLat + dLng * dLng;
            // The strict < keeps the earlier point on a tie.
            if (i == 0 || distance < best) {
                best = distance;
                nearest = i;
            }
        }
        const Located next = remaining.takeAt(nearest);
        // An id that repeats is placed only once.
        if (next.id > 0 && !result.contains(next.id))
            result.append(next.id);
        here = next.point;
    }
    if (result.isEmpty())
        return currentIds({});
    return currentIds(result);
}

// ---- tones ----------------------------------------------------------------------------

QColor DeliveryMapTabState::borderTone()
{
    // The theme's outline: white at 8 % in the dark theme, its light twin.
    return qvtTheme().border;
}

QColor DeliveryMapTabState::highlightColor()
{
    // Fixed tones, one for each theme.
    return qvtTheme().isDark() ? QColor(0x0A, 0x11, 0x1E) : QColor(0xF2, 0xF9, 0xFF);
}

QColor DeliveryMapTabState::driverColor(const QString &colorKey)
{
    // A key with no matching colour falls back to navy.
    return qvtColorFromKey(colorKey, QvtPalette::navy);
}

QString qvtDriverAvatarInitial(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return u"L"_s;
    // The first character, a surrogate pair kept whole.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // Uppercased after cutting, so " émile" gives "É".
    return trimmed.left(length).toUpper();
}

QString qvtDriverSectionTitle(const QVTDeliveryMapDriverUser &driver)
{
    // A blank name gives "Livreur 12" for id 12; otherwise the name is returned untrimmed.
    return driver.driverName.trimmed().isEmpty() ? "Livreur "_L1 + QString::number(driver.driverUserId)
                                                 : driver.driverName;
}
