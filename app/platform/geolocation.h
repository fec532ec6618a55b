#pragma once

// The device's position: whether the location service is on, the permission
// to read it, the current position and a stream of positions. Backed by
// QtPositioning (in the position module, position_backend.h, loaded with the
// first source): the system's default source, or, when the setting
// QVT_NMEA_LOG names a file, that NMEA log replayed at its own pace. Behind an
// interface so that screens and tests can choose the source.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QVTPositionSource;
class QVTPositionSourceEvents;

enum class QVTLocationPermission { Denied, DeniedForever, WhileInUse, Always };

// One position; a value the source did not give is 0.
struct QVTPosition
{
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0; // horizontal, metres
    double speed = 0;    // metres per second
    double heading = 0;  // degrees
};

// A live feed of positions; deleting it cancels it.
class QVTPositionStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void cancel() = 0;

Q_SIGNALS:
    void position(const QVTPosition &position);
    void failed(const QString &reason);
};

class QVTGeolocation
{
public:
    virtual ~QVTGeolocation() = default;
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<QVTLocationPermission> checkPermission() = 0;
    virtual QCoro::Task<QVTLocationPermission> requestPermission() = 0;
    // Throws std::runtime_error when no position comes, or when `owner`
    // (if any) goes first: the wait never outlives who asked.
    virtual QCoro::Task<QVTPosition> currentPosition(QObject *owner = nullptr) = 0;
    // A new stream, owned by the caller; null when none can be made.
    virtual QVTPositionStream *openStream(QObject *parent) = 0;

    static QVTGeolocation &shared();
    // Replaces the shared service (tests); null goes back to the default.
    static void setShared(std::unique_ptr<QVTGeolocation> service);
};

// QtPositioning. Without a source the service is off; a source that reported
// an access error stays denied for good.
class QVTQtGeolocation final : public QVTGeolocation
{
public:
    // nmeaLog: replay that file instead of the system source ("" reads QVT_NMEA_LOG).
    explicit QVTQtGeolocation(QString nmeaLog = {});
    ~QVTQtGeolocation() override;

    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<QVTLocationPermission> checkPermission() override;
    QCoro::Task<QVTLocationPermission> requestPermission() override;
    QCoro::Task<QVTPosition> currentPosition(QObject *owner = nullptr) override;
    QVTPositionStream *openStream(QObject *parent) override;

    // A new source (NMEA replay or the system's) reporting to events, or null.
    std::unique_ptr<QVTPositionSource> createSource(QVTPositionSourceEvents *events) const;
    int currentPositionTimeoutMs = 15000;

private:
    QString m_nmeaLog;
    // Shared with the streams made, which may outlive the service.
    std::shared_ptr<bool> m_deniedForever = std::make_shared<bool>(false);
};
