// Operations of the shell state that other subsystems own. The shell already
// calls them at the right moments; each body here does nothing (or the least
// the shell needs) until its subsystem lands and moves it to its own file.
// When one lands, delete its stand-in here.

#include "home_shell_state.h"

#include "client/session_storage.h"

#include <QCoro/QCoroTask>

// ---- idle lock (the shell's lock subsystem) ---------------------------------------

QCoro::Task<> HomeShellState::restoreAppLockState()
{
    QPointer self(this);
    bool stored = false;
    try {
        stored = co_await QVTAppLockStorage::isLocked();
    } catch (...) {
        stored = false;
    }
    if (!self || !alive())
        co_return;
    locked = stored;
    lockStateLoaded = true;
    emitChanged();
}

QCoro::Task<> HomeShellState::lockSession(bool closeDrawer)
{
    if (locked || locking || !alive())
        co_return;
    QPointer self(this);
    locking = true;
    locked = true;
    if (closeDrawer)
        mobileMenuOpen = false;
    emitChanged();
    try {
        co_await QVTAppLockStorage::setLocked(true);
    } catch (...) {
    }
    if (!self || !alive())
        co_return;
    locking = false;
    emitChanged();
}

void HomeShellState::onUserInteraction(bool force, bool pointer)
{
    Q_UNUSED(force);
    const QDateTime now = clock();
    if (pointer)
        lastPointerInteractionAt = now;
    lastInteractionAt = now;
}

void HomeShellState::applyIdleLockSeconds(int seconds)
{
    idleLockSeconds = effectiveIdleLockSeconds(seconds);
}

// ---- call screens ---------------------------------------------------------------------

void HomeShellState::ensureCallScreenId() {}
void HomeShellState::updateCallBoardPolling() {}

QCoro::Task<> HomeShellState::refreshCallBoard(bool silent)
{
    Q_UNUSED(silent);
    co_return;
}

// ---- driver location ------------------------------------------------------------------

void HomeShellState::updateDriverLocationSyncState() {}
void HomeShellState::stopDriverLocationSync() {}

// ---- establishments, virtual restaurants, support -----------------------------------

QCoro::Task<> HomeShellState::loadEstablishments()
{
    co_return;
}

void HomeShellState::startVirtualRestaurantsSync() {}

QCoro::Task<> HomeShellState::loadSupportModule()
{
    co_return;
}

void HomeShellState::stopSupportTick() {}

// ---- losses --------------------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshPerte(bool silent)
{
    Q_UNUSED(silent);
    co_return;
}
