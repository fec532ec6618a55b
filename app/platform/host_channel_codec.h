#pragma once

// The standard method codec spoken on the host's named channels. This one
// source is compiled into both the application library and the host program,
// so the two ends cannot drift apart.
//
// Values travel as QVariant:
//
// | wire type (tag)      | QVariant                        |
// |----------------------|---------------------------------|
// | null (0)             | invalid QVariant (or nullptr)   |
// | true (1), false (2)  | bool                            |
// | int32 (3), int64 (4) | qlonglong when decoded; any integer type encodes, as int32 when it fits |
// | large int (5)        | QString (its hex text); never written |
// | float64 (6)          | double (float encodes as double)|
// | string (7)           | QString (UTF-8 on the wire)     |
// | uint8 list (8)       | QByteArray ("typed byte data")  |
// | int32 list (9)       | QList<qint32>                   |
// | int64 list (10)      | QList<qint64>                   |
// | float64 list (11)    | QList<double>                   |
// | list (12)            | QVariantList (QStringList encodes as a list) |
// | map (13)             | QVariantMap when every key is a text, else QVTChannelMap |
// | float32 list (14)    | QList<float>                    |
//
// Sizes take one byte below 254, else 254 and a 16-bit size, or 255 and a
// 32-bit size; numbers are little-endian; a float64 and the elements of a
// typed list start at a multiple of their width from the start of the
// message.
//
// A method call is the method name (a string value) followed by its
// arguments (one value). A reply is an envelope: 0 and the result, or 1 and
// the error's code (string), message (string or null) and details (any);
// an empty reply means the channel has no handler for the method ("not
// implemented").

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// A map whose keys are not all texts, entries in wire order.
struct QVTChannelMap
{
    QList<QPair<QVariant, QVariant>> entries;
    bool operator==(const QVTChannelMap &other) const { return entries == other.entries; }
};
Q_DECLARE_METATYPE(QVTChannelMap)

struct QVTMethodCall
{
    QString method;
    QVariant arguments;
};

// A decoded reply of a channel.
struct QVTChannelReply
{
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant result;  // Success
    QString code;     // Error
    QVariant message; // Error: a QString or null
    QVariant details; // Error

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
    // The error message, or an empty text when it is null.
    QString messageText() const { return message.typeId() == QMetaType::QString ? message.toString() : QString(); }

    static QVTChannelReply success(const QVariant &result = {});
    static QVTChannelReply error(const QString &code, const QVariant &message = {}, const QVariant &details = {});
    static QVTChannelReply notImplemented() { return {}; }
};

// One value. Values of a type outside the table encode as null.
QByteArray qvtEncodeChannelValue(const QVariant &value);
// The whole message must be one value; nullopt when it is malformed.
std::optional<QVariant> qvtDecodeChannelValue(const QByteArray &message);

QByteArray qvtEncodeMethodCall(const QVTMethodCall &call);
// nullopt when the message is not a method call.
std::optional<QVTMethodCall> qvtDecodeMethodCall(const QByteArray &message);

QByteArray qvtEncodeSuccessEnvelope(const QVariant &result = {});
QByteArray qvtEncodeErrorEnvelope(const QString &code, const QVariant &message = {}, const QVariant &details = {});
// The reply of a channel as bytes: an envelope, or empty for not-implemented.
QByteArray qvtEncodeChannelReply(const QVTChannelReply &reply);
// An empty message is the not-implemented answer; nullopt when malformed.
std::optional<QVTChannelReply> qvtDecodeChannelReply(const QByteArray &message);
