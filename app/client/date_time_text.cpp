#include "date_time_text.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qint64 secondsPerDay = 86400;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Years count astronomically here (year 0 is 1 BC, as the backend's
// "0000-..." texts assume); QDate has no year 0 and calls 1 BC year -1.
int toQtYear(qint64 year) { return int(year <= 0 ? year - 1 : year); }
qint64 fromQtYear(int year) { return year < 0 ? year + 1 : year; }

// Builds a wall-clock date-time from fields that may lie outside their
// ranges, carrying the excess over as a normalising calendar does: month 13
// is January of the next year, day 0 the last day of the month before,
// hour 24 midnight of the next day.
QDateTime normalisedDateTime(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                             qint64 second, qint64 msec, const QTimeZone &zone)
{
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = floorDiv(months, 12);
    const int m = int(months - y * 12) + 1;
    const qint64 msecsOfDay = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    const qint64 extraDays = floorDiv(msecsOfDay, secondsPerDay * 1000);
    const qint64 restMsecs = msecsOfDay - extraDays * secondsPerDay * 1000;
    const QDate date = QDate(toQtYear(y), m, 1).addDays(day - 1 + extraDays);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(restMsecs));
    if (zone.isValid())
        return QDateTime(date, time, zone);
    const QDateTime local(date, time);
    if (local.isValid() || !date.isValid())
        return local;
    // A wall-clock time skipped by a change to summer time: read it with the
    // offset in force before the change, which moves it forward by the gap
    // (02:30 on a night that jumps from 02:00 to 03:00 becomes 03:30).
    const qint64 asUtc = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asUtc - 12 * 3600 * 1000).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(asUtc - qint64(offsetBefore) * 1000);
}

QString pad(qint64 value, int width)
{
    const QString digits = QString::number(std::llabs(value)).rightJustified(width, u'0');
    return value < 0 ? u'-' + digits : digits;
}

QString yearText(const QDate &date) { return pad(fromQtYear(date.year()), 4); }

// An ISO 8601 date-time: a date (extended or basic form, optional sign and up
// to six year digits), optionally a time of hours with optional minutes,
// seconds and fraction (after "T"), and an optional zone ("Z", ±HH, ±HH:MM,
// ±HHMM). With a zone the result is converted to local time.
std::optional<QDateTime> parseIso8601(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2}))"
        R"((?:T([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?)"
        R"(( ?[zZ]| ?([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto field = [&m](int n) { return m.captured(n).toLongLong(); };
    qint64 msec = 0;
    if (m.hasCaptured(7)) {
        // Milliseconds, truncated: the display never rounds into the next minute.
        msec = m.captured(7).left(3).leftJustified(3, u'0').toLongLong();
    }
    const bool zoned = m.hasCaptured(8);
    qint64 minute = field(5);
    if (zoned && m.hasCaptured(9)) {
        const qint64 offsetMinutes = field(10) * 60 + field(11);
        minute += m.captured(9) == u"-" ? offsetMinutes : -offsetMinutes;
    }
    const QDateTime result = normalisedDateTime(field(1), field(2), field(3), field(4), minute,
                                                field(6), msec, zoned ? QTimeZone::utc() : QTimeZone());
    if (!result.isValid())
        return std::nullopt;
    return zoned ? result.toLocalTime() : result;
}

QString hourMinute(const QDateTime &t)
{
    return pad(t.time().hour(), 2) + u':' + pad(t.time().minute(), 2);
}

} // namespace

std::optional<QDateTime> qvtParseSqlDateTime(const QString &text)
{
    static const QRegularExpression sql(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$)"));
    const QRegularExpressionMatch m = sql.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const auto field = [&m](int n) { return m.captured(n).toLongLong(); };
    const QDateTime result =
        normalisedDateTime(field(1), field(2), field(3), field(4), field(5), field(6), 0, QTimeZone());
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString qvtToSqlDateTime(const QDateTime &dateTime)
{
    // Nothing to write: the backend's own text for an absent date.
    if (!dateTime.isValid())
        return QStringLiteral("0000-00-00 00:00:00");
    const QTime t = dateTime.time();
    return qvtPerteToYmd(dateTime) + u' ' + pad(t.hour(), 2) + u':' + pad(t.minute(), 2) + u':'
        + pad(t.second(), 2);
}

QString qvtPerteToYmd(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QStringLiteral("0000-00-00");
    const QDate d = dateTime.date();
    return yearText(d) + u'-' + pad(d.month(), 2) + u'-' + pad(d.day(), 2);
}

QString qvtDisplayDay(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QDate d = dateTime.date();
    return pad(d.day(), 2) + u'/' + pad(d.month(), 2) + u'/' + yearText(d);
}

// An order time as the display forms read it: trimmed, its first space made
// a "T", then ISO 8601. Nothing for an empty or unreadable text.
static std::optional<QDateTime> readOrderTime(const QString &text)
{
    QString iso = text.trimmed();
    if (iso.isEmpty())
        return std::nullopt;
    const qsizetype space = iso.indexOf(u' ');
    if (space >= 0)
        iso[space] = u'T';
    return parseIso8601(iso);
}

QString qvtDisplayOrderDate(const QString &text, const QDateTime &now)
{
    const std::optional<QDateTime> parsed = readOrderTime(text);
    if (!parsed)
        return text;
    const QDateTime &t = *parsed;
    const QDateTime startOfToday = now.toLocalTime().date().startOfDay();
    const QDateTime startOfYesterday = startOfToday.addSecs(-secondsPerDay);
    if (t >= startOfToday)
        return hourMinute(t);
    if (t >= startOfYesterday)
        return QStringLiteral("hier à ") + hourMinute(t);
    return pad(t.date().day(), 2) + u'/' + pad(t.date().month(), 2) + QStringLiteral(" à ") + hourMinute(t);
}

QString qvtDisplayOrderDateFull(const QString &text)
{
    const std::optional<QDateTime> parsed = readOrderTime(text);
    if (!parsed)
        return text;
    return qvtDisplayDay(*parsed) + QStringLiteral(" à ") + hourMinute(*parsed);
}

QString qvtFormatElapsedLabel(qint64 seconds)
{
    const qint64 s = std::max<qint64>(seconds, 0);
    const qint64 h = s / 3600;
    const QString minutesSeconds = pad((s % 3600) / 60, 2) + u':' + pad(s % 60, 2);
    return h == 0 ? minutesSeconds : pad(h, 2) + u':' + minutesSeconds;
}
