// Virtual restaurants: the record, the four requests, the dialog (load,
// panels, banner, pause and play) and the shell's opening and background sync.

#include "shell_fixture.h"

#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "reports/connect_restaurants_banner.h"
#include "shell/mobile_api_client_virtual_restaurants.h"
#include "shell/page_table.h"
#include "shell/virtual_restaurant.h"
#include "shell/virtual_restaurants_dialog.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

// Lets the two enums be test-data columns and the values stored by QTEST and QVariant.
Q_DECLARE_METATYPE(VirtualRestaurantRowAction)
Q_DECLARE_METATYPE(QVTNoticeTone)

namespace {

// Builds a list item with the fixed id 1 and the name "Chez " plus the uuid, together with the
// given platform, status label and action.
QJsonObject brand(const QString &uuid, const QString &platform, const QString &status, const QString &action)
{
    return QJsonObject{{u"id"_s, 1}, {u"uuid"_s, uuid}, {u"platform"_s, platform}, {u"name"_s, QString(u"Chez "_s + uuid)},
                       {u"status_label"_s, status}, {u"action"_s, action}};
}

// One captured notice. An empty tone means the state left the tone to be inferred from the
// message's words.
struct Notice
{
    QString message;
    std::optional<QVTNoticeTone> tone;
};

} // namespace

