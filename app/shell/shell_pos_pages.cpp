#include "shell_pos_pages.h"

#include "callscreens/order_table_plan_assign_dialog.h"
#include "client/mobile_api_client.h"
#include "platform/task_launch.h"
#include "pos/order_editor_parts.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_panel.h"
#include "pos/orders_tab.h"
#include "printing/payment_print_button.h"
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

    // The list keeps its scroll place across a theme switch.
    bool restyle() override
    {
        OrdersTab::restyle();
        return true;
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
                qvtLaunch(shell->openOrderInTestApp(order, u"order"_s), "ouverture de la commande");
        };
        config.onReadyPhoto = [shell](const Order &order) {
            if (shell)
                qvtLaunch(shell->uploadOrderReadyPhotoFromOrders(order, ImagePickSource::Camera),
                                  "photo de commande prête");
        };
        return config;
    }

    QPointer<HomeShellState> m_state;
};

// The order editor as a shell page: each rebuild of the shell hands it the
// order it shows, which the editor merges or resets to.
class ShellOrderEditorPage : public OrderLayoutLabPage, public QVTShellPage
{
public:
    ShellOrderEditorPage(HomeShellState &state, QWidget *parent)
        : OrderLayoutLabPage(configFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            updateConfig(configFor(*m_state));
    }

    std::optional<bool> canRestartForDesktopUpdate() const override
    {
        return OrderLayoutLabPage::canRestartForDesktopUpdate();
    }

    // The catalogue's search and section, the payment lines selected, the
    // loyalty number typed and the work under way all live in the editor's
    // state, which a theme switch keeps.
    bool restyle() override { return OrderLayoutLabPage::restyle(); }

private:
    static OrderLayoutLabPageConfig configFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        OrderLayoutLabPageConfig config;
        config.order = state.editorOrder();
        config.client = state.client();
        config.canDelete = state.canUseCartAction(u"module_order_delete"_s);
        config.canMerge = state.canUseCartAction(u"module_order_merge"_s);
        config.canCustomItem = state.canUseCartAction(u"module_order_custom_item"_s);
        config.onOrderUpdated = [shell](const Order &order) {
            if (shell)
                shell->onOrderUpdated(order);
        };
        config.showOrderInCart = [shell](const Order &order) {
            if (shell)
                shell->showOrderInCart(order);
        };
        config.onOrderDeleted = [shell](qint64 id) {
            if (shell)
                shell->onOrderDeleted(id);
        };
        config.origin = state.orderSource;
        return config;
    }

    QPointer<HomeShellState> m_state;
};

} // namespace

void qvtInstallPosPages()
{
    qvtInstallOrderEditorParts();
    // The editor's payment lines print through the printing subsystem's button.
    qvtSetPaymentPrintButtonFactory([](qint64, std::function<void()> onPrint, QWidget *parent) -> QWidget * {
        return new PaymentPrintButton(std::move(onPrint), parent);
    });
    // The editor's table button opens the table plan's order-to-table dialog.
    qvtSetOrderTablePlanOpener(&qvtOpenOrderTablePlanAssignDialog);
    qvtSetShellPageFactory(ShellPage::Orders, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellOrdersListPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::OrderEditor, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellOrderEditorPage(state, parent);
    });
}
