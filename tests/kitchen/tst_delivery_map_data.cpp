// The delivery map's data: the snapshot records, the snapshot request, the
// completion of missing points (known points, the address cache, geocoding
// against a fake map service), the live driver rules, the refresh failures
// and the page's own realtime loop.

#include "delivery_map_backend.h"
#include "kitchen/delivery_map_service.h"
#include "kitchen/delivery_map_tab.h"
#include "kitchen/mobile_api_client_delivery_map.h"
#include "platform/task_launch.h"

#include <QCoro/QCoroTimer>
#include "kitchen_fixture.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a minimal order whose reference is its id. The coordinates default to zero, and the
// records test shows that a zero coordinate leaves an order without a point.
QVTDeliveryMapOrder mapDataOrder(qint64 id, const QString &address, double lat = 0, double lng = 0)
{
    QVTDeliveryMapOrder o;
    o.id = id;
    o.reference = QString::number(id);
    o.address = address;
    o.deliveryLat = lat;
    o.deliveryLng = lng;
    return o;
}

// Builds one live driver report. A driver id of 0 makes uniqueLiveDrivers key the report by its
// order instead, and a zero coordinate makes it ignored.
QVTDeliveryMapLiveDriver mapDataLive(qint64 driver, qint64 order, double lat, double lng, qint64 age)
{
    QVTDeliveryMapLiveDriver d;
    d.driverUserId = driver;
    d.orderId = order;
    d.lat = lat;
    d.lng = lng;
    d.ageSeconds = age;
    return d;
}

// Builds a one-event stream reply: an "event:" line with the type, a "data:" line holding compact
// JSON with the cursor, and the empty line that ends the event.
FakeReply mapDataEvent(const QString &type, const QString &cursor)
{
    return FakeReply::eventStream({"event: " + type.toUtf8(),
                                   "data: " + QJsonDocument(QJsonObject{{u"cursor"_s, cursor}}).toJson(QJsonDocument::Compact),
                                   ""});
}

} // namespace

// Exercises the delivery map's records, requests, geocoding, live driver rules, refresh and events
// loop against the fixture's fake backend and a fake map service; init and cleanup rebuild
// everything around each test function.
class TestDeliveryMapData : public QObject
{
    Q_OBJECT

private:
    KitchenFixture f;
    // Serves the delivery map endpoints on the fixture's fake server and holds a reference to it,
    // so it must be destroyed before the fixture tears the server down.
    std::unique_ptr<DeliveryMapBackend> map;
    // Answers geocoding and direction requests; tests either map addresses to points or set one
    // reply for every request.
    std::unique_ptr<FakeMapService> service;

    // A state on the fixture's client, not started, with short limits.
    std::unique_ptr<DeliveryMapTabState> newState()
    {
        auto s = std::make_unique<DeliveryMapTabState>(f.client);
        // Short limits let the stalled and silent map replies fail within 300 ms instead of
        // holding a test.
        s->geocodeConnectLimit = 2s;
        s->geocodeResponseLimit = 300ms;
        return s;
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        // Comes after setUp because it needs the server that setUp creates.
        map = std::make_unique<DeliveryMapBackend>(*f.server);
        service = std::make_unique<FakeMapService>();
        // The service must listen before its origin is read on the next line.
        QVERIFY(service->server.listen());
        // Points the map host at the fake service; the token set next comes back as the
        // access_token query value in geocoding URLs.
        qputenv("QVT_MAP_HOST", service->server.origin().toUtf8());
        qputenv("QVT_MAP_TOKEN", "pk.secret-token");
        // The cache is reached through a static accessor, so it outlives each state and must be
        // emptied so one test's geocoded points do not satisfy another's.
        DeliveryMapTabState::addressCoordsCache().clear();
        // Short realtime timings keep the events loop fast; the one-hour ping period lies beyond
        // any test's run.
        f.client->realtimeSecond = 10ms;
        f.client->eventStreamMargin = 200ms;
        f.client->ordersPingPeriod = 1h;
    }

