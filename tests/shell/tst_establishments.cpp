// The shell and the account's establishments: the list and the page it
// offers, opening another establishment (a new shell) or the same one, the
// registration of a further establishment, and the page inside the shell.

#include "shell_fixture.h"

#include "client/session_storage.h"
#include "frame/app_navigator.h"
#include "frame/register_account_page.h"
#include "frame/tap_widget.h"
#include "shell/home_shell.h"
#include "shell/multi_restaurant_tab.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"
#include "shell/shell_settings_pages.h"
#include "settings/settings_business_tab.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one entry of the establishments list as the multi_restaurant route returns it; `ready` is
// taken as any JSON value so the rows can send it as a bool, as the text "1" or as the number 1.
QJsonObject establishment(qint64 id, const QJsonValue &ready)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, u"Resto %1"_s.arg(id)}, {u"ready"_s, ready}};
}

// Records one call of the state's `replaceShell` hook, so a test can check the configuration a new
// shell would get without a shell being built.
struct ShellReplacement
{
    HomeShellConfig config;
    bool allRoutes = false;
};

} // namespace

// Each test runs on a fresh fixture; GET multi_restaurant.php is answered from `listReply` or
// `summaryReply`, which a test may edit between loads because the route reads them on every
// request.
class TestEstablishments : public QObject
{
    Q_OBJECT
    ShellFixture f;
    QJsonObject listReply;
    QJsonObject summaryReply;
    // Counts only the list requests, not the summary ones; the check on it shows when the shell
    // reloads the list.
    int listCount = 0;

private Q_SLOTS:
    // The route is registered after `setUp`, which starts a new backend, so it lives on the
    // backend the state will use. By default the list allows adding, is empty and has no
    // `can_view` key.
    void init()
    {
        f.setUp();
        listCount = 0;
        listReply = QJsonObject{{u"ok"_s, true}, {u"can_add"_s, true}, {u"establishments"_s, QJsonArray()}};
        summaryReply = QJsonObject{{u"ok"_s, true}, {u"establishments"_s, QJsonArray()}};
        f.backend->on("GET", FakeBackend::api(u"/multi_restaurant.php"_s), [this](const FakeRequest &r) {
            // A `view=summary` query gets the summary; any other GET is the list.
            if (r.queryValue(u"view"_s) == u"summary")
                return FakeReply::json(summaryReply);
            ++listCount;
            return FakeReply::json(listReply);
        });
    }

    void cleanup() { f.tearDown(); }

    // `canView` left Undefined means the `can_view` key is not sent at all. Rows where it is sent
    // show that it overrides the ready count both ways: false hides two ready establishments, true
    // offers the page with none.
    void listDecidesThePage_data()
    {
        QTest::addColumn<QJsonValue>("canView");
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<bool>("offered");
        const QJsonArray twoReady{establishment(1, true), establishment(2, true)};
        QTest::newRow("may not view, two ready") << QJsonValue(false) << twoReady << false;
        QTest::newRow("two ready") << QJsonValue(QJsonValue::Undefined) << twoReady << true;
        // Three entries, one not ready and one not even an object: only one ready establishment,
        // so the page is not offered.
        QTest::newRow("one ready")
            << QJsonValue(QJsonValue::Undefined)
            << QJsonArray{establishment(1, true), establishment(2, false), u"bruit"_s} << false;
        QTest::newRow("may view, none") << QJsonValue(true) << QJsonArray() << true;
        QTest::newRow("ready as text and number")
            << QJsonValue(QJsonValue::Undefined) << QJsonArray{establishment(1, u"1"_s), establishment(2, 1)} << true;
    }

