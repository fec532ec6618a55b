// The shell's time-clock QR shortcut: the badge over the shell, then a fresh
// dashboard (its time-clock card shows the arrival or departure just recorded).

#include "home_shell_state.h"

#include "backoffice/pointage_qr_badge.h"
#include "client/mobile_api_client.h"
#include "frame/white_site_dialog.h"
#include "reports/shell_reports.h"

QCoro::Task<> HomeShellState::openPointageQrFromHeader()
{
    if (!alive() || !m_client || !reports().dashboard || !reports().dashboard->pointage_qr_available || !dialogContext)
        co_return;
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_client;
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(
        dialogContext, [client](DialogRoute *) -> QWidget * { return new PointageQrBadge(client); });
    co_await std::move(shown);
    if (!self || !alive())
        co_return;
    co_await reports().refreshDashboard(true);
}
