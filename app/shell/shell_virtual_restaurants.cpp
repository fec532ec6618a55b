// The virtual restaurants' part of the shell state.

#include "shell_virtual_restaurants.h"

#include "home_shell_state.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/mobile_api_client_virtual_restaurants.h"
#include "shell/page_table.h"
#include "shell/virtual_restaurants_dialog.h"

#include <QTimer>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

ShellVirtualRestaurants::ShellVirtualRestaurants(HomeShellState &state, QObject *parent)
    : ShellPart(state, parent)
    , m_state(state)
{
}

// Stops the periodic timer, schedules its deletion and clears the pointer. The started flag stays
// set, so startVirtualRestaurantsSync will not start the sync again.
void ShellVirtualRestaurants::shellDisposed()
{
    if (virtualRestaurantsSyncTimer) {
        virtualRestaurantsSyncTimer->stop();
        virtualRestaurantsSyncTimer->deleteLater();
        virtualRestaurantsSyncTimer = nullptr;
    }
}

bool ShellVirtualRestaurants::canOpenVirtualRestaurants() const
{
    return m_state.effectivePermissionSession().can(u"module_virtual_restaurants"_s);
}

QCoro::Task<> ShellVirtualRestaurants::openVirtualRestaurantsModal()
{
    // Without a live shell or a client, no dialog opens.
    if (!m_state.alive() || !m_state.client())
        co_return;
    // These QPointers let the code after the dialog's await notice whether this part or the shell
    // was destroyed while the dialog was open.
    QPointer self(this);
    QPointer<HomeShellState> shell(&m_state);
    VirtualRestaurantsDialogConfig config;
    config.client = m_state.client();
    // The way to the integrations page is offered only to who may open it.
    const bool canConnect = m_state.canOpenPage(ShellPage::Integrations);
    // The coroutine takes the pointer by value: it never reads the closure, which may go first.
    config.onChanged = [shell]() -> QCoro::Task<> {
        return [](QPointer<HomeShellState> state) -> QCoro::Task<> {
            if (state && state->alive())
                co_await state->reports().refreshDashboard(true);
        }(shell);
    };
    // On an iOS tablet neither the backdrop nor the back action closes it.
    const bool iosTablet = qvtTargetPlatform() == TargetPlatform::IOS && !qvtIsPhone(m_state.dialogContext);
    // Each build copies the shared config, so the onConnect bound to one route never reaches the
    // copy held by the builder. When canConnect is false, onConnect stays unset.
    std::function<QWidget *(DialogRoute *)> builder = [config, canConnect](DialogRoute *route) -> QWidget * {
        VirtualRestaurantsDialogConfig own = config;
        if (canConnect) {
            QPointer<DialogRoute> holder(route);
            // Popping with true is the result that the code after the await reads as a request to
            // go to the integrations page.
            own.onConnect = [holder] {
                if (holder)
                    holder->pop(QVariant(true));
            };
        }
        return new VirtualRestaurantsDialog(std::move(own));
    };
    // Built outside the co_await: GCC 12 mishandles temporaries inside it.
    QCoro::Task<std::optional<QVariant>> shown = m_state.showTopBarDialog(std::move(builder), !iosTablet);
    const std::optional<QVariant> result = co_await std::move(shown);
    // Any close other than a true result, whether dismissed or without a value, ends here.
    if (!self || !m_state.alive() || !result || !result->toBool())
        co_return;
    // Whatever lies above the shell goes first (bounded: a route that cannot be popped stops it).
    for (int i = 0; i < 16 && m_state.isTopRoute && !m_state.isTopRoute() && m_state.popRoute && m_state.popRoute(); ++i) {
    }
    m_state.selectPage(ShellPage::Integrations, true);
}

void ShellVirtualRestaurants::startVirtualRestaurantsSync()
{
    // The guard makes the sync start once per part, and this code never clears the flag.
    if (virtualRestaurantsSyncStarted)
        return;
    virtualRestaurantsSyncStarted = true;
    QPointer self(this);
    // The first sync runs after virtualRestaurantsSyncDelay, 15 s by default. After that, a
    // repeating timer runs it every virtualRestaurantsSyncPeriod, 60 s by default.
    QTimer::singleShot(virtualRestaurantsSyncDelay, this, [self] {
        if (!self || !self->host().alive())
            return;
        qvtLaunch(
            [](QPointer<ShellVirtualRestaurants> state) -> QCoro::Task<> {
                // The first sync finishes before the timer is created, so the first periodic tick
                // comes one full period after it ends.
                co_await state->syncVirtualRestaurantsSilently();
                if (!state || !state->host().alive())
                    co_return;
                // A timer left from an earlier run is stopped and scheduled for deletion before
                // the new one replaces it.
                if (state->virtualRestaurantsSyncTimer) {
                    state->virtualRestaurantsSyncTimer->stop();
                    state->virtualRestaurantsSyncTimer->deleteLater();
                }
                auto *timer = new QTimer(state);
                timer->setInterval(state->virtualRestaurantsSyncPeriod);
                // Each tick checks that the part and its host are still alive before it launches
                // another silent sync.
                QObject::connect(timer, &QTimer::timeout, state, [state] {
                    if (state && state->host().alive())
                        qvtLaunch(state->syncVirtualRestaurantsSilently(), "Restaurants virtuels");
                });
                state->virtualRestaurantsSyncTimer = timer;
                timer->start();
            }(self),
            "Restaurants virtuels");
    });
}

QCoro::Task<> ShellVirtualRestaurants::syncVirtualRestaurantsSilently()
{
    // The busy flag drops overlapping calls: a timer tick that arrives during a slow sync returns
    // at once.
    if (virtualRestaurantsSyncBusy || !m_state.alive() || !m_state.client())
        co_return;
    QPointer self(this);
    virtualRestaurantsSyncBusy = true;
    qint64 changedCount = 0;
    try {
        const QJsonObject reply = co_await syncVirtualRestaurants(*m_state.client());
        // If the request throws, changedCount stays 0 and the dashboard is left alone.
        changedCount = qvtInt(reply.value("changed"_L1));
    } catch (...) {
        // Silent: a backend that refuses the sync simply does not sync.
    }
    // If this part was destroyed during the await, the coroutine returns without touching any of
    // its members.
    if (!self)
        co_return;
    // The dashboard refreshes only when at least one item changed and no background refresh is
    // already running. For example, a reply of changed 3 while a refresh is busy skips the
    // refresh.
    if (changedCount >= 1 && m_state.alive() && !m_state.backgroundDashboardRefreshBusy) {
        co_await m_state.backgroundDashboardRefresh(); // never fails; clears its flag
        if (!self)
            co_return;
    }
    // The flag is cleared only on the path that reaches this line.
    virtualRestaurantsSyncBusy = false;
}
