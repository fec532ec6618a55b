#include "update_download.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

enum class Abort { None, Connect, Headers, Body, TooBig, Refused };

class DownloadWatch : public QObject
{
public:
    DownloadWatch(QNetworkReply *reply, const UpdateDownloadRequest &request)
        : QObject(reply)
        , m_reply(reply)
        , m_request(request)
    {
        for (QTimer *t : {&m_connect, &m_headers, &m_body})
            t->setSingleShot(true);
        m_body.setInterval(request.limits.bodyGap);
        connect(&m_connect, &QTimer::timeout, this, [this] { expire(Abort::Connect); });
        connect(&m_headers, &QTimer::timeout, this, [this] { expire(Abort::Headers); });
        connect(&m_body, &QTimer::timeout, this, [this] { expire(Abort::Body); });
        connect(reply, &QNetworkReply::encrypted, this, [this] { m_connect.stop(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_connect.stop();
            if (m_headers.isActive()) {
                m_headers.stop();
                m_body.start();
            }
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (m_reason == Abort::None)
                take();
            m_connect.stop();
            m_headers.stop();
            m_body.stop();
        });
        m_connect.start(request.limits.connect);
        m_headers.start(request.limits.headers);
    }

    Abort reason() const { return m_reason; }
    qint64 received() const { return m_received; }

private:
    bool successStatus() const
    {
        return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    }

    void take()
    {
        if (m_reason != Abort::None)
            return;
        if (!m_reply->isOpen())
            return;
        if (!successStatus()) {
            m_reply->readAll(); // discarded
            return;
        }
        if (!m_lengthTold) {
            m_lengthTold = true;
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && m_request.onLength) {
                if (m_request.maxBytes > 0 && length.toLongLong() > m_request.maxBytes) {
                    expire(Abort::TooBig);
                    return;
                }
                m_request.onLength(length.toULongLong());
            }
        }
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        m_received += chunk.size();
        if (m_request.maxBytes > 0 && m_received > m_request.maxBytes) {
            expire(Abort::TooBig);
            return;
        }
        if (m_request.onChunk && !m_request.onChunk(chunk)) {
            expire(Abort::Refused);
            return;
        }
        if (!m_reply->isFinished())
            m_body.start();
    }

    void expire(Abort why)
    {
        if (m_reason != Abort::None || m_reply->isFinished())
            return;
        m_reason = why;
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    UpdateDownloadRequest m_request;
    QTimer m_connect, m_headers, m_body;
    Abort m_reason = Abort::None;
    bool m_lengthTold = false;
    qint64 m_received = 0;
};

} // namespace

QCoro::Task<UpdateDownloadResult> runUpdateDownload(QNetworkAccessManager *client, UpdateDownloadRequest request,
                                                    QPointer<QNetworkReply> *running)
{
    UpdateDownloadResult out;
    if (!request.url.isValid() || request.url.scheme() != u"https" || request.url.host().isEmpty()) {
        out.error = QStringLiteral("Adresse de mise à jour non sécurisée.");
        co_return out;
    }
    QNetworkRequest req(request.url);
    req.setRawHeader("cache-control", "no-cache");
    if (request.followRedirects) {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        req.setMaximumRedirectsAllowed(5);
    } else {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    if (!request.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(request.extraCaCertificates);
        req.setSslConfiguration(tls);
    }
    QNetworkReply *reply = client->get(req);
    if (running)
        *running = reply;
    auto *watch = new DownloadWatch(reply, request);

    co_await reply;

    const Abort reason = watch->reason();
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool encoded = reply->hasRawHeader("Content-Encoding");
    const qint64 received = watch->received();
    reply->deleteLater();
    if (running)
        *running = nullptr;

    switch (reason) {
    case Abort::Connect:
        out.error = QStringLiteral("Connexion au serveur de mise à jour impossible.");
        co_return out;
    case Abort::Headers:
    case Abort::Body:
        out.error = QStringLiteral("Le serveur de mise à jour ne répond pas.");
        co_return out;
    case Abort::TooBig:
        out.error = QStringLiteral("La mise à jour est trop volumineuse.");
        co_return out;
    case Abort::Refused:
        out.error = QStringLiteral("Écriture de la mise à jour impossible.");
        co_return out;
    case Abort::None:
        break;
    }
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
    if (error != QNetworkReply::NoError
        || (announced.isValid() && !encoded && received < announced.toLongLong())) {
        out.error = QStringLiteral("Téléchargement de la mise à jour interrompu.");
        co_return out;
    }
    out.ok = true;
    co_return out;
}
