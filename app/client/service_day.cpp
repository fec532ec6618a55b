#include "service_day.h"

#include <QStringList>
#include <QTime>

QDateTime qvtServiceStartForDay(const QDate &day, const QString &serviceTime)
{
    const QStringList parts = serviceTime.trimmed().split(u':');
    const auto part = [&](qsizetype index, qint64 fallback) -> qint64 {
        if (index >= parts.size())
            return 0;
        bool ok = false;
        const qint64 value = parts.at(index).toLongLong(&ok);
        return ok ? value : fallback;
    };
    const qint64 hour = part(0, 4);
    const qint64 minute = part(1, 0);
    const qint64 second = part(2, 0);
    // Out-of-range values roll over onto the next (or previous) days, as a
    // calendar builds a date-time; the wall-clock time is kept on that day.
    const qint64 total = hour * 3600 + minute * 60 + second;
    qint64 days = total / 86400;
    qint64 rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return QDateTime(day.addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest * 1000)));
}

QDate qvtServiceBusinessDay(const QDateTime &instant, const QString &serviceTime)
{
    const QDate day = instant.date();
    return instant < qvtServiceStartForDay(day, serviceTime) ? day.addDays(-1) : day;
}
