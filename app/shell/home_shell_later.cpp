// Operations of the shell state that other subsystems own. The shell already
// calls them at the right moments; each body here does nothing (or the least
// the shell needs) until its subsystem lands and moves it to its own file.
// When one lands, delete its stand-in here.

#include "home_shell_state.h"

#include "client/session_storage.h"
#include "frame/white_site_dialog.h"

#include <QCoro/QCoroTask>
#include <QVariant>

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

// ---- losses --------------------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshPerte(bool silent)
{
    Q_UNUSED(silent);
    co_return;
}
