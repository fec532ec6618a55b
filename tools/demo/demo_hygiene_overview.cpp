// The demo dashboard's hygiene block: the day's tasks, the eight hygiene
// modules with their count of the day and their button, and the day's
// anomalies, all counted from the record lists the log pages show (saves
// made in the program included), so the hub and the lists agree.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace {

// Zero and one both take the singular: 0 gives "0 tâche" and 2 gives "2 tâches".
QString demoHygieneTasks(int count)
{
    if (count <= 1)
        return u"%1 tâche"_s.arg(count);
    return u"%1 tâches"_s.arg(count);
}

} // namespace

QJsonObject demoHygieneBlock(qint64 temperatureDueAtMs)
{
    // The day's counts, anomalies and last oil change all come from demoHaccpDay, so the block
    // agrees with the log lists it counts.
    const DemoHaccpDay day = demoHaccpDay();
    // The cleaning count is the length of the due list, plan elements and free elements together.
    const int cleaningDue = int(demoHaccpCleaningDue().size());
    const bool temperaturesDue = day.temperaturesDue > 0;
    const int temperatures = day.countToday.value(u"temperatures"_s);
    const int receptions = day.countToday.value(u"tracabilite"_s);
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    // The oil label is checked against the business day. Today gives "aujourd'hui", the day before
    // gives "hier", an older valid date gives a day/month date, and no date at all gives "Aucun
    // changement".
    QString oilLabel = u"Aucun changement"_s;
    if (day.lastOilChange == today)
        oilLabel = u"Changée aujourd'hui"_s;
    else if (day.lastOilChange == today.addDays(-1))
        oilLabel = u"Changée hier"_s;
    else if (day.lastOilChange.isValid())
        oilLabel = u"Changée le %1"_s.arg(day.lastOilChange.toString(u"dd/MM"_s));

    // Builds one module record. count_label is included only when it is non-empty, so modules
    // passed an empty QString carry no such key.
    const auto module = [](const QString &key, const QString &label, int count, const QString &countLabel,
                           const QString &button, const QString &tone) {
        QJsonObject m{{u"module_key"_s, key}, {u"label"_s, label}, {u"count_today"_s, count},
                      {u"button_label"_s, button}, {u"button_tone"_s, tone}};
        if (!countLabel.isEmpty())
            m.insert(u"count_label"_s, countLabel);
        return m;
    };
    // Uses the singular for n ≤ 1 and fills %1 with n in either form.
    const auto plural = [](int n, const QString &one, const QString &many) { return (n <= 1 ? one : many).arg(n); };
    QJsonObject temperaturesModule =
        module(u"temperatures"_s, u"Températures"_s, temperatures,
               plural(temperatures, u"%1 relevé aujourd'hui"_s, u"%1 relevés aujourd'hui"_s),
               temperaturesDue ? u"À faire"_s : u"Relever"_s, temperaturesDue ? u"warning"_s : u"neutral"_s);
    // Only the temperatures module carries a slot key and a refresh time, which is taken from the
    // caller's temperatureDueAtMs.
    temperaturesModule.insert(u"slot_key"_s, u"midi"_s);
    temperaturesModule.insert(u"refresh_at_ms"_s, temperatureDueAtMs);
    const QJsonArray modules{
        temperaturesModule,
        module(u"tracabilite"_s, u"Traçabilité"_s, receptions,
               plural(receptions, u"%1 réception"_s, u"%1 réceptions"_s), u"Photographier"_s, u"neutral"_s),
        module(u"nettoyage"_s, u"Nettoyage"_s, day.countToday.value(u"nettoyage"_s),
               cleaningDue > 0 ? plural(cleaningDue, u"%1 élément à nettoyer"_s, u"%1 éléments à nettoyer"_s) : QString(),
               cleaningDue > 0 ? u"À faire (%1)"_s.arg(cleaningDue) : u"Nettoyer"_s,
               cleaningDue > 0 ? u"warning"_s : u"neutral"_s),
        module(u"huiles"_s, u"Huiles"_s, day.countToday.value(u"huiles"_s), oilLabel, u"Changer"_s, u"neutral"_s),
        module(u"congelation"_s, u"Étiquetage DLC"_s, day.countToday.value(u"congelation"_s), QString(),
               u"Étiqueter"_s, u"neutral"_s),
        module(u"rechauffement"_s, u"Réchauffement"_s, day.countToday.value(u"rechauffement"_s), QString(),
               u"Ajouter"_s, u"neutral"_s),
        module(u"refroidissement"_s, u"Refroidissement"_s, day.countToday.value(u"refroidissement"_s), QString(),
               u"Ajouter"_s, u"neutral"_s),
        module(u"decongelation"_s, u"Décongélation"_s, day.countToday.value(u"decongelation"_s), QString(),
               u"Ajouter"_s, u"neutral"_s),
    };

    // At most two tasks are counted: temperatures due, and any cleaning due. Two tasks give
    // danger, one gives warning, and none gives success.
    const int tasks = (temperaturesDue ? 1 : 0) + (cleaningDue > 0 ? 1 : 0);
    const QString level = tasks >= 2 ? u"danger"_s : tasks == 1 ? u"warning"_s : u"success"_s;
    // The overview repeats the task figures and adds the module list and the day's anomalies as
    // demoHaccpDay returned them.
    const QJsonObject overview{
        {u"tasks_count"_s, tasks},
        {u"tasks_display"_s, demoHygieneTasks(tasks)},
        {u"tasks_level"_s, level},
        {u"traceability_hint"_s,
         QString(plural(receptions, u"%1 réception enregistrée aujourd'hui."_s, u"%1 réceptions enregistrées aujourd'hui."_s)
                 + u" Prenez l'étiquette en photo : l'IA remplit la fiche."_s)},
        {u"modules"_s, modules},
        {u"recent_anomalies"_s, day.anomalies},
    };
    // The same count, text and level appear twice, at the top level and inside the overview.
    return QJsonObject{{u"enabled"_s, true},
                       {u"todo_count"_s, tasks},
                       {u"todo_display"_s, demoHygieneTasks(tasks)},
                       {u"todo_level"_s, level},
                       {u"overview"_s, overview}};
}
