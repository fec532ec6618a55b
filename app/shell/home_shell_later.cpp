// Stand-ins for the shell's HACCP dialogs until the hygiene screens land:
// each only announces which dialog it was asked for.

#include "home_shell_state.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<> HomeShellState::openHaccpIncidents()
{
    Q_EMIT haccpDialogRequested(u"incidents"_s, QString());
    co_return;
}

QCoro::Task<> HomeShellState::openDashboardHaccpModal(QString moduleKey)
{
    Q_EMIT haccpDialogRequested(u"module"_s, moduleKey);
    co_return;
}
