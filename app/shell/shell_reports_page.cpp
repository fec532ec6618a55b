// The reports page as a shell page: the shell's orders, client, period
// bounds, service time and label, its period dialog, its orders refresh (not
// silent) and the establishment's virtual restaurants. Every change of the
// shell hands the page fresh inputs; only a change of period, service time or
// client reloads it.

#include "shell_reports_page.h"

#include "platform/task_launch.h"
#include "reports/reports_tab.h"
#include "shell/home_shell_state.h"
#include "shell/mobile_api_client_virtual_restaurants.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

QCoro::Task<QList<ReportVirtualRestaurant>> shellReportsBrands(QPointer<QVTMobileApiClient> client)
{
    if (!client)
        co_return {};
    auto pending = fetchVirtualRestaurants(*client);
    const QList<QVTVirtualRestaurant> restaurants = co_await std::move(pending);
    QList<ReportVirtualRestaurant> out;
    for (const QVTVirtualRestaurant &r : restaurants)
        out.append(ReportVirtualRestaurant{r.id, r.uuid, r.name});
    co_return out;
}

// A coroutine of its own (not a lambda with captures): the page's inputs,
// which hold the caller, may be replaced while it waits.
QCoro::Task<> shellReportsOrdersRefresh(QPointer<HomeShellState> shell)
{
    if (shell && shell->alive())
        co_await shell->refreshOrders(false);
}

class ShellReportsPage : public ReportsTab, public QVTShellPage
{
public:
    ShellReportsPage(HomeShellState &state, QWidget *parent)
        : ReportsTab(inputsFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            setInputs(inputsFor(*m_state));
    }

    // The page and its state stay: the option group chosen and a load on
    // its way are kept, the cards come again in the new palette.
    bool restyle() override
    {
        rebuild();
        return true;
    }

    // After the shell's own refresh: the figures of its fresh orders, and
    // the breakdowns read again.
    QCoro::Task<> refreshSilently() override
    {
        QPointer<ReportsTabState> s(state());
        if (!s)
            co_return;
        qvtLaunch(s->reloadBreakdownsSilently(), "Rayons et affluence");
        co_await s->refreshReports(true);
    }

    static ReportsTabInputs inputsFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        const HomeShellState::PeriodTexts texts = state.periodTexts();
        ReportsTabInputs in;
        in.orders = state.orders;
        in.client = state.client();
        in.startSql = texts.start;
        in.endSql = texts.end;
        in.serviceTime = state.serviceTime;
        in.periodLabel = state.ordersPeriodLabel();
        in.onOpenPeriod = [shell] {
            if (shell && shell->alive())
                qvtLaunch(shell->openOrdersPeriodModal(), "Période des rapports");
        };
        in.onRefresh = [shell] { return shellReportsOrdersRefresh(shell); };
        QPointer<QVTMobileApiClient> client = state.client();
        in.loadVirtualRestaurants = [client] { return shellReportsBrands(client); };
        return in;
    }

private:
    QPointer<HomeShellState> m_state;
};

} // namespace

void qvtInstallReportsPage()
{
    qvtSetShellPageFactory(ShellPage::Reports, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellReportsPage(state, parent);
    });
}
