// The realtime loop and the live lists against the fake backend: what each
// event refreshes on each page and in which order, the end of the loop, stale
// answers, the new-order sound and the order callbacks.

#include "shell_fixture.h"

#include "platform/host_channel_recorder.h"
#include "platform/task_launch.h"
#include "pos/order_layout_lab_page.h"
#include "pos/orders_tab.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell/shell_pos_pages.h"
#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// A single line change with id 1; it only makes the changes map non-empty for order 3 in
// soundRules, and its other fields keep their defaults.
QList<PreparationLineChange> oneChange()
{
    PreparationLineChange change;
    change.id = 1;
    return {change};
}

// An Order that carries only its id; the sound checks in soundRules compare ids and nothing else.
Order orderWithId(qint64 id)
{
    Order o;
    o.id = id;
    return o;
}

} // namespace

// Each test starts from a fresh fixture; most call startState and wait for settled() before
// acting, so that the startup loads do not mix their requests into the paths a turn collects.
class TestLiveRefresh : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // Waits until the first loads of a started state are in.
    bool settled()
    {
        // True only once the orders load has stopped, the dashboard report is in and a first
        // kitchen answer has primed the sound; all three must hold before a test can read its own
        // requests apart from startup ones.
        return !f.state->ordersLoading && f.state->reports().dashboard && f.state->preparationSoundPrimed;
    }

    // Serves one event and returns the endpoints its turn asked, in order.
    QStringList turnFor(const FakeReply &event)
    {
        // The served count is read before queueing, so the wait below ends only when this event
        // has been taken, not an earlier one.
        const int served = f.eventsServed;
        f.events.append(event);
        // On a timeout a marker string is returned instead of a path list, so the caller's
        // QCOMPARE fails with a readable value.
        if (!QTest::qWaitFor([&] { return f.eventsServed > served; }, 5000))
            return {u"<event not served>"_s};
        // Paths are collected from just after the request that served the event, so the stream
        // request itself is left out of the turn.
        const qsizetype from = f.servedIndex + 1;
        // Finds the next /orders_events.php request after that point, or -1 while there is none;
        // the loop reopening its stream marks the end of the turn.
        const auto nextStream = [&] {
            const QStringList paths = f.pathsFrom(from);
            return paths.indexOf(u"/orders_events.php"_s);
        };
        if (!QTest::qWaitFor([&] { return nextStream() >= 0; }, 5000))
            return {u"<loop did not go on>"_s};
        // Keeps the paths before the reopened stream; for example, six paths ending in
        // /orders_events.php give the five refresh calls, and an empty list means the turn asked
        // nothing.
        return f.pathsFrom(from).mid(0, nextStream());
    }

