// The reports page of a big establishment: 40 products, 40 options, 12
// platform rows (9 brands), 12 sections × 4 columns and a year of activity
// (365 days × 12 slots), from the tests' figures. Measured, medians of 21
// rounds, offscreen at 1280 × 800:
//   build_us   the page built from the figures and painted once;
//   scroll_us  the activity strip scrolled by one screen and repainted;
//   built_columns  the day columns made by then (lazy: the visible ones and a few).
//   BENCH reports_page build_us=… scroll_us=… built_columns=…
// Goals: build_us < 30,000, scroll_us < 8,000.

#include "reports_fixture.h"

#include "reports/report_breakdowns_view.h"
#include "reports/reports_tab.h"

#include "entry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 21;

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
    qputenv("QVT_WEB_ORIGIN", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    qvtInitResources();

    const ReportsData data = qvtSampleReportsData(40, 40, 9);
    const ReportBreakdowns breakdowns = qvtSampleBreakdowns(12, 4, 365, 12);
    QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> build, scroll;
    int builtColumns = 0;
    // QVT_BENCH_ROUNDS: fewer rounds, e.g. under a profiler.
    const int rounds = qEnvironmentVariableIntValue("QVT_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QVT_BENCH_ROUNDS")
        : kRounds;
    for (int round = 0; round < rounds; ++round) {
        QWidget window;
        window.resize(1280, 800);
        QElapsedTimer t;
        t.start();
        auto *state = new ReportsTabState(ReportsTabInputs{});
        auto *page = new ReportsTab(ReportsTabInputs{}, state, &window);
        page->resize(1280, 800);
        state->storeBreakdowns(breakdowns);
        state->storeFigures(data);
        window.show();
        QCoreApplication::processEvents();
        canvas.fill(Qt::transparent);
        window.render(&canvas);
        build.push_back(t.nsecsElapsed() / 1e3);

        auto *card = page->findChild<ReportActivityCard *>();
        if (!card)
            return 1;
        QScrollArea *strip = card->strip();
        t.restart();
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->value() + strip->viewport()->width());
        QCoreApplication::processEvents();
        QImage stripShot(strip->size(), QImage::Format_ARGB32_Premultiplied);
        strip->render(&stripShot);
        scroll.push_back(t.nsecsElapsed() / 1e3);
        builtColumns = card->builtColumns();
    }
    std::printf("BENCH reports_page build_us=%.0f scroll_us=%.0f built_columns=%d\n", median(build), median(scroll),
                builtColumns);
    return 0;
}
