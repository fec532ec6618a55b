#include "hygiene_records.h"

#include "client/json_coercion.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

QString hygieneRecordsText(const QJsonObject &json, QLatin1StringView key, const QString &fallback = {})
{
    return qvtString(json.value(key), fallback);
}

// Only the JSON boolean true counts as a photo.
bool hygieneRecordsPhotoFlag(const QJsonObject &json)
{
    const QJsonValue v = json.value("has_photo"_L1);
    return v.isBool() && v.toBool();
}

QString hygieneRecordsOperatorShort(const QJsonObject &json)
{
    return hygieneRecordsText(json, "operator_short"_L1, u"-"_s);
}

} // namespace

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

QString qvtHygieneStatusKey(const QJsonObject &row)
{
    const QString status = qvtString(row.value("status"_L1), u"ok"_s).toLower();
    if (status == "warn"_L1 || status == "alert"_L1)
        return status;
    return u"ok"_s;
}

QString qvtHygieneStatusTone(const QString &statusKey)
{
    if (statusKey == "alert"_L1)
        return u"danger"_s;
    if (statusKey == "warn"_L1)
        return u"warning"_s;
    return u"success"_s;
}

QVTTracabiliteEntry QVTTracabiliteEntry::fromApiJson(const QJsonObject &json)
{
    QVTTracabiliteEntry e;
    e.checkpoint = hygieneRecordsText(json, "checkpoint"_L1, u"-"_s);
    e.lot = hygieneRecordsText(json, "lot"_L1, u"-"_s);
    e.dlc_display = hygieneRecordsText(json, "dlc_display"_L1);
    e.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    e.operator_short = hygieneRecordsOperatorShort(json);
    e.temperature_display = hygieneRecordsText(json, "temperature_display"_L1, u"-"_s);
    e.supplier = hygieneRecordsText(json, "supplier"_L1, u"-"_s);
    e.observed_at = hygieneRecordsText(json, "observed_at"_L1, u"-"_s);
    const QString status = qvtHygieneStatusKey(json);
    const QString defaultLabel = status == "alert"_L1 ? u"Non conforme"_s
                                 : status == "warn"_L1 ? u"À vérifier"_s
                                                       : u"OK"_s;
    e.status_label = hygieneRecordsText(json, "status_label"_L1, defaultLabel);
    e.status_tone = hygieneRecordsText(json, "status_tone"_L1, qvtHygieneStatusTone(status)).toLower();
    e.photo_url = hygieneRecordsText(json, "photo_url"_L1);
    return e;
}

QVTTemperatureEntry QVTTemperatureEntry::fromApiJson(const QJsonObject &json)
{
    QVTTemperatureEntry e;
    e.id = qvtInt(json.value("id"_L1));
    e.has_photo = hygieneRecordsPhotoFlag(json);
    e.checkpoint = hygieneRecordsText(json, "checkpoint"_L1, u"-"_s);
    e.temperature_display = hygieneRecordsText(json, "temperature_display"_L1, u"-"_s);
    e.target_label = hygieneRecordsText(json, "target_label"_L1, u"-"_s);
    e.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    e.operator_short = hygieneRecordsOperatorShort(json);
    e.observed_at = hygieneRecordsText(json, "observed_at"_L1, u"-"_s);
    const QString status = qvtHygieneStatusKey(json);
    const QString defaultLabel = status == "alert"_L1 ? u"Anomalie"_s
                                 : status == "warn"_L1 ? u"A surveiller"_s
                                                       : u"OK"_s;
    e.status_label = hygieneRecordsText(json, "status_label"_L1, defaultLabel);
    e.status_tone = hygieneRecordsText(json, "status_tone"_L1, qvtHygieneStatusTone(status)).toLower();
    return e;
}

QVTThermalEntry QVTThermalEntry::fromApiJson(const QJsonObject &json)
{
    QVTThermalEntry e;
    e.checkpoint = hygieneRecordsText(json, "checkpoint"_L1, u"-"_s);
    e.type_label = hygieneRecordsText(json, "type_label"_L1, u"-"_s);
    e.started_at = hygieneRecordsText(json, "started_at"_L1, u"-"_s);
    e.ended_at = hygieneRecordsText(json, "ended_at"_L1, u"-"_s);
    e.duration_label = hygieneRecordsText(json, "duration_label"_L1, u"-"_s);
    e.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    e.operator_short = hygieneRecordsOperatorShort(json);
    e.status_label = hygieneRecordsText(json, "status_label"_L1, u"OK"_s);
    const QString tone = hygieneRecordsText(json, "status_tone"_L1, u"success"_s).toLower();
    e.status_tone = (tone == "warning"_L1 || tone == "danger"_L1) ? tone : u"success"_s;
    e.print_data = asMapStatic(json.value("print_data"_L1));
    return e;
}

QVTDlcEntry QVTDlcEntry::fromApiJson(const QJsonObject &json)
{
    QVTDlcEntry e;
    e.checkpoint = hygieneRecordsText(json, "checkpoint"_L1, u"-"_s);
    e.type_label = hygieneRecordsText(json, "type_label"_L1, u"-"_s);
    e.lot_display = hygieneRecordsText(json, "lot_display"_L1, u"-"_s);
    e.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    e.operator_short = hygieneRecordsOperatorShort(json);
    e.observed_at = hygieneRecordsText(json, "observed_at"_L1, u"-"_s);
    e.print_data = asMapStatic(json.value("print_data"_L1));
    return e;
}

QVTOilEntry QVTOilEntry::fromApiJson(const QJsonObject &json)
{
    QVTOilEntry e;
    e.id = qvtInt(json.value("id"_L1));
    e.has_photo = hygieneRecordsPhotoFlag(json);
    e.checkpoint = hygieneRecordsText(json, "checkpoint"_L1, u"-"_s);
    e.action_label = hygieneRecordsText(json, "action_label"_L1, u"-"_s);
    e.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    e.operator_short = hygieneRecordsOperatorShort(json);
    e.observed_at = hygieneRecordsText(json, "observed_at"_L1, u"-"_s);
    return e;
}

QVTCleaningEntry QVTCleaningEntry::fromApiJson(const QJsonObject &json)
{
    QVTCleaningEntry e;
    e.id = qvtInt(json.value("id"_L1));
    e.has_photo = hygieneRecordsPhotoFlag(json);
    e.element = hygieneRecordsText(json, "element"_L1, u"-"_s);
    e.operator_raw = hygieneRecordsText(json, "operator_raw"_L1);
    e.operator_short = hygieneRecordsOperatorShort(json);
    e.observed_at = hygieneRecordsText(json, "observed_at"_L1, u"-"_s);
    return e;
}

template<typename Entry>
QVTHygieneLogResult<Entry> QVTHygieneLogResult<Entry>::fromApiJson(const QJsonObject &reply)
{
    QVTHygieneLogResult r;
    const QVTHygienePeriod period = QVTHygienePeriod::fromApiJson(reply);
    r.service_time = period.service_time;
    r.start_ymd = period.start_ymd;
    r.end_ymd = period.end_ymd;
    r.start_sql = period.start_sql;
    r.end_sql = period.end_sql;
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

template struct QVTHygieneLogResult<QVTTracabiliteEntry>;
template struct QVTHygieneLogResult<QVTTemperatureEntry>;
template struct QVTHygieneLogResult<QVTThermalEntry>;
template struct QVTHygieneLogResult<QVTDlcEntry>;
template struct QVTHygieneLogResult<QVTOilEntry>;
template struct QVTHygieneLogResult<QVTCleaningEntry>;