    void listDecidesThePage()
    {
        QFETCH(QJsonValue, canView);
        QFETCH(QJsonArray, list);
        QFETCH(bool, offered);
        listReply.insert(u"establishments"_s, list);
        // Only a defined value is sent, so `canViewEstablishments` has a value exactly when the
        // row sets one.
        if (!canView.isUndefined())
            listReply.insert(u"can_view"_s, canView);
        HomeShellState *state = f.startState();
        QVERIFY(await(state->establishments().loadEstablishments()).ok());
        QVERIFY(state->establishments().canAddEstablishment);
        QCOMPARE(state->establishments().canViewEstablishments.has_value(), !canView.isUndefined());
        // The list keeps only object entries. With "one ready" the three entries give 2 (the text
        // "bruit" is dropped); the other rows send 0 or 2 objects.
        QCOMPARE(state->establishments().establishments.size(), std::min<qsizetype>(list.size(), 2));
        QCOMPARE(state->hasMultipleReadyEstablishments(), offered);
        QCOMPARE(state->canOpenPage(ShellPage::MultiRestaurant), offered);

        // The button's action: page 35, or the first allowed page without the right.
        state->selectPage(ShellPage::Orders);
        // Opened beforehand so the check below shows that `openMultiRestaurant` closes the mobile
        // menu.
        state->mobileMenuOpen = true;
        state->establishments().openMultiRestaurant();
        // Whether or not the page opens, the page left is remembered as the one to come back to.
        QCOMPARE(state->page, offered ? ShellPage::MultiRestaurant : state->firstAllowedPage());
        QCOMPARE(state->pageBeforeMultiRestaurant, ShellPage::Orders);
        QVERIFY(!state->mobileMenuOpen);

        // A failed reload keeps the list.
        f.backend->on("GET", FakeBackend::api(u"/multi_restaurant.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Panne."_s}}, 500));
        // A 500 reply still counts as a finished load and leaves the earlier list in place, so
        // `offered` is unchanged.
        QVERIFY(await(state->establishments().loadEstablishments()).ok());
        QCOMPARE(state->hasMultipleReadyEstablishments(), offered);
    }

    void openingAnEstablishment()
    {
        HomeShellState *state = f.startState();
        QList<ShellReplacement> replaced;
        // The hook replaces building a real shell; the test only collects what would be handed
        // over.
        state->replaceShell = [&replaced](HomeShellConfig config, bool allRoutes) {
            replaced.append({std::move(config), allRoutes});
        };
        // Locked first, so the later check shows that opening another establishment unlocks the
        // app.
        QVERIFY(await(QVTAppLockStorage::setLocked(true)).ok());

        // The shell's own establishment: the dashboard, nothing replaced.
        QVTMobileSession same = f.session;
        // Same entreprise (7) with only the token changed: the shell treats it as its own
        // establishment and just goes to the dashboard.
        same.token = u"tok-bis"_s;
        state->selectPage(ShellPage::Orders);
        state->mobileMenuOpen = true;
        QVERIFY(await(state->establishments().openEstablishment(same)).ok());
        QCOMPARE(state->page, ShellPage::Dashboard);
        QVERIFY(!state->mobileMenuOpen);
        QVERIFY(replaced.isEmpty());

        // Another one: stored, unlocked, and a new shell on a new client.
        QVTMobileSession other;
        other.token = u"tok-9"_s;
        other.entreprise = 9;
        other.firstName = u"Camille"_s;
        // Set so the check further down shows that switching establishment stops the realtime loop
        // of the old shell.
        state->realtimeActive = true;
        QVERIFY(await(state->establishments().openEstablishment(other)).ok());
        QCOMPARE(replaced.size(), 1);
        const ShellReplacement &next = replaced.first();
        QVERIFY(next.allRoutes);
        // The new shell gets a client of its own on the same backend, with the new token and
        // entreprise.
        QVERIFY(next.config.client && next.config.client != state->client());
        QCOMPARE(next.config.client->baseUrl(), state->client()->baseUrl());
        QCOMPARE(next.config.client->token(), u"tok-9"_s);
        QCOMPARE(next.config.client->entreprise(), 9);
        QCOMPARE(next.config.session, other);
        QVERIFY(!next.config.showStartupOverlay);
        QVERIFY(!state->realtimeActive);
        // The new session is stored with the current base URL, so a later start resumes on
        // establishment 9.
        const auto stored = await(QVTMobileSessionStorage::load());
        QVERIFY(stored.ok() && stored.value->has_value());
        QCOMPARE((*stored.value)->session.entreprise, 9);
        QCOMPARE((*stored.value)->baseUrl, state->client()->baseUrl());
        const auto locked = await(QVTAppLockStorage::isLocked());
        QVERIFY(locked.ok());
        QVERIFY(!*locked.value);
        QCOMPARE(state->client()->entreprise(), 7); // the old client keeps its identity
    }

    void resumingAnUnfinishedRegistration()
    {
        HomeShellState *state = f.startState();
        QList<ShellReplacement> replaced;
        state->replaceShell = [&replaced](HomeShellConfig config, bool allRoutes) {
            replaced.append({std::move(config), allRoutes});
        };
        QSignalSpy notices(state, &HomeShellState::notice);
        // A refusal with a message: the message is emitted as a Danger notice, no shell replaces
        // this one, and the call itself still ends normally.
        f.backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Établissement introuvable."_s}}, 404));
        QVERIFY(await(state->establishments().resumeEstablishmentOnboarding(9)).ok());
        QVERIFY(replaced.isEmpty());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Établissement introuvable."_s);
        QCOMPARE(notices.at(0).at(1).value<ShellNoticeTone>(), ShellNoticeTone::Danger);

        // Only the exact body {action: switch, entreprise: 9} gets a token; anything else gets
        // 400, so the replacement below also proves what was posted.
        f.backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s), [](const FakeRequest &r) {
            if (r.json().toObject() != QJsonObject{{u"action"_s, u"switch"_s}, {u"entreprise"_s, 9}})
                return FakeReply::json(QJsonObject{{u"ok"_s, false}}, 400);
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"token"_s, u"tok-9"_s},
                                               {u"user"_s, QJsonObject{{u"id"_s, 3}, {u"entreprise"_s, 9}}}});
        });
        QVERIFY(await(state->establishments().resumeEstablishmentOnboarding(9)).ok());
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced.first().config.session.entreprise, 9);
    }

    void registrationAbandoned()
    {
        HomeShellState *state = f.startState();
        AppNavigator navigator;
        auto *root = new QWidget;
        navigator.push(root);
        state->dialogContext = root;
        // Waits for the list load of the start, so later counts come only from the registration
        // flow.
        QTRY_COMPARE(listCount, 1);

        // The task is started but not awaited; the page is already pushed when the call returns,
        // as the depth of 2 shows.
        QCoro::Task<> shown = state->establishments().openEstablishmentRegistration(u"admin@exemple.fr"_s);
        QCOMPARE(navigator.depth(), 2);
        auto *page = qobject_cast<RegisterAccountPage *>(navigator.top());
        QVERIFY(page);
        QCOMPARE(page->state()->adminEmail(), u"admin@exemple.fr"_s);
        // No reload while the registration page is open.
        QCOMPARE(listCount, 1);

        // Going back finishes the task; the list is then read once more and the page is popped.
        page->state()->back(); // leaves the screen
        QVERIFY(await(std::move(shown)).ok());
        QCOMPARE(listCount, 2);
        QCOMPARE(navigator.depth(), 1);
    }

    // The business settings page follows the shell's reloaded establishments
    // while the form keeps what was typed.
    void businessPageFollowsTheEstablishments_data()
    {
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("renamed") << true;
        QTest::newRow("add action taken back") << false;
    }
    void businessPageFollowsTheEstablishments()
    {
        QFETCH(bool, canAdd);
        // The ticket editor is replaced by a plain label so the business page builds without a
        // real editor.
        SettingsBusinessTab::ticketEditorFactory() = [](QVTMobileApiClient *, QWidget *parent) -> QWidget * {
            return new QLabel(u"éditeur"_s, parent);
        };
        f.backend->on("GET", FakeBackend::api(u"/settings.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                  {u"business"_s, QJsonObject{{u"nom"_s, u"Chez Lou"_s}}},
                                                  {u"is_admin"_s, false}}));
        // One establishment that is not ready, so the page starts with its resume control; after
        // the reload it is ready and that control goes away.
        listReply.insert(u"establishments"_s, QJsonArray{establishment(1, false)});
        HomeShellState *state = f.startState();
        QTRY_COMPARE(state->establishments().establishments.size(), 1);
        qvtInstallSettingsPages(); // after the start: no print agent in this test
        QWidget window;
        window.resize(1300, 900);
        std::unique_ptr<QWidget> page(qvtBuildShellPage(*state, ShellPage::Business, &window));
        auto *tab = qobject_cast<SettingsBusinessTab *>(page.get());
        QVERIFY(tab);
        page->resize(window.size());
        window.show();
        // Looked up anew each time because the card bodies can be rebuilt when the page follows
        // the shell.
        const auto nameField = [tab]() -> QLineEdit * {
            QWidget *info = tab->cardBody(u"Informations"_s);
            return info ? info->findChild<QLineEdit *>() : nullptr;
        };
        const auto texts = [tab](const QString &title) {
            QStringList out;
            if (QWidget *body = tab->cardBody(title))
                for (const QLabel *l : body->findChildren<QLabel *>())
                    out << l->text();
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(nameField() && nameField()->text() == u"Chez Lou"_s, 5000);
        QVERIFY(texts(u"Ajouter un établissement"_s).contains(u"Resto 1"_s));
        // Text typed before the reload; it must still be in the field after the page follows the
        // new list.
        QTest::keyClicks(nameField(), u" bis"_s);

        QJsonObject renamed = establishment(1, true);
        renamed.insert(u"name"_s, u"Lou Gare"_s);
        listReply.insert(u"establishments"_s, QJsonArray{renamed});
        listReply.insert(u"can_add"_s, canAdd);
        QVERIFY(await(state->establishments().loadEstablishments()).ok());
        // Called by hand here, since the page was built directly rather than by a shell.
        dynamic_cast<QVTShellPage *>(page.get())->shellChanged();
        if (canAdd) {
            QTRY_VERIFY(texts(u"Ajouter un établissement"_s).contains(u"Lou Gare"_s));
            QTRY_VERIFY(!tab->findChild<QWidget *>(u"businessResumeOnboarding"_s)); // now ready
        } else {
            // With adding taken back, the whole card is gone, not just emptied.
            QTRY_VERIFY(!tab->cardTitles().contains(u"Ajouter un établissement"_s));
        }
        QTRY_COMPARE(nameField()->text(), u"Chez Lou bis"_s);
        QCOMPARE(state->establishments().canAddEstablishment, canAdd);
        page.reset();
        HomeShellState::printAgentFactory() = {};
    }

    void thePageInTheShell()
    {
        qvtInstallMultiRestaurantPage();
        FakeWebSocketChannel ws(*f.backend);
        // The socket channel accepts only the session token, so both sockets must carry it.
        ws.setExpectedToken(f.session.token);
        listReply.insert(u"can_view"_s, true);
        // Two establishments in the summary, of which 8 has realtime off: only one page socket is
        // expected.
        summaryReply.insert(u"establishments"_s,
                            QJsonArray{QJsonObject{{u"id"_s, 7}, {u"name"_s, u"Ici"_s}},
                                       QJsonObject{{u"id"_s, 8}, {u"name"_s, u"Là-bas"_s}, {u"realtime"_s, false}}});
        // A switch to this shell's establishment returns the same token and entreprise 7, so a tap
        // on it keeps the shell.
        f.backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s), [this](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"token"_s, f.session.token},
                                               {u"user"_s, QJsonObject{{u"entreprise"_s, 7}}}});
        });
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1300, 800);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->hasMultipleReadyEstablishments(), 5000);
        // Sockets of the page: the shell's own orders socket aside.
        const auto watches = [&ws, state] { return ws.clientCount() - (state->client()->ordersSocketOpen() ? 1 : 0); };
        // Upgrade requests whose query has no `with_items` are counted as the page's own.
        const auto watchUpgrades = [&ws] {
            int n = 0;
            for (const FakeRequest &r : ws.upgrades())
                n += !r.rawQuery.contains(u"with_items"_s);
            return n;
        };
        // Raw queries of the summary requests in the order they came, to check which period each
        // one asked for.
        const auto summaries = [this] {
            QStringList out;
            for (const FakeRequest &r : f.backend->requestsTo(FakeBackend::api(u"/multi_restaurant.php"_s)))
                if (r.queryValue(u"view"_s) == u"summary")
                    out << r.rawQuery;
            return out;
        };

        state->establishments().openMultiRestaurant();
        QTRY_VERIFY(qobject_cast<MultiRestaurantTab *>(shell.currentPage()));
        QPointer<MultiRestaurantTab> first = qobject_cast<MultiRestaurantTab *>(shell.currentPage());
        // The first summary is asked for with no period.
        QTRY_COMPARE(summaries(), QStringList{u"view=summary"_s});
        QTRY_COMPARE_WITH_TIMEOUT(watches(), 1, 15000); // establishment 8 has no stream
        // The shell's own socket may still be opening when the page's is
        // counted: wait for the page's own request too.
        QTRY_COMPARE_WITH_TIMEOUT(watchUpgrades(), 1, 15000);

        // Another period: a fresh page asks for it at once.
        state->multiRestaurantPeriod = QVTEstablishmentsPeriod{u"2026-02-01"_s, u"2026-02-07"_s};
        Q_EMIT state->changed();
        QTRY_VERIFY(!first);
        QTRY_COMPARE(summaries().size(), 2);
        QCOMPARE(summaries().last(), u"view=summary&start=2026-02-01&end=2026-02-07"_s);
        QTRY_COMPARE_WITH_TIMEOUT(watchUpgrades(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(watches(), 1, 15000);

        // A tap on the shell's own establishment: the dashboard, the same shell.
        auto *tab = qobject_cast<MultiRestaurantTab *>(shell.currentPage());
        QTRY_COMPARE(tab->cards().size(), 2);
        // The first card is establishment 7, the shell's own.
        static_cast<TapWidget *>(tab->cards().first())->tap();
        QTRY_COMPARE(state->page, ShellPage::Dashboard);
        // The same state object shows the shell was not replaced.
        QCOMPARE(shell.state(), state);
        // Leaving the page closes its streams.
        QTRY_COMPARE_WITH_TIMEOUT(watches(), 0, 15000);
    }
};

QTEST_MAIN(TestEstablishments)
#include "tst_establishments.moc"
