// The demo's accounting: the period's record built from the sample orders
// (their payments, one cash ticket per order, the fiscal events of the
// payments), the CSV export of the month, the print dispatch answering with
// the print view to open, and the ticket print views as HTML (the periodic Z
// view is the printing demo's).

#include "demo_backend.h"
#include "fake_backend.h"

#include "client/money.h"
#include "client/order.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The record's sums are kept in cents: its payments are whole cents.
QString demoComptaCents(qint64 cents)
{
    // Refund amounts are negative cents and are passed to the formatter with their sign.
    return qvtMoneyText(QVTMoney::fromCents(cents));
}

// The Z ticket of a business day: numbered from the first day of the history.
int demoComptaZNumber(const QDate &day)
{
    // Today's business day anchors the numbering: the day kDemoHistoryDays before today is Z-1,
    // the next day Z-2, and today is kDemoHistoryDays + 1.
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    return int(today.addDays(-kDemoHistoryDays).daysTo(day)) + 1;
}

// Maps a payment label to a mode code by case-insensitive substring, and the first test that
// matches wins. "Espèces" gives "esp", "Paiement en ligne" gives "web", "Chèque vacances" gives
// "cv". Any other label, including an empty one, counts as card ("cb").
QString demoComptaPaymentMode(const QString &label)
{
    const QString l = label.toLower();
    if (l.contains(u"esp"))
        return QStringLiteral("esp");
    if (l.contains(u"uber"))
        return QStringLiteral("uber");
    if (l.contains(u"deliveroo"))
        return QStringLiteral("deliveroo");
    if (l.contains(u"ligne"))
        return QStringLiteral("web");
    if (l.contains(u"vacances"))
        return QStringLiteral("cv");
    if (l.contains(u"restaurant"))
        return QStringLiteral("tr");
    return QStringLiteral("cb");
}

QString demoComptaMethodLabel(const QString &mode)
{
    // A mode missing from the table is shown as its own code.
    static const QHash<QString, QString> labels{{QStringLiteral("cb"), QStringLiteral("Carte bancaire")},
                                                {QStringLiteral("esp"), QStringLiteral("Espèces")},
                                                {QStringLiteral("web"), QStringLiteral("Paiement en ligne")},
                                                {QStringLiteral("uber"), QStringLiteral("Uber Eats")},
                                                {QStringLiteral("deliveroo"), QStringLiteral("Deliveroo")},
                                                {QStringLiteral("cv"), QStringLiteral("Chèque vacances")},
                                                {QStringLiteral("tr"), QStringLiteral("Ticket-restaurant")}};
    return labels.value(mode, mode);
}

