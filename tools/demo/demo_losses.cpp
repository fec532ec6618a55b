// The demo's losses: for the asked days (today by default) and, for the
// trends, as many days just before them, the unpaid sample orders, the
// paused delivery shop front and an article out of stock. Amounts are summed
// in cents.

#include "client/money.h"
#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every loss line and the request's notion of today are dated through this one function, so the
// day a line is filed under and the day treated as today always agree.
QDate demoLossBusinessDay(const QDateTime &at)
{
    return demoBusinessDay(at);
}

// The shop front was paused an hour and a half ago, within the day.
QString demoLossPausedSince()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = demoServiceStart(demoBusinessDay(now));
    // The pause time is never earlier than the current service start: if service opened 30 minutes
    // ago, max picks the start rather than 90 minutes back, so the label never points into the
    // previous business day.
    return std::max(start, now.addSecs(-90 * 60)).toString(u"HH:mm"_s);
}

// One loss as the endpoint lists it: day decides whether it falls in a period, cents is what gets
// summed, and json is the row sent to the client.
struct DemoLossLine
{
    QDate day;
    // Kept apart from the json amount so totals add whole cents; the fixed lines give the same
    // figure as their amount times 100.
    qint64 cents;
    QJsonObject json;
};

// Every loss the sample data shows over business days first..last, each on
// its business day: the shop fronts and the article of the day, and the
// orders served or delivered and never paid (live and past).
QList<DemoLossLine> demoLossLines(DemoState &state, const QString &kind, const QDate &first, const QDate &last)
{
    // The shop-front and article lines are placed relative to today whatever first..last asks;
    // callers drop the lines outside the range, so this list may hold days outside it.
    const QDate today = demoLossBusinessDay(QDateTime::currentDateTime());
    QList<DemoLossLine> lines;
    // The kind must be one of the three strings used by demoLosses and the endpoint; any other
    // kind yields an empty list.
    if (kind == "platforms"_L1) {
        lines.append({today, 4240,
                      QJsonObject{{u"label"_s, u"Chez Margaux – Salades (Deliveroo)"_s},
                                  {u"during"_s, u"En pause depuis %1"_s.arg(demoLossPausedSince())}, {u"amount"_s, 42.4},
                                  {u"severity"_s, u"warning"_s}, {u"icon"_s, u"x-circle"_s}}});
        // Three days back, this line counts in the 7- and 30-day cards of a period ending today,
        // but neither in a one-day period of today nor in that day's comparison day.
        lines.append({today.addDays(-3), 1890,
                      QJsonObject{{u"label"_s, u"Chez Margaux – Burgers (Uber Eats)"_s},
                                  {u"during"_s, u"Hors ligne 45 min"_s}, {u"amount"_s, 18.9},
                                  {u"severity"_s, u"danger"_s}, {u"icon"_s, u"trending_down"_s}}});
    } else if (kind == "articles"_L1) {
        lines.append({today, 1850,
                      QJsonObject{{u"label"_s, u"Tarte aux pommes"_s}, {u"during"_s, u"Indisponible depuis 2 h"_s},
                                  {u"amount"_s, 18.5}, {u"severity"_s, u"warning"_s}, {u"icon"_s, u"clock"_s}}});
    } else if (kind == "orders"_L1) {
        // Only the orders in first..last are read, and of those only the ones demoIsUnpaidLoss
        // accepts become lines.
        for (const QJsonObject &order : demoOrdersOfDays(state, first, last)) {
            if (!demoIsUnpaidLoss(order))
                continue;
            // The order's own business day comes from its creation time, not from the day it was
            // listed under.
            const QDateTime at = demoParseSql(order.value(u"created_at"_s).toString());
            const double amount = order.value(u"amount"_s).toDouble();
            // The double amount is turned into whole cents through qvtMoney for the totals, while
            // the json keeps the amount as given.
            lines.append({demoLossBusinessDay(at), qvtMoney(amount).roundedCents(),
                          QJsonObject{{u"label"_s, u"Commande %1 – %2"_s.arg(order.value(u"reference"_s).toString(),
                                                                              order.value(u"customer"_s).toString())},
                                      {u"during"_s, u"Non payée, %1"_s.arg(at.toString(u"dd/MM HH:mm"_s))},
                                      {u"amount"_s, amount},
                                      {u"severity"_s, u"danger"_s},
                                      {u"icon"_s, u"alert"_s}}});
        }
    }
    return lines;
}

// Going through demoLosses means the cards apply the same day filtering and categories as every
// other total.
qint64 demoLossTotal(DemoState &state, const QDate &first, const QDate &last)
{
    return demoLosses(state, first, last).total();
}

