// The shell's HACCP dispatch: module keys to log pages, one entry dialog at a
// time under the shell's flag (cleared whatever the outcome), nothing without
// the hygiene permission, and the day's anomalies dialog with its tiles.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "client/wait_latch.h"
#include "haccp/haccp_dispatch.h"
#include "haccp/haccp_incidents.h"
#include "reports/dashboard_record.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "test_support.h"

#include <QLabel>
#include <QSignalSpy>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every anomaly is a nonconforming temperature reading of 6,4 °C; only checkpoint, observed time,
// operator and tone vary between rows.
QVTHygieneOverviewAnomaly dispatchAnomaly(const QString &checkpoint, const QString &observed,
                                          const QString &operatorShort, const QString &tone)
{
    QVTHygieneOverviewAnomaly a;
    a.module_key = u"temperatures"_s;
    a.module_label = u"Températures"_s;
    a.checkpoint = checkpoint;
    a.error_text = u"6,4 °C"_s;
    a.observed_display = observed;
    a.operator_short = operatorShort;
    a.status_label = u"Non conforme"_s;
    a.status_tone = tone;
    return a;
}

// Routes opened over a window.
int dispatchRoutes(const QWidget &window)
{
    // Routes already closing are not counted, so a popped route stops counting at once.
    int open = 0;
    for (const DialogRoute *route : window.findChildren<DialogRoute *>())
        open += route->isClosing() ? 0 : 1;
    return open;
}

} // namespace

class TestHaccpDispatch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<HomeShellState> m_state;
    QStringList m_notices;
    // A fridge due for a reading. init restores it because tests give it a delay or a 503 status.
    FakeReply m_dueReply = FakeReply::json(qvtQuotedJson("{'ok':true,'items':[{'id':1,'nom_appareil':'Frigo'}]}"));

    // Each call builds a new client with a token and a new shell. hygiene false stores
    // page_hygiene as false; dialogs open over m_window and every notice lands in m_notices.
    HomeShellState &shell(bool hygiene = true)
    {
        HomeShellConfig config;
        auto *client = new QVTMobileApiClient(m_server->baseUrl());
        client->restoreToken(u"tok"_s);
        config.client = client;
        if (!hygiene)
            config.session.permissions.insert(u"page_hygiene"_s, false);
        m_state = std::make_unique<HomeShellState>(config);
        m_state->dialogContext = m_window.get();
        connect(m_state.get(), &HomeShellState::notice, this, [this](const QString &m) { m_notices << m; });
        return *m_state;
    }

    // Puts a dashboard record with the given anomalies into the shell's reports as if loaded,
    // without any request.
    void holdDashboard(HomeShellState &state, QList<QVTHygieneOverviewAnomaly> anomalies)
    {
        QVTDashboardResult record = QVTDashboardResult::empty();
        record.hygiene.overview.recent_anomalies = std::move(anomalies);
        state.reports().dashboard = record;
    }