// The accounting of business days first..last: every payment and refund of
// the orders of those days, one cash ticket per order paid (its VAT that of
// the order's rates, in proportion of what was paid), the totals per mode,
// the fiscal events in order, the open X of today and the Z of each past day.
QJsonObject demoComptaRecord(DemoState &state, const QString &origin, const QDate &first, const QDate &last)
{
    // Print and download URLs in the record are built from this absolute base, so the client can
    // open them as they are.
    const QString api = origin + QStringLiteral("/admin/mobile_api");
    QJsonArray payments, tickets, events;
    qint64 paidCents = 0, vatCents = 0;
    QMap<QString, qint64> byMode;
    // The orders are sorted by created_at compared as text, which is chronological only while
    // every value shares one fixed-width, year-first format. The stable sort runs on the reversed
    // list, so orders with equal timestamps keep that reversed order.
    QList<QJsonObject> orders = demoOrdersOfDays(state, first, last);
    std::reverse(orders.begin(), orders.end()); // oldest first
    std::stable_sort(orders.begin(), orders.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("created_at")).toString() < b.value(QStringLiteral("created_at")).toString();
    });
    // Ticket numbers start at 1041 on every call and advance only for orders with a positive net
    // payment. The same order can therefore get a different number when the period asked for
    // changes.
    int ticketNo = 1041;
    // Each event records the hash of the one before it; the first event's previous hash is empty.
    QString previousHash;
    for (const QJsonObject &json : std::as_const(orders)) {
        const Order order = Order::fromApiJson(json);
        qint64 orderCents = 0;
        for (const QJsonValue &value : json.value(QStringLiteral("payment_lines")).toArray()) {
            const QJsonObject line = value.toObject();
            const bool refund = line.value(QStringLiteral("is_refund")).toBool();
            // Refunds are counted in negative cents, so a refund of 5.00 gives -500.
            const qint64 cents = qvtMoney(line.value(QStringLiteral("amount")).toDouble()).roundedCents() * (refund ? -1 : 1);
            const QString label = line.value(QStringLiteral("label")).toString();
            const QString mode = demoComptaPaymentMode(label);
            const qint64 given = qvtMoney(line.value(QStringLiteral("amount_given")).toDouble()).roundedCents();
            // Change is due only on a cash payment that is not a refund and where more was given
            // than paid: 20.00 given for 12.50 gives 750 cents.
            const qint64 change = mode == u"esp" && !refund && given > cents ? given - cents : 0;
            orderCents += cents;
            // Totals per mode are net of refunds.
            byMode[mode] += cents;
            payments.append(QJsonObject{{QStringLiteral("date"), order.created_at},
                                        {QStringLiteral("reference"), order.reference},
                                        {QStringLiteral("mode"), mode},
                                        {QStringLiteral("amount"), double(cents) / 100},
                                        {QStringLiteral("amount_display"), demoComptaCents(cents)},
                                        {QStringLiteral("change_due"), double(change) / 100},
                                        {QStringLiteral("change_due_display"), demoComptaCents(change)},
                                        {QStringLiteral("status_label"), refund ? QStringLiteral("Remboursé")
                                                                                : QStringLiteral("Validé")}});
            // Mixes the hash of reference + label with the ticket number plus the payments counted
            // so far (this one included), and prints the result as 16 hex digits padded with
            // zeros.
            const QString hash = QStringLiteral("%1").arg(quint64(qHash(order.reference + label)) ^ quint64(ticketNo + payments.size()),
                                                          16, 16, QLatin1Char('0'));
            events.append(QJsonObject{
                {QStringLiteral("event_time"), order.created_at},
                {QStringLiteral("event_type"), refund ? QStringLiteral("REFUND") : QStringLiteral("PAYMENT")},
                {QStringLiteral("reference"), order.reference},
                {QStringLiteral("order_id"), order.id},
                {QStringLiteral("payment_method"), label},
                {QStringLiteral("amount_display"), demoComptaCents(cents)},
                {QStringLiteral("total_before"), double(paidCents) / 100},
                {QStringLiteral("total_after"), double(paidCents + cents) / 100},
                {QStringLiteral("before_after_display"),
                 QString(demoComptaCents(paidCents) + QStringLiteral(" / ") + demoComptaCents(paidCents + cents))},
                {QStringLiteral("hash"), hash},
                {QStringLiteral("hash_previous"), previousHash}});
            previousHash = hash;
            paidCents += cents;
        }
        // An order whose payments net to zero or less still has its payments and events listed,
        // but gets no cash ticket and adds no VAT.
        if (orderCents <= 0)
            continue;
        // The order's VAT, for the share of its amount paid.
        const qint64 amountCents = qvtMoney(order.amount).roundedCents();
        const qint64 orderVat = qvtMoney(order.vat_total).roundedCents();
        const qint64 vat = amountCents > 0 ? std::llround(double(orderVat) * double(orderCents) / double(amountCents))
                                           : 0;
        vatCents += vat;
        tickets.append(QJsonObject{
            {QStringLiteral("ticket_no"), ticketNo},
            {QStringLiteral("date_ticket"), order.created_at},
            {QStringLiteral("reference"), order.reference},
            {QStringLiteral("order_id"), order.id},
            {QStringLiteral("status"), json.value(QStringLiteral("payment_status")).toInt() == 1 ? QStringLiteral("1")
                                                                                               : QStringLiteral("2")},
            {QStringLiteral("z_id"), QStringLiteral("Z-%1").arg(demoComptaZNumber(demoBusinessDay(demoParseSql(order.created_at))))},
            {QStringLiteral("total_ht"), double(orderCents - vat) / 100},
            {QStringLiteral("total_tva"), double(vat) / 100},
            {QStringLiteral("total_ttc"), double(orderCents) / 100},
            {QStringLiteral("total_ht_display"), demoComptaCents(orderCents - vat)},
            {QStringLiteral("total_tva_display"), demoComptaCents(vat)},
            {QStringLiteral("total_ttc_display"), demoComptaCents(orderCents)},
            {QStringLiteral("print_url"), QString(api + QStringLiteral("/ticket_caisse_print_view.php?no=%1").arg(ticketNo))},
            {QStringLiteral("print_mode"), QStringLiteral("default")}});
        ++ticketNo;
    }
    // Newest first, as the page lists them.
    const auto newestFirst = [](const QJsonArray &rows) {
        QJsonArray out;
        for (qsizetype i = rows.size() - 1; i >= 0; --i)
            out.append(rows.at(i));
        return out;
    };
    payments = newestFirst(payments);
    tickets = newestFirst(tickets);
    events = newestFirst(events);
    QJsonArray methodTotals;
    // QMap iterates by key, so the totals come in alphabetical order of mode code (cb, cv,
    // deliveroo, esp, tr, uber, web), not by amount.
    for (auto it = byMode.cbegin(); it != byMode.cend(); ++it)
        methodTotals.append(QJsonObject{{QStringLiteral("label"), demoComptaMethodLabel(it.key())},
                                        {QStringLiteral("mode"), it.key()},
                                        {QStringLiteral("total"), double(it.value()) / 100},
                                        {QStringLiteral("total_display"), demoComptaCents(it.value())}});
    // Today's X while the day is open; a Z for each past business day.
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    QJsonArray zRows;
    int open = 0, finalized = 0;
    // Walks back from the earlier of the period's last day and today, down to the first day, with
    // at most 31 rows. Days after today are never listed, and a period that starts after today
    // gives no rows. Each day's total comes from demoFigures, not from the payments above.
    for (QDate day = std::min(last, today); day >= first && zRows.size() < 31; day = day.addDays(-1)) {
        const qint64 total = demoFigures(demoOrdersOfDays(state, day, day)).salesCents;
        if (day == today) {
            ++open;
            zRows.append(QJsonObject{{QStringLiteral("is_open"), true},
                                     {QStringLiteral("date_business"), day.toString(Qt::ISODate)},
                                     {QStringLiteral("total_ttc"), double(total) / 100},
                                     {QStringLiteral("total_ttc_display"), demoComptaCents(total)},
                                     {QStringLiteral("print_url"), QString(api + QStringLiteral("/ticket_x_print_view.php"))}});
            continue;
        }
        ++finalized;
        const int z = demoComptaZNumber(day);
        zRows.append(QJsonObject{{QStringLiteral("z_number"), z},
                                 {QStringLiteral("date_business"), day.toString(Qt::ISODate)},
                                 {QStringLiteral("total_ttc"), double(total) / 100},
                                 {QStringLiteral("total_ttc_display"), demoComptaCents(total)},
                                 {QStringLiteral("print_url"), QString(api + QStringLiteral("/ticket_z_print_view.php?z=%1").arg(z))}});
    }
    // The periodic Z and CSV actions always point at the current month, whatever period was asked
    // for.
    const QString month = today.toString(QStringLiteral("yyyy-MM"));
    return QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("service_time"), QStringLiteral("04:00:00")},
        {QStringLiteral("start"), first.toString(Qt::ISODate)},
        {QStringLiteral("end"), last.toString(Qt::ISODate)},
        {QStringLiteral("summary"),
         QJsonObject{{QStringLiteral("sum_paid"), double(paidCents) / 100},
                     {QStringLiteral("sum_paid_display"), demoComptaCents(paidCents)},
                     {QStringLiteral("payments_count"), payments.size()},
                     {QStringLiteral("payments_count_display"), QString::number(payments.size())},
                     {QStringLiteral("sum_tva"), double(vatCents) / 100},
                     {QStringLiteral("sum_tva_display"), demoComptaCents(vatCents)},
                     {QStringLiteral("tickets_caisse_count"), tickets.size()},
                     {QStringLiteral("tickets_caisse_count_display"), QString::number(tickets.size())}}},
        {QStringLiteral("actions"),
         QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Ticket Z périodique")},
                                {QStringLiteral("preview_url"),
                                 QString(api + QStringLiteral("/ticket_z_periodique_print_view.php?preview=1&month=") + month)},
                                {QStringLiteral("print_url"),
                                 QString(api + QStringLiteral("/ticket_z_periodique_print_view.php?month=") + month)}},
                    QJsonObject{{QStringLiteral("label"), QStringLiteral("Export comptable du mois (CSV)")},
                                {QStringLiteral("download_url"),
                                 QString(api + QStringLiteral("/comptabilite_export.php?month=") + month)}}}},
        {QStringLiteral("method_totals"), methodTotals},
        {QStringLiteral("ticket_z"),
         QJsonObject{{QStringLiteral("open_count"), open},
                     {QStringLiteral("open_count_display"), QString::number(open)},
                     {QStringLiteral("finalized_count"), finalized},
                     {QStringLiteral("finalized_count_display"), QString::number(finalized)},
                     {QStringLiteral("rows"), zRows}}},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("tickets_caisse"), tickets},
        {QStringLiteral("events"), events}};
}

