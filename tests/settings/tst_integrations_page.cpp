// The integrations page on the real web engine, offscreen, with the fake
// backend's page: its address and headers, the reshaping (chrome hidden,
// style elements added once, the desktop layout only where the section is),
// the theme's background, links and redirects that leave the backend (the
// first load's included), and the spinner.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/theme.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "reports/report_breakdowns_view.h"
#include "reports_fixture.h"
#include "settings/integrations_scripts.h"
#include "settings/mobile_api_client_integrations.h"
#include "settings/settings_integrations_tab.h"
#include "test_support.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// The HTML that init's handler serves for /admin/integrations.php unless a test changes m_page. It
// holds a topbar with id "top", a sidebar, the connected restaurants section with its add button,
// and a link to another origin. Its own body background, rgb(1, 2, 3), is what
// reshapedPageFollowsTheTheme expects the theme's colour to replace.
const char integrationsPage[] =
    "<!doctype html><html><head><style>\n"
    "  :root { --qvt-card-gap: 12px; } body { background: rgb(1, 2, 3); }\n"
    "</style></head><body class=\"qvt-design-global\">\n"
    "<header class=\"qvt-design-topbar\" id=\"top\">Menu du site</header>\n"
    "<div id=\"qvtGlobalSidebar\">Barre</div>\n"
    "<div id=\"bodypad\"><div id=\"corps\">\n"
    "  <section id=\"qvtConnectedRestaurantsSection\">\n"
    "    <div><div><span class=\"fs-18\">Restaurants connectés</span></div>\n"
    "      <a id=\"btnAddRestaurantIntegration\" href=\"#\"><span>Ajouter</span></a></div>\n"
    "    <div id=\"qvtConnectedRestaurantsGrid\"><div class=\"card\">Uber Eats</div></div>\n"
    "  </section>\n"
    "  <a id=\"outside\" href=\"https://elsewhere.test/doc\">Aide</a>\n"
    "</div></div></body></html>";

// A page with the same topbar but no connected restaurants section. otherPagesOnlyLoseTheirChrome
// uses it to check that only the chrome is hidden and no integrations layout is added.
const char otherPage[] =
    "<!doctype html><html><head></head><body class=\"qvt-design-global\">\n"
    "<header class=\"qvt-design-topbar\" id=\"top\">Menu du site</header>\n"
    "<div id=\"bodypad\"><div id=\"corps\"><p>Autre page</p></div></div></body></html>";

} // namespace

// Qt Test runs init before and cleanup after each test function, so each test gets a fresh
// backend, client, recording opener and dark theme.
class TestIntegrationsPage : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup. Tests register extra paths on it or read back the
    // requests it received.
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    // Not owned here: the shared opener owns it from init until cleanup resets the shared opener,
    // so it is valid only inside a test function.
    QVTRecordingUrlOpener *m_opener = nullptr;
    // Read by init's handler each time a request arrives, not when the handler is registered. A
    // test that assigns it before building the tab changes the page the tab loads.
    QByteArray m_page = integrationsPage;

    // Runs a script in the tab's view and blocks for up to 30 seconds until its result arrives. If
    // nothing arrives in time, it returns an invalid QVariant after recording the failure.
    QVariant evaluate(SettingsIntegrationsTabState *state, const QString &script)
    {
        std::optional<QVariant> out;
        state->controller()->runJavaScript(script, [&out](const QVariant &v) { out = v; });
        // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure, which a
        // function returning QVariant cannot do. The immediately called void lambda takes that
        // return, so a timeout ends only the lambda and out stays empty.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 30000); }();
        return out.value_or(QVariant());
    }

