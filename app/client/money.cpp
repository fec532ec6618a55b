/*
 * Implements the exact money type. Decimal text is parsed into ten-thousandth units with a range
 * check and rounding on the fifth decimal, and units are written back as shortest decimal text or
 * as cents. Arithmetic uses the compiler's checked overflow builtins and saturates instead of
 * wrapping. Doubles reach the same parser through their shortest fixed-notation text, and typed
 * amounts must pass the input pattern first.
 */
#include "money.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int maxWholeDigits = 11; // maxUnits / unitsPerEuro has 11 digits

// Clamps only when the checked operation reported overflow; the caller says which way the true
// result went.
qint64 saturated(bool overflow, qint64 value, bool positive)
{
    if (!overflow)
        return value;
    return positive ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 magnitudeOf(qint64 units)
{
    // The most negative count has no positive twin: take the next one.
    if (units == std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::max();
    return units < 0 ? -units : units;
}

} // namespace

std::optional<QVTMoney> QVTMoney::fromDecimalText(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.mid(1) : text;
    qsizetype separator = -1;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        if (c == u'.' || c == u',') {
            // A second separator, as in "1.2,3", refuses the text.
            if (separator >= 0)
                return std::nullopt;
            separator = i;
        } else if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    const QStringView whole = separator < 0 ? digits : digits.left(separator);
    const QStringView fraction = separator < 0 ? QStringView() : digits.mid(separator + 1);
    // A lone "-" or "." has neither part and is refused.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // Leading zeros do not count towards the range.
    qsizetype start = 0;
    while (start < whole.size() && whole.at(start) == u'0')
        ++start;
    // Leading zeros are skipped, so "000123" counts 3 digits; at most 11 digits keeps units times
    // unitsPerEuro within 64 bits.
    if (whole.size() - start > maxWholeDigits)
        return std::nullopt;
    qint64 units = 0;
    for (qsizetype i = start; i < whole.size(); ++i)
        units = units * 10 + whole.at(i).digitValue();
    qint64 part = 0;
    // The fraction is padded or cut to four digits: ".5" gives 5000 and "0,115" gives 1150.
    for (int i = 0; i < decimals; ++i)
        part = part * 10 + (i < fraction.size() ? fraction.at(i).digitValue() : 0);
    units = units * unitsPerEuro + part;
    // Only the fifth decimal decides: "1.23455" gives 12346 units, while "1.234549" stays at
    // 12345.
    if (fraction.size() > decimals && fraction.at(decimals).digitValue() >= 5)
        units += 1; // the rest is at least half a unit
    // Checked after rounding, so "99999999999.99995" rounds past maxUnits and is refused.
    if (units > maxUnits)
        return std::nullopt;
    return fromUnits(negative ? -units : units);
}

std::optional<QVTMoney> QVTMoney::fromEuros(double euros)
{
    if (!std::isfinite(euros) || std::abs(euros) >= 1e12)
        return std::nullopt;
    // The shortest text that reads back as the same double, in fixed notation.
    return fromDecimalText(QString::number(euros, 'f', QLocale::FloatingPointShortest));
}

qint64 QVTMoney::roundedCents() const
{
    const qint64 magnitude = magnitudeOf(m_units);
    // For 1.005 the count is 10050: that is 100 whole cents with a remainder of 50, which reaches
    // half, so 101. The sign goes back on afterwards, giving -101 for -1.005.
    const qint64 cents = magnitude / unitsPerCent + (magnitude % unitsPerCent >= unitsPerCent / 2 ? 1 : 0);
    return m_units < 0 ? -cents : cents;
}

qint64 QVTMoney::truncatedCents() const
{
    return m_units / unitsPerCent; // C++ division cuts towards zero
}

double QVTMoney::toEuros() const
{
    return decimalText().toDouble();
}

QString QVTMoney::decimalText() const
{
    const qint64 magnitude = magnitudeOf(m_units);
    QString text = QString::number(magnitude / unitsPerEuro);
    // The remainder is padded to four digits and its trailing zeros are dropped: 192000 units
    // gives "19" and "2000", hence "19.2"; 30000 leaves no fraction, so "3".
    QString fraction = QStringLiteral("%1").arg(magnitude % unitsPerEuro, decimals, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    return m_units < 0 ? u'-' + text : text;
}

QVTMoney QVTMoney::operator+(QVTMoney other) const
{
    qint64 out = 0;
    const bool overflow = __builtin_add_overflow(m_units, other.m_units, &out);
    // An overflowing sum goes the way of the added term's sign: adding a positive past the top
    // gives the largest count.
    return fromUnits(saturated(overflow, out, other.m_units > 0));
}

QVTMoney QVTMoney::operator-(QVTMoney other) const
{
    qint64 out = 0;
    const bool overflow = __builtin_sub_overflow(m_units, other.m_units, &out);
    return fromUnits(saturated(overflow, out, other.m_units < 0));
}

QVTMoney QVTMoney::operator-() const
{
    // Subtracting from zero means the most negative count saturates to the largest instead of
    // overflowing.
    return QVTMoney() - *this;
}

QVTMoney QVTMoney::operator*(qint64 quantity) const
{
    qint64 out = 0;
    const bool overflow = __builtin_mul_overflow(m_units, quantity, &out);
    // The product is positive when both signs agree, which picks the clamp side.
    return fromUnits(saturated(overflow, out, (m_units < 0) == (quantity < 0)));
}

QVTMoney qvtMoney(double euros)
{
    return QVTMoney::fromEuros(euros).value_or(QVTMoney());
}

QString qvtAmountText(QVTMoney amount)
{
    const qint64 cents = amount.roundedCents();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString qvtMoneyText(QVTMoney amount)
{
    return qvtAmountText(amount) + u'€';
}

const QRegularExpression &qvtMoneyInputPattern()
{
    static const QRegularExpression pattern(u"^\\d{0,6}(?:[.,]\\d{0,2})?$"_s);
    return pattern;
}

std::optional<QVTMoney> qvtTypedMoney(const QString &text)
{
    const QString typed = text.trimmed();
    if (!qvtMoneyInputPattern().match(typed).hasMatch())
        return std::nullopt;
    // These texts pass the pattern, but fromDecimalText would refuse them, so they are read as
    // zero here.
    if (typed.isEmpty() || typed == u"." || typed == u",")
        return QVTMoney();
    return QVTMoney::fromDecimalText(typed);
}
