// The shell's life: page selection and the refused-page fallback, sign-out,
// disposal, the application lifecycle and the update gate; and the screen's
// two layouts, drawer and guards.

#include "shell_fixture.h"

#include "client/print_agent.h"
#include "client/session_storage.h"
#include "platform/store_error.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/session_gate.h"
#include "frame/app_navigator.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"
#include "paint_checks.h"
#include "test_support.h"

#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counters shared by every FakeAgent made during one test; init() resets them, so each test starts
// from zero.
struct AgentLog
{
    int created = 0;
    int runs = 0;
    int closes = 0;
};

// Stands in for the print agent that the state builds through printAgentFactory(). It only counts
// how often it is built, run and closed.
class FakeAgent : public QVTPrintAgent
{
public:
    explicit FakeAgent(AgentLog *log) : m_log(log) { ++m_log->created; }
    void run() override { ++m_log->runs; }
    void close() override { ++m_log->closes; }

private:
    // Not owned: it points at the test's AgentLog, which outlives every agent made during a test.
    AgentLog *m_log;
};

// A secure store whose removals fail.
class RefusingStore : public QVTSecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override
    {
        throw QVTStoreError(u"Trousseau indisponible."_s);
        // Never reached. Its presence makes remove() a coroutine, so the exception is held in the
        // returned task and raised where the task is awaited, not at the call.
        co_return;
    }
};

// The memory store, answering a little later.
class SlowStore : public QVTSecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await m_inner.read(key); }
    QCoro::Task<> write(QString key, QString value) override { co_await m_inner.write(key, value); }
    QCoro::Task<> remove(QString key) override
    {
        // The delay keeps a removal pending, so the two sign-outs started back to back in logout()
        // are both in flight at the same time.
        co_await QCoro::sleepFor(50ms);
        co_await m_inner.remove(key);
    }

private:
    // All reads, writes and removals land here; only removals are delayed.
    QVTMemorySecureStore m_inner;
};

// What a registered part heard of its shell.
struct PartLog
{
    int made = 0;
    int started = 0;
    int backgroundUpdates = 0;
    int backgroundStops = 0;
    int realtimePasses = 0;
    // The page number of each refreshPageFromPull() call, in order, so the test can see exactly
    // which pulls reached the part.
    QList<int> pulls;
    int disposed = 0;
};

// The part of a later subsystem: it claims the help centre's pull and
// records every hook.
class RecordingPart : public ShellPart
{
    Q_OBJECT
public:
    RecordingPart(ShellPartHost &host, PartLog *log)
        : ShellPart(host)
        , m_log(log)
    {
        ++m_log->made;
    }
    void shellStarted() override { ++m_log->started; }
    void updateBackgroundWork() override { ++m_log->backgroundUpdates; }
    void stopBackgroundWork() override { ++m_log->backgroundStops; }
    QCoro::Task<> realtimeRefreshPass() override
    {
        ++m_log->realtimePasses;
        co_return;
    }
    // Claims only the help centre. The test sets that page before pulling and expects pulls to
    // hold just that one entry.
    bool refreshesPage(int page) const override { return page == ShellPage::HelpCenter; }
    QCoro::Task<> refreshPageFromPull(int page) override
    {
        m_log->pulls << page;
        co_return;
    }
    void shellDisposed() override { ++m_log->disposed; }

private:
    PartLog *m_log;
};

// The timers still running in the state and its parts (which are not its
// children).
int runningTimers(const HomeShellState &state)
{
    // The parts are listed one by one because the state's own findChildren() does not reach them.
    // findChildren() searches recursively under each owner.
    const QList<const QObject *> owners{&state, &state.lock(), &state.reports(), &state.support(),
                                        &state.establishments(), &state.virtualRestaurants()};
    int running = 0;
    for (const QObject *owner : owners) {
        for (const QTimer *timer : owner->findChildren<QTimer *>())
            running += timer->isActive() ? 1 : 0;
    }
    return running;
}

} // namespace

class TestHomeShellState : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Both logs are reset in init(), because the factory lambdas write into them for the whole
    // test.
    AgentLog agents;
    PartLog parts;

