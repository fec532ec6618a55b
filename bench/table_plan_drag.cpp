// A drag on the table-plan editor's board: 80 tables in one zone, 300 drag
// steps across the board; each step runs the magnet over every table,
// recomputes the canvas, and repaints the board offscreen. One line:
//   BENCH table_plan_drag step_us=<median> p99_step_us=<p99>

#include "callscreens/table_plan_editor_dialog.h"
#include "callscreens/table_plan_editor_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// With ten tables to a row, the 80 tables fill eight rows: x runs from 20 to 1100 in steps of 120,
// y from 20 to 1350 in steps of 190.
constexpr int kDragTables = 80;
constexpr int kDragSteps = 300;

// Takes the values by copy, so sorting leaves the caller's vector alone; the index p × size is
// clamped to the last element, so with 300 steps p = 0.99 picks index 297 and p = 0.5 picks index
// 150.
qint64 dragPercentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<QVTTablePlanTable> tables;
    for (int i = 0; i < kDragTables; ++i) {
        QVTTablePlanTable t;
        t.id = i + 1;
        t.zoneId = 1;
        t.tableNumber = QString::number(i + 1);
        t.covers = 2 + 2 * (i % 5);
        t.posX = 20 + 120 * (i % 10);
        t.posY = 20 + 190 * (i / 10);
        // Tables 0, 7, 14, … are turned 90 degrees, so the board holds both orientations.
        t.rotationDeg = i % 7 == 0 ? 90 : 0;
        tables.append(t);
    }
    QVTTablePlanConfigDialogState model(tables, {{1, QStringLiteral("Salle")}}, 1);
    model.viewportWidth = 1000;
    model.viewportHeight = 700;
    model.recomputeCanvas();
    TablePlanEditorBoard board(&model);
    board.resize(int(model.canvasWidth), int(model.canvasHeight));
    QImage frame(board.size(), QImage::Format_ARGB32_Premultiplied);

    model.startDragAt(5, TablePlanEditorBoard::mousePointer, QPointF(10, 10));
    std::vector<qint64> steps;
    QElapsedTimer timer;
    for (int step = 0; step < kDragSteps; ++step) {
        // The pointer moves 4.1 px right and 2.7 px down per step, reaching (1255.9, 847.3) at
        // step 299.
        const QPointF pointer(30 + step * 4.1, 40 + step * 2.7);
        timer.start();
        model.updateDragAt(5, pointer);
        board.render(&frame);
        // Each sample covers both the model update and the render, truncated to whole
        // microseconds.
        steps.push_back(timer.nsecsElapsed() / 1000);
    }
    model.endDrag();
    if (const QString shot = qEnvironmentVariable("QVT_BENCH_FRAME"); !shot.isEmpty())
        frame.save(shot);
    std::printf("BENCH table_plan_drag step_us=%lld p99_step_us=%lld\n", dragPercentile(steps, 0.5),
                dragPercentile(steps, 0.99));
    return 0;
}
