// The device's position over QtPositioning, in the position module.

#include "platform/geolocation.h"

#include "platform/platform_module.h"
#include "platform/position_backend.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace {

// A function-local static holding the shared service; it stays empty until shared() builds the
// default or setShared installs one.
std::unique_ptr<QVTGeolocation> &geolocationSharedSlot()
{
    static std::unique_ptr<QVTGeolocation> service;
    return service;
}

// One source: its positions and errors, forwarded; a refused access denies
// the service for good.
class GeolocationSourceStream final : public QVTPositionStream, private QVTPositionSourceEvents
{
    Q_OBJECT
public:
    // m_source is declared after m_deniedForever, so the flag is set first; the source reports to
    // this stream and is null when the position module is missing.
    GeolocationSourceStream(const QVTQtGeolocation &service, std::shared_ptr<bool> deniedForever, QObject *parent)
        : QVTPositionStream(parent)
        , m_deniedForever(std::move(deniedForever))
        , m_source(service.createSource(this))
    {
    }
    ~GeolocationSourceStream() override { m_source.reset(); }

    QVTPositionSource *source() const { return m_source.get(); }

    void cancel() override
    {
        if (m_source)
            m_source->stopUpdates();
    }

Q_SIGNALS:
    // A position or an error came.
    void answered();

private:
    void positionRead(const QVTPosition &p) override
    {
        Q_EMIT position(p);
        Q_EMIT answered();
    }
    void positionFailed(int code, bool accessDenied) override
    {
        // The flag is shared by the service and all its streams, so one refusal makes
        // checkPermission answer DeniedForever from then on.
        if (accessDenied)
            *m_deniedForever = true;
        Q_EMIT failed(QStringLiteral("position error %1").arg(code));
        Q_EMIT answered();
    }

    std::shared_ptr<bool> m_deniedForever;
    std::unique_ptr<QVTPositionSource> m_source;
};

} // namespace

QVTGeolocation &QVTGeolocation::shared()
{
    auto &slot = geolocationSharedSlot();
    if (!slot)
        slot = std::make_unique<QVTQtGeolocation>();
    return *slot;
}

void QVTGeolocation::setShared(std::unique_ptr<QVTGeolocation> service)
{
    geolocationSharedSlot() = std::move(service);
}

// ---- QtPositioning ------------------------------------------------------------------

QVTQtGeolocation::QVTQtGeolocation(QString nmeaLog)
    : m_nmeaLog(nmeaLog.isEmpty() ? qEnvironmentVariable("QVT_NMEA_LOG") : std::move(nmeaLog))
{
}

QVTQtGeolocation::~QVTQtGeolocation() = default;

std::unique_ptr<QVTPositionSource> QVTQtGeolocation::createSource(QVTPositionSourceEvents *events) const
{
    const auto *module = qvtPlatformModule<QVTPositionModule>();
    return std::unique_ptr<QVTPositionSource>(module ? module->createSource(m_nmeaLog, events) : nullptr);
}

QCoro::Task<bool> QVTQtGeolocation::serviceEnabled()
{
    // A throwaway stream: the service counts as on when a source can be built, and the probe is
    // destroyed on return.
    const GeolocationSourceStream probe(*this, m_deniedForever, nullptr);
    co_return probe.source() != nullptr;
}

QCoro::Task<QVTLocationPermission> QVTQtGeolocation::checkPermission()
{
    // WhileInUse until some source has reported an access error.
    co_return *m_deniedForever ? QVTLocationPermission::DeniedForever : QVTLocationPermission::WhileInUse;
}

QCoro::Task<QVTLocationPermission> QVTQtGeolocation::requestPermission()
{
    // The desktop asks nothing up front: the source's access error is the refusal.
    co_return co_await checkPermission();
}

QCoro::Task<QVTPosition> QVTQtGeolocation::currentPosition(QObject *owner)
{
    auto request = std::make_unique<GeolocationSourceStream>(*this, m_deniedForever, nullptr);
    if (!request->source())
        throw std::runtime_error("no position source");
    if (owner) {
        // The asker's end ends the wait (no position).
        QObject::connect(owner, &QObject::destroyed, request.get(),
                         [stream = request.get()] { Q_EMIT stream->answered(); });
    }
    std::optional<QVTPosition> got;
    // Only a position sets got; an error or the owner's end also emits answered, but leaves got
    // empty.
    QObject::connect(request.get(), &QVTPositionStream::position, request.get(),
                     [&got](const QVTPosition &p) { got = p; });
    request->source()->requestUpdate(currentPositionTimeoutMs);
    // The wait gives the source one second beyond its own timeout, and if nothing answers it ends
    // anyway with got empty. With the default 15000 ms, the wait lasts at most 16 s.
    co_await qCoro(request.get(), &GeolocationSourceStream::answered,
                   std::chrono::milliseconds(currentPositionTimeoutMs + 1000));
    if (!got)
        throw std::runtime_error("no position");
    co_return *got;
}

QVTPositionStream *QVTQtGeolocation::openStream(QObject *parent)
{
    auto stream = std::make_unique<GeolocationSourceStream>(*this, m_deniedForever, parent);
    if (!stream->source())
        return nullptr;
    // Updates start before ownership passes to the caller; a stream without a source is deleted by
    // the unique_ptr, and null is returned.
    stream->source()->startUpdates();
    return stream.release();
}

#include "geolocation.moc"
