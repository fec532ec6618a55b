#pragma once

// The losses record of the backend.

#include "reports/perte_record.h"

#include <QCoro/QCoroTask>
#include <QString>

class QVTMobileApiClient;

// GET /perte.php[?start=…&end=…]: the first and last day (YYYY-MM-DD), sent
// only when both are given; the backend chooses the comparison period.
QCoro::Task<QVTPerteResult> fetchPerte(QVTMobileApiClient &client, QString start, QString end);
