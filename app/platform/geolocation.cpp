// The device's position over QtPositioning.

#include "platform/geolocation.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <cmath>
#include <stdexcept>

namespace {

std::unique_ptr<QVTGeolocation> &geolocationSharedSlot()
{
    static std::unique_ptr<QVTGeolocation> service;
    return service;
}

double geolocationAttribute(const QGeoPositionInfo &info, QGeoPositionInfo::Attribute attribute)
{
    if (!info.hasAttribute(attribute))
        return 0;
    const double value = info.attribute(attribute);
    return std::isfinite(value) ? value : 0;
}

// One source per stream: its positions and errors, forwarded.
class GeolocationSourceStream final : public QVTPositionStream
{
public:
    GeolocationSourceStream(QGeoPositionInfoSource *source, std::shared_ptr<bool> deniedForever, QObject *parent)
        : QVTPositionStream(parent)
        , m_source(source)
    {
        source->setParent(this);
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            if (info.isValid())
                Q_EMIT position(QVTPosition::fromGeo(info));
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this,
                [this, deniedForever](QGeoPositionInfoSource::Error error) {
                    if (error == QGeoPositionInfoSource::AccessError)
                        *deniedForever = true;
                    if (error != QGeoPositionInfoSource::NoError)
                        Q_EMIT failed(QStringLiteral("position error %1").arg(int(error)));
                });
        source->startUpdates();
    }

    void cancel() override
    {
        if (m_source)
            m_source->stopUpdates();
    }

private:
    QPointer<QGeoPositionInfoSource> m_source;
};

} // namespace

QVTPosition QVTPosition::fromGeo(const QGeoPositionInfo &info)
{
    QVTPosition p;
    p.latitude = info.coordinate().latitude();
    p.longitude = info.coordinate().longitude();
    p.accuracy = geolocationAttribute(info, QGeoPositionInfo::HorizontalAccuracy);
    p.speed = geolocationAttribute(info, QGeoPositionInfo::GroundSpeed);
    p.heading = geolocationAttribute(info, QGeoPositionInfo::Direction);
    return p;
}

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

QGeoPositionInfoSource *QVTQtGeolocation::createSource(QObject *parent) const
{
    if (!m_nmeaLog.isEmpty()) {
        auto *file = new QFile(m_nmeaLog);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            return nullptr;
        }
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        file->setParent(source);
        source->setDevice(file);
        // A typical receiver's range error, so that the log's dilution of
        // precision gives an accuracy in metres.
        source->setUserEquivalentRangeError(5.0);
        return source;
    }
    return QGeoPositionInfoSource::createDefaultSource(parent);
}

QCoro::Task<bool> QVTQtGeolocation::serviceEnabled()
{
    QGeoPositionInfoSource *source = createSource(nullptr);
    const bool on = source != nullptr;
    delete source;
    co_return on;
}

QCoro::Task<QVTLocationPermission> QVTQtGeolocation::checkPermission()
{
    co_return *m_deniedForever ? QVTLocationPermission::DeniedForever : QVTLocationPermission::WhileInUse;
}

QCoro::Task<QVTLocationPermission> QVTQtGeolocation::requestPermission()
{
    // The desktop asks nothing up front: the source's access error is the refusal.
    co_return co_await checkPermission();
}

QCoro::Task<QVTPosition> QVTQtGeolocation::currentPosition()
{
    std::unique_ptr<QGeoPositionInfoSource> source(createSource(nullptr));
    if (!source)
        throw std::runtime_error("no position source");
    QPointer<QGeoPositionInfoSource> guard(source.get());
    bool accessError = false;
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, source.get(),
                     [&accessError, raw = source.get()](QGeoPositionInfoSource::Error error) {
                         accessError = accessError || error == QGeoPositionInfoSource::AccessError;
                         if (error != QGeoPositionInfoSource::NoError)
                             Q_EMIT raw->positionUpdated(QGeoPositionInfo()); // ends the wait below
                     });
    // The flag is shared: this wait may outlive the service.
    const std::shared_ptr<bool> deniedForever = m_deniedForever;
    source->requestUpdate(currentPositionTimeoutMs);
    const auto got = co_await qCoro(source.get(), &QGeoPositionInfoSource::positionUpdated,
                                    std::chrono::milliseconds(currentPositionTimeoutMs + 1000));
    if (accessError)
        *deniedForever = true;
    if (!got || !got->isValid())
        throw std::runtime_error("no position");
    co_return QVTPosition::fromGeo(*got);
}

QVTPositionStream *QVTQtGeolocation::openStream(QObject *parent)
{
    QGeoPositionInfoSource *source = createSource(nullptr);
    if (!source)
        return nullptr;
    return new GeolocationSourceStream(source, m_deniedForever, parent);
}
