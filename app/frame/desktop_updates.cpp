/*
 * Carries out the update controller. refresh reads the feed and decodes the offer. When the offer
 * differs from the one held, it clears the error and the retry wait, then arms the forced-date
 * timer and asks installAutomatically. installAutomatically and installManually decide whether to
 * launch install. install runs prepare (a prepare call, then status polls), a ten-step countdown,
 * a restart call and a watchdog wait. m_refreshing and m_installing keep reads and installations
 * from overlapping. m_disposed and a QPointer to this end every coroutine early after each await.
 */
#include "desktop_updates.h"

#include "app_settings.h"
#include "desktop_updates_host.h"
#include "client/wait_latch.h"
#include "platform/build_number.h"
#include "platform/task_launch.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace {

// A failure of the installation, with its text for the debug output.
struct InstallFailure : std::runtime_error
{
    explicit InstallFailure(const QString &text)
        : std::runtime_error(text.toStdString())
    {}
};

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// An empty QVT_APP_BUILD falls through to the file, but a set, non-numeric value gives 0 without
// reading the file, so a present setting always wins.
qint64 qvtInstalledBuild()
{
    const QString setting = qvtSetting("QVT_APP_BUILD", QString());
    if (!setting.isEmpty())
        return qvtBuildNumberText(setting).value_or(0);
    return qvtReadBuildNumberFile(QCoreApplication::applicationDirPath()).value_or(0);
}

// The retry wait starts at the epoch so the first decision is never held back; the last activity
// starts now, so an idle install first waits idleBeforeInstall from construction.
DesktopUpdates::DesktopUpdates(std::unique_ptr<DesktopUpdatesHost> host, QObject *parent)
    : QObject(parent)
    , feed(qvtDesktopUpdateFeedUrl())
    , m_host(std::move(host))
{
    m_feedClient = new QNetworkAccessManager(this);
    m_lastActivity = clock();
    m_retryNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

DesktopUpdates::~DesktopUpdates()
{
    dispose();
}

QString DesktopUpdates::busyText()
{
    return QStringLiteral("Une opération est en cours. Réessaie une fois terminée.");
}

QString DesktopUpdates::failedText()
{
    return QStringLiteral("La mise à jour n’a pas pu être installée. Une nouvelle tentative sera faite.");
}

bool DesktopUpdates::forceTimerActive() const
{
    return m_forceTimer && m_forceTimer->isActive();
}

void DesktopUpdates::notify()
{
    Q_EMIT changed();
}

void DesktopUpdates::debug(const QString &line) const
{
    if (debugOutput)
        debugOutput(line);
    else
        qDebug().noquote() << line;
}

// Cached after the first call even when the reader gives 0, so a program without a build number
// keeps 0 and every refresh skips the read.
qint64 DesktopUpdates::installedBuild()
{
    if (!m_installedBuild)
        m_installedBuild = installedBuildReader ? installedBuildReader() : 0;
    return *m_installedBuild;
}

QDateTime DesktopUpdates::serverNow() const
{
    // Shifts the local clock by the offset measured from the last feed reply's date header, so
    // forced dates are compared in server time; the offset stays 0 until a reply carries a date.
    return clock().addMSecs(m_serverClockOffsetMs);
}

void DesktopUpdates::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Each tick runs the install decision before the read, so idle and retry deadlines are checked
    // every interval even while reads are skipped or failing.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        installAutomatically();
        refresh();
    });
    m_pollTimer->start();
    refresh();
}

void DesktopUpdates::recordActivity()
{
    m_lastActivity = clock();
}

void DesktopUpdates::attachHome(QObject *home, std::function<bool()> canInstall, std::function<bool()> isIdleHome)
{
    m_home = home;
    m_canInstall = std::move(canInstall);
    m_isIdleHome = std::move(isIdleHome);
}

