// The demo's cleaning plan and oil changes: the plan with its frequency
// options, the elements due (plan elements whose time has come and one free
// element), the saves of both entry dialogs and of the plan, and the oil
// change; saved entries join the cleaning and oil lists.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// One element of the cleaning plan. It is due again once `minutes` have passed since
// `lastCleaned`; demoCleaningDue makes that check and demoCleaningRecord resets the time.
struct DemoCleaningElement
{
    qint64 planId = 0;
    QString name;
    // The cleaning interval in minutes. demoCleaningLabel turns it into the label shown, and the
    // plan save can replace it with any positive value.
    qint64 minutes = 0;
    QDateTime lastCleaned;
};

// The shared state behind every cleaning and oil reply. It holds the plan, the free elements still
// due, the saved rows (newest first), and one id counter for both cleaning and oil rows.
struct DemoCleaningBook
{
    QList<DemoCleaningElement> plan;
    // Free elements are listed as due with plan_id 0 until one is recorded. Recording a name
    // removes every copy of that name from this list.
    QStringList freeDue{u"Sols de la cuisine"_s, u"Poubelles"_s};
    QJsonArray savedCleanings; // newest first
    QJsonArray savedOils;
    // The id counter is post-incremented by demoCleaningRow and by the oil change, so the first
    // saved row of either kind gets 900 and cleaning and oil ids never collide.
    qint64 nextLogId = 900;
};

DemoCleaningBook &demoCleaningBook()
{
    // The book is built once, on the first call, with last-cleaned times counted back from that
    // moment. At that moment four plan elements are due: 5 h against 4 h, 2 days against 1 day, 40
    // days against 30 days, and 3 h against 90 min. The weekly element, cleaned 1 day ago, is not
    // due.
    static DemoCleaningBook book = [] {
        DemoCleaningBook b;
        const QDateTime now = QDateTime::currentDateTime();
        b.plan = {{1, u"Plan de travail"_s, 240, now.addSecs(-5 * 3600)},
                  {2, u"Trancheuse"_s, 1440, now.addDays(-2)},
                  {3, u"Hotte"_s, 10080, now.addDays(-1)},
                  {4, u"Chambre froide"_s, 43200, now.addDays(-40)},
                  {5, u"Lave-vaisselle"_s, 90, now.addSecs(-3 * 3600)}};
        return b;
    }();
    return book;
}

const QList<std::pair<qint64, QString>> &demoCleaningOptions()
{
    static const QList<std::pair<qint64, QString>> options{{240, u"Toutes les 4 heures"_s},
                                                           {1440, u"Tous les jours"_s},
                                                           {10080, u"Chaque semaine"_s},
                                                           {43200, u"Chaque mois"_s}};
    return options;
}

// Known intervals take their option label. Any other interval uses whole hours when it divides by
// 60 and minutes otherwise: 120 gives "Toutes les 2 h", 90 gives "Toutes les 90 min", and 0 falls
// to the minutes form.
QString demoCleaningLabel(qint64 minutes)
{
    for (const auto &[m, label] : demoCleaningOptions()) {
        if (m == minutes)
            return label;
    }
    if (minutes > 0 && minutes % 60 == 0)
        return u"Toutes les %1 h"_s.arg(minutes / 60);
    return u"Toutes les %1 min"_s.arg(minutes);
}

QJsonArray demoCleaningPlanItems()
{
    QJsonArray items;
    for (const DemoCleaningElement &e : std::as_const(demoCleaningBook().plan)) {
        items.append(QJsonObject{{u"plan_id"_s, e.planId}, {u"element"_s, e.name},
                                 {u"frequency_minutes"_s, e.minutes},
                                 {u"frequency_label"_s, demoCleaningLabel(e.minutes)}});
    }
    return items;
}

