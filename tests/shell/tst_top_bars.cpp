// The top bars: the new-order flow and its two backend operations, the
// detail titles and the back action, the user shown, the avatar's triple tap,
// one top-bar dialog at a time, and the bars on the screen.

#include "shell_fixture.h"

#include "frame/card_kit.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/host_channel_recorder.h"
#include "pos/mobile_api_client_pos.h"
#include "reports/mobile_api_client_dashboard.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell/top_bars.h"
#include "paint_checks.h"
#include "test_support.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a backend success body holding "ok" set to true beside the one given key, for example
// {"ok":true,"state":{"is_open":1}} for the cash-register query.
QJsonObject json(const QString &key, const QJsonValue &value)
{
    return QJsonObject{{u"ok"_s, true}, {key, value}};
}

// Builds a failure body with "ok" false and the given message. The rows below pair it with
// statuses 400, 409 or 500 to show which combinations of code and wording the shell turns into the
// closed-register warning.
QJsonObject refusal(const QString &message)
{
    return QJsonObject{{u"ok"_s, false}, {u"message"_s, message}};
}

// The notice the new-order flow is expected to raise whenever it decides the cash register is
// closed, whatever wording the backend used.
const QString caisseClosed = u"Vous devez d'abord ouvrir la caisse (ticket Z) avant de créer une commande."_s;

} // namespace

// Each test gets a fresh fixture through init and cleanup. The four fields below are what the fake
// backend answers for the cash-register query and the order creation, and a test sets them before
// calling startLoaded.
class TestTopBars : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Body and status returned for dashboard_caisse.php. The handler lambda reads them at request
    // time, so a change made after startLoaded still applies to later requests.
    QJsonObject caisseBody;
    int caisseStatus = 200;
    // Body and status returned for order_new.php. When the status is 200 and the body carries an
    // "order" object, the handler also prepends that order to the fixture's orders, so the shell's
    // reload of orders.php returns it.
    QJsonObject creationBody;
    int creationStatus = 200;

    // Registers both handlers before startState, so every request the state sends is answered by
    // them. It then waits up to five seconds until the orders have loaded, the dashboard is
    // present and the lock state is loaded, so each test starts from a settled shell.
    HomeShellState *startLoaded()
    {
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s),
                      [this](const FakeRequest &) { return FakeReply::json(caisseBody, caisseStatus); });
        f.backend->on("POST", FakeBackend::api(u"/order_new.php"_s), [this](const FakeRequest &) {
            // The created order joins the orders the backend serves.
            if (creationStatus == 200 && creationBody.value(u"order"_s).isObject())
                f.orders.prepend(creationBody.value(u"order"_s).toObject());
            return FakeReply::json(creationBody, creationStatus);
        });
        HomeShellState *state = f.startState();
        // QTRY_VERIFY_WITH_TIMEOUT returns from its enclosing function when the check fails, which
        // only works in a void function. Wrapping it in an immediately called void lambda lets
        // this pointer-returning helper use it.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state->ordersLoading && state->reports().dashboard && state->lock().lockStateLoaded, 5000); }();
        return state;
    }