void DesktopUpdates::detachHome(QObject *home)
{
    // Only the home that is attached can detach, so an old shell closing after a new one attached
    // leaves the new predicates in place.
    if (!home || home != m_home.data())
        return;
    m_home = nullptr;
    m_canInstall = nullptr;
    m_isIdleHome = nullptr;
}

void DesktopUpdates::setDashboardCard(QWidget *card)
{
    m_dashboardCard = card;
}

void DesktopUpdates::dispose()
{
    if (m_disposed)
        return;
    // Timers are stopped rather than deleted, since this object owns them as children; running
    // coroutines see m_disposed after their next await and return early.
    m_disposed = true;
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_forceTimer)
        m_forceTimer->stop();
    if (m_feedReply && !m_feedReply->isFinished())
        m_feedReply->abort();
}

// --- the feed ---------------------------------------------------------------------

QCoro::Task<> DesktopUpdates::refresh()
{
    // Skips while a read or an installation runs; the QPointer lets each step after an await
    // notice that this object was destroyed during the wait.
    if (m_refreshing || m_installing || m_disposed)
        co_return;
    QPointer<DesktopUpdates> self(this);
    m_refreshing = true;

    bool failed = false;
    QString failure;
    try {
        const qint64 installed = installedBuild();
        // A build below 1 means no known build, so the feed is never read and no offer appears.
        if (installed < 1) {
            m_refreshing = false;
            co_return;
        }
        // m_feedReply points at the request while it runs so that dispose can abort it.
        const DesktopFeedReply reply = co_await fetchDesktopUpdateFeed(m_feedClient, feed, feedLimits, &m_feedReply);
        if (!self)
            co_return;
        // A reply that is not Ok (bad status or oversize) is ignored without logging, keeping the
        // current offer.
        if (reply.outcome != DesktopFeedReply::Outcome::Ok || m_disposed) {
            m_refreshing = false;
            co_return;
        }
        // Malformed UTF-8 or XML throws into the catch below, again leaving the held offer
        // untouched.
        const std::optional<DesktopRelease> next = DesktopRelease::fromXml(decodeStrictUtf8(reply.body), installed);
        // An installation launched during the await keeps its offer; it is not replaced
        // mid-install.
        if (m_installing) {
            m_refreshing = false;
            co_return;
        }
        std::optional<qint64> offset;
        // A malformed date throws here, still before any state changes. Example: local 12:00:00
        // and header 12:00:05 give an offset of +5000 ms.
        if (reply.date)
            offset = clock().msecsTo(parseHttpDate(*reply.date));

        // Nothing has changed until here: the read applies as a whole.
        m_refreshing = false;
        if (offset)
            m_serverClockOffsetMs = *offset;
        // A new, changed or vanished offer (other build or forced instant) clears the error and
        // the retry wait so it can install at once; the same offer keeps both.
        if (!sameOffer(next, m_release)) {
            m_error.reset();
            m_retryNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        }
        m_release = next;
        notify();
        // A listener of changed() may have destroyed this object.
        if (!self)
            co_return;
        armForceTimer();
        installAutomatically();
        co_return;
    } catch (const std::exception &e) {
        failed = true;
        failure = errorText(e);
    } catch (...) {
        failed = true;
        failure = QStringLiteral("erreur inconnue");
    }
    if (!self)
        co_return;
    // Reached only after an exception; the offer stays as it was and the failure is logged unless
    // disposed.
    m_refreshing = false;
    if (failed && !m_disposed)
        debug(QStringLiteral("Vérification de la version du logiciel : ") + failure);
}

