/*
 * Turns the dashboard reply's JSON into the record types declared with it, and tidies two kinds of
 * backend text. Each fromApiJson reads its fields through the qvt conversion helpers, passing as
 * second argument the same default the struct declares. Nested parts are read from asMap of their
 * key. QVTDashboardResult::fromApiJson builds the whole record, reading the KPIs and module
 * permissions before the loss alerts because both decide what normalizeLossAlertsWithKpis keeps.
 * Alert texts and loss-alert labels pass through normalizeFrenchDashboardLabel.
 */
#include "dashboard_record.h"

#include "client/json_coercion.h"
#include "client/http_text.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Below this an unpaid amount counts as nothing.
constexpr double kDashboardUnpaidFloor = 0.0001;

// "1 commande non encaissée", "3 commandes non encaissées".
QString dashboardUnpaidWording(qint64 count)
{
    // Only counts of 2 or more are plural; 0 and 1 stay singular, though the callers here pass
    // only a positive count.
    const QString plural = count >= 2 ? u"s"_s : QString();
    return QString::number(count) + u" commande"_s + plural + u" non encaissée"_s + plural;
}

bool isDashboardUnpaidLine(const QString &label)
{
    // Static so the pattern is compiled once; it finds "non", any whitespace run, then "encaiss"
    // anywhere in any case, so "Commandes NON  encaissées" matches.
    static const QRegularExpression unpaid(u"non\\s+encaiss"_s, QRegularExpression::CaseInsensitiveOption);
    return unpaid.match(label).hasMatch();
}

} // namespace

QList<QVTDashboardLossAlert> normalizeLossAlertsWithKpis(const QVTDashboardKpis &kpis,
                                                         const QList<QVTDashboardLossAlert> &alerts)
{
    const double amount = kpis.unpaid_amount;
    const qint64 count = kpis.unpaid_count;
    // Both conditions are needed: 3 orders for 0.00005, or 0 orders for 12.0, each count as
    // nothing unpaid.
    const bool somethingUnpaid = count > 0 && amount > kDashboardUnpaidFloor;
    QList<QVTDashboardLossAlert> out;
    // At most one line is added to the input.
    out.reserve(alerts.size() + 1);
    bool metUnpaidLine = false;
    for (const QVTDashboardLossAlert &alert : alerts) {
        // Lines not about unpaid orders are kept unchanged and in their order.
        if (!isDashboardUnpaidLine(alert.label)) {
            out.append(alert);
            continue;
        }
        metUnpaidLine = true;
        // With nothing unpaid, every unpaid line is dropped.
        if (!somethingUnpaid)
            continue;
        // Each matching line, duplicates included, is rebuilt keeping only tone and icon; the
        // prefix is cleared. Example: count 3 and amount 42.5 turn "2 commandes non encaissées" 10
        // into "3 commandes non encaissées" 42.5.
        QVTDashboardLossAlert line;
        line.tone = alert.tone;
        line.icon = alert.icon;
        line.label = dashboardUnpaidWording(count);
        line.amount = amount;
        out.append(line);
    }
    // No such line in the reply but something unpaid: a new line with the default tone and icon
    // goes first.
    if (!metUnpaidLine && somethingUnpaid) {
        QVTDashboardLossAlert line;
        line.label = dashboardUnpaidWording(count);
        line.amount = amount;
        out.prepend(line);
    }
    return out;
}

