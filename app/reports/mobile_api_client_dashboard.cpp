// The dashboard record of the backend and the cash register's actions.

#include "client/mobile_api_client.h"
#include "client/print_channel.h"
#include "printing/device_print_settings.h"
#include "reports/dashboard_record.h"
#include "reports/mobile_api_client_dashboard.h"

QCoro::Task<QVTDashboardResult> fetchDashboard(QVTMobileApiClient &client, QString startSql, QString endSql)
{
    startSql = startSql.trimmed();
    endSql = endSql.trimmed();
    QStringList items;
    if (!startSql.isEmpty() && !endSql.isEmpty()) {
        items << qvtEncodeQuery({{QStringLiteral("start_sql"), startSql}, {QStringLiteral("end_sql"), endSql}});
    }
    items << co_await client.appBuildQuery();
    items.removeAll(QString());
    QString path = QStringLiteral("/dashboard.php");
    if (!items.isEmpty())
        path += QLatin1Char('?') + items.join(QLatin1Char('&'));
    const ApiCallResult result = co_await client.request(QStringLiteral("GET"), path);
    co_return QVTDashboardResult::fromApiJson(asMap(result.data));
}

QCoro::Task<QJsonObject> dashboardCaisseAction(QVTMobileApiClient &client, QString action, QString serviceStart)
{
    static const QStringList actions{QStringLiteral("state"), QStringLiteral("open"), QStringLiteral("close"),
                                     QStringLiteral("print_x"), QStringLiteral("print_z")};
    action = action.trimmed().toLower();
    if (!actions.contains(action))
        throw QVTApiException(QStringLiteral("Action caisse invalide."));
    QPointer<QVTMobileApiClient> alive(&client);
    // This device's receipt print profile; null while the device has no print settings.
    const QJsonValue profile = co_await devicePrintProfile(QStringLiteral("receipt"));
    if (!alive)
        throw QVTApiException(QStringLiteral("Session API absente."));
    RequestOptions options;
    options.body = QJsonObject{
        {QStringLiteral("action"), action},
        {QStringLiteral("dbt_service"), serviceStart.trimmed().isEmpty() ? QStringLiteral("04:00:00") : serviceStart},
        {QStringLiteral("print_channel"), qvtNormalizePrintChannel(client.printChannel())},
        {QStringLiteral("supports_ip_print"), true},
        {QStringLiteral("supports_printer_directory"), true},
        {QStringLiteral("device_print_profile"), profile},
    };
    const ApiCallResult result = co_await client.request(QStringLiteral("POST"), QStringLiteral("/dashboard_caisse.php"), options);
    co_return asMap(result.data);
}
