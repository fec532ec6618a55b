// The delivery map of the demo: the day's delivery orders not yet delivered,
// at their addresses around Lyon (some without a delivery point, found by
// the demo's geocoding), a pool of three drivers
// with their colours and one photo, live positions that move with the clock,
// and the assignment endpoint, which keeps drivers and delivery orders.
// Geocoding answers for the demo's addresses, map tiles drawn on the fly (a
// made-up town of shapes) and driving directions that bend
// between the points (QVT_MAP_HOST pointed here).

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The points the demo's geocoding knows (address as the page sends it).
struct DemoMapPlace
{
    const char *address;
    double lat;
    double lng;
};

const DemoMapPlace kDemoMapPlaces[] = {
    {"31 Rue Garibaldi, 69006 Lyon", 45.7690, 4.8520},
    {"27 Quai Saint-Antoine, 69002 Lyon", 45.7630, 4.8310},
    {"69007 Lyon", 45.7450, 4.8420},
};

struct DemoMapDriver
{
    qint64 id;
    const char *name;
    const char *color;
    const char *photo;
    double lat;
    double lng;
};

const DemoMapDriver kDemoMapDrivers[] = {
    {31, "Sofiane", "rose", "/demo-photos/cafe.png", 45.7600, 4.8400},
    {32, "éloïse", "bleu", "", 45.7560, 4.8380},
    {33, "", "violet", "", 0, 0}, // no position yet, no name: "Livreur 33"
};

// The drivers given to delivery orders, by order id (a driver, and the
// order's place in that driver's run).
struct DemoDeliveryMap
{
    QHash<qint64, std::pair<qint64, qint64>> assigned;
    bool seeded = false;
};

// A delivery order of the day as the map lists it: its reference, status,
// customer and address, the point when the address has a known one.
QJsonObject demoMapOrderJson(const QJsonObject &order)
{
    const QString street = order.value(u"adresse"_s).toString();
    const QString zip = order.value(u"zip"_s).toString();
    const QString city = order.value(u"city"_s).toString();
    double lat = 0, lng = 0;
    for (const DemoDeliveryAddress &a : demoDeliveryAddresses()) {
        if (a.street == street && a.zip == zip) {
            lat = a.lat;
            lng = a.lng;
        }
    }
    QJsonObject o{{u"order_id"_s, order.value(u"id"_s)},
                  {u"reference"_s, order.value(u"reference"_s)},
                  {u"status"_s, order.value(u"status_code"_s)},
                  {u"customer"_s, order.value(u"customer"_s)},
                  {u"phone"_s, order.value(u"phone"_s)},
                  {u"address"_s, street.isEmpty() ? QString() : QString(street + u", "_s + zip + u' ' + city)},
                  {u"delivery_lat"_s, lat},
                  {u"delivery_lng"_s, lng},
                  {u"assigned_driver_user_id"_s, 0},
                  {u"assigned_sort_index"_s, 0}};
    if (street.isEmpty()) {
        o.insert(u"zip"_s, zip);
        o.insert(u"city"_s, city);
    }
    return o;
}

void demoMapApplyDriver(QJsonObject &o, qint64 driver)
{
    o.insert(u"assigned_driver_user_id"_s, driver);
    o.insert(u"assigned_sort_index"_s, 0);
    QString name, color;
    for (const DemoMapDriver &d : kDemoMapDrivers) {
        if (d.id == driver) {
            name = QString::fromUtf8(d.name);
            color = QString::fromUtf8(d.color);
        }
    }
    o.insert(u"assigned_driver_name"_s, name);
    o.insert(u"assigned_driver_color"_s, color);
}

} // namespace

// The delivery orders of the day not yet delivered, oldest first.
QList<QJsonObject> demoMapDeliveries(DemoState &state)
{
    QList<QJsonObject> out;
    if (!state.orderList)
        return out;
    const QDateTime start = demoServiceStart(demoBusinessDay(QDateTime::currentDateTime()));
    const QList<QJsonObject> &orders = state.orderList();
    for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
        if (demoIsDeliveryToDo(*it) && demoParseSql(it->value(u"created_at"_s).toString()) >= start)
            out.append(*it);
    }
    return out;
}

