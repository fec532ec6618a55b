/*
 * Wraps the catalogue's reads and writes over the mobile API client as coroutines. Reads go
 * through the client's GET request or its admin AJAX calls, and each admin AJAX reply passes the
 * back office's success rule, so a refusal is raised as QVTApiException. The order savers post the
 * rayons' or one article group's ids in their new order, while inventorySaveFailure and
 * postInventoryAjax turn a failed write into a message instead of an exception. The paging helpers
 * keep page numbers within fixed bounds, and the readers check their client, and for multi-page
 * reads their owner, around each await.
 */
#include "mobile_api_client_catalogue.h"

#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_records.h"
#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString catalogueNowMs()
{
    // The current time in milliseconds, sent as "_ts" so that each request's URL differs from the
    // last.
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

QCoro::Task<QJsonObject> fetchInventoryCatalog(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, u"/inventory_catalog.php?_ts="_s + catalogueNowMs());
    const ApiCallResult result = co_await std::move(pending);
    co_return asMapStatic(result.data);
}

QCoro::Task<QJsonObject> fetchInventoryArticlesData(QVTMobileApiClient &client, QString mode, qint64 rayonId)
{
    // Mode is trimmed and lower-cased, so " Rayons" is accepted as "rayons"; any other word throws
    // before a request is sent. A negative rayon id is sent as 0, and the rayon id goes only with
    // "articles".
    mode = mode.trimmed().toLower();
    if (mode != u"rayons" && mode != u"articles")
        throw QVTApiException(u"Mode inventaire invalide."_s);
    const qint64 rayon = rayonId < 0 ? 0 : rayonId;
    const bool articles = mode == u"articles";

    QueryItems query{{u"mode"_s, mode}, {u"_ts"_s, catalogueNowMs()}};
    if (articles)
        query.append({u"rayon_id"_s, QString::number(rayon)});

    QPointer<QVTMobileApiClient> alive(&client);
    QJsonObject first;
    try {
        auto pending = client.request(u"GET"_s, u"/inventory_articles.php?"_s + qvtEncodeQuery(query));
        const ApiCallResult result = co_await std::move(pending);
        first = asMapStatic(result.data);
    } catch (...) {
        // Any failure of the first request, like an empty reply, falls through to the admin AJAX
        // grid data; the client is checked again first, since it may have closed during the await.
        first = {}; // the back office's copy answers instead
    }
    if (!first.isEmpty())
        co_return first;
    if (!alive)
        throw qvtClientClosedFailure();

    QueryItems copyQuery{{u"mode"_s, mode}};
    if (articles)
        copyQuery.append({u"rayon_id"_s, QString::number(rayon)});
    auto pending = client.adminAjaxGet(u"ajax_articles_grid_data.php"_s, copyQuery);
    const QJsonObject reply = co_await std::move(pending);
    // The same rule as requireAjaxSuccess, with this read's own fallback message.
    const QJsonValue success = reply.value("success"_L1);
    if (success.isBool() && !success.toBool())
        throw QVTApiException(qvtString(reply.value("message"_L1), u"Erreur inventaire."_s));
    co_return reply;
}

QCoro::Task<QList<QJsonObject>> fetchUberBrandItems(QVTMobileApiClient &client, QString endpoint, QString brandUuid,
                                                    QString listKey, QString failureText)
{
    brandUuid = sanitizeUtf16(brandUuid).trimmed();
    // A blank brand UUID returns an empty list without a request.
    if (brandUuid.isEmpty())
        co_return {};
    auto pending = client.requestAdminAjax(endpoint, u"GET"_s, {}, {{u"brand_uuid"_s, brandUuid}});
    const QJsonObject reply = co_await std::move(pending);
    requireAjaxSuccess(reply, failureText);
    co_return qvtMapList(reply.value(listKey));
}

QCoro::Task<QList<QJsonObject>> fetchUberBrandProducts(QVTMobileApiClient &client, QString brandUuid)
{
    return fetchUberBrandItems(client, u"ajax_uber_brand_products.php"_s, std::move(brandUuid), u"products"_s,
                               u"Chargement des produits Uber impossible."_s);
}

QCoro::Task<> saveInventoryRayonOrder(QVTMobileApiClient *client, QList<InventoryRayon> rows)
{
    const QList<qint64> ids = inventoryRayonOrderIds(rows);
    // Fewer than two ids leave no order to save, so nothing is sent. Ids go as indexed form keys
    // in order: ids 7 then 3 give ids[0]=7 and ids[1]=3.
    if (ids.size() < 2)
        co_return;
    QueryItems form;
    for (qsizetype i = 0; i < ids.size(); ++i)
        form.append({u"ids["_s + QString::number(i) + u"]"_s, QString::number(ids[i])});
    if (!client)
        throw qvtClientClosedFailure();
    auto pending = client->adminAjaxPost(u"ajax_rayon_reorder.php"_s, form);
    const QJsonObject reply = co_await std::move(pending);
    requireAjaxSuccess(reply, u"Impossible de sauvegarder les rayons."_s);
}

