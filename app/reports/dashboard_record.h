#pragma once

// The dashboard record read from GET "/dashboard.php". The shell keeps the
// last one; the dashboard, time-clock and hygiene pages, the idle lock and the
// top bar read it. Readers are lenient: a part whose key holds no object takes
// its defaults, a list keeps only its objects.

#include "backoffice/pointage_history.h"
#include "client/order.h"
#include "frame/app_update.h"
#include "haccp/hygiene_overview.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One line of the alerts card.
struct QVTDashboardAlert
{
    QString tone = QStringLiteral("warning");
    QString icon = QStringLiteral("alert-circle"); // a Feather icon name
    QString text;
    // What a tap does: "haccp_incidents", "temperature_due", "cleaning_due",
    // "oil_change"; anything else nothing.
    QString action;
    QString slot_key; // the reading slot "temperature_due" opens

    static QVTDashboardAlert fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardAlert &) const = default;
};

// A marketplace order offered on the dashboard.
struct QVTDashboardMarketplaceOrder
{
    Order order;
    QString type_label;
    qint64 expires_at_ms = 0; // epoch milliseconds the offer expires at; 0: none

    static QVTDashboardMarketplaceOrder fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardMarketplaceOrder &) const = default;
};

// The three top indicator cards.
struct QVTDashboardKpis
{
    double unpaid_amount = 0.0;
    qint64 unpaid_count = 0;
    qint64 rent_score = 0;
    qint64 rent_bar = 0;
    QString rent_trend_class = QStringLiteral("flat");
    QString rent_trend_pct = QStringLiteral("0");
    qint64 loss_score = 0;
    qint64 loss_bar = 0;
    QString loss_trend_class = QStringLiteral("flat");
    QString loss_trend_pct = QStringLiteral("0");

    static QVTDashboardKpis fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardKpis &) const = default;
};

// One day of the revenue chart.
struct QVTDashboardChartBar
{
    qint64 day = 0; // day of the month
    double value = 0.0;
    bool is_future = false;
    QString tick;
    double threshold_pct = 7000.0;
    double orange_pct = 5200.0;

    static QVTDashboardChartBar fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardChartBar &) const = default;
};

// The revenue chart.
struct QVTDashboardChart
{
    double total_value = 0.0;
    double scale_max = 1.0; // never below 1.0
    double rentabilite_base = 500.0; // the profitability line
    QList<QVTDashboardChartBar> bars;

    static QVTDashboardChart fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardChart &) const = default;
};

// One line of the loss-alerts card.
struct QVTDashboardLossAlert
{
    QString tone = QStringLiteral("warning");
    QString icon = QStringLiteral("alert-circle");
    QString label;
    double amount = 0.0;
    QString prefix; // written before the amount

    static QVTDashboardLossAlert fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardLossAlert &) const = default;
};

// A small indicator card.
struct QVTDashboardMiniCard
{
    QString key; // which indicator (sales, losses…)
    QString label;
    double value = 0.0;
    QString trend_class = QStringLiteral("flat");
    QString trend_pct = QStringLiteral("0");

    static QVTDashboardMiniCard fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardMiniCard &) const = default;
};

struct QVTDashboardReportsSummary
{
    bool has_losses = false;
    double losses = 0.0;
    QString losses_trend_class = QStringLiteral("flat");
    QString losses_trend_pct = QStringLiteral("0");

    static QVTDashboardReportsSummary fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardReportsSummary &) const = default;
};

// The HACCP block.
struct QVTDashboardHygiene
{
    bool enabled = false;
    qint64 todo_count = 0;
    QString todo_display;
    QString todo_level = QStringLiteral("success");
    QVTHygieneOverview overview;

    static QVTDashboardHygiene fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDashboardHygiene &) const = default;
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
    QList<QVTDashboardAlert> alerts;
    QList<QVTDashboardMarketplaceOrder> marketplace_orders;
    QVTDashboardKpis kpis;
    QVTDashboardChart chart;
    // Empty, and has_loss_alerts false, when "module_home_loss_messages" is
    // refused in module_permissions.
    QList<QVTDashboardLossAlert> loss_alerts;
    bool has_loss_alerts = false;
    QMap<QString, bool> module_permissions;
    bool pointage_qr_available = false;
    QList<QVTDashboardMiniCard> mini_cards;
    QVTDashboardReportsSummary reports;
    QVTDashboardHygiene hygiene;
    QList<QVTPointageUser> pointage_users;
    QVTDashboardCaisse caisse;
    QVTStartPrompts start_prompts;
    std::optional<QVTAppUpdate> app_update;

    static QVTDashboardResult fromApiJson(const QJsonObject &json);
    // The record read from an empty object: what pages get while none is held.
    static QVTDashboardResult empty() { return fromApiJson({}); }
};

// Puts the unpaid orders of the indicators into the loss alerts: a line about
// unpaid orders ("non encaiss…") is reworded with the indicators' count and
// amount in its place, or dropped when nothing is unpaid; when there was none
// and something is unpaid, such a line is put first.
QList<QVTDashboardLossAlert> normalizeLossAlertsWithKpis(const QVTDashboardKpis &kpis,
                                                         const QList<QVTDashboardLossAlert> &alerts);

// The backend's unaccented "momentanement" (a whole word, any case) spelt
// "momentanément".
QString normalizeFrenchDashboardLabel(const QString &text);
