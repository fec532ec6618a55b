/*
 * Reads the desktop update feed. fetchDesktopUpdateFeed gets it over HTTP with time and size
 * limits and returns the status, the date header and the body; it throws DesktopFeedError for
 * transport failures. decodeStrictUtf8 turns the bytes into text, and DesktopRelease::fromXml
 * turns the XML into an optional release newer than the installed build, using parseForcedInstant
 * for an optional forced installation time. parseHttpDate reads the server's date header, and
 * sameOffer compares two results by build and forced instant.
 */
#include "desktop_update_feed.h"

#include "app_settings.h"
#include "reply_watch.h"
#include "platform/build_number.h"

#include <QCoro/QCoroNetworkReply>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QXmlStreamReader>

// --- the document -------------------------------------------------------------

std::optional<ForcedInstant> parseForcedInstant(const QString &text)
{
    // ASCII digits only (\d would accept any script's digits).
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})(Z|[+-][0-9]{2}:[0-9]{2})$"));
    // The whole text must match: a 19-character local time, then Z or ±hh:mm.
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QDateTime wall = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // fromString rejects impossible fields, such as month 13, so those give nullopt.
    if (!wall.isValid())
        return std::nullopt;
    // Kept as written: the fields as they are, in a zone without daylight saving.
    wall = QDateTime(wall.date(), wall.time(), Qt::UTC);
    const QString zone = m.captured(2);
    int offsetSeconds = 0;
    if (zone != u"Z") {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        // Minutes above 59 are rejected; the two-digit hours are taken as they are.
        if (minutes > 59)
            return std::nullopt;
        // Example: "+02:00" gives 7200 seconds, so a wall time of 22:00 becomes the instant 20:00
        // UTC.
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
    }
    const QDateTime instant = wall.addSecs(-offsetSeconds);
    // Both are kept: the instant for comparing offers and the wall time for display.
    return ForcedInstant{instant, wall};
}

namespace {

bool isPlain(const QXmlStreamReader &xml, QLatin1StringView name)
{
    // Matches only elements without a namespace.
    return xml.name() == name && xml.namespaceUri().isEmpty();
}

} // namespace

std::optional<DesktopRelease> DesktopRelease::fromXml(const QString &text, qint64 installedBuild)
{
    QXmlStreamReader xml(text);
    // depth counts the open elements: the root is 1, channel 2, item 3 and the item's children 4.
    int depth = 0;
    bool channelSeen = false, itemSeen = false, enclosureSeen = false, forceSeen = false;
    bool inChannel = false, inItem = false;
    std::optional<QString> version;
    std::optional<QString> forceText;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Only the first channel and its first item are read.
            if (depth == 2 && !channelSeen && isPlain(xml, QLatin1StringView("channel"))) {
                channelSeen = inChannel = true;
            } else if (depth == 3 && inChannel && !itemSeen && isPlain(xml, QLatin1StringView("item"))) {
                itemSeen = inItem = true;
            } else if (depth == 4 && inItem) {
                // Only the first enclosure counts. If it has no version attribute in the appcast
                // namespace, version stays empty and later enclosures are ignored.
                if (!enclosureSeen && isPlain(xml, QLatin1StringView("enclosure"))) {
                    enclosureSeen = true;
                    const QXmlStreamAttributes attrs = xml.attributes();
                    if (attrs.hasAttribute(QLatin1StringView(kAppcastNamespace), QStringLiteral("version")))
                        version = attrs.value(QLatin1StringView(kAppcastNamespace), QStringLiteral("version"))
                                      .toString();
                } else if (!forceSeen && xml.name() == u"forceInstallAt"
                           && xml.namespaceUri() == QLatin1StringView(kDesktopUpdatesNamespace)) {
                    forceSeen = true;
                    // IncludeChildElements also collects the text of nested child elements.
                    forceText = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    --depth; // readElementText consumed the end tag
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Closing at depth 2 leaves the channel; closing at depth 3 leaves the item.
            if (depth == 2)
                inChannel = false;
            else if (depth == 3)
                inItem = false;
            --depth;
        }
    }
    // Any XML error throws, even when a version was already found.
    if (xml.hasError())
        throw DesktopFeedError(QStringLiteral("document XML invalide (ligne %1) : %2")
                                   .arg(xml.lineNumber())
                                   .arg(xml.errorString()));

    if (!version)
        return std::nullopt;
    // The version must be whole-number text. Example: installed build 1234 and feed version "1234"
    // give nullopt, because equal is not newer.
    const std::optional<qint64> build = qvtWholeNumberText(*version);
    if (!build || *build <= installedBuild)
        return std::nullopt;
    DesktopRelease release;
    release.build = *build;
    if (forceText) {
        const std::optional<ForcedInstant> forced = parseForcedInstant(forceText->trimmed());
        if (!forced)
            return std::nullopt; // a malformed forced date hides the build
        release.forceInstallAt = forced->instant;
        release.forceInstallAtWall = forced->wall;
    }
    return release;
}

