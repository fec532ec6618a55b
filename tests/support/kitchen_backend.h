#pragma once

// The kitchen endpoints on the fake backend, scriptable: the preparation feed
// (orders, zone, line ids, changes), one order, the order actions (status,
// zone completion, priority, prepared lines, preparation only, delay, platform
// cancellation, photos), the order print and the zone list. Actions change the order
// they name and answer it; a reply set in `scripted` for an endpoint is
// answered instead.

#include "fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

struct KitchenBackend
{
    explicit KitchenBackend(FakeBackend &server);

    FakeBackend &server;
    QList<QJsonObject> orders;
    QJsonObject lineIds;  // order id (text) -> array of line ids
    QJsonObject changes;  // order id (text) -> array of changes
    QList<QJsonObject> zones;
    qint64 nextZoneId = 1;
    // Members added to the reply of "/order_status.php" (e.g. print_on_preparation).
    QJsonObject statusExtra;
    // Endpoint ("/order_status.php") -> the reply it gives instead.
    QHash<QString, FakeReply> scripted;

    // The body of the last request to an endpoint.
    QJsonObject lastBody(const QString &endpoint) const;
    QJsonObject *find(qint64 id);
    static QJsonObject order(qint64 id, const QString &type = QStringLiteral("caisse"), int status = 2,
                             const QString &createdAt = QStringLiteral("2026-01-05 12:00:00"));
};
