// The demo's catalogue as the catalogue pages read it: rayons with
// sub-rayons and about sixty articles (photos: our own drawings, served by
// the order catalogue under /demo-photos/), on the grid read and its
// back-office copy, the mobile catalogue, and the back office's list pages
// printed as table rows. QVT_DEMO_CATALOGUE_FALLBACK=1 makes the grid read
// and its copy answer {} so that the pages rebuild the catalogue from the
// other sources.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// A rayon, top level when `parent` is 0. `photo` names a drawing under /demo-photos/; once
// `picture` holds uploaded bytes, those bytes are shown instead.
struct DemoInventoryRayon
{
    qint64 id = 0;
    QString nom;
    qint64 parent = 0;
    QString couleur;
    QString border;
    QString photo;
    QByteArray picture; // a photo sent by the rayon editor (PNG)
    // Raised on every new picture. The served picture URL carries it, so each upload gives a
    // different URL.
    int pictureVersion = 0;
};

// An article of the catalogue. Its main rayon is `rayon`, with up to two more in `rayon2` and
// `rayon3`.
struct DemoInventoryArticle
{
    qint64 id = 0;
    QString nom;
    qint64 cents = 0;
    qint64 rayon = 0;
    QString photo;
    int stock = 1;     // 1 available, 0 unavailable
    // Meaningful only when `stock` is 0. It then picks the "today" mode over the indefinite one.
    bool today = false; // unavailable for today only
    // What the article editor reads and saves.
    QString uuid;
    QString description;
    QString tva = QStringLiteral("10");
    QString image; // a saved picture (a data URL) over the drawing
    QString couleur;
    qint64 rayon2 = 0;
    qint64 rayon3 = 0;
    // The editor's six option slots, always six entries, all starting at 0.
    QList<qint64> options = QList<qint64>(6, 0);
    QJsonArray zones;
    QJsonArray links;

    // Rayon 0 stands for "no rayon" and matches only articles whose three rayon slots are all
    // empty. Any other id matches an article that lists it in any slot.
    bool inRayon(qint64 id) const
    {
        return id == 0 ? rayon == 0 && rayon2 == 0 && rayon3 == 0 : rayon == id || rayon2 == id || rayon3 == id;
    }
};

struct DemoInventory
{
    QList<DemoInventoryRayon> rayons;
    QList<DemoInventoryArticle> articles;

    // A linear search by id. The pointer is null when no rayon has that id, and that includes id
    // 0.
    const DemoInventoryRayon *rayon(qint64 id) const
    {
        for (const DemoInventoryRayon &r : rayons) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }
    // The count for 0 is the number of articles without any rayon, used by the virtual "Sans
    // rayon" entry.
    int count(qint64 rayonId) const
    {
        int n = 0;
        for (const DemoInventoryArticle &a : articles)
            n += a.inRayon(rayonId) ? 1 : 0;
        return n;
    }
    // True when some rayon names this one as its parent. Deletion is refused in that case.
    bool hasChildren(qint64 id) const
    {
        for (const DemoInventoryRayon &r : rayons) {
            if (r.parent == id)
                return true;
        }
        return false;
    }
};

