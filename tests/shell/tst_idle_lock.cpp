// The idle lock: the delay and its timer, the pointer rule, the lock and its
// stored flag, the pad and the unlock (same user, another user, refusals),
// the lock screen over the shell and the dialogs, menus and file dialogs over
// it, a pad that takes no keyboard input.

#include "shell_fixture.h"

#include "client/session_storage.h"
#include "frame/address_suggestions.h"
#include "frame/site_buttons.h"
#include "haccp/hygiene_entry_controls.h"
#include "kitchen/order_photo.h"
#include "frame/white_site_dialog.h"
#include "shell/home_shell.h"
#include "shell/lock_screen.h"
#include "platform/task_launch.h"
#include "test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The unlock reply when the code belongs to another user: switched is true, and it carries the new
// token, expiry, user and permissions that the next shell uses.
QJsonObject switchedReply()
{
    QJsonObject permissions{{u"page_orders"_s, true}, {u"page_prepare"_s, true}, {u"page_dashboard"_s, false}};
    return QJsonObject{{u"ok"_s, true},
                       {u"switched"_s, true},
                       {u"token"_s, u"tok-chef"_s},
                       {u"expires_at"_s, u"2099-01-01 00:00:00"_s},
                       {u"user"_s,
                        QJsonObject{{u"id"_s, 2}, {u"entreprise"_s, 7}, {u"prenom"_s, u"Lucas"_s}, {u"role"_s, u"3"_s}}},
                       {u"permissions"_s, permissions}};
}

QJsonObject sameUserReply()
{
    // The unlock reply when the code belongs to the signed-in user: no switch, and no new session.
    return QJsonObject{{u"ok"_s, true}, {u"switched"_s, false}};
}

bool storedLocked()
{
    // Reads the stored lock flag, blocking until the read is done, so the tests can check what was
    // persisted.
    return QCoro::waitFor(QVTAppLockStorage::isLocked());
}

// Runs a task and raises a flag when it is over.
QCoro::Task<> runThenFlag(QCoro::Task<> task, std::shared_ptr<bool> over)
{
    // The task is move-only, so it is awaited as an rvalue. The flag is shared, so the caller can
    // still read it after this frame is gone.
    co_await std::move(task);
    *over = true;
}

