// The update controller against a fake feed server and a recording host:
// when a build is offered, when it installs (idle, forced by the server's
// clock, manual), the host conversation, failures and the retry wait.

#include "desktop_update_feed.h"
#include "desktop_updates.h"
#include "desktop_updates_host.h"
#include "fake_backend.h"
#include "platform/task_launch.h"
#include "test_support.h"

#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Records every call and answers with `answer` (which may throw).
class RecordingHost : public DesktopUpdatesHost
{
public:
    // Every host call in order, each stored as its method name and argument.
    QList<QPair<QString, QVariant>> calls;
    // Default answer: status reports ready at once, and every other method answers an empty value.
    std::function<QVariant(const QString &, const QVariant &)> answer = [](const QString &method, const QVariant &) {
        if (method == u"status")
            return QVariant(QVariantMap{{u"phase"_qs, u"ready"_qs}});
        return QVariant();
    };

    QCoro::Task<QVariant> call(QString method, QVariant argument) override
    {
        calls.append({method, argument});
        co_return answer(method, argument);
    }

    // Method names in call order, with each run of consecutive "status" calls folded into one, so
    // a poll loop of any length reads as a single entry; for example prepare, status, status,
    // restart becomes prepare, status, restart.
    QStringList methods() const
    {
        QStringList out;
        for (const auto &c : calls)
            if (out.isEmpty() || out.last() != c.first || c.first != u"status")
                out.append(c.first);
        return out;
    }
    int count(const QString &method) const
    {
        int n = 0;
        for (const auto &c : calls)
            n += c.first == method;
        return n;
    }
};

// A minimal one-item feed: the first arg() call fills %1 and %2 with the namespaces, then the
// chained calls fill %3 with the build and %4 with the optional forced-date element.
QByteArray feedBody(qint64 build, const QString &forced = {})
{
    const QString extra = forced.isEmpty() ? QString()
                                           : u"<qvt:forceInstallAt>"_qs + forced + u"</qvt:forceInstallAt>"_qs;
    return QStringLiteral("<?xml version=\"1.0\"?><rss xmlns:appcast=\"%1\" xmlns:qvt=\"%2\"><channel><item>"
                          "<enclosure url=\"https://x/a.tar.gz\" appcast:version=\"%3\"/>%4</item></channel></rss>")
        .arg(QLatin1String(kAppcastNamespace), QLatin1String(kDesktopUpdatesNamespace))
        .arg(build)
        .arg(extra)
        .toUtf8();
}

// Formats a Date header in the RFC 1123 form; the C locale keeps day and month names in English
// whatever the system locale is.
QByteArray httpDate(const QDateTime &utc)
{
    return QLocale::c().toString(utc.toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_qs).toLatin1();
}

// ISO form in UTC with a Z and whole seconds, as used inside the forced-date element.
QString isoZ(const QDateTime &utc)
{
    return utc.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_qs);
}

} // namespace

class TestDesktopUpdates : public QObject
{
    Q_OBJECT

private:
    // Created by init() and deleted by cleanup(), so the routes of one test never carry over to
    // the next.
    FakeBackend *m_server = nullptr;
    DesktopUpdates *m_updates = nullptr;
    RecordingHost *m_host = nullptr;
    // The controller's clock reads this field, so tests move time simply by assigning to it.
    QDateTime m_now;
    // Collects every line the controller writes through debugOutput; the tests count these lines
    // and compare their text.
    QStringList m_debug;
    // Answers the home shell's can-install callback; it is read at each call.
    bool m_canInstall = true;
    // Answers the home shell's idle callback; the quiet test sets it.
    bool m_idleHome = false;
    // The object passed to attachHome() as the home shell; manualInstall also detaches a different
    // object to show this one stays attached.
    QObject m_home;

    void serveFeed(const QByteArray &body, const QByteArray &date = {})
    {
        FakeReply reply = FakeReply::text(body, 200, "application/rss+xml");
        if (!date.isEmpty())
            reply.withHeader("date", date);
        m_server->on("GET", u"/feed.xml"_qs, reply);
    }

