/*
 * Assembles fake dashboard replies through a fluent builder. Each setter stores its piece in a
 * member (the top-level object, the permission and prompt maps, the chart, or one of the lists)
 * and returns the builder so calls chain. build() merges these into one JSON object and leaves out
 * empty lists and maps. busyDay() chains many calls into a crowded reply. List setters append on
 * each call, while set, kpis, caisse and monthOfBars replace their earlier value.
 */
#include "dashboard_replies.h"

using namespace Qt::Literals::StringLiterals;

// build copies this object first and then inserts its own keys, so a key such as "alerts" or
// "chart" set here is replaced whenever the matching member is non-empty.
DashboardReplyBuilder &DashboardReplyBuilder::set(const QString &key, const QJsonValue &value)
{
    m_reply.insert(key, value);
    return *this;
}

// Same key twice keeps the last value.
DashboardReplyBuilder &DashboardReplyBuilder::permission(const QString &key, bool allowed)
{
    m_permissions.insert(key, allowed);
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::alert(const QString &tone, const QString &icon, const QString &text,
                                                    const QString &action, const QString &slotKey)
{
    // All five keys are always written, whatever values the caller passes.
    m_alerts.append(QJsonObject{
        {u"tone"_s, tone}, {u"icon"_s, icon}, {u"text"_s, text}, {u"action"_s, action}, {u"slot_key"_s, slotKey}});
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::lossAlert(const QString &tone, const QString &icon, const QString &label,
                                                        double amount, const QString &prefix)
{
    m_lossAlerts.append(QJsonObject{
        {u"tone"_s, tone}, {u"icon"_s, icon}, {u"label"_s, label}, {u"amount"_s, amount}, {u"prefix"_s, prefix}});
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::kpis(const QJsonObject &kpis)
{
    m_reply.insert(u"kpis"_s, kpis);
    return *this;
}

// Days after today are marked future with value 0; the others get 300 + (day × 137) % 700, within
// 300 to 999; day 3 gives 711. total sums the past days only.
DashboardReplyBuilder &DashboardReplyBuilder::monthOfBars(int days, int today, double scaleMax)
{
    QJsonArray bars;
    double total = 0;
    for (int day = 1; day <= days; ++day) {
        const bool future = day > today;
        const double value = future ? 0 : 300 + (day * 137) % 700;
        total += value;
        bars.append(QJsonObject{{u"day"_s, day},
                                {u"value"_s, value},
                                {u"is_future"_s, future},
                                {u"tick"_s, day % 5 == 1 ? QString::number(day) : QString()}});
    }
    // Replaces any earlier chart; rentabilite_base is fixed at 500.
    m_chart = QJsonObject{{u"total_value"_s, total}, {u"scale_max"_s, scaleMax}, {u"rentabilite_base"_s, 500},
                          {u"bars"_s, bars}};
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::miniCard(const QString &key, const QString &label, double value,
                                                       const QString &trendClass)
{
    // trend_pct is the same "4" on every card.
    m_miniCards.append(QJsonObject{
        {u"key"_s, key}, {u"label"_s, label}, {u"value"_s, value}, {u"trend_class"_s, trendClass}, {u"trend_pct"_s, u"4"_s}});
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::haccpModule(const QString &key, const QString &label,
                                                          const QString &countLabel, const QString &buttonTone,
                                                          qint64 refreshAtMs)
{
    // count_today is fixed at 1 for every module.
    QJsonObject module{{u"module_key"_s, key},
                       {u"label"_s, label},
                       {u"count_today"_s, 1},
                       {u"count_label"_s, countLabel},
                       {u"button_tone"_s, buttonTone}};
    // refresh_at_ms is written only for positive values, so 0 leaves it out entirely.
    if (refreshAtMs > 0)
        module.insert(u"refresh_at_ms"_s, refreshAtMs);
    m_modules.append(module);
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::employee(qint64 id, const QString &name, bool running,
                                                       const QString &startHm, const QString &lastEndHm,
                                                       bool noWorkToday, const QString &imageUrl)
{
    // worked_today is always the negation of noWorkToday.
    m_employees.append(QJsonObject{{u"id"_s, id},
                                   {u"name"_s, name},
                                   {u"image_url"_s, imageUrl},
                                   {u"running"_s, running},
                                   {u"worked_today"_s, !noWorkToday},
                                   {u"no_work_today"_s, noWorkToday},
                                   {u"start_hm"_s, startHm},
                                   {u"last_end_hm"_s, lastEndHm}});
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::marketplaceOrder(qint64 id, const QString &typeLabel, qint64 expiresAtMs)
{
    // Derived from id: id 1001 gives uuid "mp-1001", reference "UE1001" and amount 1019.5; type
    // stays "uber" whatever typeLabel says.
    m_marketplace.append(QJsonObject{{u"id"_s, id},
                                     {u"uuid"_s, u"mp-%1"_s.arg(id)},
                                     {u"reference"_s, u"UE%1"_s.arg(id)},
                                     {u"amount"_s, 18.5 + id},
                                     {u"type"_s, u"uber"_s},
                                     {u"type_label"_s, typeLabel},
                                     {u"expires_at_ms"_s, expiresAtMs}});
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::caisse(int isOpen, const QString &actionLabel, const QString &actionTone,
                                                     const QString &autoMessage)
{
    m_reply.insert(u"caisse"_s, QJsonObject{{u"is_open"_s, isOpen},
                                            {u"action_label"_s, actionLabel},
                                            {u"action_tone"_s, actionTone},
                                            {u"auto_message"_s, autoMessage}});
    return *this;
}

DashboardReplyBuilder &DashboardReplyBuilder::startPrompt(const QString &key, bool shown)
{
    m_prompts.insert(key, shown);
    return *this;
}

// Lists go in only when non-empty; the modules are nested under hygiene.overview, next to enabled
// true.
QJsonObject DashboardReplyBuilder::build() const
{
    QJsonObject reply = m_reply;
    const auto put = [&reply](const QString &key, const QJsonArray &list) {
        if (!list.isEmpty())
            reply.insert(key, list);
    };
    if (!m_permissions.isEmpty())
        reply.insert(u"module_permissions"_s, m_permissions);
    put(u"alerts"_s, m_alerts);
    put(u"loss_alerts"_s, m_lossAlerts);
    put(u"mini_cards"_s, m_miniCards);
    put(u"pointage_users"_s, m_employees);
    put(u"marketplace_orders"_s, m_marketplace);
    if (!m_chart.isEmpty())
        reply.insert(u"chart"_s, m_chart);
    if (!m_modules.isEmpty())
        reply.insert(u"hygiene"_s, QJsonObject{{u"enabled"_s, true},
                                               {u"overview"_s, QJsonObject{{u"modules"_s, m_modules}}}});
    if (!m_prompts.isEmpty())
        reply.insert(u"start_prompts"_s, m_prompts);
    return reply;
}

DashboardReplyBuilder DashboardReplyBuilder::busyDay(qint64 nowMs)
{
    DashboardReplyBuilder b;
    b.set(u"service_time"_s, u"05:00:00"_s).set(u"lock_seconds"_s, 900).set(u"pointage_qr_available"_s, true);
    b.kpis(QJsonObject{{u"unpaid_amount"_s, 86.4}, {u"unpaid_count"_s, 3}, {u"rent_score"_s, 72},
                       {u"rent_bar"_s, 72}, {u"rent_trend_class"_s, u"up"_s}, {u"rent_trend_pct"_s, u"8"_s},
                       {u"loss_score"_s, 12}, {u"loss_bar"_s, 12}, {u"loss_trend_class"_s, u"down"_s},
                       {u"loss_trend_pct"_s, u"3"_s}});
    // 31 days with today at 16, so days 17 to 31 are future bars.
    b.monthOfBars(31, 16);
    // i % 4 cycles through four alert kinds, giving three alerts of each across the twelve.
    for (int i = 0; i < 12; ++i) {
        switch (i % 4) {
        case 0:
            b.alert(u"warning"_s, u"thermometer"_s, u"Il faut relever la température et nettoyer 3 éléments depuis hier"_s,
                    u"temperature_due"_s, u"midi"_s);
            break;
        case 1:
            b.alert(u"danger"_s, u"check-square"_s, u"Il faut nettoyer 2 éléments aujourd'hui"_s, u"cleaning_due"_s);
            break;
        case 2:
            b.alert(u"warning"_s, u"alert-triangle"_s, u"2 anomalies HACCP aujourd'hui"_s, u"haccp_incidents"_s);
            break;
        default:
            b.alert(u"success"_s, u"trending-up"_s, u"Chiffre d'affaires en hausse : 1240.50€"_s);
            break;
        }
    }
    // One danger loss alert, then seven warnings whose amounts grow by 4.5 from 4.5 to 31.5.
    b.lossAlert(u"danger"_s, u"x-circle"_s, u"2 commandes non encaissées"_s, 40);
    for (int i = 1; i < 8; ++i)
        b.lossAlert(u"warning"_s, u"package"_s, u"Produit perdu %1"_s.arg(i), 4.5 * i, u"-"_s);
    const QStringList cards{u"sales"_s, u"orders"_s, u"basket"_s, u"losses"_s, u"covers"_s, u"margin"_s};
    for (int i = 0; i < cards.size(); ++i)
        b.miniCard(cards.at(i), u"Indicateur %1"_s.arg(i + 1), 100.0 * (i + 1), i % 2 ? u"down"_s : u"up"_s);
    const QStringList modules{u"temperatures"_s, u"tracabilite"_s, u"nettoyage"_s, u"congelation"_s,
                              u"refroidissement"_s, u"rechauffement"_s, u"decongelation"_s, u"huiles"_s};
    // Only the first module is a warning, with refresh_at_ms ten minutes after nowMs; the others
    // pass 0, so they carry no refresh time.
    for (int i = 0; i < modules.size(); ++i)
        b.haccpModule(modules.at(i), u"Module %1"_s.arg(i + 1), u"%1 aujourd'hui"_s.arg(i),
                      i == 0 ? u"warning"_s : u"neutral"_s, i == 0 ? nowMs + 10 * 60 * 1000 : 0);
    // i % 3 splits the thirty employees into ten each: running with a 09:ii start, finished with a
    // 14:30 last end, and not working today.
    for (int i = 1; i <= 30; ++i)
        b.employee(i, u"Employé %1"_s.arg(i), i % 3 == 0, i % 3 == 0 ? u"09:%1"_s.arg(i, 2, 10, QChar(u'0')) : QString(),
                   i % 3 == 1 ? u"14:30"_s : QString(), i % 3 == 2);
    // Sixteen orders expiring one minute apart after nowMs, alternating between two type labels by
    // odd and even i.
    for (int i = 1; i <= 16; ++i)
        b.marketplaceOrder(1000 + i, i % 2 ? u"Uber Eats"_s : u"Deliveroo"_s, nowMs + i * 60 * 1000);
    b.caisse(1, u"Fermer la caisse"_s, u"danger"_s, u"Fermeture automatique à 23:00"_s);
    return b;
}
