#pragma once

// What the time clock reads from the backend: its employees (also in the
// dashboard's record), one employee's present state and the shifts of a
// period, with the texts the time-clock page and the dashboard's card show
// for them.

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

// One employee of the time clock, as the dashboard's "pointage_users" lists them.
struct QVTPointageUser
{
    qint64 id = 0;
    QString name;
    QString image_url;
    bool running = false;
    bool worked_today = false;
    bool no_work_today = true;
    QString start_hm;
    QString last_end_hm;
    qint64 worked_seconds = 0;

    static QVTPointageUser fromApiJson(const QJsonObject &json);
    bool operator==(const QVTPointageUser &) const = default;
};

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
    static PointageUserState fromDashboard(const QVTPointageUser &user);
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

// "a commencé à 09:12", "n'a pas travaillé aujourd'hui", "a terminé à --h--"…
QString qvtPointageStatusText(const QVTPointageUser &user);
// The same line for an employee's state on the time-clock page.
QString pointageStateSubtitle(const PointageUserState &state);
// The time-clock pill's text colour: green or red on a dark theme, their
// dark shades on a light one.
QColor qvtPointagePillTextColor(bool running, bool darkTheme);
// A total of seconds as hours and minutes: 26100 → "07h15", 125 h → "125h00".
QString pointageTotalText(qint64 seconds);
