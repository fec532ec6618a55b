// The shell's HACCP label previews and prints: the previews open over the
// shell and print with the shell's client; a reply that comes after the shell
// closed changes nothing.

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_etiquetage_dlc_dialog.h"
#include "haccp/dashboard_temperature_dialog.h"
#include "haccp/dashboard_thermal_dialog.h"
#include "haccp/dashboard_tracabilite_dialog.h"
#include "haccp/hygiene_labels.h"
#include "haccp/mobile_api_client_haccp.h"
#include "printing/print_dispatch.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_haccp_open.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace {

// Gives the label previews the shell's client, its dialog context and a liveness test through a
// QPointer.
HygieneLabelHost shellHaccpLabelHost(HomeShellState &state)
{
    QPointer<HomeShellState> shell(&state);
    HygieneLabelHost host;
    host.client = state.client();
    host.context = state.dialogContext;
    host.alive = [shell] { return shell && shell->alive(); };
    return host;
}

} // namespace

QCoro::Task<> HomeShellState::openDashboardTemperatureModal(QString slotKey)
{
    // The dashboard reaches this directly: the hygiene pages' permission holds here too.
    if (!qvtShellHygieneOpens(*this))
        co_return;
    QPointer self(this);
    // m_client is dereferenced directly, since qvtShellHygieneOpens has just required a client.
    auto loading = dashboardHygieneAction(*m_client, QStringLiteral("due_temperature"));
    auto loaded = qvtShellHygieneLoad(self, std::move(loading));
    const std::optional<QJsonObject> reply = co_await std::move(loaded);
    if (!self || !alive() || !reply)
        co_return;
    // The state outlives the dialog until its save has ended: a save that
    // ends after the dialog closed still refreshes the dashboard.
    auto state = std::make_unique<DashboardTemperatureDialogState>(m_client, qvtTemperatureDueFromReply(*reply, slotKey));
    // The builder fills this shared slot with the dialog body so the state's callbacks can find
    // the widget later. It is a QPointer, so it reads null once the widget is destroyed.
    auto shown = std::make_shared<QPointer<QWidget>>();
    QPointer<HomeShellState> shell(this);
    state->afterSave = [shell] { return qvtShellHygieneRefresh(shell); };
    // True only while the body exists, has a route, and that route is the current one.
    state->dialogOnTop = [shown] {
        return *shown && DialogRoute::of(*shown) && DialogRoute::of(*shown) == DialogRoute::current();
    };
    // Pops the dialog if it is still shown, then shows the message if the shell is alive. A save
    // that ends after the dialog closed therefore still gives its notice.
    state->closeWithNotice = [shown, shell](const QString &message) {
        if (*shown)
            qvtPopDialog(*shown);
        if (shell && shell->alive())
            shell->showNotice(message);
    };
    // The body gets a raw pointer. The unique_ptr that owns the state stays in this coroutine's
    // frame until the dialog has closed and any save has ended.
    DashboardTemperatureDialogState *raw = state.get();
    auto dialog = qvtShowBlurDialog(dialogContext, [raw, shown](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = QStringLiteral("Relevé de température");
        props.maxWidth = 680;
        props.maxHeight = 700;
        auto *body = new DashboardTemperatureDialog(raw);
        *shown = body;
        props.child = body;
        return new WhiteSiteDialog(props, route);
    });
    co_await std::move(dialog);
    // If a save is still running when the dialog closes, this waits for saveEnded so that
    // afterSave runs on a state that still exists.
    if (state->saving())
        co_await qCoro(state.get(), &DashboardTemperatureDialogState::saveEnded);
}