    void cleanup()
    {
        // Undoes init in reverse: the environment first, then the service and map backend, and the
        // fixture last because map refers to its server.
        qunsetenv("QVT_MAP_HOST");
        qunsetenv("QVT_MAP_TOKEN");
        service.reset();
        map.reset();
        f.tearDown();
    }

    // ---- records ----------------------------------------------------------------------

    void orderRecord_data()
    {
        // In each row the id may come from "order_id" or "id" and may be a string. The address
        // comes from a trimmed "address", or else zip plus city, with a "00000" zip dropped. An
        // order counts as located only when both coordinates are nonzero, and a latitude given as
        // a string is accepted.
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("located");
        QTest::newRow("zip and city") << qvtQuotedJson("{'id': 7, 'zip': '69003', 'city': 'Lyon'}") << qint64(7)
                                      << "69003 Lyon" << false;
        QTest::newRow("zero zip") << qvtQuotedJson("{'order_id': '8', 'zip': '00000', 'city': 'Lyon'}") << qint64(8)
                                  << "Lyon" << false;
        QTest::newRow("address wins") << qvtQuotedJson("{'order_id': 9, 'id': 3, 'address': ' 1 rue X ', 'zip': '69003'}")
                                      << qint64(9) << "1 rue X" << false;
        QTest::newRow("lng zero") << qvtQuotedJson("{'id': 4, 'delivery_lat': 48.85, 'delivery_lng': 0}") << qint64(4)
                                  << "" << false;
        QTest::newRow("located") << qvtQuotedJson("{'id': 5, 'delivery_lat': '48.85', 'delivery_lng': 2.35}")
                                 << qint64(5) << "" << true;
    }