void demoRegisterDeliveryMap(FakeBackend &server, DemoState &state)
{
    auto map = std::make_shared<DemoDeliveryMap>();
    DemoState *st = &state;
    // The orders of the map, each with its driver; at first the two oldest
    // deliveries go with the first driver and the next one with the second.
    const auto mapOrders = [map, st] {
        const QList<QJsonObject> deliveries = demoMapDeliveries(*st);
        if (!map->seeded && !deliveries.isEmpty()) {
            map->seeded = true;
            for (qsizetype i = 0; i < deliveries.size() && i < 3; ++i)
                map->assigned.insert(deliveries.at(i).value(u"id"_s).toInteger(), {i < 2 ? 31 : 32, i < 2 ? i + 1 : 1});
        }
        QList<QJsonObject> out;
        for (const QJsonObject &order : deliveries) {
            QJsonObject o = demoMapOrderJson(order);
            const auto it = map->assigned.constFind(order.value(u"id"_s).toInteger());
            if (it != map->assigned.constEnd() && it->first > 0) {
                demoMapApplyDriver(o, it->first);
                o.insert(u"assigned_sort_index"_s, it->second);
            }
            out.append(o);
        }
        return out;
    };
    server.onAjax("GET", u"ajax_livraison_carte_live.php"_s, [mapOrders](const FakeRequest &) {
        QJsonArray orders, live, pool;
        const QList<QJsonObject> listed = mapOrders();
        for (const QJsonObject &o : listed)
            orders.append(o);
        // The drivers move slowly around their start, with the clock.
        const double t = double(QDateTime::currentSecsSinceEpoch() % 3600) / 30.0;
        for (const DemoMapDriver &d : kDemoMapDrivers) {
            pool.append(QJsonObject{{u"driver_user_id"_s, d.id},
                                    {u"driver_name"_s, QString::fromUtf8(d.name)},
                                    {u"driver_photo_url"_s, QString::fromUtf8(d.photo)},
                                    {u"driver_color"_s, QString::fromUtf8(d.color)}});
            if (d.lat == 0)
                continue;
            qint64 orderId = 0;
            for (const QJsonObject &o : listed) {
                if (o.value(u"assigned_driver_user_id"_s).toInteger() == d.id) {
                    orderId = o.value(u"order_id"_s).toInteger();
                    break;
                }
            }
            const double phase = double(d.id);
            live.append(QJsonObject{{u"order_id"_s, orderId},
                                    {u"driver_user_id"_s, d.id},
                                    {u"driver_name"_s, QString::fromUtf8(d.name)},
                                    {u"driver_photo_url"_s, QString::fromUtf8(d.photo)},
                                    {u"driver_color"_s, QString::fromUtf8(d.color)},
                                    {u"lat"_s, d.lat + 0.003 * std::sin(t + phase)},
                                    {u"lng"_s, d.lng + 0.004 * std::cos(t + phase)},
                                    {u"age_seconds"_s, 4},
                                    {u"recorded_at"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)}});
        }
        return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                           {u"orders"_s, orders},
                                           {u"drivers"_s, live},
                                           {u"drivers_pool"_s, pool},
                                           {u"server_time"_s, QDateTime::currentDateTime().toString(Qt::ISODate)}});
    });
    server.onAjax("POST", u"ajax_livraison_assign_driver.php"_s, [map, mapOrders](const FakeRequest &request) {
        const qint64 driver = request.formValue(u"driver_user_id"_s).toLongLong();
        const QString ids = request.formValue(u"order_ids"_s);
        if (!ids.isEmpty()) {
            qint64 index = 1;
            for (const QString &id : ids.split(u',')) {
                auto it = map->assigned.find(id.toLongLong());
                if (it != map->assigned.end() && it->first == driver)
                    it->second = index++;
            }
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        }
        const qint64 orderId = request.formValue(u"order_id"_s).toLongLong();
        for (const QJsonObject &o : mapOrders()) {
            if (o.value(u"order_id"_s).toInteger() == orderId) {
                map->assigned.insert(orderId, {driver, 0});
                return FakeReply::json(QJsonObject{{u"ok"_s, true}});
            }
        }
        return refusal(u"Commande introuvable."_s, 404);
    });
    for (const DemoMapPlace &place : kDemoMapPlaces) {
        const QJsonObject reply{
            {u"features"_s, QJsonArray{QJsonObject{{u"center"_s, QJsonArray{place.lng, place.lat}}}}}};
        server.on("GET", u"/geocoding/v5/mapbox.places/"_s + QString::fromUtf8(place.address) + u".json"_s,
                  FakeReply::json(reply));
    }
}

