/*
 * Cleans text before it is sent and decodes reply bodies. Outgoing strings pass through
 * sanitizeUtf16, which sanitizeForJson applies recursively to JSON and qvtEncodeQuery applies to
 * form pairs before qvtFormComponent encodes them. Reply bytes go through decodeBodyText and then
 * decodeReplyText, which always yields a JSON value and never fails. qvtIsLoopbackHost decides
 * which hosts count as this machine.
 */
#include "http_text.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QString sanitizeUtf16(const QString &text)
{
    // Works on a copy and only overwrites single units, so the length never changes: "a", U+D800,
    // "b" becomes "a", U+FFFD, "b".
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = out.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            // A high surrogate counts as paired only when a low one follows it; the skip keeps
            // that low unit from being replaced on the next pass.
            if (i + 1 < n && QChar::isLowSurrogate(out.at(i + 1).unicode())) {
                ++i; // a well-formed pair
                continue;
            }
            out[i] = QChar(QChar::ReplacementCharacter);
        } else if (QChar::isLowSurrogate(unit)) {
            out[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

QJsonObject sanitizeForJson(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), sanitizeForJson(it.value()));
    return out;
}

QString qvtTypedText(const QString &text)
{
    return sanitizeUtf16(text).trimmed();
}

QJsonValue sanitizeForJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return sanitizeUtf16(value.toString());
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(sanitizeForJson(v));
        return out;
    }
    case QJsonValue::Object:
        return sanitizeForJson(value.toObject());
    default:
        return value;
    }
}

QString qvtFormComponent(const QString &text)
{
    // Unreserved characters stay; space becomes "+", everything else %XX.
    const QByteArray encoded = text.toUtf8().toPercentEncoding(QByteArrayLiteral(" "), QByteArray(), '%');
    QByteArray out;
    out.reserve(encoded.size());
    for (char c : encoded)
        out.append(c == ' ' ? '+' : c);
    return QString::fromLatin1(out);
}

QString qvtEncodeQuery(const QueryItems &items)
{
    QString out;
    for (const auto &[key, value] : items) {
        if (!out.isEmpty())
            out += u'&';
        out += qvtFormComponent(sanitizeUtf16(key)) + u'=' + qvtFormComponent(sanitizeUtf16(value));
    }
    return out;
}

QJsonObject asMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QString decodeBodyText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    return QString::fromUtf8(bytes); // malformed sequences become U+FFFD
}

QJsonValue decodeReplyText(const QString &text)
{
    // Blank text is treated as an empty object, never as a parse error.
    if (text.trimmed().isEmpty())
        return QJsonObject();
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return doc.object();
        return doc.array();
    }
    // A lone scalar ("12", "\"ok\"", "true") is JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QJsonObject{{QStringLiteral("message"), text}};
}

bool qvtIsLoopbackHost(const QString &host)
{
    // Lower-casing lets "LOCALHOST" match.
    const QString h = host.trimmed().toLower();
    if (h == u"localhost")
        return true;
    QHostAddress address;
    // Bracketed IPv6 hosts such as "[::1]" have their brackets stripped before parsing. Any text
    // that is not an address, other than localhost, is not loopback.
    if (!address.setAddress(h.startsWith(u'[') ? h.mid(1, h.size() - 2) : h))
        return false;
    return address.isLoopback();
}
