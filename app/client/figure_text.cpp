/*
 * Turns dashboard figures into display text and colours. Amounts become money text, and a
 * non-finite amount shows as zero. Trend percentages become a rounded figure with an up or down
 * arrow. Trend classes become green for "up", red for "down" and a faded navy otherwise; the
 * inverted colour swaps the green and the red.
 */
#include "figure_text.h"

#include "money.h"
#include "palette.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QColor flatTrendColor()
{
    QColor navy = QvtPalette::navy;
    // At 70% opacity a flat trend reads fainter than an up or down one.
    navy.setAlphaF(0.7f);
    return navy;
}

// The trend badge; the class "vide" hides it when hideVide is set.
QString trendTextOf(const QString &trendClass, const QString &trendPct, bool hideVide)
{
    const QString cls = trendClass.trimmed().toLower();
    const QString pct = trendPct.trimmed();
    // The percentage is normalised before it is read, so "+12,6 %" becomes "12.6".
    QString cleaned = pct;
    cleaned.remove(u'%');
    cleaned.replace(u',', u'.');
    cleaned.replace(QChar(0x2212), u'-');
    cleaned.remove(u'+');
    cleaned = cleaned.trimmed();
    bool ok = false;
    const double number = cleaned.toDouble(&ok);
    ok = ok && std::isfinite(number);
    // An empty text, a "0" spelling or a number under 0.0001 in size counts as zero and hides the
    // badge.
    const bool zero = (ok && std::fabs(number) < 0.0001) || pct.isEmpty() || pct == u"0" || pct == u"0.0"
                      || pct == u"0%";
    if ((hideVide && cls == u"vide") || zero)
        return {};
    // std::llround rounds halves away from zero.
    const QString figure = ok ? QString::number(std::llround(std::fabs(number))) : QString(cleaned).remove(u'-');
    if (cls == u"up")
        return u"↑"_s + figure + u"%"_s;
    if (cls == u"down")
        return u"↓"_s + figure + u"%"_s;
    return figure + u"%"_s;
}

} // namespace

QString qvtFigureMoneyText(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    const QVTMoney exact = qvtMoney(amount);
    // A negative amount that rounds to zero cents, such as -0.004 or -0.0, keeps a minus sign
    // before the zero text.
    if (exact.roundedCents() == 0 && std::signbit(amount))
        return u"-"_s + qvtMoneyText(QVTMoney());
    return qvtMoneyText(exact);
}

QString qvtTrendText(const QString &trendClass, const QString &trendPct)
{
    return trendTextOf(trendClass, trendPct, true);
}

// Unlike qvtTrendText, this form still shows a badge when the class is "vide".
QString qvtDashboardTrendText(const QString &trendClass, const QString &trendPct)
{
    return trendTextOf(trendClass, trendPct, false);
}

QColor qvtTrendColor(const QString &trendClass)
{
    const QString cls = trendClass.trimmed().toLower();
    if (cls == u"up")
        return QvtPalette::green;
    if (cls == u"down")
        return QvtPalette::red;
    return flatTrendColor();
}

QColor qvtTrendColorInverted(const QString &trendClass)
{
    const QString cls = trendClass.trimmed().toLower();
    if (cls == u"up")
        return QvtPalette::red;
    if (cls == u"down")
        return QvtPalette::green;
    return flatTrendColor();
}
