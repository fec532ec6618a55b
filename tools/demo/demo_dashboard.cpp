// The demo's dashboard: a whole record (indicators, a month of sales,
// alerts, an unpaid loss line, the hygiene block with a temperature reading
// due in a few minutes, marketplace orders about to expire, start prompts), the
// cash register that opens and closes and prints its X and Z tickets as a
// print view, and a time clock whose employees start and stop by hand.

#include "dashboard_replies.h"
#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// State shared by the dashboard, caisse, start-prompt and both time-clock endpoints through one
// shared_ptr, so clocking on one page shows on the other. Times are kept as "HH:mm" strings keyed
// by employee id.
struct DemoDashboard
{
    // Also read through state.caisseOpen, which demoRegisterDashboard points at this field.
    bool caisseOpen = true;
    // Counts X tickets only; printing a Z ticket leaves it unchanged. It is added to the
    // dashboard's caisse object as x_count.
    int xCount = 0;
    // Dismiss keys posted to start_prompts.php; nothing ever removes them.
    QSet<QString> dismissed;
    // Ids currently clocked in. Employee 2 starts in, with an arrival in startedAt and no
    // departure.
    QSet<qint64> running{2};
    QMap<qint64, QString> startedAt{{2, u"10:30"_s}, {4, u"09:10"_s}};
    // Employee 4 has both an arrival and a departure, so it starts as worked and gone. Employees 3
    // and 5 have neither.
    QMap<qint64, QString> endedAt{{4, u"14:05"_s}};
    // Zero puts the first due time in the past, so the first dashboard request sets a new one.
    qint64 temperatureDueAtMs = 0;
};

// An invalid color means the employee has no portrait route and gets an empty picture URL on the
// dashboard.
struct DemoEmployee
{
    qint64 id;
    QString name;
    QColor color;
};

// Built once on first use. The dashboard rows, the portrait routes and the ids it lists all come
// from here.
const QList<DemoEmployee> &demoEmployees()
{
    static const QList<DemoEmployee> employees{{2, u"Julie Caron"_s, QColor(0x58, 0xD1, 0x41)},
                                               {3, u"Marc Petit"_s, QColor(0xFD, 0xA6, 0x28)},
                                               {4, u"Inès Morel"_s, QColor(0x5B, 0x8D, 0xEF)},
                                               {5, u"Hugo Lambert"_s, QColor()}};
    return employees;
}

// A small portrait: a head and shoulders on a coloured square (shapes only:
// the demo backend has no fonts).
QByteArray demoPortrait(const DemoEmployee &employee)
{
    // Paints a 96×96 portrait. The shoulder ellipse reaches y = 118, past the bottom edge, so it
    // is cut off there.
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(employee.color);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QRectF(30, 16, 36, 36));
    p.drawEllipse(QRectF(14, 58, 68, 60));
    // The painter has to be ended before the image is encoded, or the encoding could miss the
    // painting.
    p.end();
    return demoPng(image);
}

// Zero-padded 24-hour time, e.g. 9:05 gives "09:05". This is the same format demoShifts parses
// back.
QString demoHm(const QDateTime &at)
{
    return at.toString(u"HH:mm"_s);
}


