/*
 * Reads values the backend types loosely and turns them into text, 64-bit integers, flags, reals,
 * lists and maps, falling back to a default instead of failing. qvtTextForm is the common route:
 * the integer, flag and real readers first try the native JSON type, then parse its text with
 * strict ASCII-only parsers. qvtRealText gives reals a fixed printed form. The normalisers at the
 * end canonicalise zip codes, mode keys and free-text keys for comparison.
 */
#include "json_coercion.h"

#include <QJsonDocument>
#include <QVariant>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Whether a JSON number was written as a whole number ("12", not "12.0").
bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    // Qt keeps integral JSON numbers as 64-bit integers inside the variant, so the type id
    // separates 12 from 12.5.
    const int type = value.toVariant().typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong;
}

} // namespace

// As real numbers print in JSON-speaking peers.
QString qvtRealText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(d);
    // Zero prints "0.0", 0.001 prints "0.001" and 1e-7 prints in exponent form. The cut-offs are
    // 1e-6 and 1e21.
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        QString text = QString::number(d, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(u'.'))
            text += QStringLiteral(".0");
        return text;
    }
    QString text = QString::number(d, 'e', QLocale::FloatingPointShortest);
    // Qt pads the exponent to two digits ("1e-07"); drop the padding.
    const qsizetype e = text.indexOf(u'e');
    // The padding digit sits right after the exponent sign. In "1e-07" it is at index 3, and
    // removing it gives "1e-7". The loop always leaves at least one exponent digit.
    qsizetype digits = e + 2;
    while (digits < text.size() - 1 && text.at(digits) == u'0')
        text.remove(digits, 1);
    return text;
}

namespace {

// Optional sign, digits only.
std::optional<qint64> parseWhole(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (t.at(0) == u'+' || t.at(0) == u'-')
        i = 1;
    if (i >= t.size())
        return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j) {
        // QChar::isDigit also accepts digits from other scripts, so the extra check limits input
        // to ASCII. "+12" gives 12, while "-" alone and values that overflow 64 bits give nothing.
        if (!t.at(j).isDigit() || t.at(j).unicode() > 127)
            return std::nullopt;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Optional sign, digits, fraction, exponent.
std::optional<double> parseReal(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

QString qvtTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Whole numbers print with no fraction ("12"); other reals use qvtRealText ("12.5").
        return isWholeNumber(value) ? QString::number(value.toInteger()) : qvtRealText(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

QString qvtString(const QJsonValue &value, const QString &fallback)
{
    if (value.isNull() || value.isUndefined())
        return fallback;
    // Text that is blank after trimming counts as missing, so "  " returns the fallback.
    const QString text = qvtTextForm(value).trimmed();
    return text.isEmpty() ? fallback : text;
}

qint64 qvtInt(const QJsonValue &value, qint64 fallback)
{
    if (isWholeNumber(value))
        return value.toInteger();
    if (value.isDouble()) {
        // Reals are truncated toward zero: 12.9 gives 12 and -3.7 gives -3. Non-finite values and
        // values beyond ±9.2e18 are kept under the 64-bit limit and take the fallback.
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return fallback;
        return static_cast<qint64>(d);
    }
    // Strings and other types must read as a whole number in text: "42" gives 42, but "4.2" gives
    // the fallback.
    return parseWhole(qvtTextForm(value)).value_or(fallback);
}

bool qvtBool(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (isWholeNumber(value))
        return value.toInteger() != 0;
    // Matching ignores case and surrounding blanks, so " Yes " is true, 2 is true (non-zero), and
    // "maybe" returns the fallback.
    const QString t = qvtTextForm(value).trimmed().toLower();
    if (t == u"1" || t == u"true" || t == u"yes")
        return true;
    if (t == u"0" || t == u"false" || t == u"no")
        return false;
    return fallback;
}

double qvtDouble(const QJsonValue &value, double fallback)
{
    if (value.isDouble())
        return value.toDouble();
    QString t = qvtTextForm(value);
    // A decimal comma is accepted: "12,5" reads 12.5. Text that also has grouping, such as
    // "1,234.5", turns into "1.234.5" and takes the fallback.
    t.replace(u',', u'.');
    return parseReal(t).value_or(fallback);
}

QMap<QString, bool> qvtBoolMap(const QJsonValue &value)
{
    QMap<QString, bool> out;
    if (!value.isObject())
        return out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Keys are trimmed, so " a" and "a" merge; the one later in the object's key order wins.
        // Blank keys are dropped.
        const QString key = it.key().trimmed();
        if (key.isEmpty())
            continue;
        // A flag that cannot be read counts as set.
        out.insert(key, qvtBool(it.value(), true));
    }
    return out;
}

QList<QJsonObject> qvtMapList(const QJsonValue &value)
{
    return qvtReadMaps(value, [](const QJsonObject &map) { return map; });
}

QList<qint64> qvtIntList(const QJsonValue &value)
{
    QList<qint64> out;
    if (!value.isArray())
        return out;
    QSet<qint64> seen;
    for (const QJsonValue &v : value.toArray()) {
        // Unreadable elements read as 0 and are dropped with zero and negatives: [3, "3", 0, -1,
        // 5, 3] gives [3, 5].
        const qint64 n = qvtInt(v, 0);
        if (n > 0 && !seen.contains(n)) {
            seen.insert(n);
            out.append(n);
        }
    }
    return out;
}

QString qvtStringEither(const QJsonObject &json, QLatin1StringView a, QLatin1StringView b, const QString &fallback)
{
    QString first = qvtString(json.value(a));
    // A blank value under a also falls through to b.
    return first.isEmpty() ? qvtString(json.value(b), fallback) : first;
}

QJsonObject asMapStatic(const QJsonValue &value)
{
    // toObject gives an empty object for anything that is not an object.
    return value.toObject();
}

QJsonObject mapFromAny(const QJsonValue &value)
{
    return value.toObject();
}

QJsonObject qvtMap(const QJsonValue &value)
{
    return value.toObject();
}

bool qvtZeroLike(const QString &text)
{
    // Blanks and dashes aside, at least one character and only zeros.
    bool sawZero = false;
    // "00-000" is zero-like; " - " is not, because it has no zero, and "0a" is not.
    for (const QChar c : text) {
        if (c.isSpace() || c == u'-')
            continue;
        if (c != u'0')
            return false;
        sawZero = true;
    }
    return sawZero;
}

QString qvtNormalizeZip(const QString &text)
{
    const QString t = text.trimmed();
    // A zip made only of zeros, such as "000 00", is treated as no zip.
    if (t.isEmpty() || qvtZeroLike(t))
        return QString();
    return t;
}

QString qvtNormalizeModeKey(const QString &text)
{
    const QString key = text.trimmed().toLower();
    // Trimmed and lower-cased, so " DPD " gives "dbd".
    return key == u"dpd" ? QStringLiteral("dbd") : key;
}

QString qvtNormalizeTextKey(const QString &text)
{
    static const QString from = QStringLiteral("àâäáãåçèéêëìíîïñòóôöõùúûüýÿ");
    static const QString to = QStringLiteral("aaaaaaceeeeiiiinooooouuuuyy");
    // Lower-casing comes before the table lookup, so capital accented letters are matched too.
    // Example: "Épicerie_Fine-Bio" becomes "epicerie fine bio". simplified() then collapses runs,
    // so "a__b" becomes "a b".
    QString t = text.trimmed().toLower();
    for (QChar &c : t) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
        else if (c == u'_' || c == u'-')
            c = u' ';
    }
    return t.simplified();
}
