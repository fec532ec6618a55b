#pragma once

// Page 24 "Plan de tables": the dining room's tables zone by zone at their
// places, each with its number, covers, seated order and that order's state,
// kept current by a 10 s reload and the realtime orders channel. From the
// plan staff move a seated order on (in preparation → ready → served), free a
// served table, open a table's order and open the plan's editor.
//
// TablePlanTabState holds the data, the timers, the realtime loop and the
// operations; TablePlanTab renders it; TablePlanBoard paints the tiles of the
// zone shown (with the one table painter) and maps taps to their target.

#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_records.h"
#include "frame/tap_widget.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QVTMobileApiClient;
class PageTitle;
class TablePlanIconButton;
class TablePlanZoneButtons;

// What a table's status allows, derived at each drawing.
struct TablePlanStatusView
{
    QString label;
    bool isReady = false;
    bool isWaiting = false;
    bool canMarkReady = false;
    bool canMarkServed = false;
    bool canMakeAvailable = false;
    qint64 orderId = 0;
};

// Where the tiles of a zone go on the board. A tile is its table's drawn box
// with a 10 px band above it for the badge.
struct TablePlanBoardLayout
{
    static constexpr int badgeBand = 10;
    QSizeF size;
    double scale = 1;
    QList<int> indexes;  // the visible tables' indexes in the list, in order
    QList<QRectF> tiles; // one per visible table
    // The table's box inside a tile.
    static QRectF tableBox(const QRectF &tile) { return tile.adjusted(0, badgeBand, 0, 0); }
};
// Compact: unscaled, scrolling sideways; wide: fitted to the width (scale
// 0.35..2.2).
TablePlanBoardLayout tablePlanBoardLayout(const QList<QVTTablePlanTable> &tables, qint64 zoneId,
                                          double availableWidth, bool compact);

// The editor of the plan, installed by the editor's own code; until then the
// page offers no "Configurer".
struct TablePlanEditorRequest
{
    QList<QVTTablePlanTable> tables;
    QList<QVTTablePlanZone> zones;
    qint64 selectedZoneId = 0;
    // Saves what the editor hands over (against the revision shown when it opened).
    std::function<QCoro::Task<>(QList<QVTTablePlanTable> tables, QList<QVTTablePlanZone> zones)> onSave;
};
// The zone shown after a save, or none when closed without one.
using TablePlanEditorOpener =
    std::function<QCoro::Task<std::optional<qint64>>(QWidget *context, TablePlanEditorRequest request)>;
void qvtSetTablePlanEditorOpener(TablePlanEditorOpener opener);
const TablePlanEditorOpener &qvtTablePlanEditorOpener();

class TablePlanTabState : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QPointer<QVTMobileApiClient> client;
        // Shows the order in the order editor; completes when shown.
        std::function<QCoro::Task<>(qint64 orderId)> openOrder;
        // The widget dialogs open over.
        std::function<QWidget *()> dialogContext;
    };

    explicit TablePlanTabState(Config config, QObject *parent = nullptr);
    ~TablePlanTabState() override;

    // The page's creation: a visible load, the realtime loop and both timers.
    void start();
    // The page's removal: the loop ends after its current wait; timers stop.
    void stop();
    bool isShown() const { return m_shown; }

    // ---- periods (tests shorten them) ----------------------------------------------
    std::chrono::milliseconds refreshPeriod{10000};
    std::chrono::milliseconds blinkPeriod{500};
    std::chrono::milliseconds eventsFailurePause{1000};
    int eventsWaitSeconds = 8;

    // ---- fields ---------------------------------------------------------------------
    bool loading = true;
    bool firstLoad = true;
    QString error;
    QString actionMessage;
    QList<QVTTablePlanTable> tables;
    QList<QVTTablePlanZone> zones = qvtTablePlanDefaultZones();
    qint64 selectedZoneId = 0;
    qint64 revision = 0;
    int requestCounter = 0;
    int appliedCounter = 0;
    QSet<qint64> advancingOrders;
    QSet<qint64> freeingOrders;
    bool eventsRunning = false;
    QString eventsCursor;
    QTimer *refreshTimer = nullptr;
    QTimer *blinkTimer = nullptr;
    bool blinkOn = false;
    bool editorOpen = false;
    bool openingOrder = false;

    // ---- operations -----------------------------------------------------------------
    QCoro::Task<> refresh(bool silent, std::optional<qint64> preferredZoneId = std::nullopt);
    QCoro::Task<> eventsLoop();
    QCoro::Task<> markOrderStatus(qint64 orderId, bool toReady);
    QCoro::Task<> markOrderAvailable(qint64 orderId);
    QCoro::Task<> openTableOrder(QVTTablePlanTable table);
    QCoro::Task<> openConfigModal();
    // Shows another zone (no load).
    void selectZone(qint64 zoneId);

    // ---- rules ----------------------------------------------------------------------
    // Covers into the set, a blank number becomes position + 1, the size that
    // the covers give, rotation into 0..359.
    static QVTTablePlanTable normalizeRow(const QVTTablePlanTable &table, int position);
    static TablePlanStatusView statusView(const QVTTablePlanTable &table);
    // The event reloads the plan (its type or its payload's reason).
    static bool eventReloadsPlan(const QString &type, const QJsonObject &payload);
    // The strip of a table takes no tap now.
    bool stripBusy(const TablePlanStatusView &view) const;
    bool hasTablesInSelectedZone() const;

