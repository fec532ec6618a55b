#include "money.h"

#include <QLocale>

#include <cmath>

namespace {

enum class CentRounding { HalfAwayFromZero, TowardsZero };

qint64 centsOf(double euros, CentRounding rounding)
{
    if (!std::isfinite(euros))
        return 0;
    // The shortest text that reads back as the same double, in fixed notation.
    const QString text = QString::number(euros, 'f', QLocale::FloatingPointShortest);
    const bool negative = text.startsWith(u'-');
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype dot = digits.indexOf(u'.');
    const QString whole = dot < 0 ? digits : digits.left(dot);
    const QString fraction = dot < 0 ? QString() : digits.mid(dot + 1);
    qint64 cents = whole.toLongLong() * 100;
    if (!fraction.isEmpty())
        cents += fraction.at(0).digitValue() * 10;
    if (fraction.size() > 1)
        cents += fraction.at(1).digitValue();
    if (rounding == CentRounding::HalfAwayFromZero && fraction.size() > 2
        && fraction.at(2).digitValue() >= 5)
        cents += 1; // the rest is at least half a cent
    return negative ? -cents : cents;
}

} // namespace

qint64 qvtCents(double euros)
{
    return centsOf(euros, CentRounding::HalfAwayFromZero);
}

qint64 qvtCentsTruncated(double euros)
{
    return centsOf(euros, CentRounding::TowardsZero);
}

QString qvtMoneyText(qint64 cents)
{
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3€")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}
