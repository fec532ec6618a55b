// Address autocomplete: suggestions and place details from the outside
// address service. Not the backend pipeline: no authentication header, the
// client's time limits and a size cap, and the service's own refusal rule.

#include "mobile_api_client.h"

#include "app_settings.h"
#include "json_coercion.h"
#include "platform/capped_reply_watch.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <stdexcept>

namespace {

// Both paths are appended to the configured host. The backend's base URL plays no part in these
// requests.
const QString kAutocompletePath = QStringLiteral("/maps/api/place/autocomplete/json");
const QString kDetailsPath = QStringLiteral("/maps/api/place/details/json");
// An answer is a few kilobytes: a larger one is not read.
constexpr qint64 kPlacesMaxBytes = 1024 * 1024;

// A failure that is not a refusal of the service (no answer, a body that is
// not JSON). Its text names no address: the key travels in the query.
struct PlacesTransportError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QUrl placesUrl(const QString &path, const QueryItems &query)
{
    QString origin = qvtPlacesHost();
    if (!origin.contains(QLatin1String("://")))
        origin.prepend(QLatin1String("https://"));
    while (origin.endsWith(u'/'))
        origin.chop(1);
    QUrl url(origin + path + u'?' + qvtEncodeQuery(query), QUrl::StrictMode);
    // The URL is parsed in strict mode. A malformed or hostless address is reported as a refusal,
    // not a transport failure, so callers see a configuration error.
    if (!url.isValid() || url.host().isEmpty())
        throw QVTApiException(QStringLiteral("Service d'adresses mal configuré."));
    // The key goes in the query: never in the clear, except to this machine.
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && qvtIsLoopbackHost(url.host())))
        throw QVTApiException(QStringLiteral("Service d'adresses: connexion non chiffrée refusée."));
    return url;
}

// The HTTP status and the decoded object body of one exchange that got an answer.
struct PlacesReply
{
    int statusCode = 0;
    QJsonObject body;
};

// A status attribute alone does not prove an answer. A reply that was cancelled, timed out, closed
// by the remote host or failed its TLS handshake counts as unanswered even when it carries a
// status.
bool hasHttpStatus(QNetworkReply *reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::SslHandshakeFailedError:
        return false;
    default:
        return true;
    }
}

// A blank body is {}, a body that is not an object counts as {}, and a body
// that is not JSON at all is an error.
QJsonObject decodePlacesBody(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error{};
    // Wrapping the text in brackets lets any JSON value parse, not only an object or array at the
    // top level. A size other than one catches text such as "1,2", which would parse as two
    // elements. A lone string or number then becomes {} through toObject.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        throw PlacesTransportError("Réponse du service d'adresses illisible.");
    return doc.array().first().toObject();
}

// A plain request with no session credentials, bounded by the client's three time limits and the
// one-megabyte cap.
QCoro::Task<PlacesReply> placesGet(QNetworkAccessManager *http, ReplyLimitWatch::Limits limits, QUrl url)
{
    QNetworkRequest req(url);
    req.setRawHeader("accept", "application/json");
    QNetworkReply *reply = http->get(req);
    // A stalled or endless answer ends the wait.
    auto *watch = new CappedReplyWatch(reply, limits, kPlacesMaxBytes);
    co_await reply;
    const bool tooLarge = watch->tooLarge();
    // Size is checked first, so a reply cut for being too large is reported as too large even
    // though the watch also ended it.
    const bool expired = !tooLarge && watch->reason() != ReplyLimitWatch::Abort::None;
    const bool answered = !expired && !tooLarge && hasHttpStatus(reply);
    // The status is read on every path but is used only when the reply was answered.
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is decoded only for an answered reply; other paths throw below without reading it.
    const QString text = answered ? decodeBodyText(watch->body()) : QString();
    // The reply is released before any of the throws below, so it is freed on every path.
    reply->deleteLater();
    if (tooLarge)
        throw PlacesTransportError("Réponse du service d'adresses trop volumineuse.");
    if (expired)
        throw PlacesTransportError("Service d'adresses hors délai.");
    if (!answered)
        throw PlacesTransportError("Service d'adresses injoignable.");
    co_return PlacesReply{statusCode, decodePlacesBody(text)};
}

// Any 2xx status; 204 counts as success as well.
bool isSuccess(int statusCode)
{
    return statusCode >= 200 && statusCode <= 299;
}

} // namespace

// An unset key gives an empty string, which is still sent in the query; the service is left to
// refuse it.
QString qvtPlacesApiKey()
{
    return qvtSetting("QVT_PLACES_API_KEY", QString());
}

QString qvtPlacesHost()
{
    return qvtSetting("QVT_PLACES_HOST", QStringLiteral("maps.googleapis.com"));
}

// A missing main_text falls back to the full description, so a suggestion always has a headline
// when it has a description.
QVTGooglePlaceSuggestion QVTGooglePlaceSuggestion::fromJson(const QJsonObject &json)
{
    const QJsonObject formatting = asMap(json.value(QLatin1String("structured_formatting")));
    QVTGooglePlaceSuggestion s;
    s.placeId = qvtString(json.value(QLatin1String("place_id")));
    s.description = qvtString(json.value(QLatin1String("description")));
    s.mainText = qvtString(formatting.value(QLatin1String("main_text")), s.description);
    s.secondaryText = qvtString(formatting.value(QLatin1String("secondary_text")));
    return s;
}

