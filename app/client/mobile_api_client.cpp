/*
 * Talks to the backend over HTTP for one session. request, requestForm and requestFormUri build a
 * QNetworkRequest and pass it to exchange, the coroutine every call goes through. exchange sends
 * it, waits under byte and time limits, updates backend reachability and either returns the
 * decoded body or throws a QVTApiException with a French message. State shared across calls: the
 * token and entreprise, which restoreToken, setEntreprise and clearToken change while closing the
 * orders socket, and the disposed flag. Once disposing has run, in-flight replies are aborted and
 * every new exchange is refused.
 */
#include "mobile_api_client.h"

#include "app_settings.h"
#include "json_coercion.h"
#include "print_agent.h"
#include "capped_reply_watch.h"
#include "print_channel.h"
#include "reply_document.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

namespace {

const QByteArray kFormContentType = QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8");
const QByteArray kJsonContentType = QByteArrayLiteral("application/json; charset=utf-8");

// Failures where no HTTP answer could arrive: refused or dropped connections, name lookups,
// network sessions, and the whole range of proxy errors.
bool isTransportError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return e >= QNetworkReply::ProxyConnectionRefusedError && e <= QNetworkReply::UnknownProxyError;
    }
}

bool isProtocolError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:
        return true;
    default:
        return false;
    }
}

// A French description of a protocol failure, built from its kind only:
// Qt's own error strings carry the whole address.
QString protocolErrorText(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("trop de redirections");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("redirection non sécurisée");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("protocole non pris en charge");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("opération invalide pour ce protocole");
    case QNetworkReply::UnknownContentError:
        return QStringLiteral("réponse inattendue");
    default:
        return QStringLiteral("réponse HTTP invalide");
    }
}

// Whether the reply carries an HTTP answer whose status rule applies. Qt
// turns many statuses into errors (400 into ProtocolInvalidOperationError,
// 409 into ContentConflictError...): those are answers all the same, unlike
// transport, TLS and redirect failures.
bool hasHttpAnswer(QNetworkReply *reply)
{
    const QNetworkReply::NetworkError e = reply->error();
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Even with a status code present, these errors mean the exchange never completed cleanly, so
    // any status is ignored.
    if (isTransportError(e) || e == QNetworkReply::SslHandshakeFailedError || e == QNetworkReply::TimeoutError
        || e == QNetworkReply::OperationCanceledError || e == QNetworkReply::TooManyRedirectsError
        || e == QNetworkReply::InsecureRedirectError || e == QNetworkReply::ProtocolUnknownError
        || e == QNetworkReply::ProtocolFailure)
        return false;
    return true;
}

} // namespace

QVTMobileApiClient::QVTMobileApiClient(const QString &baseUrl, QObject *parent)
    : QObject(parent)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    m_baseUrl = (baseUrl.isEmpty() ? qvtDefaultApiBaseUrl() : baseUrl);
    m_baseUrl.remove(trailingSlashes);
    m_httpClient = new QNetworkAccessManager(this);
}

QVTMobileApiClient::~QVTMobileApiClient()
{
    // When dispose already ran, the disposed flag makes this a no-op.
    endRequestsInFlight();
}

void QVTMobileApiClient::dispose()
{
    endRequestsInFlight();
    // Detached from its parent, so only the deleteLater that follows deletes it.
    setParent(nullptr);
    deleteLater();
}

