#pragma once

// How an article or a rayon shows on every catalogue screen: the address of
// its picture and the colour of an article's stock pill.

#include "catalogue/inventory_records.h"

#include <QColor>
#include <QString>

class QVTMobileApiClient;

// The stock colour of an article card's pill.
QColor inventoryStockColor(const InventoryArticle &article);
// The origin (scheme://host[:port]) of the client's base URL, else the
// configured web address (setting QVT_WEB_ORIGIN).
QString inventoryApiOrigin(const QVTMobileApiClient *client);
// The absolute address of a catalogue image under an origin.
QString inventoryResolveArticleImageUrl(const QString &path, const QString &origin);
