#pragma once

// The call board's two exchanges with the back office's gateway
// "/admin/ajax.php" at the root of the base URL's origin: they carry the call
// screen's id and need no web sign-in. Every failure is a QVTApiException;
// nothing is retried.

#include "call_board_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class QVTMobileApiClient;

// The board of one call screen between two local SQL date-times.
QCoro::Task<QVTCallBoardResult> fetchCallBoard(QVTMobileApiClient &client, qint64 entreprise, QString screenId,
                                               QString startSql, QString endSql);
// Tells the backend that staff tapped an order seen with this status (1 or 2);
// the backend decides what follows. Returns the reply object.
QCoro::Task<QJsonObject> callBoardAction(QVTMobileApiClient &client, qint64 entreprise, qint64 orderId,
                                         QString screenId, int statusPreparation);
