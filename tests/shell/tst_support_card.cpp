// The support card: reading an answer, the countdown and its renewal, the
// single request in flight, failures, dialling, and the card itself.

#include "shell_fixture.h"

#include "backoffice/support_code.h"
#include "frame/theme.h"
#include "platform/url_opener.h"
#include "shell/page_table.h"
#include "shell/support_card.h"
#include "test_support.h"

#include <QLabel>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Each test uses a fresh fixture from init() and clears the shared URL opener in cleanup(), so a
// recorder from one test never reaches the next.
class TestSupportCard : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // A state on the backend that is not started: only what a test runs reaches it.
    HomeShellState *idleState()
    {
        HomeShellConfig config = f.shellConfig();
        // The state is stored in f.state, where the fixture keeps it. It is never started, so no
        // load fires unless a test calls one.
        f.state = new HomeShellState(config);
        return f.state;
    }

    void answer(const QJsonObject &reply, int status = 200, int delayMs = 0)
    {
        QJsonObject body = reply;
        // ok is derived from the status, so a 500 reply carries ok false. The delay keeps a
        // request in flight, which oneRequestAtATime relies on.
        body.insert(u"ok"_s, status == 200);
        f.backend->on("POST", FakeBackend::api(u"/support_code.php"_s),
                      FakeReply::json(body, status).withDelay(delayMs));
    }

    // Counts the requests to the support endpoint, used to check that no second request is sent
    // while one is in flight.
    int requests() const { return f.backend->countTo(FakeBackend::api(u"/support_code.php"_s)); }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup()
    {
        // Clears the shared opener before the fixture goes, so the recorder installed by dialling
        // does not outlive its test.
        QVTUrlOpener::setShared(nullptr);
        f.tearDown();
    }

    void readingAnAnswer_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("ticking");

        // When a reply sends no phone, the default line is expected.
        const QString line = qvtDefaultSupportPhone();
        // The identifier and code are trimmed. 300 seconds is capped to 120, and the countdown
        // runs.
        QTest::newRow("time bounded to 120")
            << QJsonObject{{u"identifier"_s, u" QV7 "_s}, {u"code"_s, u" 4821 "_s}, {u"remaining_seconds"_s, 300}}
            << u"QV7"_s << u"4821"_s << 120 << true << u"ouvert"_s << line << true;
        // A negative time gives 0 seconds and no timer, while the code is still kept.
        QTest::newRow("negative time: no countdown")
            << QJsonObject{{u"identifier"_s, u"QV7"_s}, {u"code"_s, u"4821"_s}, {u"remaining_seconds"_s, -5}}
            << u"QV7"_s << u"4821"_s << 0 << true << u"ouvert"_s << line << false;
        // A blank identifier becomes "------" and a blank code "----". With no real code, the 90
        // seconds sent are dropped: 0 seconds and no timer.
        QTest::newRow("blank code, blank identifier")
            << QJsonObject{{u"identifier"_s, u"  "_s}, {u"code"_s, u" "_s}, {u"remaining_seconds"_s, 90}}
            << u"------"_s << u"----"_s << 0 << true << u"ouvert"_s << line << false;
        // A closed status with a blank label falls back to "fermé". The phone is trimmed to "+33 1
        // 02", and the missing identifier shows dashes.
        QTest::newRow("closed without label")
            << QJsonObject{{u"code"_s, u"11"_s}, {u"remaining_seconds"_s, 5}, {u"support_is_open"_s, false},
                           {u"support_status_label"_s, u" "_s}, {u"support_phone_tel"_s, u" +33 1 02 "_s}}
            << u"------"_s << u"11"_s << 5 << false << u"fermé"_s << u"+33 1 02"_s << true;
        // A non-blank label is used after trimming, so " pause " becomes "pause".
        QTest::newRow("label as sent")
            << QJsonObject{{u"code"_s, u"11"_s}, {u"remaining_seconds"_s, 5}, {u"support_is_open"_s, false},
                           {u"support_status_label"_s, u" pause "_s}}
            << u"------"_s << u"11"_s << 5 << false << u"pause"_s << line << true;
    }

    void readingAnAnswer()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, identifier);
        QFETCH(QString, code);
        QFETCH(int, seconds);
        QFETCH(bool, open);
        QFETCH(QString, status);
        QFETCH(QString, phone);
        QFETCH(bool, ticking);
        answer(reply);
        HomeShellState *state = idleState();
        // A code already running: the answer replaces it in every case.
        state->support().supportCode = u"9999"_s;
        state->support().supportSecondsLeft = 50;
        state->support().startSupportTick();
        QVERIFY(await(state->support().loadSupportModule()).ok());
        QCOMPARE(state->support().supportIdentifier, identifier);
        QCOMPARE(state->support().supportCode, code);
        QCOMPARE(state->support().supportSecondsLeft, seconds);
        QCOMPARE(state->support().supportOpen, open);
        QCOMPARE(state->support().supportStatusLabel, status);
        QCOMPARE(state->support().supportPhone, phone);
        // The timer object exists only while a countdown runs.
        QCOMPARE(state->support().supportTimer != nullptr, ticking);
        QVERIFY(!state->support().supportLoading);
    }

    void timerLabel_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        // The label is minutes and seconds, each padded to two digits: 65 seconds gives 01:05.
        // Negative values are clamped and show 00:00.
        QTest::newRow("two minutes") << 120 << u"Temps restant : 02:00"_s;
        QTest::newRow("65 s") << 65 << u"Temps restant : 01:05"_s;
        QTest::newRow("zero") << 0 << u"Temps restant : 00:00"_s;
        QTest::newRow("negative") << -3 << u"Temps restant : 00:00"_s;
    }

    void timerLabel()
    {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        HomeShellState *state = idleState();
        state->support().supportSecondsLeft = seconds;
        QCOMPARE(state->support().supportTimerLabel(), label);
    }

    void failureShowsNoCodeAndOpen()
    {
        // On a 500 reply the task still completes ok. The code falls back to "----" with 0
        // seconds, the status goes back to open and "ouvert", the identifier "QV7" is kept and the
        // timer is stopped.
        answer(QJsonObject{{u"message"_s, u"Indisponible"_s}}, 500);
        HomeShellState *state = idleState();
        state->support().supportIdentifier = u"QV7"_s;
        state->support().supportCode = u"4821"_s;
        state->support().supportSecondsLeft = 40;
        state->support().supportOpen = false;
        state->support().supportStatusLabel = u"fermé"_s;
        state->support().startSupportTick();
        QVERIFY(await(state->support().loadSupportModule()).ok());
        QCOMPARE(state->support().supportCode, u"----"_s);
        QCOMPARE(state->support().supportSecondsLeft, 0);
        QVERIFY(state->support().supportOpen);
        QCOMPARE(state->support().supportStatusLabel, u"ouvert"_s);
        QCOMPARE(state->support().supportIdentifier, u"QV7"_s);
        QVERIFY(!state->support().supportTimer);
        QVERIFY(!state->support().supportLoading);
    }

    void oneRequestAtATime()
    {
        // The 150 ms delay keeps the first request in flight while the drawer opens.
        answer(QJsonObject{{u"code"_s, u"4821"_s}, {u"remaining_seconds"_s, 60}}, 200, 150);
        HomeShellState *state = idleState();
        QCoro::Task<> first = state->support().loadSupportModule();
        QVERIFY(state->support().supportLoading);
        // Opening the drawer during a load sends nothing, because supportLoading is set. The count
        // stays at 1.
        state->openMobileMenu(); // the drawer asks for a code too
        QVERIFY(await(std::move(first)).ok());
        QCOMPARE(state->support().supportCode, u"4821"_s);
        QCOMPARE(requests(), 1);
        // Once answered, the drawer renews the code.
        state->openMobileMenu();
        // Once the first answer is in, opening the drawer again sends a second request.
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 2, 2000);
    }

    void countdownThenRenewal()
    {
        int served = 0;
        // The first answer gives code 1111 with 2 seconds, and every later answer gives 2222 with
        // 120, so reaching zero must renew the code.
        f.backend->on("POST", FakeBackend::api(u"/support_code.php"_s), [&](const FakeRequest &) {
            ++served;
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"code"_s, served == 1 ? u"1111"_s : u"2222"_s},
                                               {u"remaining_seconds"_s, served == 1 ? 2 : 120}});
        });
        HomeShellState *state = idleState();
        // A 10 ms tick lets the two-second countdown finish well within the 2000 ms wait.
        state->support().supportTickPeriod = 10ms;
        QList<int> shown;
        // Records the seconds shown on each change while the first code is on screen: 2, 1, then 0
        // before the renewal.
        connect(state, &HomeShellState::changed, this, [&] {
            if (state->support().supportCode == u"1111")
                shown << state->support().supportSecondsLeft;
        });
        QVERIFY(await(state->support().loadSupportModule()).ok());
        QTRY_COMPARE_WITH_TIMEOUT(state->support().supportCode, u"2222"_s, 2000);
        QCOMPARE(shown, (QList<int>{2, 1, 0}));
        QCOMPARE(served, 2);
        // More than 60 seconds are left after the renewal, which shows the new countdown of 120
        // has only just started. The timer is still running.
        QVERIFY(state->support().supportSecondsLeft > 60);
        QVERIFY(state->support().supportTimer);
    }

    // A code lost to a failed read comes back once the backend answers again
    // after an outage: on the wide layout no drawer opens to ask for one.
    void backendBackReadsTheCodeAgain()
    {
        answer(QJsonObject{{u"message"_s, u"Indisponible"_s}}, 500);
        HomeShellState *state = f.startState();
        // The started state reads the code once. The 500 reply leaves the dashes.
        QTRY_VERIFY_WITH_TIMEOUT(requests() == 1 && !state->support().supportLoading, 5000);
        QCOMPARE(state->support().supportCode, u"----"_s);

        // The port is kept so the new backend listens at the same address the client already uses.
        const quint16 port = f.backend->port();
        f.backend.reset();
        // Destroying the backend must make the client see it as unreachable. Once it is reachable
        // again, the code is read again with no drawer opening.
        QTRY_VERIFY_WITH_TIMEOUT(!state->client()->backendReachable(), 5000);
        QVERIFY(f.startBackend(port));
        answer(QJsonObject{{u"code"_s, u"4821"_s}, {u"remaining_seconds"_s, 60}});
        QTRY_VERIFY_WITH_TIMEOUT(state->client()->backendReachable(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state->support().supportCode, u"4821"_s, 5000);
    }

    void dialling_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("dialled");
        QTest::newRow("international") << u"+33199000000"_s << u"tel:+33199000000"_s;
        // Only "+" and the digits are kept: "+33 (0)1.99-00 00" dials "tel:+3301990000".
        QTest::newRow("spaces, brackets, dots, dashes") << u"+33 (0)1.99-00 00"_s << u"tel:+3301990000"_s;
        // A number with no digit, a "+" alone or an empty number opens nothing, and the call still
        // completes ok.
        QTest::newRow("no digit") << u"(--) ."_s << QString();
        QTest::newRow("plus alone") << u" + "_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void dialling()
    {
        QFETCH(QString, phone);
        QFETCH(QString, dialled);
        auto recorder = std::make_unique<QVTRecordingUrlOpener>();
        QVTRecordingUrlOpener *opener = recorder.get();
        // The shared opener takes ownership of the recorder. The raw pointer is kept only to read
        // what was opened, and cleanup clears it.
        QVTUrlOpener::setShared(std::move(recorder));
        HomeShellState *state = idleState();
        state->support().supportPhone = phone;
        QVERIFY(await(state->support().callSupportPhone()).ok());
        if (dialled.isEmpty()) {
            QVERIFY(opener->opened.isEmpty());
        } else {
            QCOMPARE(opener->opened.size(), 1);
            QCOMPARE(opener->opened.at(0).toString(), dialled);
        }
    }

    void cardShowsTheState()
    {
        HomeShellState *state = idleState();
        state->support().supportIdentifier = u"QV7"_s;
        state->support().supportCode = u"4821"_s;
        state->support().supportSecondsLeft = 65;
        state->support().supportOpen = false;
        state->support().supportStatusLabel = u"fermé"_s;
        // On the Tickets page the card's style sheet uses the navy colour. The picture stays
        // hidden.
        state->page = ShellPage::Tickets;
        SupportCard card(state);
        card.show();
        QCOMPARE(card.findChild<QLabel *>(u"supportIdentifier"_s)->text(), u"QV7"_s);
        QCOMPARE(card.findChild<QLabel *>(u"supportCode"_s)->text(), u"4821"_s);
        QCOMPARE(card.findChild<QLabel *>(u"supportStatusPill"_s)->text(), u"fermé"_s);
        auto *timer = card.findChild<QLabel *>(u"supportTimer"_s);
        QVERIFY(timer->isVisible());
        QCOMPARE(timer->text(), u"Temps restant : 01:05"_s);
        const QString navy = KitColor::navy.name(QColor::HexArgb);
        QVERIFY(card.styleSheet().contains(navy));
        QVERIFY(!card.findChild<QWidget *>(u"supportPicture"_s)->isVisible());

        // A code with no time left and no countdown: no timer line.
        state->page = ShellPage::Dashboard;
        state->support().supportSecondsLeft = 0;
        card.refresh();
        QVERIFY(!card.styleSheet().contains(navy));
        QVERIFY(!timer->isVisible());
        // A "----" code hides the timer even with 30 seconds left.
        state->support().supportCode = u"----"_s;
        state->support().supportSecondsLeft = 30;
        card.refresh();
        QVERIFY(!timer->isVisible());
    }
};

// Creates the application object and runs every private slot of the test class in order.
QTEST_MAIN(TestSupportCard)
#include "tst_support_card.moc"
