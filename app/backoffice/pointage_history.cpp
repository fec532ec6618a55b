#include "pointage_history.h"

#include "client/json_coercion.h"
#include "reports/dashboard_cards.h"
#include "reports/dashboard_record.h"

using namespace Qt::Literals::StringLiterals;

PointageUserState PointageUserState::fromApi(const QJsonObject &json)
{
    PointageUserState s;
    s.running = qvtBool(json.value("running"_L1));
    const bool defaultNoWork = !s.running && !qvtBool(json.value("worked_today"_L1));
    s.noWorkToday = qvtBool(json.value("no_work_today"_L1), defaultNoWork);
    s.start = qvtString(json.value("start_hm"_L1));
    s.lastEnd = qvtString(json.value("last_end_hm"_L1));
    return s;
}

PointageUserState PointageUserState::fromDashboard(const QVTDashboardPointageUser &user)
{
    return PointageUserState{user.running, user.no_work_today, user.start_hm, user.last_end_hm};
}

PointageHistoryRow PointageHistoryRow::fromApi(const QJsonObject &json)
{
    PointageHistoryRow r;
    r.date = qvtString(json.value("date"_L1));
    r.start = qvtString(json.value("start_hm"_L1));
    r.end = qvtString(json.value("end_hm"_L1));
    r.duration = qvtString(json.value("duration_hms"_L1));
    r.running = qvtBool(json.value("running"_L1));
    r.durationSeconds = qvtInt(json.value("duration_seconds"_L1));
    return r;
}

QString PointageHistoryRow::departureText() const
{
    return running || end.trimmed().isEmpty() ? u"--"_s : end;
}

QString pointageStateSubtitle(const PointageUserState &state)
{
    QVTDashboardPointageUser user;
    user.running = state.running;
    user.no_work_today = state.noWorkToday;
    user.start_hm = state.start.trimmed();
    user.last_end_hm = state.lastEnd.trimmed();
    return dashboardPointageStatus(user);
}

QString pointageTotalText(qint64 seconds)
{
    const qint64 total = qMax<qint64>(0, seconds);
    return u"%1h%2"_s.arg(total / 3600, 2, 10, QLatin1Char('0')).arg((total % 3600) / 60, 2, 10, QLatin1Char('0'));
}
