#pragma once

// The catalogue reads of the mobile API: the whole catalogue, and the grid
// data of the rayons or of one rayon's articles with its back-office copy.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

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