private Q_SLOTS:
    void init()
    {
        // Every test starts dark, so the theme switch in reshapedPageFollowsTheTheme has a known
        // starting colour.
        qvtApplyTheme(ThemeMode::Dark);
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_page = integrationsPage;
        // The page is served only when both token headers match. A load that drops either header
        // gets a 401 text reply instead of the page.
        m_server->on("GET", u"/admin/integrations.php"_s, [this](const FakeRequest &r) {
            if (r.header("authorization") != "Bearer tok" || r.header("x-mobile-token") != "tok")
                return FakeReply::text("Non autorisé", 401);
            return FakeReply::text(m_page, 200, "text/html; charset=utf-8");
        });
        // Swaps in a recording opener as the shared one. Anything the tab tries to open outside
        // the view lands in m_opener->opened instead of a browser.
        auto opener = std::make_unique<QVTRecordingUrlOpener>();
        m_opener = opener.get();
        QVTUrlOpener::setShared(std::move(opener));
    }

    // The shared opener is reset first, which ends m_opener's target. The client is deleted before
    // the server it points at, and the theme goes back to dark in case a test switched it.
    void cleanup()
    {
        QVTUrlOpener::setShared(nullptr);
        delete m_client;
        delete m_server;
        qvtApplyTheme(ThemeMode::Dark);
    }

    // Checks the address and headers without any network. The client's scheme, host and port (8443
    // here) are kept, and the path becomes /admin/integrations.php. The query holds exactly app=1,
    // token and _ts, in that order.
    void addressAndHeaders()
    {
        QVTMobileApiClient client(u"https://api.example.test:8443/admin/mobile_api"_s);
        client.restoreToken(u"secret"_s);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QUrl url = adminWebViewUrl(client);
        QCOMPARE(url.scheme(), u"https"_s);
        QCOMPARE(url.host(), u"api.example.test"_s);
        QCOMPARE(url.port(), 8443);
        QCOMPARE(url.path(), u"/admin/integrations.php"_s);
        const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0), (QPair<QString, QString>{u"app"_s, u"1"_s}));
        QCOMPARE(items.at(1), (QPair<QString, QString>{u"token"_s, u"secret"_s}));
        QCOMPARE(items.at(2).first, u"_ts"_s);
        // _ts is compared as milliseconds since the epoch. A value taken before the call must not
        // exceed it.
        QVERIFY(items.at(2).second.toLongLong() >= before);
        const auto headers = adminWebViewHeaders(client);
        // Exactly two headers, in this order. The header names keep the case the code sends.
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers.at(0), (QPair<QByteArray, QByteArray>{"authorization", "Bearer secret"}));
        QCOMPARE(headers.at(1), (QPair<QByteArray, QByteArray>{"X-Mobile-Token", "secret"}));
        // A "+" of the token is sent as "%2B" (a bare "+" would read as a space).
        client.restoreToken(u"a+b/c="_s);
        // The token "a+b/c=" must be encoded as "a%2Bb%2Fc%3D" in the fully encoded address, and
        // _ts must follow it.
        QVERIFY(adminWebViewUrl(client).toString(QUrl::FullyEncoded).contains(u"token=a%2Bb%2Fc%3D&_ts="_s));

        QVTMobileApiClient signedOut(u"https://api.example.test/admin/mobile_api"_s);
        // A client that never had a token restored has no address to build, and the call throws.
        QVERIFY_THROWS_EXCEPTION(QVTApiException, adminWebViewUrl(signedOut));
    }

    void colourText()
    {
        // The text is "#" plus lowercase red, green and blue. The alpha is dropped, so 0x40 alpha
        // gives "#0abc0f".
        QCOMPARE(qvtIntegrationsColourText(QColor(0x0A, 0xBC, 0x0F, 0x40)), u"#0abc0f"_s);
        // Only a colour of the program reaches a script.
        QVERIFY(qvtIntegrationsBackgroundScript(u"'); alert(1); ('"_s).contains(u"#000000"_s));
        // The reshape script must keep no placeholder once a colour has been put in.
        QVERIFY(!qvtIntegrationsReshapeScript(u"#ABCDEF"_s).contains(u"__QVT_BACKGROUND__"_s));
    }

    // Without a token the tab fails at once. It shows the error text and the error bar, never
    // enters the loading or ready state, and sends nothing to the backend.
    void withoutTokenTheErrorBarShows()
    {
        QVTMobileApiClient signedOut(m_server->baseUrl());
        SettingsIntegrationsTab tab(&signedOut);
        SettingsIntegrationsTabState *state = tab.state();
        QCOMPARE(state->error, u"Impossible de charger les intégrations."_s);
        QVERIFY(!state->showsSpinner());
        QVERIFY(!state->ready);
        QVERIFY(!tab.findChild<QWidget *>(u"integrationsError"_s)->isHidden());
        QCOMPARE(m_server->countTo(u"/admin/integrations.php"_s), 0);
    }

    // The load starts with the spinner showing, which must be gone once ready. The view can take
    // up to 60 seconds to load offscreen.
    void reshapedPageFollowsTheTheme()
    {
        SettingsIntegrationsTab tab(m_client);
        tab.resize(900, 700);
        tab.show();
        SettingsIntegrationsTabState *state = tab.state();
        QVERIFY(state->showsSpinner());
        QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
        QVERIFY(!state->showsSpinner());
        QVERIFY(state->error.isEmpty());
        const FakeRequest request = m_server->requestsTo(u"/admin/integrations.php"_s).first();
        // The raw query, split on "&", must start with exactly "app=1&token=tok". The third part
        // starts with "_ts=".
        QCOMPARE(request.rawQuery.section(u'&', 0, 1), u"app=1&token=tok"_s);
        QVERIFY(request.rawQuery.section(u'&', 2).startsWith(u"_ts="_s));

        const QString classes = evaluate(state, u"document.body.className"_s).toString();
        QVERIFY(classes.contains(u"qvt-kiosk-mode"_s));
        QVERIFY(classes.contains(u"qvt-integrations-webview"_s));
        QCOMPARE(evaluate(state, u"getComputedStyle(document.getElementById('top')).display"_s).toString(),
                 u"none"_s);
        // The reshaping marks the add button's parent as the heading. This is checked only on a
        // page that has the connected restaurants section.
        QCOMPARE(evaluate(state, u"document.querySelector('#btnAddRestaurantIntegration').parentElement"
                                 ".classList.contains('qvt-integrations-heading')"_s)
                     .toBool(),
                 true);

        // A second reshaping of the same document adds no second style element.
        QVERIFY(await(state->finishWebViewLoad()).ok());
        // After a second finishWebViewLoad on the same document, each style element id still
        // appears exactly once.
        QCOMPARE(evaluate(state, u"document.querySelectorAll('#qvt-mobile-webview-hide-chrome').length"_s).toInt(), 1);
        QCOMPARE(evaluate(state, u"document.querySelectorAll('#qvt-desktop-integrations-layout').length"_s).toInt(), 1);

        // The two theme colours must differ, otherwise the switch below would prove nothing.
        const QString dark = qvtIntegrationsColourText(ThemePalette::forMode(ThemeMode::Dark).background);
        const QString light = qvtIntegrationsColourText(ThemePalette::forMode(ThemeMode::Light).background);
        QVERIFY(dark != light);
        const QString variable =
            u"getComputedStyle(document.documentElement).getPropertyValue('--qvt-integrations-background').trim()"_s;
        QCOMPARE(evaluate(state, variable).toString(), dark);
        // Applying a theme updates the tab's background text at once, with no wait. The page's
        // variable is read through evaluate, which waits for the script's answer.
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(state->background, light);
        QCOMPARE(evaluate(state, variable).toString(), light);
        // The body's computed colour must be the light theme's colour, not the page's own rgb(1,
        // 2, 3).
        const QString shown = evaluate(state, u"getComputedStyle(document.body).backgroundColor"_s).toString();
        const QColor lightColour = ThemePalette::forMode(ThemeMode::Light).background;
        QCOMPARE(shown, u"rgb(%1, %2, %3)"_s.arg(lightColour.red()).arg(lightColour.green()).arg(lightColour.blue()));

        // A later load shows no spinner.
        QVERIFY(await(state->loadWebView()).ok());
        // Checked right after a later load completes. The spinner belongs only to the first load.
        QVERIFY(!state->showsSpinner());
        QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
    }

    // The reports page's accessibility factory, once installed, is asked
    // about every object, the web engine's own among them when its view takes
    // the focus: it must tell its columns from them without run-time type
    // information, and still describe its own.
    void webViewTakesFocusAfterTheReportsPage()
    {
        // Querying the column installs the reports page's accessibility factory. Its last child is
        // a cell with no QObject of its own, described by name, whose text must mention
        // "commande".
        ReportActivityCard card(qvtSampleBreakdowns(1, 4, 1, 2), 400);
        auto *column = card.findChild<QWidget *>(u"reportActivityColumn"_s);
        QVERIFY(column);
        QAccessibleInterface *described = QAccessible::queryAccessibleInterface(column);
        QVERIFY(described);
        QVERIFY(described->childCount() >= 1);
        QAccessibleInterface *cell = described->child(described->childCount() - 1);
        QVERIFY(cell && !cell->object());
        QVERIFY(cell->text(QAccessible::Name).contains(u"commande"_s));

        SettingsIntegrationsTab tab(m_client);
        tab.resize(900, 700);
        tab.show();
        tab.activateWindow();
        // Waits until the window is active, so the focus change below can land.
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        SettingsIntegrationsTabState *state = tab.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
        QWidget *view = state->controller()->view();
        view->setFocus(Qt::MouseFocusReason);
        // The focus may stay on the view or pass to a child widget the engine creates inside it.
        QTRY_VERIFY(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
        // The engine handles the focus inside its own items: still alive, and answering.
        QCOMPARE(evaluate(state, u"1 + 1"_s).toInt(), 2);
    }

    // The tab is never shown here: its load still starts and reaches ready.
    void otherPagesOnlyLoseTheirChrome()
    {
        // Set before the tab is built, because building it starts the load.
        m_page = otherPage;
        SettingsIntegrationsTab tab(m_client);
        SettingsIntegrationsTabState *state = tab.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
        QCOMPARE(evaluate(state, u"getComputedStyle(document.getElementById('top')).display"_s).toString(),
                 u"none"_s);
        // On a page without the section, no integrations class is added to the body and no desktop
        // layout style or class to the document.
        QVERIFY(!evaluate(state, u"document.body.className"_s).toString().contains(u"qvt-integrations-webview"_s));
        QCOMPARE(evaluate(state, u"document.querySelectorAll('#qvt-desktop-integrations-layout').length"_s).toInt(), 0);
        QVERIFY(!evaluate(state, u"document.documentElement.className"_s)
                     .toString()
                     .contains(u"qvt-integrations-desktop"_s));
    }

    // Every link and redirect is followed inside the view, to another origin
    // too, and nothing opens in the browser. The address carries the token:
    // no other origin gets it as a referrer, whether for a picture, a link
    // or a redirect, and the page's console messages (which name the
    // address) are not logged.
    void navigationElsewhereStaysInTheView()
    {
        // A second backend on its own port stands in as another origin, for the picture, the link
        // and the redirect's landing.
        FakeBackend other;
        QVERIFY(other.listen());
        other.on("GET", u"/pixel.png"_s, FakeReply::text(QByteArray("x"), 200, "image/png"));
        const QByteArray landing = "<!doctype html><html><body><p>Place de march\xc3\xa9</p></body></html>";
        other.on("GET", u"/doc"_s, FakeReply::text(landing, 200, "text/html; charset=utf-8"));
        other.on("GET", u"/landing"_s, FakeReply::text(landing, 200, "text/html; charset=utf-8"));
        // The backend's own path answers with a 302 redirect to the other origin's /landing.
        m_server->on("GET", u"/admin/go.php"_s, [&other](const FakeRequest &) {
            FakeReply moved = FakeReply::empty(302);
            moved.withHeader("location", (other.origin() + u"/landing"_s).toUtf8());
            return moved;
        });
        // Appended before the page's closing tag: a picture from the other origin, a link to the
        // redirecting backend path, and a script that logs the address, which carries the token.
        // The appended text ends with its own closing tag, so the document stays closed.
        const QByteArray extra = QByteArray("<img src=\"") + other.origin().toUtf8()
                                 + QByteArray("/pixel.png\"><a id=\"moved\" href=\"/admin/go.php\">Ailleurs</a>"
                                              "<script>console.error('adresse ' + location.href);</script></body>");
        // The outside link now points to the second backend's /doc, and the extra markup replaces
        // the page's closing tag.
        m_page = QByteArray(integrationsPage)
                     .replace(QByteArray("https://elsewhere.test"), other.origin().toUtf8())
                     .replace(QByteArray("</body>"), extra);
        // Static because a captureless lambda is needed to convert to QtMessageHandler. It is
        // cleared because it keeps its contents across runs.
        static QStringList logged;
        logged.clear();
        // The previous handler is restored only after the inner scope has destroyed the tab, so
        // messages logged while the view shuts down are caught too.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
        {
            SettingsIntegrationsTab tab(m_client);
            SettingsIntegrationsTabState *state = tab.state();
            QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
            // The picture must be fetched exactly once before the referrer check below means
            // anything.
            QTRY_COMPARE_WITH_TIMEOUT(other.countTo(u"/pixel.png"_s), 1, 30000);

            // A link to another origin.
            evaluate(state, u"document.getElementById('outside').click(); true"_s);
            // The retry reruns the script until the click's navigation has replaced the address.
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(state, u"location.href"_s).toUrl(), QUrl(other.origin() + u"/doc"_s),
                                      30000);
            QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
            QCOMPARE(other.countTo(u"/doc"_s), 1);

            // Back to the page, then a link to the backend that redirects elsewhere.
            QVERIFY(await(state->loadWebView()).ok());
            QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
            // The click goes to the backend first, which redirects to the other origin. The view
            // must end at /landing with no error.
            evaluate(state, u"document.getElementById('moved').click(); true"_s);
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(state, u"location.href"_s).toUrl(),
                                      QUrl(other.origin() + u"/landing"_s), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
            QCOMPARE(other.countTo(u"/landing"_s), 1);
            QVERIFY(state->error.isEmpty());
        }
        qInstallMessageHandler(previous);
        // Nothing was handed to the shared opener: both the link and the redirect stayed inside
        // the view.
        QVERIFY(m_opener->opened.isEmpty());
        // No request that reached the other origin carries a referrer. The failure message names
        // the path and the referrer sent.
        for (const QString &path : {u"/pixel.png"_s, u"/doc"_s, u"/landing"_s}) {
            for (const FakeRequest &request : other.requestsTo(path))
                QVERIFY2(request.header("referer").isEmpty(), qPrintable(path + u' ' + QString::fromLatin1(request.header("referer"))));
        }
        // The script's console line includes location.href. No logged line may contain the token's
        // query item.
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(u"token=tok"_s), qPrintable(line));
    }

    // The first load carries the token in its headers, to the backend's
    // origin only: redirected elsewhere, to another origin (another port),
    // the view follows without the headers, and without the token in the
    // address or a referrer.
    void firstLoadRedirectedElsewhere_data()
    {
        // Each row lists the backend paths the first load passes through. The last one redirects
        // to the other origin.
        QTest::addColumn<QStringList>("backendHops"); // the backend's paths before the redirect elsewhere
        QTest::newRow("straight elsewhere") << QStringList{u"/admin/integrations.php"_s};
        QTest::newRow("through the backend first") << QStringList{u"/admin/integrations.php"_s, u"/admin/next.php"_s};
    }
    void firstLoadRedirectedElsewhere()
    {
        QFETCH(QStringList, backendHops);
        FakeBackend other;
        QVERIFY(other.listen());
        other.on("GET", u"/landing"_s,
                 FakeReply::text("<!doctype html><html><body><p>Ailleurs</p></body></html>", 200,
                                 "text/html; charset=utf-8"));
        // Chains the hops. Each path redirects to the next backend path, and the last goes to the
        // other origin's /landing. With two hops: integrations.php, then next.php on the backend,
        // then /landing on the other backend.
        for (qsizetype i = 0; i < backendHops.size(); ++i) {
            const QString next = i + 1 < backendHops.size() ? m_server->origin() + backendHops.at(i + 1)
                                                             : other.origin() + u"/landing"_s;
            // next is captured by value because the handler runs long after this loop iteration
            // ends.
            m_server->on("GET", backendHops.at(i), [next](const FakeRequest &) {
                FakeReply moved = FakeReply::empty(302);
                moved.withHeader("location", next.toUtf8());
                return moved;
            });
        }
        SettingsIntegrationsTab tab(m_client);
        SettingsIntegrationsTabState *state = tab.state();
        QTRY_COMPARE_WITH_TIMEOUT(other.countTo(u"/landing"_s), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
        QVERIFY(state->error.isEmpty());
        QCOMPARE(evaluate(state, u"location.href"_s).toUrl(), QUrl(other.origin() + u"/landing"_s));
        // Every backend hop, not only the first, is hit once and carries both token headers. The
        // headers follow redirects within the backend's origin.
        for (const QString &path : backendHops) {
            const QList<FakeRequest> got = m_server->requestsTo(path);
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().header("authorization"), QByteArray("Bearer tok"));
            QCOMPARE(got.first().header("x-mobile-token"), QByteArray("tok"));
        }
        // At the other origin the request carries neither token header, no referrer, and no token
        // in its path or query.
        const FakeRequest landing = other.requestsTo(u"/landing"_s).first();
        QVERIFY(!landing.hasHeader("authorization"));
        QVERIFY(!landing.hasHeader("x-mobile-token"));
        QVERIFY(landing.header("referer").isEmpty());
        QVERIFY2(!landing.target.contains(u"tok"_s), qPrintable(landing.target));
    }

    // A navigation the page starts itself during the first load (a meta
    // refresh, a script) is no redirect of the program's load: it goes
    // without the token's headers, to the backend's origin as elsewhere.
    void pageStartedNavigationGoesWithoutHeaders_data()
    {
        // Markup inserted at the start of the page's head, with "%1" standing for the target
        // origin.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("meta refresh") << QByteArray("<meta http-equiv=\"refresh\" content=\"0;url=%1/next\">") << false;
        QTest::newRow("script") << QByteArray("<script>location.replace('%1/next');</script>") << false;
        QTest::newRow("meta refresh elsewhere")
            << QByteArray("<meta http-equiv=\"refresh\" content=\"0;url=%1/next\">") << true;
    }
    void pageStartedNavigationGoesWithoutHeaders()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, elsewhere);
        FakeBackend other;
        QVERIFY(other.listen());
        // Rows with elsewhere false navigate within the backend's own origin. Rows with elsewhere
        // true navigate to the second backend.
        FakeBackend *target = elsewhere ? &other : m_server;
        const QByteArray next = "<!doctype html><html><body><p>Suite</p></body></html>";
        target->on("GET", u"/next"_s, FakeReply::text(next, 200, "text/html; charset=utf-8"));
        head.replace("%1", target->origin().toUtf8());
        // The snippet goes right after the head's opening tag, so the navigation starts while the
        // first load is still underway.
        m_page = QByteArray(integrationsPage).replace(QByteArray("<head>"), QByteArray(QByteArray("<head>") + head));
        SettingsIntegrationsTab tab(m_client);
        SettingsIntegrationsTabState *state = tab.state();
        QTRY_COMPARE_WITH_TIMEOUT(target->countTo(u"/next"_s), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(state->ready, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(state, u"location.href"_s).toUrl(), QUrl(target->origin() + u"/next"_s),
                                  30000);
        // Only the program's own load went to the integrations page, once and with the token
        // header.
        const QList<FakeRequest> first = m_server->requestsTo(u"/admin/integrations.php"_s);
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().header("authorization"), QByteArray("Bearer tok"));
        const FakeRequest followed = target->requestsTo(u"/next"_s).first();
        // Even on the backend's own origin, the page's own navigation carries no token headers.
        QVERIFY(!followed.hasHeader("authorization"));
        QVERIFY(!followed.hasHeader("x-mobile-token"));
        QVERIFY2(!followed.target.contains(u"tok"_s), qPrintable(followed.target));
        // The referrer is checked only for another origin. A same-origin referrer is left
        // unchecked here.
        if (elsewhere)
            QVERIFY(followed.header("referer").isEmpty());
        QVERIFY(state->error.isEmpty());
    }

    // Blank text and text that names the address or the token fall back to the fixed message.
    // Other engine text is shown with its surrounding spaces trimmed.
    void errorTextNeverNamesTheToken_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::newRow("engine text") << u" net::ERR_CONNECTION_REFUSED "_s << u"net::ERR_CONNECTION_REFUSED"_s;
        QTest::newRow("blank") << u"  "_s << u"Impossible de charger les intégrations."_s;
        // The address carries the token URL-encoded as "s%2Bt". It must still be caught for the
        // token "s+t".
        QTest::newRow("the address") << u"Échec de http://h/admin/integrations.php?app=1&token=s%2Bt&_ts=1"_s
                                     << u"Impossible de charger les intégrations."_s;
        QTest::newRow("the token") << u"Refusé pour s+t"_s << u"Impossible de charger les intégrations."_s;
    }

    void errorTextNeverNamesTheToken()
    {
        QFETCH(QString, description);
        // QTEST compares the result with the row's "shown" column.
        QTEST(integrationsErrorText(description, u"s+t"_s), "shown");
    }
};

// The class is declared with Q_OBJECT inside this source file, so its moc output is included here.
QTEST_MAIN(TestIntegrationsPage)
#include "tst_integrations_page.moc"