void DesktopUpdates::armForceTimer()
{
    // Always stops first, so a removed or moved forced date never fires on the old schedule.
    if (m_forceTimer)
        m_forceTimer->stop();
    if (m_disposed || !m_release || !m_release->forceInstallAt)
        return;
    const qint64 remaining = serverNow().msecsTo(*m_release->forceInstallAt);
    // A date already past leaves the timer off; the poll tick's installAutomatically handles it.
    if (remaining <= 0)
        return;
    if (!m_forceTimer) {
        m_forceTimer = new QTimer(this);
        m_forceTimer->setSingleShot(true);
        m_forceTimer->setTimerType(Qt::PreciseTimer);
        connect(m_forceTimer, &QTimer::timeout, this, [this] {
            installAutomatically();
            // Fired early (a capped wait, or the timer's own slack): wait again.
            if (!m_installing)
                armForceTimer();
        });
    }
    // Example: with the 24 h cap and 30 h remaining, it fires after 24 h, installAutomatically
    // finds the date ahead, and the handler rearms for the remaining 6 h.
    m_forceTimer->start(std::chrono::milliseconds(qMin<qint64>(remaining, forceTimerCap.count())));
}

// --- deciding -----------------------------------------------------------------------

void DesktopUpdates::installAutomatically()
{
    if (m_disposed || m_installing || !m_release)
        return;
    const QDateTime now = clock();
    // After a failed installation, no automatic attempt runs before retryDelay has passed, forced
    // or not.
    if (now < m_retryNotBefore)
        return;
    // A forced offer ignores idleness and the home predicates, and compares server time with the
    // forced instant.
    if (m_release->forceInstallAt) {
        // At the forced date the build installs whatever is on screen; never before.
        if (serverNow() >= *m_release->forceInstallAt)
            qvtLaunch(install(*m_release), "Mise à jour du logiciel");
        return;
    }
    // Otherwise the user must have been idle for idleBeforeInstall (5 minutes by default) and an
    // attached home must allow it; with no home, nothing installs automatically.
    if (m_lastActivity.msecsTo(now) < idleBeforeInstall.count())
        return;
    if (m_home && m_canInstall && m_canInstall())
        qvtLaunch(install(*m_release), "Mise à jour du logiciel");
}

void DesktopUpdates::installManually()
{
    // Forced offers have no manual install and wait for their date; the retry wait is not checked,
    // so the user may retry at once after a failure.
    if (m_disposed || !m_release || m_release->forceInstallAt || m_installing)
        return;
    if (m_home && m_canInstall && m_canInstall()) {
        qvtLaunch(install(*m_release), "Mise à jour du logiciel");
        return;
    }
    // When the home refuses, or none is attached, the busy text shows instead.
    m_error = busyText();
    notify();
}

bool DesktopUpdates::dashboardCardAtTop() const
{
    QWidget *card = m_dashboardCard;
    if (!card || !card->isVisible())
        return false;
    // The card counts as on screen only when the nearest scroll area above it has its vertical
    // scroll bar at the top.
    for (QWidget *w = card->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area->verticalScrollBar()->value() <= 0;
    }
    return false; // a card outside any scrollable list does not count
}

// --- installing ---------------------------------------------------------------------

QCoro::Task<QVariant> DesktopUpdates::callHost(QString method, QVariant argument)
{
    // Without a host every call fails like a missing channel, so install takes its failure path.
    if (!m_host)
        throw DesktopHostError(QStringLiteral("not_implemented"), QString());
    co_return co_await m_host->call(std::move(method), std::move(argument));
}