std::shared_ptr<DemoInventory> demoInventoryMake()
{
    auto inv = std::make_shared<DemoInventory>();
    // Seven rayons, each given as id, name, parent, colour, border and drawing. 11 and 12 sit
    // under 1, and 21 sits under 2.
    inv->rayons = {
        {1, QStringLiteral("Plats"), 0, QStringLiteral("orange-bg"), QStringLiteral("orange"), QStringLiteral("rayon-plats")},
        {11, QStringLiteral("Burgers"), 1, QStringLiteral("rouge-bg"), QStringLiteral("rouge"), QStringLiteral("burger")},
        {12, QStringLiteral("Pizzas"), 1, QStringLiteral("jaune-bg"), QStringLiteral("jaune"), QStringLiteral("pizza")},
        {2, QStringLiteral("Boissons"), 0, QStringLiteral("bleu-bg"), QStringLiteral("bleu"), QStringLiteral("rayon-boissons")},
        {21, QStringLiteral("Boissons chaudes"), 2, QStringLiteral("dark-bg"), QStringLiteral("dark"), QStringLiteral("cafe")},
        {3, QStringLiteral("Desserts"), 0, QStringLiteral("rose-bg"), QStringLiteral("rose"), QStringLiteral("rayon-desserts")},
        {4, QStringLiteral("Entrées"), 0, QStringLiteral("vert-bg"), QStringLiteral("defaut"), QStringLiteral("salade")},
    };
    struct Family {
        qint64 rayon;
        const char *base;
        const char *photo;
        int cents;
        int count;
    };
    // Each family gives its rayon, name stem, drawing, base price in cents and number of articles:
    // 57 articles in all. The three "Menu du jour" articles have rayon 0 and no drawing.
    const Family families[] = {
        {1, "Wrap", "wrap", 850, 6},          {1, "Frites", "frites", 350, 4},
        {11, "Burger", "burger", 1090, 8},    {12, "Pizza", "pizza", 1190, 8},
        {2, "Cola", "cola", 250, 6},          {2, "Limonade", "limonade", 300, 4},
        {21, "Café", "cafe", 180, 5},         {3, "Cookie", "cookie", 290, 7},
        {4, "Salade", "salade", 690, 6},      {0, "Menu du jour", "", 1450, 3},
    };
    const char *kinds[] = {"classique", "maison", "du chef", "épicée", "douce", "XL", "bio", "du marché"};
    // Ids are pre-incremented, so the articles get 101 to 157 in family order.
    qint64 id = 100;
    for (const Family &f : families) {
        for (int i = 0; i < f.count; ++i) {
            DemoInventoryArticle a;
            a.id = ++id;
            // The variant word cycles through the eight kinds, and each following article costs 50
            // cents more. The third burger, i = 2, is "Burger du chef" at 1090 + 100 = 1190 cents.
            a.nom = QStringLiteral("%1 %2").arg(QString::fromUtf8(f.base), QString::fromUtf8(kinds[i % 8]));
            a.cents = f.cents + 50 * i;
            a.rayon = f.rayon;
            a.photo = QString::fromUtf8(f.photo);
            // Ids divisible by 11 (110, 121, 132, 143, 154) start unavailable. Those also
            // divisible by 22 (110, 132, 154) are marked unavailable for today only.
            if (id % 11 == 0)
                a.stock = 0;
            a.today = id % 22 == 0;
            inv->articles.append(a);
        }
    }
    return inv;
}

QString demoInventoryPrice(qint64 cents)
{
    // Whole euros, a dot, then the cents padded to two digits: 1090 gives "10.90" and 5 gives
    // "0.05".
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString demoInventoryPhoto(const QString &photo)
{
    // An empty drawing name gives an empty URL, not a path.
    return photo.isEmpty() ? QString() : QStringLiteral("/demo-photos/%1.png").arg(photo);
}

QString demoInventoryStockLabel(const DemoInventoryArticle &a)
{
    if (a.stock)
        return QStringLiteral("disponible");
    return a.today ? QStringLiteral("Indisponible aujourd'hui") : QStringLiteral("Indisponible");
}

QString demoInventoryRayonImage(const DemoInventoryRayon &r)
{
    // An uploaded picture wins over the drawing and is served by the /demo-rayon-photo.php route.
    // Its version is in the query so that a new picture gets a new URL.
    if (!r.picture.isEmpty())
        return QStringLiteral("/demo-rayon-photo.php?id=%1&v=%2").arg(r.id).arg(r.pictureVersion);
    return demoInventoryPhoto(r.photo);
}

// The one rayon record shared by the grid, the catalogue, the rayons list and the editor.
// parent_name is empty for top-level rayons, because no rayon has id 0.
QJsonObject demoInventoryRayonJson(const DemoInventory &inv, const DemoInventoryRayon &r)
{
    const DemoInventoryRayon *parent = inv.rayon(r.parent);
    return QJsonObject{{QStringLiteral("id"), r.id},
                       {QStringLiteral("nom"), r.nom},
                       {QStringLiteral("image"), demoInventoryRayonImage(r)},
                       {QStringLiteral("couleur"), r.couleur},
                       {QStringLiteral("border"), r.border},
                       {QStringLiteral("articles_count"), inv.count(r.id)},
                       {QStringLiteral("parent_id"), r.parent},
                       {QStringLiteral("parent_name"), parent ? parent->nom : QString()},
                       {QStringLiteral("has_children"), inv.hasChildren(r.id)}};
}

QJsonObject demoInventoryGridRayons(const DemoInventory &inv)
{
    QJsonArray rayons;
    for (const DemoInventoryRayon &r : inv.rayons)
        rayons.append(demoInventoryRayonJson(inv, r));
    // A virtual id-0 entry closes the list. It counts the articles with no rayon and has no colour
    // or image.
    rayons.append(QJsonObject{{QStringLiteral("id"), 0},
                              {QStringLiteral("nom"), QStringLiteral("Sans rayon")},
                              {QStringLiteral("articles_count"), inv.count(0)},
                              {QStringLiteral("is_virtual"), true}});
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("rayons"), rayons},
                       {QStringLiteral("rayon_display_mode"), QStringLiteral("text")}};
}

