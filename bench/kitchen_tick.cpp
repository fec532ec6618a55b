// The kitchen screen's one-second tick: 100 orders in preparation with 6
// lines each (every fifth with a line changing; some to accept, some
// cancelled), 3 columns at 1280×800. One
// tick moves the clock a second, recomputes the visible orders, the elapsed
// labels and the tones (render), then lets the window repaint what changed
// (repaint). A whole frame painted offscreen is measured apart. One line:
//   BENCH kitchen_tick tick_us=<median> render_us=<median> repaint_us=<median> full_frame_us=<median>

#include "kitchen/kitchen_feed.h"
#include "kitchen/preparation_tab.h"

#include <QApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTickOrders = 100;
constexpr int kTickRounds = 301;

qint64 tickMedian(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDateTime start(QDate(2026, 1, 5), QTime(12, 0, 0));
    QDateTime now = start;

    PreparationTabConfig config;
    for (int i = 0; i < kTickOrders; ++i) {
        QJsonArray items;
        for (int l = 1; l <= 6; ++l)
            items.append(QJsonObject{{QStringLiteral("product_id"), l},
                                     {QStringLiteral("name"), QStringLiteral("Article %1").arg(l)},
                                     {QStringLiteral("quantity"), l},
                                     {QStringLiteral("note"), l == 2 ? QStringLiteral("Sans sel") : QString()}});
        // Mostly counter orders in preparation, with platform orders to accept and cancelled ones.
        const bool toAccept = i % 10 == 6;
        const int status = toAccept ? 8 : (i % 10 == 7 ? 3 : 2);
        const QJsonObject json{{QStringLiteral("id"), 1000 + i},
                               {QStringLiteral("type"), toAccept ? QStringLiteral("uber") : QStringLiteral("caisse")},
                               {QStringLiteral("platform_estimation"), QStringLiteral("600")},
                               {QStringLiteral("reference"), QStringLiteral("C%1").arg(1000 + i)},
                               {QStringLiteral("customer"), QStringLiteral("Client %1").arg(i)},
                               {QStringLiteral("status"), status},
                               {QStringLiteral("status_preparation"), 1},
                               {QStringLiteral("amount"), 24.5},
                               {QStringLiteral("created_at"),
                                start.addSecs(-60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                               {QStringLiteral("items"), items}};
        config.orders.append(Order::fromApiJson(json));
        if (i % 5 == 0)
            config.preparationChanges.insert(
                1000 + i, {qvtPreparationLineChangeFromJson(
                              QJsonObject{{QStringLiteral("id"), i},
                                          {QStringLiteral("remaining_ms"), 3600 * 1000},
                                          {QStringLiteral("product_id"), 3},
                                          {QStringLiteral("item"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Article 3")}}}},
                              start)});
    }
    PreparationTab tab(config, nullptr, false);
    tab.state()->clock = [&now] { return now; };
    tab.state()->beep = [] {};
    tab.state()->tickPeriod = std::chrono::hours(1);
    tab.resize(1280, 800);
    tab.show();
    tab.state()->start();
    QApplication::processEvents();
    tab.render();
    QImage frame(tab.size(), QImage::Format_ARGB32_Premultiplied);
    tab.QWidget::render(&frame);

    std::vector<qint64> ticks, repaints, renders, frames;
    for (int round = 0; round < kTickRounds; ++round) {
        now = now.addSecs(1);
        QApplication::processEvents(); // the pulses' own frames, outside the tick
        QElapsedTimer timer;
        timer.start();
        tab.render();
        const qint64 render = timer.nsecsElapsed() / 1000;
        timer.restart();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const qint64 repaint = timer.nsecsElapsed() / 1000;
        renders.push_back(render);
        repaints.push_back(repaint);
        ticks.push_back(render + repaint);
        if (round % 10 == 0) {
            timer.restart();
            tab.QWidget::render(&frame);
            frames.push_back(timer.nsecsElapsed() / 1000);
        }
    }
    // QVT_BENCH_FRAME=<file.png> keeps the last whole frame, for a look.
    if (const QString shot = qEnvironmentVariable("QVT_BENCH_FRAME"); !shot.isEmpty())
        frame.save(shot);
    std::printf("BENCH kitchen_tick tick_us=%lld render_us=%lld repaint_us=%lld full_frame_us=%lld\n",
                tickMedian(ticks), tickMedian(renders), tickMedian(repaints), tickMedian(frames));
    return 0;
}
