#pragma once

// Replies of GET /dashboard.php for tests and benchmarks: a builder that
// starts from an empty record and adds what a test needs, and a busy day's
// whole record.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DashboardReplyBuilder
{
public:
    // A top-level key of the reply ("service_time", "pointage_qr_available"…).
    DashboardReplyBuilder &set(const QString &key, const QJsonValue &value);
    // "module_permissions"[key].
    DashboardReplyBuilder &permission(const QString &key, bool allowed);
    DashboardReplyBuilder &alert(const QString &tone, const QString &icon, const QString &text,
                                 const QString &action = {}, const QString &slotKey = {});
    DashboardReplyBuilder &lossAlert(const QString &tone, const QString &icon, const QString &label, double amount,
                                     const QString &prefix = {});
    DashboardReplyBuilder &kpis(const QJsonObject &kpis);
    // One bar per day 1..days of a month, the days after today in the future.
    DashboardReplyBuilder &monthOfBars(int days, int today, double scaleMax = 1200);
    DashboardReplyBuilder &miniCard(const QString &key, const QString &label, double value,
                                    const QString &trendClass = QStringLiteral("flat"));
    // A HACCP module of the hygiene overview (turns hygiene on).
    DashboardReplyBuilder &haccpModule(const QString &key, const QString &label, const QString &countLabel,
                                       const QString &buttonTone = QStringLiteral("neutral"), qint64 refreshAtMs = 0);
    DashboardReplyBuilder &employee(qint64 id, const QString &name, bool running, const QString &startHm = {},
                                    const QString &lastEndHm = {}, bool noWorkToday = true,
                                    const QString &imageUrl = {});
    DashboardReplyBuilder &marketplaceOrder(qint64 id, const QString &typeLabel, qint64 expiresAtMs);
    DashboardReplyBuilder &caisse(int isOpen, const QString &actionLabel, const QString &actionTone,
                                  const QString &autoMessage = {});
    DashboardReplyBuilder &startPrompt(const QString &key, bool shown = true);

    QJsonObject build() const;

    // A busy day: 31 bars, 12 alerts, 8 loss alerts, 6 mini cards, 8 HACCP
    // modules, 30 employees, 16 marketplace orders, the cash register open.
    static DashboardReplyBuilder busyDay(qint64 nowMs);

private:
    QJsonObject m_reply{{QStringLiteral("ok"), true}};
    QJsonObject m_permissions;
    QJsonArray m_alerts;
    QJsonArray m_lossAlerts;
    QJsonObject m_chart;
    QJsonArray m_miniCards;
    QJsonArray m_modules;
    QJsonArray m_employees;
    QJsonArray m_marketplace;
    QJsonObject m_prompts;
};
