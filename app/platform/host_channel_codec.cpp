/*
 * Encodes and decodes the binary messages of the host channels. Each value starts with a tag byte,
 * numbers are little-endian, sizes take one, three or five bytes, and fixed-width numbers are
 * aligned from the start of the message. Writer appends a QVariant's encoding to its bytes. Reader
 * walks a message once, sets a failed flag on the first bad read and then yields empty values, so
 * callers read everything and check failed() and atEnd() at the end. Replies start with an
 * envelope byte: 0 is followed by the result, 1 by code, message and details.
 */
#include "host_channel_codec.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantMap>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Wire tags of the value kinds; every encoded value begins with one of these bytes.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagLargeInt = 5,
    TagFloat64 = 6,
    TagString = 7,
    TagUint8List = 8,
    TagInt32List = 9,
    TagInt64List = 10,
    TagFloat64List = 11,
    TagList = 12,
    TagMap = 13,
    TagFloat32List = 14,
};

// Nesting deeper than this is refused when reading, so a hostile message
// cannot exhaust the stack.
constexpr int kMaxDepth = 256;

class Writer
{
public:
    QByteArray bytes;

    void byte(quint8 b) { bytes.append(char(b)); }

    template<typename T>
    void number(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        bytes.append(raw, sizeof(T));
    }

