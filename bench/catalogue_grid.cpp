// The Articles page with an open rayon of 2,000 articles from a loopback
// backend (photos held unanswered, so every card shows its placeholder):
// the records applied and the grid laid out, then frames while scrolling
// through the grid (a scroll step, one 1280×800 frame painted offscreen).
//   BENCH catalogue_grid apply_us=<records → grid> p99_frame_us=<p99 of the scroll frames>
// Goals: apply under 50 ms, a frame under 16 ms.

#include "catalogue/inventory_articles_tab.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int gridBenchArticles = 2000;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeBackend backend;
    if (!backend.listen())
        return 1;
    qvtServeCataloguePhotos(backend, 40, true);
    qvtServeOneLargeRayon(backend, gridBenchArticles);

    QVTMobileApiClient client(backend.baseUrl());
    client.restoreToken(QStringLiteral("bench"));
    InventoryArticlesSiteTab page(&client, 1);
    page.resize(1280, 800);
    page.show();
    if (!QTest::qWaitFor([&] { return !page.state()->loading; }, 20000))
        return 2;

    // Records → grid: the open rayon's articles arrive; the state applies
    // them and the page lays out its grid.
    page.state()->openRayon(page.state()->rayons.first());
    if (!QTest::qWaitFor([&] { return !page.state()->loading; }, 20000))
        return 3;
    const QList<InventoryArticle> loaded = page.state()->articles;
    std::vector<qint64> applies;
    for (int round = 0; round < 9; ++round) {
        page.state()->articles.clear();
        QElapsedTimer t;
        t.start();
        page.state()->articles = loaded;
        Q_EMIT page.state()->changed();
        applies.push_back(t.nsecsElapsed() / 1000);
    }
    std::sort(applies.begin(), applies.end());

    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = page.scrollArea()->verticalScrollBar();
    std::vector<qint64> frames;
    std::vector<qint64> scrolls; // the scroll step alone (cards built and placed)
    const int step = 240;
    for (int pass = 0; pass < 2; ++pass) {
        for (int value = 0; value <= bar->maximum(); value += step) {
            QElapsedTimer t;
            t.start();
            bar->setValue(value);
            scrolls.push_back(t.nsecsElapsed() / 1000);
            frame.fill(Qt::transparent);
            page.render(&frame);
            frames.push_back(t.nsecsElapsed() / 1000);
            QCoreApplication::processEvents();
        }
    }
    std::sort(frames.begin(), frames.end());
    std::sort(scrolls.begin(), scrolls.end());
    std::printf("scroll step alone: median %lld us, p99 %lld us; frame median %lld us\n",
                static_cast<long long>(scrolls[scrolls.size() / 2]),
                static_cast<long long>(scrolls[std::min(scrolls.size() - 1, size_t(scrolls.size() * 0.99))]),
                static_cast<long long>(frames[frames.size() / 2]));
    const qint64 p99 = frames[std::min(frames.size() - 1, size_t(frames.size() * 0.99))];
    std::printf("cards built at the end: %d of %d cells\n", page.grid()->builtCount(), int(page.grid()->cells().size()));
    std::printf("BENCH catalogue_grid apply_us=%lld p99_frame_us=%lld\n", static_cast<long long>(applies[applies.size() / 2]),
                static_cast<long long>(p99));
    return 0;
}
