/*
 * Turns the backend's JSON replies for the six HACCP log lists into row records. Each entry type's
 * fromApiJson reads its own columns and calls shared helpers for the operator, photo and status
 * fields it inherits. The generic list reader copies the period block first, then builds one row
 * per object element of "items". Status keys are narrowed to ok, warn or alert and tones are
 * lowered, so pages can compare them as fixed strings. The six list types are instantiated here,
 * matching the header's extern declarations.
 */
#include "hygiene_records.h"

#include "client/json_coercion.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads one text field through qvtString with the given fallback, which is an empty string unless
// a caller passes one. Every column read in this file goes through here or through
// hygieneRecordsShown.
QString hygieneRecordsText(const QJsonObject &json, QLatin1StringView key, const QString &fallback = {})
{
    return qvtString(json.value(key), fallback);
}

// A text a table column shows: "-" when missing or blank.
QString hygieneRecordsShown(const QJsonObject &json, QLatin1StringView key)
{
    return hygieneRecordsText(json, key, u"-"_s);
}

// operator_raw uses the empty fallback while operator_short uses "-". The table cell therefore
// gets "-" where the tooltip text can stay empty.
void hygieneRecordsReadOperator(QVTHygieneOperatorFields &fields, const QJsonObject &json)
{
    fields.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    fields.operator_short = hygieneRecordsShown(json, "operator_short"_L1);
}

// Only the JSON boolean true counts as a photo.
void hygieneRecordsReadPhoto(QVTHygienePhotoFields &fields, const QJsonObject &json)
{
    // Even with has_photo true, the photo cell's offersPhoto also requires this id to be above 0
    // before a button appears.
    fields.id = qvtInt(json.value("id"_L1));
    const QJsonValue v = json.value("has_photo"_L1);
    // Only a JSON boolean counts, so a string "true" or the number 1 gives false.
    fields.has_photo = v.isBool() && v.toBool();
}

// The label and tone a row's status key gives unless the row sends its own:
// an alert and a warning take the given labels, anything else "OK".
void hygieneRecordsReadKeyedStatus(QVTHygieneStatusFields &fields, const QJsonObject &json,
                                   const QString &alertLabel, const QString &warnLabel)
{
    // Example: status "WARN" becomes "warn", so the default label is warnLabel and the default
    // tone "warning". A status_label or status_tone sent by the row still wins. The tone is
    // lowered on either path, so a sent "Danger" reads "danger".
    const QString status = qvtHygieneStatusKey(json);
    const QString defaultLabel = status == "alert"_L1 ? alertLabel : status == "warn"_L1 ? warnLabel : u"OK"_s;
    fields.status_label = hygieneRecordsText(json, "status_label"_L1, defaultLabel);
    fields.status_tone = hygieneRecordsText(json, "status_tone"_L1, qvtHygieneStatusTone(status)).toLower();
}

} // namespace

// Reads the five period texts with empty fallbacks. The pages do not display them, but they take
// part in the result's defaulted equality through the base class.
QVTHygienePeriod QVTHygienePeriod::fromApiJson(const QJsonObject &reply)
{
    const QJsonObject period = asMapStatic(reply.value("period"_L1));
    QVTHygienePeriod p;
    p.service_time = hygieneRecordsText(period, "service_time"_L1);
    p.start_ymd = hygieneRecordsText(period, "start_ymd"_L1);
    p.end_ymd = hygieneRecordsText(period, "end_ymd"_L1);
    p.start_sql = hygieneRecordsText(period, "start_sql"_L1);
    p.end_sql = hygieneRecordsText(period, "end_sql"_L1);
    return p;
}

// A missing status defaults to "ok". The value is lowered before the check, so "Alert" counts as
// "alert", and anything else, such as "error", collapses to "ok".
QString qvtHygieneStatusKey(const QJsonObject &row)
{
    const QString status = qvtString(row.value("status"_L1), u"ok"_s).toLower();
    if (status == "warn"_L1 || status == "alert"_L1)
        return status;
    return u"ok"_s;
}

// Expects a key already narrowed by qvtHygieneStatusKey; any other string, including an unlowered
// "ALERT", maps to "success".
QString qvtHygieneStatusTone(const QString &statusKey)
{
    if (statusKey == "alert"_L1)
        return u"danger"_s;
    if (statusKey == "warn"_L1)
        return u"warning"_s;
    return u"success"_s;
}

// Traceability rows have no id-based photo. photo_url is kept with an empty fallback, and the
// photo dialog resolves it against the base URL later. dlc_display also falls back to empty rather
// than "-".
QVTTracabiliteEntry QVTTracabiliteEntry::fromApiJson(const QJsonObject &json)
{
    QVTTracabiliteEntry e;
    e.checkpoint = hygieneRecordsShown(json, "checkpoint"_L1);
    e.lot = hygieneRecordsShown(json, "lot"_L1);
    e.dlc_display = hygieneRecordsText(json, "dlc_display"_L1);
    hygieneRecordsReadOperator(e, json);
    e.temperature_display = hygieneRecordsShown(json, "temperature_display"_L1);
    e.supplier = hygieneRecordsShown(json, "supplier"_L1);
    e.observed_at = hygieneRecordsShown(json, "observed_at"_L1);
    hygieneRecordsReadKeyedStatus(e, json, u"Non conforme"_s, u"À vérifier"_s);
    e.photo_url = hygieneRecordsText(json, "photo_url"_L1);
    return e;
}

