// The live table plan page against a loopback backend: loads and their
// ordering rules (request counter, revision), zones, the strip actions with
// their busy marks, opening a table's order, and the page's own realtime wait
// (event stream and orders socket). Taps are real clicks on the board.

#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_tab.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "platform/task_launch.h"
#include "test_support.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One table of a reply.
QJsonObject tablePlanPageTable(qint64 id, qint64 zone, const QString &number, const QString &label = {},
                               qint64 orderId = 0, int prep = 0)
{
    // Positions depend on the id: pos_x = 40 + 120 * (id % 5), so id 1 is at 160 and id 5 at 40;
    // pos_y is 30 and covers 4.
    QJsonObject table{{u"id"_s, id},           {u"zone_id"_s, zone},    {u"table_number"_s, number},
                      {u"covers"_s, 4},        {u"pos_x"_s, 40 + 120 * (id % 5)},
                      {u"pos_y"_s, 30}};
    // A label adds a status with the warning tone.
    if (!label.isEmpty())
        table.insert(u"status"_s, QJsonObject{{u"label"_s, label}, {u"tone"_s, u"warning"_s}});
    // The order's status is 2 when prep is above 0, else 1; its reference is R followed by the id.
    if (orderId > 0)
        table.insert(u"order"_s, QJsonObject{{u"id"_s, orderId},
                                             {u"reference"_s, u"R%1"_s.arg(orderId)},
                                             {u"status_preparation"_s, prep},
                                             {u"status"_s, prep > 0 ? 2 : 1}});
    return table;
}

