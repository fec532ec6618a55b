/*
 * Turns the backend's accounting reply into the record structs. Each fromApiJson starts from a
 * default-built value and then sets every field from its JSON key. Display texts pass the struct's
 * own default as the fallback, so they keep texts such as "0.00€" wherever qvtString falls back,
 * while plain texts fall back to empty. QVTComptaResult::fromApiJson is the entry point: it reads
 * nested objects through qvtMap and arrays through qvtRecordList with the row type.
 */
#include "reports/compta_record.h"

#include "client/json_coercion.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads one key as text through qvtString. Without a fallback argument the fallback is an empty
// string, which the page later shows as "-" or leaves blank.
QString comptaRecordText(const QJsonObject &json, const QString &key, const QString &fallback = {})
{
    return qvtString(json.value(key), fallback);
}

// The print mode falls back to "default" and is then lower-cased, so a reply of "Thermal" is
// stored as "thermal" and callers compare it in one case only.
QString comptaRecordMode(const QJsonObject &json)
{
    return qvtString(json.value(u"print_mode"_s), u"default"_s).toLower();
}

} // namespace

QVTComptaSummary QVTComptaSummary::fromApiJson(const QJsonObject &json)
{
    // Each number and its display text are read separately. The page shows only the display texts,
    // and a fallen-back display text is never rebuilt from the number next to it.
    QVTComptaSummary s;
    s.sum_paid = qvtDouble(json.value(u"sum_paid"_s));
    s.sum_paid_display = comptaRecordText(json, u"sum_paid_display"_s, s.sum_paid_display);
    s.payments_count = qvtInt(json.value(u"payments_count"_s));
    s.payments_count_display = comptaRecordText(json, u"payments_count_display"_s, s.payments_count_display);
    s.sum_tva = qvtDouble(json.value(u"sum_tva"_s));
    s.sum_tva_display = comptaRecordText(json, u"sum_tva_display"_s, s.sum_tva_display);
    s.tickets_caisse_count = qvtInt(json.value(u"tickets_caisse_count"_s));
    s.tickets_caisse_count_display =
        comptaRecordText(json, u"tickets_caisse_count_display"_s, s.tickets_caisse_count_display);
    return s;
}

QVTComptaTicketZRow QVTComptaTicketZRow::fromApiJson(const QJsonObject &json)
{
    QVTComptaTicketZRow r;
    const QJsonValue open = json.value(u"is_open"_s);
    // Only a JSON boolean true marks the row as an open X ticket. A string "true", the number 1 or
    // a missing key make it a Z ticket, because isBool is false for all of them.
    r.is_open = open.isBool() && open.toBool();
    r.z_number = qvtInt(json.value(u"z_number"_s));
    r.date_business = comptaRecordText(json, u"date_business"_s);
    r.total_ttc_display = comptaRecordText(json, u"total_ttc_display"_s, r.total_ttc_display);
    r.print_url = comptaRecordText(json, u"print_url"_s);
    r.print_mode = comptaRecordMode(json);
    return r;
}

QVTComptaTicketZSection QVTComptaTicketZSection::fromApiJson(const QJsonObject &json)
{
    QVTComptaTicketZSection s;
    s.open_count = qvtInt(json.value(u"open_count"_s));
    s.open_count_display = comptaRecordText(json, u"open_count_display"_s, s.open_count_display);
    s.finalized_count = qvtInt(json.value(u"finalized_count"_s));
    s.finalized_count_display = comptaRecordText(json, u"finalized_count_display"_s, s.finalized_count_display);
    // The rows keep the order of the reply's "rows" array, and qvtRecordList is given the Z row
    // type for each element.
    s.rows = qvtRecordList<QVTComptaTicketZRow>(json.value(u"rows"_s));
    return s;
}

QVTComptaTicketCaisseRow QVTComptaTicketCaisseRow::fromApiJson(const QJsonObject &json)
{
    QVTComptaTicketCaisseRow r;
    r.ticket_no = qvtInt(json.value(u"ticket_no"_s));
    r.date_ticket = comptaRecordText(json, u"date_ticket"_s);
    r.reference = comptaRecordText(json, u"reference"_s);
    r.order_id = qvtInt(json.value(u"order_id"_s));
    r.status = comptaRecordText(json, u"status"_s);
    r.z_id = comptaRecordText(json, u"z_id"_s);
    r.total_ht_display = comptaRecordText(json, u"total_ht_display"_s, r.total_ht_display);
    r.total_tva_display = comptaRecordText(json, u"total_tva_display"_s, r.total_tva_display);
    r.total_ttc_display = comptaRecordText(json, u"total_ttc_display"_s, r.total_ttc_display);
    r.hash = comptaRecordText(json, u"hash"_s);
    r.hash_previous = comptaRecordText(json, u"hash_previous"_s);
    r.print_url = comptaRecordText(json, u"print_url"_s);
    r.print_mode = comptaRecordMode(json);
    return r;
}

