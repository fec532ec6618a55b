// The banner over the pages while the backend cannot be reached: shown when
// requests cannot connect, gone at its next answer; a refusal of the backend
// is an answer.

#include "frame/badges.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell_fixture.h"

using namespace Qt::Literals::StringLiterals;

class TestBackendBanner : public QObject
{
    Q_OBJECT
    ShellFixture f;

    static bool bannerShown(HomeShell &shell)
    {
        QWidget *banner = shell.findChild<QWidget *>(u"shellBackendUnreachable"_s);
        return banner && banner->isVisible();
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void followsTheBackend()
    {
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded && !state->orders.isEmpty(), 5000);
        QVERIFY(shell.findChild<QWidget *>(u"shellBackendUnreachable"_s));
        QVERIFY(!bannerShown(shell));

        // A refusal is an answer: no banner.
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé."_s}}, 500));
        QCoro::waitFor(state->refreshOrders(true));
        QVERIFY(!bannerShown(shell));

        // The backend gone: said on the page, over what it still shows.
        const quint16 port = f.backend->port();
        f.backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(bannerShown(shell), 5000);
        QCOMPARE(shell.findChild<QWidget *>(u"shellBackendUnreachable"_s)->findChild<ModalAlertBanner *>()->props().text,
                 HomeShell::backendUnreachableText());
        QVERIFY(HomeShell::backendUnreachableText().startsWith(u"Connexion API impossible"_s));
        // Still said after the page is rebuilt, and in the narrow layout.
        state->selectPage(ShellPage::Orders);
        shell.resize(1024, 700);
        QTRY_VERIFY_WITH_TIMEOUT(!shell.usesDesktopShell() && bannerShown(shell), 5000);

        // Back: gone at its first answer (the realtime loop keeps asking).
        f.backend = std::make_unique<FakeBackend>();
        QVERIFY(f.backend->listen(port));
        f.backend->on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::text("indisponible", 503));
        QTRY_VERIFY_WITH_TIMEOUT(!bannerShown(shell), 5000);
    }
};

QTEST_MAIN(TestBackendBanner)
#include "tst_backend_banner.moc"
