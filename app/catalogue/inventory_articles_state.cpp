/*
 * Holds and loads the state of the catalogue's Articles page: the rayon list, the open rayon's
 * articles, the paged list view and drag reordering of rayons and articles. loadRayons reads the
 * rayon grid and, when it gives no rayon, runs loadAnyFallbackCatalog, which tries three sources
 * in turn until one is applied through applyFallbackCatalog. Each load takes a ticket
 * (m_rayonsTicket or m_listTicket) and holds a QPointer to itself, and after every await it drops
 * its result if the state is gone or a newer load has started. The operations that change the
 * page's fields announce it with changed(). A drag runs start, then enter, move and leave, then
 * finish: it reorders locally first and saves once it ends, and a refused save is shown and the
 * server's order read again.
 */
#include "inventory_articles_state.h"

#include "catalogue/inventory_list_html.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/notices.h"
#include "platform/task_launch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the client while it lives; once the QPointer has been cleared it throws the
// closed-client failure, so callers see a closed client as an ordinary load failure.
QVTMobileApiClient &articlesStateClient(const QPointer<QVTMobileApiClient> &client)
{
    if (!client)
        throw qvtClientClosedFailure();
    return *client;
}

// The grid data of the rayons or of one rayon's articles.
QCoro::Task<QJsonObject> articlesStateGridData(QPointer<QVTMobileApiClient> client, QString mode, qint64 rayonId = 0)
{
    // The client is resolved inside the coroutine, so a closed client surfaces where this task is
    // awaited.
    auto pending = fetchInventoryArticlesData(articlesStateClient(client), mode, rayonId);
    co_return co_await std::move(pending);
}

// Each paged endpoint is asked for one page by a single "page" item, e.g. page 3 gives page=3.
QueryItems articlesStatePageQuery(int page)
{
    return {{u"page"_s, QString::number(page)}};
}

QString articlesStateDisplayMode(const QJsonObject &reply)
{
    // The rayon display mode wins; only when the reply lacks it or holds null is the article
    // display mode read, e.g. a reply with only {"article_display_mode":"image"} gives "image".
    const QJsonValue rayonMode = reply.value("rayon_display_mode"_L1);
    const QJsonValue value = (rayonMode.isUndefined() || rayonMode.isNull())
                                 ? reply.value("article_display_mode"_L1)
                                 : rayonMode;
    return qvtTextForm(value);
}

QString articlesStateRayonName(qint64 id)
{
    // Id 0 is the bucket of articles with no rayon; any other id without a known name shows as
    // "Rayon #" and the id, e.g. 42 gives "Rayon #42".
    return id == 0 ? u"Sans rayon"_s : u"Rayon #"_s + QString::number(id);
}

// The rayon a list page's article is filed under.
qint64 articlesStateFiling(const InventoryArticle &a)
{
    // Zero and negative rayon ids both file under 0, so the no-rayon bucket gathers them.
    return a.rayon1 < 1 ? 0 : a.rayon1;
}

} // namespace

// Builds one rayon's articles from catalogue products, in the products' order: with rayonId 0 it
// keeps products that list no positive rayon id, otherwise products that list that id.
QList<InventoryArticle> inventoryArticlesFromProducts(const QList<CatalogProduct> &products, qint64 rayonId)
{
    QList<InventoryArticle> out;
    for (const CatalogProduct &p : products) {
        // Ids of 0 or less are dropped and duplicates merged, e.g. {0, 5, 5} becomes {5}, so the
        // product belongs to rayon 5 and not to the no-rayon bucket.
        QSet<qint64> ids;
        for (qint64 id : p.rayonIds) {
            if (id > 0)
                ids.insert(id);
        }
        const bool belongs = rayonId == 0 ? ids.isEmpty() : ids.contains(rayonId);
        if (!belongs)
            continue;
        InventoryArticle a;
        a.id = p.id;
        a.nom = p.name;
        a.prix = inventoryPriceText(p.price);
        a.image = p.imageUrl;
        a.stock_label = p.stockLabel;
        // Stock comes from the label text alone, case-insensitively: a label without "indispo", an
        // empty one included, is available; "Indisponible aujourd'hui" or a label with "today" is
        // unavailable for today; any other "indispo" label is unavailable indefinitely.
        const QString label = p.stockLabel.toLower();
        if (!label.contains("indispo"_L1)) {
            a.stock = 1;
            a.stock_mode = u"available"_s;
            a.stock_class = u"alert-success"_s;
        } else if (label.contains("aujourd'hui"_L1) || label.contains("today"_L1)) {
            a.stock = 0;
            a.stock_mode = u"today"_s;
            a.stock_class = u"alert-warning"_s;
        } else {
            a.stock = 0;
            a.stock_mode = u"indefinite"_s;
            a.stock_class = u"alert-danger"_s;
        }
        a.couleur.clear();
        // Each built article is filed under the rayon asked for, with a negative id mapped to 0.
        a.rayon1 = rayonId < 1 ? 0 : rayonId;
        out.append(a);
    }
    return out;
}

