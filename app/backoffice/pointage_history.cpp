/*
 * Turns the backend's JSON for time-clock employees, an employee's present state and shift rows
 * into plain structs through the json_coercion helpers. It also builds the status line, the pill
 * colour and the hours total shown for them. A PointageUserState can come either from the
 * backend's state object or from a dashboard QVTPointageUser. pointageStateSubtitle converts it
 * back into a QVTPointageUser, so both paths share one status text.
 */
#include "pointage_history.h"

#include "client/json_coercion.h"
#include "client/palette.h"

using namespace Qt::Literals::StringLiterals;

QVTPointageUser QVTPointageUser::fromApiJson(const QJsonObject &json)
{
    QVTPointageUser u;
    u.id = qvtInt(json.value("id"_L1));
    u.name = qvtString(json.value("name"_L1));
    u.image_url = qvtString(json.value("image_url"_L1));
    u.running = qvtBool(json.value("running"_L1));
    u.worked_today = qvtBool(json.value("worked_today"_L1));
    // Unlike PointageUserState::fromApi, a missing "no_work_today" here defaults to true whatever
    // "running" or "worked_today" say. qvtPointageStatusText checks running first, so a running
    // employee still reads as started.
    u.no_work_today = qvtBool(json.value("no_work_today"_L1), true);
    u.start_hm = qvtString(json.value("start_hm"_L1));
    u.last_end_hm = qvtString(json.value("last_end_hm"_L1));
    u.worked_seconds = qvtInt(json.value("worked_seconds"_L1));
    return u;
}

PointageUserState PointageUserState::fromApi(const QJsonObject &json)
{
    PointageUserState s;
    s.running = qvtBool(json.value("running"_L1));
    // Example: {"running": false, "worked_today": true} without "no_work_today" gives false, so
    // the subtitle reads "a terminé à" rather than "n'a pas travaillé aujourd'hui".
    const bool defaultNoWork = !s.running && !qvtBool(json.value("worked_today"_L1));
    s.noWorkToday = qvtBool(json.value("no_work_today"_L1), defaultNoWork);
    s.start = qvtString(json.value("start_hm"_L1));
    s.lastEnd = qvtString(json.value("last_end_hm"_L1));
    return s;
}

PointageUserState PointageUserState::fromDashboard(const QVTPointageUser &user)
{
    // The aggregate follows the struct's field order: running, noWorkToday, start, lastEnd;
    // reordering the fields would silently swap the two strings.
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
    // A blank or whitespace-only end counts as missing, and any end on a running row is hidden
    // too.
    return running || end.trimmed().isEmpty() ? u"--"_s : end;
}

QString pointageStateSubtitle(const PointageUserState &state)
{
    QVTPointageUser user;
    user.running = state.running;
    user.no_work_today = state.noWorkToday;
    // Trimmed so that a whitespace-only time becomes empty and shows as "--h--" instead of blanks.
    user.start_hm = state.start.trimmed();
    user.last_end_hm = state.lastEnd.trimmed();
    return qvtPointageStatusText(user);
}

QString qvtPointageStatusText(const QVTPointageUser &user)
{
    // Only an empty time becomes "--h--"; running takes precedence over no_work_today, and the
    // finished line is the fallback for everything else.
    const auto time = [](const QString &hm) { return hm.isEmpty() ? u"--h--"_s : hm; };
    if (user.running)
        return u"a commencé à "_s + time(user.start_hm);
    if (user.no_work_today)
        return u"n'a pas travaillé aujourd'hui"_s;
    return u"a terminé à "_s + time(user.last_end_hm);
}

QColor qvtPointagePillTextColor(bool running, bool darkTheme)
{
    if (darkTheme)
        return running ? QvtPalette::green : QvtPalette::red;
    return running ? QColor(0x22, 0x65, 0x1A) : QColor(0x9D, 0x31, 0x2B);
}

QString pointageTotalText(qint64 seconds)
{
    // Negative totals clamp to zero. Example: 26100 s is 7 h and 900 s, giving "07h15"; hours are
    // padded to two digits but never capped, so 450000 s gives "125h00".
    const qint64 total = qMax<qint64>(0, seconds);
    return u"%1h%2"_s.arg(total / 3600, 2, 10, QLatin1Char('0')).arg((total % 3600) / 60, 2, 10, QLatin1Char('0'));
}
