// The accounting page as a shell page: the shell's orders period (the first
// business day's service start and the midnight of the last one), its service
// start and label, and its period dialog. Each change of the shell hands the
// page its inputs; the page reloads only when the period changed.

#include "shell_compta_page.h"

#include "platform/task_launch.h"
#include "reports/comptabilite_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

class ShellComptaPage : public ComptabiliteTab, public QVTShellPage
{
public:
    ShellComptaPage(HomeShellState &state, QWidget *parent)
        : ComptabiliteTab(inputsFor(state), parent)
        , m_shell(&state)
    {
    }

    void shellChanged() override
    {
        if (m_shell && m_shell->alive())
            setInputs(inputsFor(*m_shell));
    }

    // While a CSV export is on its way the page and its state stay, so the
    // file still comes to be saved; otherwise nothing here is the user's own
    // and the shell builds the page again.
    bool restyle() override
    {
        if (!state()->exporting)
            return false;
        rebuildInTheme();
        return true;
    }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<ComptabiliteTabState> s(state());
        if (s)
            co_await s->refresh();
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<ComptabiliteTabState> s(state());
        if (s)
            co_await s->refresh(true);
    }

private:
    static ComptabiliteTabInputs inputsFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        const HomeShellState::PeriodTexts period = state.periodTexts();
        ComptabiliteTabInputs in;
        in.client = state.client();
        in.periodStart = period.start;
        in.periodEnd = period.endDay;
        in.serviceTime = state.serviceTime;
        in.periodLabel = state.ordersPeriodLabel();
        in.onPeriod = [shell] {
            if (shell && shell->alive())
                qvtLaunch(shell->openOrdersPeriodModal(), "Période");
        };
        return in;
    }

    QPointer<HomeShellState> m_shell;
};

} // namespace

void qvtInstallComptaPage()
{
    qvtSetShellPageFactory(ShellPage::Comptabilite, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellComptaPage(state, parent);
    });
}
