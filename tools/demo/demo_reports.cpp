// The demo establishment's history for the reports: 60 business days of
// orders before today (from the tests' sample order generator, moved onto
// their day), served by /orders.php for any period, and the breakdowns of
// /reports.php (sections × platforms, paid orders per two-hour slot, losses
// per day).

#include "demo_backend.h"
#include "fake_backend.h"
#include "orders_fixture.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDemoHistoryDays = 60;

QString demoReportsSql(const QDateTime &t)
{
    return t.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

const QStringList &demoReportsBrandUuids()
{
    // The shop fronts of the demo's virtual restaurants.
    static const QStringList uuids{u"b7f3c2a0-5d1e-4c8a-9f10-2a6b8c4d1e01"_s,
                                   u"d41e9b77-0c3a-4f52-8e6d-7b2a1c9f3e02"_s};
    return uuids;
}

struct DemoHistory
{
    QDate generatedFor;
    QList<QJsonObject> orders; // oldest first
    QHash<QString, qsizetype> byUuid;

    void ensure()
    {
        const QDate today = QDate::currentDate();
        if (generatedFor == today)
            return;
        generatedFor = today;
        orders.clear();
        byUuid.clear();
        int index = 0;
        for (int back = kDemoHistoryDays; back >= 1; --back) {
            const QDate day = today.addDays(-back);
            QRandomGenerator rng(quint32(day.toJulianDay()));
            // Busier at the weekend.
            const int count = 14 + int(rng.bounded(12)) + (day.dayOfWeek() >= 5 ? 10 : 0);
            for (int k = 0; k < count; ++k, ++index) {
                QJsonObject o = qvtSampleOrderJson(index, 3);
                const qint64 id = 200000 + index;
                const QString uuid = u"demo-history-%1"_s.arg(id);
                // Lunch and dinner services.
                const int minute = rng.bounded(2) ? 11 * 60 + 30 + int(rng.bounded(180))
                                                  : 18 * 60 + 30 + int(rng.bounded(240));
                const QDateTime created(day, QTime(0, 0).addSecs(minute * 60));
                o.insert(u"id"_s, id);
                o.remove(u"uuid_order"_s);
                o.insert(u"uuid"_s, uuid);
                o.insert(u"reference"_s, u"H%1"_s.arg(id));
                o.remove(u"date"_s);
                o.insert(u"created_at"_s, demoReportsSql(created));
                o.insert(u"date_envoi"_s, demoReportsSql(created.addSecs(60)));
                o.insert(u"date_preparation"_s,
                         demoReportsSql(created.addSecs(60 + 240 + int(rng.bounded(600)))));
                o.insert(u"payment_status"_s, rng.bounded(10) == 0 ? 0 : 1);
                const QString type = o.value(u"type"_s).toString();
                if (type == u"uber"_s || type == u"deliveroo"_s || type == u"ubereats"_s) {
                    o.remove(u"integrateur"_s);
                    o.insert(u"integrator_id"_s, 0);
                    o.remove(u"uuid_restaurant_uber"_s);
                    o.insert(u"restaurant_uuid"_s, demoReportsBrandUuids().at(type == u"deliveroo"_s ? 1 : 0));
                }
                byUuid.insert(uuid, orders.size());
                orders.append(o);
            }
        }
    }
};

std::shared_ptr<DemoHistory> demoReportsHistory()
{
    static const auto history = std::make_shared<DemoHistory>();
    history->ensure();
    return history;
}

} // namespace

QList<QJsonObject> demoHistoryOrders(const QString &startSql, const QString &endSql)
{
    const QDateTime start = QDateTime::fromString(startSql.trimmed(), u"yyyy-MM-dd HH:mm:ss"_s);
    const QDateTime end = QDateTime::fromString(endSql.trimmed(), u"yyyy-MM-dd HH:mm:ss"_s);
    if (!start.isValid() || !end.isValid())
        return {};
    QList<QJsonObject> out;
    const auto history = demoReportsHistory();
    // Newest first, as the live list.
    for (qsizetype i = history->orders.size() - 1; i >= 0; --i) {
        const QJsonObject &o = history->orders.at(i);
        const QDateTime created =
            QDateTime::fromString(o.value(u"created_at"_s).toString(), u"yyyy-MM-dd HH:mm:ss"_s);
        if (created >= start && created <= end)
            out.append(o);
    }
    return out;
}