    // Installed build 412 makes a feed offering 413 newer; the millisecond intervals keep status
    // polls, countdown and watchdog fast. recordActivity() at the end starts the idle measure at
    // m_now, which idleRule and hostFailures count their 300 s from.
    void makeController(std::unique_ptr<DesktopUpdatesHost> host)
    {
        m_updates = new DesktopUpdates(std::move(host), this);
        m_updates->feed = QUrl(m_server->origin() + u"/feed.xml"_qs);
        m_updates->installedBuildReader = [] { return qint64(412); };
        m_updates->clock = [this] { return m_now; };
        m_updates->debugOutput = [this](const QString &line) { m_debug.append(line); };
        m_updates->statusInterval = 1ms;
        m_updates->countdownTick = 1ms;
        m_updates->restartWatchdog = 30ms;
        m_updates->recordActivity();
    }

    void attachHome()
    {
        // The lambdas read both flags at call time, so tests can change them after attaching.
        m_updates->attachHome(&m_home, [this] { return m_canInstall; }, [this] { return m_idleHome; });
    }

    // Reads the feed once and waits for it.
    void refresh()
    {
        // refresh() returns a task; await runs it to completion before the test goes on.
        QVERIFY(await(m_updates->refresh()).ok());
    }

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        // Fixed start time: every test begins from the same frozen clock.
        m_now = QDateTime(QDate(2027, 3, 14), QTime(12, 0, 0), Qt::UTC);
        m_debug.clear();
        m_canInstall = true;
        m_idleHome = false;
        auto host = std::make_unique<RecordingHost>();
        m_host = host.get();
        makeController(std::move(host));
    }

    void cleanup()
    {
        // The controller is deleted before the server it reads from.
        delete m_updates;
        m_updates = nullptr;
        delete m_server;
    }

    void offerFollowsTheFeed()
    {
        QSignalSpy changed(m_updates, &DesktopUpdates::changed);
        serveFeed(feedBody(412));
        refresh();
        QVERIFY(!m_updates->release());
        QCOMPARE(changed.size(), 1); // told even when nothing changed
        serveFeed(feedBody(413));
        refresh();
        QVERIFY(m_updates->release());
        QCOMPARE(m_updates->release()->build, 413);
        QVERIFY(!m_updates->refreshing());

        // Failed reads keep the offer; only exceptions are written out.
        m_server->on("GET", u"/feed.xml"_qs, FakeReply::text(QByteArray(70000, ' ')));
        refresh();
        m_server->on("GET", u"/feed.xml"_qs, FakeReply::text(feedBody(999), 500));
        refresh();
        m_server->on("GET", u"/feed.xml"_qs, FakeReply::empty(301).withHeader("location", "/elsewhere.xml"));
        refresh();
        QCOMPARE(m_updates->release()->build, 413);
        QVERIFY2(m_debug.isEmpty(), qPrintable(m_debug.join(u'|')));
        // A truncated document and an unreadable Date header each write one line, giving the two
        // lines checked below.
        serveFeed("<rss><channel>");
        refresh();
        serveFeed(feedBody(999), "mardi");
        refresh();
        QCOMPARE(m_updates->release()->build, 413);
        QCOMPARE(m_debug.size(), 2);
        QVERIFY(m_debug.at(0).startsWith(u"Vérification de la version du logiciel : "_qs));

        // An offered build below the installed one withdraws the offer, and no read in this test
        // ever calls the host.
        serveFeed(feedBody(411));
        refresh();
        QVERIFY(!m_updates->release());
        QVERIFY(m_host->calls.isEmpty());
    }

    void programWithoutBuildNumberNeverReads()
    {
        // With no installed build number, refresh() finishes without sending any request.
        m_updates->installedBuildReader = [] { return qint64(0); };
        serveFeed(feedBody(413));
        refresh();
        QCOMPARE(m_server->countTo(u"/feed.xml"_qs), 0);
        QVERIFY(!m_updates->release());
    }

    void idleRule()
    {
        serveFeed(feedBody(413));
        attachHome();
        const QDateTime start = m_now;
        // 299 s of idleness is one second short of the 300 s the rule needs, so the decision at
        // the end of this read installs nothing.
        m_now = start.addSecs(299);
        refresh(); // every read ends with the decision
        m_updates->installAutomatically();
        QVERIFY(m_host->calls.isEmpty());
        m_now = start.addSecs(300);
        // Idle long enough now, but the home shell reports that it cannot install.
        m_canInstall = false;
        m_updates->installAutomatically();
        QVERIFY(m_host->calls.isEmpty());
        m_updates->detachHome(&m_home);
        m_canInstall = true;
        m_updates->installAutomatically();
        QVERIFY(m_host->calls.isEmpty()); // no home shell attached
        attachHome();
        // Activity restarts the idle measure, so a further 300 s is needed before the install
        // starts.
        m_updates->recordActivity(); // a key press now
        m_updates->installAutomatically();
        QVERIFY(m_host->calls.isEmpty());
        m_now = m_now.addSecs(300);
        m_updates->installAutomatically();
        QVERIFY(m_updates->installing());
        QCOMPARE(m_host->calls.first().first, u"prepare"_qs);
        // prepare receives the offered build number as a qint64.
        QCOMPARE(m_host->calls.first().second, QVariant::fromValue<qint64>(413));
    }

    // The whole course: prepare, status until ready, countdown, restart; the
    // program still running after the watchdog is a failure.
    void installCourse()
    {
        serveFeed(feedBody(413));
        refresh();
        attachHome();
        int statusCalls = 0;
        // The first two status calls answer preparing with progress 0.4; the third answers ready.
        m_host->answer = [&statusCalls](const QString &method, const QVariant &) -> QVariant {
            if (method != u"status")
                return {};
            if (++statusCalls < 3)
                return QVariantMap{{u"phase"_qs, u"preparing"_qs}, {u"progress"_qs, 0.4}};
            return QVariantMap{{u"phase"_qs, u"ready"_qs}};
        };
        QList<std::optional<int>> countdown;
        QList<std::optional<double>> progress;
        // Records each distinct countdown and progress value in the order the changed signal shows
        // them, dropping repeats.
        connect(m_updates, &DesktopUpdates::changed, this, [&] {
            if (countdown.isEmpty() || countdown.last() != m_updates->restartCountdown())
                countdown.append(m_updates->restartCountdown());
            if (progress.isEmpty() || progress.last() != m_updates->progress())
                progress.append(m_updates->progress());
        });
        m_updates->installManually();
        QVERIFY(m_updates->installing());
        QTRY_VERIFY(!m_updates->installing());

        // cancel follows restart because the recording host never ends the program, so the 30 ms
        // watchdog expires and the install is undone.
        QCOMPARE(m_host->methods(), (QStringList{u"prepare"_qs, u"status"_qs, u"restart"_qs, u"cancel"_qs}));
        QCOMPARE(statusCalls, 3);
        // The countdown goes from none through 10 down to 1 and back to none; progress shows 0.4,
        // reaches 1.0 once ready, then clears.
        QList<std::optional<int>> expected{std::nullopt};
        for (int n = 10; n >= 1; --n)
            expected.append(n);
        expected.append(std::nullopt);
        QCOMPARE(countdown, expected);
        QCOMPARE(progress, (QList<std::optional<double>>{std::nullopt, 0.4, 1.0, std::nullopt}));
        QCOMPARE(m_updates->error().value_or(QString()), DesktopUpdates::failedText());
        QCOMPARE(m_debug, QStringList{u"Mise à jour du logiciel : Le redémarrage ne s’est pas lancé."_qs});
        // The failure sets the next automatic attempt 60 s after the frozen clock.
        QCOMPARE(m_updates->retryNotBefore(), m_now.addSecs(60));
    }

    void hostFailures_data()
    {
        QTest::addColumn<QString>("failing");  // the method that fails
        QTest::addColumn<QVariant>("status");  // the status reply when it is status
        QTest::addColumn<QString>("logged");

        // prepare and restart fail by throwing host errors whose codes appear in the log line;
        // status fails through the reply it returns.
        QTest::newRow("prepare busy") << u"prepare"_qs << QVariant() << u"updater_busy"_qs;
        QTest::newRow("status error with message")
            << u"status"_qs << QVariant(QVariantMap{{u"phase"_qs, u"error"_qs}, {u"message"_qs, u"Disque plein"_qs}})
            << u"Mise à jour du logiciel : Disque plein"_qs;
        QTest::newRow("status error without message")
            << u"status"_qs << QVariant(QVariantMap{{u"phase"_qs, u"error"_qs}})
            << u"Mise à jour du logiciel : Mise à jour indisponible."_qs;
        // A status reply that is not a map is logged with the word "invalide".
        QTest::newRow("status of the wrong shape") << u"status"_qs << QVariant(u"ready"_qs) << u"invalide"_qs;
        QTest::newRow("restart not ready") << u"restart"_qs << QVariant() << u"update_not_ready"_qs;
    }

    void hostFailures()
    {
        QFETCH(QString, failing);
        QFETCH(QVariant, status);
        QFETCH(QString, logged);
        serveFeed(feedBody(413));
        refresh();
        attachHome();
        m_host->answer = [&](const QString &method, const QVariant &) -> QVariant {
            if (method == u"status")
                return failing == u"status" ? status : QVariant(QVariantMap{{u"phase"_qs, u"ready"_qs}});
            if (method == failing)
                throw DesktopHostError(failing == u"prepare" ? u"updater_busy"_qs : u"update_not_ready"_qs, {});
            // cancel throwing as well must not add a second log line.
            if (method == u"cancel")
                throw DesktopHostError(u"boom"_qs, {}); // ignored
            return {};
        };
        // 300 s on the frozen clock meets the idle rule, counted from the recordActivity() in
        // makeController.
        m_now = m_now.addSecs(300);
        m_updates->installAutomatically();
        QTRY_VERIFY(!m_updates->installing());
        QCOMPARE(m_host->calls.last().first, u"cancel"_qs);
        QCOMPARE(m_updates->error().value_or(QString()), DesktopUpdates::failedText());
        // After a failure, both progress and countdown are cleared.
        QVERIFY(!m_updates->progress() && !m_updates->restartCountdown());
        QCOMPARE(m_debug.size(), 1);
        QVERIFY2(m_debug.first().contains(logged), qPrintable(m_debug.first()));

        // Automatic installs wait 60 s; "Installer" may try again at once.
        const int before = m_host->count(u"prepare"_qs);
        // 59 s after the failure the automatic attempt still waits; at 60 s it calls prepare once
        // more.
        m_now = m_now.addSecs(59);
        m_updates->installAutomatically();
        QCOMPARE(m_host->count(u"prepare"_qs), before);
        m_now = m_now.addSecs(1);
        m_updates->installAutomatically();
        QCOMPARE(m_host->count(u"prepare"_qs), before + 1);
    }

    // A controller deleted in any pause of an installation leaves no task behind.
    void deletedDuringAnInstallationPause_data()
    {
        QTest::addColumn<int>("pause"); // 0 status poll, 1 countdown, 2 restart watchdog
        QTest::newRow("status poll") << 0;
        QTest::newRow("countdown") << 1;
        QTest::newRow("restart watchdog") << 2;
    }
    void deletedDuringAnInstallationPause()
    {
        QFETCH(int, pause);
        serveFeed(feedBody(413));
        refresh();
        attachHome();
        // Pause 0: status always answers preparing and the next poll is an hour away, so the
        // install waits inside the poll.
        if (pause == 0) {
            m_updates->statusInterval = 1h;
            m_host->answer = [](const QString &method, const QVariant &) -> QVariant {
                return method == u"status"_qs ? QVariant(QVariantMap{{u"phase"_qs, u"preparing"_qs}}) : QVariant();
            };
        }
        // Pause 1 holds the countdown on its first tick; the hour-long watchdog holds pause 2 once
        // restart has been called.
        m_updates->countdownTick = pause == 1 ? 1h : 1ms;
        m_updates->restartWatchdog = 1h;
        // The count is global across tests, so tasks left over from earlier tests must end first.
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0); // what earlier tests started has ended
        m_updates->installManually();
        // The install runs as a single launched task.
        QCOMPARE(qvtLaunchedTasksRunning(), 1);
        const QString reached = QStringList{u"status"_qs, u"prepare"_qs, u"restart"_qs}.at(pause);
        // For the countdown, this also waits until it shows 10, so the deletion lands inside the
        // countdown pause.
        QTRY_VERIFY(m_host->count(reached) > 0 && (pause != 1 || m_updates->restartCountdown() == 10));
        delete m_updates;
        m_updates = nullptr;
        // Deleting the controller must end the task without the hour-long pause running out.
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
    }

    void hostWithoutChannel()
    {
        delete m_updates;
        // Replaces the controller from init() with one that has no host; installing then fails
        // with the generic failure text.
        makeController(nullptr);
        serveFeed(feedBody(413));
        refresh();
        attachHome();
        m_updates->installManually();
        QTRY_VERIFY(!m_updates->installing());
        QCOMPARE(m_updates->error().value_or(QString()), DesktopUpdates::failedText());
    }

    void preparationTooLong()
    {
        serveFeed(feedBody(413));
        refresh();
        attachHome();
        m_updates->prepareLimit = 60ms;
        // Status never leaves preparing, so the 60 ms prepare limit runs out after progress 0.4
        // has been shown.
        m_host->answer = [](const QString &method, const QVariant &) -> QVariant {
            if (method == u"status")
                return QVariantMap{{u"phase"_qs, u"preparing"_qs}, {u"progress"_qs, 0.4}};
            return {};
        };
        m_updates->installManually();
        QTRY_COMPARE(m_updates->progress(), std::optional<double>(0.4));
        QTRY_VERIFY(!m_updates->installing());
        QCOMPARE(m_debug, QStringList{u"Mise à jour du logiciel : Préparation de la mise à jour trop longue."_qs});
        QCOMPARE(m_host->calls.last().first, u"cancel"_qs);
    }

    void manualInstall()
    {
        // With no release, a manual install does nothing and sets no error.
        m_updates->installManually(); // no release
        QVERIFY(!m_updates->error());
        serveFeed(feedBody(413));
        refresh();
        // With a release but no home shell, the install is refused with busyText rather than
        // failedText.
        m_updates->installManually(); // no home shell
        QCOMPARE(m_updates->error().value_or(QString()), DesktopUpdates::busyText());
        attachHome();
        QObject other;
        m_updates->detachHome(&other); // not the attached shell: kept
        QCOMPARE(m_updates->attachedHome(), &m_home);
        // The home shell refuses, so a manual install starts nothing and the host is never called.
        m_canInstall = false;
        m_updates->installManually();
        QVERIFY(!m_updates->installing());
        QVERIFY(m_host->calls.isEmpty());

        // A changed offer clears the error.
        serveFeed(feedBody(414));
        refresh();
        QVERIFY(!m_updates->error());
        m_canInstall = true;
        m_updates->installManually();
        QVERIFY(m_updates->installing());
        // The install uses the newly offered build, 414.
        QCOMPARE(m_host->calls.first().second, QVariant::fromValue<qint64>(414));
    }

    // The forced date is judged by the server's clock (the feed reply's date),
    // ignores the home shell, and "Installer" is not offered for it.
    void forcedDateUsesServerClock()
    {
        // The server clock 600 s ahead gives an offset of 600000 ms; the forced time at m_now+900
        // by the server's clock is m_now+300 on the local clock.
        const QDateTime server = m_now.addSecs(600); // local clock 10 min behind
        serveFeed(feedBody(413, isoZ(m_now.addSecs(900))), httpDate(server));
        refresh();
        QCOMPARE(m_updates->serverClockOffsetMs(), 600000);
        QVERIFY(m_updates->forceTimerActive());
        QVERIFY(m_host->calls.isEmpty());
        attachHome();
        m_now = m_now.addSecs(3600); // idle for an hour: the idle rule does not apply
        m_updates->recordActivity();
        // The clock is back at m_now+299, one second before the forced time by the server's clock:
        // a manual install still does nothing and sets no error.
        m_now = m_now.addSecs(-3600 + 299);
        m_updates->installManually();
        QVERIFY(!m_updates->installing());
        QVERIFY(!m_updates->error());

        // The home shell is detached, yet the forced install proceeds without it, unlike under the
        // idle rule.
        m_updates->detachHome(&m_home);
        m_now = m_now.addSecs(1); // server clock: 15 min after the read started
        m_updates->installAutomatically();
        QVERIFY(m_updates->installing());
        QCOMPARE(m_host->calls.first().first, u"prepare"_qs);
    }

    void forcedDateAlreadyPastInstallsOnRead()
    {
        // The forced time m_now+300 is already 300 s behind the server's m_now+600, so the read
        // itself starts the install and no timer is armed.
        serveFeed(feedBody(413, isoZ(m_now.addSecs(300))), httpDate(m_now.addSecs(600)));
        refresh();
        QVERIFY(!m_updates->forceTimerActive());
        QVERIFY(m_updates->installing());
    }

    void forceTimerFires()
    {
        // Real time, shifted so that the forced second is 150 ms away.
        const QDateTime real = QDateTime::currentDateTimeUtc();
        // Example: a real time of 10.300 s gives forced = 15.000 s and shift = 4550 ms, so the
        // controller's clock reads 14.850 s. Rounding to a whole second matters because isoZ drops
        // milliseconds.
        const QDateTime forced = QDateTime::fromSecsSinceEpoch(real.toSecsSinceEpoch() + 5, Qt::UTC);
        const qint64 shift = real.msecsTo(forced) - 150;
        m_updates->clock = [shift] { return QDateTime::currentDateTimeUtc().addMSecs(shift); };
        serveFeed(feedBody(413, isoZ(forced)));
        refresh();
        QVERIFY(m_updates->forceTimerActive());
        QVERIFY(!m_updates->installing());
        // The install starts only once the timer fires, about 150 ms later.
        QTRY_VERIFY(m_updates->installing());
    }

    void quietWhenTheDashboardCardIsAtTheTop()
    {
        serveFeed(feedBody(413));
        refresh();
        // A long prepare limit and a status stuck at preparing keep the install running while
        // quiet() is checked.
        m_updates->prepareLimit = 10min;
        m_host->answer = [](const QString &method, const QVariant &) -> QVariant {
            return method == u"status" ? QVariant(QVariantMap{{u"phase"_qs, u"preparing"_qs}}) : QVariant();
        };
        QScrollArea area;
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        auto *card = new QWidget;
        // A 40 px card above 2000 px of filler in a 300×300 scroll area makes the area scrollable,
        // so the card can be moved away from the top.
        card->setMinimumHeight(40);
        column->addWidget(card);
        auto *filler = new QWidget;
        filler->setMinimumHeight(2000);
        column->addWidget(filler);
        area.setWidget(body);
        area.resize(300, 300);
        area.show();
        m_updates->setDashboardCard(card);
        // The home shell reports idle, and the scroll position is still 0.
        m_idleHome = true;
        attachHome();
        m_updates->installManually();
        QVERIFY(m_updates->quiet());
        m_updates->dispose(); // ends the installation quietly

        // Scrolled away from the top: not quiet.
        delete m_updates;
        // A fresh controller with its own host; m_idleHome stays true, so only the scroll position
        // differs from the quiet case.
        auto host = std::make_unique<RecordingHost>();
        m_host = host.get();
        makeController(std::move(host));
        serveFeed(feedBody(413));
        refresh();
        m_host->answer = [](const QString &method, const QVariant &) -> QVariant {
            return method == u"status" ? QVariant(QVariantMap{{u"phase"_qs, u"preparing"_qs}}) : QVariant();
        };
        m_updates->setDashboardCard(card);
        attachHome();
        area.verticalScrollBar()->setValue(100);
        m_updates->installManually();
        QVERIFY(m_updates->installing());
        QVERIFY(!m_updates->quiet());
    }

    void disposeStopsQuietly()
    {
        // During a feed read.
        m_server->on("GET", u"/feed.xml"_qs, FakeReply::text(feedBody(413)).withDelay(3000));
        auto reading = m_updates->refresh();
        QTRY_COMPARE(m_server->countTo(u"/feed.xml"_qs), 1);
        m_updates->dispose();
        // The interrupted read still completes as ok, but it offers nothing and writes nothing.
        QVERIFY(await(std::move(reading)).ok());
        QVERIFY(!m_updates->release());
        QVERIFY(m_debug.isEmpty());

        // During the countdown: no restart, no cancel.
        delete m_updates;
        auto host = std::make_unique<RecordingHost>();
        m_host = host.get();
        makeController(std::move(host));
        // Ten 5 ms ticks would finish the countdown in about 50 ms, well inside the 120 ms wait
        // below.
        m_updates->countdownTick = 5ms;
        serveFeed(feedBody(413));
        refresh();
        attachHome();
        m_updates->installManually();
        QTRY_VERIFY(m_updates->restartCountdown().has_value());
        m_updates->dispose();
        QTest::qWait(120); // longer than the whole countdown would take: nothing may follow
        QCOMPARE(m_host->count(u"restart"_qs), 0);
        QCOMPARE(m_host->count(u"cancel"_qs), 0);
        QVERIFY(m_debug.isEmpty());
    }

    void startReadsNowAndOnEveryTick()
    {
        serveFeed(feedBody(413));
        m_updates->pollInterval = 40ms;
        m_updates->start();
        // start() is called twice; the test then requires no request before the event loop runs,
        // and at least three reads at the 40 ms interval.
        m_updates->start();
        QCOMPARE(m_server->countTo(u"/feed.xml"_qs), 0); // the request leaves on the event loop
        QTRY_VERIFY(m_updates->release().has_value());
        QTRY_VERIFY(m_server->countTo(u"/feed.xml"_qs) >= 3);
    }
};

// QTEST_MAIN provides the application object that the quiet test's widgets need.
QTEST_MAIN(TestDesktopUpdates)
#include "tst_desktop_updates.moc"
