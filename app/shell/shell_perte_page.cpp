// The losses page as a shell page: the held losses record, its loading flag
// and error, the period's label, the loss period dialog and a retry that
// reloads and shows its failure. Every state change hands the page fresh
// inputs.

#include "shell_perte_page.h"

#include "platform/task_launch.h"
#include "reports/perte_tab.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

QCoro::Task<> shellPerteRefresh(QPointer<HomeShellState> shell, bool silent)
{
    if (shell && shell->alive())
        co_await shell->reports().refreshPerte(silent);
}

class ShellPertePage : public PerteTab, public QVTShellPage
{
public:
    ShellPertePage(HomeShellState &state, QWidget *parent)
        : PerteTab(inputsFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            setInputs(inputsFor(*m_state));
    }

    QCoro::Task<> refreshSilently() override { return shellPerteRefresh(m_state, true); }

    static PerteTabInputs inputsFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        const ShellReports &reports = state.reports();
        PerteTabInputs in;
        in.loading = reports.perteLoading && !reports.perte;
        in.error = reports.perteError;
        if (reports.perte)
            in.result = *reports.perte;
        in.periodLabel = reports.pertePeriodLabel();
        in.onCalendarTap = [shell] {
            if (shell && shell->alive())
                qvtLaunch(shell->openPertePeriodModal(), "Période des pertes");
        };
        in.onRetry = [shell] { return shellPerteRefresh(shell, false); };
        return in;
    }

private:
    QPointer<HomeShellState> m_state;
};

} // namespace

void qvtInstallPertePage()
{
    qvtSetShellPageFactory(ShellPage::Perte, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellPertePage(state, parent);
    });
}
