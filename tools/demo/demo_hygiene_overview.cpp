// The demo dashboard's hygiene block: the day's tasks, the eight hygiene
// modules with their count of the day and their button, and two anomalies.
// The counts follow the entries saved on this server since it started (the
// recorded requests), so a save made in the program shows on the hub after
// its silent refresh.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace {

// The entries saved so far, by module key.
QMap<QString, int> demoHygieneSaves(const FakeBackend &server)
{
    QMap<QString, int> saves;
    for (const FakeRequest &r : server.requests()) {
        if (r.method != "POST")
            continue;
        QString endpoint;
        if (r.path.endsWith(u"/admin/ajax.php"_s))
            endpoint = r.queryValue(u"f"_s);
        else if (r.path.contains(u"/shared_hygiene/ajax/"_s))
            endpoint = r.path.section(u'/', -1);
        if (endpoint == "ajax_tracabilite_entry_save.php"_L1)
            ++saves[u"tracabilite"_s];
        else if (endpoint == "ajax_hygiene_congelation_save.php"_L1)
            ++saves[u"congelation"_s];
        else if (endpoint == "ajax_hygiene_cleaning_save.php"_L1)
            ++saves[u"nettoyage"_s];
        if (!r.path.endsWith(u"/dashboard_hygiene.php"_s))
            continue;
        const QJsonObject body = r.json().toObject();
        const QString action = body.value(u"action"_s).toString();
        if (action == "save_temperature"_L1)
            saves[u"temperatures"_s] += qMax(1, int(body.value(u"items"_s).toArray().size()));
        else if (action == "save_thermal"_L1)
            ++saves[body.value(u"thermal_kind"_s).toString()];
        else if (action == "save_cleaning"_L1)
            ++saves[u"nettoyage"_s];
        else if (action == "oil_change"_L1)
            ++saves[u"huiles"_s];
    }
    return saves;
}

QString demoHygieneTasks(int count)
{
    if (count <= 1)
        return u"%1 tâche"_s.arg(count);
    return u"%1 tâches"_s.arg(count);
}

} // namespace

QJsonObject demoHygieneBlock(const FakeBackend &server, qint64 temperatureDueAtMs)
{
    const QMap<QString, int> saves = demoHygieneSaves(server);
    const bool temperaturesDue = saves.value(u"temperatures"_s) == 0;
    const bool cleaningDue = saves.value(u"nettoyage"_s) == 0;
    const int temperatures = 2 + saves.value(u"temperatures"_s);
    const int receptions = 5 + saves.value(u"tracabilite"_s);
    const int oils = saves.value(u"huiles"_s);

    const auto module = [](const QString &key, const QString &label, int count, const QString &countLabel,
                           const QString &button, const QString &tone) {
        QJsonObject m{{u"module_key"_s, key}, {u"label"_s, label}, {u"count_today"_s, count},
                      {u"button_label"_s, button}, {u"button_tone"_s, tone}};
        if (!countLabel.isEmpty())
            m.insert(u"count_label"_s, countLabel);
        return m;
    };
    QJsonObject temperaturesModule =
        module(u"temperatures"_s, u"Températures"_s, temperatures, u"%1 relevés aujourd'hui"_s.arg(temperatures),
               temperaturesDue ? u"À faire"_s : u"Relever"_s, temperaturesDue ? u"warning"_s : u"neutral"_s);
    temperaturesModule.insert(u"slot_key"_s, u"midi"_s);
    temperaturesModule.insert(u"refresh_at_ms"_s, temperatureDueAtMs);
    const QJsonArray modules{
        temperaturesModule,
        module(u"tracabilite"_s, u"Traçabilité"_s, receptions, u"%1 réceptions"_s.arg(receptions),
               u"Photographier"_s, u"neutral"_s),
        module(u"nettoyage"_s, u"Nettoyage"_s, saves.value(u"nettoyage"_s),
               cleaningDue ? u"3 éléments à nettoyer"_s : QString(), cleaningDue ? u"À faire (3)"_s : u"Nettoyer"_s,
               cleaningDue ? u"warning"_s : u"neutral"_s),
        module(u"huiles"_s, u"Huiles"_s, oils, oils > 0 ? u"Changée aujourd'hui"_s : u"Changée hier"_s,
               u"Changer"_s, u"neutral"_s),
        module(u"congelation"_s, u"Étiquetage DLC"_s, 1 + saves.value(u"congelation"_s), QString(),
               u"Étiqueter"_s, u"neutral"_s),
        module(u"rechauffement"_s, u"Réchauffement"_s, 1 + saves.value(u"rechauffement"_s), QString(),
               u"Ajouter"_s, u"neutral"_s),
        module(u"refroidissement"_s, u"Refroidissement"_s, 2 + saves.value(u"refroidissement"_s), QString(),
               u"Ajouter"_s, u"neutral"_s),
        module(u"decongelation"_s, u"Décongélation"_s, saves.value(u"decongelation"_s), QString(), u"Ajouter"_s,
               u"neutral"_s),
    };

    const QJsonArray anomalies{
        QJsonObject{{u"module_key"_s, u"temperatures"_s}, {u"module_label"_s, u"Températures"_s},
                    {u"checkpoint"_s, u"Vitrine desserts"_s}, {u"error_text"_s, u"6,4 °C au lieu de 0 à 4 °C"_s},
                    {u"observed_display"_s, u"Hier 15:05"_s}, {u"operator_short"_s, u"Hugo B."_s},
                    {u"status_label"_s, u"Non conforme"_s}, {u"status_tone"_s, u"danger"_s}},
        QJsonObject{{u"module_key"_s, u"refroidissement"_s}, {u"module_label"_s, u"Refroidissement"_s},
                    {u"checkpoint"_s, u"Poulet rôti"_s}, {u"error_text"_s, u"2 h 45 au lieu de 2 h au plus"_s},
                    {u"observed_display"_s, u"Avant-hier 16:45"_s}, {u"operator_short"_s, u"Léa M."_s},
                    {u"status_label"_s, u"À surveiller"_s}, {u"status_tone"_s, u"warning"_s}},
    };

    const int tasks = (temperaturesDue ? 1 : 0) + (cleaningDue ? 1 : 0);
    const QString level = tasks >= 2 ? u"danger"_s : tasks == 1 ? u"warning"_s : u"success"_s;
    const QJsonObject overview{
        {u"tasks_count"_s, tasks},
        {u"tasks_display"_s, demoHygieneTasks(tasks)},
        {u"tasks_level"_s, level},
        {u"traceability_hint"_s, u"%1 réceptions enregistrées aujourd'hui. Prenez l'étiquette en photo : "
                                 u"l'IA remplit la fiche."_s.arg(receptions)},
        {u"modules"_s, modules},
        {u"recent_anomalies"_s, anomalies},
    };
    return QJsonObject{{u"enabled"_s, true},
                       {u"todo_count"_s, tasks},
                       {u"todo_display"_s, demoHygieneTasks(tasks)},
                       {u"todo_level"_s, level},
                       {u"overview"_s, overview}};
}