QJsonObject demoInventoryGridArticles(const DemoInventory &inv, qint64 rayonId)
{
    QJsonArray articles;
    for (const DemoInventoryArticle &a : inv.articles) {
        // Rayon 0 here returns the articles with no rayon, which match the virtual entry.
        if (!a.inRayon(rayonId))
            continue;
        articles.append(QJsonObject{
            {QStringLiteral("id"), a.id},
            {QStringLiteral("uuid"), QStringLiteral("demo-article-%1").arg(a.id)},
            {QStringLiteral("nom"), a.nom},
            {QStringLiteral("prix_label"), demoInventoryPrice(a.cents)},
            {QStringLiteral("tva"), QStringLiteral("10")},
            {QStringLiteral("image"), a.image.isEmpty() ? demoInventoryPhoto(a.photo) : a.image},
            {QStringLiteral("stock"), a.stock},
            {QStringLiteral("stock_mode"), a.stock ? QStringLiteral("available")
                                           : a.today ? QStringLiteral("today")
                                                     : QStringLiteral("indefinite")},
            {QStringLiteral("stock_label"), demoInventoryStockLabel(a)},
            {QStringLiteral("stock_class"), a.stock ? QStringLiteral("alert-success")
                                            : a.today ? QStringLiteral("alert-warning")
                                                      : QStringLiteral("alert-danger")},
            {QStringLiteral("rayon1"), a.rayon}});
    }
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("articles"), articles}};
}

QJsonObject demoInventoryCatalog(const DemoInventory &inv)
{
    QJsonArray rayons;
    for (const DemoInventoryRayon &r : inv.rayons)
        rayons.append(demoInventoryRayonJson(inv, r));
    QJsonArray products;
    for (const DemoInventoryArticle &a : inv.articles) {
        products.append(QJsonObject{
            {QStringLiteral("id"), a.id},
            {QStringLiteral("name"), a.nom},
            {QStringLiteral("rayon_ids"), a.rayon > 0 ? QJsonArray{a.rayon} : QJsonArray{}},
            {QStringLiteral("stock_state"), a.stock ? QStringLiteral("success")
                                            : a.today ? QStringLiteral("warning")
                                                      : QStringLiteral("danger")},
            {QStringLiteral("stock_label"), demoInventoryStockLabel(a)},
            {QStringLiteral("price"), double(a.cents) / 100},
            {QStringLiteral("image_url"), a.image.isEmpty() ? demoInventoryPhoto(a.photo) : a.image}});
    }
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("rayons"), rayons},
                       {QStringLiteral("products"), products},
                       {QStringLiteral("rayon_display_mode"), QStringLiteral("image")}};
}

QString demoInventoryEscape(const QString &text)
{
    // toHtmlEscaped leaves single quotes as they are, so they are replaced too. The text can then
    // sit in either kind of quoted attribute.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#039;"));
}

constexpr int demoInventoryPageSize = 20;