    void orderRecord()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, id);
        QFETCH(QString, address);
        QFETCH(bool, located);
        const QVTDeliveryMapOrder o = QVTDeliveryMapOrder::fromApiJson(json);
        QCOMPARE(o.id, id);
        QCOMPARE(o.address, address);
        QCOMPARE(o.hasCoordinates(), located);
    }

    void copyWithKeepsTheRest()
    {
        QVTDeliveryMapOrder o = QVTDeliveryMapOrder::fromApiJson(
            qvtQuotedJson("{'id': 3, 'reference': 'A1', 'assigned_driver_user_id': 5, 'assigned_driver_name': 'Léa'}"));
        // Fields missing from the brace list keep the source's values, which the next checks prove
        // for the driver fields.
        const QVTDeliveryMapOrder moved = o.copyWith({.deliveryLat = 48.8, .deliveryLng = 2.3, .assignedSortIndex = 2});
        QCOMPARE(moved.deliveryLat, 48.8);
        QCOMPARE(moved.assignedSortIndex, qint64(2));
        QCOMPARE(moved.assignedDriverUserId, qint64(5));
        QCOMPARE(moved.assignedDriverName, u"Léa"_s);
        QCOMPARE(o.deliveryLat, 0.0); // the original is untouched
    }

    void snapshotLists()
    {
        // The snapshot tolerates bad shapes. "orders" given as an object gives no orders,
        // non-object entries in "drivers" and "drivers_pool" are skipped, names are trimmed, and a
        // pool entry takes its id from "id".
        const QVTDeliveryMapResult r = QVTDeliveryMapResult::fromApiJson(qvtQuotedJson(
            "{'orders': {'id': 1}, 'drivers': [1, {'driver_user_id': 4, 'lat': 48.1, 'lng': 2.1,"
            " 'driver_name': ' Léa ', 'driver_photo_url': 'p.png'}, 'x'],"
            " 'drivers_pool': [{'id': 12, 'driver_color': 'pink'}, null]}"));
        QVERIFY(r.orders.isEmpty());
        QCOMPARE(r.drivers.size(), 1);
        QCOMPARE(r.drivers.first().driverUserId, qint64(4));
        QCOMPARE(r.drivers.first().driverName, u"Léa"_s);
        QCOMPARE(r.drivers.first().driverPhotoUrl, u"p.png"_s);
        QCOMPARE(r.driversPool.size(), 1);
        QCOMPARE(r.driversPool.first().driverUserId, qint64(12));
        QCOMPARE(r.driversPool.first().driverColor, u"pink"_s);
        // An order record carries its own driver fields; the id "7" is parsed from a string.
        const QVTDeliveryMapOrder carried = QVTDeliveryMapOrder::fromApiJson(
            qvtQuotedJson("{'driver_user_id': '7', 'driver_name': 'Marc', 'driver_color': 'blue'}"));
        QCOMPARE(carried.driverUserId, qint64(7));
        QCOMPARE(carried.driverName, u"Marc"_s);
        QCOMPARE(carried.driverColor, u"blue"_s);
        // An empty object yields an empty snapshot rather than an error.
        QVERIFY(QVTDeliveryMapResult::fromApiJson({}).orders.isEmpty());
    }

    void snapshotRequest()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A1"_s, 48.85, 2.35)};
        const auto r = await(fetchDeliveryMapLive(*f.client));
        QVERIFY(r.ok());
        QCOMPARE(r.value->orders.size(), 1);
        // Exactly one GET goes out. Its query starts with "f" and then "_ts", "_ts" must parse as
        // digits above the fixed bound, and "entreprise" carries the 42 that setUp gave the
        // client.
        const QList<FakeRequest> sent = map->liveRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("GET"));
        QCOMPARE(sent.first().query.at(0).first, u"f"_s);
        QCOMPARE(sent.first().query.at(1).first, u"_ts"_s);
        bool digits = false;
        QVERIFY(sent.first().queryValue(u"_ts"_s).toLongLong(&digits) > 1700000000000LL && digits);
        QCOMPARE(sent.first().queryValue(u"entreprise"_s), u"42"_s);
    }

    void assignmentRequests_data()
    {
        // Reorder drops ids of zero or below and keeps the rest in order, so 3, 0, 7, -2, 1 posts
        // "3,7,1". Assign accepts driver 0 as unassigning but rejects order 0 and a negative
        // driver. Reorder rejects driver 0 and a list that filters down to nothing.
        QTest::addColumn<int>("which"); // 0 assign, 1 reorder
        QTest::addColumn<qint64>("driver");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("form");
        QTest::newRow("assign") << 0 << qint64(5) << QList<qint64>{9} << "" << "order_id=9&driver_user_id=5";
        QTest::newRow("unassign") << 0 << qint64(0) << QList<qint64>{9} << "" << "order_id=9&driver_user_id=0";
        QTest::newRow("bad order") << 0 << qint64(5) << QList<qint64>{0} << "Paramètres d’assignation invalides." << "";
        QTest::newRow("bad driver") << 0 << qint64(-1) << QList<qint64>{9} << "Paramètres d’assignation invalides." << "";
        QTest::newRow("reorder") << 1 << qint64(5) << QList<qint64>{3, 0, 7, -2, 1} << ""
                                 << "driver_user_id=5&order_ids=3,7,1";
        QTest::newRow("no driver") << 1 << qint64(0) << QList<qint64>{3} << "Livreur invalide." << "";
        QTest::newRow("nothing left") << 1 << qint64(5) << QList<qint64>{0, -1} << "Aucune commande à réorganiser." << "";
    }

    void assignmentRequests()
    {
        QFETCH(int, which);
        QFETCH(qint64, driver);
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, message);
        QFETCH(QString, form);
        // Assign takes only the first id of the row.
        const auto r = which == 0 ? await(assignDeliveryOrderDriver(*f.client, ids.first(), driver))
                                  : await(reorderDeliveryDriverOrders(*f.client, driver, ids));
        const auto forms = map->assignForms();
        // Invalid parameters are refused before any request: no form reaches the backend and
        // nothing hits the admin endpoint.
        if (!message.isEmpty()) {
            QVERIFY(r.error);
            QCOMPARE(r.error->message, message);
            QVERIFY(forms.isEmpty());
            QCOMPARE(f.server->countTo(u"/admin/ajax.php"_s), 0);
            return;
        }
        QVERIFY(r.ok());
        QCOMPARE(forms.size(), 1);
        QStringList pairs;
        // Pairs are joined in the order they were sent, so the expected string also checks field
        // order.
        for (const auto &[k, v] : forms.first())
            pairs << k + u'=' + v;
        QCOMPARE(pairs.join(u'&'), form);
    }

    // A map service answer that stalls or runs past the size cap is no answer.
    void mapServiceAnswerBounded_data()
    {
        // Kind 0 is whole, 1 stalls mid-body and 2 runs past the cap.
        QTest::addColumn<int>("kind"); // 0 whole, 1 body stalls, 2 past the cap
        QTest::newRow("whole answer") << 0;
        QTest::newRow("body stalls") << 1;
        QTest::newRow("body past the cap") << 2;
    }
    void mapServiceAnswerBounded()
    {
        QFETCH(int, kind);
        FakeReply reply = FakeReply::text("{\"features\":[]}", 200, "application/json");
        // Only the first chunk is sent and the connection stays open, so the body never completes
        // and the 300 ms response limit must end the read.
        if (kind == 1) {
            reply.streamed = true;
            reply.chunks = {{0, "{\"features\":"}};
            reply.holdOpen = true;
        } else if (kind == 2) {
            // The body holds exactly qvtMapServiceMaxBytes of 'a' plus the JSON around it, so it
            // exceeds the cap by that wrapper's length.
            reply.body = "{\"x\":\"" + QByteArray(qvtMapServiceMaxBytes, 'a') + "\"}";
        }
        service->everyReply = reply;
        // Any path works here because everyReply answers every request.
        const QUrl url(service->server.origin() + u"/directions/v5/mapbox/driving/1,2;3,4"_s);
        const auto got = QCoro::waitFor(qvtMapServiceGet(url, 2s, 300ms));
        // Only the whole answer yields a value, and its body comes back unchanged.
        QCOMPARE(got.has_value(), kind == 0);
        if (got)
            QCOMPARE(got->body, reply.body);
    }

    // ---- completing points --------------------------------------------------------------

    void mergeKeepsKnownPoints()
    {
        auto s = newState();
        // The state's current orders stand for what is on screen. Order 1 is located there and
        // order 2 is not.
        s->orders = {mapDataOrder(1, u"a"_s, 48.1, 2.1), mapDataOrder(2, u"b"_s)};
        DeliveryMapTabState::addressCoordsCache().insert(u"rue du Cache"_s, {45.7, 4.8});
        // The result keeps the incoming order. Order 3's trimmed address hits the cache, order 1
        // keeps its on-screen point, order 4 keeps its own point, order 2 falls back to the cache,
        // and order 5 stays without a point.
        const QList<QVTDeliveryMapOrder> merged = s->mergeOrderCoordinates(
            {mapDataOrder(3, u" rue du Cache "_s), mapDataOrder(1, u"a"_s), mapDataOrder(4, u"x"_s, 43.3, 5.4),
             mapDataOrder(2, u"rue du Cache"_s), mapDataOrder(5, u"inconnue"_s)});
        QCOMPARE(merged.size(), 5);
        QCOMPARE(merged.at(0).deliveryLat, 45.7); // from the cache, trimmed
        QCOMPARE(merged.at(1).deliveryLat, 48.1); // the point on screen stays
        QCOMPARE(merged.at(2).deliveryLat, 43.3); // its own point
        QCOMPARE(merged.at(3).deliveryLat, 45.7); // no known point for 2: the cache
        QVERIFY(!merged.at(4).hasCoordinates());
        QVERIFY(s->mergeOrderCoordinates({}).isEmpty());
    }

    void geocodingAddress()
    {
        // Points are built longitude first, so (4.85, 45.76) must be read back as latitude 45.76
        // and longitude 4.85.
        service->geocoding.insert(u"69003 Lyon"_s, FakeMapService::point(4.85, 45.76));
        auto s = newState();
        const auto point = QCoro::waitFor(s->geocodeAddressViaMapbox(u" 69003 Lyon "_s));
        QVERIFY(point);
        QCOMPARE(point->lat, 45.76);
        QCOMPARE(point->lng, 4.85);
        const FakeRequest &r = service->server.requests().first();
        // The trimmed address is percent-encoded into the path. The query limits the search to one
        // result in one country and carries the map token, never a backend credential.
        QCOMPARE(r.target, u"/geocoding/v5/mapbox.places/69003%20Lyon.json?country=fr&limit=1&access_token=pk.secret-token"_s);
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("authorization")); // the backend's session stays home
        QVERIFY(!r.hasHeader("x-mobile-token"));
    }

    void geocodingReplies_data()
    {
        // Only the first row finds a point. A zero latitude, a refusal, non-JSON, no feature, a
        // one-number center or silence all give nothing, and silence ends only through the 300 ms
        // response limit.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("found");
        QTest::newRow("point") << FakeMapService::point(2.35, 48.85) << true;
        QTest::newRow("latitude zero") << FakeMapService::point(2.35, 0) << false;
        FakeReply refused = FakeMapService::point(2.35, 48.85);
        refused.status = 401;
        QTest::newRow("refused") << refused << false;
        QTest::newRow("not json") << FakeReply::text("<html>", 200) << false;
        QTest::newRow("no feature") << FakeReply::json(qvtQuotedJson("{'features': []}")) << false;
        QTest::newRow("short center") << FakeReply::json(qvtQuotedJson("{'features': [{'center': [2.35]}]}")) << false;
        FakeReply silent;
        silent.neverAnswer = true;
        QTest::newRow("silence") << silent << false;
    }

    void geocodingReplies()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, found);
        service->everyReply = reply;
        auto s = newState();
        const auto point = QCoro::waitFor(s->geocodeAddressViaMapbox(u"1 rue de Rivoli Paris"_s));
        QCOMPARE(point.has_value(), found);
    }

    void geocodingNeverInTheClearElsewhere()
    {
        qputenv("QVT_MAP_HOST", "http://maps.example.net");
        QVERIFY(!qvtGeocodingUrl(u"Lyon"_s));
        qputenv("QVT_MAP_HOST", "maps.example.net");
        QCOMPARE(qvtGeocodingUrl(u"Lyon"_s)->scheme(), u"https"_s);
    }

    void passAsksTheFirst120InOrder()
    {
        // Orders 1 to 130 have addresses "Rue 1" to "Rue 130" and no point. The blank and " 0 "
        // addresses inserted next are never asked, as the expected list shows.
        for (int i = 1; i <= 130; ++i)
            map->orders.append(DeliveryMapBackend::order(i, u"R%1"_s.arg(i), 0, 0, 0, 0, u"Rue %1"_s.arg(i)));
        map->orders.insert(3, DeliveryMapBackend::order(500, u"Z"_s, 0, 0, 0, 0, u" 0 "_s));
        map->orders.insert(5, DeliveryMapBackend::order(501, u"Y"_s, 0, 0, 0, 0, u"  "_s));
        // Only "Rue 2" resolves. Every other address fails.
        service->geocoding.insert(u"Rue 2"_s, FakeMapService::point(2.2, 48.2));
        auto s = newState();
        // Hour-long periods keep further refreshes and event retries out, so only the pass started
        // by the first refresh runs.
        s->refreshPeriod = 1h;
        s->eventsRetryDelay = 1h;
        s->start(); // the first refresh starts a pass
        // The pass stops at 120 addresses, asked in list order.
        QTRY_COMPARE(service->geocodedAddresses().size(), 120);
        QStringList expected;
        for (int i = 1; i <= 120; ++i)
            expected << u"Rue %1"_s.arg(i);
        QCOMPARE(service->geocodedAddresses(), expected);
        // Index 1 is still order 2 because the insertions at 3 and 5 come after it.
        QTRY_COMPARE(s->orders.at(1).deliveryLat, 48.2);
        QVERIFY(DeliveryMapTabState::addressCoordsCache().contains(u"Rue 2"_s));
        QVERIFY(!DeliveryMapTabState::addressCoordsCache().contains(u"Rue 1"_s)); // failures are not kept

        // The next pass asks again what failed, never what is known.
        service->server.clearRequests();
        // The second pass has 129 unlocated orders. It asks "Rue 1" and then "Rue 3" to "Rue 121",
        // which makes 120 again and ends at "Rue 121".
        QCoro::waitFor(s->resolveMissingOrderCoordinates(false));
        QCOMPARE(service->geocodedAddresses().size(), 120);
        QVERIFY(!service->geocodedAddresses().contains(u"Rue 2"_s));
        QCOMPARE(service->geocodedAddresses().last(), u"Rue 121"_s);
    }

    // ---- live drivers -------------------------------------------------------------------

    void uniqueLiveDrivers()
    {
        auto s = newState();
        // Reports are keyed by driver when the driver id is nonzero, else by order. A report with
        // both ids zero is dropped, as is one at latitude 0. Under one key the lowest age wins, at
        // the position where the key first appeared, and a tie keeps the earlier report.
        s->liveDrivers = {mapDataLive(7, 1, 48.1, 2.1, 40), mapDataLive(0, 812, 48.2, 2.2, 5),
                          mapDataLive(7, 2, 48.3, 2.3, 12), mapDataLive(0, 0, 48.4, 2.4, 1),
                          mapDataLive(9, 3, 48.5, 2.5, 8),  mapDataLive(9, 4, 48.6, 2.6, 8),
                          mapDataLive(0, 812, 0, 2.2, 1)};
        const QList<QVTDeliveryMapLiveDriver> kept = s->uniqueLiveDrivers();
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept.at(0).ageSeconds, qint64(12)); // u:7, the fresher, at the place of its key
        QCOMPARE(kept.at(0).orderId, qint64(2));
        QCOMPARE(kept.at(1).orderId, qint64(812)); // o:812; the report without point ignored
        QCOMPARE(kept.at(2).orderId, qint64(3));   // u:9, equal ages keep the first
    }

    void latestDriverForOrder()
    {
        auto s = newState();
        // Among reports with a point for order 5, the lowest age wins. Ages 10 and 10 tie and the
        // first (driver 2) is kept, while driver 4's age 1 has no point.
        s->liveDrivers = {mapDataLive(1, 5, 48.1, 2.1, 30), mapDataLive(2, 5, 48.2, 2.2, 10),
                          mapDataLive(3, 5, 48.3, 2.3, 10), mapDataLive(4, 5, 0, 0, 1)};
        QCOMPARE(s->latestDriverForOrderId(5)->driverUserId, qint64(2));
        QVERIFY(!s->latestDriverForOrderId(6));
        QVERIFY(!s->latestDriverForOrderId(0));
    }

    // ---- refresh ----------------------------------------------------------------------

    void refreshFailures()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A1"_s, 48.85, 2.35)};
        auto s = newState();
        s->refreshPeriod = 1h;
        s->start();
        // start loads the snapshot; waiting for loading to end means the first refresh is done.
        QTRY_VERIFY(!s->loading);
        QCOMPARE(s->orders.size(), 1);

        map->scripted.insert(DeliveryMapBackend::liveEndpoint,
                             FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Carte indisponible.'}"), 500));
        // A silent refresh that fails keeps the last snapshot and sets neither an error nor a
        // notice.
        QCoro::waitFor(s->refresh(true));
        QCOMPARE(s->orders.size(), 1); // a silent failure keeps the snapshot, says nothing
        QVERIFY(s->error.isEmpty());
        QVERIFY(f.notices.isEmpty());

        // A non-silent failure takes the server's message as the error and shows it once through
        // the fixture's notice presenter.
        QCoro::waitFor(s->refresh(false));
        QCOMPARE(s->error, u"Carte indisponible."_s);
        QCOMPARE(f.notices, QStringList{u"Carte indisponible."_s});
        QVERIFY(!s->loading);

        s->dispose();
        map->scripted.clear();
        map->orders.clear();
        // After dispose, a refresh leaves the old snapshot even though the backend now has no
        // orders.
        QCoro::waitFor(s->refresh(false));
        QCOMPARE(s->orders.size(), 1); // a closed page changes nothing
    }

    void refreshWithoutClient()
    {
        // Without a client, start reports the closed-client error and still ends loading.
        auto s = std::make_unique<DeliveryMapTabState>(nullptr);
        s->start();
        QTRY_COMPARE(s->error, u"Erreur API inattendue: client fermé"_s);
        QVERIFY(!s->loading);
        s->dispose();
    }

    // ---- realtime loop -----------------------------------------------------------------

    void eventsLoop()
    {
        QList<FakeReply> events{mapDataEvent(u" ORDERS_CHANGED "_s, u"c1"_s), mapDataEvent(u"ping"_s, u"c2"_s)};
        QStringList cursors;
        // Records the cursor of each events request. After the two queued events it answers 503
        // from then on.
        f.server->on("GET", FakeBackend::api(u"/orders_events.php"_s), [&](const FakeRequest &r) {
            cursors << r.queryValue(u"cursor"_s);
            if (events.isEmpty())
                return FakeReply::text("indisponible", 503);
            return events.takeFirst();
        });
        auto s = newState();
        s->refreshPeriod = 1h;
        QList<std::chrono::milliseconds> pauses;
        // Records each pause the loop asks for and waits only 20 ms, so retries are observable
        // without real delays.
        s->pauseFor = [&pauses](std::chrono::milliseconds delay) -> QCoro::Task<> {
            pauses.append(delay);
            co_await QCoro::sleepFor(20ms);
        };
        s->start();
        QTRY_VERIFY(!pauses.isEmpty());
        QCOMPARE(pauses.first(), 1000ms);
        // The type is trimmed before it is matched, and only the orders-changed event triggers a
        // refresh.
        QCOMPARE(s->eventsRefreshCount(), 1); // " ORDERS_CHANGED " yes, "ping" no
        QCOMPARE(s->eventsCursor, u"c2"_s);
        // The first request has no cursor, and each later one carries the cursor of the event
        // before it.
        QCOMPARE(cursors.mid(0, 3), (QStringList{QString(), u"c1"_s, u"c2"_s}));
        QTRY_COMPARE(map->liveRequests().size(), 2); // the first load and the event's

        s->dispose();
        QTRY_VERIFY(!s->eventsLoopActive());
        // After the loop stops, letting the event loop run once must send no further events
        // request.
        const qsizetype asked = cursors.size();
        QCoro::waitFor(QCoro::sleepFor(0ms));
        QCOMPARE(cursors.size(), asked);
    }

    // A page closed while its loop waits to retry leaves no loop behind.
    void closedDuringTheRetryPause()
    {
        // A refused stream fails at once (no fallback to the socket): the loop pauses.
        f.server->on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::json(QJsonObject{{u"ok"_s, false}}, 401));
        // Counting launched tasks is meaningful only once nothing from earlier tests is still
        // running.
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0); // what earlier tests started has ended
        auto s = newState();
        s->refreshPeriod = 1h;
        // An hour-long retry delay guarantees the loop is sitting in its pause when the state is
        // destroyed.
        s->eventsRetryDelay = 1h;
        bool failed = false;
        // Gives the connection a scope, so it is dropped when the test function returns.
        QObject watch;
        connect(f.client->httpClient(), &QNetworkAccessManager::finished, &watch,
                [&failed](QNetworkReply *reply) { failed = failed || reply->url().path().endsWith(u"/orders_events.php"_s); });
        s->start();
        QTRY_VERIFY(failed && !s->loading);
        // Lets the loop resume with the failure and enter its retry pause before the state is
        // destroyed.
        QCoreApplication::processEvents(); // the loop takes the failure
        // Destroying the state without dispose must still end the paused loop.
        s.reset();
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
        // Exactly one events request was made, so no retry ran after destruction.
        QCOMPARE(f.server->countTo(FakeBackend::api(u"/orders_events.php"_s)), 1);
    }
};

// Generates the main function that runs every private slot, with init and cleanup around each test
// function.
QTEST_MAIN(TestDeliveryMapData)
#include "tst_delivery_map_data.moc"
