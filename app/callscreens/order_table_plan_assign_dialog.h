#pragma once

// The order-to-table dialog: the live plan zone by zone, the table at which
// the order sits highlighted, kept current by its own realtime wait; a tap on
// a table seats the order there. It closes with the table number the order
// now has, or with nothing.

#include "callscreens/table_plan_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVTMobileApiClient;
class QVTTablePlanPreviewTable;
class TablePlanIconButton;
class TablePlanZoneButtons;

// Where the tables of a zone go on the dialog's board: unscaled, at their
// places; the board at least the offered width and 320 high.
struct OrderTablePlanAssignLayout
{
    QSizeF size;
    QList<int> indexes;  // the visible tables, in list order
    QList<QRectF> boxes; // their drawn boxes
};
OrderTablePlanAssignLayout orderTablePlanAssignLayout(const QList<QVTTablePlanTable> &tables,
                                                      std::optional<qint64> zoneId, double availableWidth);

class OrderTablePlanAssignDialogState : public QObject
{
    Q_OBJECT
public:
    OrderTablePlanAssignDialogState(QVTMobileApiClient *client, qint64 orderId, QObject *parent = nullptr);
    ~OrderTablePlanAssignDialogState() override;

    // Opening: a visible load, the realtime wait and the blink.
    void start();
    // Closing: timers stop; the realtime wait ends after its current wait.
    void stop();
    bool isShown() const { return m_shown; }

    // ---- periods (tests shorten them) ----------------------------------------------
    std::chrono::milliseconds blinkPeriod{500};
    std::chrono::milliseconds retryDelay{2000};
    int eventsWaitSeconds = 8;

    // ---- fields ---------------------------------------------------------------------
    bool loading = true;
    bool firstLoad = true;
    bool assigning = false;
    QString error;
    QString assignMessage;
    bool blinkOn = false;
    QTimer *blinkTimer = nullptr;
    QTimer *retryTimer = nullptr;
    QString eventsCursor;
    int requestCounter = 0;
    int appliedCounter = 0;
    QList<QVTTablePlanTable> tables;
    QString currentTableNumber;
    QList<QVTTablePlanZone> zones = qvtTablePlanDefaultZones();
    std::optional<qint64> selectedZoneId;

    // ---- operations -----------------------------------------------------------------
    QCoro::Task<> refresh(bool silent = false);
    QCoro::Task<> watchPlanChanges();
    // Seats the order at the table; the number to close with once seated.
    QCoro::Task<std::optional<QString>> assignTable(QVTTablePlanTable table);
    void selectZone(qint64 zoneId);
    bool isCurrent(const QVTTablePlanTable &table) const;
    bool hasTablesInSelectedZone() const;

Q_SIGNALS:
    void changed();
    void blinked();

private:
    void emitChanged() { Q_EMIT changed(); }
    QPointer<QVTMobileApiClient> m_client;
    qint64 m_orderId = 0;
    bool m_shown = true;
};

// The dialog's box in a window: compact (phone), on the bottom centre, at
// most 980 wide and 84 % of the height, 34 free above; wide, centred, at
// most 1180 wide and 86 % of the height, 12 from the sides and 18 from the
// top and bottom.
QRect qvtOrderTablePlanAssignDialogGeometry(const QSize &window);

class OrderTablePlanAssignDialog : public QWidget
{
    Q_OBJECT
public:
    OrderTablePlanAssignDialog(QVTMobileApiClient *client, qint64 orderId, QString orderLabel,
                               QWidget *parent = nullptr);
    ~OrderTablePlanAssignDialog() override;

    OrderTablePlanAssignDialogState *state() const { return m_state; }
    QString subtitle() const;
    // The tables shown now, in list order.
    QList<QVTTablePlanPreviewTable *> tiles() const { return m_tiles; }
    TablePlanZoneButtons *zoneButtons() const { return m_zoneButtons; }
    QLabel *banner() const { return m_banner; }
    QLabel *message() const { return m_message; }
    TablePlanIconButton *refreshButton() const { return m_refresh; }
    TablePlanIconButton *closeButton() const { return m_close; }
    // Taps a table as the pointer does.
    void tapTable(const QVTTablePlanTable &table);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void buildBoard();
    OrderTablePlanAssignDialogState *m_state = nullptr;
    QString m_orderLabel;
    TablePlanIconButton *m_refresh = nullptr;
    TablePlanIconButton *m_close = nullptr;
    TablePlanZoneButtons *m_zoneButtons = nullptr;
    QWidget *m_zoneRow = nullptr;
    QLabel *m_banner = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_board = nullptr;
    QList<QVTTablePlanPreviewTable *> m_tiles;
};

// Opens the dialog over context and returns the table number the order now
// has, or none when it was closed without seating it.
QCoro::Task<std::optional<QString>> qvtOpenOrderTablePlanAssignDialog(QWidget *context, QVTMobileApiClient *client,
                                                                      qint64 orderId, QString orderLabel);