QCoro::Task<QList<QVTGooglePlaceSuggestion>> QVTMobileApiClient::googleAddressSuggestions(int limit, QString input)
{
    const QString query = sanitizeUtf16(input).trimmed();
    // The length is counted after trimming, so " ab " also returns an empty list without any
    // request.
    if (query.size() < 3)
        co_return {};
    const QUrl url = placesUrl(kAutocompletePath, {
                                                      {QStringLiteral("key"), qvtPlacesApiKey()},
                                                      {QStringLiteral("input"), query},
                                                      {QStringLiteral("language"), QStringLiteral("fr")},
                                                      {QStringLiteral("types"), QStringLiteral("address")},
                                                      {QStringLiteral("components"), QStringLiteral("country:fr")},
                                                  });
    // Checked after the URL is built, so a misconfigured host is reported even on a disposed
    // client.
    if (m_disposed)
        throw qvtClientClosedFailure();
    const PlacesReply reply = co_await placesGet(m_httpClient, {connectLimit, headersLimit, bodyLimit}, url);
    const QString status = qvtString(reply.body.value(QLatin1String("status")));
    // No results is an empty list whatever the HTTP status, since this test comes before the
    // status-code check.
    if (status == u"ZERO_RESULTS")
        co_return {};
    // Both a 2xx status and "OK" are required. HTTP 200 with "REQUEST_DENIED" throws with the
    // service's error_message, or the default text, carrying the HTTP code and an empty status.
    if (!isSuccess(reply.statusCode) || status != u"OK")
        throw QVTApiException(qvtString(reply.body.value(QLatin1String("error_message")),
                                        QStringLiteral("Recherche Google indisponible.")),
                              reply.statusCode, QString());
    // Limits are clamped, so 0 asks for 1 and 25 asks for 10.
    const int wanted = std::clamp(limit, 1, 10);
    QList<QVTGooglePlaceSuggestion> out;
    for (const QJsonObject &prediction : qvtMapList(reply.body.value(QLatin1String("predictions")))) {
        QVTGooglePlaceSuggestion s = QVTGooglePlaceSuggestion::fromJson(prediction);
        // Predictions without a place identifier are skipped and do not count toward the wanted
        // number.
        if (s.placeId.isEmpty())
            continue;
        out.append(std::move(s));
        if (out.size() == wanted)
            break;
    }
    co_return out;
}

QCoro::Task<QMap<QString, QString>> QVTMobileApiClient::googleAddressDetails(QString placeId)
{
    const QString id = sanitizeUtf16(placeId).trimmed();
    if (id.isEmpty())
        co_return {};
    const QUrl url = placesUrl(kDetailsPath, {
                                                 {QStringLiteral("key"), qvtPlacesApiKey()},
                                                 {QStringLiteral("place_id"), id},
                                                 {QStringLiteral("language"), QStringLiteral("fr")},
                                                 {QStringLiteral("fields"),
                                                  QStringLiteral("address_component,formatted_address")},
                                             });
    if (m_disposed)
        throw qvtClientClosedFailure();
    const PlacesReply reply = co_await placesGet(m_httpClient, {connectLimit, headersLimit, bodyLimit}, url);
    const QString status = qvtString(reply.body.value(QLatin1String("status")));
    // Unlike suggestions, no status is treated as an empty success here: anything but "OK" throws.
    if (!isSuccess(reply.statusCode) || status != u"OK")
        throw QVTApiException(qvtString(reply.body.value(QLatin1String("error_message")),
                                        QStringLiteral("Adresse Google indisponible.")),
                              reply.statusCode, QString());
    const QJsonObject result = asMap(reply.body.value(QLatin1String("result")));
    QString streetNumber, route, zip, city, country;
    // A later component of the same type overwrites an earlier one. Locality and postal_town both
    // fill the city, so the last one listed wins.
    for (const QJsonObject &component : qvtMapList(result.value(QLatin1String("address_components")))) {
        const QString name = qvtString(component.value(QLatin1String("long_name")));
        const QJsonValue typesValue = component.value(QLatin1String("types"));
        // A component whose types are not an array matches no field.
        const QJsonArray types = typesValue.isArray() ? typesValue.toArray() : QJsonArray();
        for (const QJsonValue &t : types) {
            const QString type = qvtTextForm(t);
            if (type == u"street_number")
                streetNumber = name;
            else if (type == u"route")
                route = name;
            else if (type == u"postal_code")
                zip = name;
            else if (type == u"locality" || type == u"postal_town")
                city = name;
            else if (type == u"country")
                country = name;
        }
    }
    QStringList street;
    // The street is built from the number and the route, skipping blank parts. "12" with "Rue
    // Haute" gives "12 Rue Haute", and a route alone gives just the route.
    for (const QString &part : {streetNumber, route})
        if (!part.trimmed().isEmpty())
            street.append(part);
    QString address = street.join(u' ').trimmed();
    // With neither a number nor a route, the service's full formatted address stands in.
    if (address.isEmpty())
        address = qvtString(result.value(QLatin1String("formatted_address")));
    // A missing country is filled in as "France", which matches the autocomplete's restriction to
    // France.
    co_return QMap<QString, QString>{
        {QStringLiteral("address"), address},
        {QStringLiteral("zip"), zip},
        {QStringLiteral("city"), city},
        {QStringLiteral("country"), country.isEmpty() ? QStringLiteral("France") : country},
    };
}
