// The dashboard record of the backend.

#include "client/mobile_api_client.h"
#include "reports/dashboard_record.h"

QCoro::Task<QVTDashboardResult> QVTMobileApiClient::fetchDashboard(QString startSql, QString endSql)
{
    startSql = startSql.trimmed();
    endSql = endSql.trimmed();
    QStringList items;
    if (!startSql.isEmpty() && !endSql.isEmpty()) {
        items << qvtEncodeQuery({{QStringLiteral("start_sql"), startSql}, {QStringLiteral("end_sql"), endSql}});
    }
    items << co_await appBuildQuery();
    items.removeAll(QString());
    QString path = QStringLiteral("/dashboard.php");
    if (!items.isEmpty())
        path += QLatin1Char('?') + items.join(QLatin1Char('&'));
    const ApiCallResult result = co_await request(QStringLiteral("GET"), path);
    co_return QVTDashboardResult::fromApiJson(asMap(result.data));
}
