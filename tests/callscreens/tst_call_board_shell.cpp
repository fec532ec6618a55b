// The call board's part of the home shell on the loopback backend: the
// business day's range, the device's screen id, reading the board (silent
// failures, the re-read on an order event), the ready call-out (flash and
// sound) and a tapped order.

#include "../shell/shell_fixture.h"
#include "callscreens/call_board_tab.h"
#include "callscreens/call_ready_flash_overlay.h"
#include "callscreens/shell_call_board.h"
#include "client/session_storage.h"
#include "frame/app_navigator.h"
#include "shell/home_shell.h"
#include "platform/app_lifecycle.h"
#include "platform/host_channel_recorder.h"
#include "platform/host_sound.h"
#include "shell/page_table.h"
#include "shell/shell_call_board_page.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a ready order (status 2) with mode sp unless told otherwise. The display reference is the
// text the flash number is taken from.
QVTCallBoardOrder shellTestOrder(qint64 id, const QString &display = {}, const QString &mode = u"sp"_s,
                                 int status = 2)
{
    QVTCallBoardOrder o;
    o.id = id;
    o.display_reference = display;
    o.mode = mode;
    o.status_preparation = status;
    return o;
}

// Wraps ids into a board result where each is a ready order displayed as "#" plus its id, so 5
// gives "#5".
QVTCallBoardResult shellTestReady(const QList<qint64> &ids)
{
    QVTCallBoardResult r;
    for (qint64 id : ids)
        r.ready.append(shellTestOrder(id, u"#%1"_s.arg(id)));
    return r;
}

// Builds the JSON the board endpoint answers with: ok true, prepa orders with status 1 and mode
// ae, and ready orders with status 2 and mode sp.
QJsonObject shellTestBoardJson(const QList<qint64> &prepa, const QList<qint64> &ready)
{
    QJsonArray p;
    QJsonArray r;
    for (qint64 id : prepa)
        p.append(QJsonObject{{u"id"_s, id}, {u"status_preparation"_s, 1}, {u"mode"_s, u"ae"_s}});
    for (qint64 id : ready)
        r.append(QJsonObject{{u"id"_s, id}, {u"status_preparation"_s, 2}, {u"mode"_s, u"sp"_s}});
    return QJsonObject{{u"ok"_s, true}, {u"prepa"_s, p}, {u"ready"_s, r}};
}

} // namespace

using BoardIds = QList<QList<qint64>>;

class TestCallBoardShell : public QObject
{
    Q_OBJECT

private:
    // Fixture holding the loopback backend, the shell state and the event queue; it is set up and
    // torn down around each test.
    ShellFixture f;
    // Records calls on the host channels and lets a test script their replies. It is made fresh in
    // init and deleted in cleanup.
    QVTRecordingHostChannels *m_host = nullptr;
    // Counts calls of the system alert sound, which the shell plays when the host sound fails.
    int m_beeps = 0;
    // The board JSON the backend serves at each read. A test may swap it between reads to bring in
    // newly ready orders.
    QJsonObject m_board;
    FakeReply m_boardFailure;
    // When set, each board read is answered with m_boardFailure instead of m_board.
    bool m_boardFails = false;
    // The value the state's clock returns. Tests move it forward to get past the sound gap.
    QDateTime m_now;

    // The call board part attached to the current state; it exists only once startState has made
    // f.state.
    ShellCallBoard &part() { return *qvtShellCallBoard(*f.state); }
    // Number of calls on the audio host channel, each a request to play the ready sound.
    int soundCalls() const { return int(m_host->methods(u"quorvante/audio"_s).size()); }
    // Counts board reads: requests of any method to the ajax endpoint whose f query names the
    // board file.
    int boardReads() const
    {
        int n = 0;
        for (const FakeRequest &r : f.backend->requestsTo(u"/admin/ajax.php"_s))
            n += r.queryValue(u"f"_s) == u"ajax_orders_call_board.php" ? 1 : 0;
        return n;
    }

