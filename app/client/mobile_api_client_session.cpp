// Sign-in, session and establishment operations: the only code that gives
// the client a token and an establishment.

#include "mobile_api_client.h"

#include "json_coercion.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Paths relative to m_baseUrl, except for registration, which goes through registrationUri.
const QString kLoginPath = QStringLiteral("/login.php");
const QString kSessionPath = QStringLiteral("/session.php");
const QString kMultiRestaurantPath = QStringLiteral("/multi_restaurant.php");
const QString kUnlockPath = QStringLiteral("/unlock.php");
const QString kForgotPath = QStringLiteral("/forgot.php");

// requiresAuth is false only for the calls made before any token exists, namely login and the
// reset request.
RequestOptions jsonBody(const QJsonObject &body, bool requiresAuth)
{
    RequestOptions options;
    options.body = QJsonValue(body);
    options.requiresAuth = requiresAuth;
    return options;
}

// A password travels only over TLS, or in the clear to this machine.
void checkPasswordTransport(const QUrl &url)
{
    // Stricter than the realtime check: only https or a loopback host passes. It runs before any
    // request, so the password never leaves over a refused transport.
    if (url.scheme() == u"https" || qvtIsLoopbackHost(url.host()))
        return;
    throw QVTApiException(QStringLiteral("Erreur requête API: connexion non chiffrée refusée."));
}

} // namespace

// Throws when the token is missing, so no caller can adopt a session without a token. The
// top-level permissions win. The user's permissions are used only when the top-level value is null
// or absent, so an empty top-level map is kept as is.
QVTMobileSession QVTMobileApiClient::sessionFromAuthPayload(const QJsonObject &payload)
{
    QVTMobileSession s;
    s.token = qvtString(payload.value(QLatin1String("token")));
    if (s.token.isEmpty())
        throw QVTApiException(QStringLiteral("Token API manquant."));
    const QJsonObject user = asMap(payload.value(QLatin1String("user")));
    s.userId = qvtInt(user.value(QLatin1String("id")));
    s.entreprise = qvtInt(user.value(QLatin1String("entreprise")));
    s.email = qvtString(user.value(QLatin1String("email")));
    s.firstName = qvtString(user.value(QLatin1String("prenom")));
    s.lastName = qvtString(user.value(QLatin1String("nom")));
    s.role = qvtString(user.value(QLatin1String("role")));
    s.expiresAt = qvtString(payload.value(QLatin1String("expires_at")));
    s.companyName = qvtString(user.value(QLatin1String("company_name")));
    s.companyLogoUrl = qvtString(user.value(QLatin1String("company_logo_url")));
    QJsonValue permissions = payload.value(QLatin1String("permissions"));
    if (permissions.isNull() || permissions.isUndefined())
        permissions = user.value(QLatin1String("permissions"));
    s.permissions = qvtBoolMap(permissions);
    return s;
}

// Keeps the base's scheme, host and port and replaces its path. The query and fragment are cleared
// so nothing from the base is carried over.
QUrl QVTMobileApiClient::registrationUri() const
{
    QUrl uri(m_baseUrl);
    uri.setPath(QStringLiteral("/admin/register.php"));
    uri.setQuery(QString());
    uri.setFragment(QString());
    return uri;
}

// The token and the establishment are set before the web session is reset and the socket is
// closed. The close also bumps the socket generation, so no connection started under the old
// identity can be adopted.
void QVTMobileApiClient::adoptIdentity(const QString &token, qint64 entreprise)
{
    m_token = token;
    setEntreprise(entreprise);
    resetWebSession();
    closeOrdersWs();
}

QCoro::Task<QVTMobileSession> QVTMobileApiClient::login(QString email, QString password)
{
    QPointer self(this);
    // Runs before the body is built or any request is made.
    checkPasswordTransport(QUrl(m_baseUrl + kLoginPath));
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const ApiCallResult result = co_await request(QStringLiteral("POST"), kLoginPath, jsonBody(body, false));
    // Throws on a missing token, in which case nothing is adopted.
    const QVTMobileSession session = sessionFromAuthPayload(asMap(result.data));
    // The identity is adopted only if the client still exists; the session is returned either way.
    if (self)
        adoptIdentity(session.token, session.entreprise);
    co_return session;
}

QCoro::Task<QVTMobileSession> QVTMobileApiClient::registerAccount(QVTRegistrationForm form)
{
    QPointer self(this);
    const QUrl uri = registrationUri();
    checkPasswordTransport(uri);
    // The acceptance flag travels as 1 or 0; every other field is sent as given.
    const QueryItems fields{
        {QStringLiteral("action"), QStringLiteral("register")},
        {QStringLiteral("mobile_app"), QStringLiteral("1")},
        {QStringLiteral("multi_restaurant_code"), form.multiRestaurantCode},
        {QStringLiteral("first_name"), form.firstName},
        {QStringLiteral("last_name"), form.lastName},
        {QStringLiteral("email"), form.email},
        {QStringLiteral("phone"), form.phone},
        {QStringLiteral("password"), form.password},
        {QStringLiteral("company_name"), form.companyName},
        {QStringLiteral("address"), form.address},
        {QStringLiteral("zip"), form.zip},
        {QStringLiteral("city"), form.city},
        {QStringLiteral("country"), form.country},
        {QStringLiteral("siret"), form.siret},
        {QStringLiteral("vat"), form.vat},
        {QStringLiteral("cgu_accept"), form.cguAccepted ? QStringLiteral("1") : QStringLiteral("0")},
    };
    const ApiCallResult result = co_await requestFormUri(fields, uri);
    const QVTMobileSession session = sessionFromAuthPayload(asMap(result.data));
    if (self)
        adoptIdentity(session.token, session.entreprise);
    co_return session;
}

