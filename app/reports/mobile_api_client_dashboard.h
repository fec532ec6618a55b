#pragma once

// The dashboard record of the backend and the cash register's actions.

#include "reports/dashboard_record.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class QVTMobileApiClient;

// GET /dashboard.php[?start_sql=…&end_sql=…]: the bounds only when both are given.
QCoro::Task<QVTDashboardResult> fetchDashboard(QVTMobileApiClient &client, QString startSql = {},
                                               QString endSql = {});
// POST /dashboard_caisse.php {action, dbt_service, print_channel, supports_ip_print,
// supports_printer_directory, device_print_profile}: the reply as a map. The action (trimmed,
// lower-cased) is one of state, open, close, print_x, print_z; a blank service start is "04:00:00".
QCoro::Task<QJsonObject> dashboardCaisseAction(QVTMobileApiClient &client, QString action, QString serviceStart);