bool DesktopRelease::sameOffer(const DesktopRelease &other) const
{
    // Compares the build and the forced instant, not the wall time.
    return build == other.build && forceInstallAt == other.forceInstallAt;
}

bool sameOffer(const std::optional<DesktopRelease> &a, const std::optional<DesktopRelease> &b)
{
    // Two empty results are the same offer; one empty and one present differ.
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->sameOffer(*b);
}

// --- dates and text -----------------------------------------------------------

QDateTime parseHttpDate(const QByteArray &value)
{
    // simplified collapses inner whitespace, so the space-padded day of the asctime format still
    // matches "d".
    const QString text = QString::fromLatin1(value).simplified();
    // The C locale parses the English day and month names whatever the user's locale.
    const QLocale c = QLocale::c();
    // RFC 1123, RFC 850, asctime.
    static const QStringList formats{
        QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"),
        QStringLiteral("dddd, dd-MMM-yy HH:mm:ss 'GMT'"),
        QStringLiteral("ddd MMM d HH:mm:ss yyyy"),
    };
    for (const QString &format : formats) {
        QDateTime parsed = c.toDateTime(text, format);
        if (!parsed.isValid())
            continue;
        // Only the RFC 850 format has "yy " without "yyyy". Its two-digit years parse into the
        // 1900s, so 69 becomes 2069 while 70 stays 1970.
        if (format.contains(u"yy ") && !format.contains(u"yyyy")) {
            // Two-digit year: the century closest to now.
            if (parsed.date().year() < 1970)
                parsed = parsed.addYears(100);
        }
        // All three formats are GMT, so the fields are relabelled as UTC.
        return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    }
    // Reached only when no format matched.
    throw DesktopFeedError(QStringLiteral("en-tête date invalide"));
}

QString decodeStrictUtf8(const QByteArray &bytes)
{
    // With a stateless decoder, any invalid or incomplete byte sequence sets hasError, so the call
    // throws.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw DesktopFeedError(QStringLiteral("texte UTF-8 invalide"));
    return text;
}

QUrl qvtDesktopUpdateFeedUrl()
{
    const QUrl base(qvtDefaultApiBaseUrl());
    QUrl fallback;
    fallback.setScheme(QStringLiteral("https"));
    // The scheme is forced to https, the host comes from the API base and the path is fixed; the
    // setting overrides the whole address.
    fallback.setHost(base.host());
    fallback.setPath(QStringLiteral("/downloads/desktop/macos-v2.xml"));
    return QUrl(qvtSetting("QVT_UPDATE_FEED_URL", fallback.toString()));
}

// --- the read -------------------------------------------------------------------

namespace {

// Collects a feed reply's body as it arrives, within the size cap.
class FeedWatch : public ReplyLimitWatch
{
public:
    FeedWatch(QNetworkReply *reply, const DesktopFeedLimits &limits)
        : ReplyLimitWatch(reply, {limits.connect, limits.headers, limits.bodyGap, true})
        , m_maxBytes(limits.maxBytes)
    {
    }

