// The demo's option groups and options as the Options page reads and writes
// them: the groups, the options list printed as the back office prints its
// rows, reorders, deletes, reads and saves, and the options of the Uber shop
// front. Every write changes the demo's groups and options.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <memory>

namespace {

// A group of options as the Options page edits it; the field values are stored and returned as the
// client sent them.
struct DemoOptionGroup
{
    qint64 id = 0;
    QString nom;
    QString interne;
    int type = 1;
    bool obligatoire = false;
    bool editOnly = false;
    // At least 1 after a save, since the save handler raises lower values to 1.
    int maxChoices = 2;
};

// An option belongs to the group whose id is in group; deleting that group deletes it too.
struct DemoOption
{
    qint64 id = 0;
    qint64 group = 0;
    QString uuid;
    QString nom;
    QString prix;
    // Only "today" and "indefinite" get an unavailable label; any other value, empty included,
    // lists as available.
    QString mode = QStringLiteral("available");
    QJsonArray links;
};

// The whole state of this page, held by a shared pointer that every handler captures, so each
// write is seen by later reads.
struct DemoOptions
{
    QList<DemoOptionGroup> groups;
    QList<DemoOption> options;
    // Starts above the seeded ids (groups 1 to 4, options 101 to 113), so ids handed out on save
    // do not collide with the seeds.
    qint64 nextId = 500;
};

std::shared_ptr<DemoOptions> demoOptionsMake()
{
    auto d = std::make_shared<DemoOptions>();
    d->groups = {{1, QStringLiteral("Cuisson"), QStringLiteral("cuisson-viande"), 1, true, false, 2},
                 {2, QStringLiteral("Suppléments"), QStringLiteral(""), 2, false, false, 3},
                 {3, QStringLiteral("Sauces"), QStringLiteral("sauces-froides"), 3, false, false, 2},
                 {4, QStringLiteral("Sans"), QStringLiteral(""), 3, false, true, 2}};
    const struct { qint64 group; const char *nom; const char *prix; } seeds[] = {
        {1, "Saignant", "0.00"}, {1, "À point", "0.00"}, {1, "Bien cuit", "0.00"},
        {2, "Cheddar", "1.50"},  {2, "Bacon", "2.00"},   {2, "Œuf", "1.00"}, {2, "Avocat", "1.80"},
        {3, "Ketchup", "0.30"},  {3, "Mayonnaise", "0.30"}, {3, "Barbecue", "0.50"}, {3, "Samouraï", "0.50"},
        {4, "Oignons", "0.00"},  {4, "Cornichons", "0.00"},
    };
    // Ids are pre-incremented, so the first seed gets 101 and the thirteenth 113.
    qint64 id = 100;
    for (const auto &s : seeds) {
        DemoOption o;
        o.id = ++id;
        o.group = s.group;
        o.uuid = QStringLiteral("demo-option-uuid-%1").arg(o.id);
        o.nom = QString::fromUtf8(s.nom);
        o.prix = QString::fromLatin1(s.prix);
        // The sixth seed is marked unavailable for the day, so the list shows one unavailable row
        // from the start.
        if (o.id == 106)
            o.mode = QStringLiteral("today");
        d->options.append(o);
    }
    return d;
}

QString demoOptionsLabel(const QString &mode)
{
    if (mode == QLatin1String("today"))
        return QStringLiteral("Indisponible aujourd'hui");
    if (mode == QLatin1String("indefinite"))
        return QStringLiteral("Indisponible");
    return QStringLiteral("disponible");
}

QJsonObject demoOptionsGroupJson(const DemoOptionGroup &g)
{
    return QJsonObject{{QStringLiteral("id"), g.id},          {QStringLiteral("nom"), g.nom},
                       {QStringLiteral("nom_interne"), g.interne}, {QStringLiteral("type"), g.type},
                       {QStringLiteral("obligatoire"), g.obligatoire ? 1 : 0},
                       {QStringLiteral("edit_only"), g.editOnly ? 1 : 0},
                       {QStringLiteral("max_choices"), g.maxChoices}};
}

QList<qint64> demoOptionsIds(const QString &json)
{
    QList<qint64> out;
    // Text that is not a JSON array gives an empty list; entries that are not integers become 0.
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        out << v.toInteger();
    return out;
}

template<typename T>
void demoOptionsReorder(QList<T> &list, const QList<qint64> &ids)
{
    // A stable sort by position in ids: for list 1,2,3,4 and ids 3,1 the result is 3,1,2,4, since
    // ids not listed share the rank 1 << 30 and keep their order after the listed ones; an empty
    // ids list leaves the order unchanged.
    std::stable_sort(list.begin(), list.end(), [&ids](const T &a, const T &b) {
        const qsizetype ia = ids.indexOf(a.id), ib = ids.indexOf(b.id);
        return (ia < 0 ? 1 << 30 : ia) < (ib < 0 ? 1 << 30 : ib);
    });
}

FakeReply demoOptionsOk(QJsonObject extra = {})
{
    // Inserted last, so it overrides any success key in extra.
    extra.insert(QStringLiteral("success"), true);
    return FakeReply::json(extra);
}

} // namespace

