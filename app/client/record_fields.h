#pragma once

// Field reading shared by the record readers (orders, catalogue, loyalty).
//
// A record reader walks its object once: each key is matched against the
// record's table of known keys and remembered, then fields are read from what
// was found. A reply of hundreds of orders is read in a small fraction of its
// JSON parse time this way; one lookup per field costs a binary search each.
//
// The readers give exactly the results of qvtString/qvtInt/qvtDouble/qvtBool
// (json_coercion.h); texts, the commonest case, are read in place without
// copying the JSON value first.

#include "json_coercion.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace recordfields {

using Key = QLatin1StringView;
// A value found in an object; the object's end() stands for a missing key.
using Found = QJsonObject::const_iterator;

// The keys a record reads; a key's slot is its position in the given list.
class KeyTable
{
public:
    KeyTable(std::initializer_list<Key> keys);
    qsizetype size() const { return m_sorted.size(); }
    // The slot of key, or -1. cursor carries the position between calls so
    // that keys met in sorted order (as QJsonObject keeps them) cost a step.
    int slotOf(QStringView key, qsizetype &cursor) const;
    // The slot of a UTF-8 key, or -1: one hashed probe, as the keys of
    // parsed bytes come in the document's order.
    int slotOfUtf8(std::string_view key) const;

private:
    struct Entry
    {
        Key key;
        int slot;
    };
    static quint32 hashOf(std::string_view key);
    QList<Entry> m_sorted;
    // Open addressing over the keys' hashes: index into m_sorted, or -1.
    QList<int> m_hashed;
    quint32 m_hashMask = 0;
};

// The text rules of the lenient readers, on text already in hand.
std::optional<qint64> wholeFromText(QStringView text);
std::optional<double> realFromText(QStringView text);
std::optional<bool> flagFromText(QStringView text);

// Readers of a found value (missing: end of its object).
QString text(Found v, Found end, const QString &fallback = {});
std::optional<qint64> tryWhole(Found v, Found end);
qint64 whole(Found v, Found end, qint64 fallback = 0);
std::optional<double> tryReal(Found v, Found end);
double real(Found v, Found end, double fallback = 0);
bool flag(Found v, Found end, bool fallback = false);

// What every field source reads alike on top of its own text, tryWhole and
// tryReal: the fallbacks, and "a, else b" (b is read only when a gives
// nothing usable).
template <typename Source>
class FieldReadings
{
public:
    template <typename Slot>
    QString textElse(Slot a, Slot b, const QString &fallback = {}) const
    {
        QString t = source().text(a);
        return t.isEmpty() ? source().text(b, fallback) : t;
    }
    template <typename Slot>
    std::optional<QString> textOrNone(Slot s) const
    {
        QString t = source().text(s);
        return t.isEmpty() ? std::nullopt : std::optional<QString>(std::move(t));
    }
    template <typename Slot>
    qint64 whole(Slot s, qint64 fallback = 0) const
    {
        return source().tryWhole(s).value_or(fallback);
    }
    template <typename Slot>
    qint64 wholeElse(Slot a, Slot b, qint64 fallback = 0) const
    {
        if (const auto n = source().tryWhole(a))
            return *n;
        return whole(b, fallback);
    }
    // a, else b, else c.
    template <typename Slot>
    qint64 wholeElse(Slot a, Slot b, Slot c) const
    {
        if (const auto n = source().tryWhole(a))
            return *n;
        return wholeElse(b, c);
    }
    template <typename Slot>
    double real(Slot s, double fallback = 0) const
    {
        return source().tryReal(s).value_or(fallback);
    }
    template <typename Slot>
    double realElse(Slot a, Slot b, double fallback = 0) const
    {
        if (const auto d = source().tryReal(a))
            return *d;
        return real(b, fallback);
    }

private:
    const Source &source() const { return static_cast<const Source &>(*this); }
};

// The values of one object for one record's keys, found in one pass.
template <int N>
class Fields : public FieldReadings<Fields<N>>
{
public:
    Fields(const QJsonObject &object, const KeyTable &table)
        : m_end(object.constEnd())
    {
        Q_ASSERT(table.size() == N);
        m_found.fill(m_end);
        qsizetype cursor = 0;
        for (auto it = object.constBegin(); it != m_end; ++it) {
            const int slot = table.slotOf(it.key(), cursor);
            if (slot >= 0)
                m_found[slot] = it;
        }
    }

    template <typename Slot>
    bool has(Slot s) const { return m_found[int(s)] != m_end; }
    template <typename Slot>
    Found at(Slot s) const { return m_found[int(s)]; }
    template <typename Slot>
    QJsonValue value(Slot s) const { return has(s) ? QJsonValue(*at(s)) : QJsonValue(QJsonValue::Undefined); }
    template <typename Slot>
    bool isArray(Slot s) const { return has(s) && at(s)->type() == QJsonValue::Array; }
    template <typename Slot>
    bool isObject(Slot s) const { return has(s) && at(s)->type() == QJsonValue::Object; }

    template <typename Slot>
    QString text(Slot s, const QString &fallback = {}) const
    {
        return recordfields::text(at(s), m_end, fallback);
    }
    template <typename Slot>
    std::optional<qint64> tryWhole(Slot s) const
    {
        return recordfields::tryWhole(at(s), m_end);
    }
    template <typename Slot>
    std::optional<double> tryReal(Slot s) const
    {
        return recordfields::tryReal(at(s), m_end);
    }
    template <typename Slot>
    bool flag(Slot s, bool fallback = false) const
    {
        return recordfields::flag(at(s), m_end, fallback);
    }
    // The elements that are maps, each read by T::fromApiJson, in order; not
    // a list: empty.
    template <typename T, typename Slot>
    QList<T> records(Slot s) const
    {
        return has(s) ? qvtRecordList<T>(*at(s)) : QList<T>();
    }
    // A map read by T::fromApiJson; anything else reads as an empty map.
    template <typename T, typename Slot>
    T record(Slot s) const
    {
        return T::fromApiJson(isObject(s) ? at(s)->toObject() : QJsonObject());
    }
    // Whole numbers above 0, first occurrence kept (qvtIntList).
    template <typename Slot>
    QList<qint64> intList(Slot s) const
    {
        return isArray(s) ? qvtIntList(*at(s)) : QList<qint64>();
    }

private:
    Found m_end;
    std::array<Found, N> m_found;
};

// What reads one record type from any field source: its keys (count and
// table(), declared with QVT_RECORD_KEYS) and a template read(fields). Specialised by the record
// readers that more than one source shares (record_readers.h).
template <typename T>
struct RecordReader;

// A record read from a decoded map through its reader.
template <typename T>
T readRecord(const QJsonObject &json)
{
    using R = RecordReader<T>;
    return R::read(Fields<R::count>(json, R::table()));
}

} // namespace recordfields

// Declares a record's keys once: an enum of slots (K::name) and its table.
// Keys are the backend's own names, each a valid identifier.
#define QVT_RECORD_KEY_SLOT(name) name,
#define QVT_RECORD_KEY_TEXT(name) QLatin1StringView(#name),
#define QVT_RECORD_KEYS(Name, LIST)                                                                \
    namespace Name {                                                                             \
    enum class K { LIST(QVT_RECORD_KEY_SLOT) Count };                                            \
    constexpr int count = int(K::Count);                                                         \
    inline const recordfields::KeyTable &table()                                                 \
    {                                                                                            \
        static const recordfields::KeyTable t{LIST(QVT_RECORD_KEY_TEXT)};                        \
        return t;                                                                                \
    }                                                                                            \
    using Fields = recordfields::Fields<count>;                                                  \
    }