void QVTMobileApiClient::endRequestsInFlight()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeOrdersWs();
    Q_EMIT disposing();
    // Deleting a reply (with its manager) would leave its waiter suspended for
    // ever: each is aborted instead, which finishes it and resumes its waiter
    // right here; the waiter's own new requests are refused (m_disposed).
    QList<QPointer<QNetworkReply>> inFlight;
    // Replies are held through QPointer because aborting one resumes its waiter immediately, and
    // that waiter may delete other replies before the loop reaches them.
    for (QNetworkReply *reply : m_httpClient->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        inFlight.append(reply);
    for (const QPointer<QNetworkReply> &reply : std::as_const(inFlight)) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

namespace {

// Credentials and request bodies stay with the origin they were sent to: Qt
// refuses a redirect to another scheme, host or port (InsecureRedirectError,
// "redirection non sécurisée"), which also keeps https from falling back to
// http. A redirect within the origin is followed.
void keepToOrigin(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

} // namespace

QNetworkRequest QVTMobileApiClient::authorizedRequest(const QUrl &url) const
{
    QNetworkRequest req(url);
    req.setRawHeader("authorization", "Bearer " + m_token.toUtf8());
    req.setRawHeader("X-Mobile-Token", m_token.toUtf8());
    keepToOrigin(req);
    return req;
}

QString QVTMobileApiClient::readResponseBody(QNetworkReply *reply)
{
    return decodeBodyText(reply->readAll());
}

QCoro::Task<QStringList> QVTMobileApiClient::appBuildQuery()
{
    co_return QStringList();
}

QCoro::Task<ApiCallResult> QVTMobileApiClient::exchange(QNetworkAccessManager *client, QNetworkRequest req,
                                                        QByteArray verb, QByteArray body,
                                                        bool readStatusField, bool formUriMapping,
                                                        bool readDocument, QString refusalMessage,
                                                        bool keepBytes)
{
    if (refusalMessage.isEmpty())
        refusalMessage = QStringLiteral("Erreur API");
    const QUrl url = req.url();
    // Checked before anything is sent, so a waiter resumed during disposal cannot start a new
    // request.
    if (m_disposed)
        throw qvtClientClosedFailure();
    if (!url.isValid() || url.host().isEmpty())
        throw QVTApiException(QStringLiteral("Erreur requête API: adresse invalide."));

    keepToOrigin(req);
    // The coroutine may resume after this object is destroyed; the guard is checked before any
    // member is touched after the wait.
    const QPointer<QVTMobileApiClient> self(this);
    QNetworkReply *reply = nullptr;
    if (verb == "GET" && body.isEmpty())
        reply = client->get(req);
    else
        reply = client->sendCustomRequest(req, verb, body);
    auto *watch = new CappedReplyWatch(reply, {connectLimit, headersLimit, bodyLimit}, replyByteLimit);

    co_await reply;

    const ReplyLimitWatch::Abort reason = watch->reason();
    const bool tooLarge = watch->tooLarge();
    const QNetworkReply::NetworkError error = reply->error();
    // A reply counts as an answer only if the limit watch did not abort it and hasHttpAnswer
    // accepts it. Only then is the body read.
    bool answered = reason == ReplyLimitWatch::Abort::None && hasHttpAnswer(reply);
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = answered ? watch->body() : QByteArray();
    // A connection cut mid-body is sometimes reported as a clean finish: a
    // plain body shorter than announced is a transport failure, not data.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Content-Encoding is skipped because the announced length is the encoded size. Example: 100
    // announced, 60 received, error NoError. The reply counts as unanswered and fails with
    // "Connexion API impossible."
    if (answered && announced.isValid() && !reply->hasRawHeader("Content-Encoding")
        && bytes.size() < announced.toLongLong())
        answered = false;
    reply->deleteLater();

    if (!self || m_disposed)
        throw qvtClientClosedFailure(); // torn down meanwhile: whatever came is moot
    // Reachability is updated before any failure is thrown, so failed calls still report the
    // backend's state.
    noteBackendExchange(url, answered, error, reason == ReplyLimitWatch::Abort::Connect);
    // The order sets the message: too large or a connect abort means no connection; any other
    // abort or a timeout means "hors délai"; only after that is the network error examined.
    if (tooLarge)
        throw QVTApiException(QStringLiteral("Connexion API impossible."));
    if (reason == ReplyLimitWatch::Abort::Connect)
        throw QVTApiException(QStringLiteral("Connexion API impossible."));
    if (reason != ReplyLimitWatch::Abort::None || error == QNetworkReply::TimeoutError)
        throw QVTApiException(QStringLiteral("API hors délai."));
    if (!answered) {
        if (isTransportError(error) || error == QNetworkReply::NoError)
            throw QVTApiException(QStringLiteral("Connexion API impossible."));
        if (error == QNetworkReply::SslHandshakeFailedError)
            throw QVTApiException(QStringLiteral("Connexion SSL/TLS impossible."));
        if (isProtocolError(error))
            throw QVTApiException(QStringLiteral("Erreur HTTP: ") + protocolErrorText(error));
        const QString kind = QStringLiteral("erreur réseau %1").arg(int(error));
        // Only requestFormUri sets formUriMapping, and it changes only the message prefix.
        if (formUriMapping)
            throw QVTApiException(QStringLiteral("Erreur requête API: ") + kind);
        throw QVTApiException(QStringLiteral("Erreur API inattendue: ") + kind);
    }

    // With keepBytes, a 2xx body is returned raw as the file, unless it is a JSON object whose
    // "ok" is false.
    if (keepBytes && statusCode >= 200 && statusCode <= 299) {
        // A refusal written as JSON is still a refusal; anything else is the file.
        const QJsonDocument refusal = QJsonDocument::fromJson(bytes);
        const QJsonValue ok = refusal.isObject() ? refusal.object().value(QLatin1String("ok")) : QJsonValue();
        if (ok.isBool() && !ok.toBool())
            throw QVTApiException(qvtString(refusal.object().value(QLatin1String("message")), refusalMessage),
                                  statusCode,
                                  readStatusField ? qvtString(refusal.object().value(QLatin1String("status"))) : QString());
        co_return ApiCallResult{QJsonValue(), nullptr, bytes};
    }
    // A status outside 2xx, with the reply's message: whether its body was a
    // JSON object (the backend's own answer) goes with it.
    const auto httpFailure = [&bytes, statusCode](QString message, QString statusText) {
        QVTApiException failure(std::move(message), statusCode, std::move(statusText));
        // Records whether the failing body was a JSON object, marking the backend's own answer.
        failure.jsonBody = QJsonDocument::fromJson(bytes).isObject();
        return failure;
    };
    if (readDocument) {
        // When parse yields no document, the plain JSON path below handles the bytes.
        if (std::shared_ptr<const QVTReplyDocument> document = QVTReplyDocument::parse(bytes)) {
            const QString statusText = readStatusField ? document->text(QLatin1String("status")) : QString();
            if (statusCode >= 200 && statusCode <= 299) {
                if (document->refused())
                    throw QVTApiException(document->text(QLatin1String("message"), refusalMessage),
                                          statusCode, statusText);
                co_return ApiCallResult{QJsonObject(), std::move(document)};
            }
            throw httpFailure(document->text(QLatin1String("message"),
                                             QStringLiteral("Erreur API HTTP %1").arg(statusCode)),
                              statusText);
        }
    }
    // Decoding never fails: non-JSON text arrives as {"message": text}, so its message field feeds
    // the errors below.
    const QJsonValue data = decodeReplyText(decodeBodyText(bytes));
    const QJsonObject map = asMap(data);
    const QString statusText = readStatusField ? qvtString(map.value(QLatin1String("status"))) : QString();
    if (statusCode >= 200 && statusCode <= 299) {
        const QJsonValue ok = map.value(QLatin1String("ok"));
        if (ok.isBool() && !ok.toBool())
            throw QVTApiException(qvtString(map.value(QLatin1String("message")), refusalMessage),
                                  statusCode, statusText);
        co_return ApiCallResult{data};
    }
    // A non-2xx status without a message reads, for example, "Erreur API HTTP 503".
    throw httpFailure(qvtString(map.value(QLatin1String("message")), QStringLiteral("Erreur API HTTP %1").arg(statusCode)),
                      statusText);
}

void QVTMobileApiClient::noteBackendExchange(const QUrl &url, bool answered, QNetworkReply::NetworkError error,
                                             bool connectFailed)
{
    const QUrl base(m_baseUrl);
    // Scheme, host (ignoring case) and port must all match the base URL. Calls to other services,
    // such as the address service, leave reachability untouched.
    if (url.scheme() != base.scheme() || url.host().compare(base.host(), Qt::CaseInsensitive) != 0
        || url.port(-1) != base.port(-1))
        return; // another service: says nothing of the backend
    bool reachable = m_backendReachable;
    // An answer marks the backend reachable; a connect or transport failure marks it unreachable.
    // TLS failures, timeouts and protocol errors keep the previous state. The signal is sent only
    // when the state changes.
    if (answered)
        reachable = true;
    else if (connectFailed || isTransportError(error))
        reachable = false;
    if (reachable == m_backendReachable)
        return;
    m_backendReachable = reachable;
    Q_EMIT backendReachableChanged(reachable);
}

namespace {

// Credentials travel only over TLS, or in the clear to this machine.
void checkCredentialTransport(const QUrl &url)
{
    if (url.scheme() == u"https" || qvtIsLoopbackHost(url.host()))
        return;
    throw QVTApiException(QStringLiteral("Erreur requête API: connexion non chiffrée refusée."));
}

} // namespace

QCoro::Task<ApiCallResult> QVTMobileApiClient::request(QString method, QString path, RequestOptions options)
{
    // An explicit options.url replaces the base URL plus path.
    const QUrl url = options.url.isValid() ? options.url : QUrl(m_baseUrl + path);
    if (options.requiresAuth) {
        // Authenticated calls need a token and an https or loopback URL, and fail before anything
        // is sent.
        if (m_token.isEmpty())
            throw QVTApiException(QStringLiteral("Session API absente."));
        checkCredentialTransport(url);
    }
    QNetworkRequest req = options.requiresAuth ? authorizedRequest(url) : QNetworkRequest(url);
    req.setRawHeader("accept", "application/json");
    QByteArray payload;
    // A raw body with its own content type takes precedence over a JSON body.
    if (options.requestBodyRaw) {
        req.setRawHeader("content-type", options.contentTypeOverride.toUtf8());
        payload = options.requestBodyRaw->toUtf8();
    } else if (options.body) {
        req.setRawHeader("content-type", kJsonContentType);
        const QJsonValue clean = sanitizeForJson(*options.body);
        // An array is written as an array; any other value goes through toObject.
        payload = clean.isArray() ? QJsonDocument(clean.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(clean.toObject()).toJson(QJsonDocument::Compact);
    }
    QNetworkAccessManager *client = options.requestClient ? options.requestClient : m_httpClient;
    // The verb is trimmed and upper-cased, so " post " is sent as "POST".
    co_return co_await exchange(client, req, method.trimmed().toUpper().toLatin1(), payload,
                                options.readStatusField, false, options.readDocument, options.refusalMessage,
                                options.keepBytes);
}

QCoro::Task<ApiCallResult> QVTMobileApiClient::requestForm(QueryItems form, QString path,
                                                           QNetworkAccessManager *requestClient)
{
    RequestOptions options;
    // Pairs keep the caller's order; each key and value is sanitised and form-encoded.
    options.requestBodyRaw = qvtEncodeQuery(form);
    options.contentTypeOverride = QString::fromLatin1(kFormContentType);
    options.requestClient = requestClient;
    co_return co_await request(QStringLiteral("POST"), path, options);
}

QCoro::Task<ApiCallResult> QVTMobileApiClient::requestFormUri(QueryItems form, QUrl uri)
{
    // No authorization headers are added here, and exchange applies the same-origin redirect rule.
    QNetworkRequest req(uri);
    req.setRawHeader("accept", "application/json");
    req.setRawHeader("content-type", kFormContentType);
    co_return co_await exchange(m_httpClient, req, "POST", qvtEncodeQuery(form).toUtf8(), false, true);
}

// --- identity ---------------------------------------------------------------

void QVTMobileApiClient::resetWebSession()
{
    m_adminWebSessionReady = false;
    m_pendingAdminWebSession = nullptr;
}

void QVTMobileApiClient::dropPrintAgent()
{
    // std::exchange clears the field before close runs, so the agent is closed only once.
    if (QVTPrintAgent *agent = std::exchange(m_printRelay, nullptr))
        agent->close();
}

void QVTMobileApiClient::restoreToken(const QString &token)
{
    const QString next = token.trimmed();
    // A socket opened under another token must not outlive it.
    if (next != m_token)
        closeOrdersWs();
    m_token = next;
    resetWebSession();
}

void QVTMobileApiClient::setEntreprise(qint64 id)
{
    // Ids below 1 all mean no entreprise. Setting the current id again keeps the print agent,
    // session and socket.
    if (id < 1)
        id = 0;
    if (id == m_entreprise)
        return;
    dropPrintAgent();
    m_entreprise = id;
    resetWebSession();
    closeOrdersWs();
}

void QVTMobileApiClient::clearToken()
{
    // Sign-out clears the token and entreprise and tears down everything tied to them.
    dropPrintAgent();
    m_token.clear();
    m_entreprise = 0;
    resetWebSession();
    closeOrdersWs();
}

void QVTMobileApiClient::setPrintChannel(int channel)
{
    // The value is stored only after qvtNormalizePrintChannel has normalised it.
    m_printChannel = qvtNormalizePrintChannel(channel);
}