// Unlike registration, this sends no password, so it is not put through checkPasswordTransport.
QCoro::Task<QJsonObject> QVTMobileApiClient::checkRegistrationEmail(QString email, QString multiRestaurantCode)
{
    const QueryItems fields{
        {QStringLiteral("action"), QStringLiteral("check_email")},
        {QStringLiteral("email"), email},
        {QStringLiteral("multi_restaurant_code"), multiRestaurantCode},
    };
    const ApiCallResult result = co_await requestFormUri(fields, registrationUri());
    co_return asMap(result.data);
}

QCoro::Task<QVTMobileSession> QVTMobileApiClient::refreshSession()
{
    QPointer self(this);
    const ApiCallResult result = co_await request(QStringLiteral("GET"), kSessionPath);
    const QVTMobileSession session = sessionFromAuthPayload(asMap(result.data));
    if (self) {
        // A renewed token of the same identity keeps the web session and the
        // socket; an establishment that changed goes through setEntreprise so
        // that nothing stays bound to the old one.
        m_token = session.token;
        setEntreprise(session.entreprise);
    }
    co_return session;
}

// Only parses the answer; nothing in the client changes here.
QCoro::Task<QVTMobileSession> QVTMobileApiClient::switchEstablishment(qint64 id)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("switch")}, {QStringLiteral("entreprise"), id}};
    const ApiCallResult result = co_await request(QStringLiteral("POST"), kMultiRestaurantPath, jsonBody(body, true));
    co_return sessionFromAuthPayload(asMap(result.data));
}

// With a code, the code is verified; without one, a new verification is requested.
QCoro::Task<> QVTMobileApiClient::verifyEstablishmentEmail(std::optional<QString> code)
{
    QJsonObject body;
    if (code)
        body = {{QStringLiteral("action"), QStringLiteral("verify_email")}, {QStringLiteral("code"), *code}};
    else
        body = {{QStringLiteral("action"), QStringLiteral("send_verification")}};
    co_await request(QStringLiteral("POST"), kMultiRestaurantPath, jsonBody(body, true));
}

// The period is sent only with the summary view; without summary, the plain path is fetched.
QCoro::Task<QJsonObject> QVTMobileApiClient::fetchEstablishments(std::optional<QVTEstablishmentsPeriod> period,
                                                                 bool summary)
{
    QString path = kMultiRestaurantPath;
    if (summary) {
        QueryItems query{{QStringLiteral("view"), QStringLiteral("summary")}};
        if (period) {
            query.append({QStringLiteral("start"), period->start});
            query.append({QStringLiteral("end"), period->end});
        }
        path += u'?' + qvtEncodeQuery(query);
    }
    const ApiCallResult result = co_await request(QStringLiteral("GET"), path);
    co_return asMap(result.data);
}

QCoro::Task<std::optional<QVTMobileSession>> QVTMobileApiClient::verifyUnlockCode(QString code)
{
    // The code is trimmed before matching. For example, " 012345 " passes, while "12345" or
    // "12a456" fails with no request sent.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    QPointer self(this);
    const QString trimmed = code.trimmed();
    if (!sixDigits.match(trimmed).hasMatch())
        throw QVTApiException(QStringLiteral("Code invalide (6 chiffres)."));
    const QJsonObject body{{QStringLiteral("code"), trimmed}};
    const ApiCallResult result = co_await request(QStringLiteral("POST"), kUnlockPath, jsonBody(body, true));
    const QJsonObject reply = asMap(result.data);
    // When the server did not switch, no session is returned and the identity stays as it was.
    if (!qvtBool(reply.value(QLatin1String("switched"))))
        co_return std::nullopt;
    const QString token = qvtString(reply.value(QLatin1String("token")));
    if (token.isEmpty())
        throw QVTApiException(QStringLiteral("Token de session manquant."));
    // The token and the establishment are validated separately before the full parse, and these
    // validated values are the ones adopted.
    const qint64 entreprise = qvtInt(asMap(reply.value(QLatin1String("user"))).value(QLatin1String("entreprise")));
    if (entreprise < 1)
        throw QVTApiException(QStringLiteral("Entreprise de session invalide."));
    const QVTMobileSession session = sessionFromAuthPayload(reply);
    if (self)
        adoptIdentity(token, entreprise);
    co_return session;
}

QCoro::Task<QString> QVTMobileApiClient::requestPasswordReset(QString email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        throw QVTApiException(QStringLiteral("Email invalide."));
    const QJsonObject body{{QStringLiteral("email"), trimmed}};
    const ApiCallResult result = co_await request(QStringLiteral("POST"), kForgotPath, jsonBody(body, false));
    // The fallback message is used when the answer carries none.
    co_return qvtString(asMap(result.data).value(QLatin1String("message")),
                        QStringLiteral("Si cet email existe, un lien de réinitialisation vient d'être envoyé. "
                                       "Vérifiez aussi vos spams."));
}

QCoro::Task<QVTMobileAppConfig> QVTMobileApiClient::fetchAppConfig()
{
    RequestOptions options;
    options.requiresAuth = false;
    // The current time in milliseconds makes each URL distinct, so no cache keyed on the URL can
    // return an earlier configuration.
    const QString path = QStringLiteral("/app_config.php?_ts=") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const ApiCallResult result = co_await request(QStringLiteral("GET"), path, options);
    co_return QVTMobileAppConfig::fromApiJson(asMap(result.data));
}
