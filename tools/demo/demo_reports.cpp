// The demo establishment's breakdowns for the reports (/reports.php): the
// catalogue sections × sales channels, the paid orders per two-hour slot and
// the losses per day, all counted from the same orders and losses as the
// other pages (the reports page computes the rest from /orders.php itself).

#include "demo_backend.h"
#include "fake_backend.h"

#include "client/money.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The sales channel column of an order, as the reports page buckets it.
int demoReportsColumn(const QJsonObject &order)
{
    // Any type other than the three matched ones, including a missing type, falls into column 0.
    // The column indexes follow the order of the "columns" labels in the reply.
    const QString type = order.value(u"type"_s).toString();
    if (type == "uber"_L1)
        return 1;
    if (type == "deliveroo"_L1)
        return 2;
    if (type == "web"_L1)
        return 3;
    return 0;
}

// Per-column figures for one section. cents holds sales in cents and qty holds units sold, both
// indexed by demoReportsColumn. Both start at four zeros, so a section sold in only one channel
// still has every cell.
struct DemoSectionCells
{
    QList<qint64> cents = QList<qint64>(4, 0);
    QList<qint64> qty = QList<qint64>(4, 0);
};

// Per section, what the paid orders' lines sold in each column (unit price
// × quantity, options apart, as the product tables count them).
QHash<QString, DemoSectionCells> demoReportsSections(const QList<QJsonObject> &orders)
{
    QHash<QString, DemoSectionCells> out;
    for (const QJsonObject &o : orders) {
        if (o.value(u"payment_status"_s).toInt() != 1)
            continue;
        const int column = demoReportsColumn(o);
        for (const QJsonValue &v : o.value(u"items"_s).toArray()) {
            const QJsonObject line = v.toObject();
            // A missing quantity defaults to 1, and zero or negative quantities are raised to 1,
            // so each line counts at least one unit.
            const qint64 q = qMax<qint64>(1, line.value(u"quantity"_s).toInteger(1));
            // operator[] creates zero-filled cells the first time demoProductSection maps a
            // product name to a section.
            DemoSectionCells &cells = out[demoProductSection(line.value(u"name"_s).toString())];
            // Each line is rounded to cents on its own. For example, a unit price of 12.50 with
            // quantity 3 adds 3750 cents to its column.
            cells.cents[column] += (qvtMoney(line.value(u"unit_price"_s).toDouble()) * q).roundedCents();
            cells.qty[column] += q;
        }
    }
    return out;
}

QJsonObject demoReportsCell(double value, double before)
{
    // demoTrend compares value with before. A zero percent change is always sent as "flat",
    // whatever direction it returns, and the percent goes out as a string.
    const DemoTrend trend = demoTrend(value, before);
    return QJsonObject{{u"value"_s, value},
                       {u"direction"_s, trend.percent == 0 ? u"flat"_s : trend.direction},
                       {u"change"_s, QString::number(trend.percent)}};
}

} // namespace

