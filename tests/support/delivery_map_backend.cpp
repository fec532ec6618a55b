/*
 * Fakes the delivery map's backend and the outside map service for tests. DeliveryMapBackend
 * registers two ajax routes on a shared FakeBackend and builds each reply from its public lists at
 * the moment a request arrives, so a test can change orders, drivers or pool between polls; a
 * reply put in `scripted` for an endpoint replaces the built one. FakeMapService answers every
 * request through a single fallback on its own server, trying everyReply, then tiles, driving
 * directions and geocoding by path prefix, and both classes read back what was asked from the
 * requests their server recorded.
 */
#include "delivery_map_backend.h"

#include <QBuffer>
#include <QImage>
#include <QPointF>

using namespace Qt::Literals::StringLiterals;

const QString DeliveryMapBackend::liveEndpoint = u"ajax_livraison_carte_live.php"_s;
const QString DeliveryMapBackend::assignEndpoint = u"ajax_livraison_assign_driver.php"_s;

DeliveryMapBackend::DeliveryMapBackend(FakeBackend &fake)
    : server(fake)
{
    // The snapshot is rebuilt on every poll from the current lists, so edits a test makes between
    // two polls show up in the next reply.
    server.onAjax("GET", liveEndpoint, [this](const FakeRequest &) {
        if (scripted.contains(liveEndpoint))
            return scripted.value(liveEndpoint);
        QJsonArray list, live, drivers;
        for (const QJsonObject &o : std::as_const(orders))
            list.append(o);
        for (const QJsonObject &d : std::as_const(this->drivers))
            live.append(d);
        for (const QJsonObject &d : std::as_const(pool))
            drivers.append(d);
        return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                           {u"orders"_s, list},
                                           {u"drivers"_s, live},
                                           {u"drivers_pool"_s, drivers},
                                           {u"server_time"_s, u"2026-01-05 12:00:00"_s}});
    });
    // Mirrors the assignment endpoint: a non-empty "order_ids" reorders a route, otherwise
    // "order_id" gets "driver_user_id" with sort index 0.
    server.onAjax("POST", assignEndpoint, [this](const FakeRequest &request) {
        if (scripted.contains(assignEndpoint))
            return scripted.value(assignEndpoint);
        const qint64 driver = request.formValue(u"driver_user_id"_s).toLongLong();
        const QString ids = request.formValue(u"order_ids"_s);
        if (!ids.isEmpty()) {
            // Indices start at 1 and only count orders found: "7,99,3" with no order 99 gives
            // order 7 index 1 and order 3 index 2. The driver field is not read in this branch.
            qint64 index = 1;
            for (const QString &id : ids.split(u',')) {
                if (QJsonObject *o = find(id.toLongLong()))
                    o->insert(u"assigned_sort_index"_s, index++);
            }
        } else if (QJsonObject *o = find(request.formValue(u"order_id"_s).toLongLong())) {
            o->insert(u"assigned_driver_user_id"_s, driver);
            o->insert(u"assigned_sort_index"_s, 0);
        }
        return FakeReply::json(QJsonObject{{u"ok"_s, true}});
    });
}

QList<FakeRequest> DeliveryMapBackend::liveRequests() const
{
    QList<FakeRequest> out;
    // Every ajax endpoint shares one path, so requests are told apart by their "f" query value.
    for (const FakeRequest &r : server.requestsTo(u"/admin/ajax.php"_s)) {
        if (r.queryValue(u"f"_s) == liveEndpoint)
            out.append(r);
    }
    return out;
}

QList<QList<QPair<QString, QString>>> DeliveryMapBackend::assignForms() const
{
    QList<QList<QPair<QString, QString>>> out;
    for (const FakeRequest &r : server.requestsTo(u"/admin/ajax.php"_s)) {
        if (r.queryValue(u"f"_s) == assignEndpoint)
            out.append(r.form());
    }
    return out;
}

// The pointer is into `orders` and is only good until that list is next changed.
QJsonObject *DeliveryMapBackend::find(qint64 id)
{
    for (QJsonObject &o : orders) {
        if (o.value(u"order_id"_s).toInteger() == id)
            return &o;
    }
    return nullptr;
}