    // Sizes below 254 take one byte; 254 announces a 16-bit size and 255 a 32-bit one. Example:
    // 300 is written as 254, 0x2C, 0x01.
    void size(qsizetype n)
    {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            number<quint16>(quint16(n));
        } else {
            byte(255);
            number<quint32>(quint32(n));
        }
    }

    // Pads with zeros so the next number starts at a multiple of width, counted from the start of
    // the message. Example: after 5 bytes, width 8 adds 3 zero bytes.
    void align(int width)
    {
        const qsizetype mod = bytes.size() % width;
        if (mod)
            bytes.append(QByteArray(width - mod, '\0'));
    }

    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        byte(TagString);
        size(utf8.size());
        bytes.append(utf8);
    }

    template<typename T>
    void typedList(quint8 tag, const QList<T> &list)
    {
        byte(tag);
        size(list.size());
        // The padding follows the size, so it depends on where the list lands in the message;
        // Reader::typedList skips the same amount.
        align(sizeof(T));
        for (const T &v : list)
            number<T>(v);
    }

    // Uses the narrower tag when the value fits: Int32 for the 32-bit range, Int64 otherwise.
    void integer(qint64 v)
    {
        if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            byte(TagInt32);
            number<qint32>(qint32(v));
        } else {
            byte(TagInt64);
            number<qint64>(v);
        }
    }

    void value(const QVariant &v)
    {
        // The switch covers Qt's built-in types; typed lists and QVTChannelMap are matched by
        // their runtime type id afterwards.
        const int type = v.typeId();
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            byte(TagNull);
            return;
        case QMetaType::Bool:
            byte(v.toBool() ? TagTrue : TagFalse);
            return;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
        case QMetaType::UChar:
            integer(v.toLongLong());
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            // Unsigned values above the qint64 maximum have no tag here and become null.
            if (u > qulonglong(std::numeric_limits<qint64>::max())) {
                byte(TagNull); // beyond what the codec carries
                return;
            }
            integer(qint64(u));
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // The tag byte comes before the padding: a double starting at offset 0 is written as
            // the tag, 7 zero bytes, then its 8 bytes.
            byte(TagFloat64);
            align(8);
            number<double>(v.toDouble());
            return;
        case QMetaType::QString:
            text(v.toString());
            return;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            byte(TagUint8List);
            size(b.size());
            bytes.append(b);
            return;
        }
        case QMetaType::QVariantList:
        // A QStringList converts to a list of strings and is written like any other list.
        case QMetaType::QStringList: {
            const QVariantList list = v.toList();
            byte(TagList);
            size(list.size());
            for (const QVariant &item : list)
                value(item);
            return;
        }
        // Keys are written as strings; a QVariantMap goes out in key order, a QVariantHash in its
        // iteration order.
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap();
            byte(TagMap);
            size(map.size());
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                text(it.key());
                value(it.value());
            }
            return;
        }
        case QMetaType::QVariantHash: {
            const QVariantHash map = v.toHash();
            byte(TagMap);
            size(map.size());
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                text(it.key());
                value(it.value());
            }
            return;
        }
        default:
            break;
        }
        if (type == QMetaType::fromType<QList<qint32>>().id()) {
            typedList<qint32>(TagInt32List, v.value<QList<qint32>>());
        } else if (type == QMetaType::fromType<QList<qint64>>().id()) {
            typedList<qint64>(TagInt64List, v.value<QList<qint64>>());
        } else if (type == QMetaType::fromType<QList<double>>().id()) {
            typedList<double>(TagFloat64List, v.value<QList<double>>());
        } else if (type == QMetaType::fromType<QList<float>>().id()) {
            typedList<float>(TagFloat32List, v.value<QList<float>>());
        } else if (type == QMetaType::fromType<QVTChannelMap>().id()) {
            const auto map = v.value<QVTChannelMap>();
            byte(TagMap);
            size(map.entries.size());
            for (const auto &[key, item] : map.entries) {
                value(key);
                value(item);
            }
        } else {
            // Any other type is sent as null rather than failing the message.
            byte(TagNull);
        }
    }
};

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    bool atEnd() const { return m_pos == m_bytes.size(); }
    bool failed() const { return m_failed; }

    // Hands out the next n bytes and advances. Once any read fails, every later one fails too, so
    // callers check failed() once after a whole sequence.
    bool take(qsizetype n, const char **out)
    {
        if (m_failed || n < 0 || m_bytes.size() - m_pos < n) {
            m_failed = true;
            return false;
        }
        *out = m_bytes.constData() + m_pos;
        m_pos += n;
        return true;
    }

    template<typename T>
    T number()
    {
        const char *raw = nullptr;
        if (!take(sizeof(T), &raw))
            return T{};
        return qFromLittleEndian<T>(raw);
    }

    quint8 byte() { return number<quint8>(); }

    // Mirrors Writer::size; a short read returns 0 and sets the failed flag.
    qsizetype size()
    {
        const quint8 b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return number<quint16>();
        return qsizetype(number<quint32>());
    }

    // Skips the padding Writer::align adds. Alignment is relative to the start of the message, so
    // a message must be decoded from its first byte.
    void align(int width)
    {
        const qsizetype mod = m_pos % width;
        if (mod) {
            const char *pad = nullptr;
            take(width - mod, &pad);
        }
    }

    QString text(qsizetype n)
    {
        const char *raw = nullptr;
        if (!take(n, &raw))
            return {};
        return QString::fromUtf8(raw, n);
    }

    template<typename T>
    QVariant typedList()
    {
        const qsizetype n = size();
        align(sizeof(T));
        const char *raw = nullptr;
        // The count is checked against the bytes left before multiplying, so a huge size can
        // neither overflow n * sizeof(T) nor reserve a huge list. Example: 1000 int64 values with
        // 64 bytes left fail at once.
        if (m_failed || n > (m_bytes.size() - m_pos) / qsizetype(sizeof(T)) || !take(n * qsizetype(sizeof(T)), &raw))
            return fail();
        QList<T> list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            list.append(qFromLittleEndian<T>(raw + i * sizeof(T)));
        return QVariant::fromValue(list);
    }

    QVariant value(int depth = 0)
    {
        // Each list or map level adds one to depth, so nesting past kMaxDepth fails the message
        // instead of recursing further.
        if (depth > kMaxDepth)
            return fail();
        const quint8 tag = byte();
        if (m_failed)
            return {};
        switch (tag) {
        case TagNull:
            return {};
        case TagTrue:
            return true;
        case TagFalse:
            return false;
        case TagInt32:
            return qlonglong(number<qint32>());
        case TagInt64:
            return qlonglong(number<qint64>());
        // A large integer arrives as text and is returned as a QString.
        case TagLargeInt:
        case TagString:
            return text(size());
        case TagFloat64:
            align(8);
            return number<double>();
        case TagUint8List: {
            const qsizetype n = size();
            const char *raw = nullptr;
            if (!take(n, &raw))
                return {};
            return QByteArray(raw, n);
        }
        case TagInt32List:
            return typedList<qint32>();
        case TagInt64List:
            return typedList<qint64>();
        case TagFloat64List:
            return typedList<double>();
        case TagFloat32List:
            return typedList<float>();
        case TagList: {
            const qsizetype n = size();
            // Every element takes at least one byte: refuse sizes the message cannot hold.
            if (m_failed || n > m_bytes.size() - m_pos)
                return fail();
            QVariantList list;
            list.reserve(n);
            // The loop stops at the first failure; the partial list is returned, but the failed
            // flag makes the callers reject the message.
            for (qsizetype i = 0; i < n && !m_failed; ++i)
                list.append(value(depth + 1));
            return list;
        }
        case TagMap: {
            const qsizetype n = size();
            // Each entry needs at least a key byte and a value byte, hence the limit of half the
            // bytes left.
            if (m_failed || n > (m_bytes.size() - m_pos) / 2)
                return fail();
            QVTChannelMap entries;
            bool allText = true;
            for (qsizetype i = 0; i < n && !m_failed; ++i) {
                QVariant key = value(depth + 1);
                QVariant item = value(depth + 1);
                // Keys of any type are kept in order. Only when every key is a string does the
                // result become a QVariantMap, which sorts the keys and keeps the last value of a
                // duplicate key.
                allText = allText && key.typeId() == QMetaType::QString;
                entries.entries.append({std::move(key), std::move(item)});
            }
            if (!allText)
                return QVariant::fromValue(entries);
            QVariantMap map;
            for (const auto &[key, item] : entries.entries)
                map.insert(key.toString(), item);
            return map;
        }
        default:
            return fail();
        }
    }

