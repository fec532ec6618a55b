// The QR time clock: the state record, the code pattern, the receipt, the
// request with this computer's id, the badge (countdown, renewal, stale
// replies, receipt) and the shell's shortcut to it.

#include "../shell/shell_fixture.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr.h"
#include "backoffice/pointage_qr_badge.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

// Checks the QR time clock against a fake backend: how the state record is parsed, the code
// pattern, the receipt text, the request builder that adds a device id, the badge state driven by
// a clock the test controls, and the header shortcut in the shell. Before each test, init resets
// the fixture and installs one POST handler on the pointage endpoint. That handler runs the
// optional onIssue hook, then serves the queued replies in order, and after them a fresh 'f' code
// valid for 30000 ms. The badge helper points the state's clock at the member now, so tests move
// time by assigning it and wait with QTRY on timers shortened to milliseconds. The metatype
// declaration lets PointageQrState serve as a QTest data column.
Q_DECLARE_METATYPE(PointageQrState)

namespace {

// Builds a code that pointageCodeMatches accepts: the prefix plus 48 copies of one lowercase hex
// digit, so 'a', 'b' and 'f' give codes that are distinct and easy to tell apart.
QString badgeCode(char digit)
{
    return u"QVTP1-"_s + QString(48, QLatin1Char(digit));
}

// A successful, unused issue reply; ttl is the code's lifetime in ms, and the default action start
// makes the badge ask for an arrival.
FakeReply issued(const QString &code, qint64 ttl, const QString &action = u"start"_s)
{
    return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"used"_s, false}, {u"code"_s, code}, {u"ttl_ms"_s, ttl},
                                       {u"action"_s, action}});
}

// The memory store, answering its reads a little later (a keychain's wait).
class SlowReadStore : public QVTSecureStore
{
public:
    // Waits 20 ms before delegating, so a coroutine awaiting the device id is still suspended when
    // the test acts; writes and removes go through at once.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { co_await m_inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await m_inner.remove(key); }

private:
    QVTMemorySecureStore m_inner;
};

} // namespace

class TestPointageQr : public QObject
{
    Q_OBJECT
    ShellFixture f;
    QList<FakeReply> replies; // served in turn; then a fresh code of 30 s
    std::function<void()> onIssue;
    // Milliseconds returned by each badge state's clock; init resets it to 0 and tests move it
    // forward by hand.
    qint64 now = 0;

