#pragma once

// The reports' rows per sales platform (sales, share, trend) and per
// preparation (mean time and its change): the three modes of the
// establishment, every virtual restaurant, every outside integration met.

#include "client/order.h"
#include "reports/report_data.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct ReportsData;

struct ReportPlatformVisualMeta
{
    QString label;
    QString imageUrl; // empty: none
    QString asset;    // an application image

    bool operator==(const ReportPlatformVisualMeta &) const = default;
};

struct ReportPlatformCardRow
{
    ReportPlatformVisualMeta meta;
    ReportUnits sales = 0;
    qint64 sharePercent = 0;
    ReportTrend trend;
};

struct ReportPrepCardRow
{
    ReportPlatformVisualMeta meta;
    qint64 averageSeconds = 0;
    qint64 deltaSeconds = 0; // may be negative
};

struct ReportPlatformAndPrepRows
{
    QList<ReportPlatformCardRow> platforms; // sorted by share, sales, label
    QList<ReportPrepCardRow> preparations;  // at most 40
};

// The rows of the stored figures.
ReportPlatformAndPrepRows buildPlatformAndPrepRows(const ReportsData &data);

// The service's public web host (setting QVT_WEB_ORIGIN) followed by the path.
QString reportWebImageUrl(const QString &path);

// Row keys: "ae", "sp", "livraison", "brand_…", "external_…"; none when the
// order belongs to no row.
std::optional<QString> rowKeyForOrder(const Order &order, const QHash<QString, QString> &brandsByUuid,
                                      const QHash<QString, QString> &brandsByName,
                                      const QHash<qint64, QString> &integrationKeys);
std::optional<QString> resolveBrandKeyForOrder(const Order &order, const QHash<QString, QString> &brandsByUuid,
                                               const QHash<QString, QString> &brandsByName);
// The customer's name in a platform's client JSON ("name", "display_name",
// or those of its "customer"); empty when none.
QString extractPlatformClientName(const QString &text);
// Whole seconds from "date_envoi" to "date_preparation" (a bare end time
// counts from the start, on the next day when earlier); none when unreadable
// or backwards.
std::optional<qint64> prepSecondsFromOrderDates(const Order &order);
// An SQL date-time, or with an anchor a bare time of day at or after it.
std::optional<QDateTime> parseDateOrTimeWithAnchor(const QString &text, const std::optional<QDateTime> &anchor);

// The fallback metadata of a row key.
QString basePlatformLabel(const QString &key);
QString basePlatformImageUrl(const QString &key);
QString basePlatformAsset(const QString &key);
// Trimmed and lower-cased.
QString safeLower(const QString &text);
