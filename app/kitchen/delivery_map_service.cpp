/*
 * Reaches the outside map service. The settings give a host and a token. qvtMapServiceUrl turns
 * the host, an encoded path and a query into a checked address. qvtMapServiceGet fetches one
 * address on a network manager of its own, under time and size caps. The geocoding pair builds the
 * search address for one postal address and reads a point from its reply. The steps chain:
 * qvtGeocodingUrl, then qvtMapServiceGet on that address, then qvtGeocodingPointFromReply on a
 * present reply.
 */
#include "delivery_map_service.h"

#include "client/app_settings.h"
#include "client/json_coercion.h"
#include "platform/capped_reply_watch.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

QString qvtMapServiceHost()
{
    return qvtSetting("QVT_MAP_HOST", u"api.mapbox.com"_s);
}

QString qvtMapServiceToken()
{
    return qvtSetting("QVT_MAP_TOKEN", QString());
}

std::optional<QUrl> qvtMapServiceUrl(const QString &encodedPath, const QueryItems &query)
{
    QString origin = qvtMapServiceHost();
    if (!origin.contains("://"_L1))
        origin.prepend("https://"_L1);
    while (origin.endsWith(u'/'))
        origin.chop(1);
    QString text = origin + encodedPath;
    if (!query.isEmpty())
        text += u'?' + qvtEncodeQuery(query);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != "https"_L1 && !(url.scheme() == "http"_L1 && qvtIsLoopbackHost(url.host())))
        return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QVTMapServiceReply>> qvtMapServiceGet(QUrl url, std::chrono::milliseconds connectLimit,
                                                                std::chrono::milliseconds responseLimit)
{
    // A manager of its own: a fresh connection, closed with the manager.
    auto *http = new QNetworkAccessManager();
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    // A 3xx is not followed: it comes back as an answer carrying that status, and the geocoding
    // reader then rejects it as not 2xx.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = http->get(request);
    // The limits passed are connectLimit, their sum, and responseLimit. With 3 s and 10 s, the
    // watch gets 3 s, 13 s and 10 s, plus the byte cap.
    auto *watch = new CappedReplyWatch(reply, {connectLimit, connectLimit + responseLimit, responseLimit},
                                       qvtMapServiceMaxBytes);
    // Resumes once the reply finishes. The reply may have been deleted meanwhile, hence the
    // QPointer checks below.
    co_await reply.data();
    std::optional<QVTMapServiceReply> out;
    // Only a reply the watch neither aborted nor found too large is read; any other case leaves
    // out empty.
    if (reply && watch->reason() == ReplyLimitWatch::Abort::None && !watch->tooLarge()) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // A status with a cut connection is no answer.
        const bool transportFailure = error == QNetworkReply::OperationCanceledError
                                      || error == QNetworkReply::TimeoutError
                                      || error == QNetworkReply::RemoteHostClosedError;
        // No status attribute means no HTTP answer arrived. Error statuses such as 404 are still
        // returned, carrying that status.
        if (status.isValid() && !transportFailure)
            out = QVTMapServiceReply{status.toInt(), watch->body()};
    }
    if (reply)
        reply->deleteLater();
    // The manager exists for this one call only, so it is released together with the reply.
    http->deleteLater();
    co_return out;
}

std::optional<QUrl> qvtGeocodingUrl(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A blank address makes no request at all.
    if (trimmed.isEmpty())
        return std::nullopt;
    // The whole trimmed address becomes a single path component: a "/" inside it is encoded as
    // %2F, so it cannot split the path.
    const QString path = "/geocoding/v5/mapbox.places/"_L1 + QString::fromLatin1(QUrl::toPercentEncoding(trimmed))
                         + ".json"_L1;
    return qvtMapServiceUrl(path, {{u"country"_s, u"fr"_s}, {u"limit"_s, u"1"_s}, {u"access_token"_s, qvtMapServiceToken()}});
}

std::optional<QVTGeoPoint> qvtGeocodingPointFromReply(const QVTMapServiceReply &reply)
{
    // Any status outside 200..299, including a redirect, gives no point.
    if (reply.status < 200 || reply.status > 299)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue features = doc.object().value("features"_L1);
    if (!features.isArray() || features.toArray().isEmpty() || !features.toArray().first().isObject())
        return std::nullopt;
    // Only the first feature is read, which matches the limit of 1 asked for in the query.
    const QJsonValue center = features.toArray().first().toObject().value("center"_L1);
    if (!center.isArray() || center.toArray().size() < 2)
        return std::nullopt;
    // The order is [lng, lat]: a center of [2.35, 48.85] gives lat 48.85 and lng 2.35.
    const double lng = qvtDouble(center.toArray().at(0));
    const double lat = qvtDouble(center.toArray().at(1));
    // The same rule as qvtHasCoordinates: a zero axis gives none, and the negated comparison also
    // turns NaN away.
    if (!(std::abs(lat) > 0.000001) || !(std::abs(lng) > 0.000001))
        return std::nullopt;
    return QVTGeoPoint{lat, lng};
}
