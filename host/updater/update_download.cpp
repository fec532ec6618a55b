/*
 * Runs one GET for the updater. A DownloadWatch, built on ReplyLimitWatch with the request's
 * connect, headers and body-gap limits, streams body chunks to the request's callbacks while
 * counting bytes against maxBytes. runUpdateDownload checks the address, builds the request and
 * awaits the reply's end. It then records what the watch and the reply report and maps these to
 * one French error in a fixed order: refusal, timeouts, cancellation, TLS failure, missing or
 * non-200 status, and last a transfer error or a body shorter than announced.
 */
#include "update_download.h"

#include "reply_watch.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

enum class Refusal { None, TooBig, Refused };

// Streams a download's body to the caller within the size cap.
class DownloadWatch : public ReplyLimitWatch
{
public:
    DownloadWatch(QNetworkReply *reply, const UpdateDownloadRequest &request)
        : ReplyLimitWatch(reply, {request.limits.connect, request.limits.headers, request.limits.bodyGap, true})
        , m_request(request)
    {
    }

    Refusal refusal() const { return m_refusal; }
    qint64 received() const { return m_received; }

private:
    bool successStatus() const
    {
        return reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    }

    void refuse(Refusal why)
    {
        // Set before aborting: the abort resumes the reader at once.
        if (m_refusal == Refusal::None)
            m_refusal = why;
        abortForCaller();
    }

    void takeData() override
    {
        if (!reply()->isOpen())
            return;
        // A non-200 body is drained and dropped, so an error page never reaches the callbacks or
        // the byte count.
        if (!successStatus()) {
            reply()->readAll(); // discarded
            return;
        }
        // The announced length is read once, at the first data; the early cap applies only when
        // onLength is set. With maxBytes 1 GiB and 2 GiB announced, the download is refused before
        // any chunk.
        if (!m_lengthTold) {
            m_lengthTold = true;
            const QVariant length = reply()->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && m_request.onLength) {
                if (m_request.maxBytes > 0 && length.toLongLong() > m_request.maxBytes) {
                    refuse(Refusal::TooBig);
                    return;
                }
                m_request.onLength(length.toULongLong());
            }
        }
        const QByteArray chunk = reply()->readAll();
        if (chunk.isEmpty())
            return;
        m_received += chunk.size();
        // maxBytes 0 means no cap. Otherwise, with a 100-byte cap, a body of 60 plus 50 bytes is
        // refused at the second chunk, before onChunk sees it.
        if (m_request.maxBytes > 0 && m_received > m_request.maxBytes) {
            refuse(Refusal::TooBig);
            return;
        }
        if (m_request.onChunk && !m_request.onChunk(chunk)) {
            refuse(Refusal::Refused);
            return;
        }
        // Progress is reported only for chunks that were counted and accepted.
        bodyProgress();
    }

    UpdateDownloadRequest m_request;
    Refusal m_refusal = Refusal::None;
    bool m_lengthTold = false;
    qint64 m_received = 0;
};

} // namespace

QCoro::Task<UpdateDownloadResult> runUpdateDownload(QNetworkAccessManager *client, UpdateDownloadRequest request,
                                                    QPointer<QNetworkReply> *running)
{
    UpdateDownloadResult out;
    // Plain http, invalid or host-less addresses fail before any request is sent.
    if (!request.url.isValid() || request.url.scheme() != u"https" || request.url.host().isEmpty()) {
        out.error = QStringLiteral("Adresse de mise à jour non sécurisée.");
        co_return out;
    }
    QNetworkRequest req(request.url);
    req.setRawHeader("cache-control", "no-cache");
    // Without following, a redirect comes back as its own 3xx status and fails the 200 check
    // below.
    if (request.followRedirects) {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        req.setMaximumRedirectsAllowed(5);
    } else {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    if (!request.extraCaCertificates.isEmpty()) {
        // Extra authorities are added to the system defaults for this request only.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(request.extraCaCertificates);
        req.setSslConfiguration(tls);
    }
    QNetworkReply *reply = client->get(req);
    if (running)
        *running = reply;
    auto *watch = new DownloadWatch(reply, request);

    co_await reply;

    // Everything is read from the watch and the reply before deleteLater, and *running is cleared
    // so a cancel no longer reaches this reply.
    const ReplyLimitWatch::Abort reason = watch->reason();
    const Refusal refusal = watch->refusal();
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool encoded = reply->hasRawHeader("Content-Encoding");
    const qint64 received = watch->received();
    reply->deleteLater();
    if (running)
        *running = nullptr;

    // Checked first: refuse aborts the reply, and that abort must be reported as the refusal, not
    // as whatever the aborted reply shows.
    if (refusal != Refusal::None) {
        out.error = refusal == Refusal::TooBig ? QStringLiteral("La mise à jour est trop volumineuse.")
                                               : QStringLiteral("Écriture de la mise à jour impossible.");
        co_return out;
    }
    switch (reason) {
    case ReplyLimitWatch::Abort::Connect:
        out.error = QStringLiteral("Connexion au serveur de mise à jour impossible.");
        co_return out;
    case ReplyLimitWatch::Abort::Headers:
    case ReplyLimitWatch::Abort::Body:
        out.error = QStringLiteral("Le serveur de mise à jour ne répond pas.");
        co_return out;
    case ReplyLimitWatch::Abort::Caller:
    case ReplyLimitWatch::Abort::None:
        break;
    }
    // An abort from outside through *running ends here, marked as cancelled.
    if (error == QNetworkReply::OperationCanceledError) {
        out.cancelled = true;
        out.error = QStringLiteral("Téléchargement annulé.");
        co_return out;
    }
    if (error == QNetworkReply::SslHandshakeFailedError) {
        out.error = QStringLiteral("Connexion sécurisée au serveur de mise à jour impossible.");
        co_return out;
    }
    if (!status.isValid()) {
        out.error = QStringLiteral("Connexion au serveur de mise à jour impossible.");
        co_return out;
    }
    if (status.toInt() != 200) {
        out.error = QStringLiteral("Le serveur de mise à jour a répondu %1.").arg(status.toInt());
        co_return out;
    }
    // Example: 1000 bytes announced, 600 received and no Content-Encoding gives "interrupted".
    // When the body is encoded, the announced length need not match the bytes received, so no
    // comparison is made.
    if (error != QNetworkReply::NoError
        || (announced.isValid() && !encoded && received < announced.toLongLong())) {
        out.error = QStringLiteral("Téléchargement de la mise à jour interrompu.");
        co_return out;
    }
    out.ok = true;
    co_return out;
}
