#pragma once

// The catalogue reads of the mobile API: the whole catalogue, and the grid
// data of the rayons or of one rayon's articles with its back-office copy;
// and the back office's saves of a new rayon or article order.

#include "catalogue/inventory_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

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
