// The live table plan on a 1280 px board: 80 tables in one zone, 40 of them
// waiting or ready (their strips blink). Measured: one frame of the board
// while the blink flips and the strips fade (every tile painted into an
// offscreen image), and a silent reload applied (80 rows normalised, laid out,
// handed to the board and repainted). One line:
//   BENCH table_plan_paint p99_blink_frame_us=<p99> blink_frame_us=<median> reload_apply_us=<median>
//         cold_reload_us=<median>
// (cold: a board that paints every table body for the first time).

#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_records.h"
#include "callscreens/table_plan_tab.h"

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

constexpr int kPaintTables = 80;
constexpr int kPaintRounds = 400;

qint64 paintPercentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

QJsonObject paintReply()
{
    QJsonArray tables;
    for (int i = 0; i < kPaintTables; ++i) {
        QJsonObject t{{QStringLiteral("id"), i + 1},
                      {QStringLiteral("zone_id"), 1},
                      {QStringLiteral("table_number"), QString::number(i + 1)},
                      {QStringLiteral("covers"), 2 + 2 * (i % 5)},
                      {QStringLiteral("pos_x"), 20 + 120 * (i % 10)},
                      {QStringLiteral("pos_y"), 20 + 190 * (i / 10)},
                      {QStringLiteral("rotation_deg"), i % 7 == 0 ? 90 : 0}};
        if (i % 2 == 0) {
            const bool ready = i % 4 == 0;
            t.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("label"), ready ? QStringLiteral("Prête")
                                                                                           : QStringLiteral("Occupée")},
                                                           {QStringLiteral("tone"), QStringLiteral("warning")}});
            t.insert(QStringLiteral("order"), QJsonObject{{QStringLiteral("id"), 500 + i},
                                                          {QStringLiteral("reference"), QStringLiteral("C%1").arg(i)},
                                                          {QStringLiteral("badge_label"), QString::number(i % 9 + 1)},
                                                          {QStringLiteral("badge_has_covers"), true},
                                                          {QStringLiteral("status_preparation"), ready ? 2 : 0},
                                                          {QStringLiteral("status_paiement"), i % 3}});
        }
        tables.append(t);
    }
    return QJsonObject{{QStringLiteral("revision"), 3},
                       {QStringLiteral("tables"), tables},
                       {QStringLiteral("zones"), QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                                        {QStringLiteral("name"), QStringLiteral("Salle")}}}}};
}

// What a silent reload does with a reply: rows normalised, the zone laid out,
// the tiles handed to the board.
void paintApply(const QVTTablePlanResult &result, TablePlanBoard &board)
{
    QList<QVTTablePlanTable> rows;
    rows.reserve(result.tables.size());
    for (int i = 0; i < result.tables.size(); ++i)
        rows.append(TablePlanTabState::normalizeRow(result.tables[i], i));
    const TablePlanBoardLayout layout = tablePlanBoardLayout(rows, 1, 1280, false);
    QList<TablePlanBoard::Tile> tiles;
    tiles.reserve(layout.indexes.size());
    for (int k = 0; k < layout.indexes.size(); ++k) {
        TablePlanBoard::Tile tile;
        tile.table = rows[layout.indexes[k]];
        tile.view = TablePlanTabState::statusView(tile.table);
        tile.rect = layout.tiles[k];
        tiles.append(std::move(tile));
    }
    board.setTiles(std::move(tiles), layout.size);
    board.resize(layout.size.toSize());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QVTTablePlanResult result = QVTTablePlanResult::fromApiJson(paintReply());
    TablePlanBoard board;
    paintApply(result, board);
    board.show();
    QImage frame(board.size(), QImage::Format_ARGB32_Premultiplied);
    board.render(&frame);

    std::vector<qint64> blinkFrames, reloads, colds;
    bool blinkOn = false;
    QElapsedTimer timer;
    for (int round = 0; round < kPaintRounds; ++round) {
        // Every fifth frame flips the blink; the others are fade frames.
        if (round % 5 == 0) {
            blinkOn = !blinkOn;
            board.setBlinkOn(blinkOn);
        }
        timer.start();
        {
            QPainter painter(&frame);
            board.paintTiles(painter);
        }
        blinkFrames.push_back(timer.nsecsElapsed() / 1000);
        if (round % 4 == 0) {
            timer.restart();
            paintApply(result, board);
            QPainter painter(&frame);
            board.paintTiles(painter);
            reloads.push_back(timer.nsecsElapsed() / 1000);
        }
        if (round % 20 == 0) {
            // A board seeing these tables for the first time: every body painted.
            timer.restart();
            TablePlanBoard fresh;
            paintApply(result, fresh);
            QPainter painter(&frame);
            fresh.paintTiles(painter);
            colds.push_back(timer.nsecsElapsed() / 1000);
        }
    }
    if (const QString shot = qEnvironmentVariable("QVT_BENCH_FRAME"); !shot.isEmpty())
        frame.save(shot);
    std::printf("BENCH table_plan_paint p99_blink_frame_us=%lld blink_frame_us=%lld reload_apply_us=%lld "
                "cold_reload_us=%lld\n",
                paintPercentile(blinkFrames, 0.99), paintPercentile(blinkFrames, 0.5), paintPercentile(reloads, 0.5),
                paintPercentile(colds, 0.5));
    return 0;
}