// The demo's shifts of one employee: today's as the time clock has it (from
// the dashboard or the time-clock page), then a morning shift on each worked
// day of the last 30, from 09:00 to a departure that varies with the day.
QJsonArray demoShifts(const DemoDashboard &data, qint64 id, const QDate &from, const QDate &to)
{
    // An invalid from or to date leaves that side of the range open.
    const auto within = [&](const QDate &day) {
        return (!from.isValid() || day >= from) && (!to.isValid() || day <= to);
    };
    // A running row has zero seconds and an empty end and duration. Otherwise a negative span is
    // clamped to 0. For example 09:00 to 16:37 gives 27420 seconds and "07:37:00".
    const auto shift = [](const QDate &day, const QTime &start, const QTime &end, bool running) {
        const int seconds = running ? 0 : std::max(0, start.secsTo(end));
        return QJsonObject{{u"date"_s, day.toString(u"dd/MM/yyyy"_s)},
                           {u"start_hm"_s, start.toString(u"HH:mm"_s)},
                           {u"end_hm"_s, running ? QString() : end.toString(u"HH:mm"_s)},
                           {u"duration_hms"_s, running ? QString() : QTime(0, 0).addSecs(seconds).toString(u"HH:mm:ss"_s)},
                           {u"running"_s, running},
                           {u"duration_seconds"_s, seconds}};
    };
    QJsonArray rows;
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    // An id with no arrival gives an empty string and so an invalid time, which means today has no
    // row.
    const QTime started = QTime::fromString(data.startedAt.value(id), u"HH:mm"_s);
    if (within(today) && started.isValid()) {
        const bool running = data.running.contains(id);
        QTime ended = QTime::fromString(data.endedAt.value(id), u"HH:mm"_s);
        // An end that is missing or earlier than the start would make a negative shift.
        if (!running && (!ended.isValid() || ended < started))
            ended = started; // a departure in the same minute
        rows.append(shift(today, started, ended, running));
    }
    // Skips the one weekday where (dayOfWeek + id) % 7 == 0. dayOfWeek runs 1 to 7, so id 2 skips
    // Fridays and id 5 skips Tuesdays.
    for (int back = 1; back <= 30; ++back) {
        const QDate day = today.addDays(-back);
        if (!within(day) || (day.dayOfWeek() + id) % 7 == 0)
            continue;
        // Shifts last 420 to 509 minutes. For day 10 and id 2, (70 + 22) % 90 = 2 gives 422
        // minutes, so a departure at 16:02.
        const int minutes = 7 * 60 + int((day.day() * 7 + id * 11) % 90);
        rows.append(shift(day, QTime(9, 0), QTime(9, 0).addSecs(minutes * 60), false));
    }
    return rows;
}

// The idle-lock delay of the "verouillage" setting ("10m", "1h"…), in seconds.
int demoLockSeconds(const QString &value)
{
    // The last character is the unit: "h" means hours and anything else means minutes. So "10m"
    // gives 600 and "24h" gives 86400. A number that fails to parse counts as 0.
    const QString v = value.trimmed();
    const int n = v.left(v.size() - 1).toInt();
    return v.endsWith(u'h') ? n * 3600 : n * 60;
}

// The revenue chart of the month of a business day: what was paid each day
// so far.
QJsonObject demoMonthChart(DemoState &state, const QDate &today, double rentabilite)
{
    // Has one bar per day of the calendar month; days after today are 0. Because max starts at 1,
    // scale_max is at least 100; it is rounded up to the next hundred, so 234.5 gives 300. Ticks
    // label days 1, 6, 11 and so on.
    QJsonArray bars;
    double total = 0;
    double max = 1;
    for (int day = 1; day <= today.daysInMonth(); ++day) {
        const QDate date(today.year(), today.month(), day);
        const bool future = date > today;
        const double value = future ? 0 : double(demoFigures(demoOrdersOfDays(state, date, date)).salesCents) / 100;
        total += value;
        max = std::max(max, value);
        bars.append(QJsonObject{{u"day"_s, day},
                                {u"value"_s, value},
                                {u"is_future"_s, future},
                                {u"tick"_s, day % 5 == 1 ? QString::number(day) : QString()}});
    }
    return QJsonObject{{u"total_value"_s, total}, {u"scale_max"_s, std::ceil(max / 100) * 100},
                       {u"rentabilite_base"_s, rentabilite}, {u"bars"_s, bars}};
}

} // namespace