InventoryArticlesSiteTabState::InventoryArticlesSiteTabState(QVTMobileApiClient *client, qint64 entreprise,
                                                             QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_entreprise(entreprise)
{
}

// Only launches the first rayon load without awaiting it; its result arrives through changed().
void InventoryArticlesSiteTabState::start()
{
    qvtLaunch(loadRayons(), "catalogue rayons");
}

QList<InventoryArticle> InventoryArticlesSiteTabState::currentArticles() const
{
    // Loaded articles win; when none are held and a fallback catalogue is active, the open rayon's
    // articles are derived from it on each call.
    if (!articles.isEmpty())
        return articles;
    if (usingFallbackCatalog)
        return fallbackArticlesForRayon(selectedRayonId);
    return {};
}

QList<InventoryArticle> InventoryArticlesSiteTabState::fallbackArticlesForRayon(qint64 rayonId) const
{
    // The per-rayon map is preferred; without one, articles are derived from the products the
    // order-based source kept. A rayon missing from a non-empty map gives an empty list.
    if (!fallbackArticlesByRayon.isEmpty())
        return fallbackArticlesByRayon.value(rayonId);
    return inventoryArticlesFromProducts(fallbackProducts, rayonId);
}

std::optional<InventoryRayon> InventoryArticlesSiteTabState::selectedRayon() const
{
    // The first rayon with the selected id, or none when no rayon has it.
    for (const InventoryRayon &r : rayons) {
        if (r.id == selectedRayonId)
            return r;
    }
    return std::nullopt;
}

InventoryArticlesSiteTabState::KeptSelection
InventoryArticlesSiteTabState::keepOpenRayon(const QList<InventoryRayon> &list) const
{
    // Outside the articles mode the selection is kept as it is. In that mode the open rayon stays
    // open only if its id is still in the new list, taking the list's name for it; otherwise the
    // page returns to the rayon list with id 0 and no name.
    KeptSelection kept{mode, selectedRayonId, selectedRayonName};
    if (mode != u"articles")
        return kept;
    for (const InventoryRayon &r : list) {
        if (r.id == selectedRayonId) {
            kept.name = r.nom;
            return kept;
        }
    }
    return {u"rayons"_s, 0, QString()};
}

void InventoryArticlesSiteTabState::endLoadWithError(const QString &message)
{
    // Both loading flags clear, so the view leaves its loading state and shows the message.
    loading = false;
    articlesLoading = false;
    error = message;
    Q_EMIT changed();
}

// Returns true whenever the call is handled, a stale one included, so loadAnyFallbackCatalog stops
// at the first source that answered and loadRayons writes no error.
bool InventoryArticlesSiteTabState::applyFallbackCatalog(int ticket, const QList<InventoryRayon> &r,
                                                         const QMap<qint64, QList<InventoryArticle>> &m,
                                                         const QList<CatalogProduct> &p, std::optional<bool> photo)
{
    if (ticket != m_rayonsTicket)
        return true; // a newer rayon load owns the page now
    // The selection is checked against the new rayons before any field changes; a still-open rayon
    // takes its articles from the new map, or from the new products when no map was built.
    const KeptSelection kept = keepOpenRayon(r);
    QList<InventoryArticle> a;
    if (kept.mode == u"articles") {
        if (!m.isEmpty())
            a = m.value(kept.id);
        else if (!p.isEmpty())
            a = inventoryArticlesFromProducts(p, kept.id);
    }
    usingFallbackCatalog = true;
    fallbackProducts = p;
    fallbackArticlesByRayon = m;
    // An empty photo keeps the current image mode; the articles-list source passes none.
    if (photo)
        imageMode = *photo;
    rayons = r;
    mode = kept.mode;
    selectedRayonId = kept.id;
    selectedRayonName = kept.name;
    articles = a;
    loading = false;
    articlesLoading = false;
    error.clear();
    Q_EMIT changed();
    return true;
}

QCoro::Task<> InventoryArticlesSiteTabState::loadRayons(bool silent)
{
    QPointer self(this);
    // Each call takes a new ticket; an earlier rayon load still waiting sees another ticket
    // afterwards and drops its reply.
    const int ticket = ++m_rayonsTicket;
    // A silent reload neither shows loading nor clears the error, and below it gives up on
    // failure, so what the page shows stays in place.
    if (!silent) {
        loading = true;
        error.clear();
        Q_EMIT changed();
    }

    // The outcome carries either the reply or a failure text, and the code below branches on which
    // one it holds.
    auto pending = inventoryOutcome(articlesStateGridData(m_client, u"rayons"_s));
    const InventoryOutcome<QJsonObject> got = co_await std::move(pending);
    // During the await the state may be destroyed or a newer loadRayons may start; either ends
    // this one without touching a field.
    if (!self || ticket != m_rayonsTicket)
        co_return;
    if (silent && !got.value)
        co_return;
    QList<InventoryRayon> r;
    // A failed request and a reply without a "rayons" array both give no rayons and so both enter
    // the fallback chain; entries that are not objects are skipped.
    const QJsonValue list = got.value ? got.value->value("rayons"_L1) : QJsonValue();
    if (list.isArray()) {
        for (const QJsonValue &entry : list.toArray()) {
            if (entry.isObject())
                r.append(InventoryRayon::fromMap(mapFromAny(entry)));
        }
    }
    // With no rayons the three fallback sources are tried. Only if none applies does the page show
    // an error: the fixed "no rayon" text when the server answered, the request's failure text
    // when it did not.
    if (r.isEmpty()) {
        auto chain = loadAnyFallbackCatalog();
        const bool applied = co_await std::move(chain);
        // A newer load may own the page once the chain ends, so this one's error must not be
        // written either.
        if (!self || ticket != m_rayonsTicket || applied)
            co_return;
        endLoadWithError(got.value ? u"Aucun rayon trouvé. Vérifiez la configuration inventaire."_s : got.failure);
        co_return;
    }
    // A real rayon list ends fallback mode and drops the fallback data, so currentArticles and
    // fallbackArticlesForRayon stop reading old products.
    const KeptSelection kept = keepOpenRayon(r);
    usingFallbackCatalog = false;
    imageMode = articlesStateDisplayMode(*got.value) == u"image";
    fallbackProducts.clear();
    fallbackArticlesByRayon.clear();
    rayons = r;
    mode = kept.mode;
    selectedRayonId = kept.id;
    selectedRayonName = kept.name;
    // Articles clear only when leaving the articles mode; with a rayon still open its old rows
    // stay until its articles reload below.
    if (mode != u"articles")
        articles.clear();
    loading = false;
    articlesLoading = false;
    error.clear();
    Q_EMIT changed();
    // The state is published first, then the open rayon's articles are read again with the same
    // silence.
    if (mode == u"articles") {
        auto articlesLoad = loadArticlesForSelected(silent);
        co_await std::move(articlesLoad);
    }
}

QCoro::Task<> InventoryArticlesSiteTabState::loadArticlesForSelected(bool silent)
{
    QPointer self(this);
    // The id is taken before the await; a negative id is never requested, while 0, the no-rayon
    // bucket, is.
    const qint64 id = selectedRayonId;
    if (id < 0)
        co_return;
    // The guard reads self first, so mode and selectedRayonId are read only while the state
    // exists; a reply for a rayon the user has left is dropped.
    auto stillOpen = [&] { return self && mode == u"articles" && selectedRayonId == id; };
    auto pending = inventoryOutcome(articlesStateGridData(m_client, u"articles"_s, id));
    const InventoryOutcome<QJsonObject> got = co_await std::move(pending);
    if (!stillOpen())
        co_return;
    if (silent && !got.value)
        co_return;
    if (got.value) {
        // Articles come from the top-level "articles" key, else from "articles" inside "data"; a
        // reply with neither gives an empty list that is still applied as the rayon's contents.
        QJsonValue list = got.value->value("articles"_L1);
        if (list.isUndefined() || list.isNull())
            list = mapFromAny(got.value->value("data"_L1)).value("articles"_L1);
        QList<InventoryArticle> read;
        if (list.isArray()) {
            for (const QJsonValue &entry : list.toArray()) {
                if (entry.isObject())
                    read.append(InventoryArticle::fromGrid(mapFromAny(entry)));
            }
        }
        // Real articles end fallback mode just as a real rayon list does.
        usingFallbackCatalog = false;
        fallbackProducts.clear();
        fallbackArticlesByRayon.clear();
        articles = read;
        loading = false;
        articlesLoading = false;
        error.clear();
        Q_EMIT changed();
        co_return;
    }
    // When the request fails with a fallback catalogue active, the rayon's articles come from it
    // without a new fallback load.
    if (usingFallbackCatalog) {
        articles = fallbackArticlesForRayon(id);
        loading = false;
        articlesLoading = false;
        error.clear();
        Q_EMIT changed();
        co_return;
    }
    // Otherwise the fallback chain runs and may replace the whole page; only if every source fails
    // is the request's failure shown.
    auto chain = loadAnyFallbackCatalog();
    const bool applied = co_await std::move(chain);
    if (!self || applied)
        co_return;
    endLoadWithError(got.failure);
}

QCoro::Task<bool> InventoryArticlesSiteTabState::loadAnyFallbackCatalog()
{
    // The sources run in a fixed order and the first one that returns true ends the chain; a
    // destroyed state between two sources ends it with false.
    QPointer self(this);
    {
        auto source = loadFromInventoryCatalogApi();
        if (co_await std::move(source))
            co_return true;
    }
    if (!self)
        co_return false;
    {
        auto source = loadFromArticlesListEndpoint();
        if (co_await std::move(source))
            co_return true;
    }
    if (!self)
        co_return false;
    auto source = loadCatalogFallbackFromMobileApi();
    co_return co_await std::move(source);
}

QCoro::Task<bool> InventoryArticlesSiteTabState::loadFromInventoryCatalogApi()
{
    QPointer self(this);
    // The ticket is read, not advanced, so applyFallbackCatalog skips this catalogue if a rayon
    // load started after the one that called the chain.
    const int ticket = m_rayonsTicket;
    try {
        auto pending = fetchInventoryCatalog(articlesStateClient(m_client));
        const QJsonObject reply = co_await std::move(pending);
        if (!self)
            co_return false;
        const QJsonValue rayonList = reply.value("rayons"_L1);
        const QJsonValue productList = reply.value("products"_L1);
        // Without either array the reply holds no catalogue and the next source is tried.
        if (!rayonList.isArray() && !productList.isArray())
            co_return false;

        // order keeps each rayon id's first-seen position, while names and details keep the last
        // entry seen for it.
        QList<qint64> order;
        QHash<qint64, QString> names;
        QHash<qint64, InventoryRayon> details;
        for (const QJsonValue &entry : rayonList.toArray()) {
            if (!entry.isObject())
                continue;
            const QJsonObject map = mapFromAny(entry);
            const qint64 id = qvtInt(map.value("id"_L1));
            if (id < 1)
                continue;
            QString name = articlesStateRayonName(id);
            // "name" is read after "nom", so when both are non-blank "name" wins, e.g.
            // {"nom":"Fruits","name":"Fruit"} gives "Fruit"; blank or missing values leave the
            // generated name.
            for (const char *key : {"nom", "name"}) {
                const QJsonValue v = map.value(QLatin1String(key));
                if (!v.isNull() && !v.isUndefined() && !qvtTextForm(v).trimmed().isEmpty())
                    name = qvtTextForm(v).trimmed();
            }
            name = name.trimmed();
            if (name.isEmpty())
                name = articlesStateRayonName(id);
            if (!names.contains(id))
                order.append(id);
            names.insert(id, name);
            details.insert(id, InventoryRayon::fromMap(map));
        }

        QMap<qint64, QList<InventoryArticle>> m;
        QHash<qint64, qint64> counts;
        for (const QJsonValue &entry : productList.toArray()) {
            if (!entry.isObject())
                continue;
            const QJsonObject map = mapFromAny(entry);
            const qint64 id = qvtInt(map.value("id"_L1));
            if (id <= 0)
                continue;
            // A product is filed and counted under its first rayon id only; each id in its
            // rayon_ids that has no rayon entry is still added to the order with a generated name.
            const QList<qint64> ids = qvtIntList(map.value("rayon_ids"_L1));
            const qint64 filing = ids.isEmpty() ? 0 : ids.first();
            InventoryArticle a;
            a.id = id;
            QString state = qvtTextForm(map.value("stock_state"_L1)).trimmed();
            // A missing stock state counts as "success"; only "danger" and "warning" map to their
            // alert classes, and any other text is available.
            if (state.isEmpty())
                state = u"success"_s;
            a.stock_class = state == u"danger" ? u"alert-danger"_s
                            : state == u"warning" ? u"alert-warning"_s
                                                  : u"alert-success"_s;
            const bool available = a.stock_class == u"alert-success";
            QString label = qvtTextForm(map.value("stock_label"_L1)).trimmed();
            if (label.isEmpty())
                label = u"disponible"_s;
            a.stock_label = label;
            // An unavailable product is "today" when its label mentions "aujourd'hui", otherwise
            // indefinite, e.g. state "warning" with label "Indisponible aujourd'hui" gives today.
            a.stock_mode = available ? u"available"_s
                           : label.toLower().contains("aujourd'hui"_L1) ? u"today"_s
                                                                         : u"indefinite"_s;
            a.stock = available ? 1 : 0;
            const QString name = qvtTextForm(map.value("name"_L1)).trimmed();
            a.nom = name.isEmpty() ? u"Article #"_s + QString::number(id) : name;
            a.prix = inventoryPriceText(qvtDouble(map.value("price"_L1), 0));
            const QString imageUrl = qvtTextForm(map.value("image_url"_L1)).trimmed();
            a.image = imageUrl.isEmpty() ? qvtTextForm(map.value("image"_L1)).trimmed() : imageUrl;
            a.couleur.clear();
            a.rayon1 = filing;
            m[filing].append(a);
            counts[filing] += 1;
            for (qint64 rid : ids) {
                if (!names.contains(rid)) {
                    order.append(rid);
                    names.insert(rid, articlesStateRayonName(rid));
                }
            }
        }
        // Arrays that hold no usable rayon and no usable product are no catalogue.
        if (names.isEmpty() && m.isEmpty())
            co_return false;

        QList<InventoryRayon> r;
        // Ids of 0 or less gathered from rayon_ids are skipped here; the no-rayon bucket is
        // appended last with the count of products filed under 0.
        for (qint64 id : order) {
            if (id <= 0)
                continue;
            // Image and parent fields come from the rayon's own entry when it had one, while the
            // name and count come from the merged data.
            InventoryRayon rayon = InventoryRayon::named(id, names.value(id), counts.value(id, 0));
            if (details.contains(id)) {
                const InventoryRayon &d = details[id];
                rayon.image = d.image;
                rayon.parent_id = d.parent_id;
                rayon.parent_name = d.parent_name;
                rayon.has_children = d.has_children;
            }
            r.append(rayon);
        }
        r.append(InventoryRayon::sansRayon(counts.value(0, 0)));
        // The products list passed is empty because this source fills the per-rayon map itself.
        co_return applyFallbackCatalog(ticket, r, m, {}, articlesStateDisplayMode(reply) == u"image");
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> InventoryArticlesSiteTabState::loadFromArticlesListEndpoint()
{
    QPointer self(this);
    const int ticket = m_rayonsTicket;
    try {
        QList<InventoryArticle> all;
        QMap<qint64, QString> names;
        // The callback runs once per page: it appends the page's parsed articles and merges its
        // rayon names, so a later page's name overrides an earlier one for the same id.
        auto pages = readInventoryListPages(m_client, this, u"ajax_articles_list.php"_s, articlesStatePageQuery,
                                            u"Erreur chargement articles"_s, maxPages, [&](const QJsonObject &reply) {
                                                const QString html = qvtTextForm(reply.value("html"_L1)).trimmed();
                                                all.append(parseArticlesFromListHtml(html));
                                                const QMap<qint64, QString> pageNames =
                                                    parseRayonNamesFromArticlesListHtml(html);
                                                for (auto it = pageNames.cbegin(); it != pageNames.cend(); ++it)
                                                    names.insert(it.key(), it.value());
                                            });
        co_await std::move(pages);
        if (!self)
            co_return false;
        if (all.isEmpty() && names.isEmpty())
            co_return false;
        QMap<qint64, QList<InventoryArticle>> m;
        QHash<qint64, qint64> counts;
        for (const InventoryArticle &a : all) {
            m[articlesStateFiling(a)].append(a);
            counts[articlesStateFiling(a)] += 1;
        }
        // Every filing that holds articles gets a name, generated when the pages gave none.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (!names.contains(it.key()))
                names.insert(it.key(), articlesStateRayonName(it.key()));
        }
        QList<InventoryRayon> r;
        // names is ordered by id, and the stable sort on lower-cased names keeps that id order
        // among equal names; id 0 and negative ids are left out here.
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.key() > 0)
                r.append(InventoryRayon::named(it.key(), it.value(), counts.value(it.key(), 0)));
        }
        std::stable_sort(r.begin(), r.end(), [](const InventoryRayon &a, const InventoryRayon &b) {
            return a.nom.toLower() < b.nom.toLower();
        });
        // The no-rayon bucket goes last, with the name the pages gave id 0 when they gave one.
        r.append(InventoryRayon::sansRayon(counts.value(0, 0), names.value(0, u"Sans rayon"_s)));
        co_return applyFallbackCatalog(ticket, r, m, {}, std::nullopt);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> InventoryArticlesSiteTabState::loadCatalogFallbackFromMobileApi()
{
    QPointer self(this);
    const int ticket = m_rayonsTicket;
    try {
        QList<InventoryRayon> r;
        QMap<qint64, QList<InventoryArticle>> m;
        QList<CatalogProduct> p;
        std::optional<bool> photo;

        // The first order in the date range serves only as the carrier of the catalogue found in
        // its details; with no order this source falls through to the paged lists.
        auto listPending = fetchOrders(articlesStateClient(m_client), 1, u"2000-01-01 00:00:00"_s,
                                       u"2100-01-01 00:00:00"_s);
        const QVTOrdersResult list = co_await std::move(listPending);
        if (!self)
            co_return false;
        if (!list.orders.isEmpty()) {
            const Order &first = list.orders.first();
            auto orderPending = fetchOrder(articlesStateClient(m_client), first.id, first.uuid);
            const Order order = co_await std::move(orderPending);
            if (!self)
                co_return false;
            // The photo flag is set from this order, so a catalogue applied from the paged lists
            // below still carries it.
            photo = order.effectiveRayonDisplayMode() == u"image";

            QList<qint64> rayonOrder;
            QHash<qint64, CatalogRayon> rayonIndex;
            // Rayons and products are deduplicated by id: the first occurrence fixes the position
            // and the last one the data.
            for (const CatalogRayon &rayon : order.catalog_rayons) {
                if (rayon.id <= 0)
                    continue;
                if (!rayonIndex.contains(rayon.id))
                    rayonOrder.append(rayon.id);
                rayonIndex.insert(rayon.id, rayon);
            }
            QList<qint64> productOrder;
            QHash<qint64, CatalogProduct> productIndex;
            for (const CatalogProduct &product : order.catalog_products) {
                if (product.id <= 0)
                    continue;
                if (!productIndex.contains(product.id))
                    productOrder.append(product.id);
                productIndex.insert(product.id, product);
            }
            if (!rayonIndex.isEmpty() || !productIndex.isEmpty()) {
                QHash<qint64, qint64> counts;
                for (qint64 pid : productOrder) {
                    QList<qint64> ids;
                    // A product counts once for each distinct positive rayon it lists, so a
                    // product in two rayons counts in both; one with none counts under 0.
                    for (qint64 id : productIndex[pid].rayonIds) {
                        if (id > 0 && !ids.contains(id))
                            ids.append(id);
                    }
                    if (ids.isEmpty()) {
                        counts[0] += 1;
                        continue;
                    }
                    for (qint64 id : ids) {
                        counts[id] += 1;
                        // A rayon that a product names but the catalogue lacks gets a placeholder
                        // with a generated name, placed after the known rayons.
                        if (!rayonIndex.contains(id)) {
                            CatalogRayon placeholder;
                            placeholder.id = id;
                            placeholder.name = articlesStateRayonName(id);
                            placeholder.color = QColor(0x1F, 0x30, 0x4F);
                            rayonOrder.append(id);
                            rayonIndex.insert(id, placeholder);
                        }
                    }
                }
                for (qint64 id : rayonOrder) {
                    const CatalogRayon &c = rayonIndex[id];
                    InventoryRayon rayon = InventoryRayon::named(id, c.name, counts.value(id, 0));
                    rayon.image = c.imageUrl;
                    rayon.parent_id = c.parentId;
                    // The parent's name is found only when the parent is itself in the catalogue;
                    // otherwise it stays empty.
                    rayon.parent_name = rayonIndex.contains(c.parentId) ? rayonIndex[c.parentId].name : QString();
                    // has_children scans every rayon for one naming this one as parent, so the
                    // work grows with the square of the rayon count.
                    for (qint64 other : rayonOrder) {
                        if (rayonIndex[other].parentId == id) {
                            rayon.has_children = true;
                            break;
                        }
                    }
                    r.append(rayon);
                }
                r.append(InventoryRayon::sansRayon(counts.value(0, 0)));
                // The products are kept so each rayon's articles are derived on demand by
                // fallbackArticlesForRayon, as no per-rayon map is built on this path.
                for (qint64 pid : productOrder)
                    p.append(productIndex[pid]);
            }
        }
        // With no catalogue from the order, every articles-list page is read and filed by rayon,
        // and those counts go to the rayon-list reader.
        if (r.isEmpty()) {
            auto articlesPending = loadArticlesListFallbackAllPages();
            const QList<InventoryArticle> all = co_await std::move(articlesPending);
            if (!self)
                co_return false;
            if (!all.isEmpty()) {
                QHash<qint64, qint64> counts;
                for (const InventoryArticle &a : all) {
                    m[articlesStateFiling(a)].append(a);
                    counts[articlesStateFiling(a)] += 1;
                }
                auto rayonsPending = loadRayonsListFallbackAllPages(counts);
                r = co_await std::move(rayonsPending);
                if (!self)
                    co_return false;
            }
        }
        // The source fails only when neither rayons nor products were found; any exception, a
        // closed client included, also gives false.
        if (r.isEmpty() && p.isEmpty())
            co_return false;
        co_return applyFallbackCatalog(ticket, r, m, p, photo);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QList<InventoryArticle>> InventoryArticlesSiteTabState::loadArticlesListFallbackAllPages()
{
    QList<InventoryArticle> all;
    // maxPages bounds how many pages are read.
    auto pages = readInventoryListPages(m_client, this, u"ajax_articles_list.php"_s, articlesStatePageQuery,
                                        u"Erreur chargement articles"_s, maxPages, [&all](const QJsonObject &reply) {
                                            all.append(parseArticlesFromListHtml(
                                                qvtTextForm(reply.value("html"_L1)).trimmed()));
                                        });
    co_await std::move(pages); // touches no member after
    co_return all;
}

QCoro::Task<QList<InventoryRayon>> InventoryArticlesSiteTabState::loadRayonsListFallbackAllPages(
    QHash<qint64, qint64> counts)
{
    QList<qint64> order;
    QHash<qint64, InventoryRayon> byId;
    auto take = [&](const QJsonObject &reply) {
        QList<InventoryRayon> pageRayons;
        const QJsonValue list = reply.value("rayons"_L1);
        if (list.isArray()) {
            // Rayons from a JSON page get their article count from the counts passed in, keyed by
            // id; a page without a "rayons" array is parsed from its HTML with the same counts.
            for (QJsonObject map : qvtMapList(list)) {
                map.insert("articles_count"_L1, counts.value(qvtInt(map.value("id"_L1)), 0));
                pageRayons.append(InventoryRayon::fromMap(map));
            }
        } else {
            pageRayons = parseRayonsFromListHtml(qvtTextForm(reply.value("html"_L1)).trimmed(), counts);
        }
        for (const InventoryRayon &rayon : pageRayons) {
            // An id repeated across pages keeps its first position and its last data.
            if (!byId.contains(rayon.id))
                order.append(rayon.id);
            byId.insert(rayon.id, rayon);
        }
    };
    auto pages = readInventoryListPages(m_client, this, u"ajax_rayons_list.php"_s, articlesStatePageQuery,
                                        u"Erreur chargement rayons"_s, maxPages, take);
    co_await std::move(pages); // touches no member after
    QList<InventoryRayon> out;
    for (qint64 id : order)
        out.append(byId.value(id));
    out.append(InventoryRayon::sansRayon(counts.value(0, 0)));
    co_return out;
}

QCoro::Task<> InventoryArticlesSiteTabState::loadArticlesListPage(int page, bool preserveRows, bool silent)
{
    QPointer self(this);
    // A page below 1 becomes 1.
    const int p = page > 0 ? page : 1;
    // The list has its own ticket, apart from the rayon loads, so only a newer list load
    // supersedes this one.
    const int ticket = ++m_listTicket;
    if (!silent) {
        listLoading = true;
        // A non-silent load empties the rows unless asked to preserve them, and listRowsCleared
        // records whether it did.
        listRowsCleared = !preserveRows;
        listError.clear();
        if (!preserveRows)
            listRows.clear();
        Q_EMIT changed();
    }
    auto pending = inventoryOutcome(readInventoryAjax(m_client, u"ajax_articles_list.php"_s, articlesStatePageQuery(p),
                                                   u"Erreur chargement liste articles"_s));
    const InventoryOutcome<QJsonObject> got = co_await std::move(pending);
    if (!self || ticket != m_listTicket)
        co_return; // gone, closed or superseded
    // A silent failure keeps the rows and adds no error, unless an error is already shown, which
    // the new failure then replaces.
    if (silent && !got.value && listError.isEmpty())
        co_return; // the rows shown stay
    if (silent && (listDragRayonId || rayonHoverTargetId || savingArticleOrder || savingRayonOrder))
        co_return; // a drag began meanwhile: its rows are not replaced under it
    // All three loading flags clear here, so a list load also ends a rayon or article loading
    // state.
    listLoading = false;
    loading = false;
    articlesLoading = false;
    if (!got.value) {
        listError = got.failure;
        Q_EMIT changed();
        co_return;
    }
    const QString html = qvtString(got.value->value("html"_L1));
    const QList<InventoryArticle> rows = parseArticlesFromListHtml(html);
    // Names merge in layers: those already known, overridden by names parsed from this page, then
    // rayons of currentRayons() for ids still missing (a negative id maps to 0), then a generated
    // name for each filing of this page's rows that still has none.
    QMap<qint64, QString> names = listRayonNames;
    const QMap<qint64, QString> read = parseRayonNamesFromArticlesListHtml(html);
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        names.insert(it.key(), it.value());
    for (const InventoryRayon &r : currentRayons()) {
        const qint64 id = r.id < 0 ? 0 : r.id;
        if (!names.contains(id))
            names.insert(id, r.nom);
    }
    for (const InventoryArticle &a : rows) {
        const qint64 id = articlesStateFiling(a);
        if (!names.contains(id))
            names.insert(id, articlesStateRayonName(id));
    }
    listRows = rows;
    listRayonNames = names;
    // The page number and page count are read from the reply, given p as the page asked for.
    const InventoryListPaging paging = inventoryListPaging(*got.value, p);
    listPage = paging.page;
    listTotalPages = paging.totalPages;
    listError.clear();
    error.clear();
    Q_EMIT changed();
}

QCoro::Task<> InventoryArticlesSiteTabState::refreshCurrentInventoryView()
{
    // Nothing refreshes while a rayon or list load is running.
    if (loading || listLoading)
        co_return;
    // The list view and an open rayon both take the article-mutation path; the rayon grid alone
    // reloads just its rayons.
    if (listView || mode == u"articles") {
        auto refresh = refreshAfterArticleMutation();
        co_await std::move(refresh);
        co_return;
    }
    auto reload = loadRayons();
    co_await std::move(reload);
}

QCoro::Task<> InventoryArticlesSiteTabState::refreshSilently()
{
    // A silent refresh is skipped during any load, with the article editor open, or at any stage
    // of a drag or an order save, so the state is not replaced under them.
    if (loading || listLoading || articleEditorOpen || draggingRayonId || articleHoverTargetId || rayonHoverTargetId
        || listDragRayonId || savingRayonOrder || savingArticleOrder || finishingRayonDrag || finishingArticleDrag
        || finishingListArticleDrag)
        co_return;
    QPointer self(this);
    auto reload = loadRayons(true);
    co_await std::move(reload);
    // The list view's page, unless the list was closed, a load or a drag
    // began meanwhile.
    if (!self || !listView || listLoading || articleEditorOpen || listDragRayonId || rayonHoverTargetId
        || savingArticleOrder || savingRayonOrder || finishingListArticleDrag)
        co_return;
    // The page shown reloads in place, clamped into 1 to the page count, e.g. page 4 of a list now
    // 3 pages long reloads page 3.
    auto page = loadArticlesListPage(std::clamp(listPage, 1, std::max(listTotalPages, 1)), true, true);
    co_await std::move(page);
}

void InventoryArticlesSiteTabState::openRayon(const InventoryRayon &rayon)
{
    // The selection changes and the old articles are dropped at once, with the loading flags
    // raised, before the articles are requested.
    selectedRayonId = rayon.id;
    selectedRayonName = rayon.nom;
    articles.clear();
    mode = u"articles"_s;
    loading = true;
    articlesLoading = true;
    error.clear();
    Q_EMIT changed();
    qvtLaunch(loadArticlesForSelected(), "catalogue articles");
}

void InventoryArticlesSiteTabState::backToRayons()
{
    // Nothing pending is cancelled; an article load still running sees the mode change and drops
    // its reply.
    mode = u"rayons"_s;
    selectedRayonId = 0;
    selectedRayonName.clear();
    loading = false;
    articlesLoading = false;
    error.clear();
    Q_EMIT changed();
}

// ---- drag reordering -----------------------------------------------------------------

bool InventoryArticlesSiteTabState::moveRayonLocally(qint64 draggedId, qint64 targetId)
{
    // Only two distinct positive ids can move.
    if (draggedId <= 0 || targetId <= 0 || draggedId == targetId)
        return false;
    qsizetype from = -1, to = -1;
    for (qsizetype i = 0; i < rayons.size(); ++i) {
        if (rayons[i].id == draggedId && from < 0)
            from = i;
        if (rayons[i].id == targetId && to < 0)
            to = i;
    }
    // The first occurrence of each id is used, and a rayon moves only among rayons of the same
    // parent.
    if (from < 0 || to < 0 || rayons[from].parent_id != rayons[to].parent_id)
        return false;
    QList<InventoryRayon> copy = rayons;
    // QList::move puts the dragged rayon at the target's index, e.g. [A, B, C] with A dropped on C
    // gives [B, C, A], and C dropped on A gives [C, A, B].
    copy.move(from, to);
    rayons = copy;
    return true;
}

bool InventoryArticlesSiteTabState::moveArticleLocally(qint64 draggedId, qint64 targetId)
{
    if (draggedId <= 0 || targetId <= 0 || draggedId == targetId)
        return false;
    qsizetype from = -1, to = -1;
    for (qsizetype i = 0; i < articles.size(); ++i) {
        if (articles[i].id == draggedId && from < 0)
            from = i;
        if (articles[i].id == targetId && to < 0)
            to = i;
    }
    // Articles move with no parent check.
    if (from < 0 || to < 0)
        return false;
    QList<InventoryArticle> copy = articles;
    copy.move(from, to);
    articles = copy;
    return true;
}

bool InventoryArticlesSiteTabState::startRayonDrag(qint64 id)
{
    // A new drag is refused while the previous order is still being saved.
    if (savingRayonOrder)
        return false;
    // The hover and changed flags reset, so a drag that ends without moving anything saves
    // nothing.
    draggingRayonId = id;
    rayonHoverTargetId.reset();
    rayonOrderChanged = false;
    Q_EMIT changed();
    return true;
}

bool InventoryArticlesSiteTabState::startArticleDrag(qint64 id)
{
    // No dragged article id is recorded; only the hover target and the changed flag follow the
    // drag.
    Q_UNUSED(id);
    if (savingArticleOrder)
        return false;
    articleHoverTargetId.reset();
    articleOrderChanged = false;
    Q_EMIT changed();
    return true;
}

bool InventoryArticlesSiteTabState::rayonDragEnter(qint64 draggedId, qint64 targetId)
{
    if (draggedId <= 0 || draggedId == targetId || savingRayonOrder)
        return false;
    // The hover target is recorded even when the move is refused, e.g. over a rayon of another
    // parent.
    if (moveRayonLocally(draggedId, targetId))
        rayonOrderChanged = true;
    rayonHoverTargetId = targetId;
    Q_EMIT changed();
    return true;
}

void InventoryArticlesSiteTabState::rayonDragMove(qint64 draggedId, qint64 targetId)
{
    // Moves over the current hover target are ignored, so the dragged rayon does not move again
    // each time the pointer moves there: after [A, B, C] became [B, C, A], a second A onto C would
    // give [B, A, C].
    if (draggedId <= 0 || draggedId == targetId || savingRayonOrder || rayonHoverTargetId == targetId)
        return;
    rayonDragEnter(draggedId, targetId);
}

void InventoryArticlesSiteTabState::rayonDragLeave(qint64 targetId)
{
    // Only leaving the current target clears it; a late leave from an earlier target is ignored.
    if (rayonHoverTargetId != targetId)
        return;
    rayonHoverTargetId.reset();
    Q_EMIT changed();
}

bool InventoryArticlesSiteTabState::articleDragEnter(qint64 draggedId, qint64 targetId)
{
    if (draggedId <= 0 || draggedId == targetId || savingArticleOrder)
        return false;
    if (moveArticleLocally(draggedId, targetId))
        articleOrderChanged = true;
    articleHoverTargetId = targetId;
    Q_EMIT changed();
    return true;
}

void InventoryArticlesSiteTabState::articleDragMove(qint64 draggedId, qint64 targetId)
{
    // Every move goes to enter, with no check against the current hover target.
    articleDragEnter(draggedId, targetId);
}

void InventoryArticlesSiteTabState::articleDragLeave(qint64 targetId)
{
    if (articleHoverTargetId != targetId)
        return;
    articleHoverTargetId.reset();
    Q_EMIT changed();
}

// Waits for a new order to be saved; a refusal is shown and what the
// server holds is read again (the rayons, or the shown rayon's articles).
QCoro::Task<bool> InventoryArticlesSiteTabState::settleReorder(QCoro::Task<> save, QString fallback, bool articlesOnly)
{
    QPointer self(this);
    auto settled = inventorySaveFailure(std::move(save), std::move(fallback));
    const std::optional<QString> failure = co_await std::move(settled);
    // With the state gone or the save done, the result is only whether it saved; a destroyed state
    // shows no notice.
    if (!self || !failure)
        co_return !failure;
    showReorderError(*failure);
    // After a refusal the server's order is read again: the open rayon's articles for an article
    // reorder, the rayon list otherwise.
    auto reload = articlesOnly ? loadArticlesForSelected() : loadRayons();
    co_await std::move(reload);
    co_return false;
}

QCoro::Task<> InventoryArticlesSiteTabState::finishRayonDrag()
{
    // finishingRayonDrag keeps a second finish from running while this one waits.
    if (finishingRayonDrag)
        co_return;
    finishingRayonDrag = true;
    QPointer self(this);
    std::optional<qint64> parent;
    // The dragged rayon's parent is read before the ids are cleared; when it is not found the drag
    // saves nothing.
    for (const InventoryRayon &r : rayons) {
        if (draggingRayonId && r.id == *draggingRayonId) {
            parent = r.parent_id;
            break;
        }
    }
    draggingRayonId.reset();
    rayonHoverTargetId.reset();
    Q_EMIT changed();
    if (!rayonOrderChanged || !parent) {
        finishingRayonDrag = false;
        co_return;
    }
    savingRayonOrder = true;
    Q_EMIT changed();
    QList<InventoryRayon> siblings;
    // Only the dragged rayon's siblings are saved, in their current local order, as a move never
    // leaves that parent.
    for (const InventoryRayon &r : rayons) {
        if (r.parent_id == *parent)
            siblings.append(r);
    }
    auto settled = settleReorder(persistRayonsOrder(siblings), u"Réorganisation des rayons impossible."_s, false);
    const bool saved = co_await std::move(settled);
    if (!self)
        co_return;
    // A refused save has already reloaded in settleReorder, so only a saved order in the list view
    // reloads here.
    if (saved && listView) {
        // The list regroups its rows by the stored order.
        auto reload = refreshAfterRayonMutation();
        co_await std::move(reload);
        if (!self)
            co_return;
    }
    // The flags clear only after the save and any reload, so refreshSilently and new drags stay
    // blocked until then.
    savingRayonOrder = false;
    rayonOrderChanged = false;
    finishingRayonDrag = false;
    Q_EMIT changed();
}

QCoro::Task<> InventoryArticlesSiteTabState::finishArticleDrag()
{
    if (finishingArticleDrag)
        co_return;
    finishingArticleDrag = true;
    QPointer self(this);
    // Whether the order changed is read before any await.
    const bool moved = articleOrderChanged;
    articleHoverTargetId.reset();
    Q_EMIT changed();
    if (!moved) {
        finishingArticleDrag = false;
        co_return;
    }
    savingArticleOrder = true;
    Q_EMIT changed();
    // The whole local article list is saved, for the rayon selected when persistArticlesOrder
    // runs.
    auto settled = settleReorder(persistArticlesOrder(articles), u"Réorganisation des articles impossible."_s, true);
    co_await std::move(settled);
    if (!self)
        co_return;
    savingArticleOrder = false;
    articleOrderChanged = false;
    finishingArticleDrag = false;
    Q_EMIT changed();
}

QCoro::Task<> InventoryArticlesSiteTabState::persistRayonsOrder(QList<InventoryRayon> siblings)
{
    auto save = saveInventoryRayonOrder(m_client, std::move(siblings));
    co_await std::move(save);
}

QCoro::Task<> InventoryArticlesSiteTabState::persistArticlesOrder(QList<InventoryArticle> list)
{
    auto save = saveInventoryArticleOrder(m_client, m_entreprise, selectedRayonId, std::move(list));
    co_await std::move(save);
}

void InventoryArticlesSiteTabState::showReorderError(const QString &text)
{
    // Notices go to the notice context while it exists, otherwise to this state.
    qvtShowNotice(m_noticeContext ? m_noticeContext.data() : static_cast<QObject *>(this), text);
}

// ---- article actions ------------------------------------------------------------------

QCoro::Task<bool> InventoryArticlesSiteTabState::articleAction(QString endpoint, qint64 id)
{
    QPointer self(this);
    // Each action posts the article or rayon id together with the establishment id.
    auto posted = postInventoryAjax(m_client, std::move(endpoint),
                                    {{u"id"_s, QString::number(id)}, {u"entreprise"_s, QString::number(m_entreprise)}});
    const std::optional<QString> failure = co_await std::move(posted);
    // A refusal is no success: its message shows and nothing reloads.
    if (failure && self)
        qvtShowNoticeFromSnackBar(m_noticeContext ? m_noticeContext.data() : static_cast<QObject *>(this), *failure);
    co_return !failure;
}

QCoro::Task<bool> InventoryArticlesSiteTabState::confirmedAction(QString message, QString title, QString endpoint,
                                                                 qint64 id)
{
    QPointer self(this);
    // Without a widget as notice context no dialog can open, so the action is refused with false.
    QWidget *context = dialogContext();
    if (!context)
        co_return false;
    auto asked = confirmInventoryDelete(context, message, title);
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed)
        co_return false;
    auto action = articleAction(std::move(endpoint), id);
    co_return co_await std::move(action);
}

QWidget *InventoryArticlesSiteTabState::dialogContext() const
{
    // qobject_cast gives null when the context is gone or is not a widget.
    return qobject_cast<QWidget *>(m_noticeContext.data());
}

QCoro::Task<> InventoryArticlesSiteTabState::duplicateArticle(InventoryArticle article)
{
    QPointer self(this);
    // A duplicate needs no confirmation and refreshes only when the server accepted it.
    auto action = articleAction(u"ajax_article_duplicate.php"_s, article.id);
    const bool done = co_await std::move(action);
    if (!self || !done)
        co_return;
    auto refresh = refreshAfterArticleMutation();
    co_await std::move(refresh);
}

QCoro::Task<> InventoryArticlesSiteTabState::deleteArticle(InventoryArticle article)
{
    QPointer self(this);
    // The article's name is quoted in the confirmation; a declined or refused deletion refreshes
    // nothing.
    auto action = confirmedAction(u"L’article \""_s + article.nom + u"\" sera supprimé."_s,
                                  u"Supprimer cet article ?"_s, u"ajax_article_delete.php"_s, article.id);
    const bool done = co_await std::move(action);
    if (!self || !done)
        co_return;
    auto refresh = refreshAfterArticleMutation();
    co_await std::move(refresh);
}

QCoro::Task<> InventoryArticlesSiteTabState::refreshAfterArticleMutation()
{
    QPointer self(this);
    // In the list view an article change reloads the rayons and the list page; otherwise the open
    // rayon's articles reload first, then the rayons.
    if (listView) {
        auto reload = refreshAfterRayonMutation();
        co_await std::move(reload);
        co_return;
    }
    auto articlesLoad = loadArticlesForSelected();
    co_await std::move(articlesLoad);
    if (!self)
        co_return;
    auto reload = loadRayons();
    co_await std::move(reload);
}

QCoro::Task<> InventoryArticlesSiteTabState::deleteRayon(InventoryRayon rayon)
{
    // A rayon the deletable rule refuses never reaches the confirmation.
    if (!inventoryRayonDeletable(rayon))
        co_return;
    QPointer self(this);
    auto action = confirmedAction(u"Le rayon \""_s + rayon.nom + u"\" sera supprimé."_s, u"Supprimer ce rayon ?"_s,
                                  u"ajax_rayon_delete.php"_s, rayon.id);
    const bool done = co_await std::move(action);
    if (!self || !done)
        co_return;
    // A deleted rayon that is open is left first, so the reload does not ask for its articles.
    if (mode == u"articles" && selectedRayonId == rayon.id)
        backToRayons();
    auto refresh = refreshAfterRayonMutation();
    co_await std::move(refresh);
}

QCoro::Task<> InventoryArticlesSiteTabState::refreshAfterRayonMutation()
{
    QPointer self(this);
    // Rayons reload first; the list page follows only while the list view is still open.
    auto reload = loadRayons();
    co_await std::move(reload);
    if (!self || !listView)
        co_return;
    // The page shown, within the pages the list has.
    auto page = loadArticlesListPage(std::clamp(listPage, 1, std::max(listTotalPages, 1)), true);
    co_await std::move(page);
}
