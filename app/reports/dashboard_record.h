#pragma once

// The dashboard record read from GET "/dashboard.php". The shell keeps the
// last one; the dashboard, time-clock and hygiene pages, the idle lock and the
// top bar read it. Readers are lenient: a part whose key holds no object takes
// its defaults, a list keeps only its objects.
//
// The parts the shell reads today are here; the dashboard's own parts (kpis,
// chart, alerts, marketplace orders, mini cards, hygiene overview) join the
// record with the dashboard page.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One employee of the time clock.
struct QVTDashboardPointageUser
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

    static QVTDashboardPointageUser fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardPointageUser &) const = default;
};

// The cash register.
struct QVTDashboardCaisse
{
    qint64 is_open = 0; // 1: open
    qint64 x_count = 0;
    QString action_label = QStringLiteral("Ouvrir la caisse");
    QString action_tone = QStringLiteral("success");
    QString auto_message;

    static QVTDashboardCaisse fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardCaisse &) const = default;
};

// Which start-up prompts the dashboard shows.
struct QVTStartPrompts
{
    bool connect = false;
    bool inventory = false;
    bool lock = false;
    bool settings = false;

    static QVTStartPrompts fromApiJson(const QJsonObject &json);
    bool operator==(const QVTStartPrompts &) const = default;
};

struct QVTDashboardResult
{
    QString service_time = QStringLiteral("04:00:00");
    QString lock_value = QStringLiteral("10m");
    qint64 lock_seconds = 600;
    QString start_sql;
    QString end_sql;
    QString period_label;
    QMap<QString, bool> module_permissions;
    bool pointage_qr_available = false;
    QList<QVTDashboardPointageUser> pointage_users;
    QVTDashboardCaisse caisse;
    QVTStartPrompts start_prompts;
    // The reply's "hygiene" object as sent (the hygiene overview reads it).
    QJsonObject hygiene;

    static QVTDashboardResult fromApiJson(const QJsonObject &json);
    // The record read from an empty object: what pages get while none is held.
    static QVTDashboardResult empty() { return fromApiJson({}); }
};