// One page of the back office's articles list: a group header row before
// each rayon's first article of the page, then the article rows.
QJsonObject demoInventoryArticlesPage(const DemoInventory &inv, int page)
{
    // Pages are the ceiling of articles over 20, with at least 1. The 57 seeded articles make 3
    // pages, and page numbers out of range are clamped onto 1..total.
    const int total = std::max<int>(1, int((inv.articles.size() + demoInventoryPageSize - 1) / demoInventoryPageSize));
    page = std::clamp(page, 1, total);
    // The list follows the rayon order (articles without a rayon last), so
    // that reordering rayons regroups it.
    QList<DemoInventoryArticle> listed = inv.articles;
    // An article's rank is its rayon's position in the rayon list. Rayon 0, or a rayon that no
    // longer exists, ranks after every real rayon, so those articles come last.
    const auto rank = [&inv](qint64 rayon) {
        for (qsizetype i = 0; i < inv.rayons.size(); ++i) {
            if (inv.rayons[i].id == rayon)
                return i;
        }
        return inv.rayons.size();
    };
    // The sort is stable, so articles within one rayon keep their stored order, which the article
    // reorder route changes.
    std::stable_sort(listed.begin(), listed.end(), [&rank](const DemoInventoryArticle &a, const DemoInventoryArticle &b) {
        return rank(a.rayon) < rank(b.rayon);
    });
    QString html;
    // Starts at -1, which no rayon id uses, so the first article of each page opens with a header
    // even when its rayon began on the page before.
    qint64 lastRayon = -1;
    for (int i = (page - 1) * demoInventoryPageSize;
         i < std::min<int>(int(listed.size()), page * demoInventoryPageSize); ++i) {
        const DemoInventoryArticle &a = listed[i];
        if (a.rayon != lastRayon) {
            lastRayon = a.rayon;
            const DemoInventoryRayon *r = inv.rayon(a.rayon);
            // An unknown rayon is labelled "Sans rayon". Text is escaped, and numbers and class
            // names are inserted unescaped.
            html += QStringLiteral("<tr class=\"article-group-row\" data-group-rayon-id=\"%1\"><td colspan=\"5\">"
                                   "<span class=\"article-group-title fw-600\">%2</span></td></tr>\n")
                        .arg(a.rayon)
                        .arg(demoInventoryEscape(r ? r->nom : QStringLiteral("Sans rayon")));
        }
        const QString badgeClass = a.stock ? QStringLiteral("alert-success")
                                   : a.today ? QStringLiteral("alert-warning")
                                             : QStringLiteral("alert-danger");
        html += QStringLiteral("<tr class=\"article-draggable-row align-middle\" data-article-id=\"%1\" data-rayon-id=\"%2\">"
                               "<td><img src=\"%3\" style=\"border: 1px solid var(--%4)\" class=\"rounded\" width=\"40\"></td>"
                               "<td><span class=\"second fw-500 fs-13\">%5</span></td>"
                               "<td style=\"width:100px\"><span class=\"fw-600\">%6 €</span></td>"
                               "<td><span class=\"%7 badge\">%8</span></td></tr>\n")
                    .arg(a.id)
                    .arg(a.rayon)
                    .arg(a.image.isEmpty() ? demoInventoryPhoto(a.photo) : a.image,
                         a.stock ? QStringLiteral("success") : QStringLiteral("danger"),
                         demoInventoryEscape(a.nom),
                         demoInventoryPrice(a.cents).replace(QLatin1Char('.'), QLatin1Char(',')),
                         badgeClass, demoInventoryEscape(demoInventoryStockLabel(a)));
    }
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("html"), html},
                       {QStringLiteral("current_page"), page},
                       {QStringLiteral("total_pages"), total}};
}

constexpr int demoInventoryRayonsPageSize = 4;

// One page of the back office's rayons list: odd pages as records with the
// parents offered, even pages as the list's HTML rows.
QJsonObject demoInventoryRayonsPage(const DemoInventory &inv, int page)
{
    // With seven rayons and four per page there are two pages. Page 1 comes back as JSON records
    // and page 2 as HTML rows.
    const int total = std::max<int>(
        1, int((inv.rayons.size() + demoInventoryRayonsPageSize - 1) / demoInventoryRayonsPageSize));
    page = std::clamp(page, 1, total);
    const qsizetype from = qsizetype(page - 1) * demoInventoryRayonsPageSize;
    const qsizetype to = std::min<qsizetype>(inv.rayons.size(), from + demoInventoryRayonsPageSize);
    QJsonObject reply{{QStringLiteral("success"), true},
                      {QStringLiteral("current_page"), page},
                      {QStringLiteral("total_pages"), total}};
    // Odd pages carry records plus every top-level rayon as a possible parent. Even pages carry
    // only rows.
    if (page % 2 == 1) {
        QJsonArray rayons;
        for (qsizetype i = from; i < to; ++i)
            rayons.append(demoInventoryRayonJson(inv, inv.rayons[i]));
        QJsonArray parents;
        for (const DemoInventoryRayon &r : inv.rayons) {
            if (r.parent == 0)
                parents.append(demoInventoryRayonJson(inv, r));
        }
        reply.insert(QStringLiteral("rayons"), rayons);
        reply.insert(QStringLiteral("parents"), parents);
        return reply;
    }
    QString html;
    for (qsizetype i = from; i < to; ++i) {
        const DemoInventoryRayon &r = inv.rayons[i];
        html += QStringLiteral("<tr class=\"rayon-row align-middle\" data-rayon-id=\"%1\">"
                               "<td><span class=\"fw-400 defaut fs-14\">%2</span></td>"
                               "<td><span class=\"pastille\" style=\"background: var(--%3); border: 2px solid var(--%4)\">"
                               "</span></td><td></td></tr>\n")
                    .arg(r.id)
                    .arg(demoInventoryEscape(r.nom), r.couleur.isEmpty() ? QStringLiteral("second-bg") : r.couleur,
                         r.border.isEmpty() ? QStringLiteral("defaut") : r.border);
    }
    reply.insert(QStringLiteral("html"), html);
    return reply;
}

