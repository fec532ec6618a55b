// The orders page under a live refresh: 500 sample orders shown at 1280×800;
// each round the shell hands a new list in which one order changed, the page
// updates its model and one frame is painted offscreen. One summary line:
//   BENCH orders_list update_us=<median> paint_us=<median> frame_us=<median>
// The frame's budget is 16 ms.

#include "client/order.h"
#include "orders_fixture.h"
#include "pos/orders_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kListOrders = 500;
constexpr int kListRounds = 201;

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QJsonArray array =
        QJsonDocument::fromJson(qvtSampleOrdersReply(kListOrders)).object().value(QLatin1String("orders")).toArray();
    QList<Order> orders;
    for (const QJsonValue &v : array)
        orders.append(Order::fromApiJson(v.toObject()));

    OrdersTab::Config config;
    config.orders = orders;
    config.showStats = true;
    OrdersTab tab(config);
    tab.resize(1280, 800);
    tab.show();
    QApplication::processEvents();
    QImage frame(tab.size(), QImage::Format_ARGB32_Premultiplied);

    std::vector<qint64> updates, paints, frames;
    for (int round = 0; round < kListRounds; ++round) {
        QList<Order> next = orders;
        Order &changed = next[round % next.size()];
        changed.status = (changed.status + 1) % 11;
        changed.amount += 0.5;
        QElapsedTimer timer;
        timer.start();
        tab.setData(next, QVTOrdersStats::empty(), true);
        QApplication::processEvents();
        const qint64 update = timer.nsecsElapsed() / 1000;
        timer.restart();
        tab.render(&frame);
        const qint64 paint = timer.nsecsElapsed() / 1000;
        updates.push_back(update);
        paints.push_back(paint);
        frames.push_back(update + paint);
        orders = next;
    }
    std::printf("BENCH orders_list update_us=%lld paint_us=%lld frame_us=%lld\n", median(updates), median(paints),
                median(frames));
    return 0;
}