// A card against the same number of days just before.
QJsonObject demoLossCard(DemoState &state, const QString &key, const QString &label, const QDate &first,
                         const QDate &last)
{
    // The span counts both ends: first 10th and last 16th give 7, so the comparison runs from the
    // 3rd to the 9th.
    const qint64 span = first.daysTo(last) + 1;
    const qint64 now = demoLossTotal(state, first, last);
    const qint64 before = demoLossTotal(state, first.addDays(-span), first.addDays(-1));
    QString trend = u"vide"_s;
    qint64 percent = 0;
    // A zero comparison total cannot be divided by, so it is handled on its own below.
    if (before > 0) {
        trend = now > before ? u"up"_s : (now < before ? u"down"_s : u"flat"_s);
        // Integer division truncates: now 4240 against before 1890 gives 2350 * 100 / 1890 = 124,
        // trend "up".
        percent = qAbs(now - before) * 100 / before;
    } else if (now > 0) {
        // With nothing before and something now, the card shows a 100 % rise; with zero on both
        // sides it stays "vide" at 0.
        trend = u"up"_s;
        percent = 100;
    }
    // The summed cents go back to euros only here, once, for the client.
    return QJsonObject{{u"key"_s, key},
                       {u"label"_s, label},
                       {u"amount"_s, double(now) / 100},
                       {u"trend_class"_s, trend},
                       {u"trend_pct"_s, percent}};
}

} // namespace

DemoLosses demoLosses(DemoState &state, const QDate &first, const QDate &last)
{
    DemoLosses out;
    // Each kind is paired with a pointer to the field of out that its lines add to, so one loop
    // fills all three sums.
    for (const auto &[kind, cents] : {std::pair{u"platforms"_s, &out.platforms}, std::pair{u"articles"_s, &out.articles},
                                      std::pair{u"orders"_s, &out.unpaidOrders}}) {
        for (const DemoLossLine &line : demoLossLines(state, kind, first, last)) {
            // Lines outside first..last are skipped here because demoLossLines dates the fixed
            // lines without regard to the range.
            if (line.day < first || line.day > last)
                continue;
            *cents += line.cents;
            // Only lines inside the range reach this point, so unpaidCount matches the unpaid
            // orders summed.
            if (kind == "orders"_L1)
                ++out.unpaidCount;
        }
    }
    return out;
}

void demoRegisterLosses(FakeBackend &server, DemoState &state)
{
    // The handler keeps a reference to state, which must therefore live as long as the server.
    server.on("GET", FakeBackend::api(u"/perte.php"_s), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        const QDate today = demoLossBusinessDay(QDateTime::currentDateTime());
        QDate first = QDate::fromString(request.queryValue(u"start"_s), Qt::ISODate);
        QDate last = QDate::fromString(request.queryValue(u"end"_s), Qt::ISODate);
        // A missing or unreadable date on either end falls back to today alone, even if the other
        // end was valid.
        if (!first.isValid() || !last.isValid())
            first = last = today;
        // A reversed range is swapped rather than refused.
        if (last < first)
            std::swap(first, last);
        const qint64 span = first.daysTo(last) + 1;
        // A single day reads as "Aujourd’hui" when it is today, else as its date; a range shows
        // both dates.
        const QString label = first == last ? (first == today ? u"Aujourd’hui"_s : first.toString(u"dd/MM/yyyy"_s))
                                            : u"%1 → %2"_s.arg(first.toString(u"dd/MM/yyyy"_s),
                                                               last.toString(u"dd/MM/yyyy"_s));
        // The SQL bounds run from 04:00:00 on the first day to 03:59:59 on the day after the last,
        // matching the service_time sent alongside.
        QJsonObject reply{
            {u"ok"_s, true},
            {u"service_time"_s, u"04:00:00"_s},
            {u"period"_s,
             QJsonObject{{u"start"_s, first.toString(Qt::ISODate)},
                         {u"end"_s, last.toString(Qt::ISODate)},
                         {u"compare_start"_s, first.addDays(-span).toString(Qt::ISODate)},
                         {u"compare_end"_s, first.addDays(-1).toString(Qt::ISODate)},
                         {u"start_sql"_s, QString(first.toString(Qt::ISODate) + u" 04:00:00"_s)},
                         {u"end_sql"_s, QString(last.addDays(1).toString(Qt::ISODate) + u" 03:59:59"_s)}}},
            {u"cards"_s,
             QJsonArray{demoLossCard(state, u"main"_s, label, first, last),
                        demoLossCard(state, u"last30"_s, u"30 derniers jours"_s, last.addDays(-29), last),
                        demoLossCard(state, u"last7"_s, u"7 derniers jours"_s, last.addDays(-6), last)}}};
        for (const QString &kind : {u"platforms"_s, u"articles"_s, u"orders"_s}) {
            QJsonArray lines;
            for (const DemoLossLine &line : demoLossLines(state, kind, first, last)) {
                // The same inclusive day filter as demoLosses, so the listed rows add up to the
                // main card's amount.
                if (line.day >= first && line.day <= last)
                    lines.append(line.json);
            }
            reply.insert(kind, lines);
        }
        return FakeReply::json(reply);
    });
}