QVTComptaPaymentRow QVTComptaPaymentRow::fromApiJson(const QJsonObject &json)
{
    QVTComptaPaymentRow r;
    r.date = comptaRecordText(json, u"date"_s);
    r.reference = comptaRecordText(json, u"reference"_s);
    // The mode is normalised by qvtNormalizeModeKey right after it is read. The payments table
    // therefore shows the normalised key, not the backend's raw text.
    r.mode = qvtNormalizeModeKey(comptaRecordText(json, u"mode"_s));
    r.amount_display = comptaRecordText(json, u"amount_display"_s, r.amount_display);
    r.change_due_display = comptaRecordText(json, u"change_due_display"_s, r.change_due_display);
    r.status_label = comptaRecordText(json, u"status_label"_s);
    return r;
}

QVTComptaMethodTotal QVTComptaMethodTotal::fromApiJson(const QJsonObject &json)
{
    QVTComptaMethodTotal t;
    t.label = comptaRecordText(json, u"label"_s);
    t.total_display = comptaRecordText(json, u"total_display"_s, t.total_display);
    return t;
}

QVTComptaEventRow QVTComptaEventRow::fromApiJson(const QJsonObject &json)
{
    QVTComptaEventRow e;
    e.event_time = comptaRecordText(json, u"event_time"_s);
    e.event_type = comptaRecordText(json, u"event_type"_s);
    e.reference = comptaRecordText(json, u"reference"_s);
    e.order_id = qvtInt(json.value(u"order_id"_s));
    e.payment_method = comptaRecordText(json, u"payment_method"_s);
    e.amount_display = comptaRecordText(json, u"amount_display"_s, e.amount_display);
    // The before and after totals are kept as numbers next to before_after_display. The fiscal
    // event table shows the display text, while the event detail rows format these two numbers
    // with comptaEuros.
    e.total_before = qvtDouble(json.value(u"total_before"_s));
    e.total_after = qvtDouble(json.value(u"total_after"_s));
    e.before_after_display = comptaRecordText(json, u"before_after_display"_s, e.before_after_display);
    e.hash = comptaRecordText(json, u"hash"_s);
    e.hash_previous = comptaRecordText(json, u"hash_previous"_s);
    return e;
}

QVTComptaAction QVTComptaAction::fromApiJson(const QJsonObject &json)
{
    QVTComptaAction a;
    a.label = comptaRecordText(json, u"label"_s);
    a.preview_url = comptaRecordText(json, u"preview_url"_s);
    a.download_url = comptaRecordText(json, u"download_url"_s);
    a.print_url = comptaRecordText(json, u"print_url"_s);
    a.print_mode = comptaRecordMode(json);
    return a;
}

QVTComptaResult QVTComptaResult::fromApiJson(const QJsonObject &json)
{
    QVTComptaResult r;
    // service_time keeps "04:00:00" as its fallback. start and end fall back to empty instead, so
    // that comptaDisplayRangeLabel can tell when they are missing.
    r.service_time = comptaRecordText(json, u"service_time"_s, r.service_time);
    r.start = comptaRecordText(json, u"start"_s);
    r.end = comptaRecordText(json, u"end"_s);
    r.error = comptaRecordText(json, u"error"_s);
    // The nested objects go through qvtMap before their own reader. What each of their missing
    // keys becomes is then decided by that reader's fallbacks.
    r.summary = QVTComptaSummary::fromApiJson(qvtMap(json.value(u"summary"_s)));
    r.actions = qvtRecordList<QVTComptaAction>(json.value(u"actions"_s));
    r.method_totals = qvtRecordList<QVTComptaMethodTotal>(json.value(u"method_totals"_s));
    r.ticket_z = QVTComptaTicketZSection::fromApiJson(qvtMap(json.value(u"ticket_z"_s)));
    r.payments = qvtRecordList<QVTComptaPaymentRow>(json.value(u"payments"_s));
    r.tickets_caisse = qvtRecordList<QVTComptaTicketCaisseRow>(json.value(u"tickets_caisse"_s));
    r.events = qvtRecordList<QVTComptaEventRow>(json.value(u"events"_s));
    return r;
}
