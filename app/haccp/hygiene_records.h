#pragma once

// The six HACCP log lists and their rows. The backend formats every text the
// pages show (dates, temperatures, targets, labels); the readers only choose
// defaults, normalise the status and tone keys and keep the label data of the
// print actions exactly as sent. Rows are plain values, replaced as a whole on
// each load.

#include <QJsonObject>
#include <QList>
#include <QString>

// The period the backend used for a list; the pages only show the rows.
struct QVTHygienePeriod
{
    QString service_time;
    QString start_ymd;
    QString end_ymd;
    QString start_sql;
    QString end_sql;

    static QVTHygienePeriod fromApiJson(const QJsonObject &reply);
    bool operator==(const QVTHygienePeriod &) const = default;
};

// Status of a traceability or temperature row: "ok", "warn" or "alert"
// (anything else counts as "ok").
QString qvtHygieneStatusKey(const QJsonObject &row);
// The tone a status gives by default: "danger", "warning" or "success".
QString qvtHygieneStatusTone(const QString &statusKey);

// Who recorded a row: the short name the table shows, the full text as its
// tooltip.
struct QVTHygieneOperatorFields
{
    QString operator_raw;
    QString operator_short = QStringLiteral("-");
    bool operator==(const QVTHygieneOperatorFields &) const = default;
};

// A row whose photo is fetched by its id when there is one.
struct QVTHygienePhotoFields
{
    qint64 id = 0;
    bool has_photo = false;
    bool operator==(const QVTHygienePhotoFields &) const = default;
};

// The status pill of a row.
struct QVTHygieneStatusFields
{
    QString status_label = QStringLiteral("OK");
    QString status_tone = QStringLiteral("success");
    bool operator==(const QVTHygieneStatusFields &) const = default;
};

// One received product.
struct QVTTracabiliteEntry : QVTHygieneOperatorFields, QVTHygieneStatusFields
{
    QString checkpoint = QStringLiteral("-");
    QString lot = QStringLiteral("-");
    QString dlc_display;
    QString temperature_display = QStringLiteral("-");
    QString supplier = QStringLiteral("-");
    QString observed_at = QStringLiteral("-");
    QString photo_url;

    static QVTTracabiliteEntry fromApiJson(const QJsonObject &json);
    bool operator==(const QVTTracabiliteEntry &) const = default;
};

// One temperature reading.
struct QVTTemperatureEntry : QVTHygienePhotoFields, QVTHygieneOperatorFields, QVTHygieneStatusFields
{
    QString checkpoint = QStringLiteral("-");
    QString temperature_display = QStringLiteral("-");
    QString target_label = QStringLiteral("-");
    QString observed_at = QStringLiteral("-");

    static QVTTemperatureEntry fromApiJson(const QJsonObject &json);
    bool operator==(const QVTTemperatureEntry &) const = default;
};

// One reheating, cooling or thawing (tone "success", "warning" or "danger").
struct QVTThermalEntry : QVTHygieneOperatorFields, QVTHygieneStatusFields
{
    QString checkpoint = QStringLiteral("-");
    QString type_label = QStringLiteral("-");
    QString started_at = QStringLiteral("-");
    QString ended_at = QStringLiteral("-");
    QString duration_label = QStringLiteral("-");
    QJsonObject print_data; // the thermal label's data, as sent; empty: nothing to print

    static QVTThermalEntry fromApiJson(const QJsonObject &json);
    bool operator==(const QVTThermalEntry &) const = default;
};

// One expiry-date label.
struct QVTDlcEntry : QVTHygieneOperatorFields
{
    QString checkpoint = QStringLiteral("-");
    QString type_label = QStringLiteral("-");
    QString lot_display = QStringLiteral("-");
    QString observed_at = QStringLiteral("-");
    QJsonObject print_data; // the expiry label's data, as sent; empty: nothing to print

    static QVTDlcEntry fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDlcEntry &) const = default;
};

// One oil change.
struct QVTOilEntry : QVTHygienePhotoFields, QVTHygieneOperatorFields
{
    QString checkpoint = QStringLiteral("-");
    QString action_label = QStringLiteral("-");
    QString observed_at = QStringLiteral("-");

    static QVTOilEntry fromApiJson(const QJsonObject &json);
    bool operator==(const QVTOilEntry &) const = default;
};

// One cleaning.
struct QVTCleaningEntry : QVTHygienePhotoFields, QVTHygieneOperatorFields
{
    QString element = QStringLiteral("-");
    QString observed_at = QStringLiteral("-");

    static QVTCleaningEntry fromApiJson(const QJsonObject &json);
    bool operator==(const QVTCleaningEntry &) const = default;
};

// A log list: the backend's period and the rows, in the reply's order (only
// the object elements of an "items" array).
template<typename Entry>
struct QVTHygieneLogResult : QVTHygienePeriod
{
    QList<Entry> items;

    static QVTHygieneLogResult fromApiJson(const QJsonObject &reply);
    bool operator==(const QVTHygieneLogResult &) const = default;
};

extern template struct QVTHygieneLogResult<QVTTracabiliteEntry>;
extern template struct QVTHygieneLogResult<QVTTemperatureEntry>;
extern template struct QVTHygieneLogResult<QVTThermalEntry>;
extern template struct QVTHygieneLogResult<QVTDlcEntry>;
extern template struct QVTHygieneLogResult<QVTOilEntry>;
extern template struct QVTHygieneLogResult<QVTCleaningEntry>;

using QVTTracabiliteResult = QVTHygieneLogResult<QVTTracabiliteEntry>;
using QVTTemperaturesResult = QVTHygieneLogResult<QVTTemperatureEntry>;
using QVTThermalResult = QVTHygieneLogResult<QVTThermalEntry>;
using QVTDlcResult = QVTHygieneLogResult<QVTDlcEntry>;
using QVTOilsResult = QVTHygieneLogResult<QVTOilEntry>;
using QVTCleaningResult = QVTHygieneLogResult<QVTCleaningEntry>;
