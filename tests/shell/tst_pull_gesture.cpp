// The pull-to-refresh gesture on every shell page that has one, with the
// page's own widgets under the pointer: three notches at the top refresh the
// page after the wheel is delivered, the page rebuilt meanwhile or not.

#include "compta_replies.h"
#include "dashboard_replies.h"
#include "frame/pull_to_refresh.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"
#include "shell_fixture.h"
#include "test_support.h"
#include "wheel_gesture.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace {

// The deepest widget at the middle of the top of the box: what the pointer is
// over when the user turns the wheel there.
QWidget *underPointer(QWidget *box)
{
    const QPoint at(box->width() / 2, std::min(box->height() - 1, 60));
    QWidget *w = box->childAt(at);
    return w ? w : box;
}

} // namespace

class TestPullGesture : public QObject
{
    Q_OBJECT
    ShellFixture f;

private Q_SLOTS:
    void initTestCase() { qvtInstallHomeShell(); }
    void init()
    {
        f.setUp();
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s),
                      FakeReply::json(DashboardReplyBuilder::busyDay(QDateTime::currentMSecsSinceEpoch())
                                          .set(u"service_time"_s, u"05:00:00"_s)
                                          .build()));
        f.backend->on("GET", FakeBackend::api(u"/customers.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'max_spent': 90, 'customers': ["
                                                    "{'id': 7, 'first_name': 'Chloé', 'nom': 'Martin', 'orders': 3,"
                                                    " 'spent': 45.2}]}")));
        f.backend->on("GET", FakeBackend::api(u"/loyalty.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'articles': [], 'rewards': [],"
                                                    " 'settings': {'points_per_euro': 1}}")));
        f.backend->on("GET", FakeBackend::api(u"/comptabilite.php"_s), FakeReply::json(qvtComptaReply(2, 2)));
        f.backend->on("GET", FakeBackend::api(u"/site_commande.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'site': {'restaurant_name': 'Chez Paul'}}")));
    }
    void cleanup() { f.tearDown(); }

    void pullsEveryPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path"); // what the refresh asks again
        QTest::newRow("dashboard") << ShellPage::Dashboard << u"/dashboard.php"_s;
        QTest::newRow("hygiene overview") << ShellPage::HygieneOverview << u"/dashboard.php"_s;
        QTest::newRow("orders") << ShellPage::Orders << u"/orders.php"_s;
        QTest::newRow("preparation") << ShellPage::Preparation << u"/prepare.php"_s;
        QTest::newRow("reports") << ShellPage::Reports << u"/dashboard.php"_s;
    }
    void pullsEveryPage()
    {
        QFETCH(int, page);
        QFETCH(QString, path);
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(page);
        // The page's box as shown, no refresh under way (an old page's box may
        // still wait for its deletion).
        const auto shownBox = [&shell]() -> PullToRefresh * {
            for (PullToRefresh *box : shell.findChildren<PullToRefresh *>(u"shellPullToRefresh"_s))
                if (box->isVisible() && !box->refreshing())
                    return box;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownBox(), 5000);
        const int before = f.backend->countTo(FakeBackend::api(path));

        // Two pulls in a row, each while the page under the pointer may be
        // rebuilt by the refresh it starts.
        for (int round = 1; round <= 2; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(shownBox(), 5000);
            const WheelDelivery delivery = qvtWheelNotches(underPointer(shownBox()), 3);
            QVERIFY(!delivery.receiverLost);
            QTRY_VERIFY_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(path)) >= before + round, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shownBox(), 5000);
        QCOMPARE(state->page, page);
    }

    // The pages that keep a pull of their own.
    void ownPulls_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("clients") << ShellPage::Clients << u"/customers.php"_s;
        QTest::newRow("loyalty") << ShellPage::Loyalty << u"/loyalty.php"_s;
        QTest::newRow("comptabilite") << ShellPage::Comptabilite << u"/comptabilite.php"_s;
        QTest::newRow("site de commandes") << ShellPage::SiteCommande << u"/site_commande.php"_s;
    }
    void ownPulls()
    {
        QFETCH(int, page);
        QFETCH(QString, path);
        HomeShellConfig config = f.shellConfig();
        HomeShell shell(config);
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(page);
        QTRY_VERIFY_WITH_TIMEOUT(shell.currentPage() && shell.currentPage()->findChild<PullToRefresh *>(), 5000);
        QPointer<PullToRefresh> box = shell.currentPage()->findChild<PullToRefresh *>();
        QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible() && !box->refreshing(), 5000);
        const int before = f.backend->countTo(FakeBackend::api(path));
        QVERIFY(!qvtWheelNotches(underPointer(box), 3).receiverLost);
        QTRY_VERIFY_WITH_TIMEOUT(f.backend->countTo(FakeBackend::api(path)) > before, 5000);
    }
};

QTEST_MAIN(TestPullGesture)
#include "tst_pull_gesture.moc"
