#pragma once

// The backend's SQL date-time text and the French display forms of times.

#include <QDateTime>
#include <QString>
#include <optional>

// "YYYY-MM-DD HH:MM:SS" (trimmed) as a local date-time; fields out of range
// carry over as a normalising calendar does, so "0000-00-00 00:00:00" is a
// date-time too. Anything else → nothing.
std::optional<QDateTime> qvtParseSqlDateTime(const QString &text);
QString qvtToSqlDateTime(const QDateTime &dateTime);
QString qvtPerteToYmd(const QDateTime &dateTime);
QString qvtDisplayDay(const QDateTime &dateTime);
// "14:05", "hier à 23:50" or "28/04 à 12:00", relative to now (injectable).
QString qvtDisplayOrderDate(const QString &text, const QDateTime &now = QDateTime::currentDateTime());
QString qvtDisplayOrderDateFull(const QString &text);
QString qvtFormatElapsedLabel(qint64 seconds);
