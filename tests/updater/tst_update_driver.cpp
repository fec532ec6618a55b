// The host's update channel against a scripted updater: the answers of
// prepare, status, restart and cancel, the phases, the progress formula, the
// version test and the dismissal.

#include "desktop_update_driver.h"

#include <QTest>

#include <cmath>

namespace {

// Shared record of what the fake updaters were asked and how they should answer; init resets it
// before each test, and every fake the driver builds points at this one instance, so counts add up
// across several created updaters.
struct FakeUpdaterLog
{
    int created = 0;
    int checks = 0;
    bool autoChecks = true;
    bool autoDownloads = true;
    std::optional<QString> startError;
    bool canCheck = true;
};

class FakeUpdater : public Updater
{
public:
    explicit FakeUpdater(FakeUpdaterLog *log)
        : m_log(log)
    {}
    // An empty optional lets the updater start; a text is the start failure the driver passes on
    // as the prepare error message and writes to the system log.
    std::optional<QString> start() override { return m_log->startError; }
    void setAutomaticallyChecksForUpdates(bool on) override { m_log->autoChecks = on; }
    void setAutomaticallyDownloadsUpdates(bool on) override { m_log->autoDownloads = on; }
    // Setting canCheck to false makes a later prepare fail with updater_busy, as
    // startFailureAndBusy checks.
    bool canCheckForUpdates() const override { return m_log->canCheck; }
    void checkForUpdates() override { ++m_log->checks; }

private:
    FakeUpdaterLog *m_log;
};

} // namespace

class TestUpdateDriver : public QObject
{
    Q_OBJECT

private:
    FakeUpdaterLog m_log;
    std::unique_ptr<DesktopUpdateDriver> m_driver;
    QStringList m_systemLog;

    // Sends a channel method straight to the driver and returns its answer, so the tests never go
    // through a real channel.
    UpdateChannelAnswer call(const QString &method, const QVariant &argument = {})
    {
        return m_driver->handleDesktopUpdate(method, argument);
    }

    // A missing message is compared as an empty string, so an error answer with no message only
    // matches an empty expected text.
    static void checkError(const UpdateChannelAnswer &answer, const QString &code, const QString &message)
    {
        QCOMPARE(answer.kind, UpdateChannelAnswer::Kind::Error);
        QCOMPARE(answer.code, code);
        QCOMPARE(answer.message.value_or(QString()), message);
    }

    // prepare accepted, check started with a cancel action counted in *cancels.
    void prepared(qint64 build, int *cancels)
    {
        // The build goes in as a qlonglong, the type prepareArguments shows is accepted, so the
        // helper never fails on the argument type.
        QCOMPARE(call(u"prepare"_qs, QVariant::fromValue<qlonglong>(build)).kind, UpdateChannelAnswer::Kind::Success);
        m_driver->checkStarted([cancels] { ++*cancels; });
    }

private Q_SLOTS:
    void init()
    {
        m_log = FakeUpdaterLog{};
        m_systemLog.clear();
        // The factory counts each updater it builds in m_log.created, which lets the tests see
        // whether prepare made a new updater or reused one.
        m_driver = std::make_unique<DesktopUpdateDriver>([this](UpdateUserDriver *) {
            ++m_log.created;
            return std::make_unique<FakeUpdater>(&m_log);
        });
        // Collects the driver's system log lines so failures can be checked by their exact text.
        m_driver->systemLog = [this](const QString &line) { m_systemLog.append(line); };
    }

