// Operations of the shell state that other subsystems own. The shell already
// calls them at the right moments; each body here does nothing (or the least
// the shell needs) until its subsystem lands and moves it to its own file.
// When one lands, delete its stand-in here.

#include "home_shell_state.h"

#include "client/session_storage.h"
#include "frame/white_site_dialog.h"

#include <QCoro/QCoroTask>
#include <QVariant>

// ---- top bars -------------------------------------------------------------------------

std::optional<QString> HomeShellState::detailTopBarTitle() const
{
    return std::nullopt;
}

void HomeShellState::handleDetailTopBarBack() {}

int HomeShellState::orderDetailBackIndex() const
{
    return 1;
}

QString HomeShellState::topBarUserName() const
{
    return m_config.session.firstName;
}

QCoro::Task<> HomeShellState::handleNewOrderFromHeader()
{
    co_return;
}

void HomeShellState::showCaisseClosedForNewOrderNotice() {}

QCoro::Task<> HomeShellState::openPointageQrFromHeader()
{
    co_return;
}

QCoro::Task<std::optional<QVariant>> HomeShellState::showTopBarDialog(std::function<QWidget *(DialogRoute *)> builder,
                                                                      bool barrierDismissible)
{
    if (!alive() || topBarDialogOpen || !dialogContext)
        co_return std::nullopt;
    QPointer self(this);
    topBarDialogOpen = true;
    BlurDialogOptions options;
    options.barrierDismissible = barrierDismissible;
    options.dismissAfterOpening = true;
    std::optional<QVariant> value;
    try {
        QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(dialogContext, std::move(builder), options);
        value = co_await std::move(shown);
    } catch (...) {
        if (self)
            self->topBarDialogOpen = false;
        throw;
    }
    if (self)
        self->topBarDialogOpen = false;
    co_return value;
}

QCoro::Task<> HomeShellState::openActivePeriodModal()
{
    co_return;
}

QCoro::Task<> HomeShellState::openOrdersPeriodModal(bool multiRestaurant)
{
    Q_UNUSED(multiRestaurant);
    co_return;
}

QCoro::Task<> HomeShellState::openPertePeriodModal()
{
    co_return;
}

// ---- call screens ---------------------------------------------------------------------

void HomeShellState::ensureCallScreenId() {}
void HomeShellState::updateCallBoardPolling() {}

QCoro::Task<> HomeShellState::refreshCallBoard(bool silent)
{
    Q_UNUSED(silent);
    co_return;
}

QCoro::Task<> HomeShellState::openPublicCallScreen()
{
    co_return;
}

// ---- driver location ------------------------------------------------------------------

void HomeShellState::updateDriverLocationSyncState() {}
void HomeShellState::stopDriverLocationSync() {}

// ---- establishments, virtual restaurants ------------------------------------------

bool HomeShellState::canOpenVirtualRestaurants() const
{
    return false;
}

QCoro::Task<> HomeShellState::openVirtualRestaurantsModal()
{
    co_return;
}

void HomeShellState::startVirtualRestaurantsSync() {}

QCoro::Task<> HomeShellState::syncVirtualRestaurantsSilently()
{
    co_return;
}

// ---- losses --------------------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshPerte(bool silent)
{
    Q_UNUSED(silent);
    co_return;
}
