// The public call screen from the home shell: the top bar's action reaches
// the call screens' part, which opens the customer screen over the shell
// once and reads the call board again when it closes.

#include "../shell/shell_fixture.h"
#include "callscreens/public_call_screen_page.h"
#include "callscreens/shell_public_call_screen.h"
#include "frame/app_navigator.h"
#include "frame/tap_widget.h"
#include "platform/task_launch.h"
#include "shell/page_table.h"
#include "shell/shell_call_board_page.h"
#include "shell/shell_public_call_page.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

// Builds a home shell through ShellFixture and opens the public call screen through the state's
// openPublicCallScreen entry.
class TestPublicCallShell : public QObject
{
    Q_OBJECT

private:
    // Gives each test a fresh backend and shell state through setUp and tearDown.
    ShellFixture f;

    // Counts only the ajax.php requests whose f names the call board script, so other shell
    // traffic is ignored.
    int callBoardReads() const
    {
        int n = 0;
        for (const FakeRequest &r : f.backend->requestsTo(u"/admin/ajax.php"_s))
            n += r.queryValue(u"f"_s) == u"ajax_orders_call_board.php" ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    // Both parts are installed once, before init builds any shell state.
    void initTestCase()
    {
        qvtInstallCallBoard();
        qvtInstallPublicCallScreen();
    }

    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void topBarActionOpensTheScreen()
    {
        // Thirty-two lowercase hex characters, the same key in both the board and socket
        // addresses.
        const QString key = u"abcdefabcdefabcdefabcdefabcdef12"_s;
        f.backend->on("POST", FakeBackend::api(u"/call_screen.php"_s),
                      FakeReply::json(QJsonObject{
                          {u"ok"_s, true},
                          {u"restaurant"_s, u"Chez Test"_s},
                          {u"board_url"_s, QString(u"/ecran-appel?ecran="_s + key + u"&format=json"_s)},
                          {u"websocket_url"_s, QString(u"/ws/orders?start_sql="_s + key + u"&end_sql=call-screen"_s)}}));
        // An empty board reply lets the read made when the screen closes succeed.
        f.backend->onAjax("GET", u"ajax_orders_call_board.php"_s,
                          FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"prepa"_s, QJsonArray()},
                                                      {u"ready"_s, QJsonArray()}}));
        AppNavigator navigator;
        auto *shellWidget = new QWidget;
        // The shell widget is the navigator's top until the call screen is pushed over it.
        navigator.push(shellWidget);
        HomeShellState *state = f.startState();
        // The shell widget is set as the state's dialogContext.
        state->dialogContext = shellWidget;
        // Waits up to 5 s for the shell's orders to finish loading before the page is changed.
        QTRY_VERIFY_WITH_TIMEOUT(!state->ordersLoading, 5000);
        state->page = ShellPage::CallBoard;
        QVERIFY(state->canOpenPage(ShellPage::CallBoard));
        ShellPublicCallScreen *part = qvtShellPublicCallScreen(*state);
        QVERIFY(part);
        QVERIFY(state->openPublicCallScreen);

        // Launched without awaiting. The page appears once the open request returns.
        qvtLaunch(state->openPublicCallScreen(), "test");
        QTRY_VERIFY(part->page);
        QCOMPARE(navigator.top(), part->page.data());
        QCOMPARE(f.backend->requestsTo(FakeBackend::api(u"/call_screen.php"_s)).first().json().toObject(),
                 (QJsonObject{{u"action"_s, u"open"_s}}));
        // Closing must cause exactly one more call board read and return the navigator to the
        // shell widget.
        const int readsBefore = callBoardReads();
        part->page->closeControl()->tap();
        QTRY_VERIFY(!part->openingPublicCallScreen);
        QTRY_COMPARE(callBoardReads(), readsBefore + 1);
        QCOMPARE(navigator.top(), shellWidget);
    }
};

QTEST_MAIN(TestPublicCallShell)
#include "tst_public_call_shell.moc"
