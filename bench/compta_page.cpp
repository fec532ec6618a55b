// The accounting page of a busy month: a 30-day reply of 9,000 payments,
// 9,000 cash tickets and 18,000 fiscal events (the tests' builder) parsed by
// QJsonDocument, read into the record, the page built at 1280 × 800 and first
// painted offscreen, then one scroll step repainted. Medians of 5 rounds:
//   BENCH compta_page parse_us=<median> records_us=<median> build_us=<median> scroll_us=<median>
// Budgets: a build under 100 ms, a scroll step under 16 ms.

#include "compta_replies.h"
#include "reports/comptabilite_tab.h"

#include "entry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double comptaBenchMedian(std::vector<double> values)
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
    const QByteArray json = QJsonDocument(qvtComptaReply(30, 300)).toJson(QJsonDocument::Compact);

    std::vector<double> parse, records, build, scroll;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        parse.push_back(t.nsecsElapsed() / 1000.0);
        t.restart();
        QVTComptaResult record = QVTComptaResult::fromApiJson(object);
        records.push_back(t.nsecsElapsed() / 1000.0);

        // A page without a client: its own load fails at once, then the
        // record is handed to its state as a reply would be.
        auto *page = new ComptabiliteTab(ComptabiliteTabInputs{});
        page->resize(1280, 800);
        page->show();
        QCoreApplication::processEvents();
        QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
        t.restart();
        ComptabiliteTabState *state = page->state();
        state->record = std::move(record);
        state->error.clear();
        state->loading = false;
        Q_EMIT state->changed();
        canvas.fill(Qt::transparent);
        page->render(&canvas);
        build.push_back(t.nsecsElapsed() / 1000.0);

        auto *area = page->findChild<QScrollArea *>(QStringLiteral("comptaScroll"));
        t.restart();
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + 120);
        canvas.fill(Qt::transparent);
        page->render(&canvas);
        scroll.push_back(t.nsecsElapsed() / 1000.0);
        if (!page->eventsTable() || page->eventsTable()->rows().size() != 18000) {
            std::fprintf(stderr, "compta_page: the events were not shown\n");
            return 1;
        }
        delete page;
        QCoreApplication::processEvents();
    }
    std::printf("BENCH compta_page parse_us=%.0f records_us=%.0f build_us=%.0f scroll_us=%.0f\n",
                comptaBenchMedian(parse), comptaBenchMedian(records), comptaBenchMedian(build),
                comptaBenchMedian(scroll));
    return 0;
}
