// The shell's end with a page's request in flight: the program ending (the
// window destroyed with the shell in it) and a sign-out (the shell replaced
// by the login route). Ending the client ends the request at once; the page
// that asked for it must be gone by then, so that nothing is rebuilt in a
// window that is going away.

#include "shell_fixture.h"

#include "frame/app_navigator.h"
#include "frame/notices_toast.h"
#include "platform/task_launch.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

class TestShellTeardown : public QObject
{
    Q_OBJECT
    ShellFixture f;
    int m_held = 0; // requests the backend keeps without an answer

    // A shell in a window of its own (inside a navigation stack when asked),
    // showing the page once its first loads are in, with the page's own
    // request held by the backend.
    HomeShell *shellOnPage(QWidget &window, int pageId, bool inNavigator)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *shell = new HomeShell(f.shellConfig());
        if (inNavigator) {
            auto *navigator = new AppNavigator(&window);
            layout->addWidget(navigator);
            navigator->push(shell);
        } else {
            shell->setParent(&window);
            layout->addWidget(shell);
        }
        window.resize(1440, 900);
        window.show();
        HomeShellState *state = shell->state();
        if (!QTest::qWaitFor([&] { return state->lock().lockStateLoaded && !state->ordersLoading; }, 5000))
            return nullptr;
        const int before = m_held;
        state->selectPage(pageId);
        if (state->page != pageId || !QTest::qWaitFor([&] { return m_held > before; }, 5000))
            return nullptr;
        return shell;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qvtInstallHomeShell();
        qvtInstallNoticeToast();
    }

    void init()
    {
        f.setUp();
        m_held = 0;
        f.backend->setFallback([this](const FakeRequest &) {
            ++m_held;
            FakeReply reply;
            reply.neverAnswer = true;
            return reply;
        });
    }
    void cleanup() { f.tearDown(); }

    void requestInFlight_data()
    {
        QTest::addColumn<int>("pageId");
        QTest::newRow("Utilisateurs") << ShellPage::Users;
        QTest::newRow("Permissions") << ShellPage::Permissions;
        QTest::newRow("Entreprise") << ShellPage::Business;
        QTest::newRow("Site de commandes") << ShellPage::SiteCommande;
        QTest::newRow("Clients") << ShellPage::Clients;
        QTest::newRow("Fidélité") << ShellPage::Loyalty;
        QTest::newRow("Tickets") << ShellPage::Tickets;
        QTest::newRow("Articles") << ShellPage::Articles;
        QTest::newRow("Rayons") << ShellPage::Rayons;
        QTest::newRow("Options") << ShellPage::Options;
        QTest::newRow("Comptabilité") << ShellPage::Comptabilite;
        QTest::newRow("Pointage") << ShellPage::Pointage;
        QTest::newRow("Plan de tables") << ShellPage::TablePlan;
        QTest::newRow("Appel") << ShellPage::CallBoard;
        QTest::newRow("Rapports") << ShellPage::Reports;
        QTest::newRow("Températures") << ShellPage::Temperatures;
        QTest::newRow("Plan de nettoyage") << ShellPage::PlanNettoyage;
    }

    // The program ends: the window goes with the shell in it.
    void requestInFlight()
    {
        QFETCH(int, pageId);
        auto *window = new QWidget;
        QPointer<HomeShell> shell = shellOnPage(*window, pageId, false);
        QVERIFY(shell);
        QPointer<QVTMobileApiClient> client = shell->state()->client();
        delete window;
        QVERIFY(!shell);
        // The client ended its requests and goes once the stack unwinds.
        QVERIFY(!client || client->isDisposed());
        QTRY_VERIFY(!client);
    }

    // A sign-out: the login route takes the shell's place in the stack.
    void signOutWithRequestInFlight_data() { requestInFlight_data(); }
    void signOutWithRequestInFlight()
    {
        QFETCH(int, pageId);
        QWidget window;
        QPointer<QWidget> login;
        qvtSetLoginPageRoute([&login](QWidget *shell, std::function<void()>) {
            login = new QLabel(u"Connexion"_s);
            qvtReplaceRoute(shell, login, true);
        });
        QPointer<HomeShell> shell = shellOnPage(window, pageId, true);
        QVERIFY(shell);
        QPointer<QVTMobileApiClient> client = shell->state()->client();
        qvtLaunch(shell->state()->logout(), "Déconnexion");
        QTRY_VERIFY(!shell);
        QTRY_VERIFY(!client);
        QVERIFY(login);
        QCOMPARE(AppNavigator::of(login)->top(), login.data());
        // The request the sign-out ended says nothing over the login screen.
        QCoreApplication::processEvents();
        const QList<QLabel *> notices = window.findChildren<QLabel *>(u"qvtNoticeText"_s);
        QVERIFY2(notices.isEmpty(), qPrintable(notices.isEmpty() ? QString() : notices.first()->text()));
        qvtSetLoginPageRoute({});
    }
};

QTEST_MAIN(TestShellTeardown)
#include "tst_shell_teardown.moc"