private Q_SLOTS:
    // init and cleanup run around every test function, so each one gets its own fixture and
    // backend.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The row names give each page number's meaning; 22 is only a page where a ping refreshes
    // nothing.
    void refreshSet_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("asked");
        // Both full sets ask the same five endpoints and differ only in whether /orders.php or
        // /prepare.php comes first; per the rows, the kitchen page puts its own list first.
        const QStringList ordersFirst{u"/orders.php"_s, u"/prepare.php"_s, u"/livraison.php"_s, u"/order.php"_s,
                                      u"/dashboard.php"_s};
        const QStringList kitchenFirst{u"/prepare.php"_s, u"/orders.php"_s, u"/livraison.php"_s, u"/order.php"_s,
                                       u"/dashboard.php"_s};
        QTest::newRow("orders_changed on the orders page") << u"orders_changed"_s << 1 << ordersFirst;
        QTest::newRow("snapshot on the dashboard") << u"snapshot"_s << 0 << ordersFirst;
        QTest::newRow("orders_changed on the kitchen page: kitchen first") << u"orders_changed"_s << 5 << kitchenFirst;
        // A ping refreshes only the shown page's own list, and on other pages it asks nothing.
        QTest::newRow("ping on the dashboard: dashboard only") << u"ping"_s << 0 << QStringList{u"/dashboard.php"_s};
        QTest::newRow("ping on the kitchen page: kitchen only") << u"ping"_s << 5 << QStringList{u"/prepare.php"_s};
        QTest::newRow("ping elsewhere: nothing") << u"ping"_s << 22 << QStringList{};
        QTest::newRow("message: nothing") << u"message"_s << 1 << QStringList{};
    }

    void refreshSet()
    {
        QFETCH(QString, type);
        QFETCH(int, page);
        QFETCH(QStringList, asked);
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        // The page is set after the startup loads, so only the event's turn depends on it.
        f.state->page = page;
        // The event carries the cursor "c-42", and the turn's requests must match the row's list
        // in order.
        QCOMPARE(turnFor(ShellFixture::event(type, u"c-42"_s)), asked);
        // The cursor is kept from the three known types only.
        QCOMPARE(f.state->realtimeCursor, type == u"message"_s ? QString() : u"c-42"_s);
        // The busy flag must be clear after the turn; otherwise the next event would be skipped,
        // as secondEventDuringAPassIsSkipped shows.
        QVERIFY(!f.state->realtimeRefreshBusy);
    }

    // 401 and 403 end the loop, while a 500 leaves it retrying.
    void authRefusalEndsTheLoop_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ends");
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("500 retries") << 500 << false;
    }

    void authRefusalEndsTheLoop()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        f.state->page = ShellPage::Delivery; // a page where a ping refreshes nothing
        // The refusal is served as the stream request's own answer, with ok false and the status
        // under test.
        f.events.append(FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé"_s}}, status));
        QTRY_VERIFY_WITH_TIMEOUT(f.eventsServed == 1, 5000);
        if (ends) {
            QTRY_VERIFY_WITH_TIMEOUT(f.state->realtimeEnded(), 5000);
            QVERIFY(!f.state->realtimeActive);
            // Counting the stream requests, waiting 150 ms and counting again shows the loop opens
            // no new stream once it has ended.
            const int streams = f.backend->countTo(FakeBackend::api(u"/orders_events.php"_s));
            QTest::qWait(150);
            QCOMPARE(f.backend->countTo(FakeBackend::api(u"/orders_events.php"_s)), streams);
        } else {
            // The loop goes on and takes the next event.
            QCOMPARE(turnFor(ShellFixture::event(u"ping"_s)), QStringList{});
            QVERIFY(!f.state->realtimeEnded());
        }
    }

    // A shell closed while its loop waits to retry leaves no loop behind.
    void retryPauseEndsWithTheShell()
    {
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0); // what earlier tests started has ended
        f.startState();
        f.state->realtimeRetryDelay = 1h; // no event queued: the stream fails and the loop pauses
        bool failed = false;
        QObject watch;
        // The lambda is tied to watch, so the connection dies with it at the end of the test and
        // never touches the local flag afterwards.
        connect(f.state->client()->httpClient(), &QNetworkAccessManager::finished, &watch,
                [&failed](QNetworkReply *reply) { failed = failed || reply->url().path().endsWith(u"/orders_events.php"_s); });
        // The stream fails, then the socket it falls back to (the backend has none).
        QTRY_VERIFY_WITH_TIMEOUT(failed && settled() && f.backend->countTo(u"/ws/orders"_s) > 0
                                     && !f.state->client()->ordersSocketPending(),
                                 5000);
        QCoreApplication::processEvents(); // the loop takes the failure
        // The state is deleted while the loop sits in its hour-long retry pause; the running-task
        // count falling to zero shows the pause ended with it.
        delete f.state;
        f.state = nullptr;
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
        // There is exactly one stream request, so the loop never retried.
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/orders_events.php"_s)), 1);
    }

    // A shell closed while its loop waits on the client's stream ends that
    // wait, even when the client lives on (handed to the next screen).
    void streamWaitEndsWithTheShell()
    {
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0); // what earlier tests started has ended
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        QVTMobileApiClient *client = f.state->client();
        client->realtimeSecond = 1h; // the stream's own limit is hours away
        // A held reply that sends one event-stream comment line and stays open, so the loop waits
        // on the client's stream.
        FakeReply held = FakeReply::eventStream({": open"});
        held.holdOpen = true;
        const int served = f.eventsServed;
        f.events.append(held);
        // A growing served count means the held stream is open and waiting.
        QTRY_VERIFY_WITH_TIMEOUT(f.eventsServed > served, 5000);
        bool ended = false;
        QObject watch;
        // The flag is checked right after the delete without any wait, so the stream reply must
        // finish during the state's destruction.
        connect(client->httpClient(), &QNetworkAccessManager::finished, &watch, [&ended](QNetworkReply *reply) {
            ended = ended || reply->url().path().endsWith(u"/orders_events.php"_s);
        });
        // The client is handed on before the state goes, and the QPointer shows whether it
        // outlived the state.
        QPointer<QVTMobileApiClient> kept = f.state->handOnClient();
        delete f.state;
        f.state = nullptr;
        QVERIFY(ended); // the stream is dropped with the shell
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
        QVERIFY(kept);
        // The test now owns the handed-on client and deletes it.
        delete kept.data();
    }

    void secondEventDuringAPassIsSkipped()
    {
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        // Slow orders: a pass takes a while; the next event arrives meanwhile.
        f.state->realtimeRefreshBusy = true; // a pass running (as a second loop would see it)
        const int ordersBefore = f.backend->countTo(FakeBackend::api(u"/orders.php"_s));
        QCOMPARE(turnFor(ShellFixture::event(u"orders_changed"_s)), QStringList{});
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/orders.php"_s)), ordersBefore);
        // This is reset so the state is not left looking as if a pass were still running.
        f.state->realtimeRefreshBusy = false;
    }

    // The two rows differ in whether the period is changed between the two requests.
    void staleOrdersAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("periodChanges");
        QTest::newRow("same period, the older answer arrives last") << false;
        QTest::newRow("another period chosen meanwhile") << true;
    }

    void staleOrdersAnswerIsDropped()
    {
        QFETCH(bool, periodChanges);
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        // The first request answers late with its own list; the second at once.
        int served = 0;
        // The handler echoes the start_sql and end_sql query values, so each answer names its own
        // period; the first call answers after 300 ms with order 10, and the second answers at
        // once with order 20.
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s), [&](const FakeRequest &r) {
            const bool first = served++ == 0;
            const QJsonArray list{first ? shellSampleOrder(10) : shellSampleOrder(20)};
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"orders"_s, list},
                                               {u"start_sql"_s, r.queryValue(u"start_sql"_s)},
                                               {u"end_sql"_s, r.queryValue(u"end_sql"_s)}})
                .withDelay(first ? 300 : 0);
        });
        HomeShellState *state = f.state;
        // The period is set directly so both requests carry known bounds.
        state->ordersPeriodApplied = true;
        state->ordersStartSql = u"2026-01-01 04:00:00"_s;
        state->ordersEndSql = u"2026-01-02 03:59:59"_s;
        bool firstDone = false;
        bool secondDone = false;
        // Both refreshes are started without awaiting; QCoro::connect sets each flag when its task
        // finishes.
        QCoro::connect(state->refreshOrders(true), this, [&] { firstDone = true; });
        if (periodChanges) {
            state->ordersStartSql = u"2026-01-03 04:00:00"_s;
            state->ordersEndSql = u"2026-01-04 03:59:59"_s;
        }
        QCoro::connect(state->refreshOrders(true), this, [&] { secondDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(firstDone && secondDone, 5000);
        // Although the first answer arrives last, only order 20 is kept, so the later request
        // wins.
        QCOMPARE(state->orders.size(), 1);
        QCOMPARE(state->orders.first().id, 20);
        // The period stays at what the second request asked for: the changed bounds with
        // periodChanges, and the original ones otherwise.
        QCOMPARE(state->ordersStartSql, periodChanges ? u"2026-01-03 04:00:00"_s : u"2026-01-01 04:00:00"_s);
    }

    // This is the same race on the kitchen list; no period is involved, so only the request order
    // decides the result.
    void staleKitchenAnswerIsDropped()
    {
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        int served = 0;
        f.backend->on("GET", FakeBackend::api(u"/prepare.php"_s), [&](const FakeRequest &) {
            const bool first = served++ == 0;
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"orders"_s, QJsonArray{shellSampleOrder(first ? 10 : 20)}}})
                .withDelay(first ? 300 : 0);
        });
        bool firstDone = false;
        bool secondDone = false;
        QCoro::connect(f.state->refreshPreparationOrders(), this, [&] { firstDone = true; });
        QCoro::connect(f.state->refreshPreparationOrders(), this, [&] { secondDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(firstDone && secondDone, 5000);
        QCOMPARE(f.state->preparationOrders.size(), 1);
        QCOMPARE(f.state->preparationOrders.first().id, 20);
    }

    // The values 899 and 900 bound the 900 ms spacing between sounds, and -1 leaves the last-sound
    // time unset.
    void soundRules_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("withChanges");
        QTest::addColumn<int>("lastSoundAgoMs"); // -1: never played
        QTest::addColumn<bool>("plays");
        QTest::newRow("new order on the kitchen page") << 5 << false << false << -1 << true;
        QTest::newRow("new order while another page is shown") << 1 << false << false << -1 << false;
        QTest::newRow("new order while locked") << 5 << true << false << -1 << false;
        QTest::newRow("order back with changed lines") << 5 << false << true << -1 << false;
        QTest::newRow("less than 900 ms after the last sound") << 5 << false << false << 899 << false;
        QTest::newRow("900 ms after the last sound") << 5 << false << false << 900 << true;
    }

    void soundRules()
    {
        QFETCH(int, page);
        QFETCH(bool, locked);
        QFETCH(bool, withChanges);
        QFETCH(int, lastSoundAgoMs);
        QFETCH(bool, plays);
        // The recorder lists calls made on the host channels, so the audio method can be checked
        // by name.
        QVTRecordingHostChannels host;
        HomeShellConfig config;
        config.session = f.session;
        // The state is built directly from a config that holds only the fixture's session, without
        // startState.
        HomeShellState state(config);
        QDateTime now = QDateTime::fromString(u"2026-01-05T12:00:00"_s, Qt::ISODate);
        // A fixed clock makes the spacing comparison exact.
        state.clock = [&] { return now; };
        state.page = page;
        state.lock().locked = locked;

        // The first answer only records the ids.
        state.handlePreparationSound({orderWithId(1), orderWithId(2)}, {});
        QVERIFY(state.preparationSoundPrimed);
        QVERIFY(host.methods(u"quorvante/audio"_s).isEmpty());

        if (lastSoundAgoMs >= 0)
            state.lastPreparationSoundAt = now.addMSecs(-lastSoundAgoMs);
        QMap<qint64, QList<PreparationLineChange>> changes;
        // The changes are keyed by id 3, which marks the new order as one coming back with changed
        // lines.
        if (withChanges)
            changes.insert(3, oneChange());
        // Order 3 is the only id not seen in the priming answer.
        state.handlePreparationSound({orderWithId(1), orderWithId(2), orderWithId(3)}, changes);
        QCOMPARE(host.methods(u"quorvante/audio"_s), plays ? QStringList{u"playPrepareSound"_s} : QStringList{});
        // The known ids become all three whether or not the sound played.
        QCOMPARE(state.knownPreparationOrderIds, (QSet<qint64>{1, 2, 3}));
        QVERIFY(!state.preparationSoundPlaying);
    }

    void zoneSwitchStartsANewComparison()
    {
        QVTRecordingHostChannels host;
        f.kitchenZone = 1;
        f.kitchen = {shellSampleOrder(1)};
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
        f.state->page = ShellPage::Preparation;
        // Another zone's orders: no sound.
        f.kitchenZone = 2;
        f.kitchen = {shellSampleOrder(3), shellSampleOrder(4)};
        // This refresh moves the state to zone 2; orders 3 and 4 are new ids but play nothing,
        // because the zone switch starts the comparison over.
        QCoro::waitFor(f.state->refreshPreparationOrders());
        QCOMPARE(f.state->preparationZoneId, 2);
        QVERIFY(host.methods(u"quorvante/audio"_s).isEmpty());
        // A new order of the same zone: the sound.
        f.kitchen = {shellSampleOrder(3), shellSampleOrder(4), shellSampleOrder(5)};
        QCoro::waitFor(f.state->refreshPreparationOrders());
        QCOMPARE(host.methods(u"quorvante/audio"_s), QStringList{u"playPrepareSound"_s});
    }

    void orderCallbacks()
    {
        // Order 2 is in both lists, which lets the update below be seen in each of them.
        f.orders = {shellSampleOrder(1), shellSampleOrder(2), shellSampleOrder(3)};
        f.kitchen = {shellSampleOrder(2)};
        f.startState();
        QTRY_VERIFY_WITH_TIMEOUT(settled() && f.state->preparationOrders.size() == 1, 5000);
        HomeShellState *state = f.state;
        QCOMPARE(state->selectedOrder->id, 1); // the first order of the first answer

        // An update replaces the order where it stands, in every list.
        Order updated = state->orders.at(1);
        updated.customer = u"Nouveau client"_s;
        state->onOrderUpdated(updated);
        QCOMPARE(state->orders.at(1).customer, u"Nouveau client"_s);
        // Order 2 is the kitchen list's only entry, so the same update shows there.
        QCOMPARE(state->preparationOrders.at(0).customer, u"Nouveau client"_s);

        // Opening A then B at once: only B is shown, whatever answers last.
        f.backend->on("GET", FakeBackend::api(u"/order.php"_s), [&](const FakeRequest &r) {
            const bool isA = r.queryValue(u"uuid"_s) == u"u-2"_s;
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"order"_s, shellSampleOrder(isA ? 2 : 3)}})
                .withDelay(isA ? 300 : 0);
        });
        bool aDone = false;
        bool bDone = false;
        // A is opened with a padded label and B with an empty one.
        QCoro::connect(state->openOrderInTestApp(state->orders.at(1), u" Table "_s), this, [&] { aDone = true; });
        QCoro::connect(state->openOrderInTestApp(state->orders.at(2), u""_s), this, [&] { bDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(aDone && bDone, 5000);
        // Order 3 stays selected even though A answered last, and the editor page is shown with
        // the "order" source.
        QCOMPARE(state->selectedOrder->id, 3);
        QCOMPARE(state->orderSource, u"order"_s);
        QCOMPARE(state->page, ShellPage::OrderEditor);

        // An unknown id from the table plan.
        QSignalSpy notices(state, &HomeShellState::notice);
        // From here on, every /order.php request gets a 404 refusal.
        f.backend->on("GET", FakeBackend::api(u"/order.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Introuvable"_s}}, 404));
        // Id 99 is unknown, so one notice is emitted with the French not-found message.
        QCoro::waitFor(state->openOrderByIdInTestApp(99));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Commande introuvable."_s);

        // A deletion: gone from every list, the selection cleared, page 1.
        state->mobileMenuOpen = true;
        // Order 3 is the selected one, so its deletion also clears the selection.
        state->onOrderDeleted(3);
        QVERIFY(!state->selectedOrder);
        QCOMPARE(state->orders.size(), 2);
        QCOMPARE(state->page, ShellPage::Orders);
        QVERIFY(!state->mobileMenuOpen);

        // The open order deleted elsewhere (404 on its refresh) leaves too.
        state->selectedOrder = state->orders.at(0);
        QCoro::waitFor(state->refreshTestAppOrderFromApi(true));
        QVERIFY(!state->selectedOrder);
        QCOMPARE(state->orders.size(), 1);
    }

    void posPagesFollowTheLiveList()
    {
        // The POS pages are installed into the page table so the shell can build an OrdersTab for
        // the orders page.
        qvtInstallPosPages();
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1280, 800);
        shell.show();
        HomeShellState *state = shell.state();
        // This waits for the shell's first orders load.
        QTRY_VERIFY_WITH_TIMEOUT(!state->orders.isEmpty(), 5000);
        state->selectPage(ShellPage::Orders);
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<OrdersTab *>(shell.currentPage()), 5000);
        auto *tab = dynamic_cast<OrdersTab *>(shell.currentPage());
        // The model holds one row per order in the state.
        QTRY_COMPARE(tab->model()->rowCount(), int(state->orders.size()));

        // A changed order reaches the same page's model in place.
        QList<Order> next = state->orders;
        next[0].status = 7;
        state->orders = next;
        // emitChanged is what carries the replaced list to the shown page.
        state->emitChanged();
        QTRY_COMPARE(tab->model()->orderAt(0).status, qint64(7));
        // The same tab instance is still shown, so the model was updated in place rather than the
        // page being rebuilt.
        QCOMPARE(dynamic_cast<OrdersTab *>(shell.currentPage()), tab);

        // The editor answers the update gate.
        state->selectedOrder = next[0];
        state->selectPage(ShellPage::OrderEditor);
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<OrderLayoutLabPage *>(shell.currentPage()), 5000);
        auto *editor = dynamic_cast<OrderLayoutLabPage *>(shell.currentPage());
        QCOMPARE(editor->state()->order.id, next[0].id);
        // The restart gate is set once the editor is shown, and its answer matches the editor's
        // own.
        QVERIFY(state->orderEditorCanRestart);
        QCOMPARE(state->orderEditorCanRestart(), std::optional<bool>(editor->canRestartForDesktopUpdate()));
    }
};

// QTEST_MAIN supplies main, creating the application object that the widgets and event loop need,
// and runs each private slot as a test, with its _data rows where it has them.
QTEST_MAIN(TestLiveRefresh)
#include "tst_live_refresh.moc"
