/*
 * Cleans and reads what is typed in the hygiene entry fields: temperatures, use-by dates, times of
 * day and text whose accents arrived double-encoded. The temperature functions all pass through
 * sanitizeTemperatureInput first, so toggling and reading see the same cleaned text. The time
 * helpers all go through normalizeHmInput, and the minute arithmetic relies on its fixed HH:MM
 * shape. thermalConformityMessage sits on top of both: it reads the temperatures and times, then
 * builds the French advice text for a thermal record.
 */
#include "haccp/hygiene_input.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QString sanitizeTemperatureInput(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    // One pass keeps only digits, points and minus signs, with commas already turned into points;
    // the sign and extra points are settled afterwards. Example "-1,2.3-": kept becomes "-1.2.3-",
    // the leading minus becomes the sign, the stray minus is dropped, and the points after the
    // first are removed, giving "-1.23".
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
    // Every remaining minus is dropped, so only a minus typed in first position survives as the
    // sign.
    kept.remove(u'-');
    const qsizetype point = kept.indexOf(u'.');
    if (point >= 0) {
        // Keeps the first point and strips every later one from the tail, so "1.2.3" becomes
        // "1.23".
        const QString tail = kept.mid(point + 1).remove(u'.');
        kept = kept.left(point + 1) + tail;
    }
    return sign + kept;
}

QString toggleTemperatureSign(const QString &text)
{
    const QString t = sanitizeTemperatureInput(text);
    // Re-sanitizing after adding or removing the sign keeps the result in the same cleaned form.
    // Example: "" becomes "-" and "-" becomes "".
    return sanitizeTemperatureInput(t.startsWith(u'-') ? t.mid(1) : u"-"_s + t);
}

