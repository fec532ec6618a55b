#pragma once

// The support code of the signed-in establishment.

#include "backoffice/support_code.h"

#include <QCoro/QCoroTask>
#include <QString>

class QVTMobileApiClient;

// POST /support_code.php {action}: "status" when asked (trimmed, any case),
// "generate" otherwise, which issues a new code.
QCoro::Task<QVTSupportCodePayload> fetchSupportCode(QVTMobileApiClient &client,
                                                    QString action = QStringLiteral("generate"));
