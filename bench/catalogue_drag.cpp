// The Articles page with an open rayon of 2,000 articles from a loopback
// backend (photos held unanswered, so every card shows its placeholder): one
// card is picked up by a long press, then dragged over other cards of the
// first screens for 300 steps. A step is one pointer move over a card (the
// local move of the order), the grid laid out again, and one 1280×800 frame
// painted offscreen.
//   BENCH catalogue_drag step_us=<median step> p99_step_us=<p99 of the steps>
// Goal: a p99 step under 8 ms (half a frame).

#include "catalogue/inventory_articles_tab.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/long_press_drag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int dragBenchArticles = 2000;
constexpr int dragBenchSteps = 300;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeBackend backend;
    if (!backend.listen())
        return 1;
    qvtServeCataloguePhotos(backend, 40, true);
    qvtServeOneLargeRayon(backend, dragBenchArticles);

    QVTMobileApiClient client(backend.baseUrl());
    client.restoreToken(QStringLiteral("bench"));
    InventoryArticlesSiteTab page(&client, 1);
    page.resize(1280, 800);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page) || !QTest::qWaitFor([&] { return !page.state()->loading; }, 20000))
        return 2;
    page.state()->openRayon(page.state()->rayons.first());
    if (!QTest::qWaitFor([&] { return !page.state()->loading && page.state()->articles.size() == dragBenchArticles; },
                         20000))
        return 3;
    QCoreApplication::processEvents();

    // Pick up the first card.
    const qint64 dragged = page.state()->articles.first().id;
    QWidget *source = page.grid()->card(QStringLiteral("inventory-article-%1").arg(dragged));
    if (!source)
        return 4;
    page.drag()->pressMs = 1;
    QTest::mousePress(source, Qt::LeftButton, {}, source->rect().center());
    if (!QTest::qWaitFor([&] { return page.drag()->dragging(); }, 5000))
        return 5;

    // Hover steps over the cards of the first three rows, in a scattered order.
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<qint64> steps;
    std::vector<qint64> moves; // the pointer move alone (local move and relayout)
    for (int step = 0; step < dragBenchSteps; ++step) {
        const QList<InventoryArticle> &order = page.state()->articles;
        int index = (step * 5) % 12;
        if (order[index].id == dragged)
            index = (index + 1) % 12;
        QWidget *target = page.grid()->card(QStringLiteral("inventory-article-%1").arg(order[index].id));
        if (!target)
            return 6;
        const QPoint over = source->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        QElapsedTimer t;
        t.start();
        QTest::mouseMove(source, over);
        moves.push_back(t.nsecsElapsed() / 1000);
        frame.fill(Qt::transparent);
        page.render(&frame);
        steps.push_back(t.nsecsElapsed() / 1000);
        QCoreApplication::processEvents();
    }
    const bool changed = page.state()->articleOrderChanged;
    QTest::mouseRelease(source, Qt::LeftButton, {}, source->rect().center());
    std::sort(steps.begin(), steps.end());
    std::sort(moves.begin(), moves.end());
    const auto p99 = [](const std::vector<qint64> &v) { return v[std::min(v.size() - 1, size_t(v.size() * 0.99))]; };
    std::printf("pointer move alone: median %lld us, p99 %lld us; order changed: %s; cards built: %d of %d\n",
                static_cast<long long>(moves[moves.size() / 2]), static_cast<long long>(p99(moves)),
                changed ? "yes" : "no", page.grid()->builtCount(),
                int(page.grid()->cells().size()));
    std::printf("BENCH catalogue_drag step_us=%lld p99_step_us=%lld\n", static_cast<long long>(steps[steps.size() / 2]),
                static_cast<long long>(p99(steps)));
    return 0;
}