QFileDialog *visibleFileDialog()
{
    // Returns the first visible file dialog among the top-level windows, or null when there is
    // none.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestIdleLock : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // A started state whose stored flag has been read and first dashboard applied.
    HomeShellState *ready()
    {
        f.startState();
        // A helper that returns a pointer cannot use QVERIFY's early return, so a failed start
        // aborts the whole run.
        if (!QTest::qWaitFor([this] { return f.state->lock().lockStateLoaded && f.state->reports().dashboard; }, 5000))
            qFatal("the shell did not start");
        return f.state;
    }

    // A shell shown in a window of its own, as in the program (dialogs stand
    // over the window, beside the shell), its stored flag read.
    std::unique_ptr<QWidget> openShell(HomeShell *&shell)
    {
        // The window owns the shell as its child; destroying the returned window at the end of the
        // test takes the shell with it.
        auto window = std::make_unique<QWidget>();
        window->resize(1300, 900);
        HomeShellConfig config = f.shellConfig();
        shell = new HomeShell(config, window.get());
        (new QVBoxLayout(window.get()))->addWidget(shell);
        window->show();
        HomeShellState *state = shell->state();
        if (!QTest::qWaitFor([state] { return state->lock().lockStateLoaded; }, 5000))
            qFatal("the shell did not start");
        return window;
    }

    void typeCode(HomeShellState *state, const QString &code)
    {
        // Each character goes in as a one-character string, as a pad key would send it.
        for (const QChar c : code)
            state->lock().lockAddDigit(QString(c));
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void delayFromTheDashboard_data()
    {
        QTest::addColumn<QJsonValue>("lockSeconds");
        QTest::addColumn<int>("delay");
        // Zero, negative or missing values fall back to 600 s; values under 30 s are raised to 30
        // s, and values over a day are capped at 86400 s.
        QTest::newRow("zero") << QJsonValue(0) << 600;
        QTest::newRow("negative") << QJsonValue(-20) << 600;
        QTest::newRow("under 30") << QJsonValue(10) << 30;
        QTest::newRow("in range") << QJsonValue(45) << 45;
        QTest::newRow("over a day") << QJsonValue(100000) << 86400;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 600;
    }

    void delayFromTheDashboard()
    {
        QFETCH(QJsonValue, lockSeconds);
        QFETCH(int, delay);
        QJsonObject reply{{u"ok"_s, true}};
        if (!lockSeconds.isUndefined())
            reply.insert(u"lock_seconds"_s, lockSeconds);
        // The dashboard reply carries lock_seconds only when the row supplies one.
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s), FakeReply::json(reply));
        HomeShellState *state = ready();
        QCOMPARE(state->lock().idleLockSeconds, delay);
        QVERIFY(state->lock().idleLockTimer && state->lock().idleLockTimer->isActive());
        // The timer's interval is the delay times idleLockSecond, so a delay of 45 gives 45 of
        // those units.
        QCOMPARE(state->lock().idleLockTimer->intervalAsDuration(), delay * state->lock().idleLockSecond);
    }

    void onlyAChangedDelayRestartsTheTimer()
    {
        HomeShellState *state = ready();
        const int armed = state->lock().idleLockTimerArmings;
        // 600 is already the delay, and -1 normalises to 600 as well, so neither call arms the
        // timer again.
        state->lock().applyIdleLockSeconds(600);
        state->lock().applyIdleLockSeconds(-1); // also 600
        QCOMPARE(state->lock().idleLockTimerArmings, armed);
        // A delay that really changes arms the timer once, with 120 units as its interval.
        state->lock().applyIdleLockSeconds(120);
        QCOMPARE(state->lock().idleLockTimerArmings, armed + 1);
        QCOMPARE(state->lock().idleLockTimer->intervalAsDuration(), 120 * state->lock().idleLockSecond);
        // No timer (it was cancelled): the same delay arms one.
        state->lock().cancelIdleLockTimer();
        // The same delay arms a timer again once the previous one has been cancelled.
        state->lock().applyIdleLockSeconds(120);
        QCOMPARE(state->lock().idleLockTimerArmings, armed + 2);
        QVERIFY(state->lock().idleLockTimer->isActive());
    }

    void pointerEventsAreThinned()
    {
        HomeShellState *state = ready();
        QDateTime now = QDateTime::currentDateTime();
        state->clock = [&] { return now; };
        const QDateTime start = now;
        QList<int> counted;
        // Calls every 100 ms from 0 to 700 ms with the second flag set. Only 0, 300 and 600 count:
        // each counted call comes 300 ms after the previous counted one.
        for (int ms = 0; ms <= 700; ms += 100) {
            now = start.addMSecs(ms);
            state->lock().onUserInteraction(false, true);
            if (state->lock().lastInteractionAt == now)
                counted << ms;
        }
        QCOMPARE(counted, (QList<int>{0, 300, 600}));
        // A forced call and a plain one always count.
        now = start.addMSecs(650);
        // A forced call counts even 50 ms after the one counted at 600 ms.
        state->lock().onUserInteraction(true, true);
        QCOMPARE(state->lock().lastInteractionAt, now);
        // Locked: nothing counts.
        state->lock().locked = true;
        now = start.addSecs(5);
        state->lock().onUserInteraction(false, true);
        state->lock().onUserInteraction(true);
        // While locked, neither kind of call moves lastInteractionAt away from 650 ms.
        QCOMPARE(state->lock().lastInteractionAt, start.addMSecs(650));
    }

    void idleTimeoutLocksOnceTheDelayHasPassed()
    {
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"lock_seconds"_s, 30}}));
        HomeShellState *state = ready();
        QDateTime now = QDateTime::currentDateTime();
        state->clock = [&] { return now; };
        // One unit of 1 ms, so the 30 s delay arms a 30 ms timer.
        state->lock().idleLockSecond = 1ms; // 30 s, here 30 ms
        // The menu is opened to check that the lock closes it.
        state->mobileMenuOpen = true;
        state->lock().onUserInteraction(true);
        const int armed = state->lock().idleLockTimerArmings;
        // After 29 s by the clock, the timer firing finds the delay not yet reached, so it arms
        // again instead of locking.
        now = now.addSecs(29);
        // Fired early by the clock's reckoning: re-armed, not locked.
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().idleLockTimerArmings > armed, 2000);
        QVERIFY(!state->lock().locked);
        // At 30 s the next firing locks, closes the mobile menu and stops the timer.
        now = now.addSecs(1);
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().locked, 2000);
        QVERIFY(!state->mobileMenuOpen);
        QVERIFY(!state->lock().idleLockTimer->isActive());
        // The locking step finishes after the flag is stored, which the last check reads back.
        QTRY_VERIFY_WITH_TIMEOUT(!state->lock().locking, 2000);
        QVERIFY(storedLocked());
    }

    void storedFlagStartsLocked()
    {
        QCoro::waitFor(QVTAppLockStorage::setLocked(true));
        HomeShellState *state = ready();
        QVERIFY(state->lock().locked);
        // Started from a stored true flag, the state is locked and has no running idle timer.
        QVERIFY(!state->lock().idleLockTimer || !state->lock().idleLockTimer->isActive());
    }

    void unreadableFlagStartsLocked()
    {
        // A value of another type under the key: reading the flag fails.
        QVTPreferencesStore::shared().setText(u"qvt_mobile_app_locked_v1"_s, u"peut-être"_s);
        f.backend->on("POST", FakeBackend::api(u"/unlock.php"_s), FakeReply::json(sameUserReply()));
        HomeShellState *state = ready();
        QVERIFY(state->lock().locked);
        QVERIFY(!state->lock().idleLockTimer || !state->lock().idleLockTimer->isActive());
        // The code, checked by the backend, lifts it and mends the flag.
        typeCode(state, u"123456"_s);
        // A code accepted by the backend unlocks and writes the stored flag back as false.
        QVERIFY(await(state->lock().unlockSession()).ok());
        QVERIFY(!state->lock().locked);
        QVERIFY(!storedLocked());
    }

    void failedFlagWriteIsWrittenAgain_data()
    {
        QTest::addColumn<int>("retries");
        // With 3 retries, the retry timer rewrites the flag. With 0 retries, nothing is rewritten
        // until the next pad tap.
        QTest::newRow("by the retry timer") << 3;
        QTest::newRow("at the next tap") << 0;
    }

    void failedFlagWriteIsWrittenAgain()
    {
        QFETCH(int, retries);
        HomeShellState *state = ready();
        state->lock().lockFlagRetries = retries;
        state->lock().lockFlagRetryDelay = 20ms;
        // A preferences file that cannot be written (its folder is a file).
        const QString good = f.dir.filePath(u"prefs.ini"_s);
        const QString blocker = f.dir.filePath(u"blocker"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The preferences path sits under a regular file, so writing the flag fails.
        QVTPreferencesStore::useFile(blocker + u"/prefs.ini"_s);
        const auto locking = await(state->lock().lockSession());
        QVERIFY(locking.ok());
        // A failed write still locks the screen; the write is left pending for later.
        QVERIFY(state->lock().locked); // locked on screen all the same
        QVERIFY(!state->lock().locking);
        QVERIFY(state->lock().lockFlagPending);

        // Writing works again from here, so the pending flag can be stored.
        QVTPreferencesStore::useFile(good);
        if (retries > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!state->lock().lockFlagPending, 2000);
        } else {
            // With no retries, no retry timer runs and the stored flag is still unlocked.
            QVERIFY(!state->lock().lockFlagRetryTimer || !state->lock().lockFlagRetryTimer->isActive());
            QVERIFY(!storedLocked());
            // A pad tap retries the pending write.
            state->lock().lockAddDigit(u"1"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!state->lock().lockFlagPending, 2000);
        }
        QVERIFY(storedLocked());
        QVERIFY(state->lock().locked);
    }

    void padRules_data()
    {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<bool>("unlocking");
        QTest::addColumn<QString>("code");
        // Seven taps keep the first six digits; taps that are not a single ASCII digit are
        // dropped, leaving 49.
        QTest::newRow("seven taps keep six") << u"1,2,3,4,5,6,7"_s.split(u',') << false << u"123456"_s;
        QTest::newRow("only single ASCII digits")
            << QStringList{u"4"_s, u"a"_s, u"12"_s, u" "_s, u"\u0663"_s, u""_s, u"9"_s} << false << u"49"_s;
        // While a check is in flight, every tap is ignored and the code stays empty.
        QTest::newRow("ignored while checking") << QStringList{u"1"_s, u"2"_s} << true << QString();
    }

    void padRules()
    {
        QFETCH(QStringList, taps);
        QFETCH(bool, unlocking);
        QFETCH(QString, code);
        HomeShellState *state = ready();
        QVERIFY(await(state->lock().lockSession()).ok());
        state->lock().unlocking = unlocking;
        // A previous error is set, so the test can see whether a tap cleared it.
        state->lock().unlockError = u"Code incorrect."_s;
        for (const QString &tap : taps)
            state->lock().lockAddDigit(tap);
        QCOMPARE(state->lock().unlockCode, code);
        // The error is cleared exactly when a digit was accepted, that is, when the code ended up
        // non-empty.
        QCOMPARE(state->lock().unlockError.isEmpty(), !code.isEmpty());
    }

    void fiveDigitsAreRefusedWithoutARequest()
    {
        HomeShellState *state = ready();
        QVERIFY(await(state->lock().lockSession()).ok());
        typeCode(state, u"12345"_s);
        // A five-digit code is refused locally with the length message, without sending any
        // request to the backend.
        QVERIFY(await(state->lock().unlockSession()).ok());
        QCOMPARE(state->lock().unlockError, u"Le code doit contenir 6 chiffres."_s);
        QVERIFY(!state->lock().unlocking);
        QVERIFY(state->lock().locked);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/unlock.php"_s)), 0);
    }

    void wrongCodeKeepsTheDigits()
    {
        f.backend->on("POST", FakeBackend::api(u"/unlock.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Code erroné."_s}}, 401));
        HomeShellState *state = ready();
        QVERIFY(await(state->lock().lockSession()).ok());
        typeCode(state, u"999999"_s);
        QVERIFY(await(state->lock().unlockSession()).ok());
        QCOMPARE(state->lock().unlockError, u"Code erroné."_s);
        QVERIFY(state->lock().locked);
        QVERIFY(!state->lock().unlocking);
        // The six digits stay after a refusal, and a further tap is ignored because the code is
        // already full.
        QCOMPARE(state->lock().unlockCode, u"999999"_s);
        state->lock().lockAddDigit(u"1"_s);
        QCOMPARE(state->lock().unlockCode, u"999999"_s);
        // Clearing empties the code and the error, and the stored flag stays locked.
        state->lock().lockClearCode();
        QVERIFY(state->lock().unlockCode.isEmpty());
        QVERIFY(state->lock().unlockError.isEmpty());
        QVERIFY(storedLocked());
    }

    void sameUserUnlocks()
    {
        f.backend->on("POST", FakeBackend::api(u"/unlock.php"_s), FakeReply::json(sameUserReply()));
        HomeShellState *state = ready();
        QVERIFY(await(state->lock().lockSession()).ok());
        QVERIFY(storedLocked());
        typeCode(state, u"123456"_s);
        QList<bool> checking;
        // Records unlocking at each change, so the test sees that the in-flight state was shown at
        // some point.
        connect(state, &HomeShellState::changed, this, [&] { checking << state->lock().unlocking; });
        QVERIFY(await(state->lock().unlockSession()).ok());
        QVERIFY(checking.contains(true));
        QVERIFY(!state->lock().locked);
        QVERIFY(!state->lock().unlocking);
        QVERIFY(state->lock().unlockCode.isEmpty());
        QVERIFY(!storedLocked());
        // Unlocking arms the idle timer again.
        QVERIFY(state->lock().idleLockTimer->isActive());
        const auto sent = f.backend->requestsTo(FakeBackend::api(u"/unlock.php"_s));
        QCOMPARE(sent.size(), 1);
        // Exactly one request, with the typed code in the JSON body's code field.
        QCOMPARE(sent.at(0).json().toObject().value(u"code"_s).toString(), u"123456"_s);
    }

    void anotherUsersCodeReplacesTheShell()
    {
        f.backend->on("POST", FakeBackend::api(u"/unlock.php"_s), FakeReply::json(switchedReply()));
        HomeShellState *state = ready();
        QVTMobileApiClient *client = state->client();
        std::optional<HomeShellConfig> next;
        std::optional<bool> allRoutes;
        // Captures the configuration of the shell that would replace this one, in place of
        // building it.
        state->replaceShell = [&](HomeShellConfig config, bool all) {
            next = std::move(config);
            allRoutes = all;
        };
        QVERIFY(await(state->lock().lockSession()).ok());
        typeCode(state, u"654321"_s);
        QVERIFY(await(state->lock().unlockSession()).ok());
        QVERIFY(next.has_value());
        QCOMPARE(*allRoutes, false);
        // The same client carries on with the new token, and the stored session is rewritten with
        // that token and the client's base URL.
        QCOMPARE(next->client, client);
        QCOMPARE(next->session.token, u"tok-chef"_s);
        QCOMPARE(next->session.firstName, u"Lucas"_s);
        // The replacing shell shows no start-up overlay, and it is not given all routes.
        QVERIFY(!next->showStartupOverlay);
        QCOMPARE(client->token(), u"tok-chef"_s);
        const auto stored = QCoro::waitFor(QVTMobileSessionStorage::load());
        QVERIFY(stored.has_value());
        QCOMPARE(stored->session.token, u"tok-chef"_s);
        QCOMPARE(stored->baseUrl, client->baseUrl());
        QVERIFY(!storedLocked());
        // The client was handed on: it outlives this shell.
        delete f.state;
        f.state = nullptr;
        QVERIFY(!QPointer(client).isNull());
        delete client;
    }

    void lockScreenFollowsTheState()
    {
        // Stored as locked before the shell exists, so the lock screen is up from the start.
        QCoro::waitFor(QVTAppLockStorage::setLocked(true));
        HomeShellConfig config = f.shellConfig();
        auto *shell = new HomeShell(config);
        shell->resize(1300, 900);
        shell->show();
        HomeShellState *state = shell->state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        auto *screen = shell->findChild<LockScreen *>(u"shellLockOverlay"_s);
        QVERIFY(screen);
        QVERIFY(screen->isVisible());
        // Behind the lock screen, the wide layout is disabled.
        QVERIFY(shell->findChild<QWidget *>(u"shellWideLayout"_s)->isEnabled() == false);
        for (const QString digit : {u"1"_s, u"2"_s, u"3"_s})
            screen->findChild<TapWidget *>(u"lockKey:"_s + digit)->tap();
        QCOMPARE(state->lock().unlockCode, u"123"_s);
        // The dots widget's filled property counts the digits typed.
        QCOMPARE(screen->findChild<QWidget *>(u"lockDots"_s)->property("filled").toInt(), 3);
        // Unlocking with three digits shows the length error and sends nothing.
        screen->findChild<TapWidget *>(u"lockUnlockButton"_s)->tap();
        auto *error = screen->findChild<QLabel *>(u"lockError"_s);
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 2000);
        QCOMPARE(error->text(), u"Le code doit contenir 6 chiffres."_s);

        // A check in flight is simulated; refresh() makes the screen read the state again.
        state->lock().unlocking = true; // a check in flight
        screen->refresh();
        auto *unlock = screen->findChild<SolidSiteBtn *>(u"lockUnlockButton"_s);
        QCOMPARE(unlock->props().label, u"Vérification..."_s);
        QVERIFY(!unlock->isEnabled());
        QVERIFY(!screen->findChild<QWidget *>(u"lockKey:0"_s)->isEnabled());
        QVERIFY(!screen->findChild<QWidget *>(u"lockClearButton"_s)->isEnabled());
        QVERIFY(!screen->findChild<QWidget *>(u"lockLogoutButton"_s)->isEnabled());
        // The disabled clear button ignores the tap, so the code keeps its three digits.
        screen->findChild<TapWidget *>(u"lockClearButton"_s)->tap(); // disabled: nothing
        QCOMPARE(state->lock().unlockCode, u"123"_s);
        state->lock().unlocking = false;
        screen->refresh();
        // Once re-enabled, clear empties the code and the dots and hides the error.
        screen->findChild<TapWidget *>(u"lockClearButton"_s)->tap();
        QTRY_VERIFY_WITH_TIMEOUT(!error->isVisible(), 2000);
        QCOMPARE(screen->findChild<QWidget *>(u"lockDots"_s)->property("filled").toInt(), 0);
        // The support card stands in the sidebar.
        QVERIFY(shell->findChild<QWidget *>(u"supportCard"_s));
        delete shell;
    }

    void lockClosesTheDialogsOverTheShell()
    {
        // No transition, so dialogs open and close without waiting for an animation.
        DialogRoute::transitionMs = 0;
        // 100 s ahead, so lastInteractionAt can equal now only through the click made under the
        // replaced clock.
        QDateTime now = QDateTime::currentDateTime().addSecs(100);
        QPointer<QPushButton> refund;
        HomeShell *shell = nullptr;
        const std::unique_ptr<QWidget> window = openShell(shell);
        HomeShellState *state = shell->state();
        QVERIFY(!state->lock().locked);
        const DialogRoute::Builder build = [&refund](DialogRoute *) {
            auto *content = new QWidget;
            refund = new QPushButton(u"Rembourser"_s, content);
            (new QVBoxLayout(content))->addWidget(refund);
            return content;
        };
        // The task finishes when the dialog closes; it carries the dialog's result, if any.
        auto shown = qvtShowBlurDialog(shell, build);
        QTRY_VERIFY_WITH_TIMEOUT(refund && refund->isVisible(), 2000);

        // Working in the dialog is activity: the idle delay starts again.
        state->clock = [&now] { return now; };
        const int armed = state->lock().idleLockTimerArmings;
        QTest::mouseClick(refund, Qt::LeftButton);
        QCOMPARE(state->lock().lastInteractionAt, now);
        QVERIFY(state->lock().idleLockTimerArmings > armed);

        // Address suggestions hang on the window, beside the dialogs.
        QPointer<AddressSuggestionsPanel> suggestions = new AddressSuggestionsPanel(window.get());
        suggestions->show();

        // The lock closes it: its button is gone, and its wait ended.
        QVERIFY(await(state->lock().lockSession()).ok());
        QTRY_VERIFY_WITH_TIMEOUT(!refund, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!suggestions, 2000);
        const auto outcome = await(std::move(shown));
        // Closed by the lock, the dialog's wait ends with no value.
        QVERIFY(outcome.ok() && !outcome.value->has_value());
        QVERIFY(window->findChildren<DialogRoute *>().isEmpty());

        // A dialog opened under the lock (by a task in the background) goes too.
        auto late = qvtShowBlurDialog(shell, build);
        // A dialog shown while locked is closed at once and its wait ends empty. A suggestions
        // panel shown now goes too.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<DialogRoute *>().isEmpty(), 2000);
        QVERIFY(!refund);
        const auto lateOutcome = await(std::move(late));
        QVERIFY(lateOutcome.ok() && !lateOutcome.value->has_value());
        suggestions = new AddressSuggestionsPanel(window.get());
        suggestions->show();
        QTRY_VERIFY_WITH_TIMEOUT(!suggestions, 2000);
    }

    // The compact photo field's menu is a popup answered through its actions:
    // the lock closes it with the dialog around it (a loop of its own inside
    // the menu would see its dialog, and itself, deleted under it).
    void lockClosesThePhotoMenu()
    {
        DialogRoute::transitionMs = 0;
        HomeShell *shell = nullptr;
        const std::unique_ptr<QWidget> window = openShell(shell);
        HomeShellState *state = shell->state();
        QPointer<HygienePhotoField> field;
        QList<std::optional<QString>> changes;
        const DialogRoute::Builder build = [&field, &changes](DialogRoute *) {
            auto *content = new QWidget;
            HygienePhotoFieldConfig config;
            // A photo is already set, so the compact menu offers to remove it.
            config.photo = u"cGhvdG8="_s;
            config.compact = true;
            config.onChanged = [&changes](std::optional<QString> photo) { changes.append(photo); };
            field = new HygienePhotoField(config, content);
            (new QVBoxLayout(content))->addWidget(field);
            return content;
        };
        auto shown = qvtShowBlurDialog(shell, build);
        QTRY_VERIFY_WITH_TIMEOUT(field && field->compactButton()->isVisible(), 2000);

        // Its choice still comes back.
        QTimer::singleShot(0, state, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
                if (action->text() == u"Retirer la photo"_s)
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
        });
        QTest::mouseClick(field->compactButton(), Qt::LeftButton);
        // The removal comes back as one change with no photo, and the popup closes.
        QTRY_COMPARE_WITH_TIMEOUT(changes, (QList<std::optional<QString>>{std::nullopt}), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 2000);

        // The lock falls while the menu is open. (A menu left open over the
        // lock would wait for a choice: the watchdog closes it and says so.)
        bool menuOutlivedTheLock = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Fires only if a popup is still open 3 s from now: it records that and closes the popup,
        // so the test cannot hang.
        connect(&watchdog, &QTimer::timeout, [&menuOutlivedTheLock] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                menuOutlivedTheLock = true;
                popup->close();
            }
        });
        watchdog.start(3000);
        QPointer<QMenu> openAtLock;
        bool menuOpenAtLock = false;
        // Queued, so the lock starts while the menu opened by the next click is up. The menu is
        // noted first, to prove it was open.
        QTimer::singleShot(0, state, [state, &openAtLock, &menuOpenAtLock] {
            openAtLock = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            menuOpenAtLock = openAtLock;
            qvtLaunch(state->lock().lockSession(), "lock");
        });
        QTest::mouseClick(field->compactButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().locked, 2000);
        QVERIFY(menuOpenAtLock);
        // The lock deletes the field, its dialog and the open menu.
        QTRY_VERIFY_WITH_TIMEOUT(!field && !openAtLock, 2000);
        QVERIFY(!QApplication::activePopupWidget());
        const auto outcome = await(std::move(shown));
        QVERIFY(outcome.ok() && !outcome.value->has_value());
        // Only the earlier removal was reported; closing the menu under the lock reports no
        // choice.
        QCOMPARE(changes.size(), 1);
        QVERIFY(!menuOutlivedTheLock);
    }

    // A file dialog over the window: working in it is activity, the lock
    // closes it as a cancel (the flow waiting for it uploads nothing), and
    // one opened under the lock closes at once.
    void lockCancelsTheFileDialog()
    {
        QDateTime now = QDateTime::currentDateTime().addSecs(100);
        // The upload endpoint is stubbed only so the final count can show that it was never
        // called.
        f.backend->on("POST", FakeBackend::api(u"/order_ready_photo.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, shellSampleOrder(4)}}));
        const QString picture = f.dir.filePath(u"ticket.png"_s);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture, "PNG"));
        HomeShell *shell = nullptr;
        const std::unique_ptr<QWidget> window = openShell(shell);
        HomeShellState *state = shell->state();
        OrderPhotoFlow flow;
        flow.kind = OrderPhotoKind::Delivery;
        flow.owner = shell;
        flow.client = state->client();
        flow.context = shell;
        // Every hook of the flow is inert; only the file dialog and the upload matter here.
        flow.shown = [] { return true; };
        flow.isBusy = [](qint64) { return false; };
        flow.setBusy = [](qint64, bool) {};
        flow.store = [](const Order &) {};
        flow.notice = [](const QString &) {};
        const Order order = Order::fromApiJson(shellSampleOrder(4));

        auto over = std::make_shared<bool>(false);
        // Starts a gallery pick, which shows a file dialog; the flag rises when the whole flow has
        // ended.
        auto picking = runThenFlag(qvtCaptureAndSendOrderPhoto(flow, order, ImagePickSource::Gallery), over);
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()), 5000);
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        state->clock = [&now] { return now; };
        // Typing in the file dialog's name field counts as activity.
        QTest::keyClicks(name, picture);
        QCOMPARE(state->lock().lastInteractionAt, now);

        QVERIFY(await(state->lock().lockSession()).ok());
        // The lock closes the dialog as a cancel, and the flow ends.
        QTRY_VERIFY_WITH_TIMEOUT(*over, 2000);
        QVERIFY(!dialog || !dialog->isVisible());

        auto lateOver = std::make_shared<bool>(false);
        // A pick started while locked ends without leaving a file dialog shown.
        auto late = runThenFlag(qvtCaptureAndSendOrderPhoto(flow, order, ImagePickSource::Gallery), lateOver);
        QTRY_VERIFY_WITH_TIMEOUT(*lateOver, 5000);
        QVERIFY(!visibleFileDialog());
        // Neither pick reached the upload endpoint.
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/order_ready_photo.php"_s)), 0);
    }

    // The pad takes no keyboard input: a digit, Backspace or Enter typed does
    // nothing, and the code comes from the keys alone.
    void keyboardDoesNothingOnThePad_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("digit") << int(Qt::Key_3) << u"3"_s;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << QString();
        QTest::newRow("Enter") << int(Qt::Key_Return) << u"\r"_s;
    }

    void keyboardDoesNothingOnThePad()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        f.backend->on("POST", FakeBackend::api(u"/unlock.php"_s), FakeReply::json(sameUserReply()));
        QCoro::waitFor(QVTAppLockStorage::setLocked(true));
        HomeShell *shell = nullptr;
        const std::unique_ptr<QWidget> window = openShell(shell);
        HomeShellState *state = shell->state();
        QVERIFY(state->lock().locked);
        auto *screen = shell->findChild<LockScreen *>(u"shellLockOverlay"_s);
        QVERIFY(screen);
        const auto tapKeys = [screen](const QString &digits) {
            for (const QChar digit : digits)
                screen->findChild<TapWidget *>(u"lockKey:"_s + digit)->tap();
        };
        tapKeys(u"12"_s);
        // The key goes to the widget with focus, or to the screen when nothing has focus.
        QWidget *focused = window->focusWidget() ? window->focusWidget() : screen;
        QTest::sendKeyEvent(QTest::Click, focused, Qt::Key(key), text, Qt::NoModifier);
        // Lets any handler the key might reach run before the code is checked.
        QCoreApplication::processEvents();
        QCOMPARE(state->lock().unlockCode, u"12"_s);
        QCOMPARE(state->lock().unlockError, QString());
        QVERIFY(state->lock().locked);
        // The keys and the button unlock.
        tapKeys(u"3456"_s);
        QCOMPARE(screen->findChild<QWidget *>(u"lockDots"_s)->property("filled").toInt(), 6);
        // The six tapped digits unlock through the button; the single request carries them all.
        screen->findChild<TapWidget *>(u"lockUnlockButton"_s)->tap();
        QTRY_VERIFY_WITH_TIMEOUT(!state->lock().locked, 5000);
        const auto sent = f.backend->requestsTo(FakeBackend::api(u"/unlock.php"_s));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).json().toObject().value(u"code"_s).toString(), u"123456"_s);
    }

    void cardScale_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qreal>("scale");
        // The desktop window and the compact but long window both get 1.3, while the phone gets
        // 1.0, so compactness alone does not decide the scale.
        QTest::newRow("desktop") << QSizeF(1300, 900) << false << 1.3;
        QTest::newRow("phone") << QSizeF(390, 844) << true << 1.0;
        QTest::newRow("compact but long") << QSizeF(500, 1100) << true << 1.3;
    }

    void cardScale()
    {
        QFETCH(QSizeF, window);
        QFETCH(bool, compact);
        QFETCH(qreal, scale);
        QCOMPARE(LockScreen::cardScaleFor(window, compact), scale);
    }
};

QTEST_MAIN(TestIdleLock)
#include "tst_idle_lock.moc"
