// The driver's position push.

#include "kitchen/driver_location.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "platform/task_launch.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// The two callbacks are called on each update rather than copied into state, so the orders and the
// lock seen are the shell's current ones; an empty deliveryOrders gives no tracked order, an empty
// locked means never locked.
DriverLocationSync::DriverLocationSync(ShellPartHost &host, std::function<QList<Order>()> deliveryOrders,
                                       std::function<bool()> locked, QObject *parent)
    : ShellPart(host, parent)
    , m_deliveryOrders(std::move(deliveryOrders))
    , m_locked(std::move(locked))
{
}

DriverLocationSync::~DriverLocationSync()
{
    // Stopping in the destructor too releases the timer and the stream even when shellDisposed was
    // never called.
    stopDriverLocationSync();
}

void DriverLocationSync::shellDisposed()
{
    // m_disposed makes mounted() false for good, so coroutines still waiting stop without pushing
    // or showing notices.
    m_disposed = true;
    stopDriverLocationSync();
}

bool DriverLocationSync::isTrackedRunningDelivery(const Order &order)
{
    const QString mode = qvtNormalizeModeKey(order.mode);
    // Narrower than the delivery screen's rule: status 6 only, and a positive id, since the id
    // goes with each position sent.
    return (mode == "del"_L1 || mode == "dbr"_L1) && order.status_preparation == 2 && order.status == 6 && order.id > 0;
}

QList<Order> DriverLocationSync::runningDeliveryOrdersForLocation() const
{
    QList<Order> out;
    if (!m_deliveryOrders)
        return out;
    for (const Order &order : m_deliveryOrders()) {
        if (isTrackedRunningDelivery(order))
            out.append(order);
    }
    return out;
}

void DriverLocationSync::updateDriverLocationSyncState()
{
    // Unmounted, locked or no running delivery tears everything down; otherwise the timer and
    // stream are created when missing and one push runs at once, so repeated calls add nothing but
    // that push.
    if (!mounted() || (m_locked && m_locked()) || runningDeliveryOrdersForLocation().isEmpty()) {
        stopDriverLocationSync();
        return;
    }
    // The timer first: a stream that gets its answers at once finds the push on.
    if (!driverLocationTimer) {
        driverLocationTimer = new QTimer(this);
        // pushPeriod is read only when the timer is made; a later change takes effect after the
        // next stop and restart.
        driverLocationTimer->setInterval(pushPeriod);
        connect(driverLocationTimer, &QTimer::timeout, this,
                [this] { qvtLaunch(pushDriverLocation(), "position livreur"); });
        driverLocationTimer->start();
    }
    if (!driverLocationSubscription)
        qvtLaunch(startDriverLocationStream(), "flux de position");
    qvtLaunch(pushDriverLocation(), "position livreur");
}

QCoro::Task<> DriverLocationSync::pushDriverLocation(std::optional<QVTPosition> position)
{
    // driverLocationPushInFlight drops a push that arrives while another is still running, such as
    // a stream position during the tick's sends, rather than queueing it.
    if (driverLocationPushInFlight || !mounted() || (m_locked && m_locked()))
        co_return;
    const QList<Order> orders = runningDeliveryOrdersForLocation();
    if (orders.isEmpty()) {
        stopDriverLocationSync();
        co_return;
    }
    // self guards each resume: once the object is deleted during an await, no member is touched
    // again.
    QPointer self(this);
    driverLocationPushInFlight = true;
    try {
        const bool allowed = co_await ensureDriverLocationPermission();
        if (self && allowed) {
            // A position from the stream is used as is; the timer's push asks the service for the
            // current one. The same fix is then sent for each running order, one after another.
            const QVTPosition at = position ? *position : co_await service().currentPosition(this);
            for (const Order &order : orders) {
                if (!self || !host().client())
                    break;
                co_await sendDriverLocation(*host().client(), order.id, at.latitude, at.longitude, at.accuracy,
                                            at.speed, at.heading);
            }
        }
    } catch (...) {
        // A failed position or send waits for the next tick or position.
    }
    // Reached after a caught exception too, so a failed push does not block later ones.
    if (self)
        driverLocationPushInFlight = false;
}

QCoro::Task<bool> DriverLocationSync::ensureDriverLocationPermission()
{
    QPointer self(this);
    const bool on = co_await service().serviceEnabled();
    if (!self)
        co_return false;
    if (!on) {
        // Each notice shows at most once per object, so a device with location off is not told
        // again at every tick.
        if (mounted() && !driverLocationServiceNoticeShown) {
            driverLocationServiceNoticeShown = true;
            host().showNotice(u"Activez la localisation pour le suivi livreur."_s);
        }
        co_return false;
    }
    QVTLocationPermission permission = co_await service().checkPermission();
    if (!self)
        co_return false;
    // Only a Denied answer leads to a request; other values that grant nothing go straight to the
    // notice.
    if (permission == QVTLocationPermission::Denied) {
        permission = co_await service().requestPermission();
        if (!self)
            co_return false;
    }
    if (permission == QVTLocationPermission::WhileInUse || permission == QVTLocationPermission::Always)
        co_return true;
    if (mounted() && !driverLocationPermissionNoticeShown) {
        driverLocationPermissionNoticeShown = true;
        host().showNotice(u"Autorisez la localisation pour suivre le livreur."_s);
    }
    co_return false;
}

QCoro::Task<> DriverLocationSync::startDriverLocationStream()
{
    // One subscription at a time, also while one is being made.
    if (driverLocationSubscription || m_streamStarting || !mounted() || (m_locked && m_locked()))
        co_return;
    QPointer self(this);
    m_streamStarting = true;
    const bool allowed = co_await ensureDriverLocationPermission();
    if (!self)
        co_return;
    if (allowed)
        co_await service().checkPermission();
    if (!self)
        co_return;
    m_streamStarting = false;
    // Stopped meanwhile (locked, no delivery left): no subscription.
    if (!allowed || !mounted() || (m_locked && m_locked()) || !driverLocationTimer || driverLocationSubscription)
        co_return;
    // A null stream leaves no subscription, so the next updateDriverLocationSyncState tries again.
    QVTPositionStream *stream = service().openStream(this);
    if (!stream)
        co_return;
    driverLocationSubscription = stream;
    connect(stream, &QVTPositionStream::position, this, [this](const QVTPosition &p) {
        qvtLaunch(pushDriverLocation(p), "position livreur");
    });
    connect(stream, &QVTPositionStream::failed, this, [this, stream] {
        // The errored stream is cancelled; the next update subscribes again.
        if (driverLocationSubscription == stream)
            forgetSubscription();
    });
}

void DriverLocationSync::forgetSubscription()
{
    if (QVTPositionStream *stream = driverLocationSubscription.data()) {
        driverLocationSubscription = nullptr;
        // The member is cleared first so the state reads as unsubscribed whatever cancel does;
        // deleteLater is needed because this runs from the stream's own failed signal.
        stream->cancel();
        stream->deleteLater();
    }
}

void DriverLocationSync::stopDriverLocationSync()
{
    if (driverLocationTimer) {
        // deleteLater rather than delete, since a push started from this timer's timeout can reach
        // this stop before the timeout returns.
        driverLocationTimer->stop();
        driverLocationTimer->deleteLater();
        driverLocationTimer = nullptr;
    }
    forgetSubscription();
}
