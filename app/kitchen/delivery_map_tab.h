#pragma once

// The delivery map page ("Carte"): the establishment's deliveries and the
// drivers' last positions on a map, with the assignment panel where staff
// drag orders onto drivers and set each driver's delivery order.
//
// DeliveryMapTabState holds the page's data and every operation: the live
// snapshot (a 3 s refresh and a realtime loop of its own), the completion of
// missing delivery points by geocoding, assignments and delivery orders. It
// is tested without painting. DeliveryMapTab draws it.

#include "kitchen/delivery_map_records.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QVTMobileApiClient;

// One drawn route: its points in order and its colour.
struct DeliveryMapPolyline
{
    QList<QVTGeoPoint> points;
    QColor color;
    bool operator==(const DeliveryMapPolyline &) const = default;
};

class DeliveryMapTabState : public QObject
{
    Q_OBJECT
public:
    explicit DeliveryMapTabState(QPointer<QVTMobileApiClient> client, QObject *parent = nullptr);
    ~DeliveryMapTabState() override;

    // ---- seams: periods and limits tests shorten ------------------------------------
    std::chrono::milliseconds refreshPeriod{3000};
    int eventsWaitSeconds = 8;
    std::chrono::milliseconds eventsRetryDelay{1000};
    std::chrono::milliseconds geocodeConnectLimit{8000};
    std::chrono::milliseconds geocodeResponseLimit{8000};
    // The pause after a failed turn of the events loop (tests record it).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pauseFor;
    // Where notices show (the screen); the state itself without one.
    QPointer<QWidget> context;
    // At most this many addresses are geocoded per pass.
    static constexpr int maxGeocodePerPass = 120;

    // ---- lifecycle ------------------------------------------------------------------
    // The page opens: a first refresh, the periodic refresh, the events loop.
    void start();
    // The page closes: timers stop, late results are dropped, the loop ends
    // after its current wait.
    void dispose();
    bool isOpen() const { return m_started && !m_disposed; }
    bool refreshTimerActive() const;
    // The theme or another inherited setting changed: the routes follow it.
    void dependenciesChanged();
    // Rebuilds the screen (bumps the revision, emits changed()).
    void touch();
    quint64 revision() const { return m_revision; }

    // ---- fields ---------------------------------------------------------------------
    bool mapReady = false;
    QString lastFitSignature;
    bool loading = true;
    QString error;
    bool panelCollapsed = false;
    QList<QVTDeliveryMapOrder> orders;
    QList<QVTDeliveryMapLiveDriver> liveDrivers;
    QList<QVTDeliveryMapDriverUser> driverPool;
    QList<DeliveryMapPolyline> routePolylines;
    int routeGeneration = 0;
    QSet<qint64> assigningOrderIds;
    QSet<qint64> resettingDriverIds;
    bool eventsLoopRunning = false;
    QString eventsCursor;

    // Address (trimmed) → point, for the whole program; only successes are kept.
    static QHash<QString, QVTGeoPoint> &addressCoordsCache();

    // ---- live data ------------------------------------------------------------------
    // Never throws: a silent failure is ignored, a visible one sets the error.
    QCoro::Task<> refresh(bool silent);
    QCoro::Task<> eventsLoop();
    QCoro::Task<> resolveMissingOrderCoordinates(bool fitWhenResolved);
    QCoro::Task<std::optional<QVTGeoPoint>> geocodeAddressViaMapbox(QString address);
    QList<QVTDeliveryMapOrder> mergeOrderCoordinates(const QList<QVTDeliveryMapOrder> &fresh) const;
    std::optional<QVTDeliveryMapLiveDriver> latestDriverForOrderId(qint64 orderId) const;
    QList<QVTDeliveryMapLiveDriver> uniqueLiveDrivers() const;
    // Counters of what the loop did (tests).
    int eventsRefreshCount() const { return m_eventsRefreshCount; }
    bool eventsLoopActive() const { return m_eventsLoopActive; }

    // ---- map (camera and routes) ----------------------------------------------------
    void scheduleMapFit(bool force = false);
    QCoro::Task<> rebuildRoutesAsync();

