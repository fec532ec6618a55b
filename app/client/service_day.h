#pragma once

// The service day: a restaurant's day starts at its service time ("04:00:00"
// by default), so an order at 01:30 belongs to the day before.

#include <QDate>
#include <QDateTime>
#include <QString>

// The start of a day's service: the day at the service time "HH[:MM[:SS]]"
// (missing parts 0, an unreadable hour 4, unreadable minutes or seconds 0);
// values out of range roll over onto the next or previous days.
QDateTime qvtServiceStartForDay(const QDate &day, const QString &serviceTime);

// The service day an instant belongs to: its date, or the day before when
// the instant is before that date's service start.
QDate qvtServiceBusinessDay(const QDateTime &instant, const QString &serviceTime);