// The rayon editor's read, save and the deletion, changing the catalogue.
void demoInventoryRegisterRayonWrites(FakeBackend &server, DemoState &state, std::shared_ptr<DemoInventory> inv)
{
    server.onAjax("GET", QStringLiteral("ajax_rayon_get.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        // A non-numeric id reads as 0, which matches no rayon, so the reply is the "introuvable"
        // error inside a success-shaped HTTP reply.
        const DemoInventoryRayon *r = inv->rayon(request.queryValue(QStringLiteral("id")).toLongLong());
        if (!r)
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("message"), QStringLiteral("Rayon introuvable.")}});
        QJsonObject rayon = demoInventoryRayonJson(*inv, *r);
        // The uuid is built from the id padded to 12 digits, so each rayon always reads the same
        // uuid.
        rayon.insert(QStringLiteral("uuid"), QStringLiteral("0000de00-0000-4000-8000-%1").arg(r->id, 12, 10, QLatin1Char('0')));
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("rayon"), rayon}});
    });
    server.onAjax("POST", QStringLiteral("ajax_rayon_save.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QString name = request.formValue(QStringLiteral("nom")).trimmed();
        if (name.isEmpty())
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("message"), QStringLiteral("Nom obligatoire.")}});
        const qint64 parent = request.formValue(QStringLiteral("parent_id")).toLongLong();
        const qint64 id = request.formValue(QStringLiteral("id")).toLongLong();
        // A parent must exist, must differ from the rayon itself and must be top level. Together
        // these keep the tree to two levels.
        if (parent != 0 && (parent == id || !inv->rayon(parent) || inv->rayon(parent)->parent != 0))
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("message"), QStringLiteral("Rayon parent invalide.")}});
        DemoInventoryRayon *target = nullptr;
        for (DemoInventoryRayon &r : inv->rayons) {
            // An id of 0 or below, or one matching no rayon, leaves target null and creates a new
            // rayon.
            if (id > 0 && r.id == id)
                target = &r;
        }
        if (!target) {
            // A new rayon takes one more than the highest id in use: 22 with the seeded rayons.
            qint64 next = 1;
            for (const DemoInventoryRayon &r : inv->rayons)
                next = std::max(next, r.id + 1);
            DemoInventoryRayon fresh;
            fresh.id = next;
            fresh.border = QStringLiteral("defaut");
            inv->rayons.append(fresh);
            // Taken after the append, so the pointer refers to the element now in the list.
            target = &inv->rayons.last();
        }
        target->nom = name;
        target->parent = parent;
        // The colour is always overwritten, so a save without it clears the colour. The border is
        // set only when the rayon is created.
        target->couleur = request.formValue(QStringLiteral("couleur"));
        const QString photo = request.formValue(QStringLiteral("rayon_photo_base64"));
        // An empty photo field keeps the current picture. A non-empty one replaces it and raises
        // the version, which changes the image URL.
        if (!photo.isEmpty()) {
            target->picture = QByteArray::fromBase64(photo.toLatin1());
            ++target->pictureVersion;
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("id"), target->id}});
    });
    server.on("GET", QStringLiteral("/demo-rayon-photo.php"), [inv](const FakeRequest &request) {
        // This route has no session check. It returns 404 when the rayon is unknown or has no
        // uploaded picture.
        const DemoInventoryRayon *r = inv->rayon(request.queryValue(QStringLiteral("id")).toLongLong());
        if (!r || r->picture.isEmpty())
            return FakeReply::empty(404);
        FakeReply reply;
        reply.body = r->picture;
        reply.headers = {{"content-type", "image/png"}};
        return reply;
    });
    server.onAjax("POST", QStringLiteral("ajax_rayon_delete.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const qint64 id = request.formValue(QStringLiteral("id")).toLongLong();
        // A rayon that still has sub-rayons is refused before anything is removed.
        if (inv->hasChildren(id))
            return FakeReply::json(QJsonObject{
                {QStringLiteral("success"), false},
                {QStringLiteral("message"), QStringLiteral("Supprimez d'abord les sous-rayons de ce rayon.")}});
        inv->rayons.removeIf([id](const DemoInventoryRayon &r) { return r.id == id; });
        // Articles whose main rayon was the deleted one fall to rayon 0. Their second and third
        // slots are left as they were.
        for (DemoInventoryArticle &a : inv->articles) {
            if (a.rayon == id)
                a.rayon = 0;
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}});
    });
}

// ---- the article editor's reads and writes ----------------------------------------------

