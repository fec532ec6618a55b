#include "haccp/hygiene_input.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

QString sanitizeTemperatureInput(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (c == u',')
            c = u'.';
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            kept.append(c);
    }
    if (kept.isEmpty())
        return {};
    QString sign;
    if (kept.startsWith(u'-')) {
        sign = u"-"_s;
        kept.remove(0, 1);
    }
    kept.remove(u'-');
    const qsizetype point = kept.indexOf(u'.');
    if (point >= 0) {
        const QString tail = kept.mid(point + 1).remove(u'.');
        kept = kept.left(point + 1) + tail;
    }
    return sign + kept;
}

QString toggleTemperatureSign(const QString &text)
{
    const QString t = sanitizeTemperatureInput(text);
    return sanitizeTemperatureInput(t.startsWith(u'-') ? t.mid(1) : u"-"_s + t);
}

std::optional<double> readTemperatureInput(const QString &text)
{
    const QString t = sanitizeTemperatureInput(text);
    static const QRegularExpression number(u"^-?(\\d+\\.?\\d*|\\.\\d+)$"_s);
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok); // QString::toDouble is locale-free (C locale)
    if (!ok)
        return std::nullopt;
    return value;
}

QString normalizeDlc(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression ymd(u"^(\\d{4})-(\\d{2})-(\\d{2})$"_s);
    const QRegularExpressionMatch m = ymd.match(t);
    if (m.hasMatch())
        return m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1);
    return t;
}

bool isValidDlc(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QRegularExpression dmy(u"^\\d{1,2}/\\d{1,2}/\\d{2,4}$"_s);
    static const QRegularExpression ymd(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    return dmy.match(t).hasMatch() || ymd.match(t).hasMatch();
}

namespace {

// Calendar arithmetic: months and days past their end roll over.
std::optional<QDate> hygieneInputDate(int year, int month, int day)
{
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return std::nullopt;
    const QDate date = first.addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QDate> parseDlcDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression ymd(u"^(\\d{4})-(\\d{2})-(\\d{2})$"_s);
    QRegularExpressionMatch m = ymd.match(t);
    if (m.hasMatch())
        return hygieneInputDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression dmy(u"^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{2,4})$"_s);
    m = dmy.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    bool okDay = false;
    bool okMonth = false;
    bool okYear = false;
    const int day = m.captured(1).toInt(&okDay);
    const int month = m.captured(2).toInt(&okMonth);
    int year = m.captured(3).toInt(&okYear);
    if (!okDay || !okMonth || !okYear)
        return std::nullopt;
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    return hygieneInputDate(year, month, day);
}

bool isTempConforme(const QString &productType, double celsius)
{
    const QString type = productType.trimmed().toLower();
    if (type == "frais"_L1)
        return celsius >= 0 && celsius <= 4;
    if (type == "surgele"_L1)
        return celsius >= -25 && celsius <= -15;
    if (type == "sensible"_L1)
        return celsius >= -2 && celsius <= 2;
    if (type == "chaud"_L1)
        return celsius > 63;
    return true;
}
