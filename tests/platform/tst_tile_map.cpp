// The tile map: the Mercator projection, the tiles that cover a view, the
// camera fit, tile loading from a loopback tile server with the disk cache in
// a throw-away folder (plain requests, no session), a tile over its size
// limit dropped, the lower zoom drawn in place of a missing tile, and the
// marker hits. The paint test writes its
// frame as a PNG into the build tree for a reviewer to look at.

#include "delivery_map_backend.h"
#include "platform/tile_map.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

class TestTileMap : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<FakeMapService> m_service;

    QString tileTemplate() const
    {
        return m_service->server.origin() + u"/styles/v1/mapbox/streets-v12/tiles/256/{z}/{x}/{y}@2x?access_token=pk.t"_s;
    }

private Q_SLOTS:
    void init()
    {
        m_cache = std::make_unique<QTemporaryDir>();
        TileMapView::setDiskCacheFolder(m_cache->path());
        m_service = std::make_unique<FakeMapService>();
        QVERIFY(m_service->server.listen());
    }

    void cleanup()
    {
        m_service.reset();
        TileMapView::setDiskCacheFolder({});
        m_cache.reset();
    }

    void mercatorRoundTrip_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<double>("zoom");
        QTest::newRow("Paris z13") << 48.8566 << 2.3522 << 13.0;
        QTest::newRow("south-west z3") << -33.9 << -70.6 << 3.0;
        QTest::newRow("fractional z17.4") << 45.76 << 4.83 << 17.4;
    }

    void mercatorRoundTrip()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(double, zoom);
        const QPointF world = TileMapMath::project({lat, lng}, zoom);
        const TileMapCoordinate back = TileMapMath::unproject(world, zoom);
        QVERIFY(std::abs(back.lat - lat) < 1e-9);
        QVERIFY(std::abs(back.lng - lng) < 1e-9);
        // The equator and the meridian 0 sit in the middle of the world.
        QCOMPARE(TileMapMath::project({0, 0}, zoom), QPointF(128 * std::exp2(zoom), 128 * std::exp2(zoom)));
    }

    void tilesCovering_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("x0");
        QTest::addColumn<int>("y0");
        QTest::addColumn<int>("centerX");
        QTest::addColumn<int>("centerY");
        QTest::newRow("3") << 3.0 << 1 << 1 << 4 << 2;
        QTest::newRow("13") << 13.0 << 4147 << 2816 << 4149 << 2818;
        QTest::newRow("19") << 19.0 << 265567 << 180368 << 265569 << 180369;
    }

    void tilesCovering()
    {
        QFETCH(double, zoom);
        QFETCH(int, x0);
        QFETCH(int, y0);
        QFETCH(int, centerX);
        QFETCH(int, centerY);
        const QList<TileMapTile> tiles = TileMapMath::tilesCovering({48.8566, 2.3522}, zoom, QSizeF(1280, 800));
        QCOMPARE(tiles.size(), 24); // 6 columns, 4 rows
        QCOMPARE(tiles.first(), (TileMapTile{int(zoom), x0, y0}));
        QCOMPARE(tiles.last(), (TileMapTile{int(zoom), x0 + 5, y0 + 3}));
        QVERIFY(tiles.contains(TileMapTile{int(zoom), centerX, centerY}));
        // A fractional zoom uses the whole zoom below, scaled up: fewer tiles.
        QVERIFY(TileMapMath::tilesCovering({48.8566, 2.3522}, zoom + 0.9, QSizeF(1280, 800)).size() < 24);
    }

    void fitWithPadding()
    {
        TileMapView view;
        view.resize(800, 600);
        const QList<TileMapCoordinate> points{{48.80, 2.25}, {48.90, 2.42}};
        const QMargins padding(56, 56, 342, 56);
        QVERIFY(view.fitBounds(points, padding, 14));
        QVERIFY(view.zoom() < 14);
        const QRectF room = QRectF(view.rect()).adjusted(56, 56, -342, -56);
        for (const TileMapCoordinate &p : points) {
            const QPointF at = view.toScreen(p);
            QVERIFY2(room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at), qPrintable(u"%1,%2"_s.arg(at.x()).arg(at.y())));
        }
        // One side touches the room exactly: the zoom is the tightest.
        const QPointF a = view.toScreen(points.at(0)), b = view.toScreen(points.at(1));
        QVERIFY(std::abs(std::abs(b.x() - a.x()) - room.width()) < 0.5 || std::abs(std::abs(b.y() - a.y()) - room.height()) < 0.5);

        // Close points stop at the maximum zoom; no point or no room fits nothing.
        QVERIFY(view.fitBounds({{48.8566, 2.3522}, {48.8567, 2.3523}}, padding, 14));
        QCOMPARE(view.zoom(), 14.0);
        QVERIFY(!view.fitBounds({}, padding, 14));
        QVERIFY(!view.fitBounds(points, QMargins(400, 0, 400, 0), 14));
        QCOMPARE(view.zoom(), 14.0);
        QVERIFY(view.camera()->fitBounds(points, padding, 14));
    }

    void zoomBounds()
    {
        TileMapView view;
        view.setZoomBounds(3, 19);
        view.setCamera({48.85, 2.35}, 25);
        QCOMPARE(view.zoom(), 19.0);
        view.setCamera({48.85, 2.35}, 1);
        QCOMPARE(view.zoom(), 3.0);
    }

    void tilesLoadAndPaint()
    {
        TileMapView view;
        view.resize(640, 400);
        view.setUrlTemplate(tileTemplate());
        view.setCamera({48.8566, 2.3522}, 13);
        QList<TileMapMarker> markers;
        TileMapMarker marker;
        marker.at = {48.8566, 2.3522};
        marker.size = QSizeF(34, 34);
        marker.tooltip = u"#A12\nLéa"_s;
        marker.paint = [](QPainter &p, const QRectF &box) {
            p.setBrush(Qt::red);
            p.drawEllipse(box);
        };
        markers.append(marker);
        view.setMarkers(markers);
        view.setPolylines({{{{48.85, 2.34}, {48.86, 2.36}, {48.857, 2.37}}, QColor(0x1F, 0x30, 0x4F), 4}});
        QSignalSpy ready(&view, &TileMapView::ready);
        view.show();
        QVERIFY(ready.wait());
        QTRY_VERIFY(!m_service->tileRequests().isEmpty());
        QTRY_COMPARE(view.tilesLoading(), 0);
        const QList<FakeRequest> asked = m_service->tileRequests();
        // Every tile of the view is asked, with those of a margin around it.
        QStringList paths;
        for (const FakeRequest &r : asked)
            paths << r.path;
        const QList<TileMapTile> seen = TileMapMath::tilesCovering(view.center(), view.zoom(), view.size());
        for (const TileMapTile &t : seen)
            QVERIFY(paths.contains(u"/styles/v1/mapbox/streets-v12/tiles/256/%1/%2/%3@2x"_s.arg(t.z).arg(t.x).arg(t.y)));
        QVERIFY(asked.size() > seen.size());
        QCOMPARE(paths.size(), QSet<QString>(paths.cbegin(), paths.cend()).size()); // each once
        for (const FakeRequest &r : asked) {
            QVERIFY(r.path.endsWith(u"@2x"_s));
            QCOMPARE(r.queryValue(u"access_token"_s), u"pk.t"_s);
            QVERIFY(!r.hasHeader("authorization"));
            QVERIFY(!r.hasHeader("x-mobile-token"));
            QVERIFY(!r.hasHeader("cookie"));
        }
        QVERIFY(!view.cachedTile({13, 4149, 2818}).isNull());
        QVERIFY(!QDir(m_cache->path()).entryList(QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty()); // on disk too

        // The marker: its hit box and its tooltip on tap.
        const QPointF at = view.toScreen(marker.at);
        QCOMPARE(view.markerAt(at + QPointF(16, 0)), 0);
        QCOMPARE(view.markerAt(at + QPointF(18, 0)), -1);
        QTest::mouseClick(&view, Qt::LeftButton, {}, at.toPoint());
        QCOMPARE(view.tooltipMarker(), 0);

        const QImage frame = view.grab().toImage();
        QCOMPARE(frame.pixelColor(at.toPoint()), QColor(Qt::red));
        QVERIFY(frame.save(QStringLiteral(QT_TESTCASE_BUILDDIR) + u"/tile_map_frame.png"_s));
    }

    void translucentRouteEvenAcrossChunks()
    {
        // A translucent route along one latitude, with joints and the edges
        // of the drawn chunks under it: one colour along its whole length,
        // in the first frame after a jump far away too (drawn then, before
        // any event).
        TileMapView view;
        view.resize(640, 400);
        const TileMapCoordinate start{48.8566, 2.3522};
        QList<TileMapCoordinate> points;
        for (int i = -30; i <= 30; ++i)
            points.append({start.lat, start.lng + i * 0.0037});
        view.setPolylines({{points, QColor(0x1F, 0x30, 0x4F, 140), 6}});
        for (const double shift : {0.0, 0.03, -0.01}) {
            view.setCamera({start.lat, start.lng + shift}, 14);
            QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::black);
            QPainter painter(&frame);
            view.paintMap(painter);
            painter.end();
            const int y = qRound(view.toScreen(start).y() - 0.5);
            const QColor along = frame.pixelColor(320, y);
            QVERIFY(along != view.palette().color(QPalette::Window)); // the route is there
            for (int x = 10; x < 630; ++x)
                QCOMPARE(frame.pixelColor(x, y), along);
            // Beside it, the background.
            QCOMPARE(frame.pixelColor(320, y + 12), view.palette().color(QPalette::Window));
        }
    }

    void lowerZoomStandsIn()
    {
        TileMapView view;
        view.resize(256, 256);
        view.setUrlTemplate(tileTemplate());
        view.setCamera({48.8566, 2.3522}, 12);
        view.show();
        QTRY_VERIFY(!view.cachedTile({12, 2074, 1409}).isNull());
        // One zoom further the server fails: the zoom-12 picture is drawn scaled.
        m_service->tileReply = FakeReply::text("panne", 500);
        view.setCamera({48.8566, 2.3522}, 13);
        QTRY_VERIFY(view.tilesFailed() > 0);
        QTRY_COMPARE(view.tilesLoading(), 0);
        const QImage frame = view.grab().toImage();
        QCOMPARE(frame.pixelColor(128, 128), QColor(0xDD, 0xE6, 0xEE));
    }

    void oversizedTileIsDropped()
    {
        // A good picture, then more bytes than a tile may weigh: stopped,
        // and the tile counts as failed.
        TileMapView view;
        view.resize(256, 256);
        view.maxTileBytes = 64 * 1024;
        m_service->tileReply =
            FakeReply::text(FakeMapService::tilePng() + QByteArray(view.maxTileBytes, ' '), 200, "image/png");
        view.setUrlTemplate(tileTemplate());
        view.setCamera({48.8566, 2.3522}, 12);
        view.show();
        QTRY_VERIFY(view.tilesFailed() > 0);
        QTRY_COMPARE(view.tilesLoading(), 0);
        QVERIFY(view.cachedTile({12, 2074, 1409}).isNull());
    }

    void dragPans()
    {
        TileMapView view;
        view.resize(400, 300);
        view.setCamera({48.8566, 2.3522}, 13);
        const TileMapCoordinate before = view.center();
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 150));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 150), view.mapToGlobal(QPointF(100, 150)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 150));
        QVERIFY(view.center().lng > before.lng); // the map follows the pointer to the left
        QVERIFY(std::abs(view.center().lat - before.lat) < 1e-9);
        QCOMPARE(view.tooltipMarker(), -1);
    }
};

QTEST_MAIN(TestTileMap)
#include "tst_tile_map.moc"