std::optional<QJsonObject> demoHistoryOrder(const QString &uuid, qint64 id)
{
    const auto history = demoReportsHistory();
    if (!uuid.isEmpty()) {
        const auto it = history->byUuid.constFind(uuid);
        if (it == history->byUuid.constEnd())
            return std::nullopt;
        return history->orders.at(*it);
    }
    for (const QJsonObject &o : history->orders) {
        if (o.value(u"id"_s).toInteger() == id)
            return o;
    }
    return std::nullopt;
}

void demoRegisterReports(FakeBackend &server, DemoState &)
{
    server.on("GET", FakeBackend::api(u"/reports.php"_s), [](const FakeRequest &request) {
        if (request.queryValue(u"view"_s) != u"breakdowns"_s)
            return refusal(u"Vue inconnue."_s, 400);
        QDate first = QDate::fromString(request.queryValue(u"start"_s), Qt::ISODate);
        QDate last = QDate::fromString(request.queryValue(u"end"_s), Qt::ISODate);
        if (!first.isValid() || !last.isValid() || last < first)
            return refusal(u"Période invalide."_s, 400);
        // The grid shows the period; the 27 days before it feed the losses chart.
        const QDate from = first.addDays(-27);
        QJsonArray days;
        QJsonArray counts;
        QJsonArray losses;
        qint64 max = 0;
        const QStringList slots{u"10h-12h"_s, u"12h-14h"_s, u"14h-16h"_s, u"16h-18h"_s,
                                u"18h-20h"_s, u"20h-22h"_s, u"22h-24h"_s};
        for (QDate day = from; day <= last; day = day.addDays(1)) {
            days.append(day.toString(Qt::ISODate));
            QRandomGenerator rng(quint32(day.toJulianDay() * 31));
            QJsonArray row;
            for (int s = 0; s < slots.size(); ++s) {
                const bool peak = s == 1 || s == 4 || s == 5;
                const qint64 count = peak ? 4 + rng.bounded(12) : rng.bounded(5);
                max = qMax(max, count);
                row.append(count);
            }
            counts.append(row);
            losses.append(rng.bounded(4) == 0 ? 0.0 : std::round(rng.bounded(6000)) / 100.0);
        }
        const QStringList columns{u"Caisse"_s, u"Uber Eats"_s, u"Deliveroo"_s, u"Site web"_s};
        const QList<QPair<QString, QString>> sections{{u"Burgers"_s, u"orange"_s}, {u"Salades"_s, u"green"_s},
                                                      {u"Boissons"_s, u"blue"_s},  {u"Desserts"_s, u"pink"_s},
                                                      {u"Menus"_s, u"purple"_s}};
        QJsonArray rayons;
        const qint64 span = first.daysTo(last) + 1;
        int index = 0;
        for (const auto &[name, color] : sections) {
            QJsonArray sales, qty, share;
            for (int c = 0; c < columns.size(); ++c) {
                const double amount = std::round((120.0 + 37.0 * index + 15.0 * c) * span * 100) / 100 / (c + 1);
                const QString direction = (index + c) % 3 == 0 ? u"up"_s : ((index + c) % 3 == 1 ? u"down"_s : u"flat"_s);
                const QString change = QString::number(3 + (index * 7 + c * 5) % 20);
                sales.append(QJsonObject{{u"value"_s, amount}, {u"direction"_s, direction}, {u"change"_s, change}});
                qty.append(QJsonObject{{u"value"_s, std::round(amount / 9.5)}, {u"direction"_s, direction},
                                       {u"change"_s, change}});
                share.append(QJsonObject{{u"value"_s, 10.0 + (index * 9 + c * 4) % 30}, {u"direction"_s, u"flat"_s},
                                         {u"change"_s, u"0"_s}});
            }
            rayons.append(QJsonObject{{u"name"_s, name}, {u"color"_s, color}, {u"sales"_s, sales}, {u"qty"_s, qty},
                                      {u"share"_s, share}});
            ++index;
        }
        const QJsonObject payload{
            {u"columns"_s, QJsonArray::fromStringList(columns)},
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
