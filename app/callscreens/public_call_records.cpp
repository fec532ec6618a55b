/*
 * Validates the call-screen descriptor from the server and parses the public call board.
 * fromResponse accepts only host-relative board and socket references with exact paths and a
 * matching screen key. It resolves both against the base URL and maps http or https to ws or wss.
 * Board parsing keeps orders that have a key, split into prepa and ready lists. Each media
 * reference on an order, and the logo, is resolved only when it points back at the same board path
 * and screen key with the expected format. The file also reads the length of a WAV file and builds
 * the voice variant of an audio URL.
 */
#include "public_call_records.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"

#include <QByteArray>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exact length, and lowercase hex digits only; uppercase letters fail.
bool publicCallHex(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// A host-relative reference: parsed, and without scheme or authority.
std::optional<QUrl> publicCallRelative(const QJsonValue &value)
{
    // Strict parsing refuses malformed text, and any value with a scheme or authority is refused,
    // so only paths on the base host pass; a leading // is also tested on the raw text.
    const QUrl url(qvtString(value), QUrl::StrictMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.authority().isEmpty()
        || value.toString().trimmed().startsWith(u"//"_s))
        return std::nullopt;
    return url;
}

QString publicCallQueryValue(const QUrl &url, const QString &key)
{
    // FullyDecoded, so the comparisons below are made against decoded values.
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

[[noreturn]] void publicCallUnavailable()
{
    throw QVTApiException(u"Écran d’appel indisponible."_s);
}

QList<PublicCallOrder> publicCallOrders(const QJsonValue &value, const QVTPublicCallScreen &screen)
{
    QList<PublicCallOrder> orders;
    if (!value.isArray())
        return orders;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject map = item.toObject();
        // Entries that are not objects, or whose key is blank, are dropped.
        if (qvtString(map.value(u"key"_s)).trimmed().isEmpty())
            continue;
        orders.append(PublicCallOrder::fromJson(map, screen));
    }
    return orders;
}

} // namespace

bool qvtIsPublicCallScreenKey(const QString &text)
{
    return publicCallHex(text, 32);
}

bool qvtIsPublicCallCursor(const QString &text)
{
    return publicCallHex(text, 64);
}

QVTPublicCallScreen QVTPublicCallScreen::fromResponse(const QString &baseUrl, const QJsonObject &reply)
{
    const std::optional<QUrl> board = publicCallRelative(reply.value(u"board_url"_s));
    const std::optional<QUrl> socket = publicCallRelative(reply.value(u"websocket_url"_s));
    if (!board || !socket)
        publicCallUnavailable();
    const QString key = publicCallQueryValue(*board, u"ecran"_s);
    // Every part must match: the board at /ecran-appel with format json and a valid screen key,
    // and the socket at /ws/orders with start_sql equal to that key and end_sql call-screen; any
    // mismatch throws.
    if (board->path() != u"/ecran-appel" || publicCallQueryValue(*board, u"format"_s) != u"json"
        || !qvtIsPublicCallScreenKey(key) || socket->path() != u"/ws/orders"
        || publicCallQueryValue(*socket, u"start_sql"_s) != key
        || publicCallQueryValue(*socket, u"end_sql"_s) != u"call-screen")
        publicCallUnavailable();
    // The base must be absolute with a host, since both references are resolved against it.
    const QUrl base(baseUrl);
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        publicCallUnavailable();
    QVTPublicCallScreen screen;
    screen.restaurant = qvtString(reply.value(u"restaurant"_s)).trimmed();
    if (screen.restaurant.isEmpty())
        screen.restaurant = u"Restaurant"_s;
    screen.board_url = base.resolved(*board);
    screen.websocket_url = base.resolved(*socket);
    // The socket scheme follows the base: https gives wss, anything else gives ws.
    screen.websocket_url.setScheme(base.scheme() == u"https" ? u"wss"_s : u"ws"_s);
    return screen;
}

QString QVTPublicCallScreen::screenKey() const
{
    return publicCallQueryValue(board_url, u"ecran"_s);
}

