#pragma once

// One bounded HTTPS download for the updater: the request's phases are time
// limited, the body is capped and handed over chunk by chunk.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

struct UpdateDownloadLimits
{
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds headers{30000};
    std::chrono::milliseconds bodyGap{30000};
};

struct UpdateDownloadRequest
{
    QUrl url;
    qint64 maxBytes = 0;
    bool followRedirects = false;     // https to https only
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's
    UpdateDownloadLimits limits;
    // The announced length, when the reply tells it.
    std::function<void(quint64)> onLength;
    // Every chunk; false stops the download (as a failure).
    std::function<bool(const QByteArray &)> onChunk;
};

struct UpdateDownloadResult
{
    bool ok = false;
    bool cancelled = false;
    QString error; // French, when not ok
};

// Only https addresses are fetched. *running points at the reply while it runs
// (abort it to cancel).
QCoro::Task<UpdateDownloadResult> runUpdateDownload(QNetworkAccessManager *client, UpdateDownloadRequest request,
                                                    QPointer<QNetworkReply> *running);
