// The Articles page: its layout rules, image addresses, stock colours, and
// the page itself rendered offscreen over a loopback backend (cards, opening
// and leaving a rayon, photos decoded at the card's size, cards built only
// near the visible part).

#include "catalogue/inventory_article_display.h"
#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_palette.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/long_press_drag.h"
#include "frame/modal_select.h"
#include "frame/photo_capture.h"
#include "frame/tap_widget.h"
#include "platform/task_launch.h"
#include "pos/catalog_panel.h"
#include "test_support.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

// Each test gets a loopback backend and a client set to entreprise 7. The served catalogue has
// top-level Plats (1) with child Veggie (11), Boissons (2), and the virtual rayon-less group (0).
// Only rayon 1 returns m_articles, which tests overwrite before they open it.
class TestArticlesPage : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    // The articles served for rayon 1, read when each request arrives; init() gives it a single
    // article with a photo.
    QJsonArray m_articles;

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
        m_articles = QJsonArray{QJsonObject{{u"id"_s, 9}, {u"nom"_s, u"Burger"_s}, {u"prix_label"_s, u"9.00"_s},
                                            {u"image"_s, u"/photos/1.png"_s}, {u"stock_label"_s, u"disponible"_s}}};
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s), [this](const FakeRequest &req) {
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(qvtQuotedJson(
                    "{'rayons':[{'id':1,'nom':'Plats','articles_count':2},{'id':11,'nom':'Veggie','parent_id':1,"
                    "'parent_name':'Plats'},{'id':2,'nom':'Boissons','articles_count':1,'border':'vert'},"
                    "{'id':0,'nom':'Sans rayon','is_virtual':true}]}"));
            if (req.queryValue(u"rayon_id"_s) == u"1")
                return FakeReply::json(QJsonObject{{u"articles"_s, m_articles}});
            return FakeReply::json(qvtQuotedJson("{'articles':[]}"));
        });
        // Registers the photo routes on the fake server so article images can load from it.
        qvtServeCataloguePhotos(*m_server, 1, false);
        // The image loader is a process-wide instance. Clearing it stops a photo cached by an
        // earlier test from passing the cache checks in pageOpensAndLeavesARayon().
        NetworkImageLoader::instance()->clearCache();
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    // At 1000 wide on desktop, 4 cards of 237.5 plus 3 gaps and 2 margins of 10 fill exactly 1000.
    // A rayon card is cardWidth / 1.22 - 20 tall without photos, or a 16:9 picture plus 14 and 40
    // with them. On a 300 phone there are 2 columns of 135; the computed height falls under 96 and
    // is raised to that floor.
    void gridMetrics_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        QTest::addColumn<double>("rayonHeight");
        QTest::newRow("desktop 1000") << 1000.0 << false << false << 4 << 237.5 << (237.5 / 1.22 - 20);
        QTest::newRow("desktop photos") << 1000.0 << false << true << 4 << 237.5 << (237.5 * 9 / 16 + 14 + 40);
        QTest::newRow("phone, small: at least 96") << 300.0 << true << false << 2 << 135.0 << 96.0;
    }

    void gridMetrics()
    {
        QFETCH(double, width);
        QFETCH(bool, phone);
        QFETCH(bool, image);
        const InventoryGridMetrics m = inventoryGridMetrics(width, phone, image, 0.9);
        QTEST(m.columns, "columns");
        QTEST(m.cardWidth, "cardWidth");
        QFETCH(double, rayonHeight);
        // The height is a computed double, so it is compared within a tolerance instead of
        // exactly.
        QVERIFY(qAbs(m.rayonHeight - rayonHeight) < 1e-9);
    }

    // The metrics are 2 columns, 100 wide, with rayon cards 80 tall. With rayons only, the third
    // card opens row 2 at y = 10 + 80 + 10 = 100. In the mixed case the 120-tall article stretches
    // the rayon card beside it to 120, so the next row starts at 10 + 120 + 10 = 140.
    void gridCells()
    {
        InventoryGridMetrics m{2, 100, 80};
        const QList<QRectF> rayonsOnly = inventoryGridCells(m, 3, {});
        QCOMPARE(rayonsOnly[2], QRectF(10, 100, 100, 80));
        // Rayon cards first, then articles; a row as tall as its tallest cell.
        const QList<QRectF> mixed = inventoryGridCells(m, 1, {120, 50, 50});
        QCOMPARE(mixed[0], QRectF(10, 10, 100, 120));
        QCOMPARE(mixed[1], QRectF(120, 10, 100, 120));
        QCOMPARE(mixed[3], QRectF(120, 140, 100, 50));
    }

    // Relative paths, with or without "./", go under the origin's /shared_restaurants/. A rooted
    // path goes under the origin itself. Absolute URLs are kept with their scheme as written, data
    // URLs are trimmed and kept, and a blank path gives the default product image.
    void imageAddresses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        const QString o = u"https://o.test:8443"_s;
        QTest::newRow("relative") << "img/a.png" << o + u"/shared_restaurants/img/a.png"_s;
        QTest::newRow("dot relative") << "./img/a.png" << o + u"/shared_restaurants/img/a.png"_s;
        QTest::newRow("rooted") << "/img/a.png" << o + u"/img/a.png"_s;
        QTest::newRow("capital scheme kept") << "HTTPS://cdn.test/a.png" << "HTTPS://cdn.test/a.png";
        QTest::newRow("data kept") << " data:image/png;base64,AA " << "data:image/png;base64,AA";
        QTest::newRow("empty: default product") << "  " << o + u"/shared_restaurants/images/product.png"_s;
    }

    void imageAddresses()
    {
        QFETCH(QString, path);
        QTEST(inventoryResolveArticleImageUrl(path, u"https://o.test:8443"_s), "url");
    }

    // With a client, the origin is the scheme, host and port of its base URL. Without one, it
    // comes from QVT_WEB_ORIGIN with the trailing slash dropped. The variable is unset afterwards
    // so no other test sees it.
    void apiOrigin()
    {
        QVTMobileApiClient client(u"https://api.test:8443/admin/mobile_api"_s);
        QCOMPARE(inventoryApiOrigin(&client), u"https://api.test:8443"_s);
        qputenv("QVT_WEB_ORIGIN", "https://web.test/");
        QCOMPARE(inventoryApiOrigin(nullptr), u"https://web.test"_s);
        qunsetenv("QVT_WEB_ORIGIN");
    }

    // A warning or danger stock class decides the colour, in any case and even with stock left. A
    // success class with no stock falls back to the mode: "today" gives orange, "indefinite" gives
    // red. No class with stock gives green.
    void stockColours_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("warning class wins over stock") << "Alert-Warning" << qint64(1) << "available" << QColor(0xFDA628);
        QTest::newRow("danger class") << "alert-danger" << qint64(1) << "available" << QColor(0xFF6961);
        QTest::newRow("unavailable today") << "alert-success" << qint64(0) << "today" << QColor(0xFDA628);
        QTest::newRow("indefinite, success class") << "alert-success" << qint64(0) << "indefinite" << QColor(0xFF6961);
        QTest::newRow("available") << "" << qint64(1) << "available" << QColor(0x58D141);
    }

    void stockColours()
    {
        QFETCH(QString, cls);
        QFETCH(qint64, stock);
        QFETCH(QString, mode);
        QFETCH(QColor, colour);
        InventoryArticle a;
        a.stock_class = cls;
        a.stock = stock;
        a.stock_mode = mode;
        // Comparing rgb() values compares only the colour's channels, not how each QColor was
        // built.
        QCOMPARE(inventoryStockColor(a).rgb(), colour.rgb());
    }

    // Zero and one take the singular; from two on the plural.
    void countText()
    {
        QCOMPARE(inventoryArticlesCountText(0), u"0 article"_s);
        QCOMPARE(inventoryArticlesCountText(1), u"1 article"_s);
        QCOMPARE(inventoryArticlesCountText(2), u"2 articles"_s);
    }

    // The spinner shows until the first load ends. The top level shows 3 rayon cards: Veggie is a
    // child and is left out, while the virtual group is kept. The back button appears only inside
    // a rayon, and a single tap from Veggie returns straight to the top level.
    void pageOpensAndLeavesARayon()
    {
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1100, 800);
        page.show();
        QVERIFY(page.showsSpinner());
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(!page.showsSpinner());
        QCOMPARE(page.titleText(), u"Rayons"_s);
        InventoryGrid *grid = page.grid();
        QCOMPARE(grid->data().metrics.columns, 4);
        QCOMPARE(grid->data().rayons.size(), 3); // top level, "Sans rayon" included
        QVERIFY(grid->card(u"inventory-rayon-11"_s) == nullptr);
        QVERIFY(!page.findChild<QWidget *>(u"inventory-back"_s)->isVisible());

        auto *plats = qobject_cast<TapWidget *>(grid->card(u"inventory-rayon-1"_s));
        QVERIFY(plats);
        plats->tap();
        QTRY_COMPARE(page.grid()->data().articles.size(), 1);
        QCOMPARE(page.titleText(), u"Plats"_s);
        QVERIFY(page.findChild<QWidget *>(u"inventory-back"_s)->isVisible());
        QCOMPARE(page.grid()->data().rayons.size(), 1); // its sub-rayon first
        QVERIFY(page.grid()->card(u"inventory-rayon-11"_s));
        auto *photo = page.grid()->card(u"inventory-article-9"_s)->findChild<ArticleCardPhoto *>();
        QVERIFY(photo);
        // The photo is decoded at a size derived from the device pixel ratio and the card width.
        // That size is part of the cache key, so the lookup only finds the image decoded for this
        // card.
        const int decode = articlePhotoDecodeSize(page.devicePixelRatioF(), page.grid()->data().metrics.cardWidth);
        const QString key = ImageSource{QUrl(m_server->origin() + u"/photos/1.png"_s), decode}.key();
        QTRY_VERIFY(!NetworkImageLoader::instance()->cached(key).isNull());
        // The cached image must be no wider than the requested decode size.
        QVERIFY(NetworkImageLoader::instance()->cached(key).width() <= decode);
        QTRY_VERIFY(!photo->showsPlaceholder());

        // Into the sub-rayon: its parent's name before its own.
        qobject_cast<TapWidget *>(page.grid()->card(u"inventory-rayon-11"_s))->tap();
        QTRY_VERIFY(!page.state()->loading);
        QCOMPARE(page.titleText(), u"Plats › Veggie"_s);
        QVERIFY(page.grid()->cells().isEmpty());
        QCOMPARE(page.grid()->data().emptyText, u"Aucun article dans ce rayon."_s);

        qobject_cast<TapWidget *>(page.findChild<QWidget *>(u"inventory-back"_s))->tap();
        QCOMPARE(page.titleText(), u"Rayons"_s);
        QCOMPARE(page.grid()->data().rayons.size(), 3);
    }

    // An empty catalogue shows the error line and the grid's empty text together. A refresh hides
    // the error as soon as it starts and shows it again once the load ends.
    void errorLineAndEmptyCatalogue()
    {
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s),
                     FakeReply::json(qvtQuotedJson("{'rayons':[]}")));
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(900, 700);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        auto *error = page.findChild<QLabel *>(u"inventory-error"_s);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), u"Aucun rayon trouvé. Vérifiez la configuration inventaire."_s);
        QCOMPARE(page.grid()->data().emptyText, u"Aucun rayon. Ajoutez votre premier rayon."_s);
        // Hidden while the refresh runs.
        qvtLaunch(page.state()->refreshCurrentInventoryView(), "test refresh");
        QVERIFY(!error->isVisible());
        QTRY_VERIFY(error->isVisible());
    }

    // The served order is 5, 9, 7. Long-pressing 7 and moving it over 5 puts 7 first at once. The
    // single save sends 7, 5, 9 under key "1", the open rayon.
    void articlesReorderByLongPress()
    {
        m_articles = {};
        for (int id : {5, 9, 7})
            m_articles.append(QJsonObject{{u"id"_s, id}, {u"nom"_s, u"A%1"_s.arg(id)}});
        m_server->onAjax("POST", u"ajax_article_reorder_by_rayon.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        page.state()->openRayon(page.state()->rayons[0]);
        QTRY_COMPARE(page.grid()->data().articles.size(), 3);
        page.drag()->pressMs = 40;
        QWidget *source = page.grid()->card(u"inventory-article-7"_s);
        QWidget *target = page.grid()->card(u"inventory-article-5"_s);
        QVERIFY(source && target);
        QTest::mousePress(source, Qt::LeftButton, {}, source->rect().center());
        QTRY_VERIFY(page.drag()->dragging());
        const QPoint over = source->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        QTest::mouseMove(source, over);
        QCOMPARE(page.state()->articles.first().id, 7); // moved on screen at once
        QTest::mouseRelease(source, Qt::LeftButton, {}, over);
        QTRY_VERIFY(!page.state()->savingArticleOrder && !page.state()->finishingArticleDrag);
        const QList<FakeRequest> saves = qvtAjaxRequests(*m_server, u"ajax_article_reorder_by_rayon.php"_s);
        QCOMPARE(saves.size(), 1);
        const QString groups = saves.first().formValue(u"groups_json"_s);
        QCOMPARE(QJsonDocument::fromJson(groups.toUtf8()).object().value(u"1"_s).toArray(), (QJsonArray{7, 5, 9}));
    }

    // The drag shadow uses a different colour in the dark and light themes. Real rayon cards are
    // named for dragging and hold a drop target; the virtual group keeps its grid name and has
    // neither.
    void dragPictureNamesAndHighlight()
    {
        QCOMPARE(inventoryDragShadowColor(true), QColor(0, 0, 0, 97));
        QCOMPARE(inventoryDragShadowColor(false), QColor(0x0F, 0x17, 0x2A, 51));
        m_articles = {};
        for (int id : {5, 9})
            m_articles.append(QJsonObject{{u"id"_s, id}, {u"nom"_s, u"A%1"_s.arg(id)}});
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        // Real rayons carry their drag and target names; "Sans rayon" neither.
        QWidget *plats = page.grid()->card(u"inventory-rayon-1"_s);
        QCOMPARE(plats->objectName(), u"rayon-drag-1"_s);
        QVERIFY(plats->findChild<QWidget *>(u"rayon-target-1"_s));
        QCOMPARE(page.grid()->card(u"inventory-rayon-0"_s)->objectName(), u"inventory-rayon-0"_s);
        QVERIFY(!page.findChild<QWidget *>(u"rayon-target-0"_s));

        page.state()->openRayon(page.state()->rayons[0]);
        QTRY_COMPARE(page.grid()->data().articles.size(), 2);
        QWidget *source = page.findChild<QWidget *>(u"article-drag-9"_s);
        QWidget *target = page.findChild<QWidget *>(u"article-drag-5"_s);
        QVERIFY(source && target && target->findChild<QWidget *>(u"article-target-5"_s));
        page.drag()->pressMs = 40;
        QTest::mousePress(source, Qt::LeftButton, {}, source->rect().center());
        QTRY_VERIFY(page.drag()->dragging());
        // The picture carries the card with its shadow; the card's place shows nothing.
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(page.drag()->overlay()->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->color(), inventoryDragShadowColor(inventoryDarkAt(&page)));
        QCOMPARE(shadow->offset(), QPointF(0, 8));
        QCOMPARE(page.drag()->overlay()->size(), source->size());
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(source->graphicsEffect());
        QVERIFY(fade && fade->opacity() == 0);
        QVERIFY(!target->property("dropTarget").toBool());
        const QPoint over = source->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        QTest::mouseMove(source, over);
        QVERIFY(target->property("dropTarget").toBool()); // the hover target is drawn highlighted
        QVERIFY(!source->property("dropTarget").toBool());
        QTest::mouseRelease(source, Qt::LeftButton, {}, over);
        // Releasing removes the fade from the source card right away; the target's highlight is
        // checked only after the save ends.
        QVERIFY(!source->graphicsEffect());
        QTRY_VERIFY(!page.state()->savingArticleOrder);
        QVERIFY(!target->property("dropTarget").toBool());
    }

    // Duplicate ids are served: 5 appears twice. The later card's name adds "#" and its cell
    // index; cell 0 is the sub-rayon, so the second 5 is "#3".
    void reorderKeepsTheCardsAndTheList()
    {
        // An id met twice (a fallback catalogue may) keeps its later card apart.
        m_articles = {};
        for (int id : {5, 9, 5, 7})
            m_articles.append(QJsonObject{{u"id"_s, id}, {u"nom"_s, u"A%1"_s.arg(id)}});
        m_server->onAjax("POST", u"ajax_article_reorder_by_rayon.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        page.state()->openRayon(page.state()->rayons[0]);
        QTRY_COMPARE(page.grid()->data().articles.size(), 4);
        InventoryGrid *grid = page.grid();
        // Cells: the sub-rayon, then 5, 9, 5 again, 7.
        QWidget *nine = grid->card(u"inventory-article-9"_s);
        QWidget *seven = grid->card(u"inventory-article-7"_s);
        QVERIFY(nine && seven && grid->card(u"inventory-article-5"_s) && grid->card(u"inventory-article-5#3"_s));
        // The grid's article list shares its data with the state's, so a reorder in the state
        // reaches the grid without a copy.
        QVERIFY(grid->data().articles.isSharedWith(page.state()->articles)); // shown, not copied

        // A 1 ms press lets the drag start almost at once.
        page.drag()->pressMs = 1;
        QTest::mousePress(seven, Qt::LeftButton, {}, seven->rect().center());
        QTRY_VERIFY(page.drag()->dragging());
        // Counts the cards built so far; after the move only one more may have been built.
        const int built = grid->totalBuilt();
        QTest::mouseMove(seven, seven->mapFromGlobal(nine->mapToGlobal(nine->rect().center())));
        // 5, 7, 9, 5: the moved cards are the same widgets in their new cells.
        QCOMPARE(page.state()->articles.at(1).id, 7);
        QCOMPARE(grid->card(u"inventory-article-7"_s), seven);
        QCOMPARE(grid->card(u"inventory-article-9"_s), nine);
        // Cell 0 holds the sub-rayon, so after the move 7 sits in cell 2 and 9 in cell 3, each
        // widget moved as it was.
        QCOMPARE(seven->geometry(), grid->cells()[2].toAlignedRect());
        QCOMPARE(nine->geometry(), grid->cells()[3].toAlignedRect());
        // The twin 5 moved from cell 3 to cell 4, so it is named "#4" now and the "#3" name is
        // gone.
        QVERIFY(grid->card(u"inventory-article-5#4"_s) && !grid->card(u"inventory-article-5#3"_s));
        QCOMPARE(grid->totalBuilt(), built + 1); // the twin renamed after its cell, nothing else
        QVERIFY(grid->data().articles.isSharedWith(page.state()->articles));
        QTest::mouseRelease(seven, Qt::LeftButton, {}, seven->rect().center());
        QTRY_VERIFY(!page.state()->savingArticleOrder && !page.state()->finishingArticleDrag);

        // A card whose article now reads otherwise is built again.
        QPointer<QWidget> before = grid->card(u"inventory-article-9"_s);
        page.state()->articles[2].nom = u"Renamed"_s;
        Q_EMIT page.state()->changed();
        QWidget *after = grid->card(u"inventory-article-9"_s);
        QVERIFY(after && after != before);
        QCOMPARE(after->accessibleName(), u"Renamed"_s);
    }

    // 400 articles give a grid more than 20 screens tall, yet fewer than 80 cards are built.
    // Jumping to the bottom builds article 400 at once and drops the sub-rayon card from the top.
    void cardsBuiltOnlyNearTheView()
    {
        m_articles = {};
        for (int i = 1; i <= 400; ++i)
            m_articles.append(QJsonObject{{u"id"_s, i}, {u"nom"_s, u"Article %1"_s.arg(i)}});
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        page.state()->openRayon(page.state()->rayons[0]);
        QTRY_COMPARE(page.grid()->data().articles.size(), 400);
        InventoryGrid *grid = page.grid();
        QVERIFY(grid->builtCount() < 80);
        QVERIFY(!grid->card(u"inventory-article-400"_s));
        QVERIFY(grid->height() > 20 * 600);
        QScrollBar *bar = page.scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(grid->card(u"inventory-article-400"_s));
        QVERIFY(!grid->card(u"inventory-rayon-11"_s));
        QVERIFY(grid->builtCount() < 80);
        // Scrolled through without a return to the event loop, the cards that
        // left do not stay under the grid.
        for (int value = 0; value <= bar->maximum(); value += 200)
            bar->setValue(value);
        QVERIFY(grid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() < 80);
    }
};

QTEST_MAIN(TestArticlesPage)
#include "tst_articles_page.moc"
