// The shell's side of the virtual restaurants: who may open the dialog, the
// dialog itself (and the way to the integrations page it offers), and the
// background sync that refreshes the dashboard when a platform changed
// something.

#include "home_shell_state.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "reports/shell_reports.h"
#include "shell/mobile_api_client_virtual_restaurants.h"
#include "shell/page_table.h"
#include "shell/virtual_restaurants_dialog.h"

#include <QTimer>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

bool HomeShellState::canOpenVirtualRestaurants() const
{
    return effectivePermissionSession().can(u"module_virtual_restaurants"_s);
}

QCoro::Task<> HomeShellState::openVirtualRestaurantsModal()
{
    if (!alive() || !m_client)
        co_return;
    QPointer self(this);
    VirtualRestaurantsDialogConfig config;
    config.client = m_client;
    // The way to the integrations page is offered only to who may open it.
    const bool canConnect = canOpenPage(ShellPage::Integrations);
    // The coroutine takes the pointer by value: it never reads the closure, which may go first.
    config.onChanged = [self]() -> QCoro::Task<> {
        return [](QPointer<HomeShellState> state) -> QCoro::Task<> {
            if (state && state->alive())
                co_await state->reports().refreshDashboard(true);
        }(self);
    };
    // On an iOS tablet neither the backdrop nor the back action closes it.
    const bool iosTablet = qvtTargetPlatform() == TargetPlatform::IOS && !qvtIsPhone(dialogContext);
    std::function<QWidget *(DialogRoute *)> builder = [config, canConnect](DialogRoute *route) -> QWidget * {
        VirtualRestaurantsDialogConfig own = config;
        if (canConnect) {
            QPointer<DialogRoute> holder(route);
            own.onConnect = [holder] {
                if (holder)
                    holder->pop(QVariant(true));
            };
        }
        return new VirtualRestaurantsDialog(std::move(own));
    };
    // Built outside the co_await: GCC 12 mishandles temporaries inside it.
    QCoro::Task<std::optional<QVariant>> shown = showTopBarDialog(std::move(builder), !iosTablet);
    const std::optional<QVariant> result = co_await std::move(shown);
    if (!self || !alive() || !result || !result->toBool())
        co_return;
    // Whatever lies above the shell goes first (bounded: a route that cannot be popped stops it).
    for (int i = 0; i < 16 && isTopRoute && !isTopRoute() && popRoute && popRoute(); ++i) {
    }
    selectPage(ShellPage::Integrations, true);
}

void HomeShellState::startVirtualRestaurantsSync()
{
    if (virtualRestaurantsSyncStarted)
        return;
    virtualRestaurantsSyncStarted = true;
    QPointer self(this);
    QTimer::singleShot(virtualRestaurantsSyncDelay, this, [self] {
        if (!self || !self->alive())
            return;
        self->launch(
            [](QPointer<HomeShellState> state) -> QCoro::Task<> {
                co_await state->syncVirtualRestaurantsSilently();
                if (!state || !state->alive())
                    co_return;
                if (state->virtualRestaurantsSyncTimer) {
                    state->virtualRestaurantsSyncTimer->stop();
                    state->virtualRestaurantsSyncTimer->deleteLater();
                }
                auto *timer = new QTimer(state);
                timer->setInterval(state->virtualRestaurantsSyncPeriod);
                QObject::connect(timer, &QTimer::timeout, state, [state] {
                    if (state && state->alive())
                        state->launch(state->syncVirtualRestaurantsSilently(), "Restaurants virtuels");
                });
                state->virtualRestaurantsSyncTimer = timer;
                timer->start();
            }(self),
            "Restaurants virtuels");
    });
}

QCoro::Task<> HomeShellState::syncVirtualRestaurantsSilently()
{
    if (virtualRestaurantsSyncBusy || !alive() || !m_client)
        co_return;
    QPointer self(this);
    virtualRestaurantsSyncBusy = true;
    qint64 changedCount = 0;
    try {
        const QJsonObject reply = co_await syncVirtualRestaurants(*m_client);
        changedCount = qvtInt(reply.value("changed"_L1));
    } catch (...) {
        // Silent: a backend that refuses the sync simply does not sync.
    }
    if (!self)
        co_return;
    if (changedCount >= 1 && alive() && !backgroundDashboardRefreshBusy) {
        co_await backgroundDashboardRefresh(); // never fails; clears its flag
        if (!self)
            co_return;
    }
    virtualRestaurantsSyncBusy = false;
}
