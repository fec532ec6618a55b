#pragma once

// The call board's part of the home shell's state: the last board read for
// this device's call screen and the business day, the orders whose action is
// in flight, and the ready call-out (a full-window green flash and the
// call-ready sound for the order that has just become ready). The board has
// no timer: it is read when the shell selects page 6 (again too), comes back
// to the foreground, is unlocked or opens or drops an order while page 6 is
// shown, after each order event while it is shown, after a tap and on
// demand; one read at a time, one action per order at a time.

#include "callscreens/call_board_records.h"
#include "frame/shell_part.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTimer;
class QVariantAnimation;

class ShellCallBoard : public ShellPart
{
    Q_OBJECT
public:
    static constexpr int callBoardPage = 6;
    static constexpr const char *callScreenIdKey = "qvt_mobile_call_screen_id_v1";

    explicit ShellCallBoard(ShellPartHost &host, QObject *parent = nullptr);
    ~ShellCallBoard() override;

    // ---- what the shell tells the part (set by its installer) ----------------------
    std::function<bool()> isLocked;                  // the idle lock is on
    std::function<bool()> isTopRoute;                // nothing lies over the shell (unset: on top)
    std::function<QString()> serviceTime;            // the business day's service start
    std::function<qint64()> entreprise;              // the signed-in establishment
    std::function<QCoro::Task<>()> refreshOrders;    // silent
    std::function<QCoro::Task<>()> refreshDashboard; // silent

    // ---- durations (tests shorten them) -------------------------------------------
    std::chrono::milliseconds flashDuration{10000};
    std::chrono::milliseconds pulseDuration{900};
    std::chrono::milliseconds soundGap{900};

    // ---- fields ---------------------------------------------------------------------
    QVTCallBoardResult callBoard;
    bool callBoardLoading = true;
    bool callBoardRefreshing = false;
    QString callBoardError;
    QString callScreenId;
    QSet<qint64> callBoardBusyOrderIds;
    bool callBoardReadyPrimed = false;
    QSet<qint64> callBoardReadyIds;
    bool callReadySoundPlaying = false;
    std::optional<QDateTime> callReadySoundLastAt;
    bool callReadyFlashVisible = false;
    QString callReadyFlashNumber = QStringLiteral("----");
    QString callReadyFlashLabel = QStringLiteral("Commande");
    QTimer *callReadyFlashTimer = nullptr;
    QVariantAnimation *callReadyFlashController = nullptr;
    // The pulse now, 0 to 1 (before easing).
    double callReadyFlashPulse() const;

    // ---- operations -----------------------------------------------------------------
    // Reads the board when page 6 is shown and the shell unlocked: silently
    // when it already holds orders. The shell calls it where its page or its
    // lock may have changed (HomeShellState::updateCallBoardPolling), not on
    // its other updates.
    void updateCallBoardPolling();
    QCoro::Task<> refreshCallBoard(bool silent);
    void trackCallBoardReadyChanges(const QVTCallBoardResult &result);
    void showCallReadyFlash(const QVTCallBoardOrder &order);
    void playCallReadySound();
    // Start and end of the current business day, as local SQL date-times.
    std::pair<QString, QString> callBoardRangeSql() const;
    // This device's call-screen id, created once and kept in the preferences.
    QString ensureCallScreenId();
    QCoro::Task<> onCallBoardOrderTap(QVTCallBoardOrder order);

    // ---- rules ----------------------------------------------------------------------
    // The number an order is called by: its display reference, else its
    // reference, else its id; one leading "#" and its blanks removed.
    static QString callNumber(const QVTCallBoardOrder &order);
    // The mode first ("Sur place", "A emporter", ...), else the platform label.
    static QString callModeLabel(const QVTCallBoardOrder &order);
    // The range of the business day holding an instant.
    static std::pair<QString, QString> callBoardRangeSql(const QDateTime &now, const QString &serviceTime);

    // ---- hooks ----------------------------------------------------------------------
    void shellStarted() override;
    QCoro::Task<> realtimeRefreshPass() override;
    bool refreshesPage(int page) const override { return page == callBoardPage; }
    QCoro::Task<> refreshPageFromPull(int page) override;
    void shellDisposed() override;

private:
    void endFlash();
    qint64 establishmentId() const;
};
