// The HACCP hub as a shell page: the hygiene overview of the shell's last
// dashboard record (the default record's before the first load), and the
// shell's own entry dialogs, log pages and silent refresh as its actions.
// Every state change hands the page fresh inputs.

#include "shell_haccp_hub_page.h"

#include "haccp/hygiene_overview_tab.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

#include <functional>

namespace {

// Coroutines of their own (not lambdas with captures): the page's inputs,
// which hold the callers, may be replaced while they wait.
QCoro::Task<> hubPageSelect(QPointer<HomeShellState> shell, int page)
{
    // co_return makes this a coroutine even though it never awaits, so it can sit where a task is
    // expected.
    if (shell && shell->alive())
        shell->selectPage(page);
    co_return;
}

QCoro::Task<> hubPageOpenModule(QPointer<HomeShellState> shell, QString moduleKey)
{
    if (shell && shell->alive())
        shell->openHaccpModule(moduleKey);
    co_return;
}

QCoro::Task<> hubPageRefresh(QPointer<HomeShellState> shell)
{
    if (shell && shell->alive())
        co_await shell->reports().refreshDashboard(true);
}

// The opener is a std::function taken by value, so it is held in this frame. The task is created
// only after the shell check.
QCoro::Task<> hubPageRun(QPointer<HomeShellState> shell, std::function<QCoro::Task<>(HomeShellState &)> open)
{
    if (!shell || !shell->alive())
        co_return;
    auto pending = open(*shell);
    co_await std::move(pending);
}

HygieneOverviewInputs hubPageInputs(HomeShellState &state)
{
    QPointer<HomeShellState> shell(&state);
    // Adapts a state method returning a task into a no-argument callback that runs it through
    // hubPageRun.
    const auto run = [shell](std::function<QCoro::Task<>(HomeShellState &)> open) {
        return [shell, open] { return hubPageRun(shell, open); };
    };
    const auto page = [shell](int id) { return [shell, id] { return hubPageSelect(shell, id); }; };
    HygieneOverviewInputs in;
    const ShellReports &reports = state.reports();
    // Before the first load, the overview comes from the empty dashboard result.
    in.overview = reports.dashboard ? reports.dashboard->hygiene.overview : QVTDashboardResult::empty().hygiene.overview;
    in.onCaptureTraceability = run([](HomeShellState &s) { return s.openDashboardTracabiliteModal(); });
    in.onOpenTraceabilityPage = page(ShellPage::Tracabilite);
    in.onOpenDlcPage = page(ShellPage::EtiquetageDlc);
    in.onOpenTemperaturesPage = page(ShellPage::Temperatures);
    in.onOpenCleaningPage = page(ShellPage::PlanNettoyage);
    in.onOpenOilsPage = page(ShellPage::GestionHuiles);
    // The module key is moved into hubPageOpenModule, which selects nothing if the shell is gone.
    in.onOpenModulePage = [shell](QString key) { return hubPageOpenModule(shell, std::move(key)); };
    in.onNewDlc = run([](HomeShellState &s) { return s.openDashboardEtiquetageDlcModal(); });
    // The slot key is copied into the inner lambda. That lambda is in turn copied into
    // hubPageRun's frame, so it outlives this callback.
    in.onNewTemperature = [shell](QString slotKey) {
        return hubPageRun(shell, [slotKey](HomeShellState &s) { return s.openDashboardTemperatureModal(slotKey); });
    };
    in.onNewCleaning = run([](HomeShellState &s) { return s.openDashboardCleaningModal(); });
    in.onNewOilChange = run([](HomeShellState &s) { return s.openDashboardOilChangeModal(); });
    // The thermal kind travels the same way as the slot key above, copied by value into the
    // opener.
    in.onNewThermal = [shell](QString kind) {
        return hubPageRun(shell, [kind](HomeShellState &s) { return s.openDashboardThermalModal(kind); });
    };
    in.onOpenEquipments = run([](HomeShellState &s) { return s.openDashboardEquipmentsModal(); });
    // Returns the refresh task so the tab can await it.
    in.onRefresh = [shell] { return hubPageRefresh(shell); };
    return in;
}

class ShellHaccpHubPage : public HygieneOverviewTab, public QVTShellPage
{
public:
    // hubPageInputs runs inside the base initializer, before m_shell is set, which is why it takes
    // the state directly.
    ShellHaccpHubPage(HomeShellState &state, QWidget *parent)
        : HygieneOverviewTab(hubPageInputs(state), parent)
        , m_shell(&state)
    {
    }

    // Rebuilds every input from the shell; once the shell is destroyed, the last inputs stay.
    void shellChanged() override
    {
        if (m_shell)
            setInputs(hubPageInputs(*m_shell));
    }

private:
    QPointer<HomeShellState> m_shell;
};

} // namespace

// Each call registers a factory that makes a new hub page; the page-id argument is unused.
void qvtInstallHaccpHubPage()
{
    qvtSetShellPageFactory(ShellPage::HygieneOverview, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellHaccpHubPage(state, parent);
    });
}