// Defaults to a single zone, 1 Salle.
QJsonObject tablePlanPageReply(qint64 revision, const QJsonArray &tables,
                               const QJsonArray &zones = {QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Salle"_s}}})
{
    return QJsonObject{{u"ok"_s, true}, {u"revision"_s, revision}, {u"tables"_s, tables}, {u"zones"_s, zones}};
}

// The numbers of the loaded tables, in state order.
QStringList tablePlanPageNumbers(const TablePlanTabState &state)
{
    QStringList out;
    for (const QVTTablePlanTable &t : state.tables)
        out << t.tableNumber;
    return out;
}

} // namespace

class TestTablePlanPage : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    QList<FakeReply> m_plans;      // served in turn; the last one stays
    QList<FakeReply> m_events;     // event-stream answers in turn; none: 503
    int m_eventsServed = 0;
    QList<int> m_servedAt;         // request indexes of the streams that carried an event
    QList<qint64> m_opened;        // orders handed to the order editor

    // Counts table-plan reads among all ajax.php requests by their f query value.
    int planReads() const
    {
        int n = 0;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s))
            n += r.queryValue(u"f"_s) == u"ajax_table_plan_get.php";
        return n;
    }

    // Counts POSTs to one ajax endpoint, named by its f value.
    int postsTo(const QString &endpoint) const
    {
        int n = 0;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s))
            n += r.method == "POST" && r.queryValue(u"f"_s) == endpoint;
        return n;
    }

    // A page whose state has not started: loads are driven by the test.
    TablePlanTab *makeTab(bool autoStart = false)
    {
        TablePlanTab::Config config;
        config.client = m_client;
        config.autoStart = autoStart;
        // Records the order id instead of opening an editor; openingAnOrder reads the list.
        config.openOrder = [this](qint64 id) -> QCoro::Task<> {
            m_opened.append(id);
            co_return;
        };
        auto *tab = new TablePlanTab(config);
        tab->resize(900, 700);
        // A short pause, so a failed event stream is tried again within a test's wait.
        tab->state()->eventsFailurePause = 30ms;
        tab->show();
        return tab;
    }

    static void load(TablePlanTab *tab, bool silent = false)
    {
        // The refresh is awaited to its end; a failed load still finishes ok, with the failure
        // kept in the state.
        QVERIFY(await(tab->state()->refresh(silent)).ok());
    }

    static void click(QWidget *widget, const QPointF &at)
    {
        // Clicks at a board point rounded to whole pixels.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        TablePlanDrawing::fadeMs = 0;
    }

    void init()
    {
        m_plans.clear();
        m_events.clear();
        m_eventsServed = 0;
        m_servedAt.clear();
        m_opened.clear();
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_server->on("GET", FakeBackend::api(u"/ticket_x_print_view.php"_s), FakeReply::json(QJsonObject{}));
        // Takes the first queued reply while two or more remain, then keeps serving the last; with
        // none queued it answers revision 0 with no table.
        m_server->onAjax("GET", u"ajax_table_plan_get.php"_s, [this](const FakeRequest &) {
            if (m_plans.isEmpty())
                return FakeReply::json(tablePlanPageReply(0, {}));
            return m_plans.size() > 1 ? m_plans.takeFirst() : m_plans.first();
        });
        m_server->on("GET", FakeBackend::api(u"/orders_events.php"_s), [this](const FakeRequest &) {
            // With no stream answer queued, the events endpoint answers 503.
            if (m_events.isEmpty())
                return FakeReply::text("indisponible", 503);
            ++m_eventsServed;
            // The latest recorded request is taken as this one; its index marks where the served
            // stream sits in requests().
            m_servedAt.append(int(m_server->requests().size()) - 1);
            return m_events.takeFirst();
        });
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
        m_client->realtimeSecond = 10ms;
        m_client->eventStreamMargin = 300ms;
        m_client->ordersPingPeriod = 1h;
        m_client->connectLimit = 2s;
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    void revisionNeverGoesBack()
    {
        // Revisions 9, 7, 9: the reply at 7 is older and dropped though appliedCounter still
        // reaches 2, and the second 9 is taken, so an equal revision replaces the tables.
        m_plans = {FakeReply::json(tablePlanPageReply(9, {tablePlanPageTable(1, 1, u"A"_s)})),
                   FakeReply::json(tablePlanPageReply(7, {tablePlanPageTable(2, 1, u"B"_s)})),
                   FakeReply::json(tablePlanPageReply(9, {tablePlanPageTable(3, 1, u"C"_s)}))};
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        load(tab.get());
        QCOMPARE(tablePlanPageNumbers(s), QStringList{u"A"_s});
        load(tab.get());
        QCOMPARE(tablePlanPageNumbers(s), QStringList{u"A"_s});
        QCOMPARE(s.revision, qint64(9));
        QVERIFY(!s.loading);
        QCOMPARE(s.appliedCounter, 2);
        load(tab.get());
        QCOMPARE(tablePlanPageNumbers(s), QStringList{u"C"_s});
    }

    void lateReplyIsDropped()
    {
        // The first reply comes 300 ms late. The second load starts once the first has reached the
        // server and ends first, so B stays and the late A is dropped.
        m_plans = {FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"A"_s)})).withDelay(300),
                   FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(2, 1, u"B"_s)}))};
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        auto first = settle(s.refresh(false));
        QTRY_COMPARE(planReads(), 1);
        auto second = settle(s.refresh(false));
        QVERIFY(QCoro::waitFor(std::move(second)).ok());
        QCOMPARE(tablePlanPageNumbers(s), QStringList{u"B"_s});
        QVERIFY(QCoro::waitFor(std::move(first)).ok());
        QCOMPARE(tablePlanPageNumbers(s), QStringList{u"B"_s});
        QCOMPARE(s.appliedCounter, 2);
    }

    void zones()
    {
        const QJsonArray zones{QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Salle"_s}},
                               QJsonObject{{u"id"_s, 2}, {u"name"_s, u"Terrasse"_s}}};
        // All tables are in zone 2, while zone 1 is chosen as the first zone, so the page shows
        // the empty label and hides the board.
        m_plans = {FakeReply::json(tablePlanPageReply(1,
                                                      {tablePlanPageTable(1, 2, u"1"_s), tablePlanPageTable(2, 2, u"2"_s),
                                                       tablePlanPageTable(3, 2, QString())},
                                                      zones))};
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        load(tab.get());
        QCOMPARE(s.selectedZoneId, qint64(1));
        QCOMPARE(tab->shows(), TablePlanTab::Shows::Plan);
        QVERIFY(tab->emptyLabel()->isVisible());
        QCOMPARE(tab->emptyLabel()->text(), u"Aucune table configurée."_s);
        QVERIFY(!tab->boardScroll()->isVisible());
        QCOMPARE(tablePlanPageNumbers(s).last(), u"3"_s); // a blank number is its position + 1

        const QList<QPushButton *> buttons = tab->zoneButtons()->buttons();
        QCOMPARE(buttons.size(), 2);
        QVERIFY(tab->zoneButtons()->isVisible());
        // Switching zone uses the tables already loaded: no second read.
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(s.selectedZoneId, qint64(2));
        QCOMPARE(planReads(), 1); // no load
        QVERIFY(tab->boardScroll()->isVisible());
        QCOMPARE(tab->board()->tiles().size(), 3);
        QVERIFY(tab->zoneButtons()->buttons()[1]->isChecked());

        // A preferred zone that the reply lacks: the first zone.
        QVERIFY(await(s.refresh(true, qint64(5))).ok());
        QCOMPARE(s.selectedZoneId, qint64(1));
        QVERIFY(await(s.refresh(true, qint64(2))).ok());
        QCOMPARE(s.selectedZoneId, qint64(2));
    }

    void failedLoads()
    {
        // In turn: a 500 with a message, a good plan, then a 502 HTML page that stays as the last
        // reply.
        m_plans = {FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Plan indisponible.'}"), 500),
                   FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"A"_s)})),
                   FakeReply::text("<html>", 502, "text/html")};
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        // Before any load the page shows its loading state.
        QCOMPARE(tab->shows(), TablePlanTab::Shows::Loading);
        load(tab.get());
        QCOMPARE(tab->shows(), TablePlanTab::Shows::Error);
        QCOMPARE(tab->errorLabel()->text(), u"Plan indisponible."_s);
        // Retry loads the good plan.
        tab->retryButton()->tap();
        QTRY_COMPARE(tab->shows(), TablePlanTab::Shows::Plan);
        QCOMPARE(s.error, QString());
        // With tables on screen a failed visible load keeps the board.
        load(tab.get());
        // The raw body becomes the error text, the board with its A stays, and the refresh button
        // is marked active.
        QCOMPARE(s.error, u"<html>"_s);
        QCOMPARE(tab->shows(), TablePlanTab::Shows::Plan);
        QCOMPARE(tablePlanPageNumbers(s), QStringList{u"A"_s});
        QVERIFY(tab->refreshButton()->isActive());
        // A failed silent load changes nothing.
        s.error.clear();
        // The 502 is still the served reply, so this load fails too.
        load(tab.get(), true);
        QCOMPARE(s.error, QString());
    }

    void stripTapSendsOnce()
    {
        // The first plan has order 50 in preparation (prep 1). The reload after the post comes 250
        // ms late with prep 2, and the post itself comes 150 ms late.
        m_plans = {FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"1"_s, u"En préparation"_s, 50, 1)})),
                   FakeReply::json(tablePlanPageReply(2, {tablePlanPageTable(1, 1, u"1"_s, u"Prête"_s, 50, 2)}))
                       .withDelay(250)};
        m_server->onAjax("POST", u"ajax_table_plan_mark_served.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true}")).withDelay(150));
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        load(tab.get());
        TablePlanBoard *board = tab->board();
        QCOMPARE(board->tiles().size(), 1);
        QVERIFY(board->tiles()[0].view.canMarkReady);
        const QPointF strip = board->stripRect(0).center();
        // A second click while the post is pending sends nothing more.
        click(board, strip);
        click(board, strip);
        // The order is marked busy both on the state and on its tile.
        QVERIFY(s.advancingOrders.contains(50));
        QVERIFY(board->tiles()[0].busy);
        QTRY_COMPARE(planReads(), 2);
        QCOMPARE(postsTo(u"ajax_table_plan_mark_served.php"_s), 1);
        // Request 1 is the post, made between the first and second reads, with target ready.
        const FakeRequest post = m_server->requestsTo(u"/admin/ajax.php"_s)[1];
        QCOMPARE(post.body, QByteArray("order_id=50&target=ready"));
        // The mark stays until the reload that follows has ended.
        QVERIFY(s.advancingOrders.contains(50));
        QTRY_VERIFY(s.advancingOrders.isEmpty());
        // With prep 2 the strip now offers served.
        QVERIFY(board->tiles()[0].view.canMarkServed);
        QVERIFY(!board->tiles()[0].busy);
        QVERIFY(m_opened.isEmpty()); // the strip's own action, not the tile's

        // Ready → served.
        click(board, board->stripRect(0).center());
        // The second post is followed by a plan read, which is the last ajax request.
        QTRY_COMPARE(postsTo(u"ajax_table_plan_mark_served.php"_s), 2);
        QTRY_VERIFY(s.advancingOrders.isEmpty());
        QCOMPARE(m_server->requestsTo(u"/admin/ajax.php"_s).last().queryValue(u"f"_s), u"ajax_table_plan_get.php"_s);
    }

    void boardBlinks()
    {
        // One table with order 80 and no preparation status.
        m_plans = {FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"1"_s, u"Occupée"_s, 80)}))};
        std::unique_ptr<TablePlanTab> tab(makeTab());
        load(tab.get());
        TablePlanBoard *board = tab->board();
        QCOMPARE(board->tiles().size(), 1);
        const TablePlanColors c = TablePlanColors::forPalette(qvtThemeAt(board));
        // A fixed point inside the strip; its colour is read from a grab of the board.
        const QPoint probe = (board->stripRect(0).topLeft() + QPointF(5, 17)).toPoint();
        QCOMPARE(QColor(board->grab().toImage().pixel(probe)), c.surface);
        // Firing the blink timer by hand toggles blinkOn; a second firing brings the surface
        // colour back.
        QVERIFY(QMetaObject::invokeMethod(tab->state()->blinkTimer, "timeout"));
        QVERIFY(tab->state()->blinkOn);
        QCOMPARE(QColor(board->grab().toImage().pixel(probe)), c.red);
        QVERIFY(QMetaObject::invokeMethod(tab->state()->blinkTimer, "timeout"));
        QCOMPARE(QColor(board->grab().toImage().pixel(probe)), c.surface);
    }

    void makeAvailableFailure()
    {
        // Order 60 is at prep 2, and the backend refuses to free the table.
        m_plans = {FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"1"_s, u"Servie"_s, 60, 2)}))};
        m_server->onAjax("POST", u"ajax_table_plan_mark_available.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Table verrouillée.'}")));
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        load(tab.get());
        QVERIFY(!tab->banner()->isVisible());
        QVERIFY(tab->board()->tiles()[0].view.canMakeAvailable);
        click(tab->board(), tab->board()->stripRect(0).center());
        // freeingOrders empties once the refused post has ended.
        QTRY_VERIFY(s.freeingOrders.isEmpty());
        QCOMPARE(postsTo(u"ajax_table_plan_mark_available.php"_s), 1);
        // The backend's message goes to actionMessage and the banner.
        QCOMPARE(s.actionMessage, u"Table verrouillée."_s);
        QVERIFY(tab->banner()->isVisible());
        QCOMPARE(tab->banner()->text(), u"Table verrouillée."_s);
        QCOMPARE(planReads(), 1); // no reload after a failure
        QCOMPARE(s.tables[0].status.label, u"Servie"_s);
    }

    void openingAnOrder()
    {
        // Table 1 carries order 70, and table 2 has none.
        m_plans = {FakeReply::json(tablePlanPageReply(
            1, {tablePlanPageTable(1, 1, u"1"_s, u"Occupée"_s, 70), tablePlanPageTable(2, 1, u"2"_s)}))};
        // For table 2 the reply is ok with no order id; any other table gets order 70 after 200
        // ms.
        m_server->onAjax("POST", u"ajax_table_plan_open_order.php"_s, [](const FakeRequest &r) {
            if (r.formValue(u"table_id"_s) == u"2")
                return FakeReply::json(qvtQuotedJson("{'ok':true}"));
            return FakeReply::json(qvtQuotedJson("{'ok':true,'order_id':70}")).withDelay(200);
        });
        std::unique_ptr<TablePlanTab> tab(makeTab());
        TablePlanTabState &s = *tab->state();
        load(tab.get());
        TablePlanBoard *board = tab->board();
        QCOMPARE(board->tiles().size(), 2);
        const QRectF badge = board->badgeRect(0);
        QVERIFY(!badge.isEmpty());
        // A click on table 1's badge starts opening its order.
        click(board, badge.center());
        QVERIFY(s.openingOrder);
        click(board, board->tiles()[1].rect.center()); // ignored while opening
        QTRY_VERIFY(!s.openingOrder);
        // openOrder is called once, with the id from the reply.
        QCOMPARE(m_opened, QList<qint64>{70});
        QCOMPARE(postsTo(u"ajax_table_plan_open_order.php"_s), 1);
        // A free table: the same request; the backend has no order for it.
        click(board, board->tiles()[1].rect.center());
        QTRY_VERIFY(!s.openingOrder);
        QCOMPARE(postsTo(u"ajax_table_plan_open_order.php"_s), 2);
        // A reply without an order id gives this message and opens nothing.
        QCOMPARE(s.actionMessage, u"Commande introuvable."_s);
        QCOMPARE(m_opened.size(), 1);
    }

    void realtimeEvents()
    {
        m_plans = {FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"1"_s)}))};
        // autoStart begins the first load and the events loop at construction.
        std::unique_ptr<TablePlanTab> tab(makeTab(true));
        TablePlanTabState &s = *tab->state();
        QVERIFY(s.eventsRunning);
        QTRY_VERIFY(!s.firstLoad);
        QCOMPARE(planReads(), 1);
        // Queued only after the first load; until then the stream answers 503 and the loop retries
        // after 30 ms. The ping only moves the cursor, while the message reloads.
        m_events = {FakeReply::eventStream({"event: ping", "data: {\"cursor\":\"c1\"}", ""}),
                    FakeReply::eventStream({"event: message", "data: {\"reason\":\"order_payment\",\"cursor\":\"c2\"}", ""})};
        QTRY_COMPARE(m_eventsServed, 2);
        QTRY_COMPARE(planReads(), 2); // the "message" reloads
        QCOMPARE(s.eventsCursor, u"c2"_s);
        // No read between the ping and the message.
        const QList<FakeRequest> &all = m_server->requests();
        // No plan read was made between the two served streams, so the ping caused none.
        for (int i = m_servedAt[0]; i < m_servedAt[1]; ++i)
            QVERIFY(all[i].queryValue(u"f"_s) != u"ajax_table_plan_get.php");
        // The second stream was requested with the cursor c1 taken from the ping.
        QCOMPARE(all[m_servedAt[1]].queryValue(u"cursor"_s), u"c1"_s);
    }

    // A page closed while its events loop waits to retry leaves no loop behind.
    void closedDuringTheRetryPause()
    {
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0); // what earlier tests started has ended
        // A refused stream fails at once (no fallback to the socket): the loop pauses.
        m_events = {FakeReply::json(QJsonObject{{u"ok"_s, false}}, 401)};
        auto *tab = makeTab(true);
        // An hour-long pause, so the loop is still pausing when the page is deleted.
        tab->state()->eventsFailurePause = 1h;
        bool failed = false;
        QObject watch;
        // watch ends the connection with the test; failed turns true once any reply from the
        // events endpoint has finished.
        connect(m_client->httpClient(), &QNetworkAccessManager::finished, &watch,
                [&failed](QNetworkReply *reply) { failed = failed || reply->url().path().endsWith(u"/orders_events.php"_s); });
        QTRY_VERIFY(failed && !tab->state()->firstLoad);
        QCoreApplication::processEvents(); // the loop takes the failure
        // The streams requested so far; deleting the page must add none.
        const int streams = m_server->countTo(FakeBackend::api(u"/orders_events.php"_s));
        delete tab;
        // The paused loop ends with the page, and no launched task is left.
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
        QCOMPARE(m_server->countTo(FakeBackend::api(u"/orders_events.php"_s)), streams);
    }

    void ordersSocketEvent()
    {
        // A websocket channel on the same server, for the orders socket.
        FakeWebSocketChannel channel(*m_server);
        m_plans = {FakeReply::json(tablePlanPageReply(1, {tablePlanPageTable(1, 1, u"1"_s)}))};
        std::unique_ptr<TablePlanTab> tab(makeTab(true));
        TablePlanTabState &s = *tab->state();
        QTRY_COMPARE(planReads(), 1);
        QTRY_VERIFY(channel.clientCount() > 0);
        // The comma runs sendText on each retry of QTRY_VERIFY until a read beyond the first is
        // seen.
        QTRY_VERIFY((channel.sendText(u"{\"type\":\"orders_changed\",\"cursor\":\"s9\"}"_s), planReads() > 1));
        // The cursor from the socket message is kept.
        QTRY_COMPARE(s.eventsCursor, u"s9"_s);
    }
};

QTEST_MAIN(TestTablePlanPage)
#include "tst_table_plan_page.moc"
