// The customers page at its cap: a 600-customer directory reply read into
// records, the page built with its tiles and its first frame painted at
// 1280 × 800; then the window narrowed to 900 and painted again (a relayout
// from 4 to 3 columns). Medians of 21 rounds; one summary line:
//   BENCH crm_customers customers=600 first_frame_us=<median> relayout_us=<median>
// Budgets: a first frame under 50 ms, a relayout under 16 ms.

#include "backoffice/clients_crm_tab.h"
#include "backoffice/crm_blocks.h"
#include "backoffice/crm_records.h"

#include "entry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 21;
constexpr int kCustomers = 600;

double crmBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray crmBenchReply()
{
    static const char *const firsts[] = {"Camille", "Lucas", "Emma", "Hugo", "Léa", "Nathan", "Chloé", "Louis"};
    static const char *const lasts[] = {"Martin", "Bernard", "Petit", "Durand", "Leroy", "Moreau", "Simon"};
    QJsonArray customers;
    for (int i = 0; i < kCustomers; ++i) {
        customers.append(QJsonObject{{QStringLiteral("id"), i + 1},
                                     {QStringLiteral("first_name"), QString::fromUtf8(firsts[i % 8])},
                                     {QStringLiteral("last_name"), QString::fromUtf8(lasts[i % 7])},
                                     {QStringLiteral("orders"), 1 + i % 40},
                                     {QStringLiteral("spent"), (i % 97) * 13.7},
                                     {QStringLiteral("points"), (i * 7) % 900}});
    }
    const QJsonObject reply{{QStringLiteral("ok"), true},
                            {QStringLiteral("customers"), customers},
                            {QStringLiteral("max_spent"), 96 * 13.7}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();
    const QByteArray json = crmBenchReply();

    std::vector<double> first, relayout;
    for (int round = 0; round < kRounds; ++round) {
        // A page without a client: its own load fails at once, then the
        // directory is handed to its state as a reply would be.
        auto *page = new ClientsCrmTab(nullptr, {});
        page->resize(1280, 800);
        page->show();
        QCoreApplication::processEvents();
        QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);

        QElapsedTimer t;
        t.start();
        ClientsCrmTabState *state = page->state();
        state->result = QVTCustomersResult::fromApiJson(QJsonDocument::fromJson(json).object());
        ++state->resultVersion;
        state->error.clear();
        state->loading = false;
        Q_EMIT state->changed();
        canvas.fill(Qt::transparent);
        page->render(&canvas);
        first.push_back(t.nsecsElapsed() / 1000.0);

        t.restart();
        page->resize(900, 800);
        QImage narrow(900, 800, QImage::Format_ARGB32_Premultiplied);
        narrow.fill(Qt::transparent);
        page->render(&narrow);
        relayout.push_back(t.nsecsElapsed() / 1000.0);

        if (round == 0 && qEnvironmentVariableIsSet("QVT_BENCH_SHOT"))
            canvas.save(qEnvironmentVariable("QVT_BENCH_SHOT"));
        if (!page->tileGrid() || page->tileGrid()->items().size() != kCustomers) {
            std::fprintf(stderr, "crm_customers: the tiles were not built\n");
            return 1;
        }
        delete page;
        QCoreApplication::processEvents();
    }
    std::printf("BENCH crm_customers customers=%d first_frame_us=%.0f relayout_us=%.0f\n", kCustomers,
                crmBenchMedian(first), crmBenchMedian(relayout));
    return 0;
}
