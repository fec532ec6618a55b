/*
 * Registers a shell page factory that builds a table plan tab wired to the home shell. The tab's
 * config carries the shell's client and an order-opening callback that sends the chosen order to
 * the shell's order editor. The shell's pull-to-refresh reloads the plan with false, and its
 * silent refresh reloads it with true. qvtInstallTablePlanPage also installs the table plan editor
 * before it registers the factory.
 */
#include "shell_table_plan_page.h"

#include "callscreens/table_plan_editor_dialog.h"
#include "callscreens/table_plan_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

// A coroutine of its own (not a capturing lambda): the page that holds the
// caller goes while the order opens.
QCoro::Task<> shellTablePlanOpenOrder(QPointer<HomeShellState> shell, qint64 orderId)
{
    // A shell that is gone, or one that reports it is no longer alive, ends the coroutine without
    // opening anything.
    if (shell && shell->alive())
        co_await shell->openOrderByIdInTestApp(orderId);
}

class ShellTablePlanPage : public TablePlanTab, public QVTShellPage
{
public:
    ShellTablePlanPage(HomeShellState &state, QWidget *parent)
        : TablePlanTab(configFor(state), parent)
    {
    }

    bool restyle() override { return restyleViews(); }

    QCoro::Task<> refreshFromPull() override
    {
        // The plan state is checked once, before the await. This call passes false, while the
        // silent refresh below passes true.
        QPointer<TablePlanTabState> plan(state());
        if (plan)
            co_await plan->refresh(false);
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<TablePlanTabState> plan(state());
        if (plan)
            co_await plan->refresh(true);
    }

private:
    static Config configFor(HomeShellState &state)
    {
        // The callback holds a QPointer rather than the reference, so a call after the shell is
        // destroyed does nothing.
        QPointer<HomeShellState> shell(&state);
        Config config;
        config.client = state.client();
        config.openOrder = [shell](qint64 orderId) { return shellTablePlanOpenOrder(shell, orderId); };
        return config;
    }
};

} // namespace

void qvtInstallTablePlanPage()
{
    qvtInstallTablePlanEditor();
    qvtSetShellPageFactory(ShellPage::TablePlan, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellTablePlanPage(state, parent);
    });
}