// Each test gets a fresh fixture and a shown host window. The fields below decide what the fake
// backend answers on virtual_restaurants.php, where GET lists the restaurants and POST either
// syncs or changes a restaurant's state.
class TestVirtualRestaurants : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Items served by the GET handler. When useListReply is set, listReply is sent as it is
    // instead, which allows error statuses and extra keys.
    QJsonArray items;
    FakeReply listReply;
    bool useListReply = false;
    // POSTs whose action is "sync" get syncReply; every other POST gets toggleReply.
    QJsonObject syncReply;
    FakeReply toggleReply;
    // Host window for dialogs. cleanup resets it only after all routes are closed.
    std::unique_ptr<QWidget> window;

    QString listPath() const { return FakeBackend::api(u"/virtual_restaurants.php"_s); }
    // Counts the POST requests to the endpoint; lists() then counts the GETs as the rest.
    int posts() const
    {
        int n = 0;
        for (const FakeRequest &r : f.backend->requestsTo(listPath()))
            n += r.method == "POST" ? 1 : 0;
        return n;
    }
    int lists() const { return f.backend->countTo(listPath()) - posts(); }

    // Each client is parented to the test object, so tests can pass it on without deleting it.
    QVTMobileApiClient *client()
    {
        auto *c = f.makeClient();
        c->setParent(this);
        return c;
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        DialogRoute::transitionMs = 0;
        items = {};
        useListReply = false;
        syncReply = QJsonObject{{u"ok"_s, true}, {u"changed"_s, 0}};
        toggleReply = FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Restaurant mis en pause."_s}});
        // Both handlers read the fields at request time, so a test can change the answers after
        // init has registered them.
        f.backend->on("GET", listPath(), [this](const FakeRequest &) {
            if (useListReply)
                return listReply;
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"items"_s, items}});
        });
        f.backend->on("POST", listPath(), [this](const FakeRequest &r) {
            if (r.json().toObject().value(u"action"_s) == u"sync"_s)
                return FakeReply::json(syncReply);
            return toggleReply;
        });
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        window->show();
    }
    // Pops every route left open. A route that is still current after its pop and the event
    // processing is deleted by hand, so the loop always moves on.
    void cleanup()
    {
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QCoreApplication::processEvents();
            if (DialogRoute::current() == route)
                delete route;
        }
        window.reset();
        f.tearDown();
    }

    // The platform falls back to "marque" and is lower-cased and cut to a known name ("Deliveroo
    // FR" gives "deliveroo"); anything else, "type" included, gives "uber". A blank uuid falls
    // back to brand_uuid or uuid_restaurant_uber, trimmed. The status label falls back to
    // "status", then "Statut inconnu".
    void recordReadsItsKeyFallbacks_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("statusLabel");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<VirtualRestaurantRowAction>("action");

        QTest::newRow("marque Deliveroo, status En ligne")
            << QJsonObject{{u"marque"_s, u"Deliveroo"_s}, {u"uuid"_s, u" "_s}, {u"brand_uuid"_s, u" b1 "_s},
                           {u"status"_s, u"En ligne"_s}, {u"action"_s, u"PAUSE"_s}}
            << u"deliveroo"_s << u"b1"_s << u"En ligne"_s << KitColor::green << qvtAlpha(KitColor::green, 0.1)
            << VirtualRestaurantRowAction::Pause;
        QTest::newRow("no platform, no status, empty action")
            << QJsonObject{{u"uuid"_s, u"u2"_s}, {u"status_label"_s, u""_s}, {u"action"_s, u""_s}}
            << u"uber"_s << u"u2"_s << u"Statut inconnu"_s << KitColor::navy << KitColor::paleFill
            << VirtualRestaurantRowAction::None;
        QTest::newRow("platform text with more words, paused")
            << QJsonObject{{u"platform"_s, u"Deliveroo FR"_s}, {u"uuid_restaurant_uber"_s, u"u3"_s},
                           {u"status_label"_s, u"Restaurant en PAUSE"_s}, {u"action"_s, u" play "_s}}
            << u"deliveroo"_s << u"u3"_s << u"Restaurant en PAUSE"_s << KitColor::red << qvtAlpha(KitColor::red, 0.1)
            << VirtualRestaurantRowAction::Play;
        QTest::newRow("unknown platform and action")
            << QJsonObject{{u"platform"_s, u"glovo"_s}, {u"type"_s, u"deliveroo"_s}, {u"uuid"_s, u"u4"_s},
                           {u"action"_s, u"stop"_s}}
            << u"uber"_s << u"u4"_s << u"Statut inconnu"_s << KitColor::navy << KitColor::paleFill
            << VirtualRestaurantRowAction::None;
    }
    void recordReadsItsKeyFallbacks()
    {
        QFETCH(QJsonObject, json);
        const QVTVirtualRestaurant r = QVTVirtualRestaurant::fromApiJson(json);
        QTEST(r.platform, "platform");
        QTEST(r.uuid, "uuid");
        QTEST(r.statusLabel, "statusLabel");
        QTEST(VirtualRestaurantsDialogState::toneColor(r), "accent");
        QTEST(VirtualRestaurantsDialogState::toneBg(r), "background");
        // The state is built from an empty config; only its colour and action helpers, and toggle
        // on rows without an action, are used.
        VirtualRestaurantsDialogState state({});
        QTEST(state.rowAction(r), "action");
        // A row without a pause or play action cannot be toggled: nothing is sent.
        if (state.rowAction(r) == VirtualRestaurantRowAction::None) {
            QVERIFY(await(state.toggle(r)).ok());
            QCOMPARE(posts(), 0);
        }
    }

    void clientSendsTheFourRequests()
    {
        QVTMobileApiClient *c = client();
        // The string in the middle is not an object and must be skipped, leaving two records.
        // token_error is trimmed.
        items = {brand(u"u1"_s, u"uber"_s, u"En ligne"_s, u"pause"_s), u"pas un objet"_s,
                 brand(u"u2"_s, u"deliveroo"_s, u"En pause"_s, u"play"_s)};
        useListReply = true;
        listReply = FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"items"_s, items}, {u"token_error"_s, u" Jeton expiré "_s}});
        const auto status = await(fetchVirtualRestaurantsStatus(*c));
        QVERIFY(status.ok());
        QCOMPARE(status.value->items.size(), 2);
        QCOMPARE(status.value->items.at(1).platform, u"deliveroo"_s);
        QCOMPARE(status.value->tokenError, u"Jeton expiré"_s);
        const FakeRequest list = f.backend->requests().last();
        QCOMPARE(list.method, QByteArray("GET"));
        // The list is fetched with GET and the query action=list. fetchVirtualRestaurants returns
        // the same two records without the token error.
        QCOMPARE(list.rawQuery, u"action=list"_s);
        const auto only = await(fetchVirtualRestaurants(*c));
        QVERIFY(only.ok());
        QCOMPARE(only.value->size(), 2);

        // The sync POST body is just {"action":"sync"}, and the reply object comes back as it is,
        // changed 3 included.
        syncReply = QJsonObject{{u"ok"_s, true}, {u"changed"_s, 3}};
        const auto synced = await(syncVirtualRestaurants(*c));
        QVERIFY(synced.ok());
        QCOMPARE(synced.value->value(u"changed"_s).toInt(), 3);
        QCOMPARE(f.backend->requests().last().json().toObject(), (QJsonObject{{u"action"_s, u"sync"_s}}));

        // The action, platform and uuid are trimmed and lower-cased, and the platform is sent
        // under the key "marque".
        const auto set = await(setVirtualRestaurantState(*c, u" Pause "_s, u" Deliveroo "_s, u" u2 "_s));
        QVERIFY(set.ok());
        QCOMPARE(set.value->value(u"message"_s).toString(), u"Restaurant mis en pause."_s);
        QCOMPARE(f.backend->requests().last().json().toObject(),
                 (QJsonObject{{u"action"_s, u"pause"_s}, {u"uuid"_s, u"u2"_s}, {u"marque"_s, u"deliveroo"_s}}));
    }

    // A blank uuid, an action other than pause or play, or a null action each fail with
    // "Paramètres restaurant invalides." before any request is sent.
    void stateChangeIsCheckedBeforeSending_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("blank uuid") << u"pause"_s << u"  "_s;
        QTest::newRow("other action") << u"stop"_s << u"u1"_s;
        QTest::newRow("no action") << QString() << u"u1"_s;
    }
    void stateChangeIsCheckedBeforeSending()
    {
        QFETCH(QString, action);
        QFETCH(QString, uuid);
        const auto set = await(setVirtualRestaurantState(*client(), action, u"uber"_s, uuid));
        QVERIFY(set.error);
        QCOMPARE(set.error->message, u"Paramètres restaurant invalides."_s);
        QCOMPARE(f.backend->requests().size(), 0);
    }

    void toggleNoticeTone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVTNoticeTone>("tone");
        // After play, a message saying "en ligne", in any case, gives success. After play, "fermé"
        // or "hors connexion" gives danger. After pause, a message about the pause is danger; any
        // other message, "fermé" included, gives warning.
        QTest::newRow("online, any case") << u"play"_s << u" Restaurant EN LIGNE "_s << QVTNoticeTone::success;
        QTest::newRow("paused") << u"pause"_s << u"Restaurant mis en pause."_s << QVTNoticeTone::danger;
        QTest::newRow("play, closed") << u"play"_s << u"Le restaurant est FERMÉ."_s << QVTNoticeTone::danger;
        QTest::newRow("play, offline") << u"play"_s << u"Tablette hors connexion"_s << QVTNoticeTone::danger;
        QTest::newRow("pause, closed") << u"pause"_s << u"Le restaurant est fermé."_s << QVTNoticeTone::warning;
        QTest::newRow("default message") << u"pause"_s << u"Mise à jour effectuée."_s << QVTNoticeTone::warning;
    }
    void toggleNoticeTone()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        QTEST(virtualRestaurantToggleNoticeTone(action, message), "tone");
    }

    // A refused list shows only its message. An empty list shows the connect banner. Rows are
    // shown even beside a token error, which hides the banner.
    void dialogShowsWhatTheListGave_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("tokenError");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("banner");

        QTest::newRow("refused") << 500 << QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Service indisponible."_s}}
                                 << u"Service indisponible."_s << QString() << 0 << false;
        QTest::newRow("empty list") << 200 << QJsonObject{{u"ok"_s, true}, {u"items"_s, QJsonArray()}} << QString()
                                    << QString() << 0 << true;
        QTest::newRow("rows under the token problem")
            << 200
            << QJsonObject{{u"ok"_s, true},
                           {u"items"_s, QJsonArray{brand(u"u1"_s, u"uber"_s, u"En ligne"_s, u"pause"_s),
                                                  brand(u"u2"_s, u"deliveroo"_s, u"En pause"_s, u""_s)}},
                           {u"token_error"_s, u"Reconnectez votre compte Uber Eats."_s}}
            << QString() << u"Reconnectez votre compte Uber Eats."_s << 2 << false;
    }
    void dialogShowsWhatTheListGave()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        useListReply = true;
        listReply = FakeReply::json(reply, status);
        // Building the dialog starts the load at once, so loading is already set and its indicator
        // is present before the reply arrives.
        VirtualRestaurantsDialog dialog({.client = client()});
        VirtualRestaurantsDialogState *state = dialog.state();
        QVERIFY(state->loading);
        QVERIFY(dialog.findChild<QWidget *>(u"virtualRestaurantsLoading"_s));
        QTRY_VERIFY(!state->loading);
        QTEST(state->error, "error");
        QTEST(state->tokenError, "tokenError");
        QCoreApplication::processEvents(); // the previous content goes with deleteLater
        // Counts the children with that object name that are visible relative to the dialog, so
        // hidden leftovers are not counted.
        const auto visible = [&dialog](const QString &name) {
            int n = 0;
            for (QWidget *w : dialog.findChildren<QWidget *>(name))
                n += w->isVisibleTo(&dialog) ? 1 : 0;
            return n;
        };
        QTEST(visible(u"virtualRestaurantRow"_s), "rows");
        QFETCH(QString, error);
        QFETCH(QString, tokenError);
        QCOMPARE(visible(u"virtualRestaurantsError"_s), error.isEmpty() ? 0 : 1);
        QCOMPARE(visible(u"virtualRestaurantsTokenError"_s), tokenError.isEmpty() ? 0 : 1);
        QFETCH(bool, banner);
        // The dialog was given no way to reach the integrations page, so the banner has no tap
        // action and no close button.
        auto *shown = dialog.findChild<QVTConnectRestaurantsBanner *>();
        QCOMPARE(shown != nullptr && shown->isVisibleTo(&dialog), banner);
        if (shown) {
            QCOMPARE(shown->props().title, u"Connectez vos restaurants"_s);
            QVERIFY(!shown->hasTapAction()); // no way to connect was given
            QVERIFY(!shown->findChild<QWidget *>(u"connectRestaurantsBannerClose"_s));
        }
        // A row without action shows the inert symbol.
        if (state->items.size() == 2) {
            const auto buttons = dialog.findChildren<TapWidget *>(u"virtualRestaurantAction"_s);
            QCOMPARE(buttons.size(), 2);
            QVERIFY(buttons.at(0)->hasTapAction());
            QVERIFY(!buttons.at(1)->hasTapAction());
        }
    }

    // A 150 ms delay keeps the first toggle running while a second one is attempted. busyUuid is
    // set at once and marks only that row as Busy. The other row keeps its Play action, but the
    // second toggle is ignored.
    void toggleRunsOneAtATimeThenReloadsQuietly()
    {
        items = {brand(u"u1"_s, u"uber"_s, u"En ligne"_s, u"pause"_s),
                 brand(u"u2"_s, u"deliveroo"_s, u"En pause"_s, u"play"_s)};
        toggleReply.withDelay(150);
        int changes = 0;
        // onChanged throws to show that a failure there does not disturb the toggle: it is still
        // called once and the notice still appears.
        VirtualRestaurantsDialogState state({.client = client(), .onChanged = [&changes]() -> QCoro::Task<> {
                                                 ++changes;
                                                 throw QVTApiException(u"ignorée"_s);
                                                 co_return;
                                             }});
        QList<Notice> notices;
        connect(&state, &VirtualRestaurantsDialogState::notice, this,
                [&notices](const QString &m, std::optional<QVTNoticeTone> t) { notices.append({m, t}); });
        QVERIFY(await(state.load()).ok());
        QCOMPARE(state.items.size(), 2);
        bool loaderSeen = false;
        // loaderSeen records whether loading was ever true during a change after the toggle. The
        // reload after the toggle must not show the loader.
        connect(&state, &VirtualRestaurantsDialogState::changed, this, [&] { loaderSeen |= state.loading; });

        qvtLaunch(state.toggle(state.items.at(0)), "Restaurant virtuel");
        QCOMPARE(state.busyUuid, u"u1"_s);
        QCOMPARE(state.rowAction(state.items.at(0)), VirtualRestaurantRowAction::Busy);
        QCOMPARE(state.rowAction(state.items.at(1)), VirtualRestaurantRowAction::Play);
        QVERIFY(await(state.toggle(state.items.at(1))).ok()); // ignored while one runs
        QTRY_VERIFY(state.busyUuid.isEmpty());

        QCOMPARE(posts(), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).message, u"Restaurant mis en pause."_s);
        QCOMPARE(notices.at(0).tone, std::optional(QVTNoticeTone::danger));
        QCOMPARE(changes, 1);
        // Two GETs: the load above and the reload after the toggle.
        QCOMPARE(lists(), 2);
        QVERIFY(!loaderSeen);
    }

    void toggleRefusalsBecomeNotices_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("message");
        // An empty uuid is refused on the client with no POST; a valid uuid reaches the backend,
        // which answers 404.
        QTest::newRow("client check") << QString() << 0 << u"Paramètres restaurant invalides."_s;
        QTest::newRow("backend") << u"u1"_s << 1 << u"Restaurant introuvable."_s;
    }
    // Both refusals become one notice with no tone, onChanged is not called, and busyUuid is
    // cleared.
    void toggleRefusalsBecomeNotices()
    {
        QFETCH(QString, uuid);
        toggleReply = FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Restaurant introuvable."_s}}, 404);
        int changes = 0;
        VirtualRestaurantsDialogState state({.client = client(), .onChanged = [&changes]() -> QCoro::Task<> {
                                                 ++changes;
                                                 co_return;
                                             }});
        QList<Notice> notices;
        connect(&state, &VirtualRestaurantsDialogState::notice, this,
                [&notices](const QString &m, std::optional<QVTNoticeTone> t) { notices.append({m, t}); });
        QJsonObject json = brand(uuid, u"uber"_s, u"En ligne"_s, u"pause"_s);
        QVERIFY(await(state.toggle(QVTVirtualRestaurant::fromApiJson(json))).ok());
        QTEST(posts(), "posts");
        QCOMPARE(notices.size(), 1);
        QTEST(notices.at(0).message, "message");
        QVERIFY(!notices.at(0).tone); // inferred from its words
        QCOMPARE(changes, 0);
        QVERIFY(state.busyUuid.isEmpty());
    }

    void modalLeadsToIntegrationsOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void modalLeadsToIntegrationsOnlyWhenAllowed()
    {
        QFETCH(bool, allowed);
        // Only page_integrations changes between the rows; module_virtual_restaurants stays true,
        // so the modal can always open.
        f.session.permissions = {{u"page_integrations"_s, allowed}, {u"module_virtual_restaurants"_s, true}};
        HomeShellState *state = f.startState();
        QVERIFY(state->virtualRestaurants().canOpenVirtualRestaurants());
        state->dialogContext = window.get();
        int pops = 0;
        // isTopRoute becomes true once one pop has happened, so leaving for integrations should
        // pop exactly once.
        state->isTopRoute = [&pops] { return pops >= 1; };
        state->popRoute = [&pops] {
            ++pops;
            return true;
        };
        const int pageBefore = state->page;
        bool done = false;
        // An immediately called coroutine lambda opens the modal in the background and sets the
        // flag when it returns. The state and flag are passed as parameters rather than captured,
        // because the temporary lambda object, and so its captures, is gone once the coroutine
        // suspends.
        [](HomeShellState *s, bool *flag) -> QCoro::Task<> {
            co_await s->virtualRestaurants().openVirtualRestaurantsModal();
            *flag = true;
        }(state, &done);
        QVERIFY(state->topBarDialogOpen);
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        auto *dialog = qobject_cast<VirtualRestaurantsDialog *>(route->content());
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->state()->loading);
        QCoreApplication::processEvents();
        auto *banner = dialog->findChild<QVTConnectRestaurantsBanner *>();
        QVERIFY(banner);
        // The banner can be tapped only when the integrations page is allowed. Tapping it closes
        // the dialog and moves to that page; without permission the route is popped and the page
        // stays the same.
        QCOMPARE(banner->hasTapAction(), allowed);
        if (allowed)
            banner->tap();
        else
            route->pop();
        QTRY_VERIFY(done);
        QVERIFY(!state->topBarDialogOpen);
        QCOMPARE(state->page, allowed ? ShellPage::Integrations : pageBefore);
        QCOMPARE(pops, allowed ? 1 : 0);
        QCOMPARE(state->mobileMenuOpen, false);
    }

    void backgroundSyncWaitsThenRepeats()
    {
        HomeShellConfig config = f.shellConfig();
        f.state = new HomeShellState(config);
        // The first sync waits 60 ms and later ones repeat every 40 ms, so the test runs in well
        // under a second.
        f.state->virtualRestaurants().virtualRestaurantsSyncDelay = 60ms;
        f.state->virtualRestaurants().virtualRestaurantsSyncPeriod = 40ms;
        f.state->start();
        f.state->virtualRestaurants().startVirtualRestaurantsSync(); // a second start changes nothing
        QVERIFY(f.state->virtualRestaurants().virtualRestaurantsSyncStarted);
        // No sync is sent at start and no timer exists yet. The timer appears only after the first
        // delayed sync, with the 40 ms period.
        QCOMPARE(posts(), 0);
        QVERIFY(!f.state->virtualRestaurants().virtualRestaurantsSyncTimer);
        QTRY_COMPARE(posts(), 1);
        QTRY_VERIFY(f.state->virtualRestaurants().virtualRestaurantsSyncTimer);
        QCOMPARE(f.state->virtualRestaurants().virtualRestaurantsSyncTimer->interval(), 40);
        QTRY_VERIFY(posts() >= 3);
        // dispose must remove the repeating timer.
        f.state->dispose();
        QVERIFY(!f.state->virtualRestaurants().virtualRestaurantsSyncTimer);
    }

    void syncRefreshesTheDashboardOnlyWhenSomethingChanged_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<bool>("backgroundBusy");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("nothing changed") << 0 << false << 0;
        QTest::newRow("two changed") << 2 << false << 1;
        QTest::newRow("a background refresh runs") << 2 << true << 0;
    }
    // A sync reporting changes refreshes the dashboard once, unless a background refresh is
    // already running. backgroundDashboardRefreshBusy itself is left as it was.
    void syncRefreshesTheDashboardOnlyWhenSomethingChanged()
    {
        QFETCH(int, changed);
        QFETCH(bool, backgroundBusy);
        HomeShellState *state = f.startState();
        QTRY_VERIFY(state->reports().dashboard.has_value());
        const QString dashboard = FakeBackend::api(u"/dashboard.php"_s);
        const int before = f.backend->countTo(dashboard);
        syncReply = QJsonObject{{u"ok"_s, true}, {u"changed"_s, changed}};
        state->backgroundDashboardRefreshBusy = backgroundBusy;
        // Exactly one sync POST is sent, and the busy flag is cleared afterwards.
        QVERIFY(await(state->virtualRestaurants().syncVirtualRestaurantsSilently()).ok());
        QCOMPARE(posts(), 1);
        QTEST(f.backend->countTo(dashboard) - before, "refreshes");
        QVERIFY(!state->virtualRestaurants().virtualRestaurantsSyncBusy);
        QCOMPARE(state->backgroundDashboardRefreshBusy, backgroundBusy);

        // A failing sync stays silent and frees the flag.
        syncReply = QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé."_s}};
        QSignalSpy notices(state, &HomeShellState::notice);
        QVERIFY(await(state->virtualRestaurants().syncVirtualRestaurantsSilently()).ok());
        QCOMPARE(notices.size(), 0);
        QVERIFY(!state->virtualRestaurants().virtualRestaurantsSyncBusy);
    }
};

QTEST_MAIN(TestVirtualRestaurants)
#include "tst_virtual_restaurants.moc"
