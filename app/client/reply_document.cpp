/*
 * Parses a reply body once with simdjson's DOM parser and serves its top-level map either as Qt
 * JSON values or as records read straight from the parsed elements. parse builds an Impl that
 * holds a parser (the static spare when one is waiting) and the root object; every accessor looks
 * keys up on that root. Record reading goes through ElementFields, which gathers one map's values
 * for a record's key table in one pass and hands them to RecordReader<T>::read, recursing for
 * nested maps and lists. While ordersResult or order runs, a ReplyTextCache is the current one and
 * shares the trimmed QString of repeated short strings; its keys point into the parser's buffers.
 * The spare parser and the current-cache pointer are plain statics with no locking.
 */
#include "reply_document.h"

#include "record_readers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVarLengthArray>

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cmath>

namespace recordfields {

namespace {

using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

// A string value without copying it to the heap when it is short ASCII (the
// numbers and flags sent as text).
template <typename Fn>
auto withText(std::string_view utf8, Fn &&fn)
{
    // An ASCII byte is one UTF-16 unit, so a short ASCII string widens byte for byte into the
    // stack buffer and keeps its length, e.g. "12.5" gives four units.
    constexpr size_t kShort = 64;
    if (utf8.size() <= kShort) {
        char16_t buffer[kShort];
        bool ascii = true;
        for (size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // The first byte at or above 0x80 abandons the stack copy; the partly filled buffer is
            // ignored and the heap path below decodes the whole string.
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            buffer[i] = c;
        }
        if (ascii)
            return fn(QStringView(buffer, qsizetype(utf8.size())));
    }
    // The view handed to fn points into this local QString, so fn must not keep it after it
    // returns.
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return fn(QStringView(text));
}

QJsonValue toJsonValue(Element e)
{
    switch (e.type()) {
    case ElementType::ARRAY: {
        QJsonArray array;
        const simdjson::dom::array children = e.get_array().value_unsafe();
        for (Element child : children)
            array.append(toJsonValue(child));
        return array;
    }
    case ElementType::OBJECT: {
        QJsonObject object;
        const simdjson::dom::object fields = e.get_object().value_unsafe();
        // QJsonObject::insert replaces, so with a repeated key the later value wins.
        for (const auto field : fields)
            object.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), toJsonValue(field.value));
        return object;
    }
    // Integers that fit in 64 bits signed stay whole; larger unsigned ones become doubles and lose
    // precision past 2^53.
    case ElementType::INT64:
        return qint64(e.get_int64().value_unsafe());
    case ElementType::UINT64:
        return double(e.get_uint64().value_unsafe());
    case ElementType::DOUBLE:
        return e.get_double().value_unsafe();
    case ElementType::STRING: {
        const std::string_view s = e.get_string().value_unsafe();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case ElementType::BOOL:
        return e.get_bool().value_unsafe();
    case ElementType::NULL_VALUE:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// The short texts of one document read into records, by their bytes: the
// values a list repeats (names, modes, types, options, picture addresses)
// are made once and shared by every record that has them. Direct-mapped: a
// text met again after another took its slot is made again. Only while
// records are read from one document (its bytes stay put meanwhile).
class ReplyTextCache
{
public:
    static constexpr size_t kMaxBytes = 64;

    // Each cache pushes itself as the current one and the destructor restores the previous one, so
    // caches must end in reverse order of creation; copies are deleted because they would restore
    // the pointer twice.
    ReplyTextCache()
        : m_previous(current())
    {
        current() = this;
    }
    ~ReplyTextCache() { current() = m_previous; }
    ReplyTextCache(const ReplyTextCache &) = delete;
    ReplyTextCache &operator=(const ReplyTextCache &) = delete;

    // One pointer for the whole process, not one per thread.
    static ReplyTextCache *&current()
    {
        static ReplyTextCache *active = nullptr;
        return active;
    }

    // The trimmed text of the bytes.
    QString text(std::string_view utf8)
    {
        // 32-bit FNV-1a over the bytes; the slot is the low ten bits, since kSlots is 1024.
        quint32 h = 2166136261u; // FNV-1a
        for (const char c : utf8) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        Slot &slot = m_slots[h & (kSlots - 1)];
        // The key comparison is by bytes, so a different text landing in the same slot replaces it
        // rather than being returned.
        if (slot.used && slot.key == utf8)
            return slot.text;
        slot.key = utf8;
        // The stored text is trimmed, so " A" and "A" fill different slots but both yield "A".
        slot.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed();
        slot.used = true;
        return slot.text;
    }

private:
    static constexpr size_t kSlots = 1024;
    ReplyTextCache *m_previous;
    struct Slot
    {
        std::string_view key;
        QString text;
        bool used = false;
    };
    // The slot array is tens of kilobytes; the callers below create the cache with make_unique,
    // keeping it off the stack.
    std::array<Slot, kSlots> m_slots;
};

// The lenient readers on a parsed element (see json_coercion.h).
QString textOf(Element e, const QString &fallback)
{
    // Strings of at most kMaxBytes use the current cache when one exists. Numbers and booleans
    // always give their text and never the fallback; null gives the fallback; a string that trims
    // to empty, such as "   ", also gives the fallback.
    QString t;
    switch (e.type()) {
    case ElementType::STRING: {
        const std::string_view s = e.get_string().value_unsafe();
        if (ReplyTextCache *cache = ReplyTextCache::current(); cache && s.size() <= ReplyTextCache::kMaxBytes)
            t = cache->text(s);
        else
            t = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
        break;
    }
    case ElementType::INT64:
        return QString::number(e.get_int64().value_unsafe());
    case ElementType::UINT64:
        return QString::number(e.get_uint64().value_unsafe());
    case ElementType::DOUBLE:
        return qvtRealText(e.get_double().value_unsafe());
    case ElementType::BOOL:
        return e.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case ElementType::NULL_VALUE:
        return fallback;
    case ElementType::ARRAY:
    case ElementType::OBJECT:
        t = qvtTextForm(toJsonValue(e)).trimmed();
        break;
    }
    return t.isEmpty() ? fallback : t;
}

// Doubles are truncated toward zero (12.9 gives 12, -3.7 gives -3). The 9.2e18 bound keeps the
// cast inside qint64's range, and NaN or infinity is rejected.
std::optional<qint64> wholeOf(Element e)
{
    switch (e.type()) {
    case ElementType::INT64:
        return e.get_int64().value_unsafe();
    case ElementType::DOUBLE: {
        const double d = std::trunc(e.get_double().value_unsafe());
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    case ElementType::STRING:
        return withText(e.get_string().value_unsafe(), [](QStringView t) { return wholeFromText(t); });
    default: // beyond 64 bits, booleans, nothing, lists and maps
        return std::nullopt;
    }
}

std::optional<double> realOf(Element e)
{
    switch (e.type()) {
    case ElementType::INT64:
        return double(e.get_int64().value_unsafe());
    case ElementType::UINT64:
        return double(e.get_uint64().value_unsafe());
    case ElementType::DOUBLE:
        return e.get_double().value_unsafe();
    case ElementType::STRING:
        return withText(e.get_string().value_unsafe(), [](QStringView t) { return realFromText(t); });
    default:
        return std::nullopt;
    }
}

// Any nonzero integer is true (2 gives true, 0 false); numbers too big for signed 64 bits are
// always true.
bool flagOf(Element e, bool fallback)
{
    switch (e.type()) {
    case ElementType::BOOL:
        return e.get_bool().value_unsafe();
    case ElementType::INT64:
        return e.get_int64().value_unsafe() != 0;
    case ElementType::UINT64:
        return true; // beyond 64 bits signed, so not 0
    case ElementType::STRING:
        return withText(e.get_string().value_unsafe(),
                        [fallback](QStringView t) { return flagFromText(t).value_or(fallback); });
    default: // a real number's text always has a point or an exponent
        return fallback;
    }
}

} // namespace

// The values of one parsed map for one record's keys, found in one pass; the
// same reading interface as Fields.
template <int N>
class ElementFields : public FieldReadings<ElementFields<N>>
{
public:
    // With nothing present, every reader returns its fallback; record() uses this for a missing
    // nested map.
    ElementFields() = default;
    // slotOfUtf8 gives a negative slot for keys the record does not read; a repeated key
    // overwrites the slot, so the later value wins.
    ElementFields(simdjson::dom::object object, const KeyTable &table)
    {
        for (const auto field : object) {
            const int slot = table.slotOfUtf8(field.key);
            if (slot >= 0) {
                m_found[size_t(slot)] = field.value;
                m_present.set(size_t(slot));
            }
        }
    }

    template <typename Slot>
    bool has(Slot s) const { return m_present.test(size_t(s)); }
    template <typename Slot>
    bool isArray(Slot s) const { return has(s) && at(s).type() == ElementType::ARRAY; }
    template <typename Slot>
    bool isObject(Slot s) const { return has(s) && at(s).type() == ElementType::OBJECT; }

    template <typename Slot>
    QString text(Slot s, const QString &fallback = {}) const
    {
        return has(s) ? textOf(at(s), fallback) : fallback;
    }
    template <typename Slot>
    std::optional<qint64> tryWhole(Slot s) const
    {
        return has(s) ? wholeOf(at(s)) : std::nullopt;
    }
    template <typename Slot>
    std::optional<double> tryReal(Slot s) const
    {
        return has(s) ? realOf(at(s)) : std::nullopt;
    }
    template <typename Slot>
    bool flag(Slot s, bool fallback = false) const
    {
        return has(s) ? flagOf(at(s), fallback) : fallback;
    }
    // Entries that are not maps are skipped, so the list can be shorter than the array it reserved
    // for.
    template <typename T, typename Slot>
    QList<T> records(Slot s) const
    {
        QList<T> out;
        if (!isArray(s))
            return out;
        const simdjson::dom::array array = at(s).get_array().value_unsafe();
        out.reserve(qsizetype(array.size()));
        for (Element e : array) {
            if (e.type() == ElementType::OBJECT)
                out.append(readElement<T>(e.get_object().value_unsafe()));
        }
        return out;
    }
    // A missing or non-map value yields the record read from empty fields, the same as a map
    // holding none of its keys.
    template <typename T, typename Slot>
    T record(Slot s) const
    {
        using R = RecordReader<T>;
        if (isObject(s))
            return readElement<T>(at(s).get_object().value_unsafe());
        return R::read(ElementFields<R::count>());
    }
    // Unreadable entries become 0 and are dropped with zero and negatives; repeats keep their
    // first place. Example: [3, 0, -1, 5, 3, 2.7] gives [3, 5, 2].
    template <typename Slot>
    QList<qint64> intList(Slot s) const
    {
        QList<qint64> out;
        if (!isArray(s))
            return out;
        const simdjson::dom::array array = at(s).get_array().value_unsafe();
        for (Element e : array) {
            const qint64 n = wholeOf(e).value_or(0);
            // contains scans the list, so this is quadratic in the list's length.
            if (n > 0 && !out.contains(n))
                out.append(n);
        }
        return out;
    }

    // The slot count N of the fields built here is R::count, whatever N the calling class has.
    template <typename T>
    static T readElement(simdjson::dom::object object)
    {
        using R = RecordReader<T>;
        return R::read(ElementFields<R::count>(object, R::table()));
    }

private:
    template <typename Slot>
    Element at(Slot s) const { return m_found[size_t(s)]; }

    std::array<Element, size_t(N)> m_found{};
    std::bitset<size_t(N)> m_present;
};

} // namespace recordfields

namespace {

// The parser of the last document that went, kept for the next reply: its
// buffers are already the size of a big reply. Documents live on the one UI
// thread.
std::unique_ptr<simdjson::dom::parser> &replyDocSpareParser()
{
    static std::unique_ptr<simdjson::dom::parser> spare;
    return spare;
}

// A parser grown past this by a larger reply is freed with its document instead of becoming the
// spare.
constexpr size_t kReplyDocKeptCapacity = 16 * 1024 * 1024;

} // namespace

struct QVTReplyDocument::Impl
{
    // Taking the spare empties the static, so two live documents never share a parser; the second
    // one gets a new parser.
    Impl()
        : parser(std::move(replyDocSpareParser()))
    {
        if (!parser)
            parser = std::make_unique<simdjson::dom::parser>();
    }
    ~Impl()
    {
        // A parser kept here replaces, and so frees, any spare already waiting.
        if (parser->capacity() <= kReplyDocKeptCapacity)
            replyDocSpareParser() = std::move(parser);
    }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    std::unique_ptr<simdjson::dom::parser> parser;
    // A view into the parser's buffers, valid only while this Impl and its parser live.
    simdjson::dom::object root;
};

QVTReplyDocument::QVTReplyDocument(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}

QVTReplyDocument::~QVTReplyDocument() = default;

std::shared_ptr<const QVTReplyDocument> QVTReplyDocument::parse(const QByteArray &bytes)
{
    // Empty input returns before any parser is taken or created.
    if (bytes.isEmpty())
        return nullptr;
    auto impl = std::make_unique<Impl>();
    simdjson::dom::element root;
    if (impl->parser->parse(bytes.constData(), size_t(bytes.size())).get(root) != simdjson::SUCCESS)
        return nullptr;
    // A top-level array or scalar is rejected like a parse failure; in both cases impl is
    // destroyed and its parser may become the spare.
    if (root.get_object().get(impl->root) != simdjson::SUCCESS)
        return nullptr;
    // The constructor is private, so the document is created with new rather than make_shared.
    return std::shared_ptr<const QVTReplyDocument>(new QVTReplyDocument(std::move(impl)));
}

bool QVTReplyDocument::refused() const
{
    simdjson::dom::element ok;
    if (d->root.at_key("ok").get(ok) != simdjson::SUCCESS)
        return false;
    // Only the boolean false counts: "ok": 0 or "ok": "false" is not refused.
    return ok.is_bool() && !ok.get_bool().value_unsafe();
}

QString QVTReplyDocument::text(QLatin1StringView key, const QString &fallback) const
{
    simdjson::dom::element value;
    if (d->root.at_key(std::string_view(key.data(), size_t(key.size()))).get(value) != simdjson::SUCCESS)
        return fallback;
    return recordfields::textOf(value, fallback);
}

// A key present with null gives Null; a missing key gives Undefined.
QJsonValue QVTReplyDocument::value(QLatin1StringView key) const
{
    simdjson::dom::element value;
    if (d->root.at_key(std::string_view(key.data(), size_t(key.size()))).get(value) != simdjson::SUCCESS)
        return QJsonValue(QJsonValue::Undefined);
    return recordfields::toJsonValue(value);
}

// A repeated key keeps its later value, and the Qt map sorts the keys.
QJsonObject QVTReplyDocument::object() const
{
    QJsonObject map;
    for (const auto field : d->root)
        map.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), recordfields::toJsonValue(field.value));
    return map;
}

