// The delivery map's frame: 200 order markers, 20 driver markers and 20
// routes of 24 points over a 1280×800 map whose tiles are all in memory,
// painted offscreen with the page's own markers. One frame at rest, one
// frame during a pan (the camera moves a few pixels before each), and one
// after a jump past the map's drawn margin (its tiles and routes drawn
// again), medians of many in one run. One line:
//   BENCH map_paint frame_us=<median> pan_frame_us=<median> redraw_frame_us=<median>

#include "client/mobile_api_client.h"
#include "client/mobile_api_client.h"
#include "kitchen/delivery_map_tab.h"
#include "platform/tile_map.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMapRounds = 201;

qint64 mapMedian(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing leaves this machine: a missing tile would be asked here, and fail.
    qputenv("QVT_MAP_HOST", "http://127.0.0.1:9");
    QApplication app(argc, argv);

    DeliveryMapTab tab(nullptr, nullptr, false);
    DeliveryMapTabState *state = tab.state();
    state->loading = false;
    const double lat0 = 45.70, lng0 = 4.78;
    for (int i = 0; i < 200; ++i) {
        QVTDeliveryMapOrder o;
        o.id = 1000 + i;
        o.reference = QStringLiteral("L-%1").arg(o.id);
        o.customer = QStringLiteral("Client %1").arg(i);
        o.deliveryLat = lat0 + (i % 20) * 0.006;
        o.deliveryLng = lng0 + (i / 20) * 0.012;
        o.assignedDriverUserId = i % 4 == 0 ? 0 : 1 + i % 20;
        o.assignedDriverColor = QStringLiteral("rose");
        state->orders.append(o);
    }
    for (int d = 0; d < 20; ++d) {
        QVTDeliveryMapLiveDriver live;
        live.driverUserId = d + 1;
        live.orderId = 1000 + d;
        live.driverName = QStringLiteral("Livreur %1").arg(d + 1);
        live.driverColor = QStringLiteral("bleu");
        live.lat = lat0 + 0.003 + (d % 5) * 0.02;
        live.lng = lng0 + 0.006 + (d / 5) * 0.03;
        state->liveDrivers.append(live);
        DeliveryMapPolyline route;
        route.color = QColor(255, 255, 255, 209);
        for (int p = 0; p < 24; ++p)
            route.points.append({live.lat + std::sin(p * 0.5 + d) * 0.01, live.lng + p * 0.004});
        state->routePolylines.append(route);
    }
    tab.render();
    TileMapView *map = tab.mapView();
    map->resize(1280, 800);
    map->setCamera({lat0 + 0.06, lng0 + 0.06}, 13.3);
    // Every tile of the view and its surroundings, at the zoom drawn and the one below.
    QImage tile(512, 512, QImage::Format_RGB32);
    tile.fill(QColor(0xDD, 0xE6, 0xEE));
    for (int z : {12, 13}) {
        for (const TileMapTile &t : TileMapMath::tilesCovering(map->center(), z + 0.3, QSizeF(2560, 1600)))
            map->insertTile(t, tile);
    }

    // QVT_BENCH_ROUNDS: fewer rounds, e.g. under a profiler.
    const int rounds = qEnvironmentVariableIntValue("QVT_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QVT_BENCH_ROUNDS")
        : kMapRounds;
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    std::vector<qint64> rest, pan;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        QPainter painter(&frame);
        timer.start();
        map->paintMap(painter);
        rest.push_back(timer.nsecsElapsed() / 1000);
    }
    const TileMapCoordinate start = map->center();
    for (int i = 0; i < rounds; ++i) {
        const double step = (i % 40 < 20 ? i % 40 : 40 - i % 40) * 0.0004;
        map->setCamera({start.lat + step, start.lng + step}, map->zoom());
        QPainter painter(&frame);
        timer.start();
        map->paintMap(painter);
        pan.push_back(timer.nsecsElapsed() / 1000);
    }
    std::vector<qint64> redraw;
    for (int i = 0; i < rounds; ++i) {
        // Far enough each time that the margin around the view is left.
        const double jump = (i % 2 == 0 ? 1 : -1) * 0.05;
        map->setCamera({start.lat, start.lng + jump}, map->zoom());
        QPainter painter(&frame);
        timer.start();
        map->paintMap(painter);
        redraw.push_back(timer.nsecsElapsed() / 1000);
    }
    if (map->tilesLoading() > 0)
        std::fprintf(stderr, "map_paint: %d tiles were missing\n", map->tilesLoading());
    std::printf("BENCH map_paint frame_us=%lld pan_frame_us=%lld redraw_frame_us=%lld\n",
                static_cast<long long>(mapMedian(rest)), static_cast<long long>(mapMedian(pan)),
                static_cast<long long>(mapMedian(redraw)));
    return 0;
}
