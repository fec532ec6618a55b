#pragma once

// The accounting record of a period, GET "/comptabilite.php", and the CSV
// export the backend builds, fetched with the session's headers only.

#include "reports/compta_record.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

class QVTMobileApiClient;

// GET /comptabilite.php?start=YYYY-MM-DD&end=YYYY-MM-DD; without a query
// when either date is blank (the backend's own period).
QCoro::Task<QVTComptaResult> fetchComptabilite(QVTMobileApiClient &client, QString start, QString end);

struct QVTComptaCsvFile
{
    QByteArray bytes;
    QString filename;
};

// The file name of a "content-disposition" header: a quoted name of letters,
// digits, "_" and "-" ending in ".csv" (any case), else "comptabilite.csv".
QString qvtComptaCsvFileName(const QByteArray &contentDisposition);
// Whether a link is the client's own export endpoint (same scheme, host and
// port as the base URL, no user information, the exact export path).
bool qvtIsComptaExportLink(const QUrl &link, const QString &baseUrl);

// The backend's CSV, byte for byte. The link must be the export endpoint;
// its "token" parameter is dropped (the token travels in the headers only);
// redirects are not followed. Fails with "Lien d’export CSV invalide.",
// "Session API absente.", "L’export CSV est vide.", "L’export CSV est
// indisponible." (a file past maxBytes too) or, when a time limit runs out
// while the file is awaited, "Impossible d’enregistrer le CSV.".
inline constexpr qint64 kComptaCsvMaxBytes = 64 * 1024 * 1024;
QCoro::Task<QVTComptaCsvFile> fetchComptabiliteCsv(QVTMobileApiClient &client, QUrl link,
                                                   qint64 maxBytes = kComptaCsvMaxBytes);