QString normalizeFrenchDashboardLabel(const QString &text)
{
    // An empty text is returned at once, skipping the regular expression.
    if (text.isEmpty())
        return text;
    // With Unicode properties, accented letters count as word characters for \b, so the word must
    // stand alone; the replacement is always lowercase, so "MOMENTANEMENT" becomes
    // "momentanément".
    static const QRegularExpression word(u"\\bmomentanement\\b"_s,
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.replace(word, u"momentanément"_s);
    return out;
}

QVTDashboardAlert QVTDashboardAlert::fromApiJson(const QJsonObject &json)
{
    QVTDashboardAlert a;
    a.tone = qvtString(json.value("tone"_L1), u"warning"_s);
    a.icon = qvtString(json.value("icon"_L1), u"alert-circle"_s);
    // Only the text is normalised; tone, icon, action and slot key are kept as sent.
    a.text = normalizeFrenchDashboardLabel(qvtString(json.value("text"_L1)));
    a.action = qvtString(json.value("action"_L1));
    a.slot_key = qvtString(json.value("slot_key"_L1));
    return a;
}

QVTDashboardMarketplaceOrder QVTDashboardMarketplaceOrder::fromApiJson(const QJsonObject &json)
{
    QVTDashboardMarketplaceOrder m;
    // The order's fields come from this same object, not from a nested key.
    m.order = Order::fromApiJson(json);
    m.type_label = qvtString(json.value("type_label"_L1));
    // An expiry of 0 keeps the card shown until the props change, since visibleOrders keeps such
    // orders.
    m.expires_at_ms = qvtInt(json.value("expires_at_ms"_L1));
    return m;
}

QVTDashboardKpis QVTDashboardKpis::fromApiJson(const QJsonObject &json)
{
    QVTDashboardKpis k;
    k.unpaid_amount = qvtDouble(json.value("unpaid_amount"_L1));
    k.unpaid_count = qvtInt(json.value("unpaid_count"_L1));
    k.rent_score = qvtInt(json.value("rent_score"_L1));
    k.rent_bar = qvtInt(json.value("rent_bar"_L1));
    k.rent_trend_class = qvtString(json.value("rent_trend_class"_L1), u"flat"_s);
    k.rent_trend_pct = qvtString(json.value("rent_trend_pct"_L1), u"0"_s);
    k.loss_score = qvtInt(json.value("loss_score"_L1));
    k.loss_bar = qvtInt(json.value("loss_bar"_L1));
    k.loss_trend_class = qvtString(json.value("loss_trend_class"_L1), u"flat"_s);
    k.loss_trend_pct = qvtString(json.value("loss_trend_pct"_L1), u"0"_s);
    return k;
}

QVTDashboardChartBar QVTDashboardChartBar::fromApiJson(const QJsonObject &json)
{
    QVTDashboardChartBar b;
    b.day = qvtInt(json.value("day"_L1));
    b.value = qvtDouble(json.value("value"_L1));
    b.is_future = qvtBool(json.value("is_future"_L1));
    b.tick = qvtString(json.value("tick"_L1));
    // These defaults equal the struct's initialisers, so a bar lacking the keys reads like a
    // default bar.
    b.threshold_pct = qvtDouble(json.value("threshold_pct"_L1), 7000.0);
    b.orange_pct = qvtDouble(json.value("orange_pct"_L1), 5200.0);
    return b;
}

QVTDashboardChart QVTDashboardChart::fromApiJson(const QJsonObject &json)
{
    QVTDashboardChart c;
    c.total_value = qvtDouble(json.value("total_value"_L1));
    // Raised to 1.0 when below it (a not-a-number scale too).
    const double scale = qvtDouble(json.value("scale_max"_L1), 1.0);
    c.scale_max = scale >= 1.0 ? scale : 1.0;
    c.rentabilite_base = qvtDouble(json.value("rentabilite_base"_L1), 500.0);
    c.bars = qvtRecordList<QVTDashboardChartBar>(json.value("bars"_L1));
    return c;
}

QVTDashboardLossAlert QVTDashboardLossAlert::fromApiJson(const QJsonObject &json)
{
    QVTDashboardLossAlert a;
    a.tone = qvtString(json.value("tone"_L1), u"warning"_s);
    a.icon = qvtString(json.value("icon"_L1), u"alert-circle"_s);
    a.label = normalizeFrenchDashboardLabel(qvtString(json.value("label"_L1)));
    a.amount = qvtDouble(json.value("amount"_L1));
    a.prefix = qvtString(json.value("prefix"_L1));
    return a;
}

QVTDashboardMiniCard QVTDashboardMiniCard::fromApiJson(const QJsonObject &json)
{
    QVTDashboardMiniCard c;
    c.key = qvtString(json.value("key"_L1));
    c.label = qvtString(json.value("label"_L1));
    c.value = qvtDouble(json.value("value"_L1));
    c.trend_class = qvtString(json.value("trend_class"_L1), u"flat"_s);
    c.trend_pct = qvtString(json.value("trend_pct"_L1), u"0"_s);
    return c;
}

QVTDashboardReportsSummary QVTDashboardReportsSummary::fromApiJson(const QJsonObject &json)
{
    QVTDashboardReportsSummary r;
    r.has_losses = qvtBool(json.value("has_losses"_L1));
    r.losses = qvtDouble(json.value("losses"_L1));
    r.losses_trend_class = qvtString(json.value("losses_trend_class"_L1), u"flat"_s);
    r.losses_trend_pct = qvtString(json.value("losses_trend_pct"_L1), u"0"_s);
    return r;
}

QVTDashboardHygiene QVTDashboardHygiene::fromApiJson(const QJsonObject &json)
{
    QVTDashboardHygiene h;
    h.enabled = qvtBool(json.value("enabled"_L1));
    h.todo_count = qvtInt(json.value("todo_count"_L1));
    h.todo_display = qvtString(json.value("todo_display"_L1));
    h.todo_level = qvtString(json.value("todo_level"_L1), u"success"_s);
    h.overview = QVTHygieneOverview::fromApiJson(asMap(json.value("overview"_L1)));
    return h;
}

QVTDashboardCaisse QVTDashboardCaisse::fromApiJson(const QJsonObject &json)
{
    QVTDashboardCaisse c;
    // Read as an integer; the struct marks 1 as open.
    c.is_open = qvtInt(json.value("is_open"_L1));
    c.x_count = qvtInt(json.value("x_count"_L1));
    c.action_label = qvtString(json.value("action_label"_L1), u"Ouvrir la caisse"_s);
    c.action_tone = qvtString(json.value("action_tone"_L1), u"success"_s);
    c.auto_message = qvtString(json.value("auto_message"_L1));
    return c;
}

QVTStartPrompts QVTStartPrompts::fromApiJson(const QJsonObject &json)
{
    QVTStartPrompts p;
    p.connect = qvtBool(json.value("connect"_L1));
    p.inventory = qvtBool(json.value("inventory"_L1));
    p.lock = qvtBool(json.value("lock"_L1));
    p.settings = qvtBool(json.value("settings"_L1));
    return p;
}

QVTDashboardResult QVTDashboardResult::fromApiJson(const QJsonObject &json)
{
    QVTDashboardResult r;
    r.service_time = qvtString(json.value("service_time"_L1), u"04:00:00"_s);
    r.lock_value = qvtString(json.value("lock_value"_L1), u"10m"_s);
    // The defaults agree: "10m" is 600 seconds.
    r.lock_seconds = qvtInt(json.value("lock_seconds"_L1), 600);
    r.start_sql = qvtString(json.value("start_sql"_L1));
    r.end_sql = qvtString(json.value("end_sql"_L1));
    r.period_label = qvtString(json.value("period_label"_L1));
    r.alerts = qvtRecordList<QVTDashboardAlert>(json.value("alerts"_L1));
    r.marketplace_orders = qvtRecordList<QVTDashboardMarketplaceOrder>(json.value("marketplace_orders"_L1));
    // Read before the loss alerts, which are reconciled against these counts.
    r.kpis = QVTDashboardKpis::fromApiJson(asMap(json.value("kpis"_L1)));
    r.chart = QVTDashboardChart::fromApiJson(asMap(json.value("chart"_L1)));
    // Read before the loss alerts too, since a refused module skips them.
    r.module_permissions = qvtBoolMap(json.value("module_permissions"_L1));
    // The loss messages are a module of their own; refused, the reply's lines
    // are not shown whatever it holds.
    if (r.module_permissions.value(u"module_home_loss_messages"_s, true)) {
        const auto lines = qvtRecordList<QVTDashboardLossAlert>(json.value("loss_alerts"_L1));
        r.loss_alerts = normalizeLossAlertsWithKpis(r.kpis, lines);
        // True when lines remain after normalisation, or when the reply's own flag is set even
        // though every line was dropped.
        r.has_loss_alerts = !r.loss_alerts.isEmpty() || qvtBool(json.value("has_loss_alerts"_L1));
    }
    r.pointage_qr_available = qvtBool(json.value("pointage_qr_available"_L1));
    r.mini_cards = qvtRecordList<QVTDashboardMiniCard>(json.value("mini_cards"_L1));
    r.reports = QVTDashboardReportsSummary::fromApiJson(asMap(json.value("reports"_L1)));
    r.hygiene = QVTDashboardHygiene::fromApiJson(asMap(json.value("hygiene"_L1)));
    r.pointage_users = qvtRecordList<QVTPointageUser>(json.value("pointage_users"_L1));
    r.caisse = QVTDashboardCaisse::fromApiJson(asMap(json.value("caisse"_L1)));
    r.start_prompts = QVTStartPrompts::fromApiJson(asMap(json.value("start_prompts"_L1)));
    // Passed the raw JSON value rather than asMap of it, unlike the other nested parts.
    r.app_update = QVTAppUpdate::fromApiJson(json.value("app_update"_L1));
    return r;
}
