#include "shell_pos_pages.h"

#include "pos/orders_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The orders list as a shell page: every state change hands it the shell's
// current list and statistics, which update its model in place.
class ShellOrdersListPage : public OrdersTab, public QVTShellPage
{
public:
    ShellOrdersListPage(HomeShellState &state, QWidget *parent)
        : OrdersTab(configFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            setData(m_state->orders, m_state->ordersStats, showsStats(*m_state));
    }

private:
    static bool showsStats(const HomeShellState &state)
    {
        return state.effectivePermissionSession().can(u"module_home_stats"_s);
    }

    static Config configFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        Config config;
        config.orders = state.orders;
        config.stats = state.ordersStats;
        config.showStats = showsStats(state);
        config.onOpen = [shell](const Order &order) {
            if (shell)
                ShellPart::launch(shell->openOrderInTestApp(order, u"order"_s), "ouverture de la commande");
        };
        config.onReadyPhoto = [shell](const Order &order) {
            if (shell)
                ShellPart::launch(shell->uploadOrderReadyPhotoFromOrders(order, ImagePickSource::Camera),
                                  "photo de commande prête");
        };
        return config;
    }

    QPointer<HomeShellState> m_state;
};

} // namespace

void qvtInstallPosPages()
{
    qvtSetShellPageFactory(ShellPage::Orders, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellOrdersListPage(state, parent);
    });
}
