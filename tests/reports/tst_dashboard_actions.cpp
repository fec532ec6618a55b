// The dashboard's actions on the shell: X and Z tickets through the print
// handling, the cash register, the time clock, start prompts, the
// temperature timer and alert taps.

#include "dashboard_replies.h"
#include "../shell/shell_fixture.h"

#include "client/print_channel.h"
#include "frame/white_site_dialog.h"
#include "platform/url_opener.h"
#include "printing/device_print_settings.h"
#include "reports/mobile_api_client_dashboard.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

class TestDashboardActions : public QObject
{
    Q_OBJECT

    ShellFixture f;
    // Points into the opener handed to QVTUrlOpener::setShared in init(); it only reads the URLs
    // recorded during a test.
    QVTRecordingUrlOpener *opener = nullptr;
    // Served by the /dashboard.php handler at every fetch, so a test can change the reply or
    // status between refreshes.
    QJsonObject dashboardReply;
    int dashboardStatus = 200;
    QStringList notices;
    // Fixed instant used as the shell's clock, so due times in the temperature rows are offsets
    // from it.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL);

    // Registers the dashboard handler, builds and starts the shell, and waits up to 5 s for both
    // the dashboard record and the lock state before returning it.
    HomeShellState *startLoaded()
    {
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s),
                      [this](const FakeRequest &) { return FakeReply::json(dashboardReply, dashboardStatus); });
        HomeShellConfig config = f.shellConfig();
        f.state = new HomeShellState(config);
        // A short retry delay keeps failed realtime retries from slowing the tests.
        f.state->realtimeRetryDelay = 20ms;
        f.state->clock = [this] { return t0; };
        connect(f.state, &HomeShellState::notice, this, [this](const QString &m, ShellNoticeTone) { notices << m; });
        f.state->start();
        HomeShellState *state = f.state;
        // The QTRY macros return void on failure, which cannot compile in a function returning a
        // pointer, hence the wrapping lambda.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(state->reports().dashboard && state->lock().lockStateLoaded, 5000); }();
        return state;
    }

    // Bodies of the requests sent to /dashboard_caisse.php whose "action" equals the given one, in
    // send order.
    QList<QJsonObject> caisseBodies(const QString &action) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : f.backend->requestsTo(FakeBackend::api(u"/dashboard_caisse.php"_s))) {
            const QJsonObject body = r.json().toObject();
            if (body.value(u"action"_s).toString() == action)
                out << body;
        }
        return out;
    }

    // Reply carrying a ticket under the given key, with print_mode "default" and a print_url of
    // the backend origin plus view.
    QJsonObject ticketReply(const QString &key, const QString &view) const
    {
        return QJsonObject{{u"ok"_s, true},
                           {u"message"_s, u"Ticket prêt"_s},
                           {key, QJsonObject{{u"print_mode"_s, u"default"_s},
                                             {u"print_url"_s, QString(f.backend->origin() + view)}}}};
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        auto recording = std::make_unique<QVTRecordingUrlOpener>();
        opener = recording.get();
        // Ownership goes to the shared slot; cleanup() sets it back to nullptr before the raw
        // pointer is dropped.
        QVTUrlOpener::setShared(std::move(recording));
        // This service_time is the "dbt_service" value the request bodies below are expected to
        // carry.
        dashboardReply = DashboardReplyBuilder().set(u"service_time"_s, u"05:00:00"_s).build();
        dashboardStatus = 200;
        notices.clear();
    }

    void cleanup()
    {
        f.tearDown();
        QVTUrlOpener::setShared(nullptr);
        opener = nullptr;
    }

    // X tapped twice sends one request; Z prints meanwhile. Both print views
    // reach the URL opener only.
    void ticketXOnceWhileZStaysUsable()
    {
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s), [this](const FakeRequest &r) {
            if (r.json().toObject().value(u"action"_s).toString() == "print_x"_L1)
                return FakeReply::json(ticketReply(u"ticket_x"_s, u"/x_view"_s)).withDelay(1500);
            return FakeReply::json(ticketReply(u"ticket_z"_s, u"/z_view"_s));
        });
        HomeShellState *state = startLoaded();
        const int refreshes = f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s));
        bool xDone = false;
        // Starts the X task without awaiting it; ticketXBusy is already set when the next line
        // runs.
        QCoro::connect(state->printDashboardTicketX(), this, [&] { xDone = true; });
        QVERIFY(state->ticketXBusy);
        QVERIFY(await(state->printDashboardTicketX()).ok()); // ignored while busy
        QVERIFY(await(state->printDashboardTicketZ()).ok());
        QVERIFY(state->ticketXBusy && !xDone);
        QVERIFY(!state->ticketZBusy);
        QTRY_VERIFY_WITH_TIMEOUT(xDone, 10000);
        QVERIFY(!state->ticketXBusy);
        QCOMPARE(caisseBodies(u"print_x"_s).size(), 1);
        QCOMPARE(caisseBodies(u"print_z"_s).size(), 1);
        // Z's view is opened first because X's reply is the delayed one.
        QCOMPARE(opener->opened, (QList<QUrl>{QUrl(f.backend->origin() + u"/z_view"_s),
                                              QUrl(f.backend->origin() + u"/x_view"_s)}));
        QCOMPARE(notices, (QStringList{u"Ticket imprimé"_s, u"Ticket imprimé"_s}));
        // Each printed ticket refreshes the dashboard once: two tickets, two more fetches.
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), refreshes + 2);
    }

    // The body of a ticket request: every key, an invalid stored channel sent
    // as 1, the service start of the record, this device's receipt profile.
    void ticketRequestBody()
    {
        QVTPreferencesStore::shared().setInteger(QVTPrintChannelStorage::channelKey, 7);
        // The stored print_mode "escpos" becomes "method": "escpos" in the body's
        // device_print_profile.
        QVTPreferencesStore::shared().setText(DevicePrintSettingsStore::recordKey, u"{\"print_mode\":\"escpos\"}"_s);
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s),
                      FakeReply::json(ticketReply(u"ticket_x"_s, u"/x_view"_s)));
        HomeShellState *state = startLoaded();
        QVERIFY(await(state->printDashboardTicketX()).ok());
        // value(0) yields an empty object if nothing was sent, so the comparison fails instead of
        // crashing.
        const QJsonObject body = caisseBodies(u"print_x"_s).value(0);
        QCOMPARE(body, (QJsonObject{{u"action"_s, u"print_x"_s},
                                    {u"dbt_service"_s, u"05:00:00"_s},
                                    {u"print_channel"_s, 1},
                                    {u"supports_ip_print"_s, true},
                                    {u"supports_printer_directory"_s, true},
                                    {u"device_print_profile"_s, QJsonObject{{u"method"_s, u"escpos"_s}}}}));
    }

    // A reply without its ticket still goes to the print handling, whose
    // refusal is shown; the flag is cleared.
    void ticketWithoutPayloadShowsTheHandlersMessage()
    {
        // The reply is ok with a message but has no "ticket_z" key.
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Aucun ticket Z à imprimer."_s}}));
        HomeShellState *state = startLoaded();
        QVERIFY(await(state->printDashboardTicketZ()).ok());
        QCOMPARE(notices, QStringList{u"Aucun ticket Z à imprimer."_s});
        QVERIFY(!state->ticketZBusy);
        QVERIFY(opener->opened.isEmpty());
    }

    // Open and close: a refused action sends nothing; a reply's message is
    // shown and the record refreshed; the toggle follows the record.
    void cashRegisterAction()
    {
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Caisse ouverte."_s}}));
        HomeShellState *state = startLoaded();
        const int refreshes = f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s));
        // With the default reply the register is closed, so the toggle offers "open".
        QCOMPARE(state->dashboardCaisseToggleAction(), u"open"_s);
        // "reopen" is refused before any request: a notice, no POST, no refresh, the busy flag
        // left clear.
        QVERIFY(await(state->runDashboardCaisseAction(u"reopen"_s)).ok());
        QCOMPARE(notices, QStringList{u"Action caisse invalide."_s});
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard_caisse.php"_s)), 0);
        QVERIFY(!state->caisseActionBusy);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), refreshes);

        // Served on the refresh that follows the action; with this caisse state the toggle then
        // offers "close".
        dashboardReply = DashboardReplyBuilder().caisse(1, u"Fermer la caisse"_s, u"danger"_s).build();
        QVERIFY(await(state->runDashboardCaisseAction(state->dashboardCaisseToggleAction())).ok());
        QCOMPARE(caisseBodies(u"open"_s).size(), 1);
        QCOMPARE(notices.last(), u"Caisse ouverte."_s);
        QCOMPARE(state->dashboardCaisseToggleAction(), u"close"_s);
        QVERIFY(!state->caisseActionBusy);
    }

    // Any other failure of opening or closing says nothing and refreshes
    // nothing either.
    void cashRegisterOtherFailureSkipsTheRefresh()
    {
        HomeShellState *state = startLoaded();
        const int refreshes = f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s));
        // Replaces the request with one throwing a plain std::runtime_error, not a
        // QVTApiException.
        state->dashboardCaisseRequest = [](QVTMobileApiClient &, QString, QString) -> QCoro::Task<QJsonObject> {
            throw std::runtime_error("store");
            co_return QJsonObject{};
        };
        QVERIFY(await(state->runDashboardCaisseAction(u"open"_s)).ok());
        QVERIFY(notices.isEmpty());
        QVERIFY(!state->caisseActionBusy);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), refreshes);
    }

    // The time clock: id 0 sends nothing; a running employee is clocked out,
    // once while the request runs.
    void pointageToggle()
    {
        f.backend->on("POST", FakeBackend::api(u"/dashboard_pointage.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}}).withDelay(100));
        HomeShellState *state = startLoaded();
        // A default user has id 0.
        QVTPointageUser nobody;
        QVERIFY(await(state->toggleDashboardPointage(nobody)).ok());
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard_pointage.php"_s)), 0);

        QVTPointageUser julie;
        julie.id = 4;
        julie.running = true;
        bool done = false;
        QCoro::connect(state->toggleDashboardPointage(julie), this, [&] { done = true; });
        // The busy set is keyed by user id, and the id is added before the request completes.
        QVERIFY(state->pointageBusyUserIds.contains(4));
        QVERIFY(await(state->toggleDashboardPointage(julie)).ok());
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(state->pointageBusyUserIds.isEmpty());
        const QList<FakeRequest> sent = f.backend->requestsTo(FakeBackend::api(u"/dashboard_pointage.php"_s));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject(),
                 (QJsonObject{{u"action"_s, u"stop"_s}, {u"user_id"_s, 4}, {u"dbt_service"_s, u"05:00:00"_s}}));

        // The free function is called directly with "pause" and an empty service start, and
        // returns this error.
        const auto refused = await(dashboardPointageAction(*state->client(), u"pause"_s, {}, 4));
        QCOMPARE(refused.error->message, u"Parametres pointage invalides."_s);
    }

    // A dismissed prompt changes only the prompts of the held record.
    void dismissedPromptKeepsTheRest()
    {
        // The server's reply lists its own start_prompts, which replace the held record's prompts.
        f.backend->on("POST", FakeBackend::api(u"/start_prompts.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok':true,'start_prompts':{'connect':true}}")));
        dashboardReply = DashboardReplyBuilder()
                             .marketplaceOrder(31, u"Uber Eats"_s, 0)
                             .startPrompt(u"settings"_s)
                             .startPrompt(u"connect"_s)
                             .build();
        HomeShellState *state = startLoaded();
        // A key of only spaces is refused without any request.
        const auto refused = await(dismissStartPrompt(*state->client(), u"  "_s));
        QCOMPARE(refused.error->message, u"Alerte invalide."_s);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/start_prompts.php"_s)), 0);

        // The key is trimmed before it is sent.
        QVERIFY(await(state->reports().dismissStartPrompt(u" dashboard-settings "_s)).ok());
        QCOMPARE(f.backend->requestsTo(FakeBackend::api(u"/start_prompts.php"_s)).first().json().toObject(),
                 (QJsonObject{{u"key"_s, u"dashboard-settings"_s}}));
        const QVTDashboardResult &held = *state->reports().dashboard;
        QVERIFY(!held.start_prompts.settings && held.start_prompts.connect);
        // The held marketplace order survives the prompt update.
        QCOMPARE(held.marketplace_orders.size(), 1);
        QCOMPARE(held.marketplace_orders.first().order.id, 31);
    }

    void temperatureDelay_data()
    {
        QTest::addColumn<qint64>("dueInMs"); // from now; 0: no due time
        QTest::addColumn<qint64>("delay");   // -1: no timer
        // Due at t0 + 90 s, the timer is armed for 90000 + 250 ms; past due it waits 30 s; no due
        // time arms nothing; a far due time is capped at 86,400,000 ms.
        QTest::newRow("90 s ahead") << qint64(90000) << qint64(90250);
        QTest::newRow("5 s past") << qint64(-5000) << qint64(30000);
        QTest::newRow("none") << qint64(0) << qint64(-1);
        QTest::newRow("far future: 24 h") << qint64(1'000'000'000'000LL) << qint64(86'400'000);
    }

    // The shell's own timer, armed from the stored record on the shell's
    // clock; a refresh that fails when it fires re-arms it 30 s later.
    void temperatureDelay()
    {
        QFETCH(qint64, dueInMs);
        QFETCH(qint64, delay);
        DashboardReplyBuilder reply;
        // The cleaning module is due in 1 s, yet the expected delays follow the temperature module
        // only.
        reply.haccpModule(u"nettoyage"_s, u"Nettoyage"_s, {}, u"neutral"_s, t0.toMSecsSinceEpoch() + 1000);
        reply.haccpModule(u"temperatures"_s, u"Températures"_s, {}, u"warning"_s,
                          dueInMs ? t0.toMSecsSinceEpoch() + dueInMs : 0);
        dashboardReply = reply.build();
        HomeShellState *state = startLoaded();
        QTimer *timer = state->reports().temperatureRefreshTimer();
        QCOMPARE(timer->isActive(), delay >= 0);
        if (delay < 0)
            return;
        QCOMPARE(qint64(timer->interval()), delay);
        // Only the "90 s ahead" row goes on to test the firing.
        if (dueInMs != 90000)
            return;
        // It falls due: the refresh fails, the timer waits 30 s more.
        dashboardStatus = 500;
        // The clock moves 91 s past t0, beyond the due time.
        state->clock = [this] { return t0.addSecs(91); };
        const int asked = f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s));
        // Restarting at 0 ms fires the timer on the next event-loop turn instead of waiting.
        timer->start(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), asked + 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(timer->isActive() && timer->interval() == 30000, 5000);
        // The failed refresh raises no notice.
        QVERIFY(notices.isEmpty());
    }

    // Alerts whose dialog has nothing to show open nothing. The alerts that
    // open dialogs are tested with those dialogs (tests/haccp) and below.
    void alertTapOpensNothing_data()
    {
        QTest::addColumn<QString>("action");
        // The anomalies dialog shows the held record's list: none held here.
        QTest::newRow("incidents, no record") << u"haccp_incidents"_s;
        QTest::newRow("other") << u"open_stock"_s;
    }

    void alertTapOpensNothing()
    {
        QFETCH(QString, action);
        // A shell never started: no backend, no held record.
        HomeShellConfig config;
        HomeShellState state(config);
        QVTDashboardAlert alert;
        alert.action = action;
        alert.slot_key = u"midi"_s;
        QVERIFY(await(state.handleDashboardAlertTap(alert)).ok());
        QVERIFY(!DialogRoute::current());
        QVERIFY(!state.haccpModalOpen);
    }

    void temperatureAlertAsksForTheDueReadings()
    {
        f.backend->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok':true,'items':[]}")));
        HomeShellState *state = startLoaded();
        QVTDashboardAlert alert;
        alert.action = u"temperature_due"_s;
        alert.slot_key = u"midi"_s;
        QVERIFY(await(state->handleDashboardAlertTap(alert)).ok());
        const QList<FakeRequest> sent = f.backend->requestsTo(FakeBackend::api(u"/dashboard_hygiene.php"_s));
        QCOMPARE(sent.size(), 1);
        // Only the action is sent; the alert's slot_key does not appear in the body.
        QCOMPARE(sent.at(0).json().toObject(), qvtQuotedJson("{'action':'due_temperature'}"));
    }

    // The shell torn down while a ticket prints: the flag is cleared, nothing shown.
    void flagsClearedWhenTheShellGoes()
    {
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s),
                      FakeReply::json(ticketReply(u"ticket_x"_s, u"/x_view"_s)).withDelay(300));
        HomeShellState *state = startLoaded();
        bool done = false;
        QCoro::connect(state->printDashboardTicketX(), this, [&] { done = true; });
        QVERIFY(state->ticketXBusy);
        // Disposing while the request runs: the task still completes, clears the flag and opens
        // nothing.
        state->dispose();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(!state->ticketXBusy);
        QVERIFY(notices.isEmpty());
        QVERIFY(opener->opened.isEmpty());
    }
};

QTEST_MAIN(TestDashboardActions)
#include "tst_dashboard_actions.moc"
