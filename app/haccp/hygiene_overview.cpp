/*
 * Reads the hygiene summary from the backend's JSON using the qvtString, qvtInt and qvtMapList
 * helpers. The summary's fromApiJson builds its module and anomaly lists by calling the per-item
 * fromApiJson on each object. Keys and tones are lower-cased on read so later code can compare
 * them with plain equality. Missing button and tone values fall back to the same defaults the
 * structs declare.
 */
#include "hygiene_overview.h"

#include "client/json_coercion.h"

using namespace Qt::Literals::StringLiterals;

QVTHygieneOverviewModule QVTHygieneOverviewModule::fromApiJson(const QJsonObject &json)
{
    QVTHygieneOverviewModule m;
    m.module_key = qvtString(json.value("module_key"_L1)).toLower();
    m.label = qvtString(json.value("label"_L1));
    m.count_today = qvtInt(json.value("count_today"_L1));
    m.count_label = qvtString(json.value("count_label"_L1));
    // These fallbacks match the struct initialisers, so an absent key and a default-constructed
    // module agree on these fields.
    m.button_label = qvtString(json.value("button_label"_L1), u"Ouvrir"_s);
    m.button_tone = qvtString(json.value("button_tone"_L1), u"neutral"_s).toLower();
    m.slot_key = qvtString(json.value("slot_key"_L1));
    m.refresh_at_ms = qvtInt(json.value("refresh_at_ms"_L1));
    return m;
}

QVTHygieneOverviewAnomaly QVTHygieneOverviewAnomaly::fromApiJson(const QJsonObject &json)
{
    QVTHygieneOverviewAnomaly a;
    a.module_key = qvtString(json.value("module_key"_L1)).toLower();
    a.module_label = qvtString(json.value("module_label"_L1));
    a.checkpoint = qvtString(json.value("checkpoint"_L1));
    a.error_text = qvtString(json.value("error_text"_L1));
    a.observed_display = qvtString(json.value("observed_display"_L1));
    a.operator_short = qvtString(json.value("operator_short"_L1));
    // A short name containing '@' is cleared, so an e-mail address never appears in the anomaly
    // lines.
    if (a.operator_short.contains(u'@'))
        a.operator_short.clear();
    a.status_label = qvtString(json.value("status_label"_L1));
    a.status_tone = qvtString(json.value("status_tone"_L1), u"success"_s).toLower();
    return a;
}

QVTHygieneOverview QVTHygieneOverview::fromApiJson(const QJsonObject &json)
{
    QVTHygieneOverview o;
    o.tasks_count = qvtInt(json.value("tasks_count"_L1));
    o.tasks_display = qvtString(json.value("tasks_display"_L1), u"0 tâche"_s);
    o.tasks_level = qvtString(json.value("tasks_level"_L1), u"success"_s);
    o.traceability_hint = qvtString(json.value("traceability_hint"_L1));
    for (const QJsonObject &module : qvtMapList(json.value("modules"_L1)))
        o.modules.append(QVTHygieneOverviewModule::fromApiJson(module));
    for (const QJsonObject &anomaly : qvtMapList(json.value("recent_anomalies"_L1)))
        o.recent_anomalies.append(QVTHygieneOverviewAnomaly::fromApiJson(anomaly));
    return o;
}
