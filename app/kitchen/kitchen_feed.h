#pragma once

// Readers of the kitchen preparation feed ("/prepare.php") and the delivery
// list ("/livraison.php"), both into the one orders result.

#include "client/orders_result.h"

class QVTReplyDocument;

#include <QDateTime>
#include <QJsonObject>

// One change of the feed: "action" "remove" marks a removed line; the change
// shows until now + "remaining_ms"; its line is the change's "item" with the
// change's "product_id" and its options reduced to their labels.
PreparationLineChange qvtPreparationLineChangeFromJson(const QJsonObject &json, const QDateTime &now);

// The kitchen feed: orders, bounds, service start, thresholds, empty
// statistics, the zone, and per order its line ids and its changes.
QVTOrdersResult qvtPreparationOrdersFromApiJson(const QJsonObject &json,
                                                const QDateTime &now = QDateTime::currentDateTime());
// The same from a reply parsed by the fast reader.
QVTOrdersResult qvtPreparationOrdersFromDocument(const QVTReplyDocument &document, const QDateTime &now);
// The delivery list: orders, bounds, service start, thresholds, empty
// statistics, zone 0, no per-order maps.
QVTOrdersResult qvtDeliveryOrdersFromApiJson(const QJsonObject &json);