QCoro::Task<> saveInventoryArticleOrder(QVTMobileApiClient *client, qint64 entreprise, qint64 rayonId,
                                        QList<InventoryArticle> list)
{
    QJsonArray ids;
    // Only saved articles (id above 0) take part; a list with fewer than two of them sends
    // nothing.
    for (const InventoryArticle &a : list) {
        if (a.id > 0)
            ids.append(a.id);
    }
    if (ids.size() < 2)
        co_return;
    // One group keyed by the rayon id, a negative id becoming "0": rayon 5 with articles 12 then 9
    // sends {"5":[12,9]} as compact JSON.
    const QJsonObject groups{{QString::number(rayonId < 0 ? 0 : rayonId), ids}};
    QueryItems form{{u"groups_json"_s, QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact))},
                    {u"entreprise"_s, QString::number(entreprise)}};
    if (!client)
        throw qvtClientClosedFailure();
    auto pending = client->adminAjaxPost(u"ajax_article_reorder_by_rayon.php"_s, form);
    const QJsonObject reply = co_await std::move(pending);
    requireAjaxSuccess(reply, u"Impossible de sauvegarder les articles."_s);
}

// Awaits the save and turns its outcome into a value: none on success, the API message when it
// throws QVTApiException, the fallback for any other exception.
QCoro::Task<std::optional<QString>> inventorySaveFailure(QCoro::Task<> save, QString fallback)
{
    std::optional<QString> failure;
    try {
        co_await std::move(save);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = fallback;
    }
    co_return failure;
}

int inventoryTotalPages(const QJsonValue &value)
{
    // A missing total counts as 1, and any value is held between 1 and 100 pages.
    return int(std::clamp<qint64>(qvtInt(value, 1), 1, 100));
}

InventoryListPaging inventoryListPaging(const QJsonObject &reply, int asked)
{
    // A missing current page falls back to the page asked for; both numbers are held between 1 and
    // 1000, so a total of 0 gives 1.
    return {int(std::clamp<qint64>(qvtInt(reply.value("current_page"_L1), asked), 1, 1000)),
            int(std::clamp<qint64>(qvtInt(reply.value("total_pages"_L1), 1), 1, 1000))};
}

QCoro::Task<QJsonObject> readInventoryAjax(QPointer<QVTMobileApiClient> client, QString endpoint, QueryItems query,
                                           QString failureText)
{
    if (!client)
        throw qvtClientClosedFailure();
    auto pending = client->adminAjaxGet(std::move(endpoint), std::move(query));
    const QJsonObject reply = co_await std::move(pending);
    requireAjaxSuccess(reply, failureText);
    co_return reply;
}

QCoro::Task<> readInventoryListPages(QPointer<QVTMobileApiClient> client, QPointer<QObject> owner, QString endpoint,
                                     std::function<QueryItems(int page)> queryFor, QString failureText, int maxPages,
                                     std::function<void(const QJsonObject &reply)> take)
{
    int total = 1;
    // Stops at the total reported by the latest reply or at maxPages capped to 100, whichever is
    // lower: with maxPages 50 and a reported total of 3, pages 1 to 3 are read; a maxPages below 1
    // sends nothing.
    for (int page = 1; page <= total && page <= qMin(maxPages, 100); ++page) {
        if (!client)
            throw qvtClientClosedFailure();
        auto pending = client->adminAjaxGet(endpoint, queryFor(page));
        const QJsonObject reply = co_await std::move(pending);
        // A reply arriving after its owner is gone is neither checked nor handed on; the read ends
        // with the client's closed failure.
        if (!owner)
            throw qvtClientClosedFailure();
        requireAjaxSuccess(reply, failureText);
        // Each page goes to take before the total is read from it, so page 1 is always handed on
        // even when the total it reports is 1.
        take(reply);
        total = inventoryTotalPages(reply.value("total_pages"_L1));
    }
}

QCoro::Task<std::optional<QString>> postInventoryAjax(QPointer<QVTMobileApiClient> client, QString endpoint,
                                                      QueryItems form)
{
    std::optional<QString> failure;
    try {
        if (!client)
            throw qvtClientClosedFailure();
        auto pending = client->adminAjaxPost(std::move(endpoint), std::move(form));
        const QJsonObject reply = co_await std::move(pending);
        // A refusal is no success: its message is the outcome.
        requireAjaxSuccess(reply);
    } catch (const QVTApiException &e) {
        failure = e.message;
    }
    // None means the post succeeded; only QVTApiException becomes a message, so any other
    // exception still reaches the caller.
    co_return failure;
}
