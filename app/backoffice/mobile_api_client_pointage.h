#pragma once

// The QR time clock on the backend, and this computer's time-clock id.

#include "client/http_text.h"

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

// POST /pointage_page.php (a form holding "action", "user_key",
// "dbt_service", and "start"/"end" for the history): the reply. A reply with
// "success" false fails with its message ("Erreur pointage."). A read
// ("state", "history") cut off by a broken exchange is sent once more on a
// fresh connection of its own, closed after it; a write never is, since the
// backend may have recorded it.
QCoro::Task<QJsonObject> pointagePageAction(QVTMobileApiClient &client, QueryItems form);
// The export of an employee's shifts: the address under the backend's base
// URL ("start" and "end" only when not empty). The session token is not part
// of it: the export is fetched through the request pipeline, which sends the
// token in its headers. Fails with "Session API absente." without a token.
QString pointageExportPath(const QVTMobileApiClient &client, qint64 userId, const QString &serviceStart,
                           const QString &start, const QString &end);
QString pointageExportUrl(const QVTMobileApiClient &client, qint64 userId, const QString &serviceStart,
                          const QString &start, const QString &end);
// The exported file, byte for byte as the backend sends it (an empty export
// is empty).
QCoro::Task<QByteArray> downloadPointageExport(QVTMobileApiClient &client, QString path);
