// The program's first screens: the session gate's paths (through its
// destination seam) and the theme host's stored mode and activity.

#include "client/mobile_api_client.h"
#include "client/session_storage.h"
#include "fake_backend.h"
#include "frame/session_gate.h"
#include "frame/theme_host.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "test_support.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A cached sign-in whose token has blanks on both sides, so tests can see where it gets trimmed.
// Its expiry lies far in the future.
QVTMobileSession cachedSession()
{
    QVTMobileSession s;
    s.token = QStringLiteral("  cached-token  ");
    s.userId = 3;
    s.entreprise = 12;
    s.email = QStringLiteral("demo@quorvante.fr");
    s.expiresAt = QStringLiteral("2999-01-01 00:00:00");
    return s;
}

// The body the stubbed session endpoint answers with. Its token differs from the cached one, so a
// home page built from a refreshed session can be told apart from one built from the cache.
QJsonObject freshPayload()
{
    return QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("token"), QStringLiteral("fresh-token")},
        {QStringLiteral("expires_at"), QStringLiteral("2999-02-01 00:00:00")},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("entreprise"), 12},
                                             {QStringLiteral("email"), QStringLiteral("demo@quorvante.fr")}}},
    };
}

// A load that ends only when the test says so (after the gate gave up).
class Silence : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Emitted only by the test, after the gate has stopped waiting, to let the parked load finish.
    void answered();
};

// Counts the tooltip events that reach its own event handler, and still passes every event on to
// QWidget.
class TipCounter : public QWidget
{
public:
    int tips = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip)
            ++tips;
        return QWidget::event(e);
    }
};

} // namespace

class TestSessionGate : public QObject
{
    Q_OBJECT

    struct HomeArgs
    {
        // The client the gate hands to the home shell; the tests check its base URL, company id
        // and token.
        QVTMobileApiClient *client = nullptr;
        QVTMobileSession session;
        QVTMobileAppConfig config;
        // Passed straight through from the gate; every path that reaches home here expects it
        // true.
        bool startupOverlay = false;
    };

    std::unique_ptr<QTemporaryDir> m_dir;
    QVTMemorySecureStore *m_secure = nullptr;
    FakeBackend m_backend;
    // How many times the login destination built a page; reset in init.
    int m_logins = 0;
    // Empty until the home destination runs, so a test can check that home was never built.
    std::optional<HomeArgs> m_home;
    // The destinations in place before init replaced them. Cleanup puts them back so later tests
    // see the installed ones.
    SessionGateDestinations m_saved;

    // Builds a gate whose loading screen lasts at least 60 ms and whose cached-session load is
    // abandoned after 2000 ms. An empty loader keeps the gate's own loader, which reads the
    // session storage.
    std::unique_ptr<SessionGate> makeGate(std::function<QCoro::Task<std::optional<QVTCachedSession>>()> load)
    {
        auto gate = std::make_unique<SessionGate>([] {}, nullptr, false);
        gate->state()->minimumLoading = std::chrono::milliseconds(60);
        gate->state()->loadLimit = std::chrono::milliseconds(2000);
        // An empty std::function tests false, so passing {} leaves the default loader in place.
        if (load)
            gate->state()->loadCachedSession = std::move(load);
        return gate;
    }

    // A loader that yields cachedSession() bound to the given backend, which is where the gate's
    // client then sends its requests.
    std::function<QCoro::Task<std::optional<QVTCachedSession>>()> cachedAt(const QString &baseUrl)
    {
        return [baseUrl]() -> QCoro::Task<std::optional<QVTCachedSession>> {
            co_return QVTCachedSession{cachedSession(), baseUrl};
        };
    }

private Q_SLOTS:
    // Listens once for the whole suite; init only resets routes and the request log.
    void initTestCase() { QVERIFY(m_backend.listen()); }

