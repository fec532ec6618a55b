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
#include <QJsonArray>
#include <QJsonObject>

namespace {

QString demoComptaMoney(double euros)
{
    return qvtMoneyText(qvtMoney(euros));
}

// The record's sums are kept in cents: its payments are whole cents.
QString demoComptaCents(qint64 cents)
{
    return qvtMoneyText(QVTMoney::fromCents(cents));
}

QJsonObject demoComptaRecord(const DemoState &state, const QString &origin, const QString &start,
                             const QString &end)
{
    const QString api = origin + QStringLiteral("/admin/mobile_api");
    QJsonArray payments, tickets, events;
    qint64 paidCents = 0, vatCents = 0, cardCents = 0, cashCents = 0;
    int ticketNo = 1041;
    if (state.orderList) {
        for (const QJsonObject &json : state.orderList()) {
            const Order order = Order::fromApiJson(json);
            qint64 orderCents = 0;
            for (const OrderPaymentLine &line : order.payment_lines) {
                const qint64 cents = qvtMoney(line.amount).roundedCents() * (line.isRefund ? -1 : 1);
                orderCents += cents;
                const bool card = !line.label.contains(QStringLiteral("esp"), Qt::CaseInsensitive);
                (card ? cardCents : cashCents) += cents;
                payments.append(QJsonObject{{QStringLiteral("date"), order.created_at},
                                            {QStringLiteral("reference"), order.reference},
                                            {QStringLiteral("mode"), card ? QStringLiteral("cb") : QStringLiteral("esp")},
                                            {QStringLiteral("amount_display"), demoComptaCents(cents)},
                                            {QStringLiteral("change_due_display"), QStringLiteral("0.00€")},
                                            {QStringLiteral("status_label"), QStringLiteral("Validé")}});
                events.append(QJsonObject{
                    {QStringLiteral("event_time"), order.created_at},
                    {QStringLiteral("event_type"), line.isRefund ? QStringLiteral("REFUND") : QStringLiteral("PAYMENT")},
                    {QStringLiteral("reference"), order.reference},
                    {QStringLiteral("order_id"), order.id},
                    {QStringLiteral("payment_method"), line.label},
                    {QStringLiteral("amount_display"), demoComptaCents(cents)},
                    {QStringLiteral("total_before"), double(paidCents) / 100},
                    {QStringLiteral("total_after"), double(paidCents + cents) / 100},
                    {QStringLiteral("before_after_display"),
                     QString(demoComptaCents(paidCents) + QStringLiteral(" / ") + demoComptaCents(paidCents + cents))},
                    {QStringLiteral("hash"), QStringLiteral("%1").arg(quint64(qHash(order.reference)) ^ quint64(ticketNo), 16, 16, QLatin1Char('0'))}});
                paidCents += cents;
            }
            if (orderCents == 0)
                continue;
            const qint64 vat = orderCents * 10 / 110;
            vatCents += vat;
            tickets.append(QJsonObject{
                {QStringLiteral("ticket_no"), ticketNo},
                {QStringLiteral("date_ticket"), order.created_at},
                {QStringLiteral("reference"), order.reference},
                {QStringLiteral("order_id"), order.id},
                {QStringLiteral("status"), QStringLiteral("1")},
                {QStringLiteral("z_id"), QStringLiteral("Z-12")},
                {QStringLiteral("total_ht_display"), demoComptaCents(orderCents - vat)},
                {QStringLiteral("total_tva_display"), demoComptaCents(vat)},
                {QStringLiteral("total_ttc_display"), demoComptaCents(orderCents)},
                {QStringLiteral("print_url"), QString(api + QStringLiteral("/ticket_caisse_print_view.php?no=%1").arg(ticketNo))},
                {QStringLiteral("print_mode"), QStringLiteral("default")}});
            ++ticketNo;
        }
    }
    const QString month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
    return QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("service_time"), QStringLiteral("04:00:00")},
        {QStringLiteral("start"), start},
        {QStringLiteral("end"), end},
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
        {QStringLiteral("method_totals"),
         QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Carte bancaire")},
                                {QStringLiteral("total_display"), demoComptaCents(cardCents)}},
                    QJsonObject{{QStringLiteral("label"), QStringLiteral("Espèces")},
                                {QStringLiteral("total_display"), demoComptaCents(cashCents)}}}},
        {QStringLiteral("ticket_z"),
         QJsonObject{{QStringLiteral("open_count_display"), QStringLiteral("1")},
                     {QStringLiteral("finalized_count_display"), QStringLiteral("1")},
                     {QStringLiteral("rows"),
                      QJsonArray{QJsonObject{{QStringLiteral("is_open"), true},
                                             {QStringLiteral("date_business"), end},
                                             {QStringLiteral("total_ttc_display"), demoComptaCents(paidCents)},
                                             {QStringLiteral("print_url"), QString(api + QStringLiteral("/ticket_x_print_view.php"))}},
                                 QJsonObject{{QStringLiteral("z_number"), 12},
                                             {QStringLiteral("date_business"), start},
                                             {QStringLiteral("total_ttc_display"), demoComptaMoney(842.3)},
                                             {QStringLiteral("print_url"),
                                              QString(api + QStringLiteral("/ticket_z_print_view.php?z=12"))}}}}}},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("tickets_caisse"), tickets},
        {QStringLiteral("events"), events}};
}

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

