#pragma once

// The backend's reports endpoint.

#include "reports/report_data.h"

#include <QCoro/QCoroTask>
#include <QString>

class QVTMobileApiClient;

// GET /reports.php?view=breakdowns&start=…&end=… (first and last business
// day, YYYY-MM-DD): the reply's "payload" read strictly; a payload without
// the expected lists fails with "Rayons et affluence illisibles.".
QCoro::Task<ReportBreakdowns> fetchReportBreakdowns(QVTMobileApiClient &client, QString start, QString end);
