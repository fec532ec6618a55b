// The position module (libqvtapp_geo.so): position sources on QtPositioning,
// the one place that includes it. The library loads it the first time a
// position is asked for (platform_module.h).

#include "platform/position_backend.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <cmath>
#include <memory>

namespace {

// A missing or non-finite attribute gives 0: a NaN accuracy reads as 0, so 0 stands for unknown as
// well as for zero.
double geolocationAttribute(const QGeoPositionInfo &info, QGeoPositionInfo::Attribute attribute)
{
    if (!info.hasAttribute(attribute))
        return 0;
    const double value = info.attribute(attribute);
    return std::isfinite(value) ? value : 0;
}

QVTPosition positionOf(const QGeoPositionInfo &info)
{
    QVTPosition p;
    p.latitude = info.coordinate().latitude();
    p.longitude = info.coordinate().longitude();
    p.accuracy = geolocationAttribute(info, QGeoPositionInfo::HorizontalAccuracy);
    p.speed = geolocationAttribute(info, QGeoPositionInfo::GroundSpeed);
    p.heading = geolocationAttribute(info, QGeoPositionInfo::Direction);
    return p;
}

class QtPositionSource final : public QVTPositionSource
{
public:
    QtPositionSource(QGeoPositionInfoSource *source, QVTPositionSourceEvents *events)
        : m_source(source)
    {
        // The connections use the source as context and end when the unique_ptr deletes it; the
        // events pointer is captured raw and must outlive the source.
        QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                         [events](const QGeoPositionInfo &info) {
                             if (info.isValid())
                                 events->positionRead(positionOf(info));
                         });
        QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                         [events](QGeoPositionInfoSource::Error error) {
                             if (error != QGeoPositionInfoSource::NoError)
                                 events->positionFailed(int(error), error == QGeoPositionInfoSource::AccessError);
                         });
    }

    void startUpdates() override { m_source->startUpdates(); }
    void stopUpdates() override { m_source->stopUpdates(); }
    void requestUpdate(int timeoutMs) override { m_source->requestUpdate(timeoutMs); }

private:
    std::unique_ptr<QGeoPositionInfoSource> m_source;
};

QGeoPositionInfoSource *createGeoSource(const QString &nmeaLog)
{
    // Without a log, the platform's default source, which may be null when there is none.
    if (nmeaLog.isEmpty())
        return QGeoPositionInfoSource::createDefaultSource(nullptr);
    auto *file = new QFile(nmeaLog);
    // A log that cannot be opened gives no source at all.
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    // SimulationMode replays the log's fixes in their recorded timing. The file becomes the
    // source's child and is freed with it.
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    file->setParent(source);
    source->setDevice(file);
    // A typical receiver's range error, so that the log's dilution of
    // precision gives an accuracy in metres.
    source->setUserEquivalentRangeError(5.0);
    return source;
}

const QVTPositionModule positionModule{
    QVTPositionModule::version,
    [](const QString &nmeaLog, QVTPositionSourceEvents *events) -> QVTPositionSource * {
        QGeoPositionInfoSource *source = createGeoSource(nmeaLog);
        // A null source gives a null position source, never a wrapper around nothing.
        return source ? new QtPositionSource(source, events) : nullptr;
    },
};

} // namespace

// The module's one exported symbol, found by name through QVTPositionModule::entry.
extern "C" Q_DECL_EXPORT const QVTPositionModule *qvtPositionModuleTable()
{
    return &positionModule;
}
