/*
 * Generates a synthetic accounting reply over consecutive days from a fixed start date. Each day
 * gets paymentsPerDay payments, each with one cash ticket and two events, PAYMENT then TICKET. A
 * running counter n, shared across all days, sets each entry's reference, order id, amount and
 * hash, so the three lists line up entry by entry. The reply's start and end bound exactly the
 * generated days.
 */
#include "compta_replies.h"

#include <QDate>
#include <QJsonArray>

QJsonObject qvtComptaReply(int days, int paymentsPerDay)
{
    QJsonArray payments, tickets, events;
    const QDate first(2025, 3, 1);
    // n is never reset per day, so references stay unique over the period: with 3 payments a day,
    // day two's first payment is C3.
    int n = 0;
    for (int d = 0; d < days; ++d) {
        const QString day = first.addDays(d).toString(Qt::ISODate);
        for (int i = 0; i < paymentsPerDay; ++i, ++n) {
            // The hour is 11 + i % 11 (11 to 21) and the minute is i % 60, both zero-padded; i 12
            // gives "12:12:00".
            const QString at = day + QStringLiteral(" %1:%2:00").arg(11 + i % 11, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
            // Euros are 8 + n % 40 and cents are n % 100, padded to two digits, so n 5 gives
            // "13.05€".
            const QString amount = QStringLiteral("%1.%2€").arg(8 + n % 40).arg(n % 100, 2, 10, QLatin1Char('0'));
            payments.append(QJsonObject{{QStringLiteral("date"), at},
                                        {QStringLiteral("reference"), QStringLiteral("C%1").arg(n)},
                                        {QStringLiteral("mode"), n % 3 ? QStringLiteral("cb") : QStringLiteral("esp")},
                                        {QStringLiteral("amount_display"), amount},
                                        {QStringLiteral("change_due_display"), QStringLiteral("0.00€")},
                                        {QStringLiteral("status_label"), QStringLiteral("Validé")}});
            tickets.append(QJsonObject{{QStringLiteral("ticket_no"), 1000 + n},
                                       {QStringLiteral("date_ticket"), at},
                                       {QStringLiteral("reference"), QStringLiteral("C%1").arg(n)},
                                       {QStringLiteral("order_id"), 5000 + n},
                                       {QStringLiteral("status"), QStringLiteral("1")},
                                       {QStringLiteral("total_ht_display"), amount},
                                       {QStringLiteral("total_tva_display"), QStringLiteral("1.20€")},
                                       {QStringLiteral("total_ttc_display"), amount},
                                       {QStringLiteral("hash"), QStringLiteral("h%1").arg(n)},
                                       {QStringLiteral("print_url"), QStringLiteral("https://x.test/ticket_caisse_print_view.php?no=%1").arg(n)}});
            // k 0 emits the PAYMENT event and k 1 the TICKET event; total_after is always
            // total_before plus 8.
            for (int k = 0; k < 2; ++k)
                events.append(QJsonObject{{QStringLiteral("event_time"), at},
                                          {QStringLiteral("event_type"), k ? QStringLiteral("TICKET") : QStringLiteral("PAYMENT")},
                                          {QStringLiteral("reference"), QStringLiteral("C%1").arg(n)},
                                          {QStringLiteral("order_id"), 5000 + n},
                                          {QStringLiteral("payment_method"), QStringLiteral("Carte")},
                                          {QStringLiteral("amount_display"), amount},
                                          {QStringLiteral("total_before"), n * 10.5},
                                          {QStringLiteral("total_after"), n * 10.5 + 8},
                                          {QStringLiteral("before_after_display"), QStringLiteral("x / y")},
                                          {QStringLiteral("hash"), QStringLiteral("e%1").arg(n)}});
        }
    }
    // end is first + days − 1, so a single day gives equal start and end, and zero days gives an
    // end before the start with empty lists.
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("start"), first.toString(Qt::ISODate)},
                       {QStringLiteral("end"), first.addDays(days - 1).toString(Qt::ISODate)},
                       {QStringLiteral("payments"), payments},
                       {QStringLiteral("tickets_caisse"), tickets},
                       {QStringLiteral("events"), events}};
}