void demoRegisterOptions(FakeBackend &server, DemoState &state)
{
    // Created once here and captured by value in every handler, so all handlers share the same
    // lists.
    auto d = demoOptionsMake();
    // Used only by the groups and options list handlers below.
    auto guard = [&state](const FakeRequest &r) { return authorised(r, state); };
    server.onAjax("GET", QStringLiteral("ajax_option_groups_values.php"), [d, guard](const FakeRequest &r) {
        if (!guard(r))
            return refusal(QStringLiteral("Session expirée."), 401);
        QJsonArray groups;
        for (const DemoOptionGroup &g : d->groups)
            groups.append(demoOptionsGroupJson(g));
        return demoOptionsOk({{QStringLiteral("groups"), groups}});
    });
    server.onAjax("GET", QStringLiteral("ajax_options_list.php"), [d, guard](const FakeRequest &r) {
        if (!guard(r))
            return refusal(QStringLiteral("Session expirée."), 401);
        // A missing or non-numeric group_id reads as 0, which no group has, so the html comes back
        // empty.
        const qint64 group = r.queryValue(QStringLiteral("group_id")).toLongLong();
        QString html;
        for (const DemoOption &o : d->options) {
            if (o.group != group)
                continue;
            // The name is HTML-escaped, the price gets a decimal comma (1.50 shows as 1,50 €), and
            // the ids ride on data attributes for the page to read back.
            html += QStringLiteral("<tr class=\"option-row\" data-option-id=\"%1\" data-group-id=\"%2\">"
                                   "<td class=\"fw-500\">%3</td><td>%4 €</td><td><i class=\"fa fa-pen\"></i></td>"
                                   "<td><span class=\"badge\">%5</span></td></tr>\n")
                        .arg(o.id)
                        .arg(o.group)
                        .arg(o.nom.toHtmlEscaped(), QString(o.prix).replace(QLatin1Char('.'), QLatin1Char(',')),
                             demoOptionsLabel(o.mode));
        }
        // All options of the group go in one page, so total_pages is always 1.
        return demoOptionsOk({{QStringLiteral("html"), html}, {QStringLiteral("total_pages"), 1}});
    });
    server.onAjax("POST", QStringLiteral("ajax_option_group_reorder.php"), [d](const FakeRequest &r) {
        demoOptionsReorder(d->groups, demoOptionsIds(r.formValue(QStringLiteral("order_json"))));
        return demoOptionsOk();
    });
    server.onAjax("POST", QStringLiteral("ajax_option_reorder.php"), [d](const FakeRequest &r) {
        demoOptionsReorder(d->options, demoOptionsIds(r.formValue(QStringLiteral("order_json"))));
        return demoOptionsOk();
    });
    server.onAjax("POST", QStringLiteral("ajax_option_group_delete.php"), [d](const FakeRequest &r) {
        const qint64 id = r.formValue(QStringLiteral("id")).toLongLong();
        // Removing the group's options as well leaves no option pointing at a group that is gone.
        d->groups.removeIf([id](const DemoOptionGroup &g) { return g.id == id; });
        d->options.removeIf([id](const DemoOption &o) { return o.group == id; });
        return demoOptionsOk();
    });
    server.onAjax("POST", QStringLiteral("ajax_option_delete.php"), [d](const FakeRequest &r) {
        const qint64 id = r.formValue(QStringLiteral("id")).toLongLong();
        d->options.removeIf([id](const DemoOption &o) { return o.id == id; });
        return demoOptionsOk();
    });
    server.onAjax("GET", QStringLiteral("ajax_option_group_get.php"), [d](const FakeRequest &r) {
        const qint64 id = r.queryValue(QStringLiteral("id")).toLongLong();
        for (const DemoOptionGroup &g : d->groups) {
            if (g.id == id)
                return demoOptionsOk({{QStringLiteral("group"), demoOptionsGroupJson(g)}});
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                           {QStringLiteral("message"), QStringLiteral("Groupe introuvable.")}});
    });
    server.onAjax("POST", QStringLiteral("ajax_option_group_save.php"), [d](const FakeRequest &r) {
        const QString nom = r.formValue(QStringLiteral("nom")).trimmed();
        if (nom.isEmpty())
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("message"), QStringLiteral("Nom manquant.")}});
        // An id above 0 replaces the group with that id, or adds it under that id if none has it;
        // 0 or a missing id takes a fresh one from nextId.
        const qint64 id = r.formValue(QStringLiteral("id")).toLongLong();
        DemoOptionGroup g;
        g.id = id > 0 ? id : ++d->nextId;
        g.nom = nom;
        g.interne = r.formValue(QStringLiteral("nom_interne"));
        // A missing type reads as 0 through toInt.
        g.type = r.formValue(QStringLiteral("type")).toInt();
        g.maxChoices = std::max(1, r.formValue(QStringLiteral("max_choices")).toInt());
        // Only the exact value "1" counts as checked.
        g.obligatoire = r.formValue(QStringLiteral("obligatoire")) == QLatin1String("1");
        g.editOnly = r.formValue(QStringLiteral("edit_only")) == QLatin1String("1");
        bool replaced = false;
        for (DemoOptionGroup &old : d->groups) {
            if (old.id == g.id) {
                old = g;
                replaced = true;
            }
        }
        if (!replaced)
            d->groups.append(g);
        // The id is returned so a newly created group can be addressed by the client afterwards.
        return demoOptionsOk({{QStringLiteral("id"), g.id}});
    });
    server.onAjax("GET", QStringLiteral("ajax_option_get.php"), [d](const FakeRequest &r) {
        const qint64 id = r.queryValue(QStringLiteral("id")).toLongLong();
        for (const DemoOption &o : d->options) {
            if (o.id == id)
                return demoOptionsOk({{QStringLiteral("option"),
                                       QJsonObject{{QStringLiteral("id"), o.id}, {QStringLiteral("uuid"), o.uuid},
                                                   {QStringLiteral("nom"), o.nom}, {QStringLiteral("prix"), o.prix},
                                                   {QStringLiteral("gr_options"), o.group},
                                                   {QStringLiteral("stock_mode"), o.mode}}},
                                      {QStringLiteral("links"), o.links}});
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                           {QStringLiteral("message"), QStringLiteral("Option introuvable.")}});
    });
    server.onAjax("POST", QStringLiteral("ajax_option_save.php"), [d](const FakeRequest &r) {
        const qint64 id = r.formValue(QStringLiteral("id")).toLongLong();
        DemoOption o;
        // Ids follow the same rule as group saves: above 0 replaces or adds under that id,
        // otherwise a fresh one from nextId.
        o.id = id > 0 ? id : ++d->nextId;
        o.uuid = r.formValue(QStringLiteral("uuid"));
        // An empty uuid is rebuilt in the seed format from the id.
        if (o.uuid.isEmpty())
            o.uuid = QStringLiteral("demo-option-uuid-%1").arg(o.id);
        o.nom = r.formValue(QStringLiteral("nom"));
        o.prix = r.formValue(QStringLiteral("prix"));
        o.group = r.formValue(QStringLiteral("gr_options")).toLongLong();
        o.mode = r.formValue(QStringLiteral("option_dispo_mode"));
        // Unreadable or non-array JSON stores an empty links array.
        o.links = QJsonDocument::fromJson(r.formValue(QStringLiteral("virtual_links_json")).toUtf8()).array();
        bool replaced = false;
        for (DemoOption &old : d->options) {
            if (old.id == o.id) {
                old = o;
                replaced = true;
            }
        }
        if (!replaced)
            d->options.append(o);
        return demoOptionsOk();
    });
    server.onAjax("GET", QStringLiteral("ajax_uber_brand_options.php"), [](const FakeRequest &) {
        QJsonArray options;
        int n = 0;
        // A fixed list whose ids run uber-opt-1 to uber-opt-4 in this order; it changes with no
        // write.
        for (const char *name : {"Cheddar fondu", "Bacon croustillant", "Sauce maison", "Oignons frits"})
            options.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("uber-opt-%1").arg(++n)},
                                       {QStringLiteral("nom"), QString::fromUtf8(name)}});
        return demoOptionsOk({{QStringLiteral("options"), options}});
    });
}