    void prepareArguments_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("integer") << QVariant::fromValue<qlonglong>(12) << true;
        // A plain int is accepted like a qlonglong, while text and a real with an integral value
        // such as 12.0 are refused.
        QTest::newRow("int32") << QVariant(12) << true;
        QTest::newRow("text") << QVariant(u"12"_qs) << false;
        QTest::newRow("real") << QVariant(12.0) << false;
        QTest::newRow("missing") << QVariant() << false;
    }

    void prepareArguments()
    {
        QFETCH(QVariant, argument);
        QFETCH(bool, accepted);
        const UpdateChannelAnswer answer = call(u"prepare"_qs, argument);
        if (!accepted) {
            checkError(answer, u"cannot_prepare"_qs, u"La mise à jour ne peut pas être préparée."_qs);
            QCOMPARE(m_driver->phase(), u"idle"_qs);
            // A refused argument must leave the phase idle and build no updater.
            QCOMPARE(m_log.created, 0);
            return;
        }
        QCOMPARE(answer.kind, UpdateChannelAnswer::Kind::Success);
        QCOMPARE(m_driver->phase(), u"preparing"_qs);
        QCOMPARE(m_driver->expectedBuild(), std::optional<qint64>(12));
        QCOMPARE(m_log.checks, 1);
        // A prepare turns off both automatic checks and automatic downloads and starts exactly one
        // check.
        QVERIFY(!m_log.autoChecks && !m_log.autoDownloads);
        QCOMPARE(m_driver->status(), (QVariantMap{{u"phase"_qs, u"preparing"_qs}}));
    }

    void startFailureAndBusy()
    {
        m_log.startError = u"Clé absente."_qs;
        checkError(call(u"prepare"_qs, 12), u"cannot_prepare"_qs, u"Clé absente."_qs);
        QCOMPARE(m_driver->phase(), u"error"_qs);
        // The start error is logged once with the product prefix, and no updater is kept after the
        // failure.
        QCOMPARE(m_systemLog, QStringList{u"QUORVANTE mise à jour : Clé absente."_qs});
        QVERIFY(!m_driver->updater());
        m_log.startError.reset();
        QCOMPARE(call(u"prepare"_qs, 12).kind, UpdateChannelAnswer::Kind::Success); // tries again
        QCOMPARE(m_log.created, 2);
        QCOMPARE(m_driver->status(), (QVariantMap{{u"phase"_qs, u"preparing"_qs}})); // no message any more

        // With the updater unable to check, a second prepare is refused as busy, keeps the first
        // expected build of 12 and builds no new updater.
        m_log.canCheck = false;
        checkError(call(u"prepare"_qs, 13), u"updater_busy"_qs, u"Une mise à jour est déjà en cours."_qs);
        QCOMPARE(m_driver->expectedBuild(), std::optional<qint64>(12));
        QCOMPARE(m_log.created, 2);
    }

    void usualCourse()
    {
        int cancels = 0;
        prepared(12, &cancels);
        // restart is refused until readyToInstall has been reported.
        checkError(call(u"restart"_qs), u"update_not_ready"_qs, u"La mise à jour n’est pas prête."_qs);

        std::optional<UpdateChoice> found;
        m_driver->updateFound({u"+12"_qs, false}, [&](UpdateChoice c) { found = c; });
        QCOMPARE(found, std::optional(UpdateChoice::Install));
        m_driver->downloadStarted([&cancels] { ++cancels; });
        m_driver->downloadedData(10);
        // The 10 bytes arriving before the length is known are not shown as progress but still
        // count later.
        QVERIFY(!m_driver->status().contains(u"progress"_qs)); // no length yet
        m_driver->expectedContentLength(100);
        m_driver->downloadedData(40);
        // Download maps to the first 85%: 10 + 40 = 50 of 100 bytes gives 0.5 × 0.85 = 0.425, and
        // 100 of 100 gives 0.85.
        QCOMPARE(m_driver->progress(), std::optional(0.425));
        m_driver->downloadedData(50);
        QCOMPARE(m_driver->progress(), std::optional(0.85));
        m_driver->downloadedData(50);
        // Bytes beyond the expected length do not push progress past 0.85.
        QCOMPARE(m_driver->progress(), std::optional(0.85));
        m_driver->extractionStarted();
        // Extraction can no longer be cancelled, so the cancel action is gone.
        QVERIFY(!m_driver->hasCancel());
        m_driver->extractionProgress(1.5);
        // Extraction fills 0.85 to 0.99: 1.5 is clamped to 1 and gives 0.99, 0.5 gives 0.85 + 0.07
        // = 0.92, and negative or NaN values count as 0 and give 0.85.
        QVERIFY(std::abs(*m_driver->progress() - 0.99) < 1e-12);
        m_driver->extractionProgress(-0.2);
        QCOMPARE(m_driver->progress(), std::optional(0.85));
        m_driver->extractionProgress(std::nan(""));
        QCOMPARE(m_driver->progress(), std::optional(0.85));
        m_driver->extractionProgress(0.5);
        QVERIFY(std::abs(*m_driver->progress() - 0.92) < 1e-12);

        std::optional<UpdateChoice> ready;
        m_driver->readyToInstall([&](UpdateChoice c) { ready = c; });
        // Ready shows progress 1.0 and holds the install answer until restart is called.
        QCOMPARE(m_driver->status(), (QVariantMap{{u"phase"_qs, u"ready"_qs}, {u"progress"_qs, 1.0}}));
        QVERIFY(!ready);

        // The library hears the success before the updater is told to install.
        QCOMPARE(call(u"restart"_qs).kind, UpdateChannelAnswer::Kind::Success);
        QCOMPARE(m_driver->phase(), u"installing"_qs);
        QVERIFY(!ready);
        // QTRY_COMPARE runs the event loop until the deferred Install answer arrives, so the
        // answer is delivered after restart has already returned success.
        QTRY_COMPARE(ready, std::optional(UpdateChoice::Install));
        checkError(call(u"restart"_qs), u"update_not_ready"_qs, u"La mise à jour n’est pas prête."_qs);
        // No cancel action ran during a completed update and nothing was logged.
        QCOMPARE(cancels, 0);
        QVERIFY(m_systemLog.isEmpty());
    }

    void versionTest_data()
    {
        QTest::addColumn<QVariant>("expected"); // invalid: cancelled
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("informationOnly");
        QTest::addColumn<bool>("accepted");
        // Only an exact decimal build, with an optional plus sign, matches; whitespace, dots,
        // another build, a value past the signed 64-bit range or an information-only update are
        // dismissed.
        QTest::newRow("same") << QVariant(12) << u"12"_qs << false << true;
        QTest::newRow("plus sign") << QVariant(12) << u"+12"_qs << false << true;
        QTest::newRow("trailing space") << QVariant(12) << u"12 "_qs << false << false;
        QTest::newRow("trailing line feed") << QVariant(12) << u"12\n"_qs << false << false;
        QTest::newRow("leading line feed") << QVariant(12) << u"\n12"_qs << false << false;
        QTest::newRow("dotted") << QVariant(12) << u"1.2"_qs << false << false;
        QTest::newRow("other build") << QVariant(12) << u"13"_qs << false << false;
        QTest::newRow("beyond 64 bits") << QVariant(12) << u"9223372036854775808"_qs << false << false;
        QTest::newRow("information only") << QVariant(12) << u"12"_qs << true << false;
        // With the expected build cleared by cancel, a non-numeric version is installed but any
        // number is dismissed.
        QTest::newRow("no number, none expected") << QVariant() << u"abc"_qs << false << true;
        QTest::newRow("number, none expected") << QVariant() << u"12"_qs << false << false;
    }

    void versionTest()
    {
        QFETCH(QVariant, expected);
        QFETCH(QString, version);
        QFETCH(bool, informationOnly);
        QFETCH(bool, accepted);
        QCOMPARE(call(u"prepare"_qs, 12).kind, UpdateChannelAnswer::Kind::Success);
        // An invalid expected value stands for a cancel sent right after prepare, which clears the
        // expected build.
        if (!expected.isValid())
            QCOMPARE(call(u"cancel"_qs).kind, UpdateChannelAnswer::Kind::Success);
        std::optional<UpdateChoice> choice;
        m_driver->updateFound({version, informationOnly}, [&](UpdateChoice c) { choice = c; });
        QCOMPARE(choice, std::optional(accepted ? UpdateChoice::Install : UpdateChoice::Dismiss));
        if (accepted) {
            QCOMPARE(m_driver->phase(), u"preparing"_qs);
        } else {
            QCOMPARE(m_driver->status(),
                     (QVariantMap{{u"phase"_qs, u"error"_qs},
                                  {u"message"_qs, u"La version a changé. Recharge les informations de mise à jour."_qs}}));
            // Each dismissal for a version mismatch writes exactly one system log line.
            QCOMPARE(m_systemLog.size(), 1);
        }
    }

    void cancelling()
    {
        // Nothing going on: only the expected build goes.
        QCOMPARE(call(u"cancel"_qs).kind, UpdateChannelAnswer::Kind::Success);
        QCOMPARE(m_driver->phase(), u"idle"_qs);

        // While preparing: the cancel action runs once, the dismissal then fails the phase.
        int cancels = 0;
        prepared(12, &cancels);
        QCOMPARE(call(u"cancel"_qs).kind, UpdateChannelAnswer::Kind::Success);
        // The cancel action runs once and is then cleared together with the expected build, so a
        // second cancel runs nothing.
        QCOMPARE(cancels, 1);
        QVERIFY(!m_driver->hasCancel() && !m_driver->expectedBuild());
        // The phase stays preparing after a cancel; it only becomes an error when the updater
        // reports the dismissal.
        QCOMPARE(m_driver->phase(), u"preparing"_qs);
        QCOMPARE(call(u"cancel"_qs).kind, UpdateChannelAnswer::Kind::Success);
        QCOMPARE(cancels, 1);
        m_driver->dismissInstallation();
        QCOMPARE(m_driver->status(),
                 (QVariantMap{{u"phase"_qs, u"error"_qs},
                              {u"message"_qs, u"La préparation de la mise à jour s’est interrompue."_qs}}));

        // Ready after a cancel: skipped at once.
        prepared(12, &cancels);
        QCOMPARE(call(u"cancel"_qs).kind, UpdateChannelAnswer::Kind::Success);
        std::optional<UpdateChoice> ready;
        m_driver->readyToInstall([&](UpdateChoice c) { ready = c; });
        QCOMPARE(ready, std::optional(UpdateChoice::Skip));
        QCOMPARE(m_driver->phase(), u"preparing"_qs);

        // Cancel while ready: the parked answer is dismissed, once.
        prepared(12, &cancels);
        int answers = 0;
        // This answer is held rather than called, so the following cancel can answer it with
        // Dismiss.
        m_driver->readyToInstall([&](UpdateChoice c) {
            ready = c;
            ++answers;
        });
        QCOMPARE(call(u"cancel"_qs).kind, UpdateChannelAnswer::Kind::Success);
        QCOMPARE(ready, std::optional(UpdateChoice::Dismiss));
        m_driver->dismissInstallation();
        // The later dismissal report does not answer the held handler a second time.
        QCOMPARE(answers, 1);
        QCOMPARE(m_driver->phase(), u"error"_qs);
        checkError(call(u"restart"_qs), u"update_not_ready"_qs, u"La mise à jour n’est pas prête."_qs);
    }

    void updaterFailures()
    {
        int cancels = 0;
        prepared(12, &cancels);
        int acks = 0;
        // No update found keeps the updater's text as the message and acknowledges at once.
        m_driver->noUpdateFound(u"Aucune mise à jour n’est proposée."_qs, [&] { ++acks; });
        QCOMPARE(m_driver->status().value(u"message"_qs), QVariant(u"Aucune mise à jour n’est proposée."_qs));
        QVERIFY(!m_driver->hasCancel()); // dropped without running
        QCOMPARE(cancels, 0);
        prepared(12, &cancels);
        m_driver->updaterError(u"La signature de la mise à jour est invalide."_qs, [&] { ++acks; });
        QCOMPARE(m_driver->phase(), u"error"_qs);
        // Both failure reports acknowledge synchronously, one each.
        QCOMPARE(acks, 2);
        QCOMPARE(m_systemLog.last(), u"QUORVANTE mise à jour : La signature de la mise à jour est invalide."_qs);
        // A dismissal in phase "error" changes nothing.
        m_driver->dismissInstallation();
        // The failure text from the updater error is kept after the dismissal.
        QCOMPARE(m_driver->failure().value_or(QString()), u"La signature de la mise à jour est invalide."_qs);
    }

    void unknownMethod()
    {
        // Method names are matched exactly, so a different letter case or an unknown name answers
        // NotImplemented rather than an error.
        QCOMPARE(call(u"Prepare"_qs, 12).kind, UpdateChannelAnswer::Kind::NotImplemented);
        QCOMPARE(call(u"install"_qs).kind, UpdateChannelAnswer::Kind::NotImplemented);
    }
};

// The GUI-less main still provides the event loop that QTRY_COMPARE in usualCourse needs.
QTEST_GUILESS_MAIN(TestUpdateDriver)
#include "tst_update_driver.moc"
