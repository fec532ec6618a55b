#pragma once

// The result of every orders list: the orders, the period the backend used,
// the business-day start, the preparation thresholds and the statistics; the
// kitchen list also fills the zone, the line ids and the line changes.

#include "order.h"
#include "preparation_line_change.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

struct QVTOrdersStat
{
    double value = 0;
    QString trendClass = QStringLiteral("vide"); // lower case
    QString trendPct = QStringLiteral("0");      // as sent, as text

    static QVTOrdersStat fromApiJson(const QJsonObject &json);
    bool operator==(const QVTOrdersStat &) const = default;
};

struct QVTOrdersStats
{
    bool available = false;
    QVTOrdersStat sales;
    QVTOrdersStat orders;
    QVTOrdersStat preparation;
    QVTOrdersStat cancellation;

    // available: the map is not empty and one of the four stats is an object.
    static QVTOrdersStats fromApiJson(const QJsonObject &json);
    // Where a list has no statistics: not available, four stats of defaults.
    static QVTOrdersStats empty() { return {}; }
    bool operator==(const QVTOrdersStats &) const = default;
};

struct QVTOrdersResult
{
    QList<Order> orders;
    QString startSql;
    QString endSql;
    QString dbtService = QStringLiteral("04:00:00");
    qint64 prepNormalSeconds = 400;
    qint64 prepLateSeconds = 500;
    QVTOrdersStats stats;
    // The kitchen list only.
    qint64 preparationZoneId = 0;
    QMap<qint64, QSet<qint64>> preparationLineIds;
    QMap<qint64, QList<PreparationLineChange>> preparationChanges;

    // The orders list reply: orders, bounds, service start, thresholds and
    // statistics; the kitchen fields keep their defaults.
    static QVTOrdersResult fromApiJson(const QJsonObject &json);
};
