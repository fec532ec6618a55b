// The shell's cleaning and oil change dialogs. The dashboard's alerts reach
// them directly, so the hygiene pages' permission is checked here; a notice
// is shown only while the shell is still there, and a save that went through
// refreshes the dashboard silently.

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "haccp/dashboard_cleaning_dialog.h"
#include "haccp/dashboard_oil_change_dialog.h"
#include "haccp/mobile_api_client_haccp.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_haccp_open.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

QCoro::Task<> HomeShellState::openDashboardCleaningModal()
{
    if (!qvtShellHygieneOpens(*this))
        co_return;
    QPointer self(this);
    auto loading = dashboardHygieneAction(*m_client, QStringLiteral("due_cleaning"));
    auto loaded = qvtShellHygieneLoad(self, std::move(loading));
    const std::optional<QJsonObject> reply = co_await std::move(loaded);
    if (!self || !alive() || !reply)
        co_return;
    auto state = std::make_unique<CleaningEntryDialogState>(m_client, CleaningEntryTarget::Dashboard,
                                                            qvtCleaningDueFromReply(*reply));
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> afterSave = [shell] { return qvtShellHygieneRefresh(shell); };
    auto dialog = qvtRunCleaningEntryDialog(dialogContext, std::move(state), qvtShellHygieneNotify(*this),
                                            std::move(afterSave));
    co_await std::move(dialog);
}

QCoro::Task<> HomeShellState::openDashboardOilChangeModal()
{
    if (!qvtShellHygieneOpens(*this))
        co_return;
    auto state = std::make_unique<DashboardOilChangeDialogState>(m_client);
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> afterSave = [shell] { return qvtShellHygieneRefresh(shell); };
    auto dialog = qvtRunOilChangeDialog(dialogContext, std::move(state), qvtShellHygieneNotify(*this),
                                        std::move(afterSave));
    co_await std::move(dialog);
}
