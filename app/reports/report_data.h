#pragma once

// The reports' records and their pure rules: periods, exact amounts, the
// aggregate of a range's orders, trends, the server's breakdowns.
//
// Amounts of the reports are integers in units of 1/10,000 € (ReportUnits),
// each read once from the shortest decimal form of the euros the backend
// sent, so that sums and shares are exact whatever the number of orders.

#include "client/order.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

using ReportUnits = qint64;
inline constexpr ReportUnits kReportUnitsPerEuro = 10000;

// Euros to units, halves away from zero on the amount's shortest decimal
// form (0.00005 → 1). Not-a-number and infinities give 0.
ReportUnits reportUnits(double euros);
inline double reportEuros(ReportUnits units)
{
    return double(units) / double(kReportUnitsPerEuro);
}
// Units to cents, halves away from zero (10050 → 101).
qint64 reportCents(ReportUnits units);
// The page's money text of an exact amount: "1.01€", "-3.00€".
QString reportMoney(ReportUnits units);
// a × 100 ÷ b rounded to the nearest integer, halves away from zero; b ≠ 0.
qint64 reportRoundedPercent(qint64 a, qint64 b);

// A period as two SQL date-time texts; two empty texts: no range.
struct ReportRangeSql
{
    QString startSql;
    QString endSql;

    bool isEmpty() const { return startSql.trimmed().isEmpty() || endSql.trimmed().isEmpty(); }
    bool operator==(const ReportRangeSql &) const = default;
};

// "up", "down", or "vide" (no trend) with a whole percentage, 0 or more.
struct ReportTrend
{
    QString direction = QStringLiteral("vide");
    qint64 percent = 0;

    bool isNone() const { return direction == QLatin1String("vide"); }
    bool operator==(const ReportTrend &) const = default;
};

struct ReportProductAgg
{
    qint64 quantity = 0;
    ReportUnits amount = 0; // unit price × quantity, options excluded
    QString imageUrl;
    // "caisse", "uber", "deliveroo", "external", then "web" once a web order
    // sells the product.
    QList<std::pair<QString, qint64>> quantityByBucket;
    QList<std::pair<QString, ReportUnits>> amountByBucket;

    qint64 bucketQuantity(const QString &bucket) const;
    ReportUnits bucketAmount(const QString &bucket) const;
};

struct ReportOptionAgg
{
    QString label;
    qint64 quantity = 0;
    ReportUnits amount = 0;
};

// The figures of one range's paid orders.
struct ReportAggregate
{
    ReportUnits salesTotal = 0;
    ReportUnits itemsAmount = 0;
    qint64 orderCount = 0;
    qint64 itemCount = 0;
    ReportUnits unpaidAmount = 0;
    // In order of first sale.
    QList<std::pair<QString, ReportProductAgg>> products;
    // Group name → (option key → option), each in order of first sale.
    QList<std::pair<QString, QList<std::pair<QString, ReportOptionAgg>>>> optionGroups;

    const ReportProductAgg *product(const QString &name) const;
    const QList<std::pair<QString, ReportOptionAgg>> *optionGroup(const QString &name) const;
};

struct ReportPrepAgg
{
    qint64 totalSeconds = 0;
    qint64 count = 0;
};

// The server's own sales and losses trends of the period.
struct ReportTrends
{
    bool hasLossesTrend = false;
    bool hasSalesTrend = false;
    ReportTrend lossesTrend;
    ReportTrend salesTrend;
    std::optional<double> lossesValue;
    std::optional<double> salesValue;
};

// Sections, activity per time slot and day, losses per day, as the
// backend's reports endpoint computes them.
struct ReportBreakdowns
{
    QStringList columns;
    QList<QJsonObject> rayons;
    QList<QDate> days;
    QStringList slots;
    QList<QList<qint64>> counts;
    qint64 grid_start = 0;
    qint64 grid_max = 0;
    std::optional<QList<double>> losses;

    // Strict where lists are expected: none when a list is missing or holds
    // something else than it should.
    static std::optional<ReportBreakdowns> fromJson(const QJsonObject &json);
};

// A virtual restaurant (brand) as the reports read it.
struct ReportVirtualRestaurant
{
    qint64 id = 0;
    QString uuid;
    QString name;
};

// ---- business days -------------------------------------------------------------------------

// The current range: the given bounds trimmed when both parse in order, else
// the default day's range.
ReportRangeSql reportEffectiveCurrentRange(const QString &startSql, const QString &endSql,
                                           const QString &serviceTime, const QDateTime &now);
// The business day of startSql when it parses, else the one holding now:
// its service start to the next service start minus 1 s.
ReportRangeSql reportDefaultTodayRange(const QString &startSql, const QString &serviceTime, const QDateTime &now);
// The same number of business days just before the range; none when a bound
// does not parse or the range runs backwards.
ReportRangeSql reportPreviousRangeFor(const ReportRangeSql &range, const QString &serviceTime);

// ---- aggregation ---------------------------------------------------------------------------

// "external", "uber", "deliveroo", "web", "ae", "sp", "livraison" or "caisse".
QString platformKey(const Order &order);
// "uber", "deliveroo", "web", "external" or "caisse".
QString tableBucketFromPlatform(const QString &platformKey);
// "uuid:…", "val:…", "base:…" or "option".
QString optionStableKey(const OrderLineOption &option);
// The paid orders (payment status 1) folded into one aggregate.
ReportAggregate buildAggregate(const QList<Order> &orders);
// The amounts of the unpaid orders (payment status 0).
ReportUnits unpaidAmount(const QList<Order> &orders);
// The option group names of the current aggregate, then those only in the
// previous one, sorted case-insensitively.
QStringList reportOptionGroupNames(const ReportAggregate &current, const ReportAggregate &previous);
// The kept selection: itself when among the names, else the first name, else "".
QString reportKeptOptionGroup(const QString &selected, const QStringList &names);

// ---- trends --------------------------------------------------------------------------------

// A trend class and percentage text of the server: the first run of digits
// of the percentage; "flat"/"vide"/"none" or 0: no trend; "down"/"danger":
// down; anything else: up.
ReportTrend trendFromServer(const QString &trendClass, const QString &trendPct);
// The change of a figure against its previous value, both in the same unit
// (exact amounts or counts): no trend when equal; 100 % when the previous is
// 0; else the rounded percentage (halves away from zero).
ReportTrend trend(qint64 current, qint64 previous);
