#pragma once

// The catalogue reads of the mobile API: the whole catalogue, and the grid
// data of the rayons or of one rayon's articles with its back-office copy;
// the back office's saves of a new rayon or article order; and the one form
// of the catalogue screens' back-office reads and writes (a page, all pages
// of a list, a posted form) with their outcome as text.

#include "catalogue/inventory_records.h"
#include "client/api_exception.h"
#include "client/http_text.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QVTMobileApiClient;

// GET /inventory_catalog.php?_ts=…: the reply as a map ({} for anything else).
QCoro::Task<QJsonObject> fetchInventoryCatalog(QVTMobileApiClient &client);

// GET /inventory_articles.php?mode=…&_ts=…[&rayon_id=…]; the mode is trimmed
// and lower-cased, "rayons" or "articles" ("Mode inventaire invalide."
// otherwise, before any request); a negative rayon id is 0. Any failure or an
// empty reply asks the back office's copy "ajax_articles_grid_data.php"
// (mode[, rayon_id]); its "success" false throws its message or
// "Erreur inventaire.".
QCoro::Task<QJsonObject> fetchInventoryArticlesData(QVTMobileApiClient &client, QString mode, qint64 rayonId = 0);

// GET <endpoint>?brand_uuid=…: the items of a marketplace brand listed under
// listKey (maps); "success" false throws its message or failureText; a blank
// uuid asks nothing.
QCoro::Task<QList<QJsonObject>> fetchUberBrandItems(QVTMobileApiClient &client, QString endpoint, QString brandUuid,
                                                    QString listKey, QString failureText);

// GET ajax_uber_brand_products.php?brand_uuid=…: the brand's products (maps);
// "success" false throws its message or "Chargement des produits Uber
// impossible."; a blank uuid asks nothing.
QCoro::Task<QList<QJsonObject>> fetchUberBrandProducts(QVTMobileApiClient &client, QString brandUuid);

// POST ajax_rayon_reorder.php: ids[0..n-1], the real rayons of rows in their
// order; nothing is sent for fewer than two. "success" false throws its
// message or "Impossible de sauvegarder les rayons."; a closed client (null)
// throws the closed-client failure.
QCoro::Task<> saveInventoryRayonOrder(QVTMobileApiClient *client, QList<InventoryRayon> rows);

// POST ajax_article_reorder_by_rayon.php: groups_json {"<rayon>": [ids]} (a
// negative rayon is 0, ids above 0 in their order) and the entreprise;
// nothing is sent for fewer than two ids. "success" false throws its message
// or "Impossible de sauvegarder les articles."; a closed client (null) throws
// the closed-client failure.
QCoro::Task<> saveInventoryArticleOrder(QVTMobileApiClient *client, qint64 entreprise, qint64 rayonId,
                                        QList<InventoryArticle> list);

// Awaits a save: nothing when it went through, else its failure as text
// (the server's message, or the fallback for any other fault).
QCoro::Task<std::optional<QString>> inventorySaveFailure(QCoro::Task<> save, QString fallback);

// A "total_pages" member: a whole number, a real truncated or a text; 1 when
// unreadable; within 1..100.
int inventoryTotalPages(const QJsonValue &value);

// The page a list reply says it shows (the one asked when unreadable) and
// its page count, each within 1..1000.
struct InventoryListPaging
{
    int page = 1;
    int totalPages = 1;
};
InventoryListPaging inventoryListPaging(const QJsonObject &reply, int asked);

// GET of a back-office page: its reply once the success rule let it through
// (failureText when "success" false has no message); a closed client (null)
// throws the closed-client failure.
QCoro::Task<QJsonObject> readInventoryAjax(QPointer<QVTMobileApiClient> client, QString endpoint, QueryItems query,
                                           QString failureText);

// Reads pages 1, 2, … of a back-office list (the query of each page from
// queryFor) while its replies' "total_pages" ask for more, at most maxPages
// and 100; each reply goes to take. A closed client, or an owner gone
// between two pages, throws the closed-client failure; any failure ends the
// reading with it.
QCoro::Task<> readInventoryListPages(QPointer<QVTMobileApiClient> client, QPointer<QObject> owner, QString endpoint,
                                     std::function<QueryItems(int page)> queryFor, QString failureText, int maxPages,
                                     std::function<void(const QJsonObject &reply)> take);

// POST of a form to a back-office page: nothing when it went through, else
// the refusal's message ("Erreur serveur" without one) or the failure's; a
// closed client (null) is the closed-client failure.
QCoro::Task<std::optional<QString>> postInventoryAjax(QPointer<QVTMobileApiClient> client, QString endpoint,
                                                      QueryItems form);

// What a read came to: its value, or the failure's text.
template<typename T>
struct InventoryOutcome
{
    std::optional<T> value;
    QString failure;
};

// Awaits a read: its value, or the text of what it threw (the server's
// message, or the fault's own words).
template<typename T>
QCoro::Task<InventoryOutcome<T>> inventoryOutcome(QCoro::Task<T> read)
{
    InventoryOutcome<T> out;
    try {
        out.value = co_await std::move(read);
    } catch (const QVTApiException &e) {
        out.failure = e.message;
    } catch (const std::exception &e) {
        out.failure = QString::fromUtf8(e.what());
    }
    co_return out;
}
