// The theme switched while a settings, people or places page holds something
// not saved yet (a ticked box, typed text, a chosen product or room, a code
// asked for, a write on its way): the shell keeps the page, which comes in
// the new palette with all of it, and a save afterwards sends it.

#include "backoffice/client_crm_detail_page.h"
#include "backoffice/clients_crm_tab.h"
#include "backoffice/crm_blocks.h"
#include "backoffice/loyalty_tab.h"
#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_tab.h"
#include "frame/settings_controls.h"
#include "frame/sign_in_kit.h"
#include "frame/theme.h"
#include "settings/settings_permissions_tab.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/multi_restaurant_tab.h"
#include "shell/page_table.h"
#include "shell_fixture.h"
#include "test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The visible one of the widgets of that name and type under root.
template <typename W>
W *shown(QWidget *root, const QString &name = {})
{
    // A null root gives null, so callers can pass a page() lambda before that page is current.
    // Only visible widgets count, and the first one in findChildren order wins; an empty name
    // matches every widget of type W. When none is visible the result is null, even if hidden
    // matches exist.
    if (!root)
        return nullptr;
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// Each test starts from a fresh fixture in the dark theme and ends by going back to dark before
// teardown, so a test that stops in light cannot leave the next one in it. The tests then switch
// to light and check that the same page object is still current.
class TestThemeKeepsSettings : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // A shell on the fake backend showing the page.
    std::unique_ptr<HomeShell> openOn(int page, QSize size = {1440, 900})
    {
        // The shell is built from the fixture's config, so it talks to the fake backend set up
        // before this call.
        auto shell = std::make_unique<HomeShell>(f.shellConfig());
        shell->resize(size);
        shell->show();
        shell->activateWindow();
        // The raw pointer goes into the wait lambda, since the unique_ptr itself is moved out on
        // return.
        HomeShell *raw = shell.get();
        (void)QTest::qWaitForWindowActive(raw); // the focus checks look for themselves
        // The page is selected only once lockStateLoaded is true. If that does not happen within
        // 5000 ms, the result is nullptr, the local unique_ptr destroys the shell, and callers
        // fail on QVERIFY(shell).
        if (!QTest::qWaitFor([raw] { return raw->state()->lock().lockStateLoaded; }, 5000))
            return nullptr;
        raw->state()->selectPage(page);
        return shell;
    }

    // The bodies posted to the endpoint, those of one action when given.
    QList<QJsonObject> postsTo(const QString &endpoint, const QString &action = {}) const
    {
        // Only POST requests count. With an empty action every POST body is returned, which is how
        // the loyalty test counts its single write. Otherwise the body's "action" must match, as
        // with "permissions_save".
        QList<QJsonObject> out;
        for (const FakeRequest &r : f.backend->requestsTo(endpoint)) {
            const QJsonObject body = r.json().toObject();
            if (r.method == "POST" && (action.isEmpty() || body.value(u"action"_s).toString() == action))
                out << body;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fade length is static and set once for the whole run, so table plan boards appear
        // without waiting for an animation.
        qvtInstallHomeShell();
        TablePlanDrawing::fadeMs = 0;
    }
    void init()
    {
        f.setUp();
        // Dark is applied before each test, so every qvtApplyTheme(ThemeMode::Light) in the tests
        // is a real change of palette.
        qvtApplyTheme(ThemeMode::Dark);
    }
    void cleanup()
    {
        qvtApplyTheme(ThemeMode::Dark);
        f.tearDown();
    }

    // A box unticked in a long grid scrolled to its end: the same page, the
    // box still unticked in a grid built in the light palette at the same
    // place, and the save sends it.
    void permissionsMatrixStays()
    {
        const QString endpoint = FakeBackend::api(u"/settings.php"_s);
        QJsonObject pages;
        // Zero-padded keys give 40 pages, page_00 to page_39 (i = 7 gives "page_07"). That is
        // enough rows to scroll in a 700-pixel-high window.
        for (int i = 0; i < 40; ++i)
            pages.insert(u"page_%1"_s.arg(i, 2, 10, QChar(u'0')), u"Page %1"_s.arg(i));
        QJsonObject record = qvtQuotedJson("{'ok': true, 'can_edit': true,"
                                           " 'modules': {'module_order_delete': 'Supprimer une commande'},"
                                           " 'roles': {'1': 'Admin', '3': 'Employé'}, 'matrix': {}}");
        record.insert(u"pages"_s, pages);
        // The GET handler answers only the permissions_get action and sends 404 for any other.
        f.backend->on("GET", endpoint, [record](const FakeRequest &r) {
            if (r.queryValue(u"action"_s) == u"permissions_get")
                return FakeReply::json(record);
            return FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Inconnu.'}"), 404);
        });
        // The save answer echoes the stored record with the posted matrix in place of the empty
        // one, so the page gets back what it sent.
        f.backend->on("POST", endpoint, [record](const FakeRequest &r) {
            if (r.json().toObject().value(u"action"_s) != u"permissions_save"_s)
                return FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Inconnu.'}"), 404);
            QJsonObject stored = record;
            stored.insert(u"matrix"_s, r.json().toObject().value(u"matrix"_s));
            return FakeReply::json(stored);
        });
        // The window is shorter than usual so the permissions grid overflows and its scroll bar
        // gets a maximum above zero.
        const auto shell = openOn(ShellPage::Permissions, {1440, 700});
        QVERIFY(shell);
        const auto page = [&shell] { return qobject_cast<SettingsPermissionsTab *>(shell->currentPage()); };
        // A cell is found by the visible check box whose "role" property is "3" and whose
        // "permission" property is the page key. It is looked up again on each call because the
        // boxes are rebuilt on the switch.
        const auto cell = [&page](const QString &key) -> QCheckBox * {
            for (QCheckBox *box : page() ? page()->findChildren<QCheckBox *>(u"permissionCheck"_s) : QList<QCheckBox *>())
                if (box->isVisible() && box->property("role") == u"3"_s && box->property("permission") == key)
                    return box;
            return nullptr;
        };
        // The scroll bar is fetched through page() each time for the same reason: after the switch
        // it belongs to a new scroll area.
        const auto bar = [&page] {
            auto *scroll = shown<QScrollArea>(page(), u"permissionsScroll"_s);
            return scroll ? scroll->verticalScrollBar() : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(cell(u"page_39"_s), 5000);
        QTRY_VERIFY(bar() && bar()->maximum() > 0);
        bar()->setValue(bar()->maximum());
        const int place = bar()->value();
        // With an empty matrix in the record, role 3's box for page_39 starts ticked. The click
        // below turns it off.
        QVERIFY(cell(u"page_39"_s)->isChecked());
        cell(u"page_39"_s)->click();
        QTRY_VERIFY(cell(u"page_39"_s) && !cell(u"page_39"_s)->isChecked());
        QTRY_COMPARE(bar()->value(), place); // a tick keeps the place too

        QPointer<SettingsPermissionsTab> before = page();
        // A QPointer to the old box becomes null once that widget is deleted, which shows the grid
        // was rebuilt and not just restyled.
        QPointer<QCheckBox> oldCell = cell(u"page_39"_s);
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(page(), before.data());
        QTRY_VERIFY(!oldCell);
        QTRY_VERIFY(cell(u"page_39"_s));
        QVERIFY(!cell(u"page_39"_s)->isChecked());
        // The unticked value is checked in the page state as well as on the new widget. The new
        // box is built from that state.
        QVERIFY(!page()->state()->isChecked(u"3"_s, u"page_39"_s));
        QVERIFY(cell(u"page_38"_s)->isChecked());
        QTRY_COMPARE(bar()->value(), place);
        auto *label = shown<QLabel>(page(), u"permissionsLabel"_s);
        QVERIFY(label);
        // After the switch qvtTheme() is the light palette, so the label's style sheet must name
        // its muted text colour in #AARRGGBB form.
        QVERIFY2(label->styleSheet().contains(qvtTheme().textMuted.name(QColor::HexArgb)),
                 qPrintable(label->styleSheet()));

        auto *save = shown<SettingsSaveButton>(page(), u"permissionsSavePages"_s);
        QVERIFY(save);
        save->button()->tap();
        QTRY_COMPARE(postsTo(endpoint, u"permissions_save"_s).size(), 1);
        // Only the changed cell is sent: role 3 with page_39 false. No other cell appears in the
        // matrix.
        QCOMPARE(postsTo(endpoint, u"permissions_save"_s).last().value(u"matrix"_s).toObject(),
                 qvtQuotedJson("{'3': {'page_39': false}}"));
    }

    // Points typed and a product chosen for a reward: both stay in a form
    // built again; a reward sent just before the switch lands in the kept page.
    void loyaltyFormStays()
    {
        const QString endpoint = FakeBackend::api(u"/loyalty.php"_s);
        const QJsonArray articles{QJsonObject{{u"id"_s, 5}, {u"name"_s, u"Café"_s}, {u"price"_s, 2.5}},
                                  QJsonObject{{u"id"_s, 6}, {u"name"_s, u"Thé"_s}, {u"price"_s, 3}}};
        // The shared reward list lets the GET and POST handlers see the same rewards. The first
        // POST adds a reward with id 100, always tied to the article at index 1 (id 6).
        auto rewards = std::make_shared<QJsonArray>();
        const auto config = [articles, rewards] {
            return QJsonObject{{u"ok"_s, true}, {u"articles"_s, articles}, {u"rewards"_s, *rewards}};
        };
        f.backend->on("GET", endpoint, [config](const FakeRequest &) { return FakeReply::json(config()); });
        f.backend->on("POST", endpoint, [config, rewards, articles](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            rewards->append(QJsonObject{{u"id"_s, 100 + rewards->size()},
                                        {u"points_required"_s, body.value(u"points_required"_s)},
                                        {u"article"_s, articles.at(1)}});
            // The 150 ms delay keeps the write in flight long enough for the second theme switch
            // to come before its answer.
            return FakeReply::json(config()).withDelay(150);
        });
        const auto shell = openOn(ShellPage::Loyalty);
        QVERIFY(shell);
        const auto page = [&shell] { return qobject_cast<LoyaltyTab *>(shell->currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(page() && page()->pointsField() && page()->pointsField()->isVisible(), 5000);
        // The article is chosen through the state, not the select widget. The test then checks
        // that the rebuilt select shows it.
        page()->state()->selectArticle(6);
        page()->pointsField()->editor()->setFocus();
        QTest::keyClicks(page()->pointsField()->editor(), u"120"_s);

        // Focus is recorded before the switch and checked after it only if it was held, since the
        // window may not have become active.
        const bool focused = page()->pointsField()->editor()->hasFocus();
        QPointer<LoyaltyTab> before = page();
        QPointer<QWidget> oldField = page()->pointsField();
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(page(), before.data());
        // The points field must be a different widget after the switch while keeping the typed
        // "120".
        QVERIFY(page()->pointsField() != oldField.data());
        QTRY_VERIFY(!oldField);
        QTRY_VERIFY(page()->pointsField()->isVisible());
        QCOMPARE(page()->pointsField()->text(), u"120"_s);
        QCOMPARE(page()->state()->pointsText, u"120"_s);
        if (focused)
            QTRY_VERIFY(page()->pointsField()->editor()->hasFocus());
        auto *select = shown<CrmSelect>(page());
        QVERIFY(select);
        QCOMPARE(select->shownText(), u"Thé"_s);

        // Sent, then the theme switches back before the answer.
        page()->addButton()->tap();
        QTRY_COMPARE(postsTo(endpoint).size(), 1);
        QCOMPARE(postsTo(endpoint).last().value(u"article_id"_s).toInteger(), 6);
        QCOMPARE(postsTo(endpoint).last().value(u"points_required"_s).toInteger(), 120);
        // writesInFlight() is checked before switching back to dark, so the answer arrives on a
        // page rebuilt after the write was sent.
        QVERIFY(page()->state()->writesInFlight() > 0);
        qvtApplyTheme(ThemeMode::Dark);
        QCOMPARE(page(), before.data());
        QTRY_COMPARE(page()->state()->config.rewards.size(), 1);
        QTRY_VERIFY(shown<LoyaltyRewardRow>(page()->rewardsList()));
        // Once the reward is added, the points field is expected to be empty.
        QCOMPARE(page()->pointsField()->text(), QString());
    }

    // A customer's city typed and not saved: the open customer stays, its
    // form built again in the new palette with the city, and the save sends it.
    void customerEditsStay()
    {
        const QString detailPath = FakeBackend::api(u"/customer_detail.php"_s);
        // The customer list holds one customer, id 8, so the first tile opens that customer.
        f.backend->on("GET", FakeBackend::api(u"/customers.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'max_spent': 90, 'customers': ["
                                                    "{'id': 8, 'first_name': 'Léa', 'last_name': 'Roux',"
                                                    " 'orders': 1, 'spent': 90}]}")));
        const QJsonObject detail = qvtQuotedJson("{'ok': true, 'customer': {'id': 8, 'first_name': 'Léa',"
                                                 " 'last_name': 'Roux', 'city': 'Nantes'}, 'points': 20, 'history': []}");
        // GET and POST on the detail path both return the same record with the old city. The test
        // then reads the typed city from the request, not from the answer.
        f.backend->on("GET", detailPath, FakeReply::json(detail));
        f.backend->on("POST", detailPath, FakeReply::json(detail));
        const auto shell = openOn(ShellPage::Clients);
        QVERIFY(shell);
        const auto tab = [&shell] { return qobject_cast<ClientsCrmTab *>(shell->currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->tileGrid() && !tab()->tileGrid()->items().isEmpty(), 5000);
        static_cast<ClientCrmTile *>(tab()->tileGrid()->items().first())->tap();
        // The field is reached through the tab and its detail page on each call, since the field
        // widget is replaced by the switch.
        const auto city = [&tab]() -> CrmTextField * {
            ClientCrmDetailPage *detailPage = tab() ? tab()->detailPage() : nullptr;
            return detailPage ? detailPage->fieldWidget(CrmField::City) : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(city() && city()->isVisible(), 5000);
        QCOMPARE(city()->text(), u"Nantes"_s);
        // Selecting all first makes the typed text replace the loaded city instead of being added
        // to it.
        city()->editor()->selectAll();
        QTest::keyClicks(city()->editor(), u"Lyon"_s);
        QCOMPARE(tab()->detailPage()->state()->field(CrmField::City), u"Lyon"_s);

        QPointer<ClientsCrmTab> before = tab();
        QPointer<ClientCrmDetailPage> detailBefore = tab()->detailPage();
        QPointer<QWidget> oldCity = city();
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), before.data());
        QCOMPARE(tab()->detailPage(), detailBefore.data());
        QTRY_VERIFY(!oldCity);
        QTRY_VERIFY(city() && city()->isVisible());
        QCOMPARE(city()->text(), u"Lyon"_s);
        QCOMPARE(tab()->detailPage()->state()->field(CrmField::City), u"Lyon"_s);
        // The detail title kept in the shell state must survive the switch too.
        QCOMPARE(shell->state()->clientDetailTitle, u"Léa Roux"_s);

        tab()->detailPage()->saveButton()->tap();
        // The wait ends only when the newest request to the detail path is a POST. The city is
        // read as a form value of that request.
        QTRY_VERIFY(!f.backend->requestsTo(detailPath).isEmpty()
                    && f.backend->requestsTo(detailPath).last().method == "POST");
        QCOMPARE(f.backend->requestsTo(detailPath).last().formValue(u"city"_s), u"Lyon"_s);
        QTRY_VERIFY(!tab()->detailPage()->state()->saving);

        // Saved: nothing more to keep, and the back arrow still leads to the
        // list, built in the light palette.
        shell->state()->handleDetailTopBarBack();
        QTRY_VERIFY(tab() && !tab()->detailPage() && tab()->tileGrid() && tab()->tileGrid()->isVisible());
    }

    // The room chosen on the table plan stays chosen on a board built again.
    void tablePlanRoomStays()
    {
        // Zone 1 holds table 5 and zone 2 holds tables 6 and 7. The board shows 1 tile for the
        // first zone and 2 after the second zone is chosen.
        f.backend->onAjax(
            "GET", u"ajax_table_plan_get.php"_s,
            FakeReply::json(qvtQuotedJson(
                "{'ok':true,'revision':2,'zones':[{'id':1,'name':'Salle'},{'id':2,'name':'Terrasse'}],'tables':["
                "{'id':5,'zone_id':1,'table_number':'5','pos_x':20,'pos_y':20},"
                "{'id':6,'zone_id':2,'table_number':'6','pos_x':20,'pos_y':20},"
                "{'id':7,'zone_id':2,'table_number':'7','pos_x':160,'pos_y':20}]}")));
        const auto shell = openOn(ShellPage::TablePlan);
        QVERIFY(shell);
        const auto tab = [&shell] { return qobject_cast<TablePlanTab *>(shell->currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->board() && tab()->board()->tiles().size() == 1, 5000);
        QTRY_VERIFY(tab()->zoneButtons()->buttons().size() == 2 && tab()->zoneButtons()->isVisible());
        // The button at index 1 is zone 2. The click goes through the mouse so the button's own
        // handler sets selectedZoneId.
        QTest::mouseClick(tab()->zoneButtons()->buttons().at(1), Qt::LeftButton);
        QCOMPARE(tab()->state()->selectedZoneId, qint64(2));
        QCOMPARE(tab()->board()->tiles().size(), 2);

        QPointer<TablePlanTab> before = tab();
        QPointer<TablePlanBoard> oldBoard = tab()->board();
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), before.data());
        QTRY_VERIFY(!oldBoard);
        QCOMPARE(tab()->state()->selectedZoneId, qint64(2));
        // The tab must still show the plan after the switch.
        QCOMPARE(tab()->shows(), TablePlanTab::Shows::Plan);
        QTRY_VERIFY(tab()->board()->isVisible());
        QCOMPARE(tab()->board()->tiles().size(), 2);
        QCOMPARE(tab()->board()->tiles().first().table.zoneId, qint64(2));
        QCOMPARE(tab()->zoneButtons()->selectedZoneId(), qint64(2));
        QVERIFY(tab()->zoneButtons()->buttons().at(1)->isChecked());
    }

    // A code asked for by e-mail and typed: the card stays at its second
    // step with the code, and "Confirmer" sends it.
    void verificationCodeStays()
    {
        const QString endpoint = FakeBackend::api(u"/multi_restaurant.php"_s);
        f.backend->on("GET", endpoint, [](const FakeRequest &r) {
            if (r.queryValue(u"view"_s) == u"summary")
                return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                   {u"establishments"_s, QJsonArray()},
                                                   {u"verification_required"_s, true}});
            // The list that offers the page.
            return FakeReply::json(
                QJsonObject{{u"ok"_s, true}, {u"can_view"_s, true}, {u"establishments"_s, QJsonArray()}});
        });
        f.backend->on("POST", endpoint, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        // The shell opens on Orders first, and the multi-restaurant page is selected only once the
        // shell allows it.
        const auto shell = openOn(ShellPage::Orders);
        QVERIFY(shell);
        QTRY_VERIFY_WITH_TIMEOUT(shell->state()->canOpenPage(ShellPage::MultiRestaurant), 5000);
        shell->state()->selectPage(ShellPage::MultiRestaurant);
        const auto tab = [&shell] { return qobject_cast<MultiRestaurantTab *>(shell->currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(shown<SignInButton>(tab(), u"verificationMain"_s), 5000);
        // The first tap asks for the code and is the first POST. The tap on "Confirmer" below is
        // the second, hence the count of 2.
        shown<SignInButton>(tab(), u"verificationMain"_s)->tap();
        QTRY_VERIFY(tab()->state()->codeSent() && !tab()->state()->verifying());
        auto *field = shown<SignInField>(tab(), u"verificationCode"_s);
        QVERIFY(field);
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), u"123456"_s);

        QPointer<MultiRestaurantTab> before = tab();
        QPointer<SignInField> oldField = field;
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), before.data());
        QTRY_VERIFY(!oldField);
        QTRY_VERIFY(shown<SignInField>(tab(), u"verificationCode"_s));
        QCOMPARE(shown<SignInField>(tab(), u"verificationCode"_s)->text(), u"123456"_s);
        QVERIFY(tab()->state()->codeSent());
        QCOMPARE(shown<QLabel>(tab(), u"verificationSubtitle"_s)->text(),
                 u"Un code à 6 chiffres vous a été envoyé par e-mail."_s);
        auto *main = shown<SignInButton>(tab(), u"verificationMain"_s);
        QCOMPARE(main->label(), u"Confirmer"_s);
        main->tap();
        QTRY_COMPARE(postsTo(endpoint).size(), 2);
        // The whole body is compared, so the verify request carries only the action and the typed
        // code.
        QCOMPARE(postsTo(endpoint).last(),
                 (QJsonObject{{u"action"_s, u"verify_email"_s}, {u"code"_s, u"123456"_s}}));
    }
};

// QTEST_MAIN builds the application object and runs every private slot, with init and cleanup
// around each test.
QTEST_MAIN(TestThemeKeepsSettings)
#include "tst_theme_keeps_settings.moc"