    QString path() const { return FakeBackend::api(u"/pointage_qr.php"_s); }
    // Bodies of every request sent to the pointage endpoint, in the order they were sent.
    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : f.backend->requestsTo(path()))
            out << r.json().toObject();
        return out;
    }
    QVTMobileApiClient *client()
    {
        // The Qt parent makes the test object own the client, so tests need not delete it.
        auto *c = f.makeClient();
        c->setParent(this);
        return c;
    }
    // A badge state on a clock the test moves, with short timers.
    std::unique_ptr<PointageQrBadgeState> badge()
    {
        auto state = std::make_unique<PointageQrBadgeState>(client());
        state->clockMs = [this] { return now; };
        // A 5 ms tick lets the countdown react within a QTRY wait as soon as now moves.
        state->tickInterval = 5ms;
        state->retryDelay = 20ms;
        return state;
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        // Zero-length transitions make dialog routes appear at once, without animation.
        DialogRoute::transitionMs = 0;
        replies.clear();
        onIssue = nullptr;
        now = 0;
        // Installed after setUp, so every test starts with the same handler, an empty queue and no
        // hook.
        f.backend->on("POST", path(), [this](const FakeRequest &) {
            if (onIssue)
                onIssue();
            if (!replies.isEmpty())
                return replies.takeFirst();
            return issued(badgeCode('f'), 30000);
        });
    }
    void cleanup() { f.tearDown(); }

    void stateRecordAcceptsOnlyTrue_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<PointageQrState>("expected");
        // Only JSON true sets a flag: the string "true", the number 1 and mode "QR" in upper case
        // all leave the default record.
        QTest::newRow("qr mode, may issue")
            << QJsonObject{{u"mode"_s, u"qr"_s}, {u"can_issue"_s, true}}
            << PointageQrState{.manualMode = false, .canIssue = true};
        QTest::newRow("texts and numbers are not true")
            << QJsonObject{{u"mode"_s, u"QR"_s}, {u"can_issue"_s, u"true"_s}, {u"can_scan"_s, 1}}
            << PointageQrState{};
        QTest::newRow("device flags")
            << QJsonObject{{u"can_manage_device"_s, true}, {u"device_authorized"_s, true}, {u"can_scan"_s, true}}
            << PointageQrState{.canScan = true, .canManageDevice = true, .deviceAuthorized = true};
    }
    void stateRecordAcceptsOnlyTrue()
    {
        QFETCH(QJsonObject, json);
        QTEST(PointageQrState::fromApiJson(json), "expected");
    }

    void codePattern_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ok");
        // 16 hex digits repeated three times give 48, covering every lowercase digit; the rows
        // change the case, the length, the dash, a leading space and a trailing newline, so the
        // pattern must match the whole string.
        const QString digits = u"0123456789abcdef"_s.repeated(3);
        QTest::newRow("48 digits") << u"QVTP1-"_s + digits << true;
        QTest::newRow("upper case") << u"QVTP1-"_s + digits.toUpper() << false;
        QTest::newRow("47 digits") << u"QVTP1-"_s + digits.chopped(1) << false;
        QTest::newRow("49 digits") << u"QVTP1-"_s + digits + u"0"_s << false;
        QTest::newRow("no dash") << u"QVTP1"_s + digits << false;
        QTest::newRow("spaces") << u" QVTP1-"_s + digits << false;
        QTest::newRow("line break") << u"QVTP1-"_s + digits + u"\n"_s << false;
    }
    void codePattern()
    {
        QFETCH(QString, code);
        QTEST(pointageCodeMatches(code), "ok");
    }

    void receipt_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        // The name is trimmed and put before a dot separator; only lowercase start counts as an
        // arrival, so START reads as a departure, an empty name drops the prefix and a missing
        // time drops the time clause.
        QTest::newRow("arrival")
            << QJsonObject{{u"employee_name"_s, u" Julie "_s}, {u"action"_s, u"start"_s}, {u"time"_s, u"10:31"_s}}
            << u"Julie · Arrivée enregistrée à 10:31."_s;
        QTest::newRow("no name, START is a departure")
            << QJsonObject{{u"employee_name"_s, u""_s}, {u"action"_s, u"START"_s}, {u"time"_s, u"18:02"_s}}
            << u"Départ enregistré à 18:02."_s;
        QTest::newRow("no time") << QJsonObject{{u"action"_s, u"start"_s}} << u"Arrivée enregistrée."_s;
    }
    void receipt()
    {
        QFETCH(QJsonObject, reply);
        QTEST(pointageReceipt(reply), "text");
    }

    // The store stays empty through state and scan; authorize_device writes a 64-character
    // lowercase hex id under its key, and issue then sends the same id.
    void deviceIdIsMadeOnlyToAuthorise()
    {
        auto &store = static_cast<QVTMemorySecureStore &>(QVTSecureStore::shared());
        QVTMobileApiClient *c = client();
        QVERIFY(await(pointageQr(*c, u"state"_s)).ok());
        QVERIFY(await(pointageQr(*c, u"scan"_s, u"  "_s)).ok());
        QVERIFY(store.entries.isEmpty());
        QVERIFY(await(pointageQr(*c, u"authorize_device"_s)).ok());
        const QString id = store.entries.value(u"quorvante_pointage_device"_s);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(id).hasMatch());
        QVERIFY(await(pointageQr(*c, u"issue"_s)).ok());

        const QList<QJsonObject> sent = bodies();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.at(0), (QJsonObject{{u"action"_s, u"state"_s}}));
        QCOMPARE(sent.at(1), (QJsonObject{{u"action"_s, u"scan"_s}, {u"code"_s, u"  "_s}})); // not empty: sent as is
        QCOMPARE(sent.at(2), (QJsonObject{{u"action"_s, u"authorize_device"_s}, {u"device"_s, id}}));
        QCOMPARE(sent.at(3), (QJsonObject{{u"action"_s, u"issue"_s}, {u"device"_s, id}}));

        // An unreadable store: no id, unless one must be made.
        store.failing = true;
        QVERIFY(await(pointageQr(*c, u"state"_s)).ok());
        QCOMPARE(bodies().last(), (QJsonObject{{u"action"_s, u"state"_s}}));
        const auto refused = await(pointageQr(*c, u"authorize_device"_s));
        QVERIFY(refused.error);
        QCOMPARE(refused.error->message, u"Impossible de lire le stockage de cet appareil."_s);
        // Five requests: the failed read stopped authorize_device before sending, so only the
        // state call was added.
        QCOMPARE(bodies().size(), 5);
    }

    void clientDeletedDuringTheKeychainWait()
    {
        // A sign-out or an establishment switch deletes the client while the
        // device id is read: the call fails as a closed client's, sending nothing.
        QVTSecureStore::setShared(std::make_unique<SlowReadStore>());
        // Left without a parent so the test can delete it while the read is pending.
        auto *c = f.makeClient();
        std::optional<Settled<QJsonObject>> outcome;
        // settle turns the task into a value holding a result or an error, and the callback stores
        // it when the task finishes.
        QCoro::connect(settle(pointageQr(*c, u"issue"_s)), this,
                       [&outcome](Settled<QJsonObject> s) { outcome = std::move(s); });
        QVERIFY(!outcome); // waiting on the store
        delete c;
        QTRY_VERIFY(outcome);
        QVERIFY(outcome->error);
        QCOMPARE(outcome->error->message, u"Erreur API inattendue: client fermé"_s);
        // Waits well past the 20 ms read, so a request sent late by the resumed coroutine would
        // show up.
        QTest::qWait(50);
        QVERIFY(bodies().isEmpty());
    }

    void badgeCountsDownThenRenewsWithTheExpiredCode()
    {
        // Trace: 2500 ms left shows 3 s, so seconds are rounded up; at 600 there are 1900 ms left
        // (2 s), at 1600 there are 900 ms left (1 s), and at 2500 the code expires and renewal
        // sends 'a'; the reply's action end asks for a departure.
        replies = {issued(badgeCode('a'), 2500), issued(badgeCode('b'), 30000, u"end"_s)};
        auto state = badge();
        state->start();
        QTRY_COMPARE(state->codeShown, badgeCode('a'));
        QCOMPARE(state->secondsLeft, 3);
        QCOMPARE(state->message, u"Présentez votre QR pour pointer votre arrivée."_s);
        QVERIFY(state->tickerRunning());
        now = 600;
        QTRY_COMPARE(state->secondsLeft, 2);
        now = 1600;
        QTRY_COMPARE(state->secondsLeft, 1);
        now = 2500;
        QTRY_COMPARE(state->codeShown, badgeCode('b'));
        QCOMPARE(state->message, u"Présentez votre QR pour pointer votre départ."_s);
        const QList<QJsonObject> sent = bodies();
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent.at(0).contains(u"code"_s));
        QCOMPARE(sent.at(1).value(u"code"_s).toString(), badgeCode('a'));
    }

    void badgeAsksAgainForACodeExpiredOnArrival()
    {
        replies = {issued(badgeCode('a'), 30000), issued(badgeCode('b'), 30000)};
        int served = 0;
        // Moves the clock by the full 30000 ms lifetime during the first request, so code 'a'
        // arrives already expired.
        onIssue = [&] {
            if (++served == 1)
                now += 30000; // the whole lifetime went by in the request
        };
        auto state = badge();
        QStringList seen;
        connect(state.get(), &PointageQrBadgeState::changed, this, [&] { seen << state->codeShown; });
        state->start();
        QTRY_COMPARE(state->codeShown, badgeCode('b'));
        // The expired code was never shown: loading until the second answer.
        seen.removeAll(QString());
        QCOMPARE(seen, QStringList{badgeCode('b')});
        QCOMPARE(bodies().size(), 2);
        QCOMPARE(bodies().at(1).value(u"code"_s).toString(), badgeCode('a'));
    }

    void badgeDropsTheReplyOfARenewalOvertakenByAPause()
    {
        // 'a' comes back after 100 ms and 'b' after 300 ms; the pause and resume start a second
        // renewal while the first is still in flight, so the older reply lands first yet must be
        // dropped.
        replies = {issued(badgeCode('a'), 30000).withDelay(100), issued(badgeCode('b'), 30000).withDelay(300)};
        auto state = badge();
        QStringList seen;
        connect(state.get(), &PointageQrBadgeState::changed, this, [&] {
            if (!state->codeShown.isEmpty())
                seen << state->codeShown;
        });
        state->start(); // the first request is on its way
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Inactive);
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QTRY_COMPARE(state->codeShown, badgeCode('b'));
        QCOMPARE(seen, QStringList{badgeCode('b')});
        QCOMPARE(f.backend->countTo(path()), 2);

        // Leaving the window hides the code and stops the ticker; coming back renews.
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Paused);
        QVERIFY(state->codeShown.isEmpty());
        QVERIFY(!state->tickerRunning());
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QTRY_COMPARE(state->codeShown, badgeCode('f'));
        // Once the queue is empty the handler gives 'f', and the renewal after resuming carries
        // the last code shown, 'b'.
        QCOMPARE(bodies().last().value(u"code"_s).toString(), badgeCode('b'));
    }

    void badgeShowsTheReceiptForGood()
    {
        // After 'a' expires at 1000, the renewal reply says used, which is the sign that the code
        // was scanned.
        replies = {issued(badgeCode('a'), 1000),
                   FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"used"_s, true}, {u"employee_name"_s, u"Julie"_s},
                                               {u"action"_s, u"start"_s}, {u"time"_s, u"10:31"_s}})};
        auto state = badge();
        state->start();
        QTRY_COMPARE(state->codeShown, badgeCode('a'));
        now = 1000;
        QTRY_VERIFY(state->done);
        QCOMPARE(state->message, u"Julie · Arrivée enregistrée à 10:31."_s);
        QVERIFY(state->codeShown.isEmpty());
        // Once done, no timer is left, and a later resume neither renews nor changes the message:
        // still two requests.
        QVERIFY(!state->tickerRunning() && !state->retryPending());
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Inactive);
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QCOMPARE(state->message, u"Julie · Arrivée enregistrée à 10:31."_s);
        QCOMPARE(f.backend->countTo(path()), 2);
    }

    void badgeErrorsOfferANewCodeWithoutTheLastOne()
    {
        replies = {issued(badgeCode('a'), 1000),
                   FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Pointage refusé."_s}}, 403),
                   issued(u"QVTP1-zz"_s, 30000)};
        auto state = badge();
        state->start();
        QTRY_COMPARE(state->codeShown, badgeCode('a'));
        now = 1000;
        QTRY_VERIFY(state->error);
        QCOMPARE(state->message, u"Pointage refusé."_s);
        QVERIFY(state->codeShown.isEmpty());
        QVERIFY(await(state->renew(true)).ok());
        QVERIFY(state->error);
        QCOMPARE(state->message, u"QR de pointage indisponible."_s);
        // The 403 error cleared the code shown, so the renewal had no last code to send.
        QVERIFY(!bodies().last().contains(u"code"_s));
    }

    void badgeDialogDrawsTheCode()
    {
        QWidget window;
        window.resize(900, 700);
        // Building the dialog starts issuing; the fallback reply gives 'f' with 30 s.
        PointageQrBadge dialog(client(), &window);
        auto *code = dialog.findChild<QrCodeView *>(u"pointageQrCode"_s);
        QVERIFY(code);
        QTRY_COMPARE(code->text(), badgeCode('f'));
        QVERIFY(code->isVisibleTo(&dialog));
        QCOMPARE(dialog.findChild<QLabel *>(u"pointageQrCountdown"_s)->text(), u"Nouveau code dans 30 s"_s);
        // The renew button stays hidden while a valid code is shown.
        QVERIFY(!dialog.findChild<QWidget *>(u"pointageQrRenew"_s)->isVisibleTo(&dialog));
        // The drawn modules: a QR code with its finder pattern in the corner.
        const QrMatrix &m = code->matrix();
        // 21 is the module count of the smallest QR version; the corners of the 7 by 7 finder are
        // dark, its inner ring is light and its centre is dark.
        QVERIFY(m.size >= 21);
        QVERIFY(m.at(0, 0) && m.at(6, 0) && m.at(0, 6) && m.at(6, 6));
        QVERIFY(!m.at(1, 1) && !m.at(5, 5));
        QVERIFY(m.at(3, 3));
        // An empty text gives an empty matrix of size 0.
        QCOMPARE(qvtQrMatrix({}).size, 0);
    }

    void headerShortcutOpensTheBadgeThenRefreshes_data()
    {
        QTest::addColumn<bool>("available");
        QTest::newRow("available") << true;
        QTest::newRow("not offered") << false;
    }
    void headerShortcutOpensTheBadgeThenRefreshes()
    {
        QFETCH(bool, available);
        const QString dashboard = FakeBackend::api(u"/dashboard.php"_s);
        // The dashboard flag decides whether the shortcut opens the badge route at all.
        f.backend->on("GET", dashboard,
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"pointage_qr_available"_s, available}}));
        QWidget window;
        window.resize(1000, 700);
        window.show();
        HomeShellState *state = f.startState();
        // The dialog is opened on this window.
        state->dialogContext = &window;
        QTRY_VERIFY(state->reports().dashboard.has_value());
        const int before = f.backend->countTo(dashboard);
        bool done = false;
        // The coroutine runs until its first suspension, so a route opened by the shortcut exists
        // as soon as this call returns; the flag marks when it finishes.
        [](HomeShellState *s, bool *flag) -> QCoro::Task<> {
            co_await s->openPointageQrFromHeader();
            *flag = true;
        }(state, &done);
        DialogRoute *route = DialogRoute::current();
        QCOMPARE(route != nullptr, available);
        if (route) {
            QVERIFY(qobject_cast<PointageQrBadge *>(route->content()));
            QTRY_COMPARE(f.backend->countTo(path()), 1);
            // Popping the route lets openPointageQrFromHeader resume and finish.
            route->pop();
        }
        QTRY_VERIFY(done);
        // Only a badge that was opened triggers one more dashboard fetch; without it no dashboard
        // request follows.
        QCOMPARE(f.backend->countTo(dashboard) - before, available ? 1 : 0);
    }
};

QTEST_MAIN(TestPointageQr)
#include "tst_pointage_qr.moc"
