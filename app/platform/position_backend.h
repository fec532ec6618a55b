#pragma once

// Between the geolocation seam (geolocation.cpp) and the position module
// (libqvtapp_geo.so, modules/position_module.cpp), the one place that
// includes QtPositioning. Loaded the first time a position is asked for.

#include "platform/geolocation.h"

// What a position source reports (to its owner, which outlives it).
class QVTPositionSourceEvents
{
public:
    // A valid position.
    virtual void positionRead(const QVTPosition &position) = 0;
    // An error of the source: its code (QGeoPositionInfoSource::Error), and
    // whether it is a refused access.
    virtual void positionFailed(int code, bool accessDenied) = 0;

protected:
    ~QVTPositionSourceEvents() = default;
};

class QVTPositionSource
{
public:
    virtual ~QVTPositionSource() = default;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
    virtual void requestUpdate(int timeoutMs) = 0;
};

struct QVTPositionModule
{
    static constexpr const char *fileStem = "qvtapp_geo";
    static constexpr const char *entry = "qvtPositionModuleTable";
    static constexpr int version = 1; // see platform_module.h
    int interfaceVersion;
    // The NMEA log replayed at its own pace when nmeaLog names one (null when
    // it cannot be read), else the system's default source (null when none).
    QVTPositionSource *(*createSource)(const QString &nmeaLog, QVTPositionSourceEvents *events);
};
