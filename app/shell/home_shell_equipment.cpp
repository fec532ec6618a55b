// The shell's equipment dialogs: the list "Température à relever", reopened
// from the backend after each add, the add dialog and its type picker. None
// opens without the hygiene pages' permission: the dashboard and the hub
// reach them directly.

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "haccp/dashboard_equipment_dialogs.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_haccp_open.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QPointer>

namespace {

// When the shell is gone, the type picker resolves at once to no type.
QCoro::Task<std::optional<QString>> shellEquipmentNoType()
{
    co_return std::nullopt;
}

// Every callback captures the shell as a QPointer, so a dialog still open after the shell is
// destroyed sees null and skips the call.
EquipmentDialogsHost shellEquipmentHost(HomeShellState &state)
{
    QPointer<HomeShellState> shell(&state);
    EquipmentDialogsHost host;
    host.client = state.client();
    host.context = state.dialogContext;
    host.alive = [shell] { return shell && shell->alive(); };
    host.notice = qvtShellHygieneNotify(state);
    // The refresh is launched without being awaited and is labelled "Tableau de bord" for the
    // launcher.
    host.refreshLater = [shell] {
        if (shell && shell->alive())
            qvtLaunch(shell->reports().refreshDashboard(true), "Tableau de bord");
    };
    host.pickType = [shell](QString current, QStringList types) {
        return shell ? shell->openEquipmentTypePicker(std::move(current), std::move(types)) : shellEquipmentNoType();
    };
    return host;
}

} // namespace

// Each turn of the loop fetches the list again and opens a fresh list dialog. The loop ends when a
// load fails (the notice comes from qvtShellHygieneLoad), when the list closes without asking to
// add, or when the shell goes. Only a saved add refreshes the dashboard before the list reopens.
QCoro::Task<> HomeShellState::openDashboardEquipmentsModal()
{
    if (!qvtShellHygieneOpens(*this))
        co_return;
    QPointer self(this);
    // After an add (saved or not) the list is loaded again into a new dialog.
    while (self && alive() && m_client) {
        auto loading = hygieneEquipmentList(*m_client);
        auto loaded = qvtShellHygieneLoad(self, std::move(loading));
        const std::optional<QList<QJsonObject>> items = co_await std::move(loaded);
        if (!self || !alive() || !items)
            co_return;
        auto listing = qvtOpenEquipmentListDialog(shellEquipmentHost(*this), *items);
        const bool add = co_await std::move(listing);
        if (!self || !alive() || !add)
            co_return;
        auto adding = openDashboardAddEquipmentModal();
        const bool saved = co_await std::move(adding);
        if (!self || !alive())
            co_return;
        if (saved) {
            auto refresh = reports().refreshDashboard(true);
            co_await std::move(refresh);
        }
    }
}

// Returns true only when the add was saved and the shell is still alive afterwards.
QCoro::Task<bool> HomeShellState::openDashboardAddEquipmentModal()
{
    if (!qvtShellHygieneOpens(*this))
        co_return false;
    QPointer self(this);
    auto adding = qvtOpenAddEquipmentDialog(shellEquipmentHost(*this));
    const bool saved = co_await std::move(adding);
    co_return saved && self && alive();
}

// Reached through the host's pickType, so it checks the permission itself. It needs no client. A
// choice made after the shell closed is dropped.
QCoro::Task<std::optional<QString>> HomeShellState::openEquipmentTypePicker(QString currentType, QStringList types)
{
    if (!alive() || !canOpenPage(ShellPage::HygieneOverview))
        co_return std::nullopt;
    QPointer self(this);
    auto picking = qvtOpenEquipmentTypePicker(dialogContext, std::move(currentType), std::move(types));
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !alive())
        co_return std::nullopt;
    co_return chosen;
}