QJsonObject demoCleaningDue()
{
    QJsonArray items;
    const QDateTime now = QDateTime::currentDateTime();
    for (const DemoCleaningElement &e : std::as_const(demoCleaningBook().plan)) {
        // An element is due when the seconds since its last cleaning reach its interval. For
        // example, 5 h is 18000 s, which is at least 240 × 60 = 14400, so the 4-hour element is
        // due.
        if (e.lastCleaned.secsTo(now) >= e.minutes * 60) {
            items.append(QJsonObject{{u"plan_id"_s, e.planId}, {u"element"_s, e.name},
                                     {u"frequency_label"_s, demoCleaningLabel(e.minutes)}});
        }
    }
    // Free elements always follow the plan elements, with plan_id 0 and a fixed one-off label,
    // whatever the time.
    for (const QString &name : std::as_const(demoCleaningBook().freeDue))
        items.append(QJsonObject{{u"plan_id"_s, 0}, {u"element"_s, name}, {u"frequency_label"_s, u"Ponctuel"_s}});
    return QJsonObject{{u"items"_s, items}};
}

// Each row takes the next log id, so calling this has a side effect even if the row is later
// dropped. The time is stamped at the moment of recording.
QJsonObject demoCleaningRow(const QString &element, bool photo)
{
    return QJsonObject{{u"id"_s, demoCleaningBook().nextLogId++},
                       {u"has_photo"_s, photo},
                       {u"element"_s, element},
                       {u"operator_raw"_s, u"Léa Martin"_s},
                       {u"operator_short"_s, u"Léa M."_s},
                       {u"observed_at"_s, QDateTime::currentDateTime().toString(u"dd/MM/yyyy HH:mm"_s)}};
}

// Records the cleaned elements; the number recorded.
int demoCleaningRecord(const QList<qint64> &planIds, const QStringList &names, const QJsonObject &photos)
{
    // Plan ids are matched by walking the plan, so an id repeated in planIds records its element
    // once, and ids not in the plan are ignored. Free names are taken as given: each non-blank
    // name, repeated or not, adds one row. A photo is credited only when `photos` has a key equal
    // to the element name; its value is not read.
    DemoCleaningBook &book = demoCleaningBook();
    int recorded = 0;
    for (DemoCleaningElement &e : book.plan) {
        if (!planIds.contains(e.planId))
            continue;
        // Resetting the time takes the element out of the due list until its interval runs out
        // again.
        e.lastCleaned = QDateTime::currentDateTime();
        // Prepending keeps savedCleanings newest first.
        book.savedCleanings.prepend(demoCleaningRow(e.name, photos.contains(e.name)));
        ++recorded;
    }
    for (const QString &name : names) {
        if (name.trimmed().isEmpty())
            continue;
        book.freeDue.removeAll(name);
        book.savedCleanings.prepend(demoCleaningRow(name, photos.contains(name)));
        ++recorded;
    }
    return recorded;
}

// Non-numeric values become 0, which matches no element of the plan built here.
QList<qint64> demoCleaningIds(const QJsonArray &array)
{
    QList<qint64> ids;
    for (const QJsonValue &v : array)
        ids.append(v.toInteger());
    return ids;
}

QStringList demoCleaningNames(const QJsonArray &array)
{
    QStringList names;
    for (const QJsonValue &v : array)
        names.append(v.toString());
    return names;
}

// A save that recorded nothing is a 400 refusal. One row gives a singular message; three rows give
// "3 nettoyages enregistrés."
FakeReply demoCleaningSaved(int recorded)
{
    if (recorded == 0)
        return refusal(u"Sélectionnez au moins un élément nettoyé."_s, 400);
    return FakeReply::json(QJsonObject{
        {u"ok"_s, true},
        {u"message"_s, recorded == 1 ? u"Nettoyage enregistré."_s : u"%1 nettoyages enregistrés."_s.arg(recorded)}});
}

} // namespace

// Returns the rows in the order they are kept, newest first.
QJsonArray demoHaccpSavedCleanings()
{
    return demoCleaningBook().savedCleanings;
}

QJsonArray demoHaccpSavedOils()
{
    return demoCleaningBook().savedOils;
}

