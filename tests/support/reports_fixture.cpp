/*
 * Builds made-up report inputs for tests and benchmarks. qvtSampleReportsData makes two orders per
 * product and two per brand, one for the current range and one for the previous. It then derives
 * the aggregates and option groups from those order lists with the reports code itself, so the
 * figures always match the orders. qvtSampleBreakdowns fills a grid of sections by columns and a
 * grid of days by slots from fixed arithmetic patterns. Both results depend only on their
 * arguments.
 */
#include "reports_fixture.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every order has payment_status 1 and the same sent time. Its preparation time is noon plus
// prepSeconds, so 300 gives 12:05:00.
Order reportsFixtureOrder(qint64 id, const QString &mode, const QString &type, double amount, int prepSeconds)
{
    Order o;
    o.id = id;
    o.mode = mode;
    o.type = type;
    o.payment_status = 1;
    o.amount = amount;
    o.date_envoi = u"2025-03-15 12:00:00"_s;
    o.date_preparation = QDateTime(QDate(2025, 3, 15), QTime(12, 0)).addSecs(prepSeconds).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    return o;
}

} // namespace

ReportsData qvtSampleReportsData(int products, int options, int brands)
{
    ReportsData data;
    QList<Order> current;
    QList<Order> previous;
    // One order per product and range, in the three modes in turn; options on the first line.
    static const QStringList modes{u"sp"_s, u"ae"_s, u"del"_s};
    for (int p = 0; p < products; ++p) {
        for (int range = 0; range < 2; ++range) {
            // The ids keep the two ranges apart. Product 7 gives ids 1007 and 2007, mode ae (7 % 3
            // = 1) and type caisse, with amounts 17 and 18 and preparation times of 349 and 369
            // seconds.
            Order o = reportsFixtureOrder(1000 * (range + 1) + p, modes.at(p % 3), p % 5 == 0 ? u"web"_s : u"caisse"_s,
                                          10 + p + range, 300 + 7 * p + 20 * range);
            OrderLineItem line;
            line.name = u"Produit %1"_s.arg(p + 1);
            // Quantity cycles from 1 to 4, and the previous range's unit price is one higher. For
            // product 7 that is 4 × 6.0 now and 4 × 7.0 before.
            line.quantity = 1 + p % 4;
            line.unitPrice = 2.5 + p * 0.5 + range;
            if (p < options) {
                OrderLineOption option;
                option.base = u"Sauces"_s;
                option.value = u"Option %1"_s.arg(p + 1);
                option.price = 0.5;
                line.options.append(option);
            }
            o.items.append(line);
            (range == 0 ? current : previous).append(o);
        }
    }
    for (int b = 0; b < brands; ++b) {
        data.virtualRestaurants.append(ReportVirtualRestaurant{b + 1, u"brand-%1"_s.arg(b + 1), u"Marque %1"_s.arg(b + 1)});
        for (int range = 0; range < 2; ++range) {
            // Brand order ids start at 5000, so brand 3's previous order is 5021. Each order
            // points at its brand through restaurant_uuid, which matches the virtual restaurant
            // added just above.
            Order o = reportsFixtureOrder(5000 + 10 * b + range, u"del"_s, u"uber"_s, 20 + b, 600 + 11 * b);
            o.restaurant_uuid = u"brand-%1"_s.arg(b + 1);
            (range == 0 ? current : previous).append(o);
        }
    }
    data.currentOrders = current;
    data.previousOrders = previous;
    // Every order is marked paid, so the paid lists are the full lists.
    data.currentPaidOrders = current;
    data.previousPaidOrders = previous;
    data.currentAgg = buildAggregate(current);
    data.previousAgg = buildAggregate(previous);
    data.optionGroups = reportOptionGroupNames(data.currentAgg, data.previousAgg);
    data.currentRange = {u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s};
    return data;
}

ReportBreakdowns qvtSampleBreakdowns(int sections, int columns, int days, int slots, QDate firstDay)
{
    ReportBreakdowns b;
    for (int c = 0; c < columns; ++c)
        b.columns.append(u"Colonne %1"_s.arg(c + 1));
    for (int s = 0; s < sections; ++s) {
        QJsonArray sales, qty, share;
        for (int c = 0; c < columns; ++c) {
            sales.append(QJsonObject{{u"value"_s, 100.5 + s + c}, {u"direction"_s, u"up"_s}, {u"change"_s, u"5"_s}});
            qty.append(QJsonObject{{u"value"_s, 12.5 + s}, {u"direction"_s, u"flat"_s}, {u"change"_s, u"0"_s}});
            share.append(QJsonObject{{u"value"_s, 33.4}, {u"direction"_s, u"danger"_s}, {u"change"_s, u"-8 %"_s}});
        }
        b.rayons.append(QJsonObject{{u"name"_s, u"Rayon %1"_s.arg(s + 1)}, {u"color"_s, u"green"_s}, {u"sales"_s, sales},
                                    {u"qty"_s, qty}, {u"share"_s, share}});
    }
    QList<double> losses;
    for (int d = 0; d < days; ++d) {
        b.days.append(firstDay.addDays(d));
        QList<qint64> row;
        for (int s = 0; s < slots; ++s)
            row.append((d * 7 + s * 3) % 11);
        b.counts.append(row);
        // Every fourth day, counting from the first, has no loss. Day 5 loses 1 + 5 = 6.
        losses.append(d % 4 == 0 ? 0.0 : 1.0 + d % 50);
    }
    for (int s = 0; s < slots; ++s)
        b.slots.append(u"%1h-%2h"_s.arg(s * 2).arg(s * 2 + 2));
    b.grid_start = 0;
    b.grid_max = 10;
    b.losses = losses;
    return b;
}