void demoRegisterReports(FakeBackend &server, DemoState &state)
{
    server.on("GET", FakeBackend::api(u"/reports.php"_s), [&state](const FakeRequest &request) {
        if (request.queryValue(u"view"_s) != u"breakdowns"_s)
            return refusal(u"Vue inconnue."_s, 400);
        QDate first = QDate::fromString(request.queryValue(u"start"_s), Qt::ISODate);
        QDate last = QDate::fromString(request.queryValue(u"end"_s), Qt::ISODate);
        // Unparseable dates and an end before the start are refused. A one-day period has first
        // equal to last.
        if (!first.isValid() || !last.isValid() || last < first)
            return refusal(u"Période invalide."_s, 400);
        // The span is inclusive: the 1st to the 7th gives 7. The same length sizes the comparison
        // period that ends the day before first.
        const qint64 span = first.daysTo(last) + 1;
        // The grid shows the period; the 27 days before it feed the losses chart.
        const QDate from = first.addDays(-27);
        // perDay, days and losses are filled in the same loop, so index d in each is the same day.
        // Index 27 is first.
        QList<QList<qint64>> perDay; // paid orders per day and per hour
        QJsonArray days;
        QJsonArray losses;
        // earliest is the first hour with a paid order inside the period itself, ignoring hours
        // 0–3 that belong to the night slot. It stays 24 when there is none.
        int earliest = 24;
        for (QDate day = from; day <= last; day = day.addDays(1)) {
            days.append(day.toString(Qt::ISODate));
            QList<qint64> hours(24, 0);
            for (const QJsonObject &o : demoOrdersOfDays(state, day, day)) {
                if (o.value(u"payment_status"_s).toInt() != 1)
                    continue;
                const int hour = demoParseSql(o.value(u"created_at"_s).toString()).time().hour();
                ++hours[hour];
                if (day >= first && hour >= 4)
                    earliest = qMin(earliest, hour);
            }
            perDay.append(hours);
            // Loss totals are divided by 100, so they are taken in cents and sent in currency
            // units. Every day from from onwards gets one, not only the period.
            losses.append(double(demoLosses(state, day, day).total()) / 100);
        }
        // Two-hour slots from the first busy one (10h at the latest) to
        // midnight, then the night up to the service start.
        QStringList slots;
        QList<QList<int>> slotHours;
        // The start is earliest rounded down to an even hour, capped at 10. For example, earliest
        // 7 gives 6, so the slots run 06h-08h up to 22h-24h. With no paid order, earliest stays 24
        // and the start is 10. Hours from 4 up to the start fall in no slot.
        for (int h = qMin(10, earliest / 2 * 2); h < 24; h += 2) {
            slots.append(u"%1h-%2h"_s.arg(h, 2, 10, QChar(u'0')).arg(h + 2, 2, 10, QChar(u'0')));
            slotHours.append({h, h + 1});
        }
        // The night slot comes last and gathers hours 0 to 3 of the same calendar day.
        slots.append(u"00h-04h"_s);
        slotHours.append({0, 1, 2, 3});
        QJsonArray counts;
        qint64 max = 0;
        // One row per day from from to last, with one count per slot in the order of slots.
        for (const QList<qint64> &hours : std::as_const(perDay)) {
            QJsonArray row;
            for (const QList<int> &slot : std::as_const(slotHours)) {
                qint64 count = 0;
                for (int h : slot)
                    count += hours.at(h);
                row.append(count);
            }
            counts.append(row);
        }
        // The maximum only reads rows from index 27 on, the period itself. grid_start sends that
        // same index, so the lead-in days stay out of the scale.
        for (qsizetype d = 27; d < perDay.size(); ++d) {
            for (const QJsonValue &v : counts.at(d).toArray())
                max = qMax(max, v.toInteger());
        }
        // For example, a period from the 8th to the 14th is compared with the 1st to the 7th.
        const QHash<QString, DemoSectionCells> now = demoReportsSections(demoOrdersOfDays(state, first, last));
        const QHash<QString, DemoSectionCells> before =
            demoReportsSections(demoOrdersOfDays(state, first.addDays(-span), first.addDays(-1)));
        // Per-column totals over all sections, used as the denominators of the share figures.
        QList<qint64> columnTotals(4, 0), columnTotalsBefore(4, 0);
        for (const DemoSectionCells &cells : now)
            for (int c = 0; c < 4; ++c)
                columnTotals[c] += cells.cents.at(c);
        for (const DemoSectionCells &cells : before)
            for (int c = 0; c < 4; ++c)
                columnTotalsBefore[c] += cells.cents.at(c);
        QJsonArray rayons;
        // Sections come in demoSections order, and only those with paid sales in the period are
        // listed. A section sold only in the previous period is dropped. One absent from before
        // gets zero cells from before.value.
        for (const QString &section : demoSections()) {
            if (!now.contains(section))
                continue;
            const DemoSectionCells cells = now.value(section);
            const DemoSectionCells was = before.value(section);
            QJsonArray sales, qty, share;
            for (int c = 0; c < 4; ++c) {
                sales.append(demoReportsCell(double(cells.cents.at(c)) / 100, double(was.cents.at(c)) / 100));
                qty.append(demoReportsCell(double(cells.qty.at(c)), double(was.qty.at(c))));
                // The section's share of the column's sales.
                const double part = columnTotals.at(c) > 0 ? 100.0 * double(cells.cents.at(c)) / double(columnTotals.at(c)) : 0;
                const double partBefore = columnTotalsBefore.at(c) > 0
                                              ? 100.0 * double(was.cents.at(c)) / double(columnTotalsBefore.at(c))
                                              : 0;
                // Shares are rounded to one decimal before the trend is computed, for example
                // 33.333 becomes 33.3.
                share.append(demoReportsCell(std::round(part * 10) / 10, std::round(partBefore * 10) / 10));
            }
            rayons.append(QJsonObject{{u"name"_s, section}, {u"color"_s, demoSectionColour(section)},
                                      {u"sales"_s, sales}, {u"qty"_s, qty}, {u"share"_s, share}});
        }
        const QJsonObject payload{
            {u"columns"_s, QJsonArray{u"Caisse"_s, u"Uber Eats"_s, u"Deliveroo"_s, u"Site web"_s}},
            {u"rayons"_s, rayons},
            {u"activity"_s, QJsonObject{{u"days"_s, days},
                                        {u"slots"_s, QJsonArray::fromStringList(slots)},
                                        {u"counts"_s, counts},
                                        {u"grid_start"_s, 27},
                                        {u"grid_max"_s, max},
                                        {u"losses"_s, losses}}},
        };
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"payload"_s, payload}});
    });
}