namespace {

// A tile of a made-up town, drawn with shapes only (no font: the demo has no
// GUI application). Streets, avenues, parks and a river follow the map's own
// pixels, so that neighbouring tiles join up at every zoom.
QByteArray demoMapTile(int x, int y, bool dark)
{
    constexpr int size = 512;   // a 256 tile at @2x
    constexpr int block = 128;  // a street every block
    constexpr int avenue = 1024; // an avenue every eight blocks
    constexpr int riverEvery = 4096;
    const QColor land = dark ? QColor(0x1B, 0x24, 0x33) : QColor(0xEE, 0xF1, 0xF4);
    const QColor street = dark ? QColor(0x2C, 0x3A, 0x50) : QColor(0xFF, 0xFF, 0xFF);
    const QColor main = dark ? QColor(0x3A, 0x4B, 0x66) : QColor(0xF7, 0xDF, 0xA8);
    const QColor park = dark ? QColor(0x1F, 0x3A, 0x2E) : QColor(0xD4, 0xEC, 0xD0);
    const QColor water = dark ? QColor(0x16, 0x33, 0x52) : QColor(0xAA, 0xD3, 0xF0);
    const qint64 left = qint64(x) * size;
    const qint64 top = qint64(y) * size;

    QImage image(size, size, QImage::Format_RGB32);
    image.fill(land);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Parks: one block in eleven, chosen by the block's place.
    p.setPen(Qt::NoPen);
    p.setBrush(park);
    for (qint64 bx = left / block; bx * block < left + size; ++bx) {
        for (qint64 by = top / block; by * block < top + size; ++by) {
            const quint64 h = quint64(bx) * 0x9E3779B97F4A7C15ULL ^ quint64(by) * 0xC2B2AE3D27D4EB4FULL;
            if ((h >> 29) % 11 == 0)
                p.drawRoundedRect(QRectF(bx * block - left + 10, by * block - top + 10, block - 20, block - 20), 8, 8);
        }
    }
    // Streets, then avenues over them.
    for (const bool major : {false, true}) {
        const int every = major ? avenue : block;
        const qint64 shift = major ? avenue / 2 : 0;
        p.setPen(QPen(major ? main : street, major ? 14 : 6, Qt::SolidLine, Qt::FlatCap));
        for (qint64 g = ((left - shift) / every) * every + shift; g <= left + size; g += every)
            p.drawLine(QPointF(g - left, 0), QPointF(g - left, size));
        for (qint64 g = ((top - shift) / every) * every + shift; g <= top + size; g += every)
            p.drawLine(QPointF(0, g - top), QPointF(size, g - top));
    }
    // A river winding across, once every riverEvery pixels down the map.
    p.setPen(QPen(water, 36, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (qint64 band = top / riverEvery - 1; band <= (top + size) / riverEvery + 1; ++band) {
        QPainterPath river;
        for (int px = -16; px <= size + 16; px += 8) {
            const double gx = double(left + px);
            const double gy = double(band * riverEvery + riverEvery / 2) + 260 * std::sin(gx / 700.0)
                              + 90 * std::sin(gx / 230.0);
            const QPointF at(px, gy - double(top));
            if (px == -16)
                river.moveTo(at);
            else
                river.lineTo(at);
        }
        if (river.boundingRect().adjusted(-40, -40, 40, 40).intersects(QRectF(0, 0, size, size)))
            p.drawPath(river);
    }
    p.end();
    return demoPng(image);
}

} // namespace

std::optional<FakeReply> demoDeliveryMapService(const FakeRequest &request)
{
    // /styles/v1/mapbox/<style>/tiles/256/<z>/<x>/<y>@2x
    const QString styles = u"/styles/v1/mapbox/"_s;
    if (request.path.startsWith(styles)) {
        const QStringList parts = request.path.mid(styles.size()).split(u'/');
        if (parts.size() != 6 || parts.at(1) != u"tiles"_s)
            return std::nullopt;
        const QString y = QString(parts.at(5)).remove(u"@2x"_s);
        return FakeReply::text(demoMapTile(parts.at(4).toInt(), y.toInt(),
                                           parts.at(0).contains(u"night"_s)),
                               200, "image/png")
            .withHeader("cache-control", "max-age=86400");
    }
    const QString driving = u"/directions/v5/mapbox/driving/"_s;
    if (request.path.startsWith(driving)) {
        QList<QPointF> stops;
        for (const QString &stop : request.path.mid(driving.size()).split(u';')) {
            const QStringList pair = stop.split(u',');
            if (pair.size() == 2)
                stops.append({pair.at(0).toDouble(), pair.at(1).toDouble()});
        }
        QJsonArray road;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            if (i > 0) // along one street, then the other
                road.append(QJsonArray{stops.at(i).x(), stops.at(i - 1).y()});
            road.append(QJsonArray{stops.at(i).x(), stops.at(i).y()});
        }
        return FakeReply::json(QJsonObject{
            {u"routes"_s, QJsonArray{QJsonObject{{u"geometry"_s, QJsonObject{{u"coordinates"_s, road}}}}}}});
    }
    return std::nullopt;
}