// Uses the same keyed status as traceability, but with temperature wording: alert reads "Anomalie"
// and warn reads "A surveiller".
QVTTemperatureEntry QVTTemperatureEntry::fromApiJson(const QJsonObject &json)
{
    QVTTemperatureEntry e;
    hygieneRecordsReadPhoto(e, json);
    e.checkpoint = hygieneRecordsShown(json, "checkpoint"_L1);
    e.temperature_display = hygieneRecordsShown(json, "temperature_display"_L1);
    e.target_label = hygieneRecordsShown(json, "target_label"_L1);
    hygieneRecordsReadOperator(e, json);
    e.observed_at = hygieneRecordsShown(json, "observed_at"_L1);
    hygieneRecordsReadKeyedStatus(e, json, u"Anomalie"_s, u"A surveiller"_s);
    return e;
}

// Thermal rows ignore the status key. The label defaults to "OK", and the lowered tone is kept
// only when it is "warning" or "danger". So "Danger" becomes "danger", while "alert" or "info"
// become "success".
QVTThermalEntry QVTThermalEntry::fromApiJson(const QJsonObject &json)
{
    QVTThermalEntry e;
    e.checkpoint = hygieneRecordsShown(json, "checkpoint"_L1);
    e.type_label = hygieneRecordsShown(json, "type_label"_L1);
    e.started_at = hygieneRecordsShown(json, "started_at"_L1);
    e.ended_at = hygieneRecordsShown(json, "ended_at"_L1);
    e.duration_label = hygieneRecordsShown(json, "duration_label"_L1);
    hygieneRecordsReadOperator(e, json);
    e.status_label = hygieneRecordsText(json, "status_label"_L1, u"OK"_s);
    const QString tone = hygieneRecordsText(json, "status_tone"_L1, u"success"_s).toLower();
    e.status_tone = (tone == "warning"_L1 || tone == "danger"_L1) ? tone : u"success"_s;
    e.print_data = asMapStatic(json.value("print_data"_L1));
    return e;
}

// Expiry-label rows carry neither a photo id nor a status pill, only the operator fields and their
// print data.
QVTDlcEntry QVTDlcEntry::fromApiJson(const QJsonObject &json)
{
    QVTDlcEntry e;
    e.checkpoint = hygieneRecordsShown(json, "checkpoint"_L1);
    e.type_label = hygieneRecordsShown(json, "type_label"_L1);
    e.lot_display = hygieneRecordsShown(json, "lot_display"_L1);
    hygieneRecordsReadOperator(e, json);
    e.observed_at = hygieneRecordsShown(json, "observed_at"_L1);
    e.print_data = asMapStatic(json.value("print_data"_L1));
    return e;
}

// Oil and cleaning rows read the photo fields like temperature rows, so their photo is later
// fetched by id.
QVTOilEntry QVTOilEntry::fromApiJson(const QJsonObject &json)
{
    QVTOilEntry e;
    hygieneRecordsReadPhoto(e, json);
    e.checkpoint = hygieneRecordsShown(json, "checkpoint"_L1);
    e.action_label = hygieneRecordsShown(json, "action_label"_L1);
    hygieneRecordsReadOperator(e, json);
    e.observed_at = hygieneRecordsShown(json, "observed_at"_L1);
    return e;
}

QVTCleaningEntry QVTCleaningEntry::fromApiJson(const QJsonObject &json)
{
    QVTCleaningEntry e;
    hygieneRecordsReadPhoto(e, json);
    e.element = hygieneRecordsShown(json, "element"_L1);
    hygieneRecordsReadOperator(e, json);
    e.observed_at = hygieneRecordsShown(json, "observed_at"_L1);
    return e;
}

// A missing or non-array "items" leaves the list empty. Non-object elements such as null or
// numbers are skipped, so the row count can be lower than the array size while keeping the reply's
// order.
template<typename Entry>
QVTHygieneLogResult<Entry> QVTHygieneLogResult<Entry>::fromApiJson(const QJsonObject &reply)
{
    QVTHygieneLogResult r;
    // Assigning through the base reference replaces only the inherited period fields and leaves
    // items untouched.
    static_cast<QVTHygienePeriod &>(r) = QVTHygienePeriod::fromApiJson(reply);
    const QJsonValue items = reply.value("items"_L1);
    if (items.isArray()) {
        const QJsonArray array = items.toArray();
        r.items.reserve(array.size());
        for (const QJsonValue &item : array) {
            if (item.isObject())
                r.items.append(Entry::fromApiJson(item.toObject()));
        }
    }
    return r;
}

// These explicit instantiations pair with the header's extern declarations. A new entry type needs
// a line in both places, or callers will not link.
template struct QVTHygieneLogResult<QVTTracabiliteEntry>;
template struct QVTHygieneLogResult<QVTTemperatureEntry>;
template struct QVTHygieneLogResult<QVTThermalEntry>;
template struct QVTHygieneLogResult<QVTDlcEntry>;
template struct QVTHygieneLogResult<QVTOilEntry>;
template struct QVTHygieneLogResult<QVTCleaningEntry>;