private Q_SLOTS:
    // Resets the fixture and the default answers: the register is open (is_open 1), and the
    // creation succeeds with order 900 and a delivery quote whose fee is 2.5, both with status
    // 200.
    void init()
    {
        f.setUp();
        caisseBody = json(u"state"_s, QJsonObject{{u"is_open"_s, 1}});
        caisseStatus = 200;
        creationBody = QJsonObject{{u"ok"_s, true},
                                   {u"order"_s, shellSampleOrder(900)},
                                   {u"delivery_quote"_s, QJsonObject{{u"fee"_s, 2.5}}}};
        creationStatus = 200;
    }
    void cleanup() { f.tearDown(); }

    // Columns hold the register reply and its code, the creation reply and its code, the number of
    // order_new.php requests expected (0 when the flow stops at the register check), and the last
    // notice's text and tone as an int.
    void newOrderFlow_data()
    {
        QTest::addColumn<QJsonObject>("caisse");
        QTest::addColumn<int>("caisseCode");
        QTest::addColumn<QJsonObject>("creation");
        QTest::addColumn<int>("creationCode");
        QTest::addColumn<int>("creations");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("tone");

        const QJsonObject open = json(u"state"_s, QJsonObject{{u"is_open"_s, 1}});
        const QJsonObject created{{u"ok"_s, true}, {u"order"_s, shellSampleOrder(900)}};
        const int inferred = int(ShellNoticeTone::Inferred);
        const int warning = int(ShellNoticeTone::Warning);
        QTest::newRow("open") << open << 200 << created << 200 << 1 << u"Commande C900 créée."_s << inferred;
        QTest::newRow("open as text") << json(u"state"_s, QJsonObject{{u"is_open"_s, u"1"_s}}) << 200 << created
                                      << 200 << 1 << u"Commande C900 créée."_s << inferred;
        // An is_open of 0 or "0", a state that is not an object, or no state at all is read as
        // closed. Those rows expect no creation request and the closed-register warning.
        QTest::newRow("closed") << json(u"state"_s, QJsonObject{{u"is_open"_s, 0}}) << 200 << created << 200 << 0
                                << caisseClosed << warning;
        QTest::newRow("closed as text") << json(u"state"_s, QJsonObject{{u"is_open"_s, u"0"_s}}) << 200 << created
                                        << 200 << 0 << caisseClosed << warning;
        QTest::newRow("state not a map") << json(u"state"_s, u"open"_s) << 200 << created << 200 << 0 << caisseClosed
                                         << warning;
        QTest::newRow("no state") << QJsonObject{{u"ok"_s, true}} << 200 << created << 200 << 0 << caisseClosed
                                  << warning;
        // A 409 becomes the closed warning only when its message concerns the register. The next
        // row shows that any other 409 message is passed through unchanged with the inferred tone.
        QTest::newRow("409 about the cash register") << open << 200 << refusal(u"Caisse fermée."_s) << 409 << 1
                                                     << caisseClosed << warning;
        QTest::newRow("409 about something else") << open << 200 << refusal(u"Commande déjà en cours."_s) << 409 << 1
                                                  << u"Commande déjà en cours."_s << inferred;
        // A refused register query (400) whose message asks, in capitals, to open the register
        // also counts as closed, so no order is attempted.
        QTest::newRow("refused: open the register") << refusal(u"Merci d'OUVRIR LA CAISSE."_s) << 400 << created
                                                    << 200 << 0 << caisseClosed << warning;
        // The refusal comes from the creation request itself (one request is made), yet a message
        // about the Z ticket still maps to the closed warning.
        QTest::newRow("refused: Z ticket") << open << 200 << refusal(u"Ticket Z du jour manquant."_s) << 400 << 1
                                           << caisseClosed << warning;
        // A 500 that mentions "Caisse" keeps its own message and the inferred tone, so the mapping
        // depends on the status as well as the words.
        QTest::newRow("500 about the cash register") << open << 200 << refusal(u"Caisse indisponible."_s) << 500 << 1
                                                     << u"Caisse indisponible."_s << inferred;
    }

    // Runs one press of the header's new-order button against the row's replies. Every row must
    // finish with ok(), the busy flag cleared and exactly one register query. The notices, page
    // and selection then show whether an order was made.
    void newOrderFlow()
    {
        QFETCH(QJsonObject, caisse);
        QFETCH(int, caisseCode);
        QFETCH(QJsonObject, creation);
        QFETCH(int, creationCode);
        QFETCH(int, creations);
        QFETCH(QString, notice);
        QFETCH(int, tone);
        caisseBody = caisse;
        caisseStatus = caisseCode;
        creationBody = creation;
        creationStatus = creationCode;
        HomeShellState *state = startLoaded();
        const int pageBefore = state->page;
        // The spies are attached after startLoaded so that signals emitted during start-up are not
        // counted.
        QSignalSpy notices(state, &HomeShellState::notice);
        QSignalSpy changes(state, &HomeShellState::changed);

        QVERIFY(await(state->handleNewOrderFromHeader()).ok());
        QVERIFY(!state->newOrderBusy);
        QVERIFY(changes.size() >= 2); // set, then cleared
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard_caisse.php"_s)), 1);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/order_new.php"_s)), creations);
        QVERIFY(!notices.isEmpty());
        QCOMPARE(notices.last().at(0).toString(), notice);
        QCOMPARE(int(notices.last().at(1).value<ShellNoticeTone>()), tone);
        // Only the success rows carry a notice beginning "Commande C900". Those rows must open the
        // editor on order 900, place it first in the list and title the bar "#C900". All other
        // rows must leave the page as it was and must not select order 900.
        const bool made = notice.startsWith(u"Commande C900"_s);
        if (made) {
            QCOMPARE(state->page, ShellPage::OrderEditor);
            QVERIFY(state->selectedOrder && state->selectedOrder->id == 900);
            QCOMPARE(state->orders.first().id, 900);
            QCOMPARE(state->detailTopBarTitle(), std::optional<QString>(u"#C900"_s));
        } else {
            QCOMPARE(state->page, pageBefore);
            QVERIFY(!state->selectedOrder || state->selectedOrder->id != 900);
        }
    }

    void newOrderRequestsAndDoubleClick()
    {
        HomeShellState *state = startLoaded();
        // The support code asked at start-up must not fall among the requests below.
        QTRY_VERIFY_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(u"/support_code.php"_s)) == 1
                                     && !state->support().supportLoading,
                                 5000);
        // Later path checks start from this index, so only the requests made by the presses below
        // are examined.
        const qsizetype from = f.backend->requests().size();
        // Two presses at once: one query of the cash register, one order.
        bool first = false;
        // The first press is not awaited; QCoro::connect sets the flag when it finishes.
        // newOrderBusy must already be set on return, so the awaited second press adds no requests
        // of its own, as the counts of one below confirm.
        QCoro::connect(state->handleNewOrderFromHeader(), this, [&] { first = true; });
        QVERIFY(state->newOrderBusy);
        QVERIFY(await(state->handleNewOrderFromHeader()).ok());
        QTRY_VERIFY_WITH_TIMEOUT(first, 5000);
        QVERIFY(!state->newOrderBusy);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard_caisse.php"_s)), 1);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/order_new.php"_s)), 1);
        // After the order: the orders, the dashboard, then the order itself, silently.
        QStringList after;
        // Event polls and /ws/ traffic are left out, so the comparison sees only the requests the
        // new-order flow makes.
        for (const QString &path : f.pathsFrom(from)) {
            if (path != "/orders_events.php"_L1 && !path.startsWith("/ws/"_L1))
                after << path;
        }
        // Once the order is created, the shell reloads the orders, then the dashboard, and then
        // fetches the new order by itself; this exact order is expected.
        QCOMPARE(after, (QStringList{u"/dashboard_caisse.php"_s, u"/order_new.php"_s, u"/orders.php"_s,
                                     u"/dashboard.php"_s, u"/order.php"_s}));

        // Both requests carry the dashboard's service start.
        const QJsonObject caisse = f.backend->requestsTo(FakeBackend::api(u"/dashboard_caisse.php"_s)).first().json().toObject();
        // The register query sends action "state" with the dashboard's service start "05:00:00"
        // and the print capabilities. device_print_profile must be present and hold null.
        QCOMPARE(caisse.value(u"action"_s).toString(), u"state"_s);
        QCOMPARE(caisse.value(u"dbt_service"_s).toString(), u"05:00:00"_s);
        QCOMPARE(caisse.value(u"print_channel"_s).toInteger(), 1);
        QCOMPARE(caisse.value(u"supports_ip_print"_s), QJsonValue(true));
        QCOMPARE(caisse.value(u"supports_printer_directory"_s), QJsonValue(true));
        QVERIFY(caisse.contains(u"device_print_profile"_s) && caisse.value(u"device_print_profile"_s).isNull());
        const QJsonObject creation = f.backend->requestsTo(FakeBackend::api(u"/order_new.php"_s)).first().json().toObject();
        // The creation body holds only the service start. The reply's delivery_quote is then kept
        // on the client, here with a fee of 2.5.
        QCOMPARE(creation, (QJsonObject{{u"dbt_service"_s, u"05:00:00"_s}}));
        QCOMPARE(state->client()->deliveryQuote(), (QJsonObject{{u"fee"_s, 2.5}}));

        // Without the orders page, the button does nothing.
        state->permissionSession = f.session;
        state->permissionSession->permissions.insert(qvtPagePermissionKey(ShellPage::Orders), false);
        QVERIFY(!state->canOpenPage(ShellPage::Orders));
        // The call still returns ok(), but the register count stays at one, so the press is
        // dropped before any request is sent.
        QVERIFY(await(state->handleNewOrderFromHeader()).ok());
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard_caisse.php"_s)), 1);
    }

    // Calls the two client functions directly on a bare client, without a shell around it.
    void clientOperations()
    {
        QVTMobileApiClient *client = f.makeClient();
        f.backend->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s), FakeReply::json(json(u"message"_s, u"OK"_s)));
        f.backend->on("POST", FakeBackend::api(u"/order_new.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, shellSampleOrder(5)}}));
        // "reopen" is outside the accepted actions, so the call fails with "Action caisse
        // invalide." and sends nothing; the request count stays at 0.
        const auto refused = await(dashboardCaisseAction(*client, u"reopen"_s, u"04:00:00"_s));
        QVERIFY(refused.error);
        QCOMPARE(refused.error->message, u"Action caisse invalide."_s);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard_caisse.php"_s)), 0);
        // The action is trimmed and lower-cased (" Print_X " is sent as "print_x"). The blank
        // service start "  " is sent as "04:00:00".
        QVERIFY(await(dashboardCaisseAction(*client, u" Print_X "_s, u"  "_s)).ok());
        const QJsonObject body = f.backend->requestsTo(FakeBackend::api(u"/dashboard_caisse.php"_s)).last().json().toObject();
        QCOMPARE(body.value(u"action"_s).toString(), u"print_x"_s);
        QCOMPARE(body.value(u"dbt_service"_s).toString(), u"04:00:00"_s);

        // A reply without a delivery quote replaces the last one by an empty one.
        QCOMPARE(await(createNewOrder(*client, u""_s)).value->id, 5);
        QCOMPARE(f.backend->requestsTo(FakeBackend::api(u"/order_new.php"_s)).last().json().toObject(),
                 (QJsonObject{{u"dbt_service"_s, u"04:00:00"_s}}));
        QVERIFY(client->deliveryQuote().isEmpty());
        // The test owns this client and deletes it itself.
        delete client;
    }

    void detailTitle_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QJsonObject>("order"); // empty: none open
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("title"); // "-": none

        // These three orders each override one reference field: a reference that already starts
        // with "#", a padded reference_display, and a blank reference.
        QJsonObject hashed = shellSampleOrder(3);
        hashed.insert(u"reference"_s, u"#A12"_s);
        QJsonObject displayed = shellSampleOrder(4);
        displayed.insert(u"reference_display"_s, u" 47 "_s);
        QJsonObject blank = shellSampleOrder(5);
        blank.insert(u"reference"_s, u"  "_s);
        // Title rules shown by these rows: "#" is prefixed unless it is already there;
        // reference_display is trimmed and takes precedence; a blank reference gives "Commande";
        // with nothing selected, the first listed order (C1) is used.
        QTest::newRow("editor: # added") << 4 << shellSampleOrder(8) << QString() << QString() << u"#C8"_s;
        QTest::newRow("editor: # kept") << 4 << hashed << QString() << QString() << u"#A12"_s;
        QTest::newRow("editor: display reference") << 4 << displayed << QString() << QString() << u"#47"_s;
        QTest::newRow("editor: blank reference") << 4 << blank << QString() << QString() << u"Commande"_s;
        QTest::newRow("editor: first of the list") << 4 << QJsonObject() << QString() << QString() << u"#C1"_s;
        // Ticket and customer titles are trimmed, and a blank ticket title gives no title. The
        // last row shows that neither title is shown on a page other than its own.
        QTest::newRow("ticket open") << 2 << QJsonObject() << u" Ticket 12 "_s << QString() << u"Ticket 12"_s;
        QTest::newRow("ticket list") << 2 << QJsonObject() << u"  "_s << QString() << u"-"_s;
        QTest::newRow("customer open") << 26 << QJsonObject() << QString() << u"Léa Roux"_s << u"Léa Roux"_s;
        QTest::newRow("customer title elsewhere") << 1 << QJsonObject() << u"T"_s << u"Léa Roux"_s << u"-"_s;
    }

    // Builds a HomeShellState that is never started, with one listed order (C1). Page, selection
    // and the two detail titles are set by hand, so only detailTopBarTitle's own rules are
    // exercised.
    void detailTitle()
    {
        QFETCH(int, page);
        QFETCH(QJsonObject, order);
        QFETCH(QString, ticket);
        QFETCH(QString, client);
        QFETCH(QString, title);
        HomeShellConfig config;
        config.session = f.session;
        HomeShellState state(config);
        state.orders = {Order::fromApiJson(shellSampleOrder(1))};
        state.page = page;
        if (!order.isEmpty())
            state.selectedOrder = Order::fromApiJson(order);
        state.ticketDetailTitle = ticket;
        state.clientDetailTitle = client;
        QCOMPARE(state.detailTopBarTitle(), title == "-"_L1 ? std::nullopt : std::optional<QString>(title));
        // With the list emptied and nothing selected there is no first order to fall back on, so
        // the editor title must become "Commande".
        state.orders.clear();
        if (page == ShellPage::OrderEditor && order.isEmpty())
            QCOMPARE(state.detailTopBarTitle(), std::optional<QString>(u"Commande"_s));
    }

    // The source is trimmed and lower-cased before matching, so " Table " goes back to 24. Any
    // other source returns to 1. The multi-restaurant row returns to pageBeforeMultiRestaurant,
    // which the test sets to 7.
    void backTargets_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("target");
        QTest::newRow("editor from the table plan") << 4 << u" Table "_s << 24;
        QTest::newRow("editor from the orders") << 4 << u"order"_s << 1;
        QTest::newRow("editor from elsewhere") << 4 << u"preparation"_s << 1;
        QTest::newRow("multi-restaurant") << 35 << u"table"_s << 7;
    }

    // Every back must also close the mobile menu, whatever page it lands on.
    void backTargets()
    {
        QFETCH(int, page);
        QFETCH(QString, source);
        QFETCH(int, target);
        HomeShellState *state = startLoaded();
        state->page = page;
        state->orderSource = source;
        // Set for every row, though only the multi-restaurant row should read it.
        state->pageBeforeMultiRestaurant = 7;
        state->mobileMenuOpen = true;
        state->handleDetailTopBarBack();
        QCOMPARE(state->page, target);
        QVERIFY(!state->mobileMenuOpen);
    }

    // On the tickets page, back stays on the page, clears the ticket title and raises
    // ticketsViewVersion by exactly one, leaving no detail title.
    void backOnTicketsAndCustomers()
    {
        HomeShellState *state = startLoaded();
        state->page = ShellPage::Tickets;
        state->ticketDetailTitle = u"Ticket 12"_s;
        const int version = state->ticketsViewVersion;
        state->handleDetailTopBarBack();
        QCOMPARE(state->page, ShellPage::Tickets);
        QVERIFY(state->ticketDetailTitle.isEmpty());
        QCOMPARE(state->ticketsViewVersion, version + 1);
        QVERIFY(!state->detailTopBarTitle());

        // The customers page closes its own detail; without it the shell forgets the title.
        state->page = ShellPage::Clients;
        state->clientDetailTitle = u"Léa Roux"_s;
        // closeClientsDetail reports whether the page closed its own detail. When it returns true
        // the shell leaves the title alone; when it returns false the shell clears the title
        // itself. asked checks that the callback is consulted once per back.
        bool pageCloses = true;
        int asked = 0;
        state->closeClientsDetail = [&] {
            ++asked;
            return pageCloses;
        };
        state->handleDetailTopBarBack();
        QCOMPARE(asked, 1);
        QCOMPARE(state->clientDetailTitle, u"Léa Roux"_s); // the page's callback clears it
        pageCloses = false;
        state->handleDetailTopBarBack();
        QVERIFY(state->clientDetailTitle.isEmpty());

        // Elsewhere: the route on top is popped.
        int pops = 0;
        // On a page with no detail handling of its own, back must call popRoute exactly once.
        state->popRoute = [&] {
            ++pops;
            return true;
        };
        state->page = ShellPage::Dashboard;
        state->handleDetailTopBarBack();
        QCOMPARE(pops, 1);
    }

    // The trimmed first name is used first. Otherwise the name is the part of the e-mail before
    // "@", or the whole trimmed e-mail when it has no "@". A blank result gives "Utilisateur". The
    // initial is the name's first letter upper-cased, accents kept ("élodie" gives "É").
    void userShown_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("first name") << u" julie "_s << u"j@x.fr"_s << u"julie"_s << u"J"_s;
        QTest::newRow("e-mail before the at-sign") << u"  "_s << u"marc.dupont@x.fr"_s << u"marc.dupont"_s << u"M"_s;
        QTest::newRow("e-mail without at-sign") << QString() << u" élodie "_s << u"élodie"_s << u"É"_s;
        QTest::newRow("blank before the at-sign") << QString() << u"  @x.fr"_s << u"Utilisateur"_s << u"U"_s;
        QTest::newRow("nothing") << QString() << QString() << u"Utilisateur"_s << u"U"_s;
    }

    // The state is never started, so it has no dashboard and the avatar can have no image URL.
    void userShown()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        HomeShellConfig config;
        config.session.firstName = firstName;
        config.session.email = email;
        HomeShellState state(config);
        QCOMPARE(state.topBarUserName(), name);
        QCOMPARE(state.topBarAvatar(name).initial, initial);
        QVERIFY(state.topBarAvatar(name).imageUrl.isEmpty()); // no dashboard yet
    }

    // The avatar picture is the trimmed image_url of the dashboard's pointage_users entry whose id
    // equals the session's userId (3 here, not 5). When no entry matches, the URL is empty.
    void avatarPictureFromTheTimeClock()
    {
        HomeShellConfig config;
        config.session.userId = 3;
        HomeShellState state(config);
        QVTDashboardResult dashboard;
        QVTPointageUser other;
        other.id = 5;
        other.image_url = u"https://img.test/5.png"_s;
        QVTPointageUser me;
        me.id = 3;
        me.image_url = u" https://img.test/3.png "_s;
        dashboard.pointage_users = {other, me};
        state.reports().dashboard = dashboard;
        QCOMPARE(state.topBarAvatar(u"Ana"_s).imageUrl, u"https://img.test/3.png"_s);
        state.reports().dashboard->pointage_users = {other};
        QVERIFY(state.topBarAvatar(u"Ana"_s).imageUrl.isEmpty());
        // The default picture is a fixed path under the fake backend's origin.
        QCOMPARE(qvtTopBarDefaultPictureUrl(), f.backend->origin() + u"/shared_restaurants/images/product.png"_s);
    }

    // host.methods(channel) lists the calls made on the desktop-window channel, so the test can
    // count toggleFullscreen requests. A label placed beside the avatar provides a press outside
    // it.
    void avatarTripleTap()
    {
        QVTRecordingHostChannels host;
        const QString channel = QString::fromLatin1(kQvtDesktopWindowChannel);
        QWidget window;
        auto *avatar = new TopBarAvatar(QString(), u"J"_s, &window);
        auto *elsewhere = new QLabel(u"ailleurs"_s, &window);
        elsewhere->move(100, 0);
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TopBarAvatarState *taps = avatar->tapState();
        QVERIFY(taps);
        // A short delay so the test can wait for the reset after two taps; QTRY_COMPARE waits
        // until the count falls back to 0.
        taps->tapResetDelay = 40ms;

        // Two taps, a pause past the delay, two taps: nothing.
        QTest::mouseClick(avatar, Qt::LeftButton);
        QTest::mouseClick(avatar, Qt::LeftButton);
        QCOMPARE(taps->tapCount(), 2);
        QTRY_COMPARE(taps->tapCount(), 0);
        QTest::mouseClick(avatar, Qt::LeftButton);
        QTest::mouseClick(avatar, Qt::LeftButton);
        // Two taps, a reset, then two more taps never reach three in one window, so no call is
        // made.
        QVERIFY(host.methods(channel).isEmpty());
        // A press elsewhere starts again.
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        // A press anywhere other than the avatar resets the count at once, without waiting for the
        // delay.
        QCOMPARE(taps->tapCount(), 0);
        // Three quick taps: one toggle.
        taps->tapResetDelay = 5s;
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(avatar, Qt::LeftButton);
        QCOMPARE(host.methods(channel), QStringList{u"toggleFullscreen"_s});
        QCOMPARE(taps->tapCount(), 0);
        QVERIFY(!taps->resetPending());
        // A host without the method: logged, nothing else.
        host.defaultReply = QVTChannelReply::notImplemented();
        for (int i = 0; i < 3; ++i)
            taps->tap();
        QCOMPARE(host.methods(channel).size(), 2);
    }

    // transitionMs 0 makes routes open and close without animation. The first dialog is left open.
    // While topBarDialogOpen is set, a second request must return an empty result without running
    // its builder.
    void oneTopBarDialogAtATime()
    {
        DialogRoute::transitionMs = 0;
        HomeShellConfig config;
        config.session = f.session;
        HomeShellState state(config);
        QWidget window;
        window.resize(800, 600);
        window.show();
        state.dialogContext = &window;

        // The outer optional records whether the first dialog has finished; the inner one holds
        // the value it was closed with.
        std::optional<std::optional<QVariant>> first;
        QCoro::connect(state.showTopBarDialog([](DialogRoute *) { return new QLabel(u"A"_s); }, true), this,
                       [&](std::optional<QVariant> value) { first = value; });
        QVERIFY(state.topBarDialogOpen);
        int built = 0;
        const auto second = await(state.showTopBarDialog([&](DialogRoute *) {
            ++built;
            return new QLabel(u"B"_s);
        }));
        QVERIFY(second.ok() && !second.value->has_value());
        QCOMPARE(built, 0);
        QVERIFY(DialogRoute::current());
        // Popping the open route with 42 completes the first request with that value and clears
        // topBarDialogOpen.
        DialogRoute::current()->pop(QVariant(42));
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->value_or(QVariant()).toInt(), 42);
        QVERIFY(!state.topBarDialogOpen);

        // A failure while opening passes on, and the flag goes.
        const auto failed = await(state.showTopBarDialog([](DialogRoute *) -> QWidget * {
            throw QVTApiException(u"Contenu indisponible."_s);
        }));
        QVERIFY(failed.error);
        QVERIFY(!state.topBarDialogOpen);
        delete DialogRoute::current(); // the route the failed content left

        // A shell gone shows nothing.
        state.dispose();
        // After dispose, no builder runs and the result is empty, as in the busy case; built stays
        // 0.
        const auto gone = await(state.showTopBarDialog([&](DialogRoute *) {
            ++built;
            return new QLabel(u"C"_s);
        }));
        QVERIFY(gone.ok() && !gone.value->has_value());
        QCOMPARE(built, 0);
    }

    // Which controls appear depends on window size and on whether the platform has desktop
    // controls (Linux) or not (Android). A height of 500 gives the phone form even at a width of
    // 1300, hiding the orders shortcut and the user chip.
    void barsOnTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("desktopControls");
        QTest::addColumn<bool>("menuButton");
        QTest::addColumn<bool>("ordersShortcut");
        QTest::addColumn<bool>("chip");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<bool>("themeShortcut");
        QTest::newRow("narrow") << QSize(1000, 800) << true << true << true << true << true << false;
        QTest::newRow("wide beside the sidebar") << QSize(1300, 800) << true << false << true << true << true << false;
        QTest::newRow("wide and short: phone form") << QSize(1300, 500) << true << false << false << false << true
                                                    << false;
        QTest::newRow("wide without desktop controls") << QSize(1300, 800) << false << false << true << false << false
                                                       << true;
        QTest::newRow("phone without desktop controls") << QSize(900, 500) << false << true << false << false << false
                                                        << false;
    }

    void barsOnTheScreen()
    {
        QFETCH(QSize, size);
        QFETCH(bool, desktopControls);
        QFETCH(bool, menuButton);
        QFETCH(bool, ordersShortcut);
        QFETCH(bool, chip);
        QFETCH(bool, avatar);
        QFETCH(bool, themeShortcut);
        // The target platform is global state. The scope guard restores it even when a failing
        // check returns early.
        const TargetPlatform platform = qvtTargetPlatform();
        qvtSetTargetPlatform(desktopControls ? TargetPlatform::Linux : TargetPlatform::Android);
        auto restore = qScopeGuard([platform] { qvtSetTargetPlatform(platform); });
        HomeShellConfig config = f.shellConfig();
        config.session.firstName = u"Julie"_s;
        HomeShell shell(config);
        shell.resize(size);
        shell.show();
        // The top bar appears some time after show, so the test waits for it and then looks up the
        // other controls by object name.
        QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<ShellTopBar *>(u"shellTopBar"_s), 5000);
        const auto has = [&](const QString &name) { return shell.findChild<QWidget *>(name) != nullptr; };
        QTRY_COMPARE(has(u"shellMenuButton"_s), menuButton);
        QCOMPARE(has(u"topBarAction:Commandes"_s), ordersShortcut);
        QCOMPARE(has(u"top-bar-user"_s), chip);
        QCOMPARE(has(u"desktop-top-bar-avatar"_s), avatar);
        QCOMPARE(has(u"topBarAction:Mode sombre"_s) || has(u"topBarAction:Mode clair"_s), themeShortcut);
        QVERIFY(has(u"topBarAction:Calendrier"_s));
        QVERIFY(has(u"topBarNewOrder"_s));
        auto *bar = shell.findChild<ShellTopBar *>(u"shellTopBar"_s);
        // The new-order button must be filled on every bar except a HomeTopBar.
        QCOMPARE(shell.findChild<QVTNewOrderTopBarButton *>(u"topBarNewOrder"_s)->filled(),
                 !qobject_cast<HomeTopBar *>(bar));

        // The order editor turns the bar into a detail bar; its back goes to the orders.
        shell.state()->showOrderInCart(Order::fromApiJson(shellSampleOrder(2)));
        QTRY_VERIFY(has(u"shellBackButton"_s));
        auto *title = shell.findChild<TapWidget *>(u"shellTopBarTitle"_s);
        QVERIFY(title);
        QCOMPARE(title->accessibleName(), u"#C2"_s);
        // Tapping the title acts as back. From an editor opened this way it goes to the orders
        // page, and the back button then disappears.
        title->tap();
        QCOMPARE(shell.state()->page, ShellPage::Orders);
        QTRY_VERIFY(!has(u"shellBackButton"_s));
    }

    // Escape on the shell acts as the system back. From the multi-restaurant page it returns to
    // pageBeforeMultiRestaurant (Reports here).
    void systemBackOnTheMultiRestaurantPage()
    {
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1300, 800);
        shell.show();
        // Waits for the lock state to load before setting the page, so start-up does not change
        // the page afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(shell.state()->lock().lockStateLoaded, 5000);
        shell.state()->page = ShellPage::MultiRestaurant;
        shell.state()->pageBeforeMultiRestaurant = ShellPage::Reports;
        QTest::keyClick(&shell, Qt::Key_Escape);
        QCOMPARE(shell.state()->page, ShellPage::Reports);
    }

    // The filled new-order button reads as one on the bar in both themes.
    void filledNewOrderShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void filledNewOrderShowsInBothThemes()
    {
        QFETCH(int, mode);
        // The theme is global. The guard puts the dark theme back after each row, even when a
        // check fails.
        qvtApplyTheme(ThemeMode(mode));
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        QWidget bar;
        qvtFillWithThemeSurface(bar);
        bar.resize(120, 72);
        // A 38×38 filled button placed on a 72-pixel-high themed surface, so its visibility is
        // judged against that surface.
        auto *button = new QVTNewOrderTopBarButton({.filled = true}, &bar);
        button->setGeometry(20, 17, 38, 38);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QString why;
        // qvtFilledButtonShows writes the reason into why when the button does not read as filled,
        // and that reason becomes the failure message.
        QVERIFY2(qvtFilledButtonShows(button, &why), qPrintable(u"Nouvelle commande: "_s + why));
    }

    // The picture placeholders (the top bar's initial, a person's tile)
    // stand out from the theme's surface in both themes.
    void pictureStandInsShowInBothThemes_data() { filledNewOrderShowsInBothThemes_data(); }
    void pictureStandInsShowInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        QWidget bar;
        qvtFillWithThemeSurface(bar);
        bar.resize(140, 72);
        // An address that names no picture: nothing is fetched.
        auto *initial = new TopBarAvatar(u"sans-image"_s, u"HL"_s, &bar);
        initial->move(20, 17);
        auto *person = new PersonAvatar(QString(), &bar);
        person->move(80, 16);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Each placeholder must reach a contrast of at least 4.5 against the theme's surface. The
        // failure message names the widget's class and the measured value.
        for (const QWidget *avatar : {static_cast<QWidget *>(initial), static_cast<QWidget *>(person)}) {
            const double contrast = qvtBestContrastShown(avatar, qvtThemeAt(&bar).surface);
            QVERIFY2(contrast >= 4.5, qPrintable(QString::fromLatin1(avatar->metaObject()->className()) + u": "_s + QString::number(contrast)));
        }
    }
};

// QTEST_MAIN supplies main and runs every private slot in order, calling init before each test and
// cleanup after it.
QTEST_MAIN(TestTopBars)
#include "tst_top_bars.moc"
