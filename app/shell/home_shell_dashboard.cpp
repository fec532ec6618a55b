// The dashboard's actions on the shell: the X and Z tickets, opening and
// closing the cash register, the time clock's manual toggles and the HACCP
// dialog an alert names. Each busy flag is set for the length of its request
// and cleared on every path, even when the shell has gone meanwhile.

#include "home_shell_state.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "printing/print_dispatch.h"
#include "reports/dashboard_record.h"
#include "reports/mobile_api_client_dashboard.h"
#include "reports/shell_reports.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Clears a flag of the shell when the action ends, whatever the path.
class DashboardBusyFlag
{
public:
    DashboardBusyFlag(HomeShellState *state, bool HomeShellState::*flag)
        : m_state(state)
        , m_flag(flag)
    {
        m_state->*m_flag = true;
        m_state->emitChanged();
    }
    ~DashboardBusyFlag()
    {
        if (!m_state)
            return;
        m_state->*m_flag = false;
        if (m_state->alive())
            m_state->emitChanged();
    }
    DashboardBusyFlag(const DashboardBusyFlag &) = delete;
    DashboardBusyFlag &operator=(const DashboardBusyFlag &) = delete;

private:
    QPointer<HomeShellState> m_state;
    bool HomeShellState::*m_flag;
};

} // namespace

// A non-empty dashboardCaisseRequest replaces the client call. Either path gets the action and the
// current service time, so each caller goes through this one method.
QCoro::Task<QJsonObject> HomeShellState::sendDashboardCaisseAction(QVTMobileApiClient &client, QString action)
{
    if (dashboardCaisseRequest)
        return dashboardCaisseRequest(client, std::move(action), dashboardServiceTime());
    return dashboardCaisseAction(client, std::move(action), dashboardServiceTime());
}

QCoro::Task<> HomeShellState::printDashboardTicketX()
{
    return printDashboardTicket(u"print_x"_s, u"ticket_x"_s, &HomeShellState::ticketXBusy);
}

QCoro::Task<> HomeShellState::printDashboardTicketZ()
{
    return printDashboardTicket(u"print_z"_s, u"ticket_z"_s, &HomeShellState::ticketZBusy);
}

// A ticket already printing returns at once, so a second tap starts no second request. The flag
// guard lives until the coroutine ends, so the ticket stays busy through the print and the
// dashboard refresh.
QCoro::Task<> HomeShellState::printDashboardTicket(QString action, QString replyKey, bool HomeShellState::*busy)
{
    if (this->*busy || !alive() || !m_client)
        co_return;
    QPointer self(this);
    // The client is held as a QPointer so that its deletion during an await shows up as null
    // instead of a dangling reference.
    QPointer<QVTMobileApiClient> client = m_client;
    DashboardBusyFlag flag(this, busy);
    QString failure;
    std::optional<QString> warning;
    try {
        const QJsonObject reply = co_await sendDashboardCaisseAction(*client, action);
        // A shell or client that went away during the request ends the task with no notice. The
        // guard's destructor still clears the flag.
        if (!self || !alive() || !client)
            co_return;
        // For example, print_x replies with ticket_x; that object gets "mode" copied from its own
        // print_mode and the reply's top-level "message" before it becomes a print payload.
        QJsonObject ticket = asMap(reply.value(replyKey));
        ticket.insert(u"mode"_s, ticket.value(u"print_mode"_s));
        ticket.insert(u"message"_s, reply.value(u"message"_s));
        // An empty warning means the ticket printed; a warning text means it went only to the
        // printers that were available.
        warning = co_await handleTicketPrint(*client, PrintPayload::fromApiJson(ticket));
    } catch (const QVTApiException &e) {
        // A blank API message falls back to the generic print error, as does any other exception.
        failure = e.message.trimmed().isEmpty() ? u"Erreur d'impression"_s : e.message;
    } catch (...) {
        failure = u"Erreur d'impression"_s;
    }
    if (!self || !alive())
        co_return;
    // A failure shows only the error notice and skips the dashboard refresh.
    if (!failure.isEmpty()) {
        showNotice(failure, ShellNoticeTone::Danger);
        co_return;
    }
    // The printing notice's wording, through the shell's own notices.
    if (!warning)
        showNotice(u"Ticket imprimé"_s, ShellNoticeTone::Success);
    else
        showNotice(u"Ticket envoyé aux imprimantes disponibles.\n"_s + *warning, ShellNoticeTone::Warning);
    co_await reports().refreshDashboard(true);
}