    // A started state settled on the dashboard, then moved to a page; held
    // (seen as locked by the part) it reads no board by itself.
    void startOn(int page, bool held = true)
    {
        f.startState();
        // The clock is fixed at noon, so timings depend only on how far a test moves m_now.
        m_now = QDateTime(QDate(2026, 1, 10), QTime(12, 0));
        f.state->clock = [this] { return m_now; };
        if (held)
            part().isLocked = [] { return true; };
        // Waits for the start-up reads of orders and dashboard to finish, so they cannot mix with
        // the board reads a test counts.
        QTRY_VERIFY_WITH_TIMEOUT(!f.state->ordersLoading && f.state->reports().dashboard, 5000);
        // The page is set directly, not through selectPage, and this reads no board.
        // readsAtTheLocksChangesOnly relies on that with its count of zero.
        f.state->page = page;
    }

private Q_SLOTS:
    // Installs the call board part once, before every test.
    void initTestCase() { qvtInstallCallBoard(); }

    void init()
    {
        f.setUp();
        m_host = new QVTRecordingHostChannels;
        m_beeps = 0;
        // Replaced so that a failing host sound counts a beep instead of playing one.
        qvtSystemAlertSound() = [this] { ++m_beeps; };
        m_board = shellTestBoardJson({}, {});
        m_boardFails = false;
        // The handler checks m_boardFails at each request, so a test can make reads fail after
        // start-up.
        f.backend->onAjax("GET", u"ajax_orders_call_board.php"_s, [this](const FakeRequest &) {
            return m_boardFails ? m_boardFailure : FakeReply::json(m_board);
        });
        // Each tap's action POST succeeds unless a test registers another reply.
        f.backend->onAjax("POST", u"ajax_orders_call_action.php"_s,
                          FakeReply::json(QJsonObject{{u"ok"_s, true}}));
    }

    void cleanup()
    {
        f.tearDown();
        delete m_host;
        m_host = nullptr;
        // Set back to a no-op, so the hook no longer touches this test's counter.
        qvtSystemAlertSound() = [] {};
    }