// Reduces the due list to names. The dashboard uses the count to decide whether cleaning is a task
// of the day.
QStringList demoHaccpCleaningDue()
{
    QStringList names;
    for (const QJsonValue &v : demoCleaningDue().value(u"items"_s).toArray())
        names.append(v.toObject().value(u"element"_s).toString());
    return names;
}

// Handles the JSON-body actions. An action it does not know yields nullopt instead of a reply.
std::optional<FakeReply> demoHaccpCleaningAction(const QString &action, const QJsonObject &body)
{
    if (action == "due_cleaning"_L1)
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"due"_s, demoCleaningDue()}});
    // Reads plan_ids, items and photos from the JSON body. The form route further down reads the
    // same three things from form fields, and both go through demoCleaningRecord.
    if (action == "save_cleaning"_L1) {
        const int recorded = demoCleaningRecord(demoCleaningIds(body.value(u"plan_ids"_s).toArray()),
                                                demoCleaningNames(body.value(u"items"_s).toArray()),
                                                body.value(u"photos"_s).toObject());
        return demoCleaningSaved(recorded);
    }
    // Every oil change records the same checkpoint and action. has_photo is true when photo_base64
    // is non-empty, and the id comes from the counter shared with cleanings.
    if (action == "oil_change"_L1) {
        DemoCleaningBook &book = demoCleaningBook();
        book.savedOils.prepend(QJsonObject{
            {u"id"_s, book.nextLogId++},
            {u"has_photo"_s, !body.value(u"photo_base64"_s).toString().isEmpty()},
            {u"checkpoint"_s, u"Friteuse 1"_s},
            {u"action_label"_s, u"Changement complet"_s},
            {u"operator_raw"_s, u"Léa Martin"_s},
            {u"operator_short"_s, u"Léa M."_s},
            {u"observed_at"_s, QDateTime::currentDateTime().toString(u"dd/MM/yyyy HH:mm"_s)}});
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Changement d'huile enregistré."_s}});
    }
    return std::nullopt;
}

void demoRegisterHaccpCleaning(FakeBackend &server, DemoState &state)
{
    // Answers with the plan, the current due list and the frequency choices, all after the session
    // check.
    server.onAjax("GET", u"ajax_hygiene_cleaning_plan.php"_s, [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        QJsonArray options;
        for (const auto &[minutes, label] : demoCleaningOptions())
            options.append(QJsonObject{{u"minutes"_s, minutes}, {u"label"_s, label}});
        return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                           {u"items"_s, demoCleaningPlanItems()},
                                           {u"due"_s, demoCleaningDue()},
                                           {u"frequency_options"_s, options}});
    });
    // plan_minutes_json maps element names to minutes. Only names in the plan with a positive
    // value change, and lastCleaned is kept, so the due list is judged again against the new
    // interval. For example, setting the weekly element to 60 makes it due, since it was cleaned a
    // day ago.
    server.onAjax("POST", u"ajax_hygiene_cleaning_plan.php"_s, [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        const QJsonObject minutes =
            QJsonDocument::fromJson(request.formValue(u"plan_minutes_json"_s).toUtf8()).object();
        for (DemoCleaningElement &e : demoCleaningBook().plan) {
            if (minutes.contains(e.name) && minutes.value(e.name).toInteger() > 0)
                e.minutes = minutes.value(e.name).toInteger();
        }
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"Plan de nettoyage enregistré."_s}});
    });
    // Missing or malformed JSON fields parse to empty containers. If all three are empty, nothing
    // is recorded and the reply is the 400 refusal.
    server.onAjax("POST", u"ajax_hygiene_cleaning_save.php"_s, [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(u"Session expirée."_s, 401);
        const QJsonArray ids = QJsonDocument::fromJson(request.formValue(u"cleaning_ids_json"_s).toUtf8()).array();
        const QJsonArray names = QJsonDocument::fromJson(request.formValue(u"items_json"_s).toUtf8()).array();
        const QJsonObject photos = QJsonDocument::fromJson(request.formValue(u"photos_json"_s).toUtf8()).object();
        return demoCleaningSaved(demoCleaningRecord(demoCleaningIds(ids), demoCleaningNames(names), photos));
    });
}