private Q_SLOTS:
    void init()
    {
        f.setUp();
        agents = {};
        parts = {};
        // No real print agent is made: each agent the state asks for counts into this test's log.
        // The lambda ignores the client and the number it is given.
        HomeShellState::printAgentFactory() = [this](QVTMobileApiClient *, qint64) {
            return std::make_unique<FakeAgent>(&agents);
        };
    }
    void cleanup()
    {
        // Cleared before teardown, so the factory that captures this test does not outlive the
        // test.
        HomeShellState::printAgentFactory() = nullptr;
        f.tearDown();
    }

    void refusedPageFallsBackWithItsNotice()
    {
        // With both the dashboard and the perte page refused, the state starts on Orders. That is
        // where the refused selection must stay.
        f.session.permissions = {{u"page_dashboard"_s, false}, {u"page_perte"_s, false}};
        f.startState();
        HomeShellState *state = f.state;
        QCOMPARE(state->page, ShellPage::Orders);
        QSignalSpy notices(state, &HomeShellState::notice);
        state->ticketDetailTitle = u"Ticket 4"_s;
        // A refused selection leaves the page unchanged, raises one Danger notice and clears the
        // ticket detail title set just before.
        state->selectPage(ShellPage::Perte, true);
        QCOMPARE(state->page, ShellPage::Orders);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Accès non autorisé."_s);
        QCOMPARE(notices.at(0).at(1).value<ShellNoticeTone>(), ShellNoticeTone::Danger);
        QVERIFY(state->ticketDetailTitle.isEmpty());
        // The tickets page starts afresh at each selection.
        const int version = state->ticketsViewVersion;
        state->selectPage(ShellPage::Tickets);
        QCOMPARE(state->ticketsViewVersion, version + 1);
        QCOMPARE(notices.size(), 1);

        // A page refused after a permission re-read shows the guard, then moves on.
        state->page = ShellPage::Reports;
        state->permissionSession = f.session;
        state->permissionSession->permissions.insert(u"page_rapports"_s, false);
        QCOMPARE(state->pageGuard(), HomeShellState::PageGuard::Refused);
        // Moving to firstAllowedPage() corrects the page silently; the notice count stays at the
        // one from the refused selection.
        state->correctRefusedPage(state->firstAllowedPage());
        QCOMPARE(state->page, ShellPage::Orders);
        QCOMPARE(notices.size(), 1); // no notice on that path
    }

    void selectingAPageRefreshesItsData_data()
    {
        // Each row pairs a page number with the endpoint that selecting that page must call once
        // more.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("kitchen") << 5 << u"/prepare.php"_s;
        QTest::newRow("delivery") << 22 << u"/livraison.php"_s;
        QTest::newRow("time clock") << 13 << u"/dashboard.php"_s;
    }

    void selectingAPageRefreshesItsData()
    {
        QFETCH(int, page);
        QFETCH(QString, endpoint);
        f.startState();
        // Waits until the start-up loads have settled, so the count taken next is not raised by a
        // late start-up request.
        QTRY_VERIFY_WITH_TIMEOUT(!f.state->ordersLoading && f.state->reports().dashboard, 5000);
        const int before = f.backend->countTo(FakeBackend::api(endpoint));
        f.state->selectPage(page);
        // Exactly one more request: the selection causes a single refresh of that page's data.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(endpoint)), before + 1, 5000);
    }

    void guardsWhileTheListsAreEmpty()
    {
        // The orders list fails with a 500 and a message, so the guards can be seen while the list
        // stays empty.
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Base indisponible."_s}}, 500));
        f.startState();
        HomeShellState *state = f.state;
        // Before the first dashboard arrives, the start page is guarded as loading.
        QCOMPARE(state->pageGuard(), HomeShellState::PageGuard::DashboardLoading);
        state->page = ShellPage::Preparation;
        // A page that needs orders shows the error guard, and ordersError carries the backend's
        // message as it is.
        QTRY_COMPARE_WITH_TIMEOUT(state->pageGuard(), HomeShellState::PageGuard::OrdersError, 5000);
        QCOMPARE(state->ordersError, u"Base indisponible."_s);
        state->page = ShellPage::Dashboard;
        // The dashboard page clears its guard once its own data loads, even though the orders
        // failed.
        QTRY_COMPARE_WITH_TIMEOUT(state->pageGuard(), HomeShellState::PageGuard::Page, 5000);
    }

    void logout()
    {
        // Set before saving, so the session and the lock flag go into the slow store that the
        // sign-out then clears.
        QVTSecureStore::setShared(std::make_unique<SlowStore>());
        QCoro::waitFor(QVTMobileSessionStorage::save(f.backend->baseUrl(), f.session));
        QCoro::waitFor(QVTAppLockStorage::setLocked(true));
        f.startState();
        int loginShown = 0;
        f.state->showLoginPage = [&] { ++loginShown; };
        // Twice at once: one sign-out.
        bool first = false;
        bool second = false;
        // Two sign-outs started together: both tasks finish, but the login page is shown once.
        QCoro::connect(f.state->logout(), this, [&] { first = true; });
        QCoro::connect(f.state->logout(), this, [&] { second = true; });
        QTRY_VERIFY_WITH_TIMEOUT(first && second, 5000);
        QCOMPARE(loginShown, 1);
        QVERIFY(!f.state->loggingOut);
        QVERIFY(f.state->client()->token().isEmpty());
        // The sign-out removes the stored session, the stored lock flag and the client's token.
        QVERIFY(!QCoro::waitFor(QVTMobileSessionStorage::load()).has_value());
        QVERIFY(!QCoro::waitFor(QVTAppLockStorage::isLocked()));
    }

    void failedLogoutStillLeaves()
    {
        // Saved while the default store is in place; the refusing store that replaces it makes
        // every removal during the sign-out throw.
        QCoro::waitFor(QVTMobileSessionStorage::save(f.backend->baseUrl(), f.session));
        QVTSecureStore::setShared(std::make_unique<RefusingStore>());
        f.startState();
        int loginShown = 0;
        f.state->showLoginPage = [&] { ++loginShown; };
        QSignalSpy notices(f.state, &HomeShellState::notice);
        const auto outcome = await(f.state->logout());
        // A failed removal does not fail the sign-out: the task still succeeds and the login page
        // still shows once.
        QVERIFY(outcome.ok());
        QCOMPARE(loginShown, 1);
        QCOMPARE(notices.size(), 1);
        // The failure is reported by a single notice in the Warning tone. The base URL in the
        // preferences is gone all the same.
        QCOMPARE(notices.at(0).at(1).value<ShellNoticeTone>(), ShellNoticeTone::Warning);
        QVERIFY(!QVTPreferencesStore::shared().text(QVTMobileSessionStorage::baseUrlKey).has_value());
        QVERIFY(f.state->client()->token().isEmpty());
    }

    void printAgentFollowsTheBusinessPermission()
    {
        // With the business page refused, no print agent is made at start.
        f.session.permissions = {{u"page_business"_s, false}};
        f.startState();
        QCOMPARE(agents.created, 0);
        f.tearDown();
        f.setUp();
        f.startState();
        // After a fresh fixture, one agent is made and run once, and the client's print relay is
        // the state's own.
        QCOMPARE(agents.created, 1);
        QCOMPARE(agents.runs, 1);
        QCOMPARE(f.state->client()->printRelay(), f.state->printRelay);
    }

    void disposalStopsEverything()
    {
        // Every delay short, so that a timer dispose() left running fires
        // many times within the watch below.
        f.backend->on("POST", FakeBackend::api(u"/virtual_restaurants.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"changed"_s, 0}}));
        // The state is built by hand rather than by startState(), so its delays can be shortened
        // before start() arms any timer.
        HomeShellConfig config = f.shellConfig();
        config.showStartupOverlay = true;
        f.state = new HomeShellState(config);
        HomeShellState *state = f.state;
        state->realtimeRetryDelay = 20ms;
        // The 300 ms overlay ends inside the 50 + 400 ms watch below. If its timer were still
        // running, showStartupOverlay would change and the comparison would fail.
        state->startupOverlayDuration = 300ms;
        state->virtualRestaurants().virtualRestaurantsSyncDelay = 20ms;
        state->virtualRestaurants().virtualRestaurantsSyncPeriod = 20ms;
        state->support().supportTickPeriod = 20ms;
        state->start();
        QTRY_VERIFY_WITH_TIMEOUT(!state->ordersLoading && state->reports().dashboard, 5000);
        QTRY_VERIFY(state->virtualRestaurants().virtualRestaurantsSyncTimer);
        // The idle timer re-armed every 30 × 5 ms while nobody has been idle long.
        state->lock().idleLockSecond = 5ms;
        state->lock().applyIdleLockSeconds(30);
        // A forced interaction arms the idle timer, which the check below expects to be running
        // before disposal.
        state->lock().onUserInteraction(true);
        QVERIFY(state->lock().idleLockTimer && state->lock().idleLockTimer->isActive());

        // A QPointer, so the client's later deletion can be seen without touching freed memory.
        QPointer<QVTMobileApiClient> client = state->client();
        const bool overlay = state->showStartupOverlay;
        state->dispose();
        // Disposal closes the print agent exactly once and stops every timer in the state and its
        // parts at once.
        QCOMPARE(agents.closes, 1);
        QVERIFY(!state->alive());
        QCOMPARE(runningTimers(*state), 0);
        // The client goes once its replies have unwound; then no loop turn,
        // no refresh and no timer callback reaches the backend or the screen.
        QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), 2000);
        QTest::qWait(50); // requests already on the wire are read
        // Counted after the 50 ms settling wait. From here on, no new request may reach the
        // backend during the 400 ms watch.
        const qsizetype asked = f.backend->requests().size();
        QSignalSpy changed(state, &HomeShellState::changed);
        QTest::qWait(400);
        QCOMPARE(f.backend->requests().size(), asked);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(state->showStartupOverlay, overlay);
        QCOMPARE(runningTimers(*state), 0);
    }

    void handedOnClientSurvives()
    {
        f.startState();
        // handOnClient() gives the client away: deleting the state below must leave it alive, and
        // the test deletes it itself.
        QVTMobileApiClient *client = f.state->handOnClient();
        QPointer<QVTMobileApiClient> guard = client;
        delete f.state;
        f.state = nullptr;
        // Lets deferred deletions run, so a deletion tied to the state would already have happened
        // before the check.
        QTest::qWait(50);
        QVERIFY(!guard.isNull());
        QCOMPARE(client->token(), f.session.token);
        delete client;
    }

    void returningToTheForeground_data()
    {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<int>("storedDelay");
        QTest::addColumn<bool>("locks");
        // A resume locks once the time away reaches the delay: 540 s against 600 s stays unlocked,
        // 600 s locks.
        QTest::newRow("9 minutes, default delay") << 540 << 600 << false;
        QTest::newRow("10 minutes, default delay") << 600 << 600 << true;
        // A stored delay of 10 s is raised to 30 s, so 29 s away stays unlocked and 30 s locks.
        QTest::newRow("a delay of 10 s counts as 30 s: 29 s") << 29 << 10 << false;
        QTest::newRow("a delay of 10 s counts as 30 s: 30 s") << 30 << 10 << true;
        // A stored delay of 0 stands for 600 s, so 599 s away does not lock.
        QTest::newRow("no delay means 600") << 599 << 0 << false;
    }

    void returningToTheForeground()
    {
        QFETCH(int, awaySeconds);
        QFETCH(int, storedDelay);
        QFETCH(bool, locks);
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(f.state->lock().lockStateLoaded && f.state->reports().dashboard, 5000);
        QDateTime now = QDateTime::currentDateTime();
        // The clock reads the local now, so the time away is set by moving now between the two
        // lifecycle reports, with no real waiting.
        f.state->clock = [&] { return now; };
        f.state->lock().idleLockSeconds = storedDelay;
        const int dashboards = f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s));
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Paused);
        now = now.addSecs(awaySeconds);
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QTRY_COMPARE_WITH_TIMEOUT(f.state->lock().locked, locks, 2000);
        // The moment of going to the background is forgotten on resume, whatever the outcome.
        QVERIFY(!f.state->backgroundedAt);
        if (!locks) {
            // An unlocked resume refreshes the dashboard once. A locked one sends no dashboard
            // request during the 100 ms wait.
            QTRY_COMPARE_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), dashboards + 1, 5000);
        } else {
            QTest::qWait(100);
            QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), dashboards);
        }
    }

    void updateGate()
    {
        f.startState();
        HomeShellState *state = f.state;
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        bool top = true;
        std::optional<bool> editor;
        // The gate asks these hooks each time it is checked, so changing top and editor in place
        // changes its answer.
        state->isTopRoute = [&] { return top; };
        state->orderEditorCanRestart = [&] { return editor; };
        state->page = ShellPage::Dashboard;
        QVERIFY(state->canInstallDesktopUpdate());
        // On the dashboard, at the top route and unlocked, the shell is both updatable and idle. A
        // lock makes it no longer idle, but it can still update.
        QVERIFY(state->isIdleHome());
        state->lock().locked = true; // the lock alone does not prevent it
        QVERIFY(state->canInstallDesktopUpdate());
        QVERIFY(!state->isIdleHome());
        state->lock().locked = false;
        top = false; // a dialog over the shell
        QVERIFY(!state->canInstallDesktopUpdate());
        top = true;
        state->page = ShellPage::Preparation;
        // The preparation page blocks the update.
        QVERIFY(!state->canInstallDesktopUpdate());
        state->page = ShellPage::OrderEditor;
        QVERIFY(!state->canInstallDesktopUpdate()); // no editor state
        editor = false;
        QVERIFY(!state->canInstallDesktopUpdate());
        editor = true;
        // The order editor allows it only when the editor reports that it can restart.
        QVERIFY(state->canInstallDesktopUpdate());
        state->readyPhotoUploadIds.insert(4);
        // A pending ready-photo upload blocks the update, and so does ticketZBusy.
        QVERIFY(!state->canInstallDesktopUpdate());
        state->readyPhotoUploadIds.clear();
        state->ticketZBusy = true;
        QVERIFY(!state->canInstallDesktopUpdate());
    }

    void screenLayoutsAndDrawer()
    {
        HomeShellConfig config = f.shellConfig();
        config.showStartupOverlay = true;
        HomeShell shell(config);
        shell.state()->startupOverlayDuration = 700ms;
        // 1199 pixels wide gives the narrow layout with a drawer. The resize to 1200 below
        // switches to the wide layout, so the change happens between those two widths.
        shell.resize(1199, 800);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(shell.state()->lock().lockStateLoaded, 5000);
        QVERIFY(!shell.usesDesktopShell());
        QVERIFY(shell.findChild<QWidget *>(u"shellNarrowLayout"_s));
        QVERIFY(shell.findChild<QWidget *>(u"shellDrawer"_s));
        // The start-up overlay lets taps through, and goes by itself.
        QWidget *overlay = shell.findChild<QWidget *>(u"shellStartupOverlay"_s);
        // The overlay ignores the mouse, so taps reach the shell beneath it. With a duration of
        // 700 ms, it removes itself well inside the 3 s wait.
        QVERIFY(overlay && overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY_WITH_TIMEOUT(!shell.findChild<QWidget *>(u"shellStartupOverlay"_s), 3000);

        // The drawer: opened by the menu button, closed by an entry.
        auto *menuButton = shell.findChild<TapWidget *>(u"shellMenuButton"_s);
        QVERIFY(menuButton);
        menuButton->tap();
        QVERIFY(shell.state()->mobileMenuOpen);
        // It slides in on a solid surface: nothing of the page shows through.
        QWidget *drawer = shell.findChild<QWidget *>(u"shellDrawer"_s);
        // The drawer has fully slid in once its left edge reaches 0.
        QTRY_COMPARE(drawer->x(), 0);
        const QImage drawn = drawer->grab().toImage();
        // A pixel 8 pixels in from the drawer's right edge, halfway down, must be the theme's
        // surface colour, not the page behind it.
        const QColor below = drawn.pixelColor(drawn.width() - 8, drawn.height() / 2);
        QCOMPARE(below, qvtThemeAt(drawer).surface);
        auto *entry = shell.findChild<TapWidget *>(u"menuEntry:Commandes"_s);
        QVERIFY(entry);
        // A drawer entry selects its page, Orders here, and closes the drawer.
        entry->tap();
        QVERIFY(!shell.state()->mobileMenuOpen);
        QCOMPARE(shell.state()->page, ShellPage::Orders);

        shell.resize(1200, 800);
        QTRY_VERIFY(shell.findChild<QWidget *>(u"shellWideLayout"_s));
        QVERIFY(shell.usesDesktopShell());
        // The wide layout has no drawer.
        QVERIFY(!shell.findChild<QWidget *>(u"shellDrawer"_s));
        // The sidebar's entries leave the layout as it is.
        auto *dashboard = shell.findChild<TapWidget *>(u"menuEntry:Dashboard"_s);
        QVERIFY(dashboard);
        dashboard->tap();
        QCOMPARE(shell.state()->page, ShellPage::Dashboard);
        // The dashboard is drawn by a placeholder page titled after it; the wait covers the page
        // being built after the tap.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ShellPlaceholderPage *>(shell.currentPage()), 5000);
        QCOMPARE(static_cast<ShellPlaceholderPage *>(shell.currentPage())->title(), u"Dashboard"_s);

        // The logout button is disabled while a sign-out runs.
        shell.state()->loggingOut = true;
        // Rebuilt at once, so the logout button reflects loggingOut without waiting for a
        // scheduled rebuild.
        shell.rebuildNow();
        QVERIFY(!shell.findChild<QWidget *>(u"shellLogoutButton"_s)->isEnabled());
        // Restored before the shell goes out of scope.
        shell.state()->loggingOut = false;
    }

    void retryGuardRunsTheRefresh()
    {
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Base indisponible."_s}}, 500));
        // Orders fail and the dashboard is refused, so the shell opens on a guarded page; the
        // retry button appearing confirms it.
        f.session.permissions = {{u"page_dashboard"_s, false}};
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1300, 800);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<SolidSiteBtn *>(u"shellRetryButton"_s), 5000);
        const int before = f.backend->countTo(FakeBackend::api(u"/orders.php"_s));
        shell.findChild<SolidSiteBtn *>(u"shellRetryButton"_s)->tap();
        // The retry tap asks for the orders exactly once more.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(u"/orders.php"_s)), before + 1, 5000);
    }

    // The guard's "Réessayer" reads as a filled button on the page in both themes.
    void retryGuardShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void retryGuardShowsInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // Puts the dark theme back even when a QVERIFY fails and returns early from the test.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Base indisponible."_s}}, 500));
        f.session.permissions = {{u"page_dashboard"_s, false}};
        HomeShell shell(f.shellConfig());
        shell.resize(1300, 800);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<SolidSiteBtn *>(u"shellRetryButton"_s), 5000);
        auto *retry = shell.findChild<SolidSiteBtn *>(u"shellRetryButton"_s);
        QTRY_VERIFY(retry->isVisible());
        QString why;
        // On failure, why carries the check's reason into the message.
        QVERIFY2(qvtFilledButtonShows(retry, &why), qPrintable(u"Réessayer: "_s + why));
    }

    // Last: installs the shell in the session gate for the rest of the program.
    void installedInTheSessionGate()
    {
        // Registers the home shell as the session gate's destination. It stays registered for the
        // rest of the run, which is why this test comes late.
        qvtInstallHomeShell();
        QWidget parent;
        auto *layout = new QVBoxLayout(&parent);
        QWidget *built = SessionGateDestinations::installed().homeShell(&parent, {}, f.makeClient(), f.session,
                                                                         QVTMobileAppConfig{}, false);
        layout->addWidget(built);
        // The gate returns a wrapper; the shell is found inside it.
        auto *shell = built->findChild<HomeShell *>();
        QVERIFY(shell);
        QVERIFY(AppNavigator::of(shell)); // the screens it opens have a stack to go on
        QSignalSpy signedOut(shell, &HomeShell::signedOut);
        // A sign-out emits signedOut once and puts the login placeholder in the parent. The shell
        // itself is removed later, hence the wait.
        QVERIFY(await(shell->state()->logout()).ok());
        QCOMPARE(signedOut.size(), 1);
        QVERIFY(parent.findChild<QWidget *>(u"qvtLoginPlaceholder"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!parent.findChild<HomeShell *>(), 2000);
    }

    // Last, since a part stays registered: a later subsystem's part is made
    // for every shell and hears its start, its background work, the end of
    // each realtime refresh pass, the pull of the page it claims and the
    // disposal.
    void registeredPartHearsItsShell()
    {
        // Each shell built from now on gets a RecordingPart writing into this test's log.
        HomeShellState::registerPart(
            [this](HomeShellState &state) { return std::make_unique<RecordingPart>(state, &parts); });
        f.startState();
        QVERIFY(f.state->part<RecordingPart>());
        QCOMPARE(parts.made, 1);
        QCOMPARE(parts.started, 1);
        // Background work has been updated at least once by the end of start().
        QVERIFY(parts.backgroundUpdates >= 1);

        // A realtime event drives at least one refresh pass, which the part hears at its end.
        f.events.append(ShellFixture::event(u"orders_changed"_s, u"c1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(parts.realtimePasses >= 1, 5000);

        f.state->page = ShellPage::HelpCenter;
        // A pull on the help centre is routed to the part that claims it, exactly once.
        QVERIFY(await(f.state->refreshActiveTabFromPull()).ok());
        QCOMPARE(parts.pulls, QList<int>{ShellPage::HelpCenter});

        // Detaching the application stops the part's background work once.
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Detached);
        QCOMPARE(parts.backgroundStops, 1);
        f.state->dispose();
        QCOMPARE(parts.disposed, 1);
        // A second disposal does nothing more: the part heard only the first.
        f.state->dispose();
        QCOMPARE(parts.disposed, 1);
    }
};

// Builds the Qt Test main() that runs every private slot, in declaration order, under an
// application object.
QTEST_MAIN(TestHomeShellState)
#include "tst_home_shell_state.moc"
