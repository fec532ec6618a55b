// A busy day's dashboard: the record of a busy day (31 bars, 12 alerts, 8
// loss alerts, 6 mini cards, 8 HACCP modules, 30 employees, 16 marketplace
// orders, from the tests' reply builder) read from its JSON, then the
// dashboard page given it and refreshed at 1280 × 800 and painted offscreen,
// as it is on every realtime ping and busy-flag change. Each round is one
// ping: a new order moves the day's figures (the unpaid amount, today's bar
// and the period's revenue, the sales and orders cards), and every other
// round the cash register's X ticket is printing. Medians of 101 rounds; one
// summary line:
//   BENCH dashboard_page parse_us=<median> rebuild_us=<median> paint_us=<median> frame_us=<median>
// (frame = rebuild + paint). The budget of a frame is 16 ms.

#include "dashboard_replies.h"
#include "reports/dashboard_record.h"
#include "reports/dashboard_tab.h"

#include "entry.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 101;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();

    const qint64 nowMs = QDateTime(QDate(2024, 3, 20), QTime(12, 0)).toMSecsSinceEpoch();
    const QByteArray json = QJsonDocument(DashboardReplyBuilder::busyDay(nowMs).build()).toJson(QJsonDocument::Compact);
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);

    DashboardTab page(DashboardTabInputs{});
    page.chartAnimationMs = 0;
    page.resize(kWidth, kHeight);
    page.show();
    std::vector<double> parse, rebuild, paint, frame;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        DashboardTabInputs inputs;
        inputs.result = QVTDashboardResult::fromApiJson(QJsonDocument::fromJson(json).object());
        const double parseUs = t.nsecsElapsed() / 1000.0;
        // The new order of this round.
        const double sale = 12.5 * (round + 1);
        QVTDashboardResult &r = inputs.result;
        r.kpis.unpaid_amount += sale;
        r.kpis.unpaid_count += round + 1;
        for (QVTDashboardChartBar &bar : r.chart.bars) {
            if (bar.day == 16)
                bar.value += sale;
        }
        r.chart.total_value += sale;
        for (QVTDashboardMiniCard &card : r.mini_cards) {
            if (card.key == "sales"_L1)
                card.value += sale;
            else if (card.key == "orders"_L1)
                card.value += round + 1;
        }
        inputs.ticketXBusy = round % 2;

        t.restart();
        page.setInputs(std::move(inputs)); // the page rebuilt with the new record
        const double rebuildUs = t.nsecsElapsed() / 1000.0;

        t.restart();
        canvas.fill(Qt::transparent);
        page.render(&canvas);
        const double paintUs = t.nsecsElapsed() / 1000.0;

        parse.push_back(parseUs);
        rebuild.push_back(rebuildUs);
        paint.push_back(paintUs);
        frame.push_back(rebuildUs + paintUs);
        QCoreApplication::processEvents(); // the old column goes
    }
    if (qEnvironmentVariableIsSet("QVT_BENCH_SHOT"))
        canvas.save(qEnvironmentVariable("QVT_BENCH_SHOT"));
    std::printf("BENCH dashboard_page parse_us=%.0f rebuild_us=%.0f paint_us=%.0f frame_us=%.0f\n", median(parse),
                median(rebuild), median(paint), median(frame));
    return 0;
}
