// Stand-in for qvtParseSqlDateTime while date_time_text.cpp is not in this
// tree: a weak definition, so the full one replaces it at link time. Delete
// this file once date_time_text.cpp defines the function.

#include "date_time_text.h"

#include <QRegularExpression>

__attribute__((weak)) std::optional<QDateTime> qvtParseSqlDateTime(const QString &text)
{
    static const QRegularExpression sql(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = sql.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const auto field = [&m](int n) { return m.captured(n).toInt(); };
    const QDate date = QDate(field(1), 1, 1).addMonths(field(2) - 1).addDays(field(3) - 1);
    const QDateTime dt = QDateTime(date, QTime(0, 0)).addSecs(qint64(field(4)) * 3600 + field(5) * 60 + field(6));
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}
