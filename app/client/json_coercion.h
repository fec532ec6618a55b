#pragma once

// Lenient readers of the backend's loosely typed JSON. Every record reader
// goes through these: a missing or malformed value takes the default and never
// fails a whole reply. Whole numbers are 64-bit throughout.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <type_traits>

// The text form of a value: a whole number without fraction ("12"), a real
// number with at least one fractional digit ("12.0", "12.5"), "true"/"false",
// nothing as the empty text; lists and maps as compact JSON. Not trimmed.
// Qt 6 stores every integral number that fits 64 bits as a whole number, even
// when the JSON text wrote it "12.0" (and so does QJsonValue(12.0)): such a
// value reads as the whole number 12 everywhere below. Only non-integral reals
// and integral ones beyond 64 bits stay real numbers.
QString qvtTextForm(const QJsonValue &value);
// The text form of a real number: plain digits from 1e-6 up to 1e21 with at
// least one fractional digit ("12.0", "0.001"), else the shortest exponent
// form ("1e+21").
QString qvtRealText(double value);

QString qvtString(const QJsonValue &value, const QString &fallback = {});
qint64 qvtInt(const QJsonValue &value, qint64 fallback = 0);
bool qvtBool(const QJsonValue &value, bool fallback = false);
double qvtDouble(const QJsonValue &value, double fallback = 0);

// Text → flag map; unreadable flags count as true.
QMap<QString, bool> qvtBoolMap(const QJsonValue &value);
// The elements that are maps, in order.
QList<QJsonObject> qvtMapList(const QJsonValue &value);
// Whole numbers above 0, first occurrence kept, in order.
QList<qint64> qvtIntList(const QJsonValue &value);

// The elements that are maps, each read by read(map), in order; not a list:
// none.
template <typename Read>
auto qvtReadMaps(const QJsonValue &value, Read read)
{
    QList<std::invoke_result_t<Read, QJsonObject>> out;
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject())
            out.append(read(element.toObject()));
    }
    return out;
}

// The elements that are maps, each read by T::fromApiJson, in order.
template <typename T>
QList<T> qvtRecordList(const QJsonValue &value)
{
    return qvtReadMaps(value, [](const QJsonObject &map) { return T::fromApiJson(map); });
}

// The text of key a as qvtString reads it; when that is empty, the text of
// key b (or the fallback). A record's French and English names of one field.
QString qvtStringEither(const QJsonObject &json, QLatin1StringView a, QLatin1StringView b,
                        const QString &fallback = {});

// Map readers: a map as it is, anything else an empty map. JSON maps always
// have text keys, so the three forms of the original rules agree here.
QJsonObject asMapStatic(const QJsonValue &value);
QJsonObject mapFromAny(const QJsonValue &value);
QJsonObject qvtMap(const QJsonValue &value);

// Text normalisers.
bool qvtZeroLike(const QString &text);
QString qvtNormalizeZip(const QString &text);
QString qvtNormalizeModeKey(const QString &text);
QString qvtNormalizeTextKey(const QString &text);
