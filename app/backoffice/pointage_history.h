#pragma once

// What the time-clock page reads from the backend: one employee's present
// state and the shifts of a period, with the texts the page shows for them.

#include <QJsonObject>
#include <QList>
#include <QString>

struct QVTDashboardPointageUser;

// One employee's state.
struct PointageUserState
{
    bool running = false;
    bool noWorkToday = true;
    QString start;   // HH:MM of the running or last shift's start
    QString lastEnd; // HH:MM

    // The backend's "state" object; "no_work_today" missing: true exactly
    // when not running and "worked_today" is not set.
    static PointageUserState fromApi(const QJsonObject &json);
    // The employee as the dashboard record holds it.
    static PointageUserState fromDashboard(const QVTDashboardPointageUser &user);
    bool operator==(const PointageUserState &) const = default;
};

// One shift.
struct PointageHistoryRow
{
    QString date;     // as sent
    QString start;    // "start_hm"
    QString end;      // "end_hm"
    QString duration; // "duration_hms", as sent
    bool running = false;
    qint64 durationSeconds = 0;

    static PointageHistoryRow fromApi(const QJsonObject &json);
    // The departure cell: "--" while running or without an end.
    QString departureText() const;
    bool operator==(const PointageHistoryRow &) const = default;
};

// "a commencé à 08:02", "n'a pas travaillé aujourd'hui", "a terminé à --h--":
// the same line as the dashboard's time-clock card.
QString pointageStateSubtitle(const PointageUserState &state);
// A total of seconds as hours and minutes: 26100 → "07h15", 125 h → "125h00".
QString pointageTotalText(qint64 seconds);