// The handlers capture server and state by reference, so both must outlive the registered
// handlers.
void demoRegisterDashboard(FakeBackend &server, DemoState &state)
{
    auto data = std::make_shared<DemoDashboard>();
    state.caisseOpen = [data] { return data->caisseOpen; };

    server.on("GET", FakeBackend::api(u"/dashboard.php"_s), [data, &server, &state](const FakeRequest &request) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = demoBusinessDay(now);
        // The asked period (today's business day when none is asked).
        QDateTime start = demoParseSql(request.queryValue(u"start_sql"_s));
        QDateTime end = demoParseSql(request.queryValue(u"end_sql"_s));
        // A period counts as asked only when both bounds parse and start is not after end.
        // Otherwise today's service window is used.
        const bool asked = start.isValid() && end.isValid() && start <= end;
        if (!asked) {
            start = demoServiceStart(today);
            end = demoServiceEnd(today);
        }
        const QDate first = demoBusinessDay(start);
        const QDate last = demoBusinessDay(end);
        // Counts both ends, so a single business day gives 1.
        const qint64 days = first.daysTo(last) + 1;
        // The +1 makes the earlier window, from start − span to start − 1, exactly as long as this
        // one and end just before it.
        const qint64 span = start.secsTo(end) + 1;
        // A reading falls due five minutes after the last one did.
        if (data->temperatureDueAtMs <= now.toMSecsSinceEpoch() - 60000)
            data->temperatureDueAtMs = now.addSecs(5 * 60).toMSecsSinceEpoch();
        // Read on every request, so a change to the business settings shows on the next load.
        const QJsonObject business = demoBusinessSettings(state);
        // A missing setting falls back to "24h", which gives a lock of 86400 seconds.
        const QString lock = business.value(u"verouillage"_s).toString(u"24h"_s);
        DashboardReplyBuilder b;
        b.set(u"service_time"_s, u"04:00:00"_s)
            .set(u"lock_value"_s, lock)
            .set(u"lock_seconds"_s, demoLockSeconds(lock))
            .set(u"start_sql"_s, demoSql(start))
            .set(u"end_sql"_s, demoSql(end))
            .set(u"period_label"_s, first == last && first == today
                                        ? u"Aujourd’hui"_s
                                        : u"%1 → %2"_s.arg(first.toString(u"dd/MM/yyyy"_s), last.toString(u"dd/MM/yyyy"_s)))
            .set(u"pointage_qr_available"_s, true);
        // The losses and sales of the period, as the losses page, the orders
        // list, the reports and the accounting count them, against the same
        // number of days just before.
        const DemoLosses losses = demoLosses(state, first, last);
        // Covers the same number of days right before the period: the 10th to the 12th is compared
        // with the 7th to the 9th.
        const DemoLosses lossesBefore = demoLosses(state, first.addDays(-days), first.addDays(-1));
        const DemoFigures figures = demoFigures(demoOrdersBetween(state, start, end));
        const DemoFigures before = demoFigures(demoOrdersBetween(state, start.addSecs(-span), start.addSecs(-1)));
        const DemoTrend salesTrend = demoTrend(double(figures.salesCents), double(before.salesCents));
        const DemoTrend lossTrend = demoTrend(double(losses.total()), double(lossesBefore.total()));
        // The scores: the sales against the break-even of the business
        // settings over the period's days, and the losses' share of what the
        // period could have taken (sales and losses).
        const double breakEvenCents = business.value(u"rentabilite"_s).toDouble(500) * 100 * double(days);
        // Rounded and capped at 100. Sales of 120000 cents against 150000 give 80. A break-even of
        // zero or less gives 0 instead of a division.
        const qint64 rentScore =
            breakEvenCents > 0 ? std::min<qint64>(100, std::llround(100 * double(figures.salesCents) / breakEvenCents)) : 0;
        const qint64 couldTake = figures.salesCents + losses.total();
        // Losses of 5000 cents next to 45000 cents of sales give 10. With neither, the score is 0.
        const qint64 lossScore = couldTake > 0 ? std::llround(100 * double(losses.total()) / double(couldTake)) : 0;
        b.kpis(QJsonObject{{u"unpaid_amount"_s, double(losses.unpaidOrders) / 100},
                           {u"unpaid_count"_s, losses.unpaidCount}, {u"rent_score"_s, rentScore},
                           {u"rent_bar"_s, rentScore}, {u"rent_trend_class"_s, salesTrend.direction},
                           {u"rent_trend_pct"_s, QString::number(salesTrend.percent)},
                           {u"loss_score"_s, lossScore}, {u"loss_bar"_s, lossScore}, {u"loss_trend_class"_s, lossTrend.direction},
                           {u"loss_trend_pct"_s, QString::number(lossTrend.percent)}});
        // The hygiene alerts, from the same day as the hub.
        const DemoHaccpDay hygiene = demoHaccpDay();
        const int cleaningDue = int(demoHaccpCleaningDue().size());
        // The wording switches between singular and plural on the count; the same holds for the
        // cleaning and anomaly alerts below.
        if (hygiene.temperaturesDue > 0)
            b.alert(u"warning"_s, u"thermometer"_s,
                    hygiene.temperaturesDue == 1 ? u"Il faut relever la température d'un équipement"_s
                                                 : u"Il faut relever la température de %1 équipements"_s.arg(hygiene.temperaturesDue),
                    u"temperature_due"_s, u"midi"_s);
        if (cleaningDue > 0)
            b.alert(u"danger"_s, u"check-square"_s,
                    cleaningDue == 1 ? u"Il faut nettoyer 1 élément aujourd'hui"_s
                                     : u"Il faut nettoyer %1 éléments aujourd'hui"_s.arg(cleaningDue),
                    u"cleaning_due"_s);
        if (const qsizetype anomalies = hygiene.anomalies.size(); anomalies > 0)
            b.alert(u"warning"_s, u"alert-triangle"_s,
                    anomalies == 1 ? u"1 relevé HACCP non conforme aujourd'hui"_s
                                   : u"%1 relevés HACCP non conformes aujourd'hui"_s.arg(anomalies),
                    u"haccp_incidents"_s);
        b.lossAlert(u"danger"_s, u"x-circle"_s, u"Commandes non encaissées"_s, 0); // amount from the kpis
        // The platform and article loss lines appear only when their amounts are positive; amounts
        // go from cents to euros.
        if (losses.platforms > 0)
            b.lossAlert(u"warning"_s, u"pause-circle"_s, u"Restaurants en pause"_s, double(losses.platforms) / 100,
                        u"-"_s);
        if (losses.articles > 0)
            b.lossAlert(u"warning"_s, u"package"_s, u"Articles indisponibles"_s, double(losses.articles) / 100,
                        u"-"_s);
        for (const DemoEmployee &e : demoEmployees()) {
            const bool running = data->running.contains(e.id);
            // Only employees with a valid color get a URL, which matches the portrait routes
            // registered below.
            const QString picture = e.color.isValid() ? server.origin() + u"/demo/employee_%1.png"_s.arg(e.id) : QString();
            // The last flag is true for an employee who is neither clocked in nor has a recorded
            // departure, which at start means employees 3 and 5.
            b.employee(e.id, e.name, running, data->startedAt.value(e.id), data->endedAt.value(e.id),
                       !running && !data->endedAt.contains(e.id), picture);
        }
        const qint64 nowMs = now.toMSecsSinceEpoch();
        // The expiry times are recomputed on every request, so these orders always show 4 and 9
        // minutes from now.
        b.marketplaceOrder(901, u"Uber Eats"_s, nowMs + 4 * 60 * 1000);
        b.marketplaceOrder(902, u"Deliveroo"_s, nowMs + 9 * 60 * 1000);
        // Automatic closing and opening, when the settings ask for them,
        // happen at the service start, when one business day ends and the
        // next begins.
        const QString serviceStart = business.value(u"dbt_service"_s).toString(u"04:00"_s).left(5);
        // The automatic note appears only when the setting equals 1. The time keeps the first five
        // characters, so "04:00:00" gives "04:00".
        if (data->caisseOpen)
            b.caisse(1, u"Fermer la caisse"_s, u"danger"_s,
                     business.value(u"cloture"_s).toInt() == 1 ? u"Fermeture automatique à %1"_s.arg(serviceStart)
                                                               : QString());
        else
            b.caisse(0, u"Ouvrir la caisse"_s, u"success"_s,
                     business.value(u"ouverture"_s).toInt() == 1 ? u"Ouverture automatique à %1"_s.arg(serviceStart)
                                                                 : QString());
        // Pairs each prompt with its dismiss key. start_prompts.php repeats the same pairs, so the
        // two lists have to change together.
        const std::pair<QString, QString> prompts[] = {{u"connect"_s, u"dashboard"_s},
                                                        {u"settings"_s, u"dashboard-settings"_s},
                                                        {u"lock"_s, u"dashboard-lock-code"_s},
                                                        {u"inventory"_s, u"dashboard-inventory"_s}};
        for (const auto &[key, dismissKey] : prompts)
            b.startPrompt(key, !data->dismissed.contains(dismissKey));
        // Keys the builder does not set are inserted afterwards. The caisse object is read back
        // and extended, and if the builder left no caisse it would hold only x_count.
        QJsonObject reply = b.build();
        const auto miniCard = [](const QString &key, const QString &label, qint64 cents, const DemoTrend &trend) {
            return QJsonObject{{u"key"_s, key}, {u"label"_s, label}, {u"value"_s, double(cents) / 100},
                               {u"trend_class"_s, trend.direction}, {u"trend_pct"_s, QString::number(trend.percent)}};
        };
        reply.insert(u"mini_cards"_s, QJsonArray{miniCard(u"sales"_s, u"Ventes"_s, figures.salesCents, salesTrend),
                                                 miniCard(u"losses"_s, u"Pertes"_s, losses.total(), lossTrend)});
        // The chart always covers the current month, whatever period was asked.
        reply.insert(u"chart"_s, demoMonthChart(state, today, business.value(u"rentabilite"_s).toDouble(500)));
        reply.insert(u"reports"_s, QJsonObject{{u"has_losses"_s, true},
                                               {u"losses"_s, double(losses.total()) / 100},
                                               {u"losses_trend_class"_s, lossTrend.direction},
                                               {u"losses_trend_pct"_s, QString::number(lossTrend.percent)}});
        reply.insert(u"hygiene"_s, demoHygieneBlock(data->temperatureDueAtMs));
        QJsonObject caisse = reply.value(u"caisse"_s).toObject();
        caisse.insert(u"x_count"_s, data->xCount);
        reply.insert(u"caisse"_s, caisse);
        return FakeReply::json(reply);
    });

    // Stores the posted key, which is an empty string when none is sent, and returns all four
    // prompt flags as they now stand.
    server.on("POST", FakeBackend::api(u"/start_prompts.php"_s), [data](const FakeRequest &request) {
        data->dismissed.insert(request.json().toObject().value(u"key"_s).toString());
        return FakeReply::json(QJsonObject{
            {u"ok"_s, true},
            {u"start_prompts"_s, QJsonObject{{u"connect"_s, !data->dismissed.contains(u"dashboard"_s)},
                                             {u"settings"_s, !data->dismissed.contains(u"dashboard-settings"_s)},
                                             {u"lock"_s, !data->dismissed.contains(u"dashboard-lock-code"_s)},
                                             {u"inventory"_s, !data->dismissed.contains(u"dashboard-inventory"_s)}}}});
    });

    server.on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s), [data, &server](const FakeRequest &request) {
        const QString action = request.json().toObject().value(u"action"_s).toString();
        if (action == "state"_L1)
            return FakeReply::json(
                QJsonObject{{u"ok"_s, true}, {u"state"_s, QJsonObject{{u"is_open"_s, data->caisseOpen ? 1 : 0}}}});
        // Sets the state without looking at the current one, so repeating open or close simply
        // repeats the message.
        if (action == "open"_L1 || action == "close"_L1) {
            data->caisseOpen = action == "open"_L1;
            return FakeReply::json(QJsonObject{
                {u"ok"_s, true}, {u"message"_s, data->caisseOpen ? u"Caisse ouverte."_s : u"Caisse fermée."_s}});
        }
        // The print_url points at the ticket routes registered right below, on this server's
        // origin.
        if (action == "print_x"_L1 || action == "print_z"_L1) {
            const bool x = action == "print_x"_L1;
            if (x)
                ++data->xCount;
            const QString view = server.origin() + u"/demo/ticket_%1.html"_s.arg(x ? u"x"_s : u"z"_s);
            return FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"message"_s, x ? u"Ticket X prêt."_s : u"Dernier ticket Z prêt."_s},
                {x ? u"ticket_x"_s : u"ticket_z"_s, QJsonObject{{u"print_mode"_s, u"default"_s}, {u"print_url"_s, view}}}});
        }
        return refusal(u"Action caisse invalide."_s, 400);
    });

    // Registers one route per kind; each handler keeps its own copy of kind.
    for (const QString &kind : {u"x"_s, u"z"_s}) {
        server.on("GET", u"/demo/ticket_%1.html"_s.arg(kind), [kind, &state](const FakeRequest &) {
            const QString title = kind == "x"_L1 ? u"Ticket X"_s : u"Ticket Z"_s;
            // X: the day so far; Z: the last business day closed.
            const QDate today = demoBusinessDay(QDateTime::currentDateTime());
            // X totals today's business day so far. Z totals the previous business day.
            const QDate day = kind == "x"_L1 ? today : today.addDays(-1);
            const qint64 cents = demoFigures(demoOrdersOfDays(state, day, day)).salesCents;
            // Two decimals are forced, so 12345 cents prints as 123.45. The script opens the print
            // dialog as soon as the page loads.
            const QString html = u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                 u"<body style=\"font-family:monospace\"><h3>%1</h3><p>Le Comptoir Quorvante</p>"
                                 u"<p>%2</p><p>Total TTC : %3€</p><script>window.print()</script></body></html>"_s
                                     .arg(title, day.toString(u"dd/MM/yyyy"_s), QString::number(double(cents) / 100, 'f', 2));
            return FakeReply::text(html.toUtf8(), 200, "text/html; charset=utf-8");
        });
    }

    // Each portrait is painted once, here, and served as a fixed reply.
    for (const DemoEmployee &e : demoEmployees()) {
        if (!e.color.isValid())
            continue;
        server.on("GET", u"/demo/employee_%1.png"_s.arg(e.id),
                  FakeReply(FakeReply::text(demoPortrait(e), 200, "image/png")));
    }

    // The time-clock page: states, 30 days of history, manual clocking and a
    // CSV export, on the same team as the dashboard.
    server.on("*", FakeBackend::api(u"/pointage_page.php"_s), [data](const FakeRequest &request) {
        const bool get = request.method == "GET";
        // A GET reads its parameters from the query string; any other method reads them from the
        // form.
        const auto value = [&](const QString &key) { return get ? request.queryValue(key) : request.formValue(key); };
        // A missing user_key gives 0, which has no entries, so its state is all false and empty.
        const qint64 id = value(u"user_key"_s).toLongLong();
        const QString action = value(u"action"_s);
        // Dates are expected as yyyy-MM-dd. A missing or invalid date leaves that side of the
        // history open.
        const QDate from = QDate::fromString(value(u"start"_s), Qt::ISODate);
        const QDate to = QDate::fromString(value(u"end"_s), Qt::ISODate);
        // Evaluated when the reply is built, after any change, so the returned state includes the
        // clocking just made.
        const auto state = [&] {
            const bool running = data->running.contains(id);
            return QJsonObject{{u"running"_s, running},
                               {u"worked_today"_s, running || data->endedAt.contains(id)},
                               {u"start_hm"_s, data->startedAt.value(id)},
                               {u"last_end_hm"_s, data->endedAt.value(id)}};
        };
        // Exports the same rows as the history, separated by semicolons. A running row has an
        // empty departure and duration.
        if (action == "export"_L1) {
            QByteArray csv = "date;arrivee;depart;duree\n";
            for (const QJsonValue &v : demoShifts(*data, id, from, to)) {
                const QJsonObject r = v.toObject();
                csv += (r.value(u"date"_s).toString() + u";"_s + r.value(u"start_hm"_s).toString() + u";"_s
                        + r.value(u"end_hm"_s).toString() + u";"_s + r.value(u"duration_hms"_s).toString() + u"\n"_s)
                           .toUtf8();
            }
            return FakeReply::text(csv, 200, "text/csv; charset=utf-8");
        }
        if (action == "state"_L1)
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"state"_s, state()}});
        if (action == "history"_L1)
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"history"_s, demoShifts(*data, id, from, to)},
                                               {u"state"_s, state()}});
        const QString hm = demoHm(QDateTime::currentDateTime());
        if (action == "manual_start"_L1) {
            // The earlier departure stays in endedAt, so last_end_hm still shows it while the new
            // shift runs.
            data->running.insert(id);
            data->startedAt.insert(id, hm);
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"state"_s, state()},
                                               {u"message"_s, QString(u"Arrivée enregistrée à "_s + hm + u"."_s)}});
        }
        if (action == "manual_stop"_L1) {
            data->running.remove(id);
            data->endedAt.insert(id, hm);
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"state"_s, state()},
                                               {u"message"_s, QString(u"Départ enregistré à "_s + hm + u"."_s)}});
        }
        // An unknown action is answered in JSON with success false, not with a refusal.
        return FakeReply::json(QJsonObject{{u"success"_s, false}, {u"message"_s, u"Action inconnue."_s}});
    });

    // Makes the same changes as manual_start and manual_stop, but reads user_id from a JSON body.
    // An unknown action or id still gets ok.
    server.on("POST", FakeBackend::api(u"/dashboard_pointage.php"_s), [data](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        const qint64 id = body.value(u"user_id"_s).toInteger();
        const QString action = body.value(u"action"_s).toString();
        const QString hm = demoHm(QDateTime::currentDateTime());
        if (action == "start"_L1) {
            data->running.insert(id);
            data->startedAt.insert(id, hm);
        } else if (action == "stop"_L1) {
            data->running.remove(id);
            data->endedAt.insert(id, hm);
        }
        return FakeReply::json(QJsonObject{{u"ok"_s, true}});
    });
}