DemoInventoryArticle *demoInventoryFind(DemoInventory &inv, qint64 id)
{
    for (DemoInventoryArticle &a : inv.articles) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

// The editor's view of an article. It falls back to a uuid built from the id when none was saved,
// and carries the saved VAT rate, the three rayons, the zones, and the six options as option1 to
// option6.
QJsonObject demoInventoryArticleRecord(const DemoInventoryArticle &a)
{
    QJsonObject o{{QStringLiteral("id"), a.id},
                  {QStringLiteral("uuid"), a.uuid.isEmpty() ? QStringLiteral("demo-article-%1").arg(a.id) : a.uuid},
                  {QStringLiteral("nom"), a.nom},
                  {QStringLiteral("description"), a.description},
                  {QStringLiteral("prix"), demoInventoryPrice(a.cents)},
                  {QStringLiteral("tva"), a.tva},
                  {QStringLiteral("image"), a.image.isEmpty() ? demoInventoryPhoto(a.photo) : a.image},
                  {QStringLiteral("stock"), a.stock},
                  {QStringLiteral("stock_mode"), a.stock ? QStringLiteral("available")
                                                 : a.today ? QStringLiteral("today")
                                                           : QStringLiteral("indefinite")},
                  {QStringLiteral("stock_label"), demoInventoryStockLabel(a)},
                  {QStringLiteral("couleur"), a.couleur},
                  {QStringLiteral("rayon1"), a.rayon},
                  {QStringLiteral("rayon2"), a.rayon2},
                  {QStringLiteral("rayon3"), a.rayon3},
                  {QStringLiteral("preparation_zone_ids"), a.zones}};
    for (int i = 0; i < 6; ++i)
        o.insert(QStringLiteral("option%1").arg(i + 1), a.options.value(i));
    return o;
}

// "12", "12.5", "12,50" → cents; none for anything else.
std::optional<qint64> demoInventoryCents(const QString &text)
{
    // The comma is turned into a dot, then at most six whole digits and at most two decimals are
    // accepted. "12,5" becomes 1250, "12." becomes 1200, and "1234567" and "-3" give none.
    const QString t = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,6})(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    // The decimals are padded with zeros and cut to two: "5" becomes "50" and "" becomes "00".
    const QString decimals = QString(m.captured(2) + QStringLiteral("00")).left(2);
    return m.captured(1).toLongLong() * 100 + decimals.toLongLong();
}

