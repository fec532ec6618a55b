// The dashboard's indicators for the demo: the three top figures, the month's
// revenue chart up to today's business day (the days after it flagged as
// future), the loss lines, the small figures, the "lock" and "inventory"
// start prompts (dismissed for good through POST /start_prompts.php), and two
// marketplace orders whose offers expire a few minutes after the demo starts,
// three minutes apart.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

struct DemoDashboardPrompts
{
    bool connect = false;
    bool inventory = true;
    bool lock = true;
    bool settings = false;
    qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
};

DemoDashboardPrompts &demoPrompts()
{
    static DemoDashboardPrompts prompts;
    return prompts;
}

QJsonObject promptsJson(const DemoDashboardPrompts &p)
{
    return QJsonObject{{QStringLiteral("connect"), p.connect},
                       {QStringLiteral("inventory"), p.inventory},
                       {QStringLiteral("lock"), p.lock},
                       {QStringLiteral("settings"), p.settings}};
}

QJsonObject marketplaceOrder(qint64 id, const QString &reference, const QString &customer, const QString &type,
                             const QString &typeLabel, qint64 expiresAtMs)
{
    // The order's own fields, with the offer's label and expiry beside them.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("reference"), reference},
                       {QStringLiteral("customer"), customer},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("mode"), QStringLiteral("del")},
                       {QStringLiteral("type_label"), typeLabel},
                       {QStringLiteral("expires_at_ms"), expiresAtMs}};
}

} // namespace

