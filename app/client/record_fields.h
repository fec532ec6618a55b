#pragma once

// Field readers shared by the record readers (orders, catalogue, loyalty).
// Each reads one key of an object through the lenient readers, and the
// "a, else b" forms look at b only when a gives nothing usable, so a reply
// in one language costs one lookup per field.

#include "json_coercion.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>

#include <cmath>
#include <limits>

namespace recordfields {

using Key = QLatin1StringView;

inline QString text(const QJsonObject &o, Key key, const QString &fallback = {})
{
    return qvtString(o.value(key), fallback);
}

inline QString textElse(const QJsonObject &o, Key key, Key other, const QString &fallback = {})
{
    QString t = qvtString(o.value(key));
    return t.isEmpty() ? qvtString(o.value(other), fallback) : t;
}

// A whole number, or nothing when the value is missing or unreadable.
inline std::optional<qint64> tryWhole(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    constexpr qint64 marker = std::numeric_limits<qint64>::min();
    const qint64 n = qvtInt(v, marker);
    if (n != marker || qvtInt(v, marker + 1) == marker)
        return n;
    return std::nullopt;
}

inline qint64 whole(const QJsonObject &o, Key key, qint64 fallback = 0)
{
    return qvtInt(o.value(key), fallback);
}

inline qint64 wholeElse(const QJsonObject &o, Key key, Key other, qint64 fallback = 0)
{
    if (const auto n = tryWhole(o.value(key)))
        return *n;
    return qvtInt(o.value(other), fallback);
}

inline double real(const QJsonObject &o, Key key, double fallback = 0)
{
    return qvtDouble(o.value(key), fallback);
}

inline double realElse(const QJsonObject &o, Key key, Key other, double fallback = 0)
{
    // The lenient reader never yields NaN from JSON or from text it accepts.
    const double d = qvtDouble(o.value(key), std::numeric_limits<double>::quiet_NaN());
    return std::isnan(d) ? qvtDouble(o.value(other), fallback) : d;
}

inline bool flag(const QJsonObject &o, Key key, bool fallback = false)
{
    return qvtBool(o.value(key), fallback);
}

// The elements of a list that are maps, each read by T::fromApiJson, in order.
template <typename T>
QList<T> records(const QJsonValue &value)
{
    QList<T> out;
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject())
            out.append(T::fromApiJson(element.toObject()));
    }
    return out;
}

template <typename T>
QList<T> records(const QJsonObject &o, Key key)
{
    return records<T>(o.value(key));
}

} // namespace recordfields
