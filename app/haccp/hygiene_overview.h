#pragma once

// The hygiene summary the backend sends inside the dashboard record: what
// remains to do today, the establishment's HACCP modules with their count of
// the day, and the latest anomalies. Read by the dashboard, the HACCP hub and
// the incidents list.

#include <QJsonObject>
#include <QList>
#include <QString>

// One HACCP module of the establishment.
struct QVTHygieneOverviewModule
{
    QString module_key; // trimmed, lower-cased ("temperatures", "nettoyage"…)
    QString label;
    qint64 count_today = 0;
    QString count_label;
    QString button_label = QStringLiteral("Ouvrir");
    QString button_tone = QStringLiteral("neutral"); // lower-cased
    QString slot_key; // the temperature reading slot the button opens
    // For "temperatures": epoch milliseconds at which the next reading falls
    // due; 0 for none.
    qint64 refresh_at_ms = 0;

    static QVTHygieneOverviewModule fromApiJson(const QJsonObject &json);
    bool operator==(const QVTHygieneOverviewModule &) const = default;
};

// One recent non-conform record.
struct QVTHygieneOverviewAnomaly
{
    QString module_key; // trimmed, lower-cased
    QString module_label;
    QString checkpoint; // product or equipment
    QString error_text;
    QString observed_display;
    QString operator_short; // emptied when it holds an e-mail address
    QString status_label;
    QString status_tone = QStringLiteral("success"); // lower-cased

    static QVTHygieneOverviewAnomaly fromApiJson(const QJsonObject &json);
    bool operator==(const QVTHygieneOverviewAnomaly &) const = default;
};

struct QVTHygieneOverview
{
    qint64 tasks_count = 0;
    QString tasks_display = QStringLiteral("0 tâche");
    QString tasks_level = QStringLiteral("success");
    QString traceability_hint;
    QList<QVTHygieneOverviewModule> modules;
    QList<QVTHygieneOverviewAnomaly> recent_anomalies;

    static QVTHygieneOverview fromApiJson(const QJsonObject &json);
    bool operator==(const QVTHygieneOverview &) const = default;
};
