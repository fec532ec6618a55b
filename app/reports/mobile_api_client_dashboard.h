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
// POST /start_prompts.php {key}: the start prompts still to show. A key blank
// once trimmed fails with "Alerte invalide." before any request.
QCoro::Task<QVTStartPrompts> dismissStartPrompt(QVTMobileApiClient &client, QString key);
// POST /dashboard_pointage.php {action, user_id, dbt_service}: clocks an
// employee in ("start") or out ("stop"), or reads ("state"). A user id below 1
// or another action fails with "Parametres pointage invalides." before any request.
QCoro::Task<QJsonObject> dashboardPointageAction(QVTMobileApiClient &client, QString action, QString serviceStart,
                                                 qint64 userId);