    bool oversize() const { return m_oversize; }
    const QByteArray &body() const { return m_bodyBytes; }

private:
    void takeData() override
    {
        // The reply may already be closed after an abort.
        if (!reply()->isOpen())
            return;
        const QByteArray chunk = reply()->readAll();
        if (chunk.isEmpty())
            return;
        // Going over the cap throws away what was collected. Example: cap 1000, 900 held and a
        // chunk of 200 gives oversize.
        if (m_bodyBytes.size() + chunk.size() > m_maxBytes) {
            m_bodyBytes.clear();
            // Set before aborting: the abort resumes the reader at once.
            m_oversize = true;
            abortForCaller();
            return;
        }
        m_bodyBytes += chunk;
        bodyProgress();
    }

    qint64 m_maxBytes;
    bool m_oversize = false;
    QByteArray m_bodyBytes;
};

} // namespace

QCoro::Task<DesktopFeedReply> fetchDesktopUpdateFeed(QNetworkAccessManager *client, QUrl url,
                                                     DesktopFeedLimits limits, QPointer<QNetworkReply> *running)
{
    // Rejected before any request: an invalid address, no host, or a scheme other than http or
    // https.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != u"https" && url.scheme() != u"http"))
        throw DesktopFeedError(QStringLiteral("adresse du flux invalide"));
    QNetworkRequest request(url);
    // Redirects are not followed, so a 3xx reply is returned as NotOk with its status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("cache-control", "no-cache");
    QNetworkReply *reply = client->get(request);
    // The caller gets the reply so it can abort it; the pointer is a QPointer.
    if (running)
        *running = reply;
    auto *watch = new FeedWatch(reply, limits);

    // Suspends until the reply finishes, whether it completes or is aborted.
    co_await reply;

    const ReplyLimitWatch::Abort reason = watch->reason();
    const bool oversize = watch->oversize();
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    DesktopFeedReply out;
    out.status = statusAttr.toInt();
    if (reply->hasRawHeader("date"))
        out.date = reply->rawHeader("date");
    // Everything needed is read before deleteLater releases the reply.
    const QByteArray body = watch->body();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool encoded = reply->hasRawHeader("Content-Encoding");
    reply->deleteLater();

    // Checked first, because its own abort would otherwise reach the cancellation check below and
    // throw.
    if (oversize) {
        out.outcome = DesktopFeedReply::Outcome::Oversize;
        co_return out;
    }
    switch (reason) {
    // A caller abort falls through to the cancellation check.
    case ReplyLimitWatch::Abort::Caller:
        break;
    case ReplyLimitWatch::Abort::Connect:
        throw DesktopFeedError(QStringLiteral("connexion hors délai"));
    case ReplyLimitWatch::Abort::Headers:
        throw DesktopFeedError(QStringLiteral("réponse hors délai"));
    case ReplyLimitWatch::Abort::Body:
        throw DesktopFeedError(QStringLiteral("lecture hors délai"));
    case ReplyLimitWatch::Abort::None:
        break;
    }
    if (error == QNetworkReply::OperationCanceledError)
        throw DesktopFeedError(QStringLiteral("lecture annulée"));
    // No HTTP status means no response came back at all.
    if (!statusAttr.isValid())
        throw DesktopFeedError(QStringLiteral("connexion impossible (erreur réseau %1)").arg(int(error)));
    // A status other than 200 is returned, with its status and date, rather than thrown.
    if (out.status != 200) {
        out.outcome = DesktopFeedReply::Outcome::NotOk;
        co_return out;
    }
    // A 200 status followed by a network error means the body was cut off.
    if (error != QNetworkReply::NoError)
        throw DesktopFeedError(QStringLiteral("lecture interrompue (erreur réseau %1)").arg(int(error)));
    // A connection cut mid-body is sometimes reported as a clean finish.
    if (announced.isValid() && !encoded && body.size() < announced.toLongLong())
        throw DesktopFeedError(QStringLiteral("lecture interrompue"));
    out.outcome = DesktopFeedReply::Outcome::Ok;
    out.body = body;
    co_return out;
}
