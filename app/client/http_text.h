#pragma once

// Text and form helpers of the request pipeline: everything we send is
// sanitised here, and form and query bodies keep the caller's order.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

using QueryItems = QList<QPair<QString, QString>>;

// Lone UTF-16 surrogates become U+FFFD; pairs are kept. Same length.
QString sanitizeUtf16(const QString &text);
// A text the user typed, as sent: sanitised, then trimmed.
QString qvtTypedText(const QString &text);
// sanitizeUtf16 applied to every text inside a JSON value.
QJsonValue sanitizeForJson(const QJsonValue &value);
QJsonObject sanitizeForJson(const QJsonObject &object);

// application/x-www-form-urlencoded component: UTF-8 percent-encoding,
// space as "+", "+" as "%2B".
QString qvtFormComponent(const QString &text);
// key=value pairs joined with "&", each side sanitised then encoded, in order.
QString qvtEncodeQuery(const QueryItems &items);

// A map whatever the value: a map as it is, anything else empty.
QJsonObject asMap(const QJsonValue &value);

// Reply body bytes → text (malformed UTF-8 → U+FFFD) → JSON value: empty or
// blank → {}, not JSON → {"message": text}, otherwise the parsed value
// (objects, lists and scalars alike).
QString decodeBodyText(const QByteArray &bytes);
QJsonValue decodeReplyText(const QString &text);

// True for 127.0.0.0/8, ::1 and "localhost".
bool qvtIsLoopbackHost(const QString &host);
