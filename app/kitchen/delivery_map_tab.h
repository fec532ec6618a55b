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
#include "platform/tile_map.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class PageTitle;
class QLabel;
class QPainter;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVTMobileApiClient;

// One drawn route: its points in order and its colour.
struct DeliveryMapPolyline
{
    QList<QVTGeoPoint> points;
    QColor color;
    bool operator==(const DeliveryMapPolyline &) const = default;
};

// One tour to draw: the driver's position, then up to 23 delivery points.
struct DeliveryMapRouteJob
{
    QString key; // "u:<driver>" or "o:<order>"
    QList<QVTGeoPoint> points;
    bool operator==(const DeliveryMapRouteJob &) const = default;
};

// The panel's width on a phone (over the map) and beside the map.
int qvtDeliveryMapPhonePanelWidth(double availableWidth);
int qvtDeliveryMapWidePanelWidth(double availableWidth);
// A coordinate in the shortest decimal form that reads back the same, a
// whole number keeping ".0" (2 → "2.0").
QString qvtDeliveryMapCoordinateText(double value);
// The driving directions address of a tour (none when the host is unusable).
std::optional<QUrl> qvtDirectionsUrl(const QList<QVTGeoPoint> &points);
// The road points of a directions answer: none unless a 2xx status and at
// least two usable points.
std::optional<QList<QVTGeoPoint>> qvtDirectionsPointsFromReply(int status, const QByteArray &body);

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
    // The pause after a failed turn of the events loop, ended by the page's end
    // (tests record it).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pauseFor;
    // Where notices show (the screen); the state itself without one.
    QPointer<QWidget> context;
    std::chrono::milliseconds routeConnectLimit{10000};
    std::chrono::milliseconds routeResponseLimit{12000};
    // The window's size and whether the layout is a phone's (the screen sets
    // them; by default read from the context widget).
    std::function<QSizeF()> windowSize;
    std::function<bool()> phoneLayout;
    // At most this many addresses are geocoded per pass.
    static constexpr int maxGeocodePerPass = 120;
    static constexpr int maxRoutePoints = 24;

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
    QPointer<TileMapCamera> mapController;
    // The map reported that it is ready: a forced fit.
    void mapBecameReady();
    // The panel button: hides or shows the panel, then a forced fit.
    void togglePanel();
    static QString orderTooltipText(const QVTDeliveryMapOrder &order);
    std::optional<QVTGeoPoint> orderPoint(const QVTDeliveryMapOrder &order) const;
    static std::optional<QVTGeoPoint> deliveryPoint(const QVTDeliveryMapOrder &order);
    QList<QVTGeoPoint> visibleMapPoints() const;
    void scheduleMapFit(bool force = false);
    static QString fitSignatureFor(const QList<QVTGeoPoint> &points);
    QMargins mapFitPadding() const;
    QList<DeliveryMapRouteJob> buildRouteJobs() const;
    QCoro::Task<> rebuildRoutesAsync();
    QCoro::Task<std::optional<QList<QVTGeoPoint>>> fetchOptimizedTripPoints(QList<QVTGeoPoint> points);
    // White in the dark theme, navy in the light one.
    static QColor routeColor();
    // Camera fits made (tests).
    int fitCount() const { return m_fitCount; }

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
    int m_fitCount = 0;
    bool m_eventsLoopActive = false;
};

// The initial of a driver without photo: the trimmed name's first character
// in capitals, "L" for a blank name.
QString qvtDriverAvatarInitial(const QString &name);
// The panel's title of a pool driver: the name, or "Livreur <id>" when blank.
QString qvtDriverSectionTitle(const QVTDeliveryMapDriverUser &driver);

// Paints a driver's round picture into a box: the photo covering the circle
// when there is one, else the initial in the colour on the colour at 18 %.
void qvtPaintDriverAvatar(QPainter &painter, const QRectF &box, const QColor &color, const QString &name,
                          const QImage &photo);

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
    // What the page shows now.
    enum class Shows { Progress, Error, Map };
    Shows shows() const;
    TileMapView *mapView() const { return m_map; }
    int panelWidth() const;
    // The tile address template of the current theme.
    static QString tileUrlTemplate();

    // ---- pieces of the screen -------------------------------------------------------
    QWidget *buildMap();
    QWidget *buildPanelShell(int width, bool overlay = false);
    QWidget *buildPanel();
    QWidget *driverSection(const QString &colorKey, qint64 driverId, const QList<QVTDeliveryMapOrder> &sectionOrders,
                           const QString &photoUrl, const QString &title, bool showAvatar = true);
    static QWidget *driverAvatar(const QColor &color, const QString &name, const QString &photoUrl, int size);
    QWidget *orderChip(const QVTDeliveryMapOrder &order, bool isDragging = false);

    // The card's long press (the card calls it).
    void startOrderDrag(qint64 orderId, QWidget *card, QPoint grabPoint);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPages();
    void renderMap();
    void relayout();
    void applyTheme();
    void renderPanel();
    void runDrag(qint64 orderId, QWidget *card, QPoint grabPoint);

    DeliveryMapTabState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorLabel = nullptr;
    // The header: its frame, the title "Carte" and the line under it.
    QWidget *m_header = nullptr;
    PageTitle *m_headerTitle = nullptr;
    QLabel *m_headerLine = nullptr;
    QWidget *m_mapPage = nullptr;
    QScrollArea *m_mapScroll = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_mapArea = nullptr;
    TileMapView *m_map = nullptr;
    QWidget *m_veil = nullptr;
    QWidget *m_panelButton = nullptr;
    bool m_phone = false;
    bool m_layoutKnown = false;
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
