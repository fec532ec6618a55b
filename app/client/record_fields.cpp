#include "record_fields.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace recordfields {

KeyTable::KeyTable(std::initializer_list<Key> keys)
{
    int slot = 0;
    for (Key key : keys)
        m_sorted.append({key, slot++});
    // Latin-1 keys compare by code unit, as compareKey() does.
    std::sort(m_sorted.begin(), m_sorted.end(), [](const Entry &a, const Entry &b) { return a.key.compare(b.key) < 0; });
    quint32 buckets = 8;
    while (buckets < quint32(m_sorted.size()) * 4)
        buckets *= 2;
    m_hashMask = buckets - 1;
    m_hashed.fill(-1, qsizetype(buckets));
    for (qsizetype i = 0; i < m_sorted.size(); ++i) {
        quint32 at = hashOf(std::string_view(m_sorted.at(i).key.data(), size_t(m_sorted.at(i).key.size()))) & m_hashMask;
        while (m_hashed.at(at) >= 0)
            at = (at + 1) & m_hashMask;
        m_hashed[at] = int(i);
    }
}

quint32 KeyTable::hashOf(std::string_view key)
{
    quint32 h = 2166136261u; // FNV-1a
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

namespace {

// Code-unit order of a key against a table key (the order the table is
// sorted in): negative, 0 or positive.
inline int compareKey(QStringView key, Key entry)
{
    const qsizetype n = std::min(key.size(), entry.size());
    const char16_t *a = key.utf16();
    const uchar *b = reinterpret_cast<const uchar *>(entry.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return key.size() == entry.size() ? 0 : (key.size() < entry.size() ? -1 : 1);
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain forms the backend sends ("12", "-3", "12.50", "12,5"), read
// exactly: at most 15 digits make a mantissa that a double holds exactly, and
// one division by an exact power of ten rounds once, as a full parse would.
// Anything else (exponent, "+", several separators, more digits) → nothing.
std::optional<double> plainDecimal(QStringView t)
{
    qsizetype i = 0;
    const bool negative = t.front() == u'-';
    if (negative)
        ++i;
    quint64 mantissa = 0;
    int digits = 0;
    int intDigits = 0;
    int fracDigits = 0;
    bool separator = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            mantissa = mantissa * 10 + (c - u'0');
            if (++digits > 15)
                return std::nullopt;
            (separator ? fracDigits : intDigits)++;
        } else if ((c == u'.' || c == u',') && !separator) {
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (intDigits == 0 || (separator && fracDigits == 0))
        return std::nullopt;
    const double value = double(mantissa) / kPowersOfTen[fracDigits];
    return negative ? -value : value;
}

} // namespace

int KeyTable::slotOf(QStringView key, qsizetype &cursor) const
{
    const qsizetype n = m_sorted.size();
    // Every entry equal to key must lie at or after the cursor; when the keys
    // come out of order, start again from a binary search.
    if (cursor > n || (cursor > 0 && compareKey(key, m_sorted.at(cursor - 1).key) <= 0)) {
        cursor = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), key,
                                  [](const Entry &e, QStringView k) { return compareKey(k, e.key) > 0; })
            - m_sorted.cbegin();
    }
    while (cursor < n) {
        const int c = compareKey(key, m_sorted.at(cursor).key);
        if (c == 0)
            return m_sorted.at(cursor).slot;
        if (c < 0)
            return -1;
        ++cursor;
    }
    return -1;
}

int KeyTable::slotOfUtf8(std::string_view key) const
{
    // Table keys are ASCII, so their Latin-1 bytes are their UTF-8 bytes.
    for (quint32 at = hashOf(key) & m_hashMask;; at = (at + 1) & m_hashMask) {
        const int index = m_hashed.at(at);
        if (index < 0)
            return -1;
        const Entry &entry = m_sorted.at(index);
        if (std::string_view(entry.key.data(), size_t(entry.key.size())) == key)
            return entry.slot;
    }
}

std::optional<qint64> wholeFromText(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = (t.front() == u'+' || t.front() == u'-') ? 1 : 0;
    if (i >= t.size())
        return std::nullopt;
    // Up to 18 digits the value fits whatever they are; beyond, the digits
    // are only checked here and the exact reading decides.
    constexpr qsizetype safeDigits = 18;
    qint64 value = 0;
    const qsizetype first = i;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (i - first < safeDigits)
            value = value * 10 + (c - u'0');
    }
    if (i - first <= safeDigits)
        return t.front() == u'-' ? -value : value;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> realFromText(QStringView text)
{
    if (const QStringView t = text.trimmed(); !t.isEmpty()) {
        if (const auto d = plainDecimal(t))
            return d;
    }
    // Every "," counts as ".", then an optional sign, digits, fraction and
    // exponent; nothing else.
    QVarLengthArray<char16_t, 64> buffer;
    buffer.reserve(text.size());
    for (QChar c : text)
        buffer.append(c == u',' ? u'.' : c.unicode());
    const QStringView t = QStringView(buffer.constData(), buffer.size()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'+' || u == u'-' || u == u'e' || u == u'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<bool> flagFromText(QStringView text)
{
    const QStringView t = text.trimmed();
    const auto is = [&t](QLatin1StringView word) { return t.compare(word, Qt::CaseInsensitive) == 0; };
    if (is(QLatin1StringView("1")) || is(QLatin1StringView("true")) || is(QLatin1StringView("yes")))
        return true;
    if (is(QLatin1StringView("0")) || is(QLatin1StringView("false")) || is(QLatin1StringView("no")))
        return false;
    return std::nullopt;
}

QString text(Found v, Found end, const QString &fallback)
{
    if (v == end)
        return fallback;
    if (v->type() == QJsonValue::String) {
        QString t = v->toString().trimmed();
        return t.isEmpty() ? fallback : t;
    }
    return qvtString(*v, fallback);
}

std::optional<qint64> tryWhole(Found v, Found end)
{
    if (v == end)
        return std::nullopt;
    const QJsonValue::Type type = v->type();
    if (type == QJsonValue::String)
        return wholeFromText(v->toString());
    if (type == QJsonValue::Null || type == QJsonValue::Undefined)
        return std::nullopt;
    if (type == QJsonValue::Double) {
        // Whole numbers (and reals with no fraction) as they are; other reals
        // take the lenient reader's truncation below.
        constexpr qint64 marker = std::numeric_limits<qint64>::min();
        if (const qint64 n = v->toInteger(marker); n != marker)
            return n;
    }
    // Numbers and the rest: the lenient reader, told apart from its fallback
    // by asking with two different ones.
    const QJsonValue value = *v;
    const qint64 a = qvtInt(value, 0);
    if (a != 0 || qvtInt(value, 1) == 0)
        return a;
    return std::nullopt;
}

qint64 whole(Found v, Found end, qint64 fallback)
{
    return tryWhole(v, end).value_or(fallback);
}

std::optional<double> tryReal(Found v, Found end)
{
    if (v == end)
        return std::nullopt;
    switch (v->type()) {
    case QJsonValue::Double:
        return v->toDouble();
    case QJsonValue::String:
        return realFromText(v->toString());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    default: {
        const QJsonValue value = *v;
        const double a = qvtDouble(value, 0);
        if (a != 0 || qvtDouble(value, 1) == 0)
            return a;
        return std::nullopt;
    }
    }
}

double real(Found v, Found end, double fallback)
{
    return tryReal(v, end).value_or(fallback);
}

bool flag(Found v, Found end, bool fallback)
{
    if (v == end)
        return fallback;
    switch (v->type()) {
    case QJsonValue::Bool:
        return v->toBool();
    case QJsonValue::String:
        return flagFromText(v->toString()).value_or(fallback);
    default:
        return qvtBool(*v, fallback);
    }
}

} // namespace recordfields
