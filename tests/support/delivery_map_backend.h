#pragma once

// The delivery map on the fake backend, scriptable: the live snapshot
// (orders, live positions, driver pool) and the assignment endpoint, which
// stores a driver or a delivery order as the real one does. A reply set in
// `scripted` for an endpoint is answered instead. Beside it, a fake of the
// outside map service on a server of its own: geocoding answers per address,
// every request recorded.

#include "fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QColor>
#include <QJsonObject>
#include <QList>

#include <optional>

struct DeliveryMapBackend
{
    explicit DeliveryMapBackend(FakeBackend &server);

    FakeBackend &server;
    QList<QJsonObject> orders;
    QList<QJsonObject> drivers; // live positions
    QList<QJsonObject> pool;
    // Endpoint ("ajax_livraison_carte_live.php") -> the reply it gives instead.
    QHash<QString, FakeReply> scripted;

    QList<FakeRequest> liveRequests() const;
    // The forms posted to the assignment endpoint, in order.
    QList<QList<QPair<QString, QString>>> assignForms() const;
    QJsonObject *find(qint64 id);

    static const QString liveEndpoint;
    static const QString assignEndpoint;
    static QJsonObject order(qint64 id, const QString &reference, double lat = 0, double lng = 0,
                             qint64 driver = 0, qint64 sortIndex = 0, const QString &address = QString());
    static QJsonObject poolDriver(qint64 id, const QString &name, const QString &color = QString());
    static QJsonObject live(qint64 driver, qint64 orderId, double lat, double lng, qint64 age = 10);
};

// The outside map service: geocoding answers by address (others: an empty
// feature list), tiles (a plain picture of 512 px unless `tileReply` is
// set), driving directions (by default a road that bends between the points
// asked; `directionsReply` replaces it), or a reply given for every request.
struct FakeMapService
{
    FakeMapService();

    FakeBackend server;
    QHash<QString, FakeReply> geocoding; // address -> reply
    std::optional<FakeReply> everyReply;
    std::optional<FakeReply> tileReply;
    std::optional<FakeReply> directionsReply;
    QList<FakeRequest> tileRequests() const;
    QList<FakeRequest> directionsRequests() const;
    // A PNG of a tile's size in one colour.
    static QByteArray tilePng(const QColor &color = QColor(0xDD, 0xE6, 0xEE));
    // The decoded addresses asked, in order.
    QStringList geocodedAddresses() const;
    static FakeReply point(double lng, double lat);
};