void demoRegisterCompta(FakeBackend &server, DemoState &state)
{
    DemoState *st = &state;
    FakeBackend *srv = &server;
    server.on("GET", FakeBackend::api(QStringLiteral("/comptabilite.php")), [st, srv](const FakeRequest &r) {
        if (!authorised(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        QString start = r.queryValue(QStringLiteral("start"));
        QString end = r.queryValue(QStringLiteral("end"));
        if (start.isEmpty() || end.isEmpty())
            start = end = QDate::currentDate().toString(Qt::ISODate);
        return FakeReply::json(demoComptaRecord(*st, srv->origin(), start, end));
    });
    server.on("GET", FakeBackend::api(QStringLiteral("/comptabilite_export.php")), [st](const FakeRequest &r) {
        if (!authorised(r, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QString month = r.queryValue(QStringLiteral("month")).isEmpty()
                                  ? QDate::currentDate().toString(QStringLiteral("yyyy-MM"))
                                  : r.queryValue(QStringLiteral("month"));
        const QByteArray csv = QByteArray("\xEF\xBB\xBF") + "Date;Pi\xC3\xA8" "ce;Libell\xC3\xA9;D\xC3\xA9" "bit;Cr\xC3\xA9" "dit\r\n"
                               + month.toUtf8() + "-01;VT;\"Ventes; TVA 10 %\";0.00;842.30\r\n";
        FakeReply reply = FakeReply::text(csv, 200, "text/csv; charset=utf-8");
        reply.withHeader("content-disposition", "attachment; filename=\"Compta_" + month.toUtf8() + ".csv\"");
        return reply;
    });
    server.on("POST", FakeBackend::api(QStringLiteral("/comptabilite_print_dispatch.php")),
              [st](const FakeRequest &r) {
                  if (!authorised(r, *st))
                      return refusal(QStringLiteral("Session expirée."), 401);
                  const QJsonObject body = r.json().toObject();
                  return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                     {QStringLiteral("mode"), QStringLiteral("default")},
                                                     {QStringLiteral("print_url"), body.value(QStringLiteral("print_url"))}});
              });
    for (const auto &[view, title] :
         {std::pair{"/ticket_caisse_print_view.php", "Ticket de caisse"}, std::pair{"/ticket_x_print_view.php", "Ticket X"},
          std::pair{"/ticket_z_print_view.php", "Ticket Z"}}) {
        server.on("GET", FakeBackend::api(QString::fromLatin1(view)), demoComptaView(QString::fromUtf8(title)));
    }
}
