// The delivery map view: the page's three states, the start camera, the
// camera fits and their signature and padding, the panel widths, the route
// jobs, the directions address and answers (a loopback map service), the
// straight fallback, stale route rebuilds and the theme switch.

#include "delivery_map_backend.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "kitchen/delivery_map_tab.h"
#include "kitchen_fixture.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Tests the delivery map view against two fakes: DeliveryMapBackend serves the order and driver
// snapshots, and FakeMapService, listening on loopback with QVT_MAP_HOST and QVT_MAP_TOKEN pointed
// at it, receives directions and tile requests that tests then inspect. Tile files go to a
// temporary folder set in init() and cleared in cleanup() before that folder is removed. Some
// tests show a DeliveryMapTab and poll its state: shows(), fitCount(), routePolylines and markers.
// Others call DeliveryMapTabState functions or free functions with no client. Every test starts
// and ends in the dark theme.
QVTDeliveryMapOrder mapViewOrder(qint64 id, double lat, double lng, qint64 driver = 0, qint64 sortIndex = 0)
{
    QVTDeliveryMapOrder o;
    o.id = id;
    // Zero-pads the id to two digits: 3 gives "R03", while 812 stays "R812".
    o.reference = u"R%1"_s.arg(id, 2, 10, QChar(u'0'));
    o.deliveryLat = lat;
    o.deliveryLng = lng;
    o.assignedDriverUserId = driver;
    o.assignedSortIndex = sortIndex;
    return o;
}

// A live entry with driver 0 gives an unassigned order a position, as routeJobs uses for order
// 812.
QVTDeliveryMapLiveDriver mapViewLive(qint64 driver, qint64 order, double lat, double lng)
{
    QVTDeliveryMapLiveDriver d;
    d.driverUserId = driver;
    d.orderId = order;
    d.lat = lat;
    d.lng = lng;
    return d;
}

} // namespace

class TestDeliveryMapView : public QObject
{
    Q_OBJECT

private:
    KitchenFixture f;
    std::unique_ptr<DeliveryMapBackend> map;
    std::unique_ptr<FakeMapService> service;
    // Released in cleanup() only after the view's cache folder is cleared, so the view never
    // points at a removed folder.
    std::unique_ptr<QTemporaryDir> tiles;

    static void quiet(DeliveryMapTabState *s)
    {
        s->refreshPeriod = 1h;
        s->eventsRetryDelay = 1h;
    }

    // A page on the fake, shown, with its first snapshot and its map ready.
    std::unique_ptr<DeliveryMapTab> openTab(QSize size = QSize(1100, 760))
    {
        // Shown before start(), so the map can become ready and fit. startCamera builds its tab
        // without showing it, to see the camera before any fit.
        auto tab = std::make_unique<DeliveryMapTab>(f.client, nullptr, false);
        quiet(tab->state());
        tab->resize(size);
        tab->show();
        tab->state()->start();
        return tab;
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        map = std::make_unique<DeliveryMapBackend>(*f.server);
        service = std::make_unique<FakeMapService>();
        // The server must be listening before its origin is written into QVT_MAP_HOST.
        QVERIFY(service->server.listen());
        tiles = std::make_unique<QTemporaryDir>();
        TileMapView::setDiskCacheFolder(tiles->path());
        qputenv("QVT_MAP_HOST", service->server.origin().toUtf8());
        // The token is read from the environment and reappears as access_token in the directions
        // and tile URLs checked below.
        qputenv("QVT_MAP_TOKEN", "pk.secret");
        DeliveryMapTabState::addressCoordsCache().clear();
        // The dark theme is the baseline that themeSwitch's night style and white route colour
        // assume.
        qvtApplyTheme(ThemeMode::Dark);
    }

    void cleanup()
    {
        qvtApplyTheme(ThemeMode::Dark);
        qunsetenv("QVT_MAP_HOST");
        qunsetenv("QVT_MAP_TOKEN");
        TileMapView::setDiskCacheFolder({});
        tiles.reset();
        service.reset();
        map.reset();
        f.tearDown();
    }

