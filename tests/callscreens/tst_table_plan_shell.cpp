// Page 24 in the home shell on the loopback backend: the shell builds the live
// plan, its pull to refresh reloads it, and a table's order opens in the
// order editor.

#include "../shell/shell_fixture.h"
#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_tab.h"
#include "frame/app_navigator.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell/shell_table_plan_page.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

// Runs the table plan page inside a real HomeShell over the fixture's fake backend. init stubs the
// plan read with one zone and one table carrying order 1, and stubs the open-order call to answer
// order_id 1. The test waits for the lock state before selecting the page. It then checks that a
// pull refresh reads the plan exactly once more and that clicking the tile opens the order editor
// on order 1.
class TestTablePlanShell : public QObject
{
    Q_OBJECT

private:
    ShellFixture f;

    // Counts only gateway requests whose f is the plan endpoint, so other calls on the same path
    // are ignored.
    int planReads() const
    {
        int n = 0;
        for (const FakeRequest &r : f.backend->requestsTo(u"/admin/ajax.php"_s))
            n += r.queryValue(u"f"_s) == u"ajax_table_plan_get.php";
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qvtInstallTablePlanPage();
        // Set once for the whole class, before any test builds a board.
        TablePlanDrawing::fadeMs = 0;
    }

    void init()
    {
        f.setUp();
        f.backend->onAjax("GET", u"ajax_table_plan_get.php"_s,
                          FakeReply::json(qvtQuotedJson(
                              "{'ok':true,'revision':2,'zones':[{'id':1,'name':'Salle'}],'tables':[{'id':5,"
                              "'zone_id':1,'table_number':'5','pos_x':20,'pos_y':20,'status':{'label':'Occupée'},"
                              "'order':{'id':1,'reference':'R1'}}]}")));
        f.backend->onAjax("POST", u"ajax_table_plan_open_order.php"_s,
                          FakeReply::json(qvtQuotedJson("{'ok':true,'order_id':1}")));
    }

    void cleanup() { f.tearDown(); }

    void pageInTheShell()
    {
        HomeShellConfig config = f.shellConfig();
        AppNavigator navigator;
        auto *shell = new HomeShell(config);
        navigator.push(shell);
        navigator.resize(1280, 800);
        navigator.show();
        HomeShellState *state = shell->state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::TablePlan);
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<TablePlanTab *>(), 5000);
        auto *tab = shell->findChild<TablePlanTab *>();
        QTRY_COMPARE_WITH_TIMEOUT(tab->board()->tiles().size(), 1, 5000);
        // Counted after the first load, so the refresh must add exactly one read.
        const int reads = planReads();

        QVERIFY(await(state->refreshActiveTabFromPull()).ok());
        QCOMPARE(planReads(), reads + 1);

        TablePlanBoard *board = tab->board();
        // The click lands at the centre of the only tile; the order id 1 checked below is the one
        // the stubbed open-order reply returns.
        QTest::mouseClick(board, Qt::LeftButton, {}, board->tiles()[0].rect.center().toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(state->page, int(ShellPage::OrderEditor), 5000);
        QVERIFY(state->selectedOrder);
        QCOMPARE(state->selectedOrder->id, qint64(1));
    }
};

QTEST_MAIN(TestTablePlanShell)
#include "tst_table_plan_shell.moc"
