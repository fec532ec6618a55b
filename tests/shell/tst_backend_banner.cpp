// The banner over the pages while the backend cannot be reached: shown when
// requests cannot connect, gone at its next answer; a refusal of the backend
// is an answer.

#include "frame/badges.h"
#include "pos/orders_tab.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell/shell_pos_pages.h"
#include "shell_fixture.h"

using namespace Qt::Literals::StringLiterals;

class TestBackendBanner : public QObject
{
    Q_OBJECT
    ShellFixture f;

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
        QVERIFY(!shellBackendBannerShown(shell));

        // A refusal is an answer: no banner.
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé."_s}}, 500));
        QCoro::waitFor(state->refreshOrders(true));
        QVERIFY(!shellBackendBannerShown(shell));

        // The backend gone: said on the page, over what it still shows.
        const quint16 port = f.backend->port();
        f.backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(shellBackendBannerShown(shell), 5000);
        QCOMPARE(shell.findChild<QWidget *>(u"shellBackendUnreachable"_s)->findChild<ModalAlertBanner *>()->props().text,
                 HomeShell::backendUnreachableText());
        QVERIFY(HomeShell::backendUnreachableText().startsWith(u"Connexion API impossible"_s));
        // Still said after the page is rebuilt, and in the narrow layout.
        state->selectPage(ShellPage::Orders);
        shell.resize(1024, 700);
        QTRY_VERIFY_WITH_TIMEOUT(!shell.usesDesktopShell() && shellBackendBannerShown(shell), 5000);

        // Back: gone at its first answer (the realtime loop keeps asking).
        f.backend = std::make_unique<FakeBackend>();
        QVERIFY(f.backend->listen(port));
        f.backend->on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::text("indisponible", 503));
        QTRY_VERIFY_WITH_TIMEOUT(!shellBackendBannerShown(shell), 5000);
    }

    // Down, the data changed meanwhile, back: the list shows the new data
    // without anyone asking.
    void backendBackRefreshesWhatIsShown()
    {
        qvtInstallPosPages();
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        state->realtimeRetryDelay = 20ms;
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded && state->orders.size() == 2, 5000);
        state->selectPage(ShellPage::Orders);
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<OrdersTab *>(shell.currentPage()), 5000);
        QTRY_COMPARE(dynamic_cast<OrdersTab *>(shell.currentPage())->model()->rowCount(), 2);

        const quint16 port = f.backend->port();
        f.backend.reset();
        QTRY_VERIFY_WITH_TIMEOUT(shellBackendBannerShown(shell), 5000);
        f.orders = {shellSampleOrder(5), shellSampleOrder(6), shellSampleOrder(7)};
        QVERIFY(f.startBackend(port));

        QTRY_VERIFY_WITH_TIMEOUT(!shellBackendBannerShown(shell), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state->orders.size(), qsizetype(3), 5000);
        auto *tab = dynamic_cast<OrdersTab *>(shell.currentPage());
        QVERIFY(tab);
        QTRY_COMPARE(tab->model()->rowCount(), 3);
        QCOMPARE(tab->model()->orderAt(0).id, qint64(5));
        // Silently: no error, no notice of the orders.
        QVERIFY(state->ordersError.isEmpty());
        // The kitchen and delivery lists and the dashboard were read again too.
        QTRY_VERIFY_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(u"/prepare.php"_s)) >= 1
                                     && f.backend->countTo(FakeBackend::api(u"/livraison.php"_s)) >= 1
                                     && f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1,
                                 5000);
    }

    // The requests fail while the orders socket stays up (it may be dead
    // without knowing it): once the backend answers again, the socket is
    // opened afresh and the lists are read again.
    void backendBackOpensTheOrdersSocketAfresh()
    {
        FakeWebSocketChannel channel(*f.backend);
        HomeShellState *state = f.startState();
        QVTMobileApiClient *client = state->client();
        QTRY_VERIFY_WITH_TIMEOUT(state->orders.size() == 2 && channel.clientCount() == 1, 5000);
        QCOMPARE(channel.upgrades().size(), 1);

        FakeReply dropped;
        dropped.dropBeforeHeaders = true;
        for (const char *endpoint : {"/orders_events.php", "/orders.php"})
            f.backend->on("GET", FakeBackend::api(QString::fromLatin1(endpoint)), dropped);
        QTRY_VERIFY_WITH_TIMEOUT(!client->backendReachable(), 5000);
        QCOMPARE(channel.upgrades().size(), 1);

        f.orders = {shellSampleOrder(8)};
        const QList<QJsonObject> *orders = &f.orders;
        f.backend->on("GET", FakeBackend::api(u"/orders.php"_s), [orders](const FakeRequest &) {
            QJsonArray list;
            for (const QJsonObject &o : *orders)
                list.append(o);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"orders"_s, list}});
        });
        f.backend->on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::text("indisponible", 503));
        QTRY_VERIFY_WITH_TIMEOUT(client->backendReachable(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state->orders.size(), qsizetype(1), 5000);
        QCOMPARE(state->orders.first().id, qint64(8));
        QTRY_VERIFY_WITH_TIMEOUT(channel.upgrades().size() == 2 && channel.clientCount() == 1, 5000);
    }
};

QTEST_MAIN(TestBackendBanner)
#include "tst_backend_banner.moc"