std::optional<double> readTemperatureInput(const QString &text)
{
    const QString t = sanitizeTemperatureInput(text);
    // Accepts "12", "12.", ".5" and "-.5" but rejects "-", "." and "-.", which sanitizing alone
    // lets through.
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
    // Only the exact ISO shape is rewritten, e.g. "2024-03-09" becomes "09/03/2024"; a date typed
    // with slashes keeps its form.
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
    // Only the shape is tested: "99/99/99" passes here, while parseDlcDate would refuse it.
    static const QRegularExpression dmy(u"^\\d{1,2}/\\d{1,2}/\\d{2,4}$"_s);
    static const QRegularExpression ymd(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    return dmy.match(t).hasMatch() || ymd.match(t).hasMatch();
}

namespace {

// Calendar arithmetic: months and days past their end roll over.
std::optional<QDate> hygieneInputDate(int year, int month, int day)
{
    // January 1 is built first so that a year QDate rejects fails early; months and days are then
    // added as offsets from it.
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return std::nullopt;
    // Example 2024, 2, 30: January 1 plus one month is February 1, plus 29 days is March 1 in that
    // leap year.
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
    // The ISO branch does no range check of its own, so month 13 or day 40 roll forward through
    // hygieneInputDate.
    if (m.hasMatch())
        return hygieneInputDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Day first, then month; the separators may differ, so "5.3-24" also matches.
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
    // Two-digit years only: "24" becomes 2024 and "99" becomes 1999. A three-digit year is used as
    // typed.
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    // Days up to 31 are let through for every month and roll over: 31/04/2024 becomes 1 May 2024.
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    return hygieneInputDate(year, month, day);
}

bool isTempConforme(const QString &productType, double celsius)
{
    const QString type = productType.trimmed().toLower();
    // Bounds are inclusive for the three ranges and strict for "chaud": 63.0 fails, 63.1 passes.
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

QString maskHmInput(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    // Digits past the fourth are dropped, and no range test is made, so "9999" shows as "99:99".
    if (digits.size() <= 2)
        return digits;
    return digits.left(2) + u':' + digits.mid(2, 2);
}

QString normalizeHmInput(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Not anchored: the first hour and minute pair found anywhere in the text is used.
    static const QRegularExpression separated(u"(\\d{1,2})\\s*[:hH]\\s*(\\d{1,2})"_s);
    // Falls back to any non-digit separator, e.g. "9 30" or "9.30".
    static const QRegularExpression loose(u"(\\d{1,2})\\D+(\\d{1,2})"_s);
    int hours = -1;
    int minutes = -1;
    QRegularExpressionMatch m = separated.match(t);
    if (!m.hasMatch())
        m = loose.match(t);
    if (m.hasMatch()) {
        hours = m.captured(1).toInt();
        minutes = m.captured(2).toInt();
    } else {
        QString digits;
        for (QChar c : t) {
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        }
        if (digits.isEmpty())
            return {};
        // Without a separator the digit count decides: "7" is 07:00, "930" is 09:30, "1230" is
        // 12:30, and from five digits on only the first four count.
        if (digits.size() <= 2) {
            hours = digits.toInt();
            minutes = 0;
        } else if (digits.size() == 3) {
            hours = digits.left(1).toInt();
            minutes = digits.mid(1, 2).toInt();
        } else {
            hours = digits.left(2).toInt();
            minutes = digits.mid(2, 2).toInt();
        }
    }
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return {};
    return u"%1:%2"_s.arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

namespace {

int hygieneInputMinutes(const QString &hm)
{
    // Depends on the HH:MM form of normalizeHmInput: "09:30" gives 9 * 60 + 30 = 570.
    return hm.left(2).toInt() * 60 + hm.mid(3, 2).toInt();
}

} // namespace

std::optional<int> durationMinutesFromHm(const QString &start, const QString &end)
{
    const QString s = normalizeHmInput(start);
    const QString e = normalizeHmInput(end);
    if (s.isEmpty() || e.isEmpty())
        return std::nullopt;
    const int from = hygieneInputMinutes(s);
    int to = hygieneInputMinutes(e);
    // An end before the start is taken as the next day: 23:30 to 00:15 gives 1455 - 1410 = 45.
    // Equal times give 0.
    if (to < from)
        to += 1440;
    return to - from;
}

QString addMinutesToHm(const QString &time, int minutes)
{
    const QString t = normalizeHmInput(time);
    if (t.isEmpty())
        return {};
    // The double modulo keeps negative sums in range: 00:10 minus 30 gives -20, and -20 % 1440 is
    // -20 in C++, so 1440 is added to get 1420, which is 23:40.
    const int total = ((hygieneInputMinutes(t) + minutes) % 1440 + 1440) % 1440;
    return u"%1:%2"_s.arg(total / 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString repairMojibake(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A quick check: text without any of these three characters is returned as it is, without
    // attempting a decode.
    if (!t.contains(QChar(0xC3)) && !t.contains(QChar(0xC2)) && !t.contains(QChar(0xE2)))
        return t;
    QByteArray bytes;
    bytes.reserve(t.size());
    // Each character is taken as one Latin-1 byte; anything wider cannot have come from a byte
    // misread, so the text is left alone.
    for (QChar c : t) {
        if (c.unicode() > 0xFF)
            return t;
        bytes.append(char(c.unicode()));
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return t; // not a double encoding: left as received
    return decoded.trimmed();
}

QString thermalConformityMessage(const QString &kind, const QString &startTime, const QString &endTime,
                                 const QString &startTemperature, const QString &endTemperature)
{
    const QString k = kind.trimmed().toLower();
    const std::optional<double> startTemp = readTemperatureInput(startTemperature);
    const std::optional<double> endTemp = readTemperatureInput(endTemperature);
    QStringList collected;
    // Thawing checks only the two temperatures, each against +4 °C; times are not read on this
    // path.
    if (k == "decongelation"_L1) {
        if (startTemp && *startTemp > 4)
            collected.append(u"température initiale"_s);
        if (endTemp && *endTemp > 4)
            collected.append(u"température finale"_s);
        if (collected.isEmpty())
            return {};
        return u"Décongélation non conforme · "_s + collected.join(u" et "_s) + u" au-dessus de +4 °C."_s;
    }
    const std::optional<int> duration = durationMinutesFromHm(startTime, endTime);
    // For the other kinds a valid end temperature and two valid times are all required, or nothing
    // is reported. The start temperature is not used.
    if (!endTemp || !duration)
        return {};
    const QString start = normalizeHmInput(startTime);
    // The latest allowed end is the start plus the limit. Example: start 10:00, limit 60 gives
    // "durée > 1h (début 10:00, fin max 11:00)".
    const auto late = [&](int limit, const QString &label) {
        const QString latest = addMinutesToHm(start, limit);
        return latest.isEmpty() ? label : label + u" (début "_s + start + u", fin max "_s + latest + u")"_s;
    };
    if (k == "rechauffement"_L1) {
        if (*endTemp <= 63)
            collected.append(u"température finale <= 63°C"_s);
        if (*duration > 60)
            collected.append(late(60, u"durée > 1h"_s));
    } else if (k == "refroidissement"_L1) {
        if (*endTemp >= 10)
            collected.append(u"température finale >= 10°C"_s);
        if (*duration > 120)
            collected.append(late(120, u"durée > 2h"_s));
    }
    // A kind other than the three adds nothing here and so yields "".
    if (collected.isEmpty())
        return {};
    return (k == "rechauffement"_L1 ? u"Rechauffement non conforme: "_s : u"Refroidissement non conforme: "_s)
           + collected.join(u" ; "_s);
}
