#pragma once

// The QR time clock on the backend, and this computer's time-clock id.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class QVTMobileApiClient;

// POST /pointage_qr.php {action, code (when not empty), device (when this
// computer has an id)}: the reply. Only "authorize_device" creates the id.
QCoro::Task<QJsonObject> pointageQr(QVTMobileApiClient &client, QString action, QString code = {});
// This computer's time-clock id (64 lower-case hex digits) from the secure
// store, "" when none; with create, a new one is made and stored when none is.
QCoro::Task<QString> pointageDevice(bool create);
