// The dashboard as a shell page: its inputs come from the shell's state (the
// held record, the busy flags, the session's permissions) and its actions go
// to the shell's operations. Every state change hands the page fresh inputs.

#include "shell_dashboard_page.h"

#include "platform/task_launch.h"
#include "reports/dashboard_tab.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"
#include "shell/shell_virtual_restaurants.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Coroutines of their own (not lambdas with captures): the page's inputs,
// which hold the callers, may be replaced while they wait.
QCoro::Task<> shellDashboardRefresh(QPointer<HomeShellState> shell)
{
    // A destroyed shell or one whose alive() is false turns the refresh into a task that finishes
    // at once.
    if (shell && shell->alive())
        co_await shell->reports().refreshDashboard(true);
}

// The key is taken by value so that it lives in this coroutine's frame, not in the lambda that
// called it.
QCoro::Task<> shellDashboardDismissPrompt(QPointer<HomeShellState> shell, QString key)
{
    if (shell && shell->alive())
        co_await shell->reports().dismissStartPrompt(std::move(key));
}

// Displays through DashboardTab and takes the shell's hooks through QVTShellPage. It keeps only a
// guarded pointer to the state, never a reference.
class ShellDashboardPage : public DashboardTab, public QVTShellPage
{
public:
    ShellDashboardPage(HomeShellState &state, QWidget *parent)
        : DashboardTab(inputsFor(state), parent)
        , m_state(&state)
    {
    }

    // Rebuilds the whole input set rather than patching fields. Once the state object is
    // destroyed, the page keeps its last inputs.
    void shellChanged() override
    {
        if (m_state)
            setInputs(inputsFor(*m_state));
    }

    // Static because the constructor calls it in the base initializer, before m_state is set. Each
    // callback captures a QPointer and checks it when invoked, not when built, so a tap after the
    // shell is gone does nothing.
    static DashboardTabInputs inputsFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        // Turns a function that takes the state and returns a task into a no-argument callback.
        // The callback starts the task fire-and-forget through qvtLaunch, labelled with what.
        const auto launch = [shell](auto run, const char *what) {
            return [shell, run, what] {
                if (shell && shell->alive())
                    qvtLaunch(run(*shell), what);
            };
        };
        // For example, open(ShellPage::Perte) yields a callback that selects that page when
        // tapped.
        const auto open = [shell](int page) {
            return [shell, page] {
                if (shell && shell->alive())
                    shell->selectPage(page);
            };
        };
        DashboardTabInputs in;
        const ShellReports &reports = state.reports();
        // Before any dashboard record is held, the tab gets the empty result rather than nothing.
        in.result = reports.dashboard.value_or(QVTDashboardResult::empty());
        // Permissions come from effectivePermissionSession(), not session(). The stats flag
        // depends on the single key "module_home_stats".
        const QVTMobileSession &session = state.effectivePermissionSession();
        in.canSeeStats = session.can(u"module_home_stats"_s);
        in.permissions = session.permissions;
        in.apiClient = state.client();
        // Returns the task instead of launching it, so the tab can await the refresh.
        in.onRefresh = [shell] { return shellDashboardRefresh(shell); };
        in.onAlertTap = [shell](const QVTDashboardAlert &alert) {
            if (shell && shell->alive())
                qvtLaunch(shell->handleDashboardAlertTap(alert), "Alerte du dashboard");
        };
        in.onOpenLosses = open(ShellPage::Perte);
        in.onOpenBusinessSettings = open(ShellPage::Business);
        in.onOpenUsers = open(ShellPage::Users);
        in.onOpenArticles = open(ShellPage::Articles);
        in.onOpenTables = open(ShellPage::TablePlan);
        in.onOpenHaccp = open(ShellPage::HygieneOverview);
        in.onConnectRestaurants =
            launch([](HomeShellState &s) { return s.virtualRestaurants().openVirtualRestaurantsModal(); },
                   "Restaurants connectés");
        in.onDismissStartPrompt = [shell](QString key) { return shellDashboardDismissPrompt(shell, std::move(key)); };
        in.onTogglePointage = [shell](const QVTPointageUser &user) {
            if (shell && shell->alive())
                qvtLaunch(shell->toggleDashboardPointage(user), "Pointage");
        };
        // The caisse action is read from the state when tapped, not when the inputs are built.
        in.onCaisseAction = launch(
            [](HomeShellState &s) { return s.runDashboardCaisseAction(s.dashboardCaisseToggleAction()); }, "Caisse");
        in.onPrintTicketX = launch([](HomeShellState &s) { return s.printDashboardTicketX(); }, "Ticket X");
        in.onPrintTicketZ = launch([](HomeShellState &s) { return s.printDashboardTicketZ(); }, "Ticket Z");
        // The busy flags are copied by value; the page sees them change only when shellChanged
        // rebuilds the inputs.
        in.busyPointageUserIds = state.pointageBusyUserIds;
        in.caisseBusy = state.caisseActionBusy;
        in.ticketXBusy = state.ticketXBusy;
        in.ticketZBusy = state.ticketZBusy;
        in.onOpenHaccpModule = [shell](const QString &key) {
            if (shell && shell->alive())
                qvtLaunch(shell->openDashboardHaccpModal(key), "Module HACCP");
        };
        in.onMarketplacePhoto = [shell](const Order &order) {
            if (shell && shell->alive())
                qvtLaunch(shell->uploadOrderReadyPhotoFromOrders(order, ImagePickSource::Camera),
                          "Photo de commande prête");
        };
        return in;
    }

private:
    QPointer<HomeShellState> m_state;
};

} // namespace

// The factory ignores its page-id argument and makes a new page, parented to parent, on each call.
void qvtInstallDashboardPage()
{
    qvtSetShellPageFactory(ShellPage::Dashboard, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellDashboardPage(state, parent);
    });
}