    // ---- assignment panel -----------------------------------------------------------
    QList<QVTDeliveryMapOrder> unassignedOrders() const;
    QList<QVTDeliveryMapOrder> ordersForDriver(qint64 driverId) const;
    // The pool sorted by name.
    QList<QVTDeliveryMapDriverUser> sortedDriverPool() const;
    // Whether a drop target takes this order now.
    bool acceptsDroppedOrder(qint64 orderId) const;
    QCoro::Task<> moveOrderToDriverAtIndex(qint64 orderId, qint64 driverId, int insertIndex);
    QCoro::Task<> assignOrderToDriver(qint64 orderId, qint64 driverId);
    // Throws the backend's failures to the caller.
    QCoro::Task<> persistDriverOrder(qint64 driverId, QList<qint64> orderIds);
    QCoro::Task<> resetFastestRouteForDriver(qint64 driverId);
    QList<qint64> guessFastestOrderIdsFallback(qint64 driverId) const;

    // ---- tones ----------------------------------------------------------------------
    static QColor borderTone();
    static QColor highlightColor();
    // A driver's colour: its key's, else navy.
    static QColor driverColor(const QString &colorKey);

Q_SIGNALS:
    void changed();

private:
    void showNotice(const QString &message);

    QPointer<QVTMobileApiClient> m_client;
    QTimer *m_refreshTimer = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    quint64 m_revision = 1;
    int m_eventsRefreshCount = 0;
    bool m_eventsLoopActive = false;
};

// The initial of a driver without photo: the trimmed name's first character
// in capitals, "L" for a blank name.
QString qvtDriverAvatarInitial(const QString &name);
// The panel's title of a pool driver: the name, or "Livreur <id>" when blank.
QString qvtDriverSectionTitle(const QVTDeliveryMapDriverUser &driver);

// A driver's round picture: the photo covering the circle, else the initial
// in the driver's colour on that colour at 18 %.
class DeliveryMapDriverAvatar : public QWidget
{
    Q_OBJECT
public:
    DeliveryMapDriverAvatar(const QColor &color, const QString &name, const QString &photoUrl, int size,
                            QWidget *parent = nullptr);
    QString initial() const { return qvtDriverAvatarInitial(m_name); }
    bool showsPhoto() const { return !m_photo.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    QString m_name;
    QImage m_photo;
};

// The screen.
class DeliveryMapTab : public QWidget
{
    Q_OBJECT
public:
    // Starts the state unless told otherwise (tests set the seams first, then
    // call state()->start()).
    explicit DeliveryMapTab(QPointer<QVTMobileApiClient> client, QWidget *parent = nullptr, bool startNow = true);
    ~DeliveryMapTab() override;

    DeliveryMapTabState *state() const { return m_state; }
    // How long a press on an order card lasts before it drags the order.
    std::chrono::milliseconds longPressDelay{500};
    // Starts the drag of an order from its card, the card's grab point given
    // (default: a real drag; tests record it instead).
    std::function<void(qint64 orderId, QWidget *card, QPoint grabPoint)> dragStarter;
    bool dragging() const { return m_dragging; }

    // Brings the screen up to date with the state.
    void render();

    // ---- pieces of the screen -------------------------------------------------------
    QWidget *buildPanelShell(int width, bool overlay = false);
    QWidget *buildPanel();
    QWidget *driverSection(const QString &colorKey, qint64 driverId, const QList<QVTDeliveryMapOrder> &sectionOrders,
                           const QString &photoUrl, const QString &title, bool showAvatar = true);
    static QWidget *driverAvatar(const QColor &color, const QString &name, const QString &photoUrl, int size);
    QWidget *orderChip(const QVTDeliveryMapOrder &order, bool isDragging = false);

    // The card's long press (the card calls it).
    void startOrderDrag(qint64 orderId, QWidget *card, QPoint grabPoint);

protected:
    bool event(QEvent *event) override;

private:
    void renderPanel();
    void runDrag(qint64 orderId, QWidget *card, QPoint grabPoint);

    DeliveryMapTabState *m_state = nullptr;
    QWidget *m_mapArea = nullptr;
    QWidget *m_panelShell = nullptr;
    QScrollArea *m_panelScroll = nullptr;
    bool m_dragging = false;
    bool m_panelStale = false;
    bool m_panelBuilt = false;
    // What the panel shows now: it is rebuilt only when one of these changes.
    QList<QVTDeliveryMapOrder> m_shownOrders;
    QList<QVTDeliveryMapDriverUser> m_shownPool;
    QSet<qint64> m_shownAssigning;
    QSet<qint64> m_shownResetting;
};