    void pageStates()
    {
        // The delayed empty reply keeps the page in Progress long enough for the first comparison.
        map->scripted.insert(DeliveryMapBackend::liveEndpoint, FakeReply::json(qvtQuotedJson("{'ok': true}")).withDelay(100));
        auto tab = openTab();
        QCOMPARE(tab->shows(), DeliveryMapTab::Shows::Progress);
        QTRY_COMPARE(tab->shows(), DeliveryMapTab::Shows::Map); // an empty snapshot shows the map
        map->scripted.insert(DeliveryMapBackend::liveEndpoint,
                             FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Carte indisponible.'}")));
        // A visible refresh that fails shows the error page with the server's message.
        QCoro::waitFor(tab->state()->refresh(false));
        QCOMPARE(tab->shows(), DeliveryMapTab::Shows::Error);
        QCOMPARE(tab->findChild<QLabel *>(u"deliveryMapError"_s)->text(), u"Carte indisponible."_s);
        // Clearing the scripts lets the retry receive the real snapshot with one order.
        map->scripted.clear();
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 48.85, 2.35)};
        auto *retry = tab->findChild<TapWidget *>(u"deliveryMapRetry"_s);
        QVERIFY(retry);
        retry->tap();
        QTRY_COMPARE(tab->shows(), DeliveryMapTab::Shows::Map);
        QVERIFY(tab->mapView());
    }

    void startCamera_data()
    {
        QTest::addColumn<QList<QJsonObject>>("orders");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<double>("zoom");
        // With no orders the camera takes a fixed default centre at zoom 13. One order centres on
        // its point, also at 13. Two orders centre on their midpoint, 45.75,4.85, at zoom 11.
        QTest::newRow("none") << QList<QJsonObject>{} << 48.8566 << 2.3522 << 13.0;
        QTest::newRow("one") << QList<QJsonObject>{DeliveryMapBackend::order(1, u"A"_s, 45.76, 4.83)} << 45.76 << 4.83
                             << 13.0;
        QTest::newRow("two") << QList<QJsonObject>{DeliveryMapBackend::order(1, u"A"_s, 45.70, 4.80),
                                                   DeliveryMapBackend::order(2, u"B"_s, 45.80, 4.90)}
                             << 45.75 << 4.85 << 11.0;
    }

    void startCamera()
    {
        QFETCH(QList<QJsonObject>, orders);
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(double, zoom);
        map->orders = orders;
        auto tab = std::make_unique<DeliveryMapTab>(f.client, nullptr, false);
        quiet(tab->state());
        tab->state()->start();
        QTRY_VERIFY(tab->mapView()); // built hidden: no ready, no fit
        QVERIFY(std::abs(tab->mapView()->center().lat - lat) < 1e-9);
        QVERIFY(std::abs(tab->mapView()->center().lng - lng) < 1e-9);
        QCOMPARE(tab->mapView()->zoom(), zoom);
        QCOMPARE(tab->state()->fitCount(), 0);
    }

    void fitSignature()
    {
        // The count comes first, then each point as lat,lng with 5 decimals, joined by ';'. So
        // 48.856601 becomes 48.85660, and a move below that precision keeps the same signature. No
        // points give "0".
        QCOMPARE(DeliveryMapTabState::fitSignatureFor({{48.8566, 2.3522}}), u"1;48.85660,2.35220"_s);
        QCOMPARE(DeliveryMapTabState::fitSignatureFor({}), u"0"_s);
        QCOMPARE(DeliveryMapTabState::fitSignatureFor({{48.856601, 2.352204}, {1, -2}}),
                 u"2;48.85660,2.35220;1.00000,-2.00000"_s);
    }

    void fitsFollowTheRules()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 48.85, 2.35), DeliveryMapBackend::order(2, u"B"_s, 48.87, 2.37)};
        auto tab = openTab();
        QTRY_VERIFY(tab->state()->mapReady);
        QTRY_VERIFY(tab->state()->fitCount() >= 1);
        QTRY_VERIFY(!tab->state()->lastFitSignature.isEmpty());
        // A zero sleep lets queued work, such as a pending fit, run before the count is read.
        QCoro::waitFor(QCoro::sleepFor(0ms));
        int fits = tab->state()->fitCount();
        const TileMapCoordinate fitted = tab->mapView()->center();

        // The same points to 5 decimals, silently: the camera stays.
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 48.850001, 2.35), DeliveryMapBackend::order(2, u"B"_s, 48.87, 2.37)};
        QCoro::waitFor(tab->state()->refresh(true));
        QCoro::waitFor(QCoro::sleepFor(0ms));
        QCOMPARE(tab->state()->fitCount(), fits);
        // A new point, silently, once a fit was made: still no move.
        map->orders.append(DeliveryMapBackend::order(3, u"C"_s, 48.95, 2.45));
        QCoro::waitFor(tab->state()->refresh(true));
        QCoro::waitFor(QCoro::sleepFor(0ms));
        QCOMPARE(tab->state()->fitCount(), fits);
        QCOMPARE(tab->mapView()->center(), fitted);
        // A visible refresh fits again.
        QCoro::waitFor(tab->state()->refresh(false));
        QTRY_COMPARE(tab->state()->fitCount(), fits + 1);
        QVERIFY(!(tab->mapView()->center() == fitted));
        fits = tab->state()->fitCount();

        // Hiding the panel fits with 56 on every side, showing it again with the panel's room.
        tab->state()->togglePanel();
        // With the panel hidden the padding is 56 on every side, and the toggle alone triggers a
        // new fit.
        QCOMPARE(tab->state()->mapFitPadding(), QMargins(56, 56, 56, 56));
        QTRY_COMPARE(tab->state()->fitCount(), fits + 1);
        tab->state()->togglePanel();
        // At this width the panel is 318 wide, and the right padding adds 24 to it: 342.
        QCOMPARE(tab->state()->mapFitPadding(), QMargins(56, 56, 318 + 24, 56));
        QTRY_COMPARE(tab->state()->fitCount(), fits + 2);
    }

    void padding_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<double>("window");
        QTest::addColumn<int>("right");
        // A collapsed panel leaves 56 on the right whatever the window size.
        QTest::newRow("hidden") << true << false << 1200.0 << 56;
        QTest::newRow("phone 390") << false << true << 390.0 << 338;
        // On a 250-wide phone window the right inset is 250, the window's width.
        QTest::newRow("phone 250") << false << true << 250.0 << 250;
        QTest::newRow("phone, no size") << false << true << 0.0 << 338;
        // Wide windows pad the panel's width plus 24: 1000 gives a 300 panel and 324, 800 gives
        // the 286 floor and 310, 2000 gives the 318 ceiling and 342.
        QTest::newRow("wide 1000") << false << false << 1000.0 << 324;
        QTest::newRow("wide 800: at least 286") << false << false << 800.0 << 310;
        QTest::newRow("wide 2000: at most 318") << false << false << 2000.0 << 342;
    }

    void padding()
    {
        QFETCH(bool, collapsed);
        QFETCH(bool, phone);
        QFETCH(double, window);
        QFETCH(int, right);
        DeliveryMapTabState s(nullptr);
        s.panelCollapsed = collapsed;
        // phoneLayout and windowSize are replaceable callables, so the padding is computed with no
        // widget at all.
        s.phoneLayout = [phone] { return phone; };
        s.windowSize = [window] { return QSizeF(window, 700); };
        QCOMPARE(s.mapFitPadding(), QMargins(56, 56, right, 56));
    }

    void panelWidths()
    {
        // A 390 phone gives 318 and a 250 phone 220. A wide width of 500 gives the 286 floor, and
        // 1000 gives 300.
        QCOMPARE(qvtDeliveryMapPhonePanelWidth(390), 318);
        QCOMPARE(qvtDeliveryMapPhonePanelWidth(250), 220);
        QCOMPARE(qvtDeliveryMapWidePanelWidth(500), 286);
        QCOMPARE(qvtDeliveryMapWidePanelWidth(1000), 300);
        auto tab = openTab(QSize(390, 700));
        QTRY_COMPARE(tab->shows(), DeliveryMapTab::Shows::Map);
        QCOMPARE(tab->panelWidth(), 318);
        QWidget *panel = tab->findChild<QWidget *>(u"deliveryMapPanel"_s);
        QTRY_VERIFY(panel && panel->isVisible());
        QCOMPARE(panel->width(), 318);
        QCOMPARE(panel->parentWidget()->objectName(), u"deliveryMapArea"_s); // over the map
    }

    void routeJobs()
    {
        DeliveryMapTabState s(nullptr);
        // Thirty orders of driver 5 at indexes 1 to 30, each a hundredth of a degree further along
        // a diagonal.
        for (int i = 1; i <= 30; ++i)
            s.orders.append(mapViewOrder(i, 48.0 + i / 100.0, 2.0 + i / 100.0, 5, i));
        s.orders.append(mapViewOrder(40, 47.5, 1.5, 5, 0));                   // after the others
        s.orders[1] = mapViewOrder(2, 48.01000001, 2.01000002, 5, 2);         // the same place as 1
        s.orders.append(mapViewOrder(812, 45.76, 4.83));
        s.orders.append(mapViewOrder(813, 0, 0, 9, 1));                       // no point of its own
        s.liveDrivers = {mapViewLive(5, 1, 48.5, 2.5), mapViewLive(0, 812, 45.7, 4.8), mapViewLive(9, 813, 45.0, 4.0)};
        const QList<DeliveryMapRouteJob> jobs = s.buildRouteJobs();
        QCOMPARE(jobs.size(), 2); // driver 9 has no delivery point
        QCOMPARE(jobs.at(0).key, u"u:5"_s);
        // The first point is driver 5's live position, so 23 delivery points follow, fewer than
        // the 31 orders driver 5 holds.
        QCOMPARE(jobs.at(0).points.size(), 24);
        QCOMPARE(jobs.at(0).points.at(0), (QVTGeoPoint{48.5, 2.5}));
        QCOMPARE(jobs.at(0).points.at(1), (QVTGeoPoint{48.01000001, 2.01000002})); // the place of 1, the point of 2
        QCOMPARE(jobs.at(0).points.at(2), (QVTGeoPoint{s.orders.at(2).deliveryLat, s.orders.at(2).deliveryLng}));
        // Unassigned order 812 gets its own job keyed by its id, running from its live entry's
        // position to its delivery point.
        QCOMPARE(jobs.at(1).key, u"o:812"_s);
        QCOMPARE(jobs.at(1).points, (QList<QVTGeoPoint>{{45.7, 4.8}, {45.76, 4.83}}));
        // The order without point is drawn at its driver's position, but makes no route point.
        QCOMPARE(s.orderPoint(s.orders.last()), std::optional<QVTGeoPoint>(QVTGeoPoint{45.0, 4.0}));
        QVERIFY(!DeliveryMapTabState::deliveryPoint(s.orders.last()));
    }

    void directionsAddress()
    {
        // Whole values keep one decimal, and others print without trailing zeros.
        QCOMPARE(qvtDeliveryMapCoordinateText(2.0), u"2.0"_s);
        QCOMPARE(qvtDeliveryMapCoordinateText(48.861), u"48.861"_s);
        QCOMPARE(qvtDeliveryMapCoordinateText(-0.1), u"-0.1"_s);
        DeliveryMapTabState s(nullptr);
        const auto road = QCoro::waitFor(s.fetchOptimizedTripPoints({{48.86, 2.35}, {48.861, 2.352}, {49, 2}}));
        QVERIFY(road && road->size() > 3);
        const FakeRequest r = service->directionsRequests().first();
        QCOMPARE(r.target, u"/directions/v5/mapbox/driving/2.35,48.86;2.352,48.861;2.0,49.0"
                           "?geometries=geojson&overview=full&steps=false&access_token=pk.secret"_s);
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("authorization"));
        // A single point gives no road.
        QVERIFY(!QCoro::waitFor(s.fetchOptimizedTripPoints({{48.86, 2.35}})));
    }

    void directionsAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("points");
        // Only pairs of two non-zero numbers count: [2.0,0] has a zero latitude, "x" is not a pair
        // and [2.37] has one number, leaving 2.
        QTest::newRow("road") << 200 << QByteArray(R"({"routes":[{"geometry":{"coordinates":[[2.35,48.86],[2.0,0],"x",[2.36,48.87],[2.37]]}}]})") << 2;
        // [0,48.8] is dropped for its zero longitude, and one usable point is not enough for a
        // road, so the result is empty.
        QTest::newRow("one usable") << 200 << QByteArray(R"({"routes":[{"geometry":{"coordinates":[[2.35,48.86],[0,48.8]]}}]})") << 0;
        // A non-success status gives nothing, even with a valid body.
        QTest::newRow("refused") << 403 << QByteArray(R"({"routes":[{"geometry":{"coordinates":[[2.35,48.86],[2.36,48.87]]}}]})") << 0;
        QTest::newRow("no route") << 200 << QByteArray(R"({"routes":[]})") << 0;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << 0;
    }

    void directionsAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, points);
        const auto road = qvtDirectionsPointsFromReply(status, body);
        QCOMPARE(road ? int(road->size()) : 0, points);
    }

    void routesFallBackAndGoStale()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 48.87, 2.35, 5, 1), DeliveryMapBackend::order(2, u"B"_s, 48.88, 2.36, 5, 2)};
        map->drivers = {DeliveryMapBackend::live(5, 1, 48.86, 2.34)};
        auto s = std::make_unique<DeliveryMapTabState>(f.client);
        quiet(s.get());
        s->start();
        QTRY_COMPARE(s->routePolylines.size(), 1);
        QCOMPARE(s->routePolylines.first().points.size(), 5); // the fake's bends
        // In the dark theme a route is drawn white at 82 percent opacity.
        QCOMPARE(s->routePolylines.first().color, qvtAlpha(Qt::white, 0.82));

        // The service fails: straight segments through the tour.
        service->directionsReply = FakeReply::text("panne", 500);
        QCoro::waitFor(s->rebuildRoutesAsync());
        // On failure the route runs straight from the driver's position through the deliveries in
        // their order.
        QCOMPARE(s->routePolylines.first().points,
                 (QList<QVTGeoPoint>{{48.86, 2.34}, {48.87, 2.35}, {48.88, 2.36}}));

        // A rebuild overtaken by a newer one is dropped.
        service->directionsReply = FakeReply::text("panne", 500).withDelay(150);
        // This rebuild is started first, with a 150 ms delayed failure, and is awaited only after
        // the newer rebuild has emptied the routes. Its fallback must not be written back.
        auto late = s->rebuildRoutesAsync();
        s->liveDrivers.clear();
        QCoro::waitFor(s->rebuildRoutesAsync()); // no job: no route
        QVERIFY(s->routePolylines.isEmpty());
        QCoro::waitFor(std::move(late));
        QVERIFY(s->routePolylines.isEmpty());
    }

    void themeSwitch()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 48.87, 2.35, 5, 1)};
        map->drivers = {DeliveryMapBackend::live(5, 1, 48.86, 2.34)};
        auto tab = openTab();
        QTRY_VERIFY(tab->mapView());
        // The dark theme uses the night style, with the token in the tile URL.
        QVERIFY2(tab->mapView()->urlTemplate().contains(u"/styles/v1/mapbox/navigation-night-v1/tiles/256/{z}/{x}/{y}@2x?access_token=pk.secret"_s), qPrintable(tab->mapView()->urlTemplate()));
        QTRY_COMPARE(tab->state()->routePolylines.size(), 1);
        auto *title = tab->findChild<PageTitle *>(u"deliveryMapTitle"_s);
        auto *line = tab->findChild<QLabel *>(u"deliveryMapSubtitle"_s);
        QVERIFY(title && line);
        QCOMPARE(title->props().style.color, qvtTheme().text);
        QTRY_COMPARE(line->palette().color(QPalette::WindowText).rgba(), qvtTheme().textMuted.rgba());
        QWidget *header = tab->findChild<QWidget *>(u"deliveryMapHeader"_s);
        // The header is saved in the build folder so that both themes can be compared by eye.
        QVERIFY(header->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR) + u"/delivery_map_header_dark.png"_s));
        qvtApplyTheme(ThemeMode::Light);
        QVERIFY(tab->mapView()->urlTemplate().contains(u"/streets-v12/"_s));
        // The header's texts take the new theme while the page stays open.
        const ThemePalette &light = ThemePalette::forMode(ThemeMode::Light);
        QCOMPARE(title->props().style.color, light.text);
        QTRY_COMPARE(line->palette().color(QPalette::WindowText).rgba(), light.textMuted.rgba());
        QVERIFY(header->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR) + u"/delivery_map_header_light.png"_s));
        // In the light theme the route colour switches to a dark blue at the same 82 percent
        // opacity.
        QTRY_COMPARE(tab->state()->routePolylines.first().color, qvtAlpha(QColor(0x1F, 0x30, 0x4F), 0.82));
        // The tiles of the new style are asked, not kept from the old one.
        const auto askedLight = [this] {
            const QList<FakeRequest> asked = service->tileRequests();
            return std::any_of(asked.cbegin(), asked.cend(),
                               [](const FakeRequest &r) { return r.path.contains(u"/streets-v12/"_s); });
        };
        // Polls the fake's tile log until a request for the light style's tiles appears.
        QTRY_VERIFY(askedLight());
    }

    void widePage()
    {
        map->orders = {DeliveryMapBackend::order(1, u"L-101"_s, 48.87, 2.35, 5, 1),
                       DeliveryMapBackend::order(2, u"L-102"_s, 48.86, 2.37, 5, 2),
                       DeliveryMapBackend::order(3, u"L-103"_s, 48.85, 2.33)};
        map->pool = {DeliveryMapBackend::poolDriver(5, u"Sofiane"_s, u"rose"_s), DeliveryMapBackend::poolDriver(6, u"éloïse"_s)};
        map->drivers = {DeliveryMapBackend::live(5, 1, 48.855, 2.345)};
        auto tab = openTab(QSize(1100, 760));
        QTRY_VERIFY(tab->mapView() && tab->state()->fitCount() > 0);
        QTRY_COMPARE(tab->state()->routePolylines.size(), 1);
        // Waits for at least one tile request and for no tile still loading, so the saved picture
        // is complete.
        QTRY_VERIFY(!service->tileRequests().isEmpty() && tab->mapView()->tilesLoading() == 0);
        QCOMPARE(tab->mapView()->markers().size(), 4); // three orders, one driver
        QWidget *panel = tab->findChild<QWidget *>(u"deliveryMapPanel"_s);
        QWidget *area = tab->findChild<QWidget *>(u"deliveryMapArea"_s);
        QVERIFY(panel && area && panel->isVisible());
        QCOMPARE(panel->width(), 318);
        QVERIFY(panel->mapTo(tab.get(), QPoint()).x() >= area->mapTo(tab.get(), QPoint()).x() + area->width());
        QVERIFY(area->height() >= 360);
        // For a reviewer: the page as drawn.
        QVERIFY(tab->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR) + u"/delivery_map_page.png"_s));
    }

    void tooltipText()
    {
        QVTDeliveryMapOrder o = mapViewOrder(3, 48, 2);
        o.reference = u" A12 "_s;
        o.customer = u"Léa"_s;
        o.address = u" "_s;
        o.assignedDriverName = u"Sofiane"_s;
        // The reference is trimmed and prefixed with '#', the blank address is left out, and the
        // driver gets a "Livreur: " line. An empty order gives an empty text.
        QCOMPARE(DeliveryMapTabState::orderTooltipText(o), u"#A12\nLéa\nLivreur: Sofiane"_s);
        QCOMPARE(DeliveryMapTabState::orderTooltipText(QVTDeliveryMapOrder{}), QString());
    }
};

// Generates the main() that creates the application and runs this class's test slots.
QTEST_MAIN(TestDeliveryMapView)
#include "tst_delivery_map_view.moc"
