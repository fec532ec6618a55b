#pragma once

// The desktop self-update controller. For the whole life of the program it
// reads the update feed every 15 s, decides whether and when the offered
// build installs (at the feed's forced date, after 5 idle minutes when the
// home shell allows it, or on "Installer"), and drives the native host:
// prepare, poll the status, count down, restart. Listeners follow changed().

#include "desktop_update_feed.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DesktopUpdatesHost;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

// The running program's build number: setting QVT_APP_BUILD, else the whole
// number in the file "build-number" beside the program; 0 when neither is a
// whole number (such a program never updates).
qint64 qvtInstalledBuild();

class DesktopUpdates : public QObject
{
    Q_OBJECT
public:
    // host: the native host's update channel (owned; null counts as a host
    // without the channel).
    explicit DesktopUpdates(std::unique_ptr<DesktopUpdatesHost> host, QObject *parent = nullptr);
    ~DesktopUpdates() override;

    // --- state ---------------------------------------------------------------
    const std::optional<DesktopRelease> &release() const { return m_release; }
    bool installing() const { return m_installing; }
    bool quiet() const { return m_quiet; }
    std::optional<double> progress() const { return m_progress; }
    std::optional<int> restartCountdown() const { return m_restartCountdown; }
    const std::optional<QString> &error() const { return m_error; }
    bool isDisposed() const { return m_disposed; }
    bool refreshing() const { return m_refreshing; }
    QDateTime retryNotBefore() const { return m_retryNotBefore; }
    qint64 serverClockOffsetMs() const { return m_serverClockOffsetMs; }
    bool forceTimerActive() const;
    DesktopUpdatesHost *host() const { return m_host.get(); }

    // --- settings and seams (tests shorten the times) --------------------------
    QUrl feed;
    DesktopFeedLimits feedLimits;
    std::chrono::milliseconds pollInterval{15000};
    std::chrono::milliseconds idleBeforeInstall{300000};
    std::chrono::milliseconds retryDelay{60000};
    std::chrono::milliseconds statusInterval{250};
    std::chrono::milliseconds prepareLimit{600000};
    std::chrono::milliseconds countdownTick{1000};
    std::chrono::milliseconds restartWatchdog{30000};
    // Longest single wait of the forced-date timer; past it the timer fires
    // early, finds the date still ahead and the next read starts it again.
    std::chrono::milliseconds forceTimerCap{std::chrono::hours(24)};
    // The local clock (UTC).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Computes the installed build (once, on first use).
    std::function<qint64()> installedBuildReader = qvtInstalledBuild;
    // Where debug lines go (qDebug by default).
    std::function<void(const QString &)> debugOutput;

    // --- operations ------------------------------------------------------------
    // Reads the feed now and every pollInterval after; a second call does nothing.
    void start();
    // A key, pointer press, drag or scroll happened.
    void recordActivity();
    // The home shell and its two predicates; detachHome forgets them only when
    // home is the one attached.
    void attachHome(QObject *home, std::function<bool()> canInstall, std::function<bool()> isIdleHome);
    void detachHome(QObject *home);
    QObject *attachedHome() const { return m_home; }
    // The update card that the dashboard embeds (its key): tells whether that
    // card is on screen when an installation starts.
    void setDashboardCard(QWidget *card);
    QWidget *dashboardCard() const { return m_dashboardCard; }
    // The card's "Installer".
    void installManually();
    // Stops everything: timers, the running feed read; later steps end quietly.
    void dispose();

    // One feed read (never two at once). Exposed for tests and the first read.
    QCoro::Task<> refresh();
    // The installation decision (every tick, after every read, at the forced date).
    void installAutomatically();

    // The texts of this controller.
    static QString busyText();
    static QString failedText();

Q_SIGNALS:
    void changed();

private:
    qint64 installedBuild();
    QDateTime serverNow() const;
    bool dashboardCardAtTop() const;
    void notify();
    void debug(const QString &line) const;
    void armForceTimer();
    QCoro::Task<> install(DesktopRelease release);
    QCoro::Task<> prepare(DesktopRelease release);
    // Calls the host: an error when there is none.
    QCoro::Task<QVariant> callHost(QString method, QVariant argument);

    std::unique_ptr<DesktopUpdatesHost> m_host;
    std::optional<qint64> m_installedBuild;
    QNetworkAccessManager *m_feedClient = nullptr;
    QPointer<QNetworkReply> m_feedReply;
    QPointer<QWidget> m_dashboardCard;
    QPointer<QObject> m_home;
    std::function<bool()> m_canInstall;
    std::function<bool()> m_isIdleHome;
    std::optional<DesktopRelease> m_release;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_forceTimer = nullptr;
    bool m_started = false;
    bool m_refreshing = false;
    bool m_disposed = false;
    bool m_installing = false;
    bool m_quiet = false;
    std::optional<double> m_progress;
    std::optional<int> m_restartCountdown;
    std::optional<QString> m_error;
    QDateTime m_lastActivity;
    QDateTime m_retryNotBefore;
    qint64 m_serverClockOffsetMs = 0;
};
