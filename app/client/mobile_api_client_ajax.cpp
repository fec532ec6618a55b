// The back office's AJAX gateway at the host's root, its one shared
// web-session priming, and the shared hygiene fallback under the API path.

#include "json_coercion.h"
#include "mobile_api_client.h"
#include "wait_latch.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// Keys sanitised and trimmed (blank keys dropped), values sanitised only.
QueryItems cleanParams(const QueryItems &items)
{
    QueryItems out;
    for (const auto &[key, value] : items) {
        const QString k = sanitizeUtf16(key).trimmed();
        if (!k.isEmpty())
            out.append({k, sanitizeUtf16(value)});
    }
    return out;
}

bool hasKey(const QueryItems &items, QStringView key)
{
    return std::any_of(items.begin(), items.end(), [key](const auto &p) { return p.first == key; });
}

} // namespace

QCoro::Task<> QVTMobileApiClient::ensureAdminWebSession()
{
    if (m_adminWebSessionReady)
        co_return;
    if (m_pendingAdminWebSession) {
        // Ends with the priming, or with the client (the priming's parent).
        QVTLatch primed;
        primed.releaseOn(m_pendingAdminWebSession.data(), &AdminWebSessionPriming::done);
        co_await qvtWaitFor(primed);
        co_return;
    }
    QPointer self(this);
    QPointer priming(new AdminWebSessionPriming(this));
    m_pendingAdminWebSession = priming;
    bool primed = false;
    if (!m_token.isEmpty()) {
        try {
            co_await request(QStringLiteral("GET"),
                             QStringLiteral("/ticket_x_print_view.php?autoprint=0&dbt_service=04:00:00&_ts=%1")
                                 .arg(QDateTime::currentMSecsSinceEpoch()));
            primed = true;
        } catch (...) {
            // A failed priming is dropped: the next AJAX request primes again.
        }
    }
    if (!self || !priming)
        co_return;
    // An identity change meanwhile has reset the web session: this priming
    // belongs to the old identity and must not mark the new one ready.
    if (m_pendingAdminWebSession == priming) {
        m_adminWebSessionReady = primed;
        m_pendingAdminWebSession = nullptr;
    }
    Q_EMIT priming->done();
    priming->deleteLater();
}

QCoro::Task<QJsonObject> QVTMobileApiClient::requestAdminAjax(QString endpoint, QString method,
                                                             QueryItems form, QueryItems query)
{
    endpoint = endpoint.trimmed();
    if (endpoint.isEmpty())
        throw QVTApiException(QStringLiteral("Endpoint AJAX invalide."));
    method = method.trimmed().toUpper();
    if (method != u"GET" && method != u"POST")
        throw QVTApiException(QStringLiteral("Méthode AJAX invalide."));

    QPointer self(this);
    co_await ensureAdminWebSession();
    if (!self)
        throw qvtClientClosedFailure();

    const QUrl base(m_baseUrl);
    QString origin = base.scheme() + QStringLiteral("://") + base.host();
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());

    QueryItems params{{QStringLiteral("f"), endpoint}};
    for (const auto &item : cleanParams(query)) {
        if (item.first == u"f")
            params[0].second = item.second;
        else
            params.append(item);
    }
    if (m_entreprise > 0 && !hasKey(params, u"entreprise"))
        params.append({QStringLiteral("entreprise"), QString::number(m_entreprise)});

    const QUrl url(origin + QStringLiteral("/admin/ajax.php?") + qvtEncodeQuery(params));
    if (m_token.isEmpty())
        throw QVTApiException(QStringLiteral("Session API absente."));
    if (url.scheme() != u"https" && !qvtIsLoopbackHost(url.host()))
        throw QVTApiException(QStringLiteral("Erreur requête API: connexion non chiffrée refusée."));
    QNetworkRequest req = authorizedRequest(url);
    req.setRawHeader("accept", "application/json");
    QByteArray body;
    if (method == u"POST") {
        req.setRawHeader("content-type", "application/x-www-form-urlencoded; charset=UTF-8");
        body = qvtEncodeQuery(cleanParams(form)).toUtf8();
    }
    // The reply's "status" code tells an unknown route from other failures.
    const ApiCallResult result = co_await exchange(m_httpClient, req, method.toLatin1(), body, true, false);
    co_return asMap(result.data);
}

QCoro::Task<QJsonObject> QVTMobileApiClient::adminAjaxGet(QString endpoint, QueryItems query)
{
    co_return co_await requestAdminAjax(endpoint, QStringLiteral("GET"), {}, query);
}

QCoro::Task<QJsonObject> QVTMobileApiClient::adminAjaxPost(QString endpoint, QueryItems form)
{
    co_return co_await requestAdminAjax(endpoint, QStringLiteral("POST"), form, {});
}

bool QVTMobileApiClient::isRetryableAdminAjaxError(const QVTApiException &error, QStringView method)
{
    const int code = error.statusCode.value_or(0);
    const QString routeCode = error.status.trimmed().toLower();
    if (code == 404 || routeCode == u"ajax_not_found" || routeCode == u"invalid_ajax_route")
        return true;
    // A write is sent again only when the gateway never knew its route: after
    // a server error it may have been stored already, and a refusal's text
    // says nothing about the route.
    if (method.trimmed().compare(u"GET", Qt::CaseInsensitive) != 0)
        return false;
    if (code == 500 || code == 502 || code == 503)
        return true;
    const QString message = error.message.trimmed().toLower();
    for (const char *word : {"404", "500", "ajax_not_found", "invalid_ajax_route", "internal_error"}) {
        if (message.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QCoro::Task<QJsonObject> QVTMobileApiClient::requestAdminAjaxWithHygieneFallback(QString endpoint, QString method,
                                                                                QueryItems form, QueryItems query)
{
    QPointer self(this);
    std::optional<QVTApiException> failure;
    try {
        co_return co_await requestAdminAjax(endpoint, method, form, query);
    } catch (const QVTApiException &e) {
        if (!isRetryableAdminAjaxError(e, method))
            throw;
        failure = e;
    }
    if (!self)
        throw *failure;
    co_return co_await requestSharedHygieneAjax(endpoint, form, method, query);
}

QCoro::Task<QJsonObject> QVTMobileApiClient::requestSharedHygieneAjax(QString endpoint, QueryItems form,
                                                                     QString method, QueryItems query)
{
    endpoint = endpoint.trimmed();
    if (endpoint.isEmpty())
        throw QVTApiException(QStringLiteral("Endpoint hygiène invalide."));
    method = method.trimmed().toUpper();
    if (method != u"GET" && method != u"POST")
        throw QVTApiException(QStringLiteral("Méthode hygiène invalide."));

    const QString entreprise = QString::number(m_entreprise);
    QueryItems params = cleanParams(query);
    if (m_entreprise > 0 && !hasKey(params, u"entreprise"))
        params.append({QStringLiteral("entreprise"), entreprise});
    QString path = QStringLiteral("/shared_hygiene/ajax/") + endpoint;
    if (!params.isEmpty())
        path += u'?' + qvtEncodeQuery(params);
    QueryItems cleanForm = cleanParams(form);
    if (m_entreprise > 0 && !hasKey(cleanForm, u"entreprise"))
        cleanForm.append({QStringLiteral("entreprise"), entreprise});

    // (No co_await inside a conditional expression: GCC 12 frees its
    // temporaries too early.)
    ApiCallResult result;
    if (method == u"POST")
        result = co_await requestForm(cleanForm, path);
    else
        result = co_await request(QStringLiteral("GET"), path);
    co_return asMap(result.data);
}
