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
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace {

QCoro::Task<> shellCleaningSilentRefresh(QPointer<HomeShellState> shell)
{
    if (shell && shell->alive())
        co_await shell->reports().refreshDashboard(true);
}

std::function<void(const QString &)> shellCleaningNotify(HomeShellState &state)
{
    QPointer<HomeShellState> shell(&state);
    return [shell](const QString &message) {
        if (shell && shell->alive())
            shell->showNotice(message);
    };
}

} // namespace

QCoro::Task<> HomeShellState::openDashboardCleaningModal()
{
    if (!alive() || !canOpenPage(ShellPage::HygieneOverview) || !m_client)
        co_return;
    QPointer self(this);
    std::optional<QJsonObject> reply;
    QString failure = QStringLiteral("Erreur de chargement.");
    try {
        auto loading = dashboardHygieneAction(*m_client, QStringLiteral("due_cleaning"));
        reply = co_await std::move(loading);
    } catch (const QVTApiException &e) {
        if (!e.message.trimmed().isEmpty())
            failure = e.message;
    } catch (...) {
    }
    if (!self || !alive())
        co_return;
    if (!reply) {
        showNotice(failure);
        co_return;
    }
    auto state = std::make_unique<CleaningEntryDialogState>(m_client, CleaningEntryTarget::Dashboard,
                                                            qvtCleaningDueFromReply(*reply));
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> afterSave = [shell] { return shellCleaningSilentRefresh(shell); };
    auto dialog = qvtRunCleaningEntryDialog(dialogContext, std::move(state), shellCleaningNotify(*this),
                                            std::move(afterSave));
    co_await std::move(dialog);
}

QCoro::Task<> HomeShellState::openDashboardOilChangeModal()
{
    if (!alive() || !canOpenPage(ShellPage::HygieneOverview) || !m_client)
        co_return;
    auto state = std::make_unique<DashboardOilChangeDialogState>(m_client);
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> afterSave = [shell] { return shellCleaningSilentRefresh(shell); };
    auto dialog = qvtRunOilChangeDialog(dialogContext, std::move(state), shellCleaningNotify(*this),
                                        std::move(afterSave));
    co_await std::move(dialog);
}
