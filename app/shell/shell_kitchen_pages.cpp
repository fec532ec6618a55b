#include "shell_kitchen_pages.h"

#include "client/mobile_api_client.h"
#include "kitchen/delivery_map_tab.h"
#include "kitchen/delivery_tab.h"
#include "kitchen/driver_location.h"
#include "kitchen/preparation_tab.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

// The part of a kitchen screen's configuration the shell fills the same way
// for both screens: its list, client, time thresholds and answer hook.
void shellKitchenBaseConfig(KitchenTabConfig &config, HomeShellState &state, const QList<Order> &orders)
{
    QPointer<HomeShellState> shell(&state);
    config.orders = orders;
    config.apiClient = state.client();
    config.normalSeconds = state.prepNormalSeconds;
    config.lateSeconds = state.prepLateSeconds;
    config.onOrderUpdated = [shell](const Order &order) {
        if (shell)
            shell->onOrderUpdated(order);
    };
}

// The kitchen screen as a shell page: every state change hands it the shell's
// kitchen feed (a new list or change map starts its sync or announcements).
class ShellPreparationPage : public PreparationTab, public QVTShellPage
{
public:
    ShellPreparationPage(HomeShellState &state, QWidget *parent)
        : PreparationTab(configFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            setConfig(configFor(*m_state));
    }

    // The page and its state stay: the delays chosen on the cards, the
    // changes already announced and the actions on their way are kept.
    bool restyle() override
    {
        rebuildCards();
        return true;
    }

private:
    static Config configFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        Config config;
        shellKitchenBaseConfig(config, state, state.preparationOrders);
        config.preparationZoneId = state.preparationZoneId;
        config.preparationLineIds = state.preparationLineIds;
        config.preparationChanges = state.preparationChanges;
        config.readyPhotoBusyIds = state.readyPhotoUploadIds;
        config.onZoneOrderCompleted = [shell](qint64 id) {
            if (shell)
                shell->onPreparationOrderGone(id);
        };
        return config;
    }

    QPointer<HomeShellState> m_state;
};

// The delivery screen as a shell page: each shell change hands it the shell's
// delivery list (a new list starts its sync).
class ShellDeliveryPage : public DeliveryTab, public QVTShellPage
{
public:
    ShellDeliveryPage(HomeShellState &state, QWidget *parent)
        : DeliveryTab(configFor(state), parent)
        , m_state(&state)
    {
    }

    void shellChanged() override
    {
        if (m_state)
            setConfig(configFor(*m_state));
    }

private:
    static Config configFor(HomeShellState &state)
    {
        Config config;
        shellKitchenBaseConfig(config, state, state.deliveryOrders);
        return config;
    }

    QPointer<HomeShellState> m_state;
};

// The delivery map as a shell page: it keeps its own live data; the shell's
// pull-to-refresh reloads it.
class ShellDeliveryMapPage : public DeliveryMapTab, public QVTShellPage
{
public:
    ShellDeliveryMapPage(HomeShellState &state, QWidget *parent)
        : DeliveryMapTab(state.client(), parent)
    {
    }

    // The page follows the theme itself (its header, map tiles, routes and
    // panel take the new tones): it stays, with the panel shown or folded,
    // the map where it was moved and its live data.
    bool restyle() override { return true; }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<DeliveryMapTabState> s(state());
        if (s)
            co_await s->refresh(false);
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<DeliveryMapTabState> s(state());
        if (s)
            co_await s->refresh(true);
    }
};

} // namespace

void qvtInstallKitchenPages()
{
    qvtSetShellPageFactory(ShellPage::Preparation, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellPreparationPage(state, parent);
    });
    static bool partRegistered = false;
    if (!partRegistered) {
        partRegistered = true;
        // The driver's position push follows the shell's delivery list and lock.
        HomeShellState::registerPart([](HomeShellState &state) -> std::unique_ptr<ShellPart> {
            QPointer<HomeShellState> shell(&state);
            return std::make_unique<DriverLocationSync>(
                state, [shell] { return shell ? shell->deliveryOrders : QList<Order>(); },
                [shell] { return !shell || shell->lock().locked; });
        });
    }
    qvtSetShellPageFactory(ShellPage::Delivery, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellDeliveryPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::DeliveryMap, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellDeliveryMapPage(state, parent);
    });
}