QCoro::Task<> DesktopUpdates::install(DesktopRelease release)
{
    QPointer<DesktopUpdates> self(this);
    // quiet is decided once, at the start: an idle home with the dashboard card visible at the top
    // of its list.
    m_quiet = m_home && m_isIdleHome && m_isIdleHome() && dashboardCardAtTop();
    m_installing = true;
    m_error.reset();
    m_progress.reset();
    m_restartCountdown.reset();
    notify();
    if (!self)
        co_return;

    QString failure;
    try {
        co_await prepare(release);
        if (!self || m_disposed)
            co_return;
        // Progress is set to 1 after prepare; the first countdown notify publishes it with the 10.
        m_progress = 1.0;
        // Counts 10 down to 1, one countdownTick pause each, publishing each number: 10 s in total
        // by default.
        for (int n = 10; n >= 1; --n) {
            m_restartCountdown = n;
            notify();
            co_await qvtPauseWhileAlive(this, countdownTick); // each pause ends with this object
            if (!self || m_disposed)
                co_return;
        }
        co_await callHost(QStringLiteral("restart"), QVariant());
        if (!self || m_disposed)
            co_return;
        // After the restart request the program is expected to end; still running after
        // restartWatchdog counts as a failure.
        co_await qvtPauseWhileAlive(this, restartWatchdog);
        if (!self || m_disposed)
            co_return;
        throw InstallFailure(QStringLiteral("Le redémarrage ne s’est pas lancé."));
    } catch (const std::exception &e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("erreur inconnue");
    }
    // A destroyed or disposed controller skips cancel and leaves its state as it is.
    if (!self || m_disposed)
        co_return;
    debug(QStringLiteral("Mise à jour du logiciel : ") + failure);
    try {
        // A failure of cancel is swallowed; m_installing stays true until cancel returns, so no
        // new attempt starts meanwhile.
        co_await callHost(QStringLiteral("cancel"), QVariant());
    } catch (...) {
        // the failure is reported already
    }
    if (!self || m_disposed)
        co_return;
    m_installing = false;
    m_progress.reset();
    m_restartCountdown.reset();
    m_error = failedText();
    // Example: a failure at 12:00:00 with the default 60 s blocks automatic attempts until
    // 12:01:00, unless a changed offer clears the wait sooner.
    m_retryNotBefore = clock().addMSecs(retryDelay.count());
    notify();
}

QCoro::Task<> DesktopUpdates::prepare(DesktopRelease release)
{
    QPointer<DesktopUpdates> self(this);
    // A failed prepare call propagates to install; the deadline starts only after it returns, so
    // prepareLimit bounds the status polling.
    co_await callHost(QStringLiteral("prepare"), QVariant::fromValue<qint64>(release.build));
    const QDeadlineTimer deadline(prepareLimit);
    while (true) {
        if (!self || m_disposed)
            co_return;
        if (deadline.hasExpired())
            break;
        const QVariant reply = co_await callHost(QStringLiteral("status"), QVariant());
        if (!self || m_disposed)
            co_return;
        QVariantMap map;
        // An invalid or null status counts as an empty map, which keeps polling; any other non-map
        // value fails the installation.
        if (reply.isValid() && !reply.isNull()) {
            if (reply.metaType().id() != QMetaType::QVariantMap)
                throw InstallFailure(QStringLiteral("réponse d’état invalide"));
            map = reply.toMap();
        }
        const QVariant phaseValue = map.value(QStringLiteral("phase"));
        // A phase of any other type counts as absent, so the preparation is taken as still
        // running.
        const QString phase = phaseValue.metaType().id() == QMetaType::QString ? phaseValue.toString() : QString();
        if (phase == u"ready")
            co_return;
        if (phase == u"error") {
            const QVariant message = map.value(QStringLiteral("message"));
            const QString text = message.metaType().id() == QMetaType::QString ? message.toString() : QString();
            // An empty or non-string message falls back to a generic text.
            throw InstallFailure(text.isEmpty() ? QStringLiteral("Mise à jour indisponible.") : text);
        }
        std::optional<double> progress;
        const QVariant progressValue = map.value(QStringLiteral("progress"));
        // Only numeric types give a progress; anything else, a numeric string included, clears it
        // to nothing.
        switch (progressValue.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            progress = progressValue.toDouble();
            break;
        default:
            break;
        }
        // Published only on change, so repeated equal statuses emit no signal.
        if (progress != m_progress) {
            m_progress = progress;
            notify();
            if (!self)
                co_return;
        }
        co_await qvtPauseWhileAlive(this, statusInterval);
    }
    // Reached only when the deadline expires between polls.
    throw InstallFailure(QStringLiteral("Préparation de la mise à jour trop longue."));
}