private:
    QVariant fail()
    {
        m_failed = true;
        return {};
    }

    // Held by reference, so the message must outlive the Reader.
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

} // namespace

QVTChannelReply QVTChannelReply::success(const QVariant &result)
{
    QVTChannelReply reply;
    reply.kind = Kind::Success;
    reply.result = result;
    return reply;
}

QVTChannelReply QVTChannelReply::error(const QString &code, const QVariant &message, const QVariant &details)
{
    QVTChannelReply reply;
    reply.kind = Kind::Error;
    reply.code = code;
    reply.message = message;
    reply.details = details;
    return reply;
}

QByteArray qvtEncodeChannelValue(const QVariant &value)
{
    Writer w;
    w.value(value);
    return w.bytes;
}

std::optional<QVariant> qvtDecodeChannelValue(const QByteArray &message)
{
    Reader r(message);
    QVariant v = r.value();
    // Bytes left over after the single value also fail the decode.
    if (r.failed() || !r.atEnd())
        return std::nullopt;
    return v;
}

QByteArray qvtEncodeMethodCall(const QVTMethodCall &call)
{
    Writer w;
    w.text(call.method);
    w.value(call.arguments);
    return w.bytes;
}

std::optional<QVTMethodCall> qvtDecodeMethodCall(const QByteArray &message)
{
    Reader r(message);
    const QVariant method = r.value();
    QVariant arguments = r.value();
    // A call is exactly a string method name followed by one arguments value, with nothing after.
    if (r.failed() || !r.atEnd() || method.typeId() != QMetaType::QString)
        return std::nullopt;
    return QVTMethodCall{method.toString(), std::move(arguments)};
}

QByteArray qvtEncodeSuccessEnvelope(const QVariant &result)
{
    Writer w;
    w.byte(0);
    w.value(result);
    return w.bytes;
}

QByteArray qvtEncodeErrorEnvelope(const QString &code, const QVariant &message, const QVariant &details)
{
    Writer w;
    w.byte(1);
    w.text(code);
    // A message that is not a string is sent as null.
    if (message.typeId() == QMetaType::QString)
        w.text(message.toString());
    else
        w.byte(TagNull);
    w.value(details);
    return w.bytes;
}

QByteArray qvtEncodeChannelReply(const QVTChannelReply &reply)
{
    switch (reply.kind) {
    case QVTChannelReply::Kind::Success:
        return qvtEncodeSuccessEnvelope(reply.result);
    case QVTChannelReply::Kind::Error:
        return qvtEncodeErrorEnvelope(reply.code, reply.message, reply.details);
    case QVTChannelReply::Kind::NotImplemented:
        break;
    }
    // Not implemented is sent as no bytes at all, which qvtDecodeChannelReply turns back into
    // notImplemented.
    return {};
}

std::optional<QVTChannelReply> qvtDecodeChannelReply(const QByteArray &message)
{
    if (message.isEmpty())
        return QVTChannelReply::notImplemented();
    Reader r(message);
    const quint8 kind = r.byte();
    if (kind == 0) {
        QVariant result = r.value();
        if (r.failed() || !r.atEnd())
            return std::nullopt;
        return QVTChannelReply::success(result);
    }
    // Any envelope byte other than 0 or 1 rejects the message.
    if (kind != 1)
        return std::nullopt;
    const QVariant code = r.value();
    const QVariant text = r.value();
    const QVariant details = r.value();
    // Some peers add a stack trace (a text or null) after the details.
    if (!r.failed() && !r.atEnd()) {
        const QVariant trace = r.value();
        // The trailing trace must be text or null; it is read and then dropped.
        if (trace.isValid() && trace.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    // The code must be a string and the message a string or null; details may be any value.
    if (r.failed() || !r.atEnd() || code.typeId() != QMetaType::QString
        || (text.isValid() && text.typeId() != QMetaType::QString))
        return std::nullopt;
    return QVTChannelReply::error(code.toString(), text, details);
}