QJsonObject DeliveryMapBackend::order(qint64 id, const QString &reference, double lat, double lng, qint64 driver,
                                      qint64 sortIndex, const QString &address)
{
    return QJsonObject{{u"order_id"_s, id},
                       {u"reference"_s, reference},
                       {u"customer"_s, QString(u"Client "_s + reference)},
                       {u"address"_s, address},
                       {u"delivery_lat"_s, lat},
                       {u"delivery_lng"_s, lng},
                       {u"assigned_driver_user_id"_s, driver},
                       {u"assigned_sort_index"_s, sortIndex}};
}

QJsonObject DeliveryMapBackend::poolDriver(qint64 id, const QString &name, const QString &color)
{
    return QJsonObject{{u"driver_user_id"_s, id}, {u"driver_name"_s, name}, {u"driver_color"_s, color}};
}

QJsonObject DeliveryMapBackend::live(qint64 driver, qint64 orderId, double lat, double lng, qint64 age)
{
    return QJsonObject{{u"driver_user_id"_s, driver}, {u"order_id"_s, orderId}, {u"lat"_s, lat},
                       {u"lng"_s, lng},           {u"age_seconds"_s, age}};
}

FakeMapService::FakeMapService()
{
    // Order matters: everyReply overrides everything, then the path prefix picks tiles, directions
    // or geocoding, and anything else gets an empty feature list.
    server.setFallback([this](const FakeRequest &request) {
        if (everyReply)
            return *everyReply;
        if (request.path.startsWith(u"/styles/v1/mapbox/"_s))
            return tileReply ? *tileReply : FakeReply::text(tilePng(), 200, "image/png");
        const QString driving = u"/directions/v5/mapbox/driving/"_s;
        if (request.path.startsWith(driving)) {
            if (directionsReply)
                return *directionsReply;
            // The points asked, with a bend half-way between each two.
            QJsonArray road;
            QList<QPointF> stops;
            // The path ends in "lng,lat;lng,lat;…"; a stop that does not split into exactly two
            // parts is skipped.
            for (const QString &stop : request.path.mid(driving.size()).split(u';')) {
                const QStringList pair = stop.split(u',');
                if (pair.size() == 2)
                    stops.append({pair.at(0).toDouble(), pair.at(1).toDouble()});
            }
            for (qsizetype i = 0; i < stops.size(); ++i) {
                // The bend takes the next stop's x and the previous stop's y: stops (0,0) and
                // (2,3) give the road [0,0], [2,0], [2,3].
                if (i > 0) {
                    const QPointF a = stops.at(i - 1), b = stops.at(i);
                    road.append(QJsonArray{b.x(), a.y()});
                }
                road.append(QJsonArray{stops.at(i).x(), stops.at(i).y()});
            }
            return FakeReply::json(QJsonObject{
                {u"routes"_s, QJsonArray{QJsonObject{{u"geometry"_s, QJsonObject{{u"coordinates"_s, road}}}}}}});
        }
        const QString prefix = u"/geocoding/v5/mapbox.places/"_s;
        if (request.path.startsWith(prefix) && request.path.endsWith(u".json"_s)) {
            // The recorded path is already percent-decoded, so the key is the plain address with
            // ".json" (five characters) cut off.
            const QString address = request.path.mid(prefix.size()).chopped(5);
            if (geocoding.contains(address))
                return geocoding.value(address);
        }
        return FakeReply::json(QJsonObject{{u"features"_s, QJsonArray()}});
    });
}

QList<FakeRequest> FakeMapService::tileRequests() const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : server.requests()) {
        if (r.path.startsWith(u"/styles/v1/mapbox/"_s))
            out.append(r);
    }
    return out;
}

QList<FakeRequest> FakeMapService::directionsRequests() const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : server.requests()) {
        if (r.path.startsWith(u"/directions/v5/mapbox/driving/"_s))
            out.append(r);
    }
    return out;
}

QByteArray FakeMapService::tilePng(const QColor &color)
{
    // 512 by 512 matches the tile size the header promises, filled with one colour and encoded in
    // memory rather than on disk.
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList FakeMapService::geocodedAddresses() const
{
    QStringList out;
    const QString prefix = u"/geocoding/v5/mapbox.places/"_s;
    for (const FakeRequest &r : server.requests()) {
        if (r.path.startsWith(prefix))
            out.append(r.path.mid(prefix.size()).chopped(5));
    }
    return out;
}

// The centre is written as [lng, lat], longitude first, matching the argument order.
FakeReply FakeMapService::point(double lng, double lat)
{
    return FakeReply::json(
        QJsonObject{{u"features"_s, QJsonArray{QJsonObject{{u"center"_s, QJsonArray{lng, lat}}}}}});
}
