// The kitchen page as the shell installs it: built from the shell's kitchen
// feed, following the feed's changes, and handing order updates back.

#include "kitchen/preparation_card.h"
#include "kitchen/preparation_tab.h"
#include "shell/page_table.h"
#include "shell/shell_kitchen_pages.h"
#include "shell/shell_page.h"
#include "shell_fixture.h"

using namespace Qt::Literals::StringLiterals;

class TestKitchenPage : public QObject
{
    Q_OBJECT

    ShellFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void pageFollowsTheFeed()
    {
        qvtInstallKitchenPages();
        f.kitchen = {shellSampleOrder(1), shellSampleOrder(2)};
        HomeShellState *state = f.startState();
        QTRY_COMPARE(state->preparationOrders.size(), 2);
        std::unique_ptr<QWidget> widget(qvtBuildShellPage(*state, ShellPage::Preparation, nullptr));
        auto *page = dynamic_cast<PreparationTab *>(widget.get());
        QVERIFY(page);
        widget->resize(900, 700);
        widget->show();
        QTRY_COMPARE(page->cards().size(), 2);

        // A zone completion drops the order from the shell's list; the page follows.
        f.kitchen = {shellSampleOrder(2)};
        page->state()->config().onZoneOrderCompleted(1);
        QCOMPARE(state->preparationOrders.size(), 1);
        dynamic_cast<QVTShellPage *>(widget.get())->shellChanged();
        QTRY_COMPARE(page->cards().size(), 1);

        // An action's answer reaches the shell's lists.
        Order updated = state->preparationOrders.first();
        updated.prepare_priority = 1;
        page->state()->config().onOrderUpdated(updated);
        QCOMPARE(state->preparationOrders.first().prepare_priority, 1);
    }
};

QTEST_MAIN(TestKitchenPage)
#include "tst_kitchen_page.moc"
