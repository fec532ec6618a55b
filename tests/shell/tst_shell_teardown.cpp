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

// Counts the widgets added under a page once its shell is put away (hidden
// by the navigator) or the test says the end has begun: what a load ended by
// the shell's end would rebuild.
class PageRebuildWatch : public QObject
{
public:
    PageRebuildWatch(QWidget *shell, QWidget *page)
        : m_shell(shell)
        , m_page(page)
    {
        qApp->installEventFilter(this);
    }
    ~PageRebuildWatch() override { qApp->removeEventFilter(this); }
    void start() { m_ending = true; }
    int added = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == m_shell) {
            m_ending = true;
        } else if (m_ending && event->type() == QEvent::ChildAdded && m_page && watched->isWidgetType()
                   && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_page || m_page->isAncestorOf(widget))
                ++added;
        }
        return false;
    }

private:
    const QObject *m_shell;
    QPointer<QWidget> m_page;
    bool m_ending = false;
};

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
        QTest::newRow("Tickets") << ShellPage::Tickets;
        QTest::newRow("Options") << ShellPage::Options;
    }

    // The program ends: the window goes with the shell in it.
    void requestInFlight()
    {
        QFETCH(int, pageId);
        auto *window = new QWidget;
        QPointer<HomeShell> shell = shellOnPage(*window, pageId, false);
        QVERIFY(shell);
        QPointer<QVTMobileApiClient> client = shell->state()->client();
        PageRebuildWatch watch(shell, shell->currentPage());
        watch.start();
        delete window;
        QVERIFY(!shell);
        QCOMPARE(watch.added, 0);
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
        PageRebuildWatch watch(shell, shell->currentPage());
        qvtLaunch(shell->state()->logout(), "Déconnexion");
        QTRY_VERIFY(!shell);
        // The page went before its request was ended: it rebuilt nothing.
        QCOMPARE(watch.added, 0);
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
