// The shell's dashboard record: its refresh and the service start in force.

#include "shell/home_shell_state.h"

#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

// Asks for the record of the applied orders period, or with blank bounds for the backend's own
// period, then applies the lock delay, service start and period bounds that the record carries. A
// silent call leaves the shown error in place at the start and drops a failure without a notice.
QCoro::Task<> HomeShellState::refreshDashboard(bool silent)
{
    if (!m_client || !alive())
        co_return;
    QPointer self(this);
    if (!silent) {
        dashboardError.clear();
        emitChanged();
    }
    // Each call takes a higher ticket. If calls 3 and 4 are in flight and 4 lands first, the
    // applied id becomes 4, and the reply to 3 is dropped at the check below because 3 <= 4.
    const int ticket = ++m_dashboardRequestId;
    const bool periodApplied = ordersPeriodApplied;
    const QString startSql = periodApplied ? ordersStartSql : QString();
    const QString endSql = periodApplied ? ordersEndSql : QString();
    std::optional<QVTDashboardResult> record;
    QString error;
    try {
        record = co_await m_client->fetchDashboard(startSql, endSql);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement du dashboard impossible."_s;
    }
    if (!self || !alive())
        co_return;
    // A reply older than one already applied, or for another period, is stale.
    const bool samePeriod = periodApplied == ordersPeriodApplied
                            && (!periodApplied || (startSql == ordersStartSql && endSql == ordersEndSql));
    if (ticket <= m_dashboardAppliedRequestId || !samePeriod)
        co_return;
    if (!record) {
        if (silent)
            co_return;
        dashboardLoading = false;
        dashboardError = error;
        emitChanged();
        showNotice(error);
        co_return;
    }
    m_dashboardAppliedRequestId = ticket;
    // The delay is clamped to -1..1000000 before it is narrowed to int, so a huge backend value
    // cannot wrap.
    applyIdleLockSeconds(int(std::clamp<qint64>(record->lock_seconds, -1, 1000000)));
    const QString service = record->service_time.trimmed();
    if (!service.isEmpty())
        serviceTime = service;
    const QString start = record->start_sql.trimmed();
    const QString end = record->end_sql.trimmed();
    // The bounds are taken only as a pair; if either is blank, the previous period stays.
    if (!start.isEmpty() && !end.isEmpty()) {
        ordersStartSql = start;
        ordersEndSql = end;
    }
    dashboard = std::move(record);
    dashboardLoading = false;
    dashboardError.clear();
    emitChanged();
}

// The order is the record's service start, then the shell's stored one, then "04:00:00".
QString HomeShellState::dashboardServiceTime() const
{
    if (dashboard && !dashboard->service_time.trimmed().isEmpty())
        return dashboard->service_time.trimmed();
    if (!serviceTime.trimmed().isEmpty())
        return serviceTime.trimmed();
    return u"04:00:00"_s;
}