QJsonObject demoDashboardIndicators(QJsonObject reply)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Today's business day under the demo's service start (04:00).
    const QDate today = now.time() < QTime(4, 0) ? now.date().addDays(-1) : now.date();
    const int days = today.daysInMonth();
    QJsonArray bars;
    double total = 0;
    for (int d = 1; d <= days; ++d) {
        const bool future = d > today.day();
        // A believable month: busier at the weekend, nothing yet after today.
        const int weekday = QDate(today.year(), today.month(), d).dayOfWeek();
        const double value = future ? 0 : (d == 9 ? 0 : 900 + (d * 431) % 1300 + (weekday >= 5 ? 700 : 0));
        total += value;
        bars.append(QJsonObject{{QStringLiteral("day"), d},
                                {QStringLiteral("value"), value},
                                {QStringLiteral("is_future"), future},
                                {QStringLiteral("tick"), (d == 1 || d % 5 == 0) ? QString::number(d) : QString()},
                                {QStringLiteral("threshold_pct"), value > 0 ? 1400.0 / value * 100 : 7000.0},
                                {QStringLiteral("orange_pct"), value > 0 ? 1000.0 / value * 100 : 5200.0}});
    }
    reply.insert(QStringLiteral("kpis"),
                 QJsonObject{{QStringLiteral("unpaid_amount"), 64.4},
                             {QStringLiteral("unpaid_count"), 2},
                             {QStringLiteral("rent_score"), 68},
                             {QStringLiteral("rent_trend_class"), QStringLiteral("up")},
                             {QStringLiteral("rent_trend_pct"), QStringLiteral("+12,6 %")},
                             {QStringLiteral("loss_score"), 4},
                             {QStringLiteral("loss_trend_class"), QStringLiteral("down")},
                             {QStringLiteral("loss_trend_pct"), QStringLiteral("−3")}});
    reply.insert(QStringLiteral("chart"), QJsonObject{{QStringLiteral("total_value"), total + 0.999},
                                                      {QStringLiteral("scale_max"), 3000},
                                                      {QStringLiteral("rentabilite_base"), 1400},
                                                      {QStringLiteral("bars"), bars}});
    reply.insert(QStringLiteral("loss_alerts"),
                 QJsonArray{QJsonObject{{QStringLiteral("tone"), QStringLiteral("danger")},
                                        {QStringLiteral("icon"), QStringLiteral("trending-down")},
                                        {QStringLiteral("label"), QStringLiteral("Articles jetés aujourd'hui")},
                                        {QStringLiteral("amount"), 18.6},
                                        {QStringLiteral("prefix"), QStringLiteral("-")}},
                            QJsonObject{{QStringLiteral("tone"), QStringLiteral("warning")},
                                        {QStringLiteral("icon"), QStringLiteral("alert-circle")},
                                        {QStringLiteral("label"), QStringLiteral("Remises accordées")},
                                        {QStringLiteral("amount"), 7.5},
                                        {QStringLiteral("prefix"), QStringLiteral("-")}},
                            QJsonObject{{QStringLiteral("tone"), QStringLiteral("success")},
                                        {QStringLiteral("icon"), QStringLiteral("check-circle")},
                                        {QStringLiteral("label"), QStringLiteral("Aucune annulation")},
                                        {QStringLiteral("amount"), 0},
                                        {QStringLiteral("prefix"), QString()}}});
    reply.insert(QStringLiteral("mini_cards"),
                 QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("sales")},
                                        {QStringLiteral("label"), QStringLiteral("Ventes")},
                                        {QStringLiteral("value"), 1234.5},
                                        {QStringLiteral("trend_class"), QStringLiteral("up")},
                                        {QStringLiteral("trend_pct"), QStringLiteral("8")}},
                            QJsonObject{{QStringLiteral("key"), QStringLiteral("losses")},
                                        {QStringLiteral("label"), QStringLiteral("Pertes")},
                                        {QStringLiteral("value"), 26.1},
                                        {QStringLiteral("trend_class"), QStringLiteral("down")},
                                        {QStringLiteral("trend_pct"), QStringLiteral("-3")}},
                            QJsonObject{{QStringLiteral("key"), QStringLiteral("orders")},
                                        {QStringLiteral("label"), QStringLiteral("Commandes")},
                                        {QStringLiteral("value"), 57},
                                        {QStringLiteral("trend_class"), QStringLiteral("up")},
                                        {QStringLiteral("trend_pct"), QStringLiteral("4,2")}},
                            QJsonObject{{QStringLiteral("key"), QStringLiteral("basket")},
                                        {QStringLiteral("label"), QStringLiteral("Panier moyen")},
                                        {QStringLiteral("value"), 21.66},
                                        {QStringLiteral("trend_class"), QStringLiteral("flat")},
                                        {QStringLiteral("trend_pct"), QStringLiteral("0")}}});
    const DemoDashboardPrompts &prompts = demoPrompts();
    reply.insert(QStringLiteral("start_prompts"), promptsJson(prompts));
    // Two offers that leave the dashboard by themselves, three minutes apart.
    reply.insert(QStringLiteral("marketplace_orders"),
                 QJsonArray{marketplaceOrder(2101, QStringLiteral("UB-2101"), QStringLiteral("Camille"),
                                             QStringLiteral("ubereats"), QStringLiteral("Uber Eats · livraison"),
                                             prompts.startedMs + 3 * 60 * 1000),
                            marketplaceOrder(2102, QStringLiteral("DR-2102"), QStringLiteral("Hugo"),
                                             QStringLiteral("deliveroo"), QStringLiteral("Deliveroo · à emporter"),
                                             prompts.startedMs + 6 * 60 * 1000)});
    return reply;
}

void demoRegisterDashboard(FakeBackend &server, DemoState &state)
{
    demoPrompts(); // the offers' clock starts with the demo
    // Dismissing a start prompt: the backend keeps it away from then on.
    server.on("POST", FakeBackend::api(QStringLiteral("/start_prompts.php")), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QString key = request.json().toObject().value(QStringLiteral("key")).toString().trimmed();
        DemoDashboardPrompts &prompts = demoPrompts();
        if (key == QStringLiteral("dashboard"))
            prompts.connect = false;
        else if (key == QStringLiteral("dashboard-lock-code"))
            prompts.lock = false;
        else if (key == QStringLiteral("dashboard-inventory"))
            prompts.inventory = false;
        else if (key == QStringLiteral("dashboard-settings"))
            prompts.settings = false;
        else
            return refusal(QStringLiteral("Alerte invalide."), 400);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("start_prompts"), promptsJson(prompts)}});
    });
}
