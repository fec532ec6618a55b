#pragma once

// The desktop update feed: the offered build read from the appcast document,
// and one bounded read of the feed over HTTP.

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

// The namespace of the appcast attributes ("version") and of our own
// elements ("forceInstallAt") in the feed.
inline constexpr const char *kAppcastNamespace = "urn:quorvante:appcast:1";
inline constexpr const char *kDesktopUpdatesNamespace = "urn:quorvante:desktop-updates:1";
// Largest feed body read, in bytes.
inline constexpr qint64 kDesktopFeedMaxBytes = 65536;

// A failure while reading or decoding the feed; what() is a French text.
struct DesktopFeedError : std::runtime_error
{
    explicit DesktopFeedError(const QString &text)
        : std::runtime_error(text.toStdString())
    {}
};

// One build offered by the feed.
struct DesktopRelease
{
    qint64 build = 0;
    std::optional<QDateTime> forceInstallAt;     // the instant (UTC)
    std::optional<QDateTime> forceInstallAtWall; // date and time as written, zone dropped (kept as UTC fields)

    // The first item's build when it is above installedBuild; nothing for a
    // missing or lower build or a malformed forced date. Throws
    // DesktopFeedError on a document that is not well-formed XML.
    static std::optional<DesktopRelease> fromXml(const QString &text, qint64 installedBuild);

    // Same offer: same build and same forced instant.
    bool sameOffer(const DesktopRelease &other) const;
};

bool sameOffer(const std::optional<DesktopRelease> &a, const std::optional<DesktopRelease> &b);

// "2027-03-14T22:00:00+01:00" → {instant, wall}; nothing when the text does not
// have exactly that form or is not a real date.
struct ForcedInstant
{
    QDateTime instant;
    QDateTime wall;
};
std::optional<ForcedInstant> parseForcedInstant(const QString &text);

// An HTTP date (RFC 1123, RFC 850 or asctime form) as UTC; throws
// DesktopFeedError when malformed.
QDateTime parseHttpDate(const QByteArray &value);

// The feed's address: setting QVT_UPDATE_FEED_URL, by default
// "/downloads/desktop/macos-v2.xml" over https on the host of the built-in
// backend base URL.
QUrl qvtDesktopUpdateFeedUrl();

struct DesktopFeedLimits
{
    std::chrono::milliseconds connect{8000};
    std::chrono::milliseconds headers{8000};
    std::chrono::milliseconds bodyGap{8000}; // between two chunks, and for a discarded body
    qint64 maxBytes = kDesktopFeedMaxBytes;
};

struct DesktopFeedReply
{
    enum class Outcome { Ok, NotOk, Oversize };
    Outcome outcome = Outcome::NotOk;
    int status = 0;
    QByteArray body;                   // Ok only
    std::optional<QByteArray> date;    // the "date" header, when sent
};

// GET the feed: no redirects followed, "cache-control: no-cache", each phase
// limited, the body capped (the reply is cancelled past the cap). Throws
// DesktopFeedError on time-outs and transport failures. *running points at
// the reply while it runs so that its owner can abort it.
QCoro::Task<DesktopFeedReply> fetchDesktopUpdateFeed(QNetworkAccessManager *client, QUrl url,
                                                     DesktopFeedLimits limits,
                                                     QPointer<QNetworkReply> *running = nullptr);

// Strict UTF-8; throws DesktopFeedError on malformed bytes.
QString decodeStrictUtf8(const QByteArray &bytes);
