/*
 * Turns realtime texts into events. Raw texts become payload objects through a lenient JSON parse,
 * event-stream bodies fold into one event, and socket and watch messages are sorted by their type
 * field. These functions keep no state beyond static patterns.
 */
#include "realtime_parsing.h"

#include "json_coercion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

// The JSON value of a text, scalars included; none when it is not JSON.
std::optional<QJsonValue> parseJsonText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // QJsonDocument accepts only an object or array at the top level. A scalar text is therefore
    // retried inside brackets: "42" becomes [42] and yields 42.
    if (error.error == QJsonParseError::NoError)
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    // Requiring exactly one element rejects texts such as "1,2", which parse only once wrapped.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

} // namespace

int qvtClampRealtimeWait(int seconds)
{
    return qBound(5, seconds, 30);
}

QJsonObject realtimePayloadFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::optional<QJsonValue> value = parseJsonText(trimmed);
    if (!value)
        return QJsonObject{{QStringLiteral("raw"), trimmed}};
    // Valid JSON that is not an object, such as "true" or [1], gives an empty payload rather than
    // a raw one.
    return value->isObject() ? value->toObject() : QJsonObject();
}

std::optional<QVTRealtimeEvent> foldEventStream(const QString &body)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QLatin1String eventField("event:");
    static const QLatin1String dataField("data:");
    QString name = QStringLiteral("message");
    QStringList data;
    bool sawData = false;
    // Lines with neither prefix are ignored, and a later event: line replaces an earlier name.
    for (const QString &line : body.split(lineEnd)) {
        if (line.startsWith(eventField)) {
            name = line.mid(eventField.size()).trimmed();
        } else if (line.startsWith(dataField)) {
            data.append(line.mid(dataField.size()).trimmed());
            sawData = true;
        }
    }
    if (!sawData)
        return std::nullopt;
    return QVTRealtimeEvent{name, realtimePayloadFromText(data.join(u'\n'))};
}

std::optional<QVTRealtimeEvent> realtimeEventFromSocketText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QJsonObject map = realtimePayloadFromText(trimmed);
    // Matching here ignores surrounding spaces and case, whereas establishmentWatchSignals
    // compares the type exactly.
    QString type = qvtString(map.value(QLatin1String("type"))).trimmed().toLower();
    if (type.isEmpty() || type == u"connected")
        return std::nullopt;
    if (type == u"hello")
        type = QStringLiteral("snapshot");
    return QVTRealtimeEvent{type, map};
}

bool establishmentWatchSignals(const QString &text)
{
    const std::optional<QJsonValue> value = parseJsonText(text);
    if (!value || !value->isObject())
        return false; // not JSON: skipped; a non-object counts as {} (no type)
    const QJsonValue type = value->toObject().value(QLatin1String("type"));
    if (!type.isString())
        return false;
    const QString t = type.toString();
    // An exact match is required, so "Hello" or " hello" gives false.
    return t == u"connected" || t == u"hello" || t == u"orders_changed";
}