// The kind is passed unchanged to the dialog. A failed equipment load gives an empty list of
// choices instead of a notice.
QCoro::Task<> HomeShellState::openDashboardThermalModal(QString kind)
{
    // The dashboard reaches this directly: the hygiene pages' permission holds here too.
    if (!qvtShellHygieneOpens(*this))
        co_return;
    QPointer self(this);
    // The equipment choices first; a failed load still opens the dialog.
    QList<QJsonObject> items;
    try {
        auto loading = hygieneEquipmentList(*m_client);
        items = co_await std::move(loading);
    } catch (...) {
        items.clear();
    }
    if (!self || !alive())
        co_return;
    auto dialog = qvtOpenThermalDialog(dialogContext, m_client, kind, qvtThermalEquipmentChoices(items));
    const std::optional<QJsonObject> reply = co_await std::move(dialog);
    if (!self || !alive() || !reply)
        co_return;
    // The reply's message, or "Enregistrement effectué." when it has none, is shown before the
    // refresh.
    showNotice(qvtString(reply->value(QStringLiteral("message")), QStringLiteral("Enregistrement effectué.")));
    auto refresh = reports().refreshDashboard(true);
    co_await std::move(refresh);
    if (!self || !alive())
        co_return;
    // The label preview follows the refresh, and only when label_data is a non-empty object.
    const QJsonObject label = asMapStatic(reply->value(QStringLiteral("label_data")));
    if (label.isEmpty())
        co_return;
    auto preview = openThermalLabelPrintModal(label);
    co_await std::move(preview);
}

QCoro::Task<> HomeShellState::openDashboardTracabiliteModal()
{
    // The dashboard reaches this directly: the hygiene pages' permission holds here too.
    if (!qvtShellHygieneOpens(*this))
        co_return;
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> onSaved = [shell] { return qvtShellHygieneRefresh(shell); };
    auto flow = openTracabiliteEntry(m_client, dialogContext, imagePicker, std::move(onSaved));
    co_await std::move(flow);
}

QCoro::Task<> HomeShellState::openDashboardEtiquetageDlcModal()
{
    // The dashboard reaches this directly: the hygiene pages' permission holds here too.
    if (!qvtShellHygieneOpens(*this))
        co_return;
    QPointer self(this);
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> onSaved = [shell] { return qvtShellHygieneRefresh(shell); };
    auto dialog = qvtOpenEtiquetageDlcDialog(dialogContext, m_client, std::move(onSaved));
    const std::optional<QJsonObject> reply = co_await std::move(dialog);
    if (!self || !alive() || !reply)
        co_return;
    // The DLC label preview opens only when the reply's "data" is a JSON object.
    const QJsonValue data = reply->value(QStringLiteral("data"));
    if (!data.isObject())
        co_return;
    auto preview = openDlcLabelPrintModal(data.toObject());
    co_await std::move(preview);
}

// Checks only that the shell is alive, not the hygiene permission.
QCoro::Task<> HomeShellState::openThermalLabelPrintModal(QJsonObject printData)
{
    if (!alive())
        co_return;
    auto pending = qvtOpenThermalLabelPreview(shellHaccpLabelHost(*this), std::move(printData));
    co_await std::move(pending);
}

QCoro::Task<> HomeShellState::openDlcLabelPrintModal(QJsonObject printData)
{
    if (!alive())
        co_return;
    auto pending = qvtOpenDlcLabelPreview(shellHaccpLabelHost(*this), std::move(printData));
    co_await std::move(pending);
}

// A missing client throws instead of returning quietly, so the preview that called this sees the
// print fail. The print notice is shown only while the shell is alive; an empty warning means
// success.
QCoro::Task<> HomeShellState::printThermalLabel(QJsonObject printData)
{
    QPointer self(this);
    if (!m_client)
        throw qvtClientClosedFailure();
    auto printing = ::printThermalLabel(*m_client, std::move(printData));
    const std::optional<QString> warning = co_await std::move(printing);
    if (self && alive())
        qvtShowTicketPrintNotice(dialogContext.data(), warning);
}

QCoro::Task<> HomeShellState::printDlcLabel(QJsonObject printData)
{
    QPointer self(this);
    if (!m_client)
        throw qvtClientClosedFailure();
    auto printing = ::printDlcLabel(*m_client, std::move(printData));
    const std::optional<QString> warning = co_await std::move(printing);
    if (self && alive())
        qvtShowTicketPrintNotice(dialogContext.data(), warning);
}
