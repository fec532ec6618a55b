// The catalogue panel while typing a search: an order with 400 articles in
// 40 sections, every photo already in the image cache; each keystroke types
// one character into "Recherche" (or erases it), the panel recomputes the
// visible lists, rebuilds its grid and one 1280×800 frame is painted
// offscreen. One summary line:
//   BENCH catalogue_search keystroke_us=<median> first_us=<first keystroke>
// The frame's budget is 16 ms.

#include "catalogue_fixture.h"
#include "client/order.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/photo_capture.h"
#include "pos/catalog_panel.h"
#include "pos/order_layout_lab_page_state.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The 400 articles spread evenly, 10 per section and 10 per photo, since article i goes to section
// 1 + i % 40 and photo 1 + i % 40; the preloader therefore has 40 distinct image URLs to fetch.
constexpr int kSearchArticles = 400;
constexpr int kSearchSections = 40;
constexpr int kSearchPhotos = 40;

// Takes its own copy, so sorting leaves the caller's order alone; with an even count it returns
// the upper middle, e.g. element 120 of the 240 keystrokes.
qint64 searchMedian(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Article i is named from words[i % 10], tastes[i % 8] and i itself, e.g. i = 1 gives "Salade
// poulet 1"; "Burger maison" only comes up when i is a multiple of 40 (40, 80, 120, 160…), so the
// typed text has a few names that differ from it only in case.
QJsonObject searchOrder(const QString &origin)
{
    static const char *const words[] = {"Burger", "Salade", "Pizza", "Wrap", "Tarte", "Poke", "Soupe", "Bowl",
                                        "Croque", "Panini"};
    static const char *const tastes[] = {"maison", "poulet", "chèvre", "saumon", "végé", "bœuf", "thon", "légumes"};
    QJsonArray rayons;
    for (int r = 1; r <= kSearchSections; ++r)
        rayons.append(QJsonObject{{QStringLiteral("id"), r},
                                  {QStringLiteral("name"), QStringLiteral("Rayon %1").arg(r)},
                                  {QStringLiteral("parent_id"), 0}});
    QJsonArray products;
    for (int i = 1; i <= kSearchArticles; ++i)
        products.append(QJsonObject{
            {QStringLiteral("id"), i},
            {QStringLiteral("name"), QStringLiteral("%1 %2 %3")
                                         .arg(QString::fromUtf8(words[i % 10]), QString::fromUtf8(tastes[i % 8]))
                                         .arg(i)},
            {QStringLiteral("price"), 5 + (i % 20) * 0.5},
            {QStringLiteral("rayon_ids"), QJsonArray{1 + i % kSearchSections}},
            {QStringLiteral("image_url"), QString(origin + QStringLiteral("/photos/%1.png").arg(1 + i % kSearchPhotos))}});
    // The image display mode is requested so the panel's grid is built with article photos.
    return QJsonObject{{QStringLiteral("id"), 42},
                       {QStringLiteral("type"), QStringLiteral("caisse")},
                       {QStringLiteral("article_display_mode"), QStringLiteral("image")},
                       {QStringLiteral("catalog_rayons"), rayons},
                       {QStringLiteral("catalog_products"), products}};
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, because the platform is chosen when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FakeBackend backend;
    if (!backend.listen())
        return 1;
    qvtServeCataloguePhotos(backend, kSearchPhotos, false);

    OrderLayoutLabPageConfig config;
    // The dereference below relies on fromApiJson having produced an order.
    config.order = Order::fromApiJson(searchOrder(backend.origin()));
    OrderLayoutLabPageState state(config);
    state.order = *config.order;
    CatalogPanel panel(&state);
    panel.resize(1280, 800);
    panel.show();
    // Lets the panel lay out and start its preloader before the wait.
    QApplication::processEvents();
    // Every photo in the cache first: the preloader fetches the whole catalogue.
    QElapsedTimer loading;
    loading.start();
    // Polls every 10 ms until nothing is queued or in flight; after 30 s the bench goes on anyway,
    // with whatever photos have arrived.
    while (panel.preloader()->pendingCount() + panel.preloader()->activeCount() > 0 && loading.elapsed() < 30000)
        QTest::qWait(10);
    // One frame is reused for every keystroke and is not cleared between renders.
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);

    // Type "burger maison" and erase it, many times over.
    const QString typed = QStringLiteral("burger maison 1");
    std::vector<qint64> keystrokes;
    qint64 first = -1;
    // "burger maison 1" has 15 characters, so a round is 30 steps: 15 characters typed, then 15
    // Backspaces that leave the field empty for the next round; 8 rounds give 240 timed
    // keystrokes.
    for (int round = 0; round < 8; ++round) {
        for (int step = 0; step < 2 * typed.size(); ++step) {
            const bool typing = step < typed.size();
            QElapsedTimer timer;
            timer.start();
            if (typing)
                QTest::keyClick(panel.searchField(), typed.at(step).toLatin1());
            else
                QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
            // Processed inside the timing, so the panel's reaction to the text change is counted
            // along with the paint.
            QApplication::processEvents();
            panel.render(&frame);
            const qint64 us = timer.nsecsElapsed() / 1000;
            // Only the very first keystroke, typing "b" into an empty field, is kept apart, since
            // it also pays any first-use costs.
            if (first < 0)
                first = us;
            keystrokes.push_back(us);
        }
    }
    std::printf("BENCH catalogue_search keystroke_us=%lld first_us=%lld\n", searchMedian(keystrokes), first);
    return 0;
}
