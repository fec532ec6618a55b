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
#include <QList>
#include <QString>

#include <algorithm>
#include <memory>

namespace {

struct DemoInventoryRayon
{
    qint64 id = 0;
    QString nom;
    qint64 parent = 0;
    QString couleur;
    QString border;
    QString photo;
};

struct DemoInventoryArticle
{
    qint64 id = 0;
    QString nom;
    qint64 cents = 0;
    qint64 rayon = 0;
    QString photo;
    int stock = 1;     // 1 available, 0 unavailable
    bool today = false; // unavailable for today only
};

struct DemoInventory
{
    QList<DemoInventoryRayon> rayons;
    QList<DemoInventoryArticle> articles;

    const DemoInventoryRayon *rayon(qint64 id) const
    {
        for (const DemoInventoryRayon &r : rayons) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }
    int count(qint64 rayonId) const
    {
        int n = 0;
        for (const DemoInventoryArticle &a : articles)
            n += a.rayon == rayonId ? 1 : 0;
        return n;
    }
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
    const Family families[] = {
        {1, "Wrap", "wrap", 850, 6},          {1, "Frites", "frites", 350, 4},
        {11, "Burger", "burger", 1090, 8},    {12, "Pizza", "pizza", 1190, 8},
        {2, "Cola", "cola", 250, 6},          {2, "Limonade", "limonade", 300, 4},
        {21, "Café", "cafe", 180, 5},         {3, "Cookie", "cookie", 290, 7},
        {4, "Salade", "salade", 690, 6},      {0, "Menu du jour", "", 1450, 3},
    };
    const char *kinds[] = {"classique", "maison", "du chef", "épicée", "douce", "XL", "bio", "du marché"};
    qint64 id = 100;
    for (const Family &f : families) {
        for (int i = 0; i < f.count; ++i) {
            DemoInventoryArticle a;
            a.id = ++id;
            a.nom = QStringLiteral("%1 %2").arg(QString::fromUtf8(f.base), QString::fromUtf8(kinds[i % 8]));
            a.cents = f.cents + 50 * i;
            a.rayon = f.rayon;
            a.photo = QString::fromUtf8(f.photo);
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
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString demoInventoryPhoto(const QString &photo)
{
    return photo.isEmpty() ? QString() : QStringLiteral("/demo-photos/%1.png").arg(photo);
}

QString demoInventoryStockLabel(const DemoInventoryArticle &a)
{
    if (a.stock)
        return QStringLiteral("disponible");
    return a.today ? QStringLiteral("Indisponible aujourd'hui") : QStringLiteral("Indisponible");
}

QJsonObject demoInventoryRayonJson(const DemoInventory &inv, const DemoInventoryRayon &r)
{
    const DemoInventoryRayon *parent = inv.rayon(r.parent);
    return QJsonObject{{QStringLiteral("id"), r.id},
                       {QStringLiteral("nom"), r.nom},
                       {QStringLiteral("image"), demoInventoryPhoto(r.photo)},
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
        if (a.rayon != rayonId)
            continue;
        articles.append(QJsonObject{
            {QStringLiteral("id"), a.id},
            {QStringLiteral("uuid"), QStringLiteral("demo-article-%1").arg(a.id)},
            {QStringLiteral("nom"), a.nom},
            {QStringLiteral("prix_label"), demoInventoryPrice(a.cents)},
            {QStringLiteral("tva"), QStringLiteral("10")},
            {QStringLiteral("image"), demoInventoryPhoto(a.photo)},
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
            {QStringLiteral("image_url"), demoInventoryPhoto(a.photo)}});
    }
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("rayons"), rayons},
                       {QStringLiteral("products"), products},
                       {QStringLiteral("rayon_display_mode"), QStringLiteral("image")}};
}

QString demoInventoryEscape(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#039;"));
}

constexpr int demoInventoryPageSize = 20;

// One page of the back office's articles list: a group header row before
// each rayon's first article of the page, then the article rows.
QJsonObject demoInventoryArticlesPage(const DemoInventory &inv, int page)
{
    const int total = std::max<int>(1, int((inv.articles.size() + demoInventoryPageSize - 1) / demoInventoryPageSize));
    page = std::clamp(page, 1, total);
    // The list follows the rayon order (articles without a rayon last), so
    // that reordering rayons regroups it.
    QList<DemoInventoryArticle> listed = inv.articles;
    const auto rank = [&inv](qint64 rayon) {
        for (qsizetype i = 0; i < inv.rayons.size(); ++i) {
            if (inv.rayons[i].id == rayon)
                return i;
        }
        return inv.rayons.size();
    };
    std::stable_sort(listed.begin(), listed.end(), [&rank](const DemoInventoryArticle &a, const DemoInventoryArticle &b) {
        return rank(a.rayon) < rank(b.rayon);
    });
    QString html;
    qint64 lastRayon = -1;
    for (int i = (page - 1) * demoInventoryPageSize;
         i < std::min<int>(int(listed.size()), page * demoInventoryPageSize); ++i) {
        const DemoInventoryArticle &a = listed[i];
        if (a.rayon != lastRayon) {
            lastRayon = a.rayon;
            const DemoInventoryRayon *r = inv.rayon(a.rayon);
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
                    .arg(demoInventoryPhoto(a.photo),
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

QJsonObject demoInventoryRayonsPage(const DemoInventory &inv)
{
    QJsonArray rayons;
    for (const DemoInventoryRayon &r : inv.rayons)
        rayons.append(demoInventoryRayonJson(inv, r));
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("rayons"), rayons},
                       {QStringLiteral("total_pages"), 1}};
}

bool demoInventoryFallbackSwitch()
{
    return qEnvironmentVariable("QVT_DEMO_CATALOGUE_FALLBACK") == QLatin1String("1");
}

} // namespace

void demoRegisterInventory(FakeBackend &server, DemoState &state)
{
    std::shared_ptr<DemoInventory> inv = demoInventoryMake();
    const auto grid = [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        if (demoInventoryFallbackSwitch())
            return FakeReply::json(QJsonObject{});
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
        QList<qint64> ids;
        for (const auto &item : request.form()) {
            if (item.first.startsWith(QLatin1String("ids[")))
                ids << item.second.toLongLong();
        }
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
        for (qsizetype i = 0; i < slots.size() && i < moved.size(); ++i)
            inv->rayons[slots[i]] = moved[i];
        return FakeReply::json(QJsonObject{{QStringLiteral("success"), true}});
    });
    server.onAjax("POST", QStringLiteral("ajax_article_reorder_by_rayon.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const QJsonObject groups =
            QJsonDocument::fromJson(request.formValue(QStringLiteral("groups_json")).toUtf8()).object();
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
    server.onAjax("GET", QStringLiteral("ajax_rayons_list.php"), [inv, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        return FakeReply::json(demoInventoryRayonsPage(*inv));
    });
}