QList<QPair<QString, QJsonValue>> QVTReplyDocument::fieldsInOrder(QLatin1StringView key) const
{
    QList<QPair<QString, QJsonValue>> fields;
    simdjson::dom::object map;
    if (d->root.at_key(std::string_view(key.data(), size_t(key.size()))).get_object().get(map) != simdjson::SUCCESS)
        return fields;
    // Repeated keys each appear here, in reply order.
    for (const auto field : map)
        fields.append({QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                       recordfields::toJsonValue(field.value)});
    return fields;
}

QList<QJsonObject> QVTReplyDocument::orderMaps(std::initializer_list<QLatin1StringView> keys) const
{
    QList<QJsonObject> maps;
    simdjson::dom::array orders;
    // When "orders" is missing or not an array, the result is empty.
    if (d->root.at_key("orders").get_array().get(orders) != simdjson::SUCCESS)
        return maps;
    for (simdjson::dom::element order : orders) {
        simdjson::dom::object fields;
        // Entries that are not maps are skipped, so the result can be shorter than the list; a
        // requested key an order lacks is simply absent from its map.
        if (order.get_object().get(fields) != simdjson::SUCCESS)
            continue;
        QJsonObject map;
        for (const QLatin1StringView key : keys) {
            simdjson::dom::element value;
            if (fields.at_key(std::string_view(key.data(), size_t(key.size()))).get(value) == simdjson::SUCCESS)
                map.insert(key, recordfields::toJsonValue(value));
        }
        maps.append(map);
    }
    return maps;
}

QVTOrdersResult QVTReplyDocument::ordersResult() const
{
    // The cache lives until the function ends, after the record is built, so every string read for
    // the result can use it.
    const auto texts = std::make_unique<recordfields::ReplyTextCache>();
    return recordfields::ElementFields<1>::readElement<QVTOrdersResult>(d->root);
}

// A missing or non-map "order" gives the record read from empty fields, every field at its
// fallback.
Order QVTReplyDocument::order() const
{
    const auto texts = std::make_unique<recordfields::ReplyTextCache>();
    simdjson::dom::element value;
    if (d->root.at_key("order").get(value) == simdjson::SUCCESS && value.is_object())
        return recordfields::ElementFields<1>::readElement<Order>(value.get_object().value_unsafe());
    using R = recordfields::RecordReader<Order>;
    return R::read(recordfields::ElementFields<R::count>());
}