private Q_SLOTS:
    void initTestCase()
    {
        DialogRoute::transitionMs = 0;
        qvtApplyTheme(ThemeMode::Light);
    }

    void init()
    {
        m_notices.clear();
        m_dueReply = FakeReply::json(qvtQuotedJson("{'ok':true,'items':[{'id':1,'nom_appareil':'Frigo'}]}"));
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // The handler reads m_dueReply when a request arrives, so changes made by a test after
        // init still apply.
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s),
                     [this](const FakeRequest &) { return m_dueReply; });
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Pops every route, then lets events run so closing routes finish before the shell, the
        // window and the server go.
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        QCoreApplication::processEvents();
        m_state.reset();
        m_window.reset();
        m_server.reset();
    }

    // Only exact lowercase keys map to their pages; an empty key, a capital initial or a trailing
    // space falls to page 14.
    void modulePage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("page");
        QTest::newRow("temperatures") << u"temperatures"_s << 16;
        QTest::newRow("traceability") << u"tracabilite"_s << 15;
        QTest::newRow("cleaning") << u"nettoyage"_s << 21;
        QTest::newRow("expiry labels") << u"congelation"_s << 18;
        QTest::newRow("cooling") << u"refroidissement"_s << 19;
        QTest::newRow("reheating") << u"rechauffement"_s << 17;
        QTest::newRow("thawing") << u"decongelation"_s << 37;
        QTest::newRow("oils") << u"huiles"_s << 20;
        QTest::newRow("empty") << QString() << 14;
        QTest::newRow("capital initial") << u"Huiles"_s << 14;
        QTest::newRow("space") << u"huiles "_s << 14;
    }

    void modulePage()
    {
        QFETCH(QString, key);
        QFETCH(int, page);
        HomeShellState &state = shell();
        // Starts from the dashboard; no notice shows for any key, known or not.
        state.page = ShellPage::Dashboard;
        state.openHaccpModule(key);
        QCOMPARE(state.page, page);
        QVERIFY(m_notices.isEmpty());
    }

    // The page selection checks the permission: the first allowed page and
    // the refusal notice.
    void modulePageRefused()
    {
        // Without the permission, even a known key lands on the first allowed page with the
        // refusal notice first.
        HomeShellState &state = shell(false);
        state.openHaccpModule(u"decongelation"_s);
        QCOMPARE(state.page, state.firstAllowedPage());
        QVERIFY(!m_notices.isEmpty());
        QCOMPARE(m_notices.first(), u"Accès non autorisé."_s);
    }

    // Two "huiles" in a row: the second, asked while the first dialog is
    // open, returns at once and opens nothing.
    void twoOilCallsOneDialog()
    {
        HomeShellState &state = shell();
        // The first task stays pending while its dialog is open.
        auto first = state.openDashboardHaccpModal(u"huiles"_s);
        QTRY_COMPARE(dispatchRoutes(*m_window), 1);
        QVERIFY(state.haccpModalOpen);
        auto second = state.openDashboardHaccpModal(u"huiles"_s);
        // The second call is ready at once; processing events afterwards shows no second route
        // appears later.
        QVERIFY(second.isReady());
        QCoreApplication::processEvents();
        QCOMPARE(dispatchRoutes(*m_window), 1);
        DialogRoute::current()->pop();
        QVERIFY(await(std::move(first)).ok());
        QVERIFY(!state.haccpModalOpen);
    }

    // The temperatures dialog loads its readings first: a second tap meanwhile
    // is ignored, and the flag holds until the dialog is closed.
    void flagHeldWhileLoadingAndOpen()
    {
        m_dueReply = FakeReply::json(qvtQuotedJson("{'ok':true,'items':[{'id':1,'nom_appareil':'Frigo'}]}"));
        // The 200 ms delay keeps the temperatures dialog loading while the second tap arrives.
        m_dueReply.withDelay(200);
        HomeShellState &state = shell();
        bool done = false;
        QCoro::connect(state.openDashboardHaccpModal(u"temperatures"_s), this, [&] { done = true; });
        // The flag is set as soon as the call is made, before the readings answer.
        QVERIFY(state.haccpModalOpen);
        QVERIFY(await(state.openDashboardHaccpModal(u"congelation"_s)).ok());
        QTRY_COMPARE(dispatchRoutes(*m_window), 1);
        QVERIFY(state.haccpModalOpen);
        auto *frame = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(frame);
        QCOMPARE(frame->props().title, u"Relevé de température"_s);
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
        QVERIFY(!state.haccpModalOpen);
        // One request only: the ignored congelation tap asked nothing.
        QCOMPARE(m_server->requestsTo(FakeBackend::api(u"/dashboard_hygiene.php"_s)).size(), 1);
    }

    // A dialog that fails to load shows its notice, opens nothing, and
    // leaves the flag cleared.
    void flagClearedAfterAFailedLoad()
    {
        // A 503 carrying ok false; its message becomes the single notice.
        m_dueReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Service indisponible.'}"), 503);
        HomeShellState &state = shell();
        QVERIFY(await(state.openDashboardHaccpModal(u"temperatures"_s)).ok());
        QCOMPARE(m_notices, QStringList{u"Service indisponible."_s});
        QCOMPARE(dispatchRoutes(*m_window), 0);
        QVERIFY(!state.haccpModalOpen);
    }

    // A key outside the table opens nothing; a known one afterwards opens.
    void unknownKeyThenKnown()
    {
        HomeShellState &state = shell();
        // Keys are case-sensitive, so "Temperatures" opens nothing; neither call sends a request
        // nor sets the flag.
        QVERIFY(await(state.openDashboardHaccpModal(u"Temperatures"_s)).ok());
        QVERIFY(await(state.openDashboardHaccpModal(u"inventaire"_s)).ok());
        QVERIFY(!state.haccpModalOpen);
        QCOMPARE(dispatchRoutes(*m_window), 0);
        QCOMPARE(m_server->requests().size(), 0);
        bool done = false;
        QCoro::connect(state.openDashboardHaccpModal(u"temperatures"_s), this, [&] { done = true; });
        QTRY_COMPARE(dispatchRoutes(*m_window), 1);
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
    }

    // Without the hygiene permission nothing opens, nothing is asked and no
    // notice shows, whichever opener the dashboard reaches.
    void noPermissionNothing()
    {
        HomeShellState &state = shell(false);
        holdDashboard(state, {dispatchAnomaly(u"Frigo"_s, u"12:00"_s, u"Léa M."_s, u"danger"_s)});
        // Every opener below finishes ok, silently, with no request.
        for (const QString &key : {u"huiles"_s, u"temperatures"_s, u"nettoyage"_s})
            QVERIFY(await(state.openDashboardHaccpModal(key)).ok());
        QVERIFY(await(state.openHaccpIncidents()).ok());
        QVERIFY(await(state.openDashboardTemperatureModal(u"midi"_s)).ok());
        QVERIFY(await(state.openDashboardCleaningModal()).ok());
        QVERIFY(await(state.openDashboardOilChangeModal()).ok());
        QVERIFY(await(state.openDashboardEquipmentsModal()).ok());
        QCOMPARE(dispatchRoutes(*m_window), 0);
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(m_notices.isEmpty());
        QVERIFY(!state.haccpModalOpen);
    }

    // The flag around a dialog that fails: cleared, and the failure reaches
    // the caller; an owner gone meanwhile leaves it alone.
    void entryFlagOnFailure()
    {
        auto owner = std::make_unique<QObject>();
        bool open = false;
        bool openInside = false;
        // co_return makes the lambda a coroutine, so the throw happens inside the task rather than
        // at the call; openInside shows the flag was already set when the body ran.
        std::function<QCoro::Task<>()> failing = [&open, &openInside]() -> QCoro::Task<> {
            openInside = open;
            throw QVTApiException{u"Erreur API"_s};
            co_return;
        };
        // The exception is caught into settled.error with its message, and the flag is cleared.
        const auto settled = await(qvtRunHaccpEntryDialog(owner.get(), &open, failing));
        QVERIFY(openInside);
        QVERIFY(settled.error);
        QCOMPARE(settled.error->message, u"Erreur API"_s);
        QVERIFY(!open);

        QVTLatch gate;
        // This body suspends until the latch is released.
        std::function<QCoro::Task<>()> waiting = [&gate]() -> QCoro::Task<> { co_await qvtWaitFor(gate); };
        bool done = false;
        QCoro::connect(qvtRunHaccpEntryDialog(owner.get(), &open, waiting), this, [&] { done = true; });
        QVERIFY(open);
        // The owner is destroyed while the body still waits, before it finishes.
        owner.reset();
        gate.release();
        QTRY_VERIFY(done);
        QVERIFY(open); // the flag's owner is gone: nothing is written
    }

    // Lines join their parts with " · " and skip empty ones; with neither time nor operator the
    // third line is left out. Only the danger row is red, the warning, success and alert rows
    // amber.
    void incidentTile_data()
    {
        QTest::addColumn<QString>("checkpoint");
        QTest::addColumn<QString>("observed");
        QTest::addColumn<QString>("operatorShort");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QColor>("color");
        QTest::newRow("whole, danger")
            << u"Frigo"_s << u"12:00"_s << u"Léa M."_s << u"danger"_s
            << QStringList{u"Températures · Frigo"_s, u"Non conforme · 6,4 °C"_s, u"12:00 · Léa M."_s} << KitColor::red;
        QTest::newRow("no checkpoint, warning")
            << QString() << u"12:00"_s << QString() << u"warning"_s
            << QStringList{u"Températures"_s, u"Non conforme · 6,4 °C"_s, u"12:00"_s} << KitColor::amber;
        QTest::newRow("two lines, success") << u"Frigo"_s << QString() << QString() << u"success"_s
                                            << QStringList{u"Températures · Frigo"_s, u"Non conforme · 6,4 °C"_s}
                                            << KitColor::amber;
        QTest::newRow("operator only") << u"Frigo"_s << QString() << u"Hugo B."_s << u"alert"_s
                                       << QStringList{u"Températures · Frigo"_s, u"Non conforme · 6,4 °C"_s, u"Hugo B."_s}
                                       << KitColor::amber;
    }

    void incidentTile()
    {
        QFETCH(QString, checkpoint);
        QFETCH(QString, observed);
        QFETCH(QString, operatorShort);
        QFETCH(QString, tone);
        QFETCH(QStringList, lines);
        QFETCH(QColor, color);
        const QVTHygieneOverviewAnomaly a = dispatchAnomaly(checkpoint, observed, operatorShort, tone);
        // The color is checked on the computed content; the lines are read from the tile's labels
        // named haccpIncidentLine, in child order.
        QCOMPARE(haccpIncidentTileContent(a).color, color);
        std::unique_ptr<QWidget> tile(haccpIncidentTile(a));
        QStringList shown;
        for (const QLabel *label : tile->findChildren<QLabel *>(u"haccpIncidentLine"_s))
            shown << label->text();
        QCOMPARE(shown, lines);
    }

    // The day's anomalies of the held record, in one dialog closed by its
    // backdrop; nothing without a record or without anomalies.
    void incidentsDialog()
    {
        // With no record yet, and then with a record holding no anomalies, nothing opens.
        HomeShellState &state = shell();
        QVERIFY(await(state.openHaccpIncidents()).ok()); // no record yet
        holdDashboard(state, {});
        QVERIFY(await(state.openHaccpIncidents()).ok()); // none today
        QCOMPARE(dispatchRoutes(*m_window), 0);

        holdDashboard(state, {dispatchAnomaly(u"Frigo"_s, u"12:00"_s, u"Léa M."_s, u"danger"_s),
                              dispatchAnomaly(u"Vitrine"_s, QString(), QString(), u"warning"_s)});
        // The dashboard's alert "haccp_incidents" opens it.
        QVTDashboardAlert alert;
        alert.action = u"haccp_incidents"_s;
        bool done = false;
        QCoro::connect(state.handleDashboardAlertTap(alert), this, [&] { done = true; });
        QTRY_COMPARE(dispatchRoutes(*m_window), 1);
        auto *frame = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(frame);
        QCOMPARE(frame->props().title, u"Anomalies sanitaires du jour"_s);
        QCOMPARE(frame->props().maxWidth, 580);
        QCOMPARE(frame->props().maxHeight, 680);
        // The dialog has no footer; the backdrop is what closes it.
        QVERIFY(!frame->footerWidget());
        const QList<QWidget *> tiles = frame->findChildren<QWidget *>(u"haccpIncidentTile"_s);
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.at(0)->findChild<QLabel *>(u"haccpIncidentLine"_s)->text(), u"Températures · Frigo"_s);
        // The opener's task stays pending while the dialog is open.
        QVERIFY(!done);
        DialogRoute::current()->maybePop(); // the backdrop
        QTRY_VERIFY(done);
        // The tiles come from the held record, so no request is sent.
        QCOMPARE(m_server->requests().size(), 0);
    }
};

QTEST_MAIN(TestHaccpDispatch)
#include "tst_haccp_dispatch.moc"
