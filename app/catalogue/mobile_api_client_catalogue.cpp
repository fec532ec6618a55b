#include "mobile_api_client_catalogue.h"

#include "catalogue/inventory_records.h"
#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"

#include <QDateTime>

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
