// Stand-ins for the shell's HACCP dialogs until the hygiene screens land:
// each only announces which dialog it was asked for.

#include "home_shell_state.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<> HomeShellState::openDashboardCleaningModal()
{
    Q_EMIT haccpDialogRequested(u"cleaning"_s, QString());
    co_return;
}

QCoro::Task<> HomeShellState::openDashboardOilChangeModal()
{
    Q_EMIT haccpDialogRequested(u"oil_change"_s, QString());
    co_return;
}

QCoro::Task<> HomeShellState::openDashboardEquipmentsModal()
{
    Q_EMIT haccpDialogRequested(u"equipments"_s, QString());
    co_return;
}