QString HomeShellState::dashboardCaisseToggleAction() const
{
    // Only is_open == 1 counts as open. With no dashboard record loaded, or any other value, the
    // toggle offers "open".
    const bool open = reports().dashboard && reports().dashboard->caisse.is_open == 1;
    return open ? u"close"_s : u"open"_s;
}

// Unlike the tickets, an API error with an empty message and any other exception end with no
// notice. On success, the reply's message is shown if it is non-empty, then the dashboard
// refreshes.
QCoro::Task<> HomeShellState::runDashboardCaisseAction(QString action)
{
    if (caisseActionBusy || !alive() || !m_client)
        co_return;
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_client;
    DashboardBusyFlag flag(this, &HomeShellState::caisseActionBusy);
    bool failed = false;
    QString failure;
    QString message;
    try {
        const QJsonObject reply = co_await sendDashboardCaisseAction(*client, action);
        message = qvtString(reply.value(u"message"_s));
    } catch (const QVTApiException &e) {
        failed = true;
        failure = e.message;
    } catch (...) {
        failed = true; // not reported
    }
    if (!self || !alive())
        co_return;
    if (failed) {
        if (!failure.isEmpty())
            showNotice(failure, ShellNoticeTone::Danger);
        co_return;
    }
    if (!message.isEmpty())
        showNotice(message);
    co_await reports().refreshDashboard(true);
}

QCoro::Task<> HomeShellState::toggleDashboardPointage(QVTPointageUser user)
{
    const qint64 id = user.id;
    // Ids of zero or less are ignored. Busy is kept per user, so two users can toggle at once but
    // one user cannot be sent twice.
    if (id <= 0 || pointageBusyUserIds.contains(id) || !alive() || !m_client)
        co_return;
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_client;
    pointageBusyUserIds.insert(id);
    emitChanged();
    QString failure;
    bool done = false;
    try {
        // A running user is sent "stop", any other user "start".
        auto sent = dashboardPointageAction(*client, user.running ? u"stop"_s : u"start"_s, dashboardServiceTime(), id);
        co_await std::move(sent);
        done = true;
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        // Not reported.
    }
    // The refresh runs before the id is released, so the user's button stays busy until the
    // dashboard shows the new state. It is skipped after a failure.
    if (self && alive() && done)
        co_await reports().refreshDashboard(true);
    if (!self)
        co_return;
    // The id is released whenever the object still exists. The notice and the change signal are
    // sent only while the shell is alive.
    pointageBusyUserIds.remove(id);
    if (!alive())
        co_return;
    if (!failure.isEmpty())
        showNotice(failure, ShellNoticeTone::Danger);
    emitChanged();
}

QCoro::Task<> HomeShellState::handleDashboardAlertTap(QVTDashboardAlert alert)
{
    // The action is trimmed and lowercased before matching, so " Oil_Change " opens the oil change
    // dialog. Any other action does nothing.
    const QString action = alert.action.trimmed().toLower();
    if (action == "haccp_incidents"_L1)
        co_await openHaccpIncidents();
    else if (action == "temperature_due"_L1)
        co_await openDashboardTemperatureModal(alert.slot_key);
    else if (action == "cleaning_due"_L1)
        co_await openDashboardCleaningModal();
    else if (action == "oil_change"_L1)
        co_await openDashboardOilChangeModal();
}
