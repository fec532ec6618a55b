#pragma once

// The driver's position push: while the shell holds own deliveries on the
// road and the screen is not locked, this device sends its position for each
// of them, every 20 s and at each position of the live feed.

#include "client/order.h"
#include "frame/shell_part.h"
#include "platform/geolocation.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

class DriverLocationSync : public ShellPart
{
    Q_OBJECT
public:
    // deliveryOrders: the shell's delivery list; locked: the screen lock.
    DriverLocationSync(ShellPartHost &host, std::function<QList<Order>()> deliveryOrders, std::function<bool()> locked,
                       QObject *parent = nullptr);
    ~DriverLocationSync() override;

    // Seams; null: the shared service.
    QVTGeolocation *geolocation = nullptr;
    std::chrono::milliseconds pushPeriod{20000};

    // ---- fields ----------------------------------------------------------
    QTimer *driverLocationTimer = nullptr;
    QPointer<QVTPositionStream> driverLocationSubscription;
    bool driverLocationPushInFlight = false;
    bool driverLocationPermissionNoticeShown = false;
    bool driverLocationServiceNoticeShown = false;

    static bool isTrackedRunningDelivery(const Order &order);
    QList<Order> runningDeliveryOrdersForLocation() const;

    void updateDriverLocationSyncState();
    QCoro::Task<> pushDriverLocation(std::optional<QVTPosition> position = std::nullopt);
    QCoro::Task<bool> ensureDriverLocationPermission();
    QCoro::Task<> startDriverLocationStream();
    void stopDriverLocationSync();

    // ---- the shell's hooks -----------------------------------------------
    void shellStarted() override { updateDriverLocationSyncState(); }
    void updateBackgroundWork() override { updateDriverLocationSyncState(); }
    void stopBackgroundWork() override { stopDriverLocationSync(); }
    void shellDisposed() override;

private:
    QVTGeolocation &service() const { return geolocation ? *geolocation : QVTGeolocation::shared(); }
    bool mounted() const { return !m_disposed && host().alive(); }
    void forgetSubscription();

    std::function<QList<Order>()> m_deliveryOrders;
    std::function<bool()> m_locked;
    bool m_streamStarting = false;
    bool m_disposed = false;
};
