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

using namespace Qt::Literals::StringLiterals;

namespace {

QString catalogueNowMs()
{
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
    const QJsonValue success = reply.value("success"_L1);
    if (success.isBool() && !success.toBool())
        throw QVTApiException(qvtString(reply.value("message"_L1), u"Erreur inventaire."_s));
    co_return reply;
}

QCoro::Task<QList<QJsonObject>> fetchUberBrandProducts(QVTMobileApiClient &client, QString brandUuid)
{
    brandUuid = sanitizeUtf16(brandUuid).trimmed();
    if (brandUuid.isEmpty())
        co_return {};
    auto pending = client.requestAdminAjax(u"ajax_uber_brand_products.php"_s, u"GET"_s, {},
                                           {{u"brand_uuid"_s, brandUuid}});
    const QJsonObject reply = co_await std::move(pending);
    requireAjaxSuccess(reply, u"Chargement des produits Uber impossible."_s);
    co_return qvtMapList(reply.value("products"_L1));
}

QCoro::Task<> saveInventoryRayonOrder(QVTMobileApiClient *client, QList<InventoryRayon> rows)
{
    const QList<qint64> ids = inventoryRayonOrderIds(rows);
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
    for (const InventoryArticle &a : list) {
        if (a.id > 0)
            ids.append(a.id);
    }
    if (ids.size() < 2)
        co_return;
    const QJsonObject groups{{QString::number(rayonId < 0 ? 0 : rayonId), ids}};
    QueryItems form{{u"groups_json"_s, QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact))},
                    {u"entreprise"_s, QString::number(entreprise)}};
    if (!client)
        throw qvtClientClosedFailure();
    auto pending = client->adminAjaxPost(u"ajax_article_reorder_by_rayon.php"_s, form);
    const QJsonObject reply = co_await std::move(pending);
    requireAjaxSuccess(reply, u"Impossible de sauvegarder les articles."_s);
}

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