void demoInventoryArticleRoutes(FakeBackend &server, DemoState &state, std::shared_ptr<DemoInventory> inv)
{
    // The counter, the uploads and the upload version are shared pointers captured by the
    // handlers, so they live as long as the routes do. New and copied articles take ids from 1001
    // up.
    auto nextId = std::make_shared<qint64>(1000);
    // Pictures sent as data URLs, served back as files the way the back
    // office stores them: article id → (type, bytes).
    struct Upload {
        QByteArray type;
        QByteArray bytes;
    };
    auto uploads = std::make_shared<QHash<qint64, Upload>>();
    auto uploadVersion = std::make_shared<int>(0);
    // No session check here. An unknown id gives a 404 with a JSON body.
    server.on("GET", QStringLiteral("/demo-uploads/article"), [uploads](const FakeRequest &request) {
        const auto it = uploads->constFind(request.queryValue(QStringLiteral("id")).toLongLong());
        if (it == uploads->constEnd())
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("Not found")}}, 404);
        FakeReply reply;
        reply.body = it->bytes;
        reply.headers = {{"content-type", it->type}};
        return reply;
    });
    server.onAjax("GET", QStringLiteral("ajax_article_get.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const DemoInventoryArticle *a = demoInventoryFind(*inv, request.queryValue(QStringLiteral("id")).toLongLong());
        if (!a)
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("message"), QStringLiteral("Article introuvable.")}});
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true},
                                           {QStringLiteral("article"), demoInventoryArticleRecord(*a)},
                                           {QStringLiteral("links"), a->links}});
    });
    server.onAjax("POST", QStringLiteral("ajax_article_save.php"), [inv, nextId, uploads, uploadVersion,
                                                                    &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        // Refusals are sent in a normal reply with success false.
        const auto refuse = [](const QString &message) {
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
        };
        // Name, price and picture are all checked before any article is created, so a refused save
        // adds nothing.
        const QString nom = request.formValue(QStringLiteral("nom")).trimmed();
        if (nom.isEmpty())
            return refuse(QStringLiteral("Le nom de l’article est obligatoire."));
        const std::optional<qint64> cents = demoInventoryCents(request.formValue(QStringLiteral("prix")));
        if (!cents)
            return refuse(QStringLiteral("Prix invalide."));
        const QString image = request.formValue(QStringLiteral("image")).trimmed();
        // Only a value starting with "data:" counts as an upload. It needs a comma, a ";base64"
        // head and non-empty decoded bytes. Any other value goes to the fields without these
        // checks.
        const qsizetype comma = image.indexOf(QLatin1Char(','));
        const QString head = image.left(comma);
        const QByteArray bytes = QByteArray::fromBase64(image.mid(comma + 1).toLatin1());
        const bool upload = image.startsWith(QLatin1String("data:"));
        if (upload && (comma < 0 || !head.endsWith(QLatin1String(";base64")) || bytes.isEmpty()))
            return refuse(QStringLiteral("Photo illisible."));
        const QString idText = request.formValue(QStringLiteral("id")).trimmed();
        DemoInventoryArticle *a = nullptr;
        // An empty id creates a new article. A given id must match an existing one, or the save is
        // refused without changes.
        if (idText.isEmpty()) {
            DemoInventoryArticle fresh;
            fresh.id = ++*nextId;
            inv->articles.append(fresh);
            // Taken after the append, so the pointer refers to the element now in the list.
            a = &inv->articles.last();
        } else {
            a = demoInventoryFind(*inv, idText.toLongLong());
            if (!a)
                return refuse(QStringLiteral("Article introuvable."));
        }
        a->nom = nom;
        a->cents = *cents;
        // The uuid, description and VAT are overwritten from the form, even with empty values.
        a->uuid = request.formValue(QStringLiteral("uuid")).trimmed();
        a->description = request.formValue(QStringLiteral("description"));
        a->tva = request.formValue(QStringLiteral("tva"));
        if (upload) {
            // The MIME type sits between "data:" (5 characters) and ";base64" (7 characters):
            // "data:image/png;base64" gives "image/png". The version in the URL rises on every
            // upload.
            uploads->insert(a->id, Upload{head.mid(5, head.size() - 12).toLatin1(), bytes});
            a->image = QStringLiteral("/demo-uploads/article?id=%1&v=%2").arg(a->id).arg(++*uploadVersion);
        } else if (image.isEmpty()) {
            a->image.clear();
            a->photo.clear();
        }
        a->couleur = request.formValue(QStringLiteral("couleur"));
        a->rayon = request.formValue(QStringLiteral("rayon1")).toLongLong();
        a->rayon2 = request.formValue(QStringLiteral("rayon2")).toLongLong();
        a->rayon3 = request.formValue(QStringLiteral("rayon3")).toLongLong();
        for (int i = 0; i < 6; ++i)
            a->options[i] = request.formValue(QStringLiteral("option%1").arg(i + 1)).toLongLong();
        const QString zones = request.formValue(QStringLiteral("preparation_zone_ids"));
        // Zones change only when the field is sent. Links are replaced every time, and a missing
        // or malformed field leaves an empty array.
        if (!zones.isEmpty())
            a->zones = QJsonDocument::fromJson(zones.toUtf8()).array();
        const QString mode = request.formValue(QStringLiteral("article_dispo_mode"));
        // "today" and "indefinite" make the article unavailable. Any other value, or none, makes
        // it available again.
        a->stock = mode == QLatin1String("today") || mode == QLatin1String("indefinite") ? 0 : 1;
        a->today = mode == QLatin1String("today");
        a->links = QJsonDocument::fromJson(request.formValue(QStringLiteral("virtual_links_json")).toUtf8()).array();
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("id"), a->id}});
    });
    server.onAjax("POST", QStringLiteral("ajax_article_duplicate.php"), [inv, nextId, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const qint64 id = request.formValue(QStringLiteral("id")).toLongLong();
        for (qsizetype i = 0; i < inv->articles.size(); ++i) {
            if (inv->articles[i].id != id)
                continue;
            // The copy takes every field except the id, uuid and links, and gets a suffix on its
            // name. It is inserted right after the original so that lists show it next to it.
            DemoInventoryArticle copy = inv->articles[i];
            copy.id = ++*nextId;
            copy.uuid.clear();
            copy.nom += QStringLiteral(" (copie)");
            copy.links = QJsonArray();
            inv->articles.insert(i + 1, copy);
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("id"), copy.id}});
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                           {QStringLiteral("message"), QStringLiteral("Article introuvable.")}});
    });
    server.onAjax("POST", QStringLiteral("ajax_article_delete.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const qint64 id = request.formValue(QStringLiteral("id")).toLongLong();
        const qsizetype before = inv->articles.size();
        inv->articles.removeIf([id](const DemoInventoryArticle &a) { return a.id == id; });
        // The size comparison tells whether any article had that id. An unknown id gives the error
        // reply.
        if (inv->articles.size() == before)
            return FakeReply::json(QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("message"), QStringLiteral("Article introuvable.")}});
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}});
    });
    // The Uber shop front's products: the burgers and pizzas of the catalogue.
    server.onAjax("GET", QStringLiteral("ajax_uber_brand_products.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        QJsonArray products;
        for (const DemoInventoryArticle &a : inv->articles) {
            // Picks articles whose main rayon is 11 or 12. Their ids are prefixed so that they
            // cannot be taken for catalogue ids.
            if (a.rayon == 11 || a.rayon == 12)
                products.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("uber-product-%1").arg(a.id)},
                                            {QStringLiteral("nom"), a.nom}});
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("products"), products}});
    });
}