Q_SIGNALS:
    void changed();
    void blinked();

private:
    QCoro::Task<> markOrder(qint64 orderId, int kind);
    void emitChanged();
    Config m_config;
    bool m_shown = false;
};

// The tiles of the zone shown, painted with the one table painter; a tap on
// a badge or a tile opens the table's order, a tap on a strip with an action
// moves its order on. One driver animates every strip fade and busy ring.
class TablePlanBoard : public QWidget
{
    Q_OBJECT
public:
    explicit TablePlanBoard(QWidget *parent = nullptr);

    struct Tile
    {
        QVTTablePlanTable table;
        TablePlanStatusView view;
        QRectF rect;
        bool busy = false;
    };
    void setTiles(QList<Tile> tiles, QSizeF size);
    void setBlinkOn(bool blinkOn);
    void setTapsEnabled(bool enabled) { m_tapsEnabled = enabled; }
    const QList<Tile> &tiles() const { return m_tiles; }
    // Hit zones of a tile, in board coordinates (tests click them).
    QRectF stripRect(int i) const;
    QRectF badgeRect(int i) const;
    // The strip's fill drawn now.
    QColor stripFillNow(int i) const;
    bool animating() const;
    // Paints every tile as a frame of the board does.
    void paintTiles(QPainter &painter) const;

    std::function<void(const QVTTablePlanTable &)> onTileTap;
    std::function<void(const QVTTablePlanTable &, const TablePlanStatusView &)> onStripTap;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Fade
    {
        QColor from;
        QColor to;
        qint64 startMs = 0;
    };
    enum class Zone { None, Tile, Strip };
    std::pair<int, Zone> hit(const QPointF &pos) const;
    void retarget();
    void tick();
    QColor fadeNow(qint64 tableId, const QColor &target) const;

    // A tile's body (everything but its strip), painted once per look.
    struct Body
    {
        QString key;
        QImage image;
    };
    static constexpr int bodyPad = 20; // room for a badge wider than its table
    const QImage &bodyFor(const Tile &tile, const QRectF &box, qreal dpr, const TablePlanColors &colors) const;

    QList<Tile> m_tiles;
    mutable QHash<qint64, Body> m_bodies;
    QSizeF m_size;
    bool m_blinkOn = false;
    bool m_tapsEnabled = true;
    QHash<qint64, Fade> m_fades;
    QElapsedTimer m_clock;
    QTimer *m_frameTimer = nullptr;
    std::pair<int, Zone> m_pressed{-1, Zone::None};
};

class TablePlanTab : public QWidget
{
    Q_OBJECT
public:
    struct Config
    {
        QPointer<QVTMobileApiClient> client;
        std::function<QCoro::Task<>(qint64 orderId)> openOrder;
        bool autoStart = true; // start the state at once (tests may start it themselves)
    };
    explicit TablePlanTab(Config config, QWidget *parent = nullptr);
    ~TablePlanTab() override;

    TablePlanTabState *state() const { return m_state; }
    // What the page shows, by the order of its tests.
    enum class Shows { Loading, Error, Plan };
    Shows shows() const;
    TablePlanBoard *board() const { return m_board; }
    TablePlanZoneButtons *zoneButtons() const { return m_zoneButtons; }
    QLabel *banner() const { return m_banner; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *errorLabel() const { return m_errorLabel; }
    TablePlanIconButton *refreshButton() const { return m_refresh; }
    TapWidget *configureButton() const { return m_configure; }
    TapWidget *retryButton() const { return m_retry; }
    QScrollArea *boardScroll() const { return m_boardScroll; }
    // The theme changed: the views are built again in the new palette from
    // the state (the zone chosen, the plan and its loop go on), at the same
    // scroll place; false during the first load.
    bool restyleViews();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void render();
    void layoutBoard();
    TablePlanTabState *m_state = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_errorLabel = nullptr;
    TapWidget *m_retry = nullptr;
    TablePlanIconButton *m_refresh = nullptr;
    TapWidget *m_configure = nullptr;
    TablePlanZoneButtons *m_zoneButtons = nullptr;
    QLabel *m_banner = nullptr;
    QScrollArea *m_boardScroll = nullptr;
    TablePlanBoard *m_board = nullptr;
    QLabel *m_empty = nullptr;
};
