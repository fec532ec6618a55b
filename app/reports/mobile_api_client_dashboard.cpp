// The dashboard record of the backend and the cash register's actions.

#include "client/http_text.h"
#include "client/mobile_api_client.h"
#include "client/print_channel.h"
#include "printing/device_print_settings.h"
#include "reports/dashboard_record.h"
#include "reports/mobile_api_client_dashboard.h"

namespace {

// A non-blank value is passed on untrimmed; only a blank one becomes "04:00:00".
QString dashboardServiceStartOrDefault(const QString &serviceStart)
{
    return serviceStart.trimmed().isEmpty() ? QStringLiteral("04:00:00") : serviceStart;
}

} // namespace

// start_sql and end_sql go out only as a pair. The app's build query items follow, and empty
// strings are dropped so no stray "&" is left. With no period and an empty build query, the path
// stays a bare "/dashboard.php".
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

// The action is trimmed and lower-cased first, so " Print_X " passes as "print_x". Anything
// outside the five known actions throws before any request is sent.
QCoro::Task<QJsonObject> dashboardCaisseAction(QVTMobileApiClient &client, QString action, QString serviceStart)
{
    static const QStringList actions{QStringLiteral("state"), QStringLiteral("open"), QStringLiteral("close"),
                                     QStringLiteral("print_x"), QStringLiteral("print_z")};
    action = action.trimmed().toLower();
    if (!actions.contains(action))
        throw QVTApiException(QStringLiteral("Action caisse invalide."));
    // The client is watched because it may be destroyed while the print profile is awaited.
    QPointer<QVTMobileApiClient> alive(&client);
    // This device's receipt print profile; null while the device has no print settings.
    const QJsonValue profile = co_await devicePrintProfile(QStringLiteral("receipt"));
    if (!alive)
        throw QVTApiException(QStringLiteral("Session API absente."));
    RequestOptions options;
    // The request body carries the normalized print channel, the receipt print profile (null
    // without print settings) and the service start, with "04:00:00" when that is blank.
    options.body = QJsonObject{
        {QStringLiteral("action"), action},
        {QStringLiteral("dbt_service"), dashboardServiceStartOrDefault(serviceStart)},
        {QStringLiteral("print_channel"), qvtNormalizePrintChannel(client.printChannel())},
        {QStringLiteral("supports_ip_print"), true},
        {QStringLiteral("supports_printer_directory"), true},
        {QStringLiteral("device_print_profile"), profile},
    };
    const ApiCallResult result = co_await client.request(QStringLiteral("POST"), QStringLiteral("/dashboard_caisse.php"), options);
    co_return asMap(result.data);
}

// The key is sanitized and trimmed, and a blank key throws before any request. The reply's
// "start_prompts" object is parsed as the new prompt set.
QCoro::Task<QVTStartPrompts> dismissStartPrompt(QVTMobileApiClient &client, QString key)
{
    key = sanitizeUtf16(key).trimmed();
    if (key.isEmpty())
        throw QVTApiException(QStringLiteral("Alerte invalide."));
    RequestOptions options;
    options.body = QJsonObject{{QStringLiteral("key"), key}};
    const ApiCallResult result = co_await client.request(QStringLiteral("POST"), QStringLiteral("/start_prompts.php"), options);
    co_return QVTStartPrompts::fromApiJson(asMap(asMap(result.data).value(QStringLiteral("start_prompts"))));
}

// The action is normalized the same way as a cash register action. A user id of 0 or below, or an
// action other than state, start or stop, throws before any request.
QCoro::Task<QJsonObject> dashboardPointageAction(QVTMobileApiClient &client, QString action, QString serviceStart,
                                                 qint64 userId)
{
    static const QStringList actions{QStringLiteral("state"), QStringLiteral("start"), QStringLiteral("stop")};
    action = action.trimmed().toLower();
    if (userId <= 0 || !actions.contains(action))
        throw QVTApiException(QStringLiteral("Parametres pointage invalides."));
    RequestOptions options;
    options.body = QJsonObject{
        {QStringLiteral("action"), action},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("dbt_service"), dashboardServiceStartOrDefault(serviceStart)},
    };
    const ApiCallResult result =
        co_await client.request(QStringLiteral("POST"), QStringLiteral("/dashboard_pointage.php"), options);
    co_return asMap(result.data);
}
