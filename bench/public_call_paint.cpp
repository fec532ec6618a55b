// The public call screen at 1920×1080 with 40 orders in preparation and 40
// ready: applying a board (reading it from JSON, taking it into the state and
// painting the page once) and painting a frame with the announcement overlay
// at mid-pulse. One line:
//   BENCH public_call_paint apply_us=<median> p99_frame_us=<p99>

#include "callscreens/public_call_records.h"
#include "callscreens/public_call_screen_page.h"
#include "callscreens/public_call_screen_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds one call screen page from a fixed response, pauses its state, then times two loops of 201
// rounds. The first loop builds a fresh board JSON each round outside the timer, then times
// reading it, applying it to the state and rendering the page into an offscreen image. The second
// loop sets an announced order and times the render alone. Each loop fills a vector of
// microseconds, which paintPercentile sorts and indexes: the median for applies and the 99th
// percentile for frames.
constexpr int kPaintRounds = 201;
// The same key fills the query strings of both the board URL and the websocket URL given to
// fromResponse.
const QString kPaintKey = QStringLiteral("0123456789abcdef0123456789abcdef");

QJsonObject paintBoard(int round)
{
    QJsonArray prepa;
    QJsonArray ready;
    for (int i = 0; i < 40; ++i) {
        // Preparation keys carry the round number, so every applied board brings 40 keys not seen
        // before, while the ready keys r0 to r39 repeat each round.
        prepa.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("p%1-%2").arg(round).arg(i)},
                                 {QStringLiteral("reference"), QString::number(100 + i)},
                                 {QStringLiteral("platform"), QStringLiteral("Sur place")},
                                 {QStringLiteral("category"), QStringLiteral("sp")}});
        ready.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("r%1").arg(i)},
                                 {QStringLiteral("reference"), QString::number(500 + i)},
                                 {QStringLiteral("platform"), QStringLiteral("À emporter")},
                                 {QStringLiteral("category"), QStringLiteral("ae")}});
    }
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("prepa"), prepa},
                       {QStringLiteral("ready"), ready},
                       {QStringLiteral("theme"), QJsonObject{{QStringLiteral("primary"), QStringLiteral("#FF6F00")}}}};
}

// Sorts a copy and takes index p × size, floored and capped at the last element: with 201 values,
// p 0.5 gives index 100, the exact middle, and p 0.99 gives index 198.
qint64 paintPercentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QVTPublicCallScreen screen = QVTPublicCallScreen::fromResponse(
        QStringLiteral("http://127.0.0.1:9/admin/mobile_api"),
        QJsonObject{{QStringLiteral("restaurant"), QStringLiteral("Le Comptoir du Marché")},
                    {QStringLiteral("board_url"), QStringLiteral("/ecran-appel?ecran=%1&format=json").arg(kPaintKey)},
                    {QStringLiteral("websocket_url"),
                     QStringLiteral("/ws/orders?start_sql=%1&end_sql=call-screen").arg(kPaintKey)}});
    PublicCallScreenPage page(screen);
    page.resize(1920, 1080);
    PublicCallScreenPageState *state = page.state();
    // Not started: nothing goes to the network, no announcement runs.
    state->paused = true;
    // Made after the resize, so it is 1920 × 1080, and reused by every render.
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);

    std::vector<qint64> applies;
    for (int round = 0; round < kPaintRounds; ++round) {
        const QJsonObject json = paintBoard(round);
        // Building the JSON stays outside the timer; only fromJson, applyBoard and one render are
        // counted.
        QElapsedTimer timer;
        timer.start();
        state->applyBoard(PublicCallBoard::fromJson(json, screen));
        page.render(&frame);
        applies.push_back(timer.nsecsElapsed() / 1000);
    }

    // Taken after the last apply, whose ready list holds 40 entries, so first() has an element.
    state->announced = state->board.ready.first();
    std::vector<qint64> frames;
    for (int round = 0; round < kPaintRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        page.render(&frame);
        frames.push_back(timer.nsecsElapsed() / 1000);
    }
    std::printf("BENCH public_call_paint apply_us=%lld p99_frame_us=%lld\n",
                static_cast<long long>(paintPercentile(applies, 0.5)),
                static_cast<long long>(paintPercentile(frames, 0.99)));
    return 0;
}