std::optional<QUrl> QVTPublicCallScreen::resource(const QJsonValue &value, const QString &format) const
{
    const std::optional<QUrl> ref = publicCallRelative(value);
    // A media reference is accepted only on the board's own path, for the same screen key and the
    // requested format; an audio reference, for example, must carry format=audio.
    if (!ref || ref->path() != board_url.path() || publicCallQueryValue(*ref, u"ecran"_s) != screenKey()
        || publicCallQueryValue(*ref, u"format"_s) != format)
        return std::nullopt;
    // Resolved against the board URL, which keeps the base host.
    return board_url.resolved(*ref);
}

PublicCallOrder PublicCallOrder::fromJson(const QJsonObject &map, const QVTPublicCallScreen &screen)
{
    PublicCallOrder order;
    order.key = qvtString(map.value(u"key"_s));
    order.reference = qvtString(map.value(u"reference"_s));
    order.platform = qvtString(map.value(u"platform"_s));
    order.category = qvtString(map.value(u"category"_s));
    order.warmup = screen.resource(map.value(u"warmup"_s), u"warmup"_s);
    order.audio = screen.resource(map.value(u"audio"_s), u"audio"_s);
    return order;
}

PublicCallBoard PublicCallBoard::fromJson(const QJsonObject &map, const QVTPublicCallScreen &screen)
{
    const QJsonValue ok = map.value(u"ok"_s);
    // ok must be the boolean true; a missing ok, or the string "true", throws.
    if (!ok.isBool() || !ok.toBool())
        throw QVTFormatError("Invalid call board");
    PublicCallBoard board;
    board.prepa = publicCallOrders(map.value(u"prepa"_s), screen);
    board.ready = publicCallOrders(map.value(u"ready"_s), screen);
    const QJsonValue categories = map.value(u"display_categories"_s);
    // display_categories stays unset unless the field is an array, and non-string items are
    // skipped.
    if (categories.isArray()) {
        QSet<QString> set;
        for (const QJsonValue &item : categories.toArray()) {
            if (item.isString())
                set.insert(item.toString());
        }
        board.display_categories = set;
    }
    // Only #RRGGBB strings are kept; other theme entries are ignored.
    static const QRegularExpression colour(u"^#[0-9A-Fa-f]{6}$"_s);
    const QJsonObject theme = map.value(u"theme"_s).toObject();
    for (auto it = theme.begin(); it != theme.end(); ++it) {
        if (it.value().isString() && colour.match(it.value().toString()).hasMatch())
            board.theme.insert(it.key(), QColor::fromString(it.value().toString()));
    }
    board.logo = screen.resource(map.value(u"logo"_s), u"logo"_s);
    return board;
}

std::optional<std::chrono::microseconds> qvtPublicCallWavLength(const QByteArray &bytes)
{
    // A 44-byte canonical header plus at least one data byte is required.
    if (bytes.size() <= 44)
        return std::nullopt;
    const char *data = bytes.constData();
    // The RIFF, WAVE and data tags are checked at their canonical offsets, so a file with extra
    // chunks before data is refused.
    if (bytes.mid(0, 4) != "RIFF" || bytes.mid(8, 4) != "WAVE" || bytes.mid(36, 4) != "data")
        return std::nullopt;
    const quint32 byteRate = qFromLittleEndian<quint32>(data + 28);
    const quint32 dataSize = qFromLittleEndian<quint32>(data + 40);
    // A zero byte rate, or a data size larger than the bytes after the header, yields no length.
    if (byteRate == 0 || quint64(dataSize) > quint64(bytes.size() - 44))
        return std::nullopt;
    // Example: 88200 data bytes at a byte rate of 44100 give 2000000 microseconds; the product is
    // taken in 64 bits.
    return std::chrono::microseconds(qint64(quint64(dataSize) * 1000000ULL / byteRate));
}

QUrl qvtPublicCallVoiceUrl(const QUrl &audio)
{
    QUrl url = audio;
    QUrlQuery query(url);
    // Removing first means the URL ends up with exactly one voice=1, whatever it carried before.
    query.removeAllQueryItems(u"voice"_s);
    query.addQueryItem(u"voice"_s, u"1"_s);
    url.setQuery(query);
    return url;
}