    void init()
    {
        // Each test gets a fresh directory, so it starts with no stored preferences such as the
        // theme mode.
        m_dir = std::make_unique<QTemporaryDir>();
        QVTPreferencesStore::useFile(m_dir->filePath(QStringLiteral("prefs.ini")));
        // The secure store lives in memory and is shared. m_secure keeps a raw pointer so a test
        // can make it fail, and cleanup drops the store.
        auto secure = std::make_unique<QVTMemorySecureStore>();
        m_secure = secure.get();
        QVTSecureStore::setShared(std::move(secure));
        m_backend.clearRequests();
        // Default routes: the app configuration turns registration on, and the session endpoint
        // returns freshPayload(). Tests that need failures override these routes afterwards.
        m_backend.on("GET", FakeBackend::api(QStringLiteral("/app_config.php")),
                     FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                 {QStringLiteral("show_registration_and_subscription"), true}}));
        m_backend.on("GET", FakeBackend::api(QStringLiteral("/session.php")), FakeReply::json(freshPayload()));

        m_logins = 0;
        m_home.reset();
        m_saved = SessionGateDestinations::installed();
        // The login destination counts its calls and names its page "login-restoring" when asked
        // to restore persisted input, "login" otherwise.
        SessionGateDestinations::installed().login = [this](QWidget *parent, auto, bool restorePersisted,
                                                            const QVTMobileAppConfig &) {
            ++m_logins;
            auto *page = new QWidget(parent);
            page->setObjectName(restorePersisted ? QStringLiteral("login-restoring") : QStringLiteral("login"));
            return page;
        };
        // The home destination records every argument it received and names its page "home".
        SessionGateDestinations::installed().homeShell = [this](QWidget *parent, auto, QVTMobileApiClient *client,
                                                                const QVTMobileSession &session,
                                                                const QVTMobileAppConfig &config, bool overlay) {
            m_home = HomeArgs{client, session, config, overlay};
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("home"));
            return page;
        };
    }

    void cleanup()
    {
        // Restores the destinations, then clears the shared secure store and the preferences file,
        // so no state carries into the next test.
        SessionGateDestinations::installed() = m_saved;
        QVTSecureStore::setShared(nullptr);
        QVTPreferencesStore::useFile({});
    }

    void noCachedSignInShowsLoginAfterTheLoadingScreen()
    {
        auto gate = makeGate({}); // the real storage, empty
        QCOMPARE(gate->current()->objectName(), QStringLiteral("qvtInitialLoading"));
        QElapsedTimer clock;
        clock.start();
        // Although the empty storage answers at once, the loading screen must still stand for the
        // 60 ms minimum.
        QVERIFY(await(gate->state()->restoreSession()).ok());
        QVERIFY(clock.elapsed() >= 60);
        QVERIFY(!gate->state()->loading());
        QCOMPARE(gate->current()->objectName(), QStringLiteral("login"));
        QCOMPARE(m_logins, 1);
        QVERIFY(!m_home);
        QVERIFY(m_backend.requests().isEmpty()); // the gate asked the backend nothing
    }

    void blankTokenShowsLogin()
    {
        auto gate = makeGate([this]() -> QCoro::Task<std::optional<QVTCachedSession>> {
            QVTMobileSession s = cachedSession();
            // A whitespace-only token is treated like no token: the gate shows login and sends no
            // refresh request.
            s.token = QStringLiteral("   ");
            co_return QVTCachedSession{s, m_backend.baseUrl()};
        });
        QVERIFY(await(gate->state()->restoreSession()).ok());
        QCOMPARE(gate->current()->objectName(), QStringLiteral("login"));
        QVERIFY(m_backend.requests().isEmpty());
    }

    void cachedSignInIsRefreshedAndSaved()
    {
        auto gate = makeGate(cachedAt(m_backend.baseUrl()));
        QVERIFY(await(gate->state()->restoreSession()).ok());
        QCOMPARE(gate->current()->objectName(), QStringLiteral("home"));
        QVERIFY(m_home);
        // The cached path asks home for its startup overlay.
        QVERIFY(m_home->startupOverlay);
        QVERIFY(m_home->config.showRegistrationAndSubscription);
        QCOMPARE(m_home->session.token, QStringLiteral("fresh-token"));
        QCOMPARE(m_home->client->baseUrl(), m_backend.baseUrl());
        // Company id 12 comes from the session's entreprise field, which is 12 in both the cached
        // and the fresh session.
        QCOMPARE(m_home->client->entreprise(), qint64(12));
        // The refresh went out with the cached token, trimmed.
        const auto refresh = m_backend.requestsTo(FakeBackend::api(QStringLiteral("/session.php")));
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(refresh.first().header("authorization"), QByteArray("Bearer cached-token"));
        // And the fresh session is the cached sign-in now.
        const auto stored = await(QVTMobileSessionStorage::load());
        QVERIFY(stored.ok() && stored.value->has_value());
        QCOMPARE((*stored.value)->session.token, QStringLiteral("fresh-token"));
    }

    void refreshFailureKeepsTheCachedSession()
    {
        // The config answers 503 and the session request is dropped before any headers, so both
        // calls fail.
        m_backend.on("GET", FakeBackend::api(QStringLiteral("/app_config.php")), FakeReply::empty(503));
        m_backend.on("GET", FakeBackend::api(QStringLiteral("/session.php")),
                     FakeReply{.dropBeforeHeaders = true});
        auto gate = makeGate(cachedAt(m_backend.baseUrl()));
        QVERIFY(await(gate->state()->restoreSession()).ok());
        QVERIFY(m_home);
        // Home gets the cached session exactly, blanks in its token included, while the client
        // holds the trimmed token.
        QCOMPARE(m_home->session, cachedSession());
        QVERIFY(m_home->startupOverlay);
        // showRegistrationAndSubscription stays false because the config call failed.
        QVERIFY(!m_home->config.showRegistrationAndSubscription); // the default configuration
        QCOMPARE(m_home->client->token(), QStringLiteral("cached-token"));
    }

    void saveFailureKeepsTheCachedSession()
    {
        // With the secure store failing, saving the refreshed session fails, and home is built
        // from the cached session rather than the fresh one.
        m_secure->failing = true;
        auto gate = makeGate(cachedAt(m_backend.baseUrl()));
        QVERIFY(await(gate->state()->restoreSession()).ok());
        QVERIFY(m_home);
        QCOMPARE(m_home->session, cachedSession());
    }

    void slowCachedSignInCountsAsNone()
    {
        Silence silence;
        // The loader parks on answered(), which nobody emits before the limit, so only the 80 ms
        // load limit can end the wait.
        auto gate = makeGate([&silence]() -> QCoro::Task<std::optional<QVTCachedSession>> {
            co_await qCoro(&silence, &Silence::answered);
            co_return std::nullopt;
        });
        gate->state()->loadLimit = std::chrono::milliseconds(80);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(await(gate->state()->restoreSession()).ok());
        // The gate waited out the full 80 ms limit, longer than the 60 ms minimum, before falling
        // back to login.
        QVERIFY(clock.elapsed() >= 80);
        QCOMPARE(gate->current()->objectName(), QStringLiteral("login"));
        // The late answer ends the load's wait and is dropped.
        Q_EMIT silence.answered();
        // Lets the resumed loader run. Its nullopt arrives after the gate gave up and changes
        // nothing.
        QCoreApplication::processEvents();
        QCOMPARE(gate->current()->objectName(), QStringLiteral("login"));
        QVERIFY(m_backend.requests().isEmpty());
    }

    void failingLoadCountsAsNone()
    {
        auto gate = makeGate([]() -> QCoro::Task<std::optional<QVTCachedSession>> {
            // The co_return makes this a coroutine, so the exception lands in the returned task
            // instead of escaping the call. The gate treats it as no session.
            throw std::runtime_error("unreadable");
            co_return std::nullopt;
        });
        QVERIFY(await(gate->state()->restoreSession()).ok());
        QCOMPARE(gate->current()->objectName(), QStringLiteral("login"));
    }

    void storedThemeMode_data()
    {
        // A stored text, or an invalid QVariant for no stored value, and whether the host ends up
        // dark.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << false;
        // The stored text is trimmed and compared without regard to case, so this row counts as
        // light. Any text other than light gives dark.
        QTest::newRow("light with blanks and capitals") << QVariant(QStringLiteral("  LiGHT ")) << false;
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << true;
        QTest::newRow("empty") << QVariant(QString()) << true;
        QTest::newRow("other") << QVariant(QStringLiteral("sepia")) << true;
        QTest::newRow("absent") << QVariant() << true;
    }

    void storedThemeMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, dark);
        // The absent row stores nothing at all, unlike the empty row, which stores an empty text.
        if (stored.isValid())
            QVTPreferencesStore::shared().setText(ThemeHostState::themeModeKey, stored.toString());
        ThemeHostState state;
        // The host is dark from construction; start() is what reads the preference.
        QVERIFY(state.isDark()); // dark before the preference is read
        state.start();
        QCOMPARE(state.isDark(), dark);
    }

    void toggleStoresTheMode()
    {
        bool applied = true;
        // The applier is a shared hook. This one records the last mode so the test can see each
        // toggle reach it, and applied starts true to match the dark default.
        ThemeHostState::themeApplier() = [&applied](bool dark) { applied = dark; };
        ThemeHostState state;
        state.start();
        state.toggleTheme();
        QVERIFY(!state.isDark());
        QVERIFY(!applied);
        // Each toggle writes the new mode as text under themeModeKey: light, then dark again.
        QCOMPARE(QVTPreferencesStore::shared().text(ThemeHostState::themeModeKey), std::optional(QStringLiteral("light")));
        state.toggleTheme();
        QVERIFY(applied);
        QCOMPARE(QVTPreferencesStore::shared().text(ThemeHostState::themeModeKey), std::optional(QStringLiteral("dark")));
        // Clears the shared hook so later tests run with no applier.
        ThemeHostState::themeApplier() = nullptr;
    }

    void inputCountsAsActivity()
    {
        ThemeHostState state;
        state.start();
        QWidget window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The events go to an ordinary window that the state is not attached to, yet the state
        // still reports them.
        QSignalSpy activity(&state, &ThemeHostState::activity);

        QTest::mouseMove(&window, QPoint(10, 10));
        QTest::mouseMove(&window, QPoint(20, 20));
        // Moves with no button held do not count.
        QCOMPARE(activity.size(), 0); // hovering is not activity

        QTest::keyClick(&window, Qt::Key_A);
        QVERIFY(activity.size() > 0);
        activity.clear();
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(activity.size() > 0);
        activity.clear();
        // A move whose buttons include the left one is activity, unlike the bare moves above.
        QMouseEvent drag(QEvent::MouseMove, QPointF(30, 30), QPointF(30, 30), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window, &drag);
        QVERIFY(activity.size() > 0);
        // Releasing before the clear keeps any activity from the release out of the wheel check.
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(30, 30));
        activity.clear();
        // An angle delta of 120 is one notch of a standard wheel, in Qt's unit of eighths of a
        // degree.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(&window, &wheel);
        QVERIFY(activity.size() > 0);

        // No tooltip ever reaches a widget.
        TipCounter tipped;
        QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
        // sendEvent passes the event through application event filters before the widget's
        // handler, so a count of zero means the tooltip was stopped on the way.
        QCoreApplication::sendEvent(&tipped, &tip);
        QCOMPARE(tipped.tips, 0);
    }
};

QTEST_MAIN(TestSessionGate)
#include "tst_session_gate.moc"
