/*
 * Builds the losses record from the backend's JSON, each part from its own object. The result
 * reader hands "period" to the period reader. It hands each of "cards", "platforms", "articles"
 * and "orders" to the list reader, together with the card or line reader. Every field goes through
 * the shared coercion helpers. The text keys that later select colours and icons are lower-cased
 * here, so the page sees them in one casing.
 */
#include "reports/perte_record.h"

#include "client/json_coercion.h"

namespace {

// The fallback is applied first and the result is then lower-cased. So a fallback such as "vide"
// comes out unchanged, and a backend "Up" becomes "up".
QString perteRecordLowerText(const QJsonValue &value, const QString &fallback)
{
    return qvtString(value, fallback).toLower();
}

} // namespace

QVTPertePeriod QVTPertePeriod::fromApiJson(const QJsonObject &json)
{
    QVTPertePeriod p;
    p.start = qvtString(json.value(QStringLiteral("start")));
    p.end = qvtString(json.value(QStringLiteral("end")));
    p.compare_start = qvtString(json.value(QStringLiteral("compare_start")));
    p.compare_end = qvtString(json.value(QStringLiteral("compare_end")));
    p.start_sql = qvtString(json.value(QStringLiteral("start_sql")));
    p.end_sql = qvtString(json.value(QStringLiteral("end_sql")));
    p.compare_start_sql = qvtString(json.value(QStringLiteral("compare_start_sql")));
    p.compare_end_sql = qvtString(json.value(QStringLiteral("compare_end_sql")));
    p.selected_label = qvtString(json.value(QStringLiteral("selected_label")));
    p.main_card_label = qvtString(json.value(QStringLiteral("main_card_label")));
    return p;
}

QVTPerteCard QVTPerteCard::fromApiJson(const QJsonObject &json)
{
    QVTPerteCard c;
    c.key = qvtString(json.value(QStringLiteral("key")));
    c.label = qvtString(json.value(QStringLiteral("label")));
    c.amount = qvtDouble(json.value(QStringLiteral("amount")));
    // The "vide" fallback is the same as the struct's default. A card sent without a trend
    // therefore equals one built in code.
    c.trend_class = perteRecordLowerText(json.value(QStringLiteral("trend_class")), QStringLiteral("vide"));
    c.trend_pct = qvtInt(json.value(QStringLiteral("trend_pct")));
    return c;
}

QVTPerteLine QVTPerteLine::fromApiJson(const QJsonObject &json)
{
    QVTPerteLine l;
    l.label = qvtString(json.value(QStringLiteral("label")));
    l.during = qvtString(json.value(QStringLiteral("during")));
    l.amount = qvtDouble(json.value(QStringLiteral("amount")));
    // Severity and icon fall back to "warning" and "clock", the struct's defaults. The page's
    // colour and icon choices start from these.
    l.severity = perteRecordLowerText(json.value(QStringLiteral("severity")), QStringLiteral("warning"));
    l.icon = perteRecordLowerText(json.value(QStringLiteral("icon")), QStringLiteral("clock"));
    l.amount_prefix = qvtString(json.value(QStringLiteral("amount_prefix")));
    return l;
}

QVTPerteResult QVTPerteResult::fromApiJson(const QJsonObject &json)
{
    QVTPerteResult r;
    // The service start falls back to "04:00:00", like the struct's default, when the reply gives
    // no text for it.
    r.service_time = qvtString(json.value(QStringLiteral("service_time")), QStringLiteral("04:00:00"));
    // The period is read from "period" once that value has gone through qvtMap.
    r.period = QVTPertePeriod::fromApiJson(qvtMap(json.value(QStringLiteral("period"))));
    r.cards = qvtRecordList<QVTPerteCard>(json.value(QStringLiteral("cards")));
    r.platforms = qvtRecordList<QVTPerteLine>(json.value(QStringLiteral("platforms")));
    r.articles = qvtRecordList<QVTPerteLine>(json.value(QStringLiteral("articles")));
    r.orders = qvtRecordList<QVTPerteLine>(json.value(QStringLiteral("orders")));
    return r;
}