// Builds a minimal HTML page showing only the title. The routes below build it once at
// registration, so the page served does not depend on the ticket number in the URL.
FakeReply demoComptaView(const QString &title)
{
    return FakeReply::text(QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\"><body "
                                          "style=\"font-family:sans-serif\"><h2>%1</h2><p>QUORVANTE — démo</p>"
                                          "</body></html>")
                               .arg(title)
                               .toUtf8(),
                           200, "text/html; charset=utf-8");
}

} // namespace

// Handlers keep pointers to the caller's state and server, so both must outlive the routes. Every
// route checks the session except the periodic Z page and the three fixed ticket views.
void demoRegisterCompta(FakeBackend &server, DemoState &state)
{
    DemoState *st = &state;
    FakeBackend *srv = &server;
    server.on("GET", FakeBackend::api(QStringLiteral("/comptabilite.php")), [st, srv](const FakeRequest &r) {
        if (!authorised(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        // Dates are ISO "yyyy-MM-dd". If either date is invalid, both become today's business day,
        // and a reversed period is swapped.
        QDate first = QDate::fromString(r.queryValue(QStringLiteral("start")).trimmed(), Qt::ISODate);
        QDate last = QDate::fromString(r.queryValue(QStringLiteral("end")).trimmed(), Qt::ISODate);
        if (!first.isValid() || !last.isValid())
            first = last = demoBusinessDay(QDateTime::currentDateTime());
        if (last < first)
            std::swap(first, last);
        return FakeReply::json(demoComptaRecord(*st, srv->origin(), first, last));
    });
    // Builds the month's CSV: a header line beginning with a byte-order mark, semicolon-separated
    // fields and CRLF line ends. A missing month falls back to the current calendar month. A month
    // that is invalid or later than today gives the header alone.
    server.on("GET", FakeBackend::api(QStringLiteral("/comptabilite_export.php")), [st](const FakeRequest &r) {
        if (!authorised(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QString month = r.queryValue(QStringLiteral("month")).isEmpty()
                                  ? QDate::currentDate().toString(QStringLiteral("yyyy-MM"))
                                  : r.queryValue(QStringLiteral("month"));
        // The month's sales net of VAT and the VAT collected, per rate, from
        // what the orders of its business days were paid.
        QByteArray csv = QByteArray("\xEF\xBB\xBF") + "Date;Pi\xC3\xA8" "ce;Libell\xC3\xA9;D\xC3\xA9" "bit;Cr\xC3\xA9" "dit\r\n";
        const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
        const QDate today = demoBusinessDay(QDateTime::currentDateTime());
        if (first.isValid() && first <= today) {
            // The last day is the end of the month, or today's business day for the current month.
            const QDate last = std::min(first.addMonths(1).addDays(-1), today);
            QMap<int, std::pair<qint64, qint64>> byRate; // rate → (gross, VAT) in cents
            for (const QJsonObject &o : demoOrdersOfDays(*st, first, last)) {
                const qint64 paid = demoNetPaidCents(o);
                const qint64 amount = qvtMoney(o.value(QStringLiteral("amount")).toDouble()).roundedCents();
                // Orders with nothing paid or a zero amount add nothing.
                if (paid <= 0 || amount <= 0)
                    continue;
                for (const QJsonValue &v : o.value(QStringLiteral("vat_lines")).toArray()) {
                    const QJsonObject line = v.toObject();
                    const int rate = line.value(QStringLiteral("rate")).toInt();
                    // Each rate's base and VAT are scaled by paid / amount. A line with base 28.00
                    // and VAT 2.55 on an order half paid adds 1400 and 128 cents.
                    const qint64 gross = qvtMoney(line.value(QStringLiteral("base")).toDouble()).roundedCents();
                    const qint64 vat = qvtMoney(line.value(QStringLiteral("amount")).toDouble()).roundedCents();
                    byRate[rate].first += std::llround(double(gross) * double(paid) / double(amount));
                    byRate[rate].second += std::llround(double(vat) * double(paid) / double(amount));
                }
            }
            // Every row carries the last day of the range as its date.
            const QByteArray date = last.toString(Qt::ISODate).toUtf8();
            for (auto it = byRate.cbegin(); it != byRate.cend(); ++it) {
                const QByteArray rate = QByteArray::number(it.key());
                // Formats cents with two decimals, so 1272 becomes "12.72".
                const auto euros = [](qint64 cents) { return QByteArray::number(double(cents) / 100, 'f', 2); };
                // Two credit rows per rate: the net sales (base minus VAT) and the VAT collected.
                // The label is quoted because it contains a comma.
                csv += date + ";VT;\"Ventes HT, TVA " + rate + " %\";0.00;" + euros(it.value().first - it.value().second) + "\r\n";
                csv += date + ";VT;\"TVA collect\xC3\xA9" "e " + rate + " %\";0.00;" + euros(it.value().second) + "\r\n";
            }
        }
        FakeReply reply = FakeReply::text(csv, 200, "text/csv; charset=utf-8");
        // The file name uses the month text exactly as the request gave it.
        reply.withHeader("content-disposition", "attachment; filename=\"Compta_" + month.toUtf8() + ".csv\"");
        return reply;
    });
    server.on("POST", FakeBackend::api(QStringLiteral("/comptabilite_print_dispatch.php")),
              [st](const FakeRequest &r) {
                  if (!authorised(r, *st))
                      return refusal(QStringLiteral("Session expirée."), 401);
                  const QJsonObject body = r.json().toObject();
                  // Echoes the print_url it was sent for the client to open. If the body has no
                  // print_url, the undefined value removes the key, so the reply has none.
                  return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                     {QStringLiteral("mode"), QStringLiteral("default")},
                                                     {QStringLiteral("print_url"), body.value(QStringLiteral("print_url"))}});
              });
    // The periodic Z ticket of a month: what its business days were paid so far.
    server.on("GET", FakeBackend::api(QStringLiteral("/ticket_z_periodique_print_view.php")), [st](const FakeRequest &r) {
        // An invalid month falls back to the current business month. For a month after today, last
        // is before first: the total is 0 and the page shows the first day as both ends.
        const QDate today = demoBusinessDay(QDateTime::currentDateTime());
        QDate first = QDate::fromString(r.queryValue(QStringLiteral("month")) + QStringLiteral("-01"), Qt::ISODate);
        if (!first.isValid())
            first = QDate(today.year(), today.month(), 1);
        const QDate last = std::min(first.addMonths(1).addDays(-1), today);
        const qint64 cents = last < first ? 0 : demoFigures(demoOrdersOfDays(*st, first, last)).salesCents;
        const QString html = QStringLiteral("<!doctype html><html><body style=\"font-family:monospace\">"
                                            "<h3>Ticket Z périodique</h3><p>Du %1 au %2</p><p>Total TTC : %3</p>"
                                            "</body></html>")
                                 .arg(first.toString(QStringLiteral("dd/MM")), std::max(first, last).toString(QStringLiteral("dd/MM")),
                                      demoComptaCents(cents));
        return FakeReply::text(html.toUtf8(), 200, "text/html; charset=utf-8");
    });
    // Registers the three ticket views, each with one fixed page built from its title.
    for (const auto &[view, title] :
         {std::pair{"/ticket_caisse_print_view.php", "Ticket de caisse"}, std::pair{"/ticket_x_print_view.php", "Ticket X"},
          std::pair{"/ticket_z_print_view.php", "Ticket Z"}}) {
        server.on("GET", FakeBackend::api(QString::fromLatin1(view)), demoComptaView(QString::fromUtf8(title)));
    }
}