    void rangeOfTheBusinessDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // Before the service start, the day began on the previous calendar day. At 03:59 with a
        // 04:00:00 start, the range runs from the previous day's 04:00:00 to the current day's
        // 03:59:59. A start without seconds such as "05:30" gets ":00", and the end is one second
        // before the next start.
        QTest::newRow("03:59, before the start") << QDateTime(QDate(2026, 1, 10), QTime(3, 59)) << u"04:00:00"_s
                                                 << u"2026-01-09 04:00:00"_s << u"2026-01-10 03:59:59"_s;
        QTest::newRow("04:00, the start") << QDateTime(QDate(2026, 1, 10), QTime(4, 0)) << u"04:00:00"_s
                                          << u"2026-01-10 04:00:00"_s << u"2026-01-11 03:59:59"_s;
        QTest::newRow("05:30 without seconds") << QDateTime(QDate(2026, 1, 10), QTime(12, 0)) << u"05:30"_s
                                               << u"2026-01-10 05:30:00"_s << u"2026-01-11 05:29:59"_s;
    }

    void rangeOfTheBusinessDay()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, service);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const auto range = ShellCallBoard::callBoardRangeSql(now, service);
        QCOMPARE(range.first, start);
        QCOMPARE(range.second, end);
    }

    void screenIdCreatedOnceAndReused()
    {
        startOn(ShellPage::Dashboard);
        const QString id = part().callScreenId; // made at start
        // The id is "screen_", digits, "_", digits. It is saved under the preference key, so it
        // outlives the state.
        QVERIFY(QRegularExpression(u"^screen_\\d+_\\d+$"_s).match(id).hasMatch());
        QCOMPARE(QVTPreferencesStore::shared().text(u"qvt_mobile_call_screen_id_v1"_s).value_or(QString()), id);
        // Dropping the state and starting a new one shows that the id comes back from preferences
        // rather than being made again.
        delete f.state;
        f.state = nullptr;
        f.startState();
        QCOMPARE(part().ensureCallScreenId(), id);
    }

    void readyCallOut_data()
    {
        QTest::addColumn<BoardIds>("boards");
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<QString>("flashed"); // "" when none
        QTest::addColumn<int>("sounds");
        // Each board lists ready ids and is fed in order. The first board only records. Later
        // boards call out new ids, but only the first new one. Id 0 is skipped and not kept. An id
        // that leaves is forgotten and is called again when it returns. Off the top route, ids are
        // recorded without flash or sound. An id already seen is never called twice.
        QTest::newRow("first board silent") << BoardIds{{1, 2}} << true << QString() << 0;
        QTest::newRow("two newly ready: the first only") << BoardIds{{}, {5, 6}} << true << u"5"_s << 1;
        QTest::newRow("id 0 never called") << BoardIds{{}, {0}} << true << QString() << 0;
        QTest::newRow("leaves and comes back") << BoardIds{{1}, {}, {1}} << true << u"1"_s << 1;
        QTest::newRow("not on top: recorded only") << BoardIds{{}, {3}} << false << QString() << 0;
        QTest::newRow("already seen") << BoardIds{{3}, {3, 4}, {3, 4}} << true << u"4"_s << 1;
    }

    void readyCallOut()
    {
        QFETCH(BoardIds, boards);
        QFETCH(bool, onTop);
        QFETCH(QString, flashed);
        QFETCH(int, sounds);
        startOn(ShellPage::CallBoard);
        f.state->isTopRoute = [onTop] { return onTop; };
        for (const QList<qint64> &ids : boards) {
            m_now = m_now.addSecs(5); // far apart: the sound gap plays no part here
            part().trackCallBoardReadyChanges(shellTestReady(ids));
        }
        // Mode sp from shellTestOrder's default gives the "Sur place" label.
        QCOMPARE(part().callReadyFlashVisible, !flashed.isEmpty());
        if (!flashed.isEmpty()) {
            QCOMPARE(part().callReadyFlashNumber, flashed);
            QCOMPARE(part().callReadyFlashLabel, u"Sur place"_s);
        }
        QCOMPARE(soundCalls(), sounds);
        // The kept ids are the last board's minus zeros: a board of {0} keeps none, and {3, 4}
        // keeps 2.
        QCOMPARE(part().callBoardReadyIds.size(), int(boards.last().size() - boards.last().count(0)));
    }

    void soundsSpacedAndFallingBack()
    {
        startOn(ShellPage::CallBoard);
        // The first sound plays at m_now. A second call 899 ms later is dropped, and a third 1800
        // ms after the first goes through.
        part().playCallReadySound();
        m_now = m_now.addMSecs(899);
        part().playCallReadySound(); // dropped: within the gap
        QCOMPARE(soundCalls(), 1);
        // The host reply for the third call becomes an error. The call is still counted on the
        // channel, the system beep plays once as fallback, and the playing flag is cleared.
        m_host->setReply(u"quorvante/audio"_s, u"playCallReadySound"_s,
                         QVTChannelReply::error(u"audio_playback_failed"_s));
        m_now = m_now.addMSecs(901);
        part().playCallReadySound();
        QCOMPARE(soundCalls(), 2);
        QCOMPARE(m_beeps, 1);
        QVERIFY(!part().callReadySoundPlaying);
    }

    void flashEndsAndIsRenewed()
    {
        startOn(ShellPage::CallBoard);
        // Shortened so the flash hides well within the wait below.
        part().flashDuration = 150ms;
        // Display "# 42" gives the number 42, and mode dbd gives the Deliveroo label.
        part().showCallReadyFlash(shellTestOrder(9, u"# 42"_s, u"dbd"_s));
        QCOMPARE(part().callReadyFlashNumber, u"42"_s);
        QCOMPARE(part().callReadyFlashLabel, u"Livraison par Deliveroo"_s);
        // A second flash replaces the first at once. A display of only spaces falls back to the
        // order id, 17.
        part().showCallReadyFlash(shellTestOrder(17, u"  "_s, u"ae"_s));
        QCOMPARE(part().callReadyFlashNumber, u"17"_s);
        QCOMPARE(part().callReadyFlashLabel, u"A emporter"_s);
        QVERIFY(part().callReadyFlashVisible);
        // The renewed flash still ends on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!part().callReadyFlashVisible, 3000);
    }

    void modeLabels_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("label");
        // The mode is trimmed and matched without case, so "AE " gives A emporter. An unknown mode
        // uses platform_label: a known code such as ubereats is mapped, other text is kept as is,
        // and blank text gives "Commande".
        QTest::newRow("sp") << u"sp"_s << QString() << u"Sur place"_s;
        QTest::newRow("ae") << u"AE "_s << QString() << u"A emporter"_s;
        QTest::newRow("del") << u"del"_s << QString() << u"Livraison par le restaurant"_s;
        QTest::newRow("dbr") << u"dbr"_s << QString() << u"Livraison par le restaurant"_s;
        QTest::newRow("dbu") << u"dbu"_s << QString() << u"Livraison par Uber Eats"_s;
        QTest::newRow("dpd") << u"dpd"_s << QString() << u"Livraison par Deliveroo"_s;
        QTest::newRow("dbp") << u"dbp"_s << QString() << u"Livraison par la plateforme"_s;
        QTest::newRow("other, known platform") << u"x"_s << u"ubereats"_s << u"Livraison par Uber Eats"_s;
        QTest::newRow("other, own label") << u"x"_s << u"Coursier"_s << u"Coursier"_s;
        QTest::newRow("other, blank") << QString() << u" "_s << u"Commande"_s;
    }

    void modeLabels()
    {
        QFETCH(QString, mode);
        QFETCH(QString, platform);
        QFETCH(QString, label);
        QVTCallBoardOrder o = shellTestOrder(1, {}, mode);
        o.platform_label = platform;
        QCOMPARE(ShellCallBoard::callModeLabel(o), label);
    }

    void failedReads_data()
    {
        QTest::addColumn<bool>("holdsOrders");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("error");
        // A silent failure is dropped when the board already holds orders, so there is no error
        // and the board stays. With an empty board, even a silent failure shows the server's
        // message. A failure that is not silent always shows it, but the held orders are kept.
        QTest::newRow("silent, board with orders: unchanged") << true << true << QString();
        QTest::newRow("silent, empty board: error shown") << false << true << u"Panne"_s;
        QTest::newRow("not silent, board with orders") << true << false << u"Panne"_s;
    }

    void failedReads()
    {
        QFETCH(bool, holdsOrders);
        QFETCH(bool, silent);
        QFETCH(QString, error);
        startOn(ShellPage::Dashboard);
        if (holdsOrders)
            part().callBoard = shellTestReady({4});
        m_boardFails = true;
        // A 500 with ok false and a message; that message becomes the error text.
        m_boardFailure = FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Panne"_s}}, 500);
        // The refresh task itself completes ok even when the read fails.
        QVERIFY(await(part().refreshCallBoard(silent)).ok());
        QCOMPARE(part().callBoardError, error);
        QCOMPARE(part().callBoard.ready.size(), holdsOrders ? 1 : 0);
        // Refreshing is cleared after a failed read in every row.
        QVERIFY(!part().callBoardRefreshing);
        QCOMPARE(part().callBoardLoading, silent && holdsOrders); // a dropped failure changes nothing
    }

    void readsWhenShownAndOnOrderEvents()
    {
        // Order 1 is in preparation and 2 is ready. With held false, the part is free to read.
        m_board = shellTestBoardJson({1}, {2});
        startOn(ShellPage::Dashboard, false);
        QCOMPARE(boardReads(), 0);
        // Selecting the page starts the first read, and its ready order is recorded silently.
        f.state->selectPage(ShellPage::CallBoard);
        QTRY_COMPARE_WITH_TIMEOUT(part().callBoard.ready.size(), 1, 5000);
        QVERIFY(!part().callBoardLoading);
        QCOMPARE(boardReads(), 1);
        QVERIFY(!part().callReadyFlashVisible); // the first board is silent
        // A newly ready order arrives with an order event.
        m_board = shellTestBoardJson({}, {2, 1});
        const int before = boardReads();
        // An orders_changed event from the fixture's realtime feed triggers a re-read.
        f.events.append(ShellFixture::event(u"orders_changed"_s, u"7"_s));
        QTRY_VERIFY_WITH_TIMEOUT(boardReads() > before && part().callBoard.ready.size() == 2, 5000);
        QVERIFY(part().callReadyFlashVisible);
        QCOMPARE(part().callReadyFlashNumber, u"1"_s);
        QCOMPARE(soundCalls(), 1);
    }

    void readsAgainOnReturnToTheForeground()
    {
        m_board = shellTestBoardJson({1}, {2});
        startOn(ShellPage::Dashboard, false);
        f.state->selectPage(ShellPage::CallBoard);
        QTRY_VERIFY_WITH_TIMEOUT(boardReads() == 1 && !part().callBoardRefreshing, 5000);
        // A pause and then a resume while page 6 is shown reads the board once more.
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Paused);
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QTRY_COMPARE_WITH_TIMEOUT(boardReads(), 2, 5000);
    }

    // The shell reads the board at each of its calls while page 6 is shown,
    // whatever happened in between.
    void readsAtTheShellsCalls_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("return after an order event in the background") << true;
        QTest::newRow("Appel chosen again while shown") << false;
    }

    void readsAtTheShellsCalls()
    {
        QFETCH(bool, background);
        m_board = shellTestBoardJson({1}, {2});
        startOn(ShellPage::Dashboard, false);
        f.state->selectPage(ShellPage::CallBoard);
        QTRY_VERIFY_WITH_TIMEOUT(boardReads() == 1 && !part().callBoardRefreshing, 5000);
        if (background) {
            // While paused, an order event still reads the board. The wait covers the event being
            // served and both the realtime refresh and the board read finishing, so the count
            // taken next is stable.
            QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Paused);
            f.events.append(ShellFixture::event(u"orders_changed"_s, u"7"_s));
            QTRY_VERIFY_WITH_TIMEOUT(f.eventsServed == 1 && boardReads() >= 2 && !f.state->realtimeRefreshBusy
                                         && !part().callBoardRefreshing,
                                     5000);
        }
        const int before = boardReads();
        // Resuming, or choosing the same page again, must add exactly one read.
        if (background)
            QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        else
            f.state->selectPage(ShellPage::CallBoard);
        QTRY_COMPARE_WITH_TIMEOUT(boardReads(), before + 1, 5000);
    }

    // With page 6 shown, the board is read at an unlock and at the lock
    // state restored open; an order shown leaves the page, and no other
    // update of the shell reads it.
    void readsAtTheLocksChangesOnly_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<int>("reads");
        QTest::newRow("unlock") << u"unlock"_s << 1;
        QTest::newRow("lock state restored open") << u"restored open"_s << 1;
        QTest::newRow("lock state restored locked") << u"restored locked"_s << 0;
        QTest::newRow("order shown") << u"order shown"_s << 0;
        QTest::newRow("other updates") << u"other"_s << 0;
    }

    void readsAtTheLocksChangesOnly()
    {
        QFETCH(QString, update);
        QFETCH(int, reads);
        m_board = shellTestBoardJson({1}, {2});
        // The unlock answers ok without a switch, so the same session stays open.
        f.backend->on("POST", FakeBackend::api(u"/unlock.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"switched"_s, false}}));
        startOn(ShellPage::CallBoard, false);
        // The lock state must be loaded before locking or restoring.
        QTRY_VERIFY_WITH_TIMEOUT(f.state->lock().lockStateLoaded, 5000);
        QCOMPARE(boardReads(), 0); // started on the dashboard
        if (update == u"unlock") {
            // Locking keeps page 6 but reads nothing. Entering the six digits and unlocking then
            // reads once.
            QVERIFY(await(f.state->lock().lockSession()).ok());
            QVERIFY(f.state->lock().locked);
            QCOMPARE(f.state->page, ShellPage::CallBoard);
            QCOMPARE(boardReads(), 0);
            for (const QChar c : u"123456"_s)
                f.state->lock().lockAddDigit(QString(c));
            QVERIFY(await(f.state->lock().unlockSession()).ok());
            QVERIFY(!f.state->lock().locked);
        } else if (update.startsWith(u"restored")) {
            // The stored lock flag decides what restore finds: open reads once, and locked reads
            // nothing.
            QCoro::waitFor(QVTAppLockStorage::setLocked(update == u"restored locked"));
            QVERIFY(await(f.state->lock().restoreAppLockState()).ok());
        } else if (update == u"order shown") {
            // Showing an order moves the page to the editor and leaves page 6, so nothing is read.
            f.state->showOrderInCart(Order::fromApiJson(shellSampleOrder(1)));
            QCOMPARE(f.state->page, ShellPage::OrderEditor);
        } else {
            // A change signal, refreshes of orders and dashboard, and the parts' background
            // update: none of them reads the board.
            f.state->emitChanged();
            QVERIFY(await(f.state->refreshOrders(true)).ok());
            QVERIFY(await(f.state->reports().refreshDashboard(true)).ok());
            f.state->updatePartsBackgroundWork();
        }
        // When zero reads are expected, the polled compare below would pass at once. So the test
        // also checks that no read began, waits until idle, and then checks the count again.
        if (reads == 0)
            QVERIFY(!part().callBoardRefreshing); // nothing started
        QTRY_COMPARE_WITH_TIMEOUT(boardReads(), reads, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!part().callBoardRefreshing, 5000);
        QCOMPARE(boardReads(), reads);
    }

    void tapActsThenReadsAgain()
    {
        m_board = shellTestBoardJson({8}, {});
        startOn(ShellPage::Dashboard, false);
        f.state->selectPage(ShellPage::CallBoard);
        // Order 8 is in preparation. The test waits for the read to end so it is not counted
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(part().callBoard.prepa.size() == 1 && !part().callBoardRefreshing, 5000);
        // Requests from here on belong to the tap.
        const qsizetype from = f.backend->requests().size();
        QVTCallBoardOrder order = part().callBoard.prepa.first();
        // The task is kept, not awaited, so the check can show the id is busy as soon as the tap
        // begins.
        auto task = part().onCallBoardOrderTap(order);
        QVERIFY(part().callBoardBusyOrderIds.contains(8));
        // A second tap while the first is in flight does nothing.
        QVERIFY(await(part().onCallBoardOrderTap(order)).ok());
        QVERIFY(await(std::move(task)).ok());
        QVERIFY(part().callBoardBusyOrderIds.isEmpty());
        QStringList asked;
        // Lists the tap's requests, naming ajax ones by their f query and others by their path,
        // and skips the realtime loop's polling. The expected order is action, board re-read,
        // orders, dashboard.
        for (qsizetype i = from; i < f.backend->requests().size(); ++i) {
            const FakeRequest &r = f.backend->requests().at(i);
            const QString path = r.path == u"/admin/ajax.php" ? r.queryValue(u"f"_s) : f.pathsFrom(i).first();
            if (path != u"/orders_events.php" && path != u"/ws/orders") // the realtime loop's own
                asked << path;
        }
        QCOMPARE(asked, (QStringList{u"ajax_orders_call_action.php"_s, u"ajax_orders_call_board.php"_s,
                                     u"/orders.php"_s, u"/dashboard.php"_s}));
        // Picks the last POST among the ajax requests, which is the call action.
        FakeRequest action = f.backend->requestsTo(u"/admin/ajax.php"_s).constLast();
        for (const FakeRequest &r : f.backend->requestsTo(u"/admin/ajax.php"_s))
            if (r.method == "POST")
                action = r;
        // The action body carries order id 8 and status_preparation 1.
        QCOMPARE(action.body, QByteArray("order_id=8&status_preparation=1"));
        QCOMPARE(action.queryValue(u"entreprise"_s), u"7"_s);
    }

    void tapRefusedOrIgnored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("notices");
        // Status 0 sends nothing and raises no notice. A refused action sends one request and
        // raises one notice carrying the server's message.
        QTest::newRow("status 0: nothing") << 0 << false << 0 << 0;
        QTest::newRow("refused: notice, row active again") << 2 << true << 1 << 1;
    }

    void tapRefusedOrIgnored()
    {
        QFETCH(int, status);
        QFETCH(bool, fails);
        QFETCH(int, requests);
        QFETCH(int, notices);
        startOn(ShellPage::CallBoard);
        // Replaces init's successful reply for this row only, since init runs again for every data
        // row.
        if (fails)
            f.backend->onAjax("POST", u"ajax_orders_call_action.php"_s,
                              FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Commande déjà servie."_s}}));
        QSignalSpy spy(f.state, &HomeShellState::notice);
        QVERIFY(await(part().onCallBoardOrderTap(shellTestOrder(5, {}, u"sp"_s, status))).ok());
        QCOMPARE(int(f.backend->requestsTo(u"/admin/ajax.php"_s).size()), requests);
        QCOMPARE(int(spy.size()), notices);
        if (notices)
            QCOMPARE(spy.first().first().toString(), u"Commande déjà servie."_s);
        // In both cases no id is left busy, so the row can be tapped again.
        QVERIFY(part().callBoardBusyOrderIds.isEmpty());
    }

    void shellShowsTheBoardAndItsFlash()
    {
        m_board = shellTestBoardJson({8}, {});
        // A full shell inside a navigator, so the flash overlay and the top route can be checked
        // on real widgets.
        HomeShellConfig config = f.shellConfig();
        AppNavigator navigator;
        auto *shell = new HomeShell(config);
        navigator.push(shell);
        navigator.resize(1280, 800);
        navigator.show();
        HomeShellState *state = shell->state();
        // Waits for the lock state before choosing the page.
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::CallBoard);
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<CallBoardOrderRow *>(), 5000);
        // Tapping the preparation row sends one call action POST.
        shell->findChild<CallBoardOrderRow *>()->tap();
        const auto actions = [this] {
            int n = 0;
            for (const FakeRequest &r : f.backend->requestsTo(u"/admin/ajax.php"_s))
                n += r.method == "POST" ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(actions(), 1, 5000);

        // The flash lies over the whole shell while page 6 is shown, and lets taps through.
        qvtShellCallBoard(*state)->showCallReadyFlash(shellTestOrder(3, u"#3"_s));
        auto *overlay = shell->findChild<CallReadyFlashOverlay *>();
        QVERIFY(overlay && overlay->isVisible());
        // The overlay covers the shell's whole rect, shows "3" taken from "#3", and lets mouse
        // events through.
        QCOMPARE(overlay->geometry(), shell->rect());
        QCOMPARE(overlay->number(), u"3"_s);
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

        // A page pushed over the shell puts it off the top.
        QVERIFY(state->isTopRoute());
        navigator.push(new QWidget);
        QVERIFY(!state->isTopRoute());
        QVERIFY(navigator.pop());
        QVERIFY(state->isTopRoute());

        state->selectPage(ShellPage::Dashboard);
        // Leaving page 6 removes the overlay. This is polled because the removal may not happen at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(!shell->findChild<CallReadyFlashOverlay *>(), 5000);
    }
};

QTEST_MAIN(TestCallBoardShell)
#include "tst_call_board_shell.moc"
