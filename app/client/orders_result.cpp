#include "orders_result.h"

#include "http_text.h"
#include "json_coercion.h"

QVTOrdersStat QVTOrdersStat::fromApiJson(const QJsonObject &json)
{
    QVTOrdersStat stat;
    stat.value = qvtDouble(json.value(QLatin1String("value")), 0);
    stat.trendClass = qvtString(json.value(QLatin1String("trend_class")), QStringLiteral("vide")).toLower();
    stat.trendPct = qvtString(json.value(QLatin1String("trend_pct")), QStringLiteral("0"));
    return stat;
}

QVTOrdersStats QVTOrdersStats::fromApiJson(const QJsonObject &json)
{
    static const QLatin1String keys[] = {QLatin1String("sales"), QLatin1String("orders"),
                                         QLatin1String("preparation"), QLatin1String("cancellation")};
    QVTOrdersStats stats;
    stats.available = !json.isEmpty()
        && std::any_of(std::begin(keys), std::end(keys), [&](QLatin1String k) { return json.value(k).isObject(); });
    stats.sales = QVTOrdersStat::fromApiJson(asMap(json.value(keys[0])));
    stats.orders = QVTOrdersStat::fromApiJson(asMap(json.value(keys[1])));
    stats.preparation = QVTOrdersStat::fromApiJson(asMap(json.value(keys[2])));
    stats.cancellation = QVTOrdersStat::fromApiJson(asMap(json.value(keys[3])));
    return stats;
}

QVTOrdersResult QVTOrdersResult::fromApiJson(const QJsonObject &json)
{
    QVTOrdersResult result;
    for (const QJsonObject &order : qvtMapList(json.value(QLatin1String("orders"))))
        result.orders.append(Order::fromApiJson(order));
    result.startSql = qvtString(json.value(QLatin1String("start_sql")));
    result.endSql = qvtString(json.value(QLatin1String("end_sql")));
    result.dbtService = qvtString(json.value(QLatin1String("dbt_service")), QStringLiteral("04:00:00"));
    result.prepNormalSeconds = qvtInt(json.value(QLatin1String("prep_normal_seconds")), 400);
    result.prepLateSeconds = qvtInt(json.value(QLatin1String("prep_late_seconds")), 500);
    result.stats = QVTOrdersStats::fromApiJson(asMap(json.value(QLatin1String("stats"))));
    return result;
}
