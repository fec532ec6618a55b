// The theme switched from the sidebar's button while a page that follows the
// theme is shown: the shell rebuilds its frame in the same signal, the old
// page waits for its deletion, and the new page comes in the new theme; a
// page that repaints itself stays, with what it holds unsaved.

#include "backoffice/clients_crm_tab.h"
#include "backoffice/crm_blocks.h"
#include "backoffice/support_ticket_detail_page.h"
#include "backoffice/tickets_tab.h"
#include "callscreens/settings_call_screen_tab.h"
#include "platform/web_view.h"
#include "settings/integrations_scripts.h"
#include "settings/settings_integrations_tab.h"
#include "settings/settings_site_command_tab.h"
#include "frame/settings_controls.h"
#include "frame/tap_widget.h"
#include "frame/app_navigator.h"
#include "frame/theme.h"
#include "frame/theme_fade.h"
#include "platform/task_launch.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"
#include "shell_fixture.h"
#include "picture_files.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

// Each case builds its own shell from the fixture's config. init() and cleanup() both force the
// dark theme, so every case starts dark and the loops below can expect Light on the first tap.
class TestThemeSwitch : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // A shell whose sidebar button switches the theme.
    HomeShellConfig togglingConfig()
    {
        // Starts from the fixture's config and replaces only the toggle callback. The lambda reads
        // the current mode on each call, so successive taps go Dark, Light, Dark.
        HomeShellConfig config = f.shellConfig();
        config.onToggleTheme = [] {
            qvtApplyTheme(qvtThemeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
        };
        return config;
    }

private Q_SLOTS:
    // Runs once, before the first init() of any case.
    void initTestCase() { qvtInstallHomeShell(); }
    void init()
    {
        f.setUp();
        // Set after the fixture is up, so each case begins in Dark whatever the previous case left
        // behind.
        qvtApplyTheme(ThemeMode::Dark);
    }
    void cleanup()
    {
        // Dark again before teardown, so a case that fails between two taps does not hand the
        // light theme to the next case.
        qvtApplyTheme(ThemeMode::Dark);
        f.tearDown();
    }

    void sidebarButtonOnPage_data()
    {
        // The column type must match the QFETCH type below, int, or QFETCH aborts at run time.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("kept"); // the page repaints itself
        QTest::newRow("articles") << ShellPage::Articles << true;
        QTest::newRow("rayons") << ShellPage::Rayons << true;
        QTest::newRow("options") << ShellPage::Options << true;
        // Only this row expects the page object to be replaced by the switch.
        QTest::newRow("hygiene overview") << ShellPage::HygieneOverview << false;
    }
    void sidebarButtonOnPage()
    {
        QFETCH(int, page);
        QFETCH(bool, kept);
        HomeShell shell(togglingConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        // Waits up to 5000 ms for the lock state to load before selecting a page; every case opens
        // with this same wait.
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(page);
        QTRY_VERIFY_WITH_TIMEOUT(shell.currentPage() && shell.currentPage()->isVisible(), 5000);

        // Twice: to the light theme and back, each time from the button of the
        // sidebar then shown (the frame holding it is rebuilt by the switch).
        for (const ThemeMode expected : {ThemeMode::Light, ThemeMode::Dark}) {
            // A QPointer turns null when the old page is deleted, which is how the non-kept branch
            // sees the deferred deletion without touching a dangling pointer.
            QPointer<QWidget> before = shell.currentPage();
            // Looked up again on each pass, because the switch rebuilds the frame, and the first
            // pass's button may already be gone.
            auto *button = shell.findChild<TapWidget *>(u"shellThemeButton"_s);
            QVERIFY(button);
            button->tap();
            // Checked right after tap() with no wait, so the switch must take effect within the
            // tap itself.
            QCOMPARE(qvtThemeMode(), expected);
            QVERIFY(shell.currentPage());
            // The selected page survives the switch in both branches.
            QCOMPARE(state->page, page);
            if (kept) {
                QCOMPARE(shell.currentPage(), before.data());
            } else {
                // The replacement is already in place, but the old object may still exist; its
                // deletion is polled on the next line.
                QVERIFY(shell.currentPage() != before.data());
                QTRY_VERIFY(!before); // the old page goes after the tap
            }
            // Visibility can lag behind the switch, so it is polled rather than checked once.
            QTRY_VERIFY(shell.currentPage()->isVisible());
        }
    }

    // The sidebar's menu, or the compact drawer's, scrolled down to its last
    // items: after a switch from its own button it stands where it was.
    void menuKeepsItsPlace_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::newRow("sidebar") << true;
        QTest::newRow("drawer") << false;
    }
    void menuKeepsItsPlace()
    {
        QFETCH(bool, wide);
        HomeShell shell(togglingConfig());
        // 1440 or 900 wide, both 520 high. The short height is what lets the fully opened menu
        // overflow its column. The next check ties the width to the desktop shell or the compact
        // one.
        shell.resize(wide ? 1440 : 900, 520);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        QCOMPARE(shell.usesDesktopShell(), wide);
        if (!wide) {
            // In the compact layout the menu lives in a drawer, which must be open before its
            // group headers can be found.
            state->openMobileMenu();
            QTRY_VERIFY(state->mobileMenuOpen);
        }
        // Every group open: the menu is taller than its column.
        for (const QString &group : {u"Cuisine"_s, u"Analytics"_s, u"Inventaire"_s, u"CRM"_s, u"Hygiène"_s,
                                     u"Paramètres"_s, u"Assistance"_s}) {
            // Headers are found by the object name "menuGroup:" plus the group label. On failure,
            // QVERIFY2 reports which group was missing.
            auto *header = shell.findChild<TapWidget *>(u"menuGroup:"_s + group);
            QVERIFY2(header, qPrintable(group));
            header->tap();
        }
        // More than one scroll area may carry this name, so the visible one is used. It returns
        // null while none is shown.
        const auto menuBar = [&shell]() -> QScrollBar * {
            for (QScrollArea *area : shell.findChildren<QScrollArea *>(u"shellMenuScroll"_s))
                if (area->isVisible())
                    return area->verticalScrollBar();
            return nullptr;
        };
        // A maximum above 200 leaves real room to scroll, so a reset to the top after the switch
        // would show up in the comparison.
        QTRY_VERIFY(menuBar() && menuBar()->maximum() > 200);
        menuBar()->setValue(menuBar()->maximum());
        // The value is read back rather than taken from maximum(), since that is what later values
        // are compared against.
        const int place = menuBar()->value();
        // Guards the old scroll bar so that its deletion by the rebuild can be seen.
        QPointer<QScrollBar> before = menuBar();

        for (const ThemeMode expected : {ThemeMode::Light, ThemeMode::Dark}) {
            auto *button = shell.findChild<TapWidget *>(u"shellThemeButton"_s);
            QVERIFY(button);
            button->tap();
            QCOMPARE(qvtThemeMode(), expected);
            // The old menu must be destroyed, which shows that the switch rebuilt it rather than
            // restyled it.
            QTRY_VERIFY(!before);
            QTRY_VERIFY(menuBar());
            // The new scroll bar may reach its place only after layout, so its value is polled
            // until it matches.
            QTRY_COMPARE(menuBar()->value(), place);
            // The next pass watches this rebuild's scroll bar.
            before = menuBar();
        }
        // The drawer stays open across both switches; the wide shell never opened it.
        QCOMPARE(state->mobileMenuOpen, !wide);
    }

    // The switch fades the shell from its old look; a lock or a sign-out
    // during the fade ends it at once: nothing of the pages shows through the
    // lock screen or over the login screen.
    void fadeEndsWithLockOrSignOut_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("lock") << false;
        QTest::newRow("sign-out") << true;
    }
    void fadeEndsWithLockOrSignOut()
    {
        QFETCH(bool, signOut);
        // One minute, so the fade cannot end on its own during the case; only the lock or the
        // sign-out may end it.
        ThemeFade::setDurationMs(60000);
        // The guard puts back 200 ms and clears the login route on every exit, including the early
        // return of a failed check.
        const auto restore = qScopeGuard([] {
            ThemeFade::setDurationMs(200);
            qvtSetLoginPageRoute({});
        });
        QWidget window;
        window.resize(1440, 900);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        HomeShellConfig config = f.shellConfig();
        // The callback holds a QPointer rather than the stack window's address, and the pointer
        // reads null once the window is destroyed.
        QPointer<QWidget> windowGuard(&window);
        config.onToggleTheme = [windowGuard] {
            // crossFade receives the window and the theme change to run. The fade is then looked
            // up over that window.
            ThemeFade::crossFade(windowGuard, [] {
                qvtApplyTheme(qvtThemeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
            });
        };
        QPointer<QWidget> login;
        // Used on sign-out: a plain label is put in place of the shell, and its QPointer shows
        // when that has happened.
        qvtSetLoginPageRoute([&login](QWidget *shell, std::function<void()>) {
            login = new QLabel(u"Connexion"_s);
            qvtReplaceRoute(shell, login, true);
        });
        // The shell sits in a navigator inside the window, and the fade is looked up over that
        // window.
        auto *navigator = new AppNavigator(&window);
        layout->addWidget(navigator);
        QPointer<HomeShell> shell = new HomeShell(std::move(config));
        navigator->push(shell);
        window.show();
        // Waits for the window to be exposed, so the shell is on screen before the tap.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(shell->state()->lock().lockStateLoaded, 5000);

        auto *button = shell->findChild<TapWidget *>(u"shellThemeButton"_s);
        QVERIFY(button);
        button->tap();
        // The theme has already changed, even though the fade has a minute left to run.
        QCOMPARE(qvtThemeMode(), ThemeMode::Light);
        // over() gives the fade standing over the window. The QPointer goes null once the fade is
        // deleted.
        QPointer<ThemeFade> fade = ThemeFade::over(&window);
        QVERIFY(fade && fade->isVisible());
        // One pass of the event loop runs whatever the tap queued, so a fade that ended by itself
        // would show here.
        QCoreApplication::processEvents();
        QVERIFY(fade && fade->isVisible()); // it stands while nothing ends it

        if (signOut) {
            // login becomes non-null once the route callback above has run.
            qvtLaunch(shell->state()->logout(), "Déconnexion");
            QTRY_VERIFY(login);
        } else {
            qvtLaunch(shell->state()->lock().lockSession(true), "Verrouillage");
            QTRY_VERIFY(shell->state()->lock().locked);
        }
        // Checked with no wait: the fade must already be off the window by the time the login page
        // or lock shows.
        QVERIFY(!ThemeFade::over(&window));
        QVERIFY(!fade || !fade->isVisible());
        // The fade object itself may be deleted later, so its pointer is polled.
        QTRY_VERIFY(!fade);
    }

    // A customer's detail open on "Clients": after the switch the page built
    // again shows the same customer, as the top bar's title and back arrow
    // say, and the back arrow still takes it back to the list.
    void customerDetailStaysOpen()
    {
        // The list reply holds one customer, id 8, so the first tile is that customer.
        f.backend->on("GET", FakeBackend::api(u"/customers.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'max_spent': 90, 'customers': ["
                                                    "{'id': 8, 'first_name': 'Léa', 'last_name': 'Roux',"
                                                    " 'orders': 1, 'spent': 90}]}")));
        // Detail reply for the same id, 8.
        f.backend->on("GET", FakeBackend::api(u"/customer_detail.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'customer': {'id': 8, 'first_name': 'Léa',"
                                                    " 'last_name': 'Roux'}, 'points': 20, 'history': []}")));
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::Clients);
        // Re-read on each call, because after the switch currentPage() is a different tab object.
        const auto tab = [&shell] { return qobject_cast<ClientsCrmTab *>(shell.currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->tileGrid() && !tab()->tileGrid()->items().isEmpty(), 5000);
        // The grid's items are ClientCrmTile objects here; tapping the first one opens customer 8.
        static_cast<ClientCrmTile *>(tab()->tileGrid()->items().first())->tap();
        // The title is built from the first and last name: Léa and Roux give "Léa Roux".
        QTRY_COMPARE(state->clientDetailTitle, u"Léa Roux"_s);
        QTRY_VERIFY(tab()->detailPage() && tab()->detailPage()->isVisible());

        QPointer<QWidget> before = shell.currentPage();
        // Applied directly rather than through the button; the shell follows the theme change by
        // itself.
        qvtApplyTheme(ThemeMode::Light);
        // A new tab object exists at once, while the old one is deleted later.
        QVERIFY(tab() && tab() != before.data());
        QTRY_VERIFY(!before);
        QCOMPARE(state->clientDetailTitle, u"Léa Roux"_s);
        // The rebuilt tab carries the selected id, 8, over.
        QCOMPARE(tab()->state()->selectedId, std::optional<qint64>(8));
        QTRY_VERIFY(tab()->detailPage() && tab()->detailPage()->isVisible());
        QCOMPARE(tab()->detailPage()->state()->customerId(), 8);

        // The top bar's back clears the detail page, the title and the selection, all in the
        // rebuilt tab.
        state->handleDetailTopBarBack();
        QTRY_VERIFY(!tab()->detailPage());
        QVERIFY(state->clientDetailTitle.isEmpty());
        QVERIFY(!tab()->state()->selectedId);
    }

    // The same with a support ticket open on "Tickets": the page is kept,
    // with the ticket open.
    void ticketDetailStaysOpen()
    {
        // Two tickets, so that the one opened, the second, is not simply the first in the list.
        f.backend->on("GET", FakeBackend::api(u"/support_tickets.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'tickets': [{'code': 'TCK-7', 'subject': 'Imprimante'},"
                                                    " {'code': 'TCK-8', 'subject': 'Facture'}]}")));
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::Tickets);
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell.currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->state()->tickets.size() == 2, 5000);
        tab()->state()->openTicketPreview(tab()->state()->tickets.at(1));
        // The title is set at once, before the detail page shows.
        QCOMPARE(state->ticketDetailTitle, u"TCK-8"_s);
        QTRY_VERIFY(tab()->detailPage() && tab()->detailPage()->isVisible());

        QPointer<QWidget> before = shell.currentPage();
        qvtApplyTheme(ThemeMode::Light);
        // Unlike Clients, the Tickets page keeps the same object.
        QCOMPARE(tab(), before.data());
        QTRY_VERIFY(tab()->detailPage() && tab()->detailPage()->isVisible());
        QCOMPARE(tab()->state()->openTicket->code, u"TCK-8"_s);
        QCOMPARE(state->ticketDetailTitle, u"TCK-8"_s);

        state->handleDetailTopBarBack();
        // Back closes the ticket and its page on the same kept tab.
        QTRY_VERIFY(tab() && !tab()->state()->openTicket && !tab()->detailPage());
        QVERIFY(state->ticketDetailTitle.isEmpty());
    }

    // A call-screen logo picked and not saved yet: the switch repaints the
    // page and the logo stays in its box, and the save sends it.
    void pickedLogoStays()
    {
        const QString endpoint = FakeBackend::api(u"/call_screen.php"_s);
        // The GET reply has no logo, so the page starts with an empty tile; the POST route accepts
        // the save.
        f.backend->on("GET", endpoint,
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'background_color': '#101010',"
                                                    " 'categories': {'sp': 'Sur place'}, 'display_categories': ['sp']}")));
        f.backend->on("POST", endpoint, FakeReply::json(qvtQuotedJson("{'ok': true, 'message': 'Enregistré.'}")));
        QTemporaryDir dir;
        // A 60 by 60 JPEG written into the temporary directory. An empty path means it could not
        // be written.
        const QString logo = qvtWriteTestPicture(dir.filePath(u"logo.jpg"_s), "JPEG", 60, 60);
        QVERIFY(!logo.isEmpty());
        QFile logoFile(logo);
        QVERIFY(logoFile.open(QIODevice::ReadOnly));
        // The file's bytes are kept so they can be compared with what the page holds and what it
        // posts.
        const QByteArray logoBytes = logoFile.readAll();
        ImagePickerTwin picker;
        // The picker twin answers each pick with this file. The guard unsets it however the case
        // ends.
        picker.answer = qvtPickedFile(logo);
        qvtSetImagePicker(&picker);
        const auto restore = qScopeGuard([] { qvtSetImagePicker(nullptr); });

        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::CallScreenSettings);
        const auto page = [&shell] { return qobject_cast<SettingsCallScreenTab *>(shell.currentPage()); };
        // Returns null while the current page is not the call-screen tab.
        const auto find = [&page](const QString &name) -> QWidget * {
            return page() ? page()->findChild<QWidget *>(name) : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(find(u"callScreenLogoTile"_s) && find(u"callScreenLogoTile"_s)->isVisible(), 5000);
        QVERIFY(!find(u"callScreenRemoveLogo"_s)); // no stored logo
        // The tap asks the twin picker; once the file is taken, the remove control appears.
        static_cast<TapWidget *>(find(u"callScreenLogoTile"_s))->tap();
        QTRY_VERIFY(find(u"callScreenRemoveLogo"_s));

        qvtApplyTheme(ThemeMode::Light);
        QTRY_VERIFY(find(u"callScreenLogoTile"_s) && find(u"callScreenLogoTile"_s)->isVisible());
        // The held bytes equal the file's bytes exactly, so the switch neither dropped nor
        // re-encoded them.
        QCOMPARE(page()->state()->pickedLogo, std::optional<QByteArray>(logoBytes));
        QVERIFY(find(u"callScreenRemoveLogo"_s));
        const QImage shown = find(u"callScreenLogoTile"_s)->grab().toImage();
        const QColor middle = shown.pixelColor(shown.rect().center());
        // The tile's grabbed image must have a middle pixel with red above 150 and green below 90.
        // On failure, the colour's name is printed.
        QVERIFY2(middle.red() > 150 && middle.green() < 90, qPrintable(middle.name()));

        auto *save = qobject_cast<SettingsSaveButton *>(find(u"callScreenSaveAppearance"_s));
        QVERIFY(save);
        save->button()->tap();
        // Polls until the last request to the endpoint is the POST sent by the save.
        QTRY_VERIFY(!f.backend->requestsTo(endpoint).isEmpty() && f.backend->requestsTo(endpoint).last().method == "POST");
        // logo_base64 must be the picked file's bytes in base64.
        QCOMPARE(f.backend->requestsTo(endpoint).last().json().toObject().value(u"logo_base64"_s).toString(),
                 QString::fromLatin1(logoBytes.toBase64()));
    }

    // What is typed in the integrations' web page stays: the switch keeps the
    // page and its web page, which takes the new background, loaded once.
    void integrationsWebPageStays()
    {
        const QString path = u"/admin/integrations.php"_s;
        // Served as HTML; the case allows up to 30000 ms for the page to report ready.
        f.backend->on("GET", path,
                      FakeReply::text("<!doctype html><html><body class=\"qvt-design-global\"><div id=\"corps\">"
                                      "<input id=\"cle\"></div></body></html>",
                                      200, "text/html; charset=utf-8"));
        HomeShell shell(togglingConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::Integrations);
        const auto page = [&shell] { return qobject_cast<SettingsIntegrationsTab *>(shell.currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(page() && page()->state()->ready, 30000);
        // runJavaScript answers through a callback, so the result is polled. The inner lambda
        // returns void, because QTRY_VERIFY returns from the enclosing function on failure and
        // this lambda returns a QVariant.
        const auto evaluate = [&page](const QString &script) {
            std::optional<QVariant> out;
            page()->state()->controller()->runJavaScript(script, [&out](const QVariant &v) { out = v; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 30000); }();
            // An empty QVariant comes back if no answer arrived in time.
            return out.value_or(QVariant());
        };
        // Fills the input with id cle. The trailing true gives the script a result to wait for.
        evaluate(u"document.getElementById('cle').value = 'cle-uber-123'; true"_s);
        QPointer<SettingsIntegrationsTab> before = page();

        auto *button = shell.findChild<TapWidget *>(u"shellThemeButton"_s);
        QVERIFY(button);
        button->tap();
        QCOMPARE(qvtThemeMode(), ThemeMode::Light);
        QCOMPARE(page(), before.data());
        QTRY_VERIFY(page()->isVisible());
        // The tab's state holds the new theme's background, converted to text by
        // qvtIntegrationsColourText.
        QCOMPARE(page()->state()->background, qvtIntegrationsColourText(qvtTheme().background));
        QCOMPARE(evaluate(u"document.getElementById('cle').value"_s).toString(), u"cle-uber-123"_s);
        // Exactly one GET: the web page was not loaded again by the switch.
        QCOMPARE(f.backend->countTo(path), 1);
    }

    // Text typed on the ordering-site page and not saved: the switch builds
    // the cards again from what the page holds, in the new palette.
    void typedSiteTextStays()
    {
        const QString endpoint = FakeBackend::api(u"/site_commande.php"_s);
        // The stored site text is "Bienvenue", which the editor must first show.
        f.backend->on("GET", endpoint,
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'site': {'hero_text': 'Bienvenue'}}")));
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::SiteCommande);
        const auto page = [&shell] { return qobject_cast<SettingsSiteCommandTab *>(shell.currentPage()); };
        // Returns only a visible editor named siteHeroText, or null if the page or the editor is
        // missing.
        const auto heroText = [&page]() -> QPlainTextEdit * {
            if (!page())
                return nullptr;
            for (QPlainTextEdit *edit : page()->findChildren<QPlainTextEdit *>(u"siteHeroText"_s)) {
                if (edit->isVisible())
                    return edit;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heroText(), 5000);
        QCOMPARE(heroText()->toPlainText(), u"Bienvenue"_s);
        QPointer<SettingsSiteCommandTab> before = page();
        // The old editor is kept so the case can check that the switch built a new one.
        QPointer<QPlainTextEdit> oldEdit = heroText();
        // Typed and not saved; this case registers no POST route.
        heroText()->setPlainText(u"Nouvelle carte d'hiver"_s);

        qvtApplyTheme(ThemeMode::Light);
        // A different editor, found under the same page object.
        QTRY_VERIFY(heroText() && heroText() != oldEdit);
        QCOMPARE(page(), before.data());
        QCOMPARE(heroText()->toPlainText(), u"Nouvelle carte d'hiver"_s);
        // The page's state holds the unsaved text as well as the new editor.
        QCOMPARE(page()->state()->heroText, u"Nouvelle carte d'hiver"_s);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, framed by init() and
// cleanup(). The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestThemeSwitch)
#include "tst_theme_switch.moc"