bool demoInventoryFallbackSwitch()
{
    // Read on every request, so changing the variable takes effect without rebuilding the routes.
    return qEnvironmentVariable("QVT_DEMO_CATALOGUE_FALLBACK") == QLatin1String("1");
}

} // namespace

void demoRegisterInventory(FakeBackend &server, DemoState &state)
{
    // One inventory is shared by every route registered below, so a write through one route shows
    // in every read.
    std::shared_ptr<DemoInventory> inv = demoInventoryMake();
    demoInventoryRegisterRayonWrites(server, state, inv);
    const auto grid = [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        // When the switch is on, both grid routes answer an empty object, even for a valid mode.
        if (demoInventoryFallbackSwitch())
            return FakeReply::json(QJsonObject{});
        // "rayons" returns the rayon list and "articles" returns one rayon's articles. Any other
        // mode, including none, gets a 400.
        const QString mode = request.queryValue(QStringLiteral("mode"));
        if (mode == QLatin1String("rayons"))
            return FakeReply::json(demoInventoryGridRayons(*inv));
        if (mode == QLatin1String("articles"))
            return FakeReply::json(
                demoInventoryGridArticles(*inv, request.queryValue(QStringLiteral("rayon_id")).toLongLong()));
        return refusal(QStringLiteral("Mode inventaire invalide."), 400);
    };
    server.on("GET", FakeBackend::api(QStringLiteral("/inventory_articles.php")), grid);
    server.onAjax("GET", QStringLiteral("ajax_articles_grid_data.php"), grid);
    server.on("GET", FakeBackend::api(QStringLiteral("/inventory_catalog.php")), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        return FakeReply::json(demoInventoryCatalog(*inv));
    });
    server.onAjax("GET", QStringLiteral("ajax_articles_list.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        return FakeReply::json(demoInventoryArticlesPage(*inv, request.queryValue(QStringLiteral("page")).toInt()));
    });
    // Reorders: sibling rayons by "ids[n]", one rayon's articles by "groups_json".
    server.onAjax("POST", QStringLiteral("ajax_rayon_reorder.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        // The ids are taken in form order from every field whose name starts with "ids[". The
        // numbers inside the brackets are not read.
        QList<qint64> ids;
        for (const auto &item : request.form()) {
            if (item.first.startsWith(QLatin1String("ids[")))
                ids << item.second.toLongLong();
        }
        // The positions the listed rayons hold now receive them in the new order, and every other
        // rayon stays put. With [1, 11, 12, 2] and ids 12 then 11, positions 1 and 2 become 12 and
        // 11.
        QList<qsizetype> slots;
        for (qsizetype i = 0; i < inv->rayons.size(); ++i) {
            if (ids.contains(inv->rayons[i].id))
                slots << i;
        }
        QList<DemoInventoryRayon> moved;
        for (qint64 id : ids) {
            if (const DemoInventoryRayon *r = inv->rayon(id))
                moved << *r;
        }
        // Unknown ids add to neither list. The loop stops at the shorter list, so a repeated id
        // cannot write past the slots.
        for (qsizetype i = 0; i < slots.size() && i < moved.size(); ++i)
            inv->rayons[slots[i]] = moved[i];
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}});
    });
    server.onAjax("POST", QStringLiteral("ajax_article_reorder_by_rayon.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QJsonObject groups =
            QJsonDocument::fromJson(request.formValue(QStringLiteral("groups_json")).toUtf8()).object();
        // Each group is reordered within the positions its own articles hold. The group keys are
        // not read, only the id arrays.
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            QList<qint64> ids;
            for (const QJsonValue &v : it.value().toArray())
                ids << v.toInteger();
            QList<qsizetype> slots;
            QList<DemoInventoryArticle> moved;
            for (qsizetype i = 0; i < inv->articles.size(); ++i) {
                if (ids.contains(inv->articles[i].id))
                    slots << i;
            }
            for (qint64 id : ids) {
                for (const DemoInventoryArticle &a : inv->articles) {
                    if (a.id == id)
                        moved << a;
                }
            }
            for (qsizetype i = 0; i < slots.size() && i < moved.size(); ++i)
                inv->articles[slots[i]] = moved[i];
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}});
    });
    // The page number is read as an integer. A missing or bad value gives 0, which the page
    // function clamps to page 1.
    server.onAjax("GET", QStringLiteral("ajax_rayons_list.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        return FakeReply::json(demoInventoryRayonsPage(*inv, request.queryValue(QStringLiteral("page")).toInt()));
    });
    demoInventoryArticleRoutes(server, state, inv);
}
