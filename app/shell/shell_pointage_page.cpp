// The time-clock page as a shell page: the team of the last dashboard record,
// the shell's period and service start; a clocking or a recorded scan
// refreshes the dashboard silently. Each change of the shell hands the page
// its fresh configuration; the page keeps its own state.

#include "shell_pointage_page.h"

#include "backoffice/pointage_qr_scanner.h"
#include "backoffice/pointages_tab.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

QCoro::Task<> shellPointageDashboardRefresh(QPointer<HomeShellState> shell)
{
    if (shell && shell->alive())
        co_await shell->reports().refreshDashboard(true);
}

class ShellPointagePage : public PointagesTab, public QVTShellPage
{
public:
    ShellPointagePage(HomeShellState &state, QWidget *parent)
        : PointagesTab(configFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            setConfig(configFor(*m_state));
    }

    // The page and its state stay: the employee chosen with the history
    // shown, and a clocking on its way, are kept.
    bool restyle() override
    {
        render();
        return true;
    }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<PointagesTabState> s(state());
        if (s)
            co_await s->refreshAll(true);
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<PointagesTabState> s(state());
        if (s)
            co_await s->refreshAll(s->historyShown, true);
    }

    static PointagesTabConfig configFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        PointagesTabConfig c;
        c.client = state.client();
        if (state.reports().dashboard)
            c.employees = state.reports().dashboard->pointage_users;
        const HomeShellState::PeriodTexts period = state.periodTexts();
        c.serviceStart = state.serviceTime;
        c.periodStart = period.start;
        c.periodEndDay = period.endDay;
        c.onChanged = [shell] { return shellPointageDashboardRefresh(shell); };
        return c;
    }

private:
    QPointer<HomeShellState> m_state;
};

} // namespace

void qvtInstallPointagePage()
{
    qvtInstallPointageQrScanner();
    qvtSetShellPageFactory(ShellPage::Pointage, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellPointagePage(state, parent);
    });
}
