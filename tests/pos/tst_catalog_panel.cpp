// The catalogue panel: grid metrics, decode sizes, which sections and
// articles are visible, card reuse, the photo preloader against real PNG
// routes, and the addition of an article down to the backend call.

#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/photo_capture.h"
#include "frame/white_site_dialog.h"
#include "pos/catalog_panel.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/product_options.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCatalogueAddPath = FakeBackend::api(u"/order_item_add.php"_s);

} // namespace

// Qt Test fixture for the catalogue panel: init and cleanup give every test function its own fake
// backend, API client and visible host widget, and the notice and update lists collect what the
// code under test reports.
class TestCatalogPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Built in init on the backend's base URL, with the backend passed as its last constructor
    // argument.
    QPointer<QVTMobileApiClient> client;
    // States and panels are created with this widget as their parent argument and are never
    // deleted by the tests themselves.
    std::unique_ptr<QWidget> host;
    // Texts received by the notice presenter installed in initTestCase, in the order they arrived.
    QList<QString> notices;
    // Orders passed to onOrderUpdated; a test that expects a reply to be ignored checks that this
    // stays empty.
    QList<Order> updates;

    // Builds a page state from catalogue JSON, then copies the parsed order into the state and its
    // items into cartItems, so each test starts with a cart that mirrors the order.
    OrderLayoutLabPageState *stateFor(const QJsonObject &json)
    {
        OrderLayoutLabPageConfig config;
        config.order = Order::fromApiJson(json);
        config.client = client;
        config.onOrderUpdated = [this](const Order &o) { updates.append(o); };
        auto *state = new OrderLayoutLabPageState(config, host.get());
        state->order = *config.order;
        state->cartItems = state->order.items;
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A zero transition time lets DialogRoute::current() report the options dialog without
        // waiting on a timed transition.
        DialogRoute::transitionMs = 0;
        // Notices are recorded instead of shown; the sender object and the tone are ignored.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices.append(text); });
    }
    // An empty presenter replaces the recording one once every test has run.
    void cleanupTestCase() { qvtSetNoticePresenter({}); }

    void init()
    {
        notices.clear();
        updates.clear();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(u"tok-1"_s);
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
        // The shared image cache is cleared so a preloader test only sees requests and cached
        // images from its own run.
        NetworkImageLoader::instance()->clearCache();
    }
    void cleanup()
    {
        // The host goes first, so the states and panels built on it are gone before the backend
        // and client they talk to.
        host.reset();
        backend.reset();
    }

    void metrics_data()
    {
        QTest::addColumn<double>("panelWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        // At 600 wide the grid has 4 columns of 135, at 520 it has 2 columns of 241, and a 20-wide
        // panel keeps 2 columns with the tile clamped to zero.
        QTest::newRow("600") << 600.0 << 4 << 135.0;
        QTest::newRow("520") << 520.0 << 2 << 241.0;
        QTest::newRow("tiny: never negative") << 20.0 << 2 << 0.0;
    }
    void metrics()
    {
        QFETCH(double, panelWidth);
        QFETCH(int, columns);
        QFETCH(double, tile);
        // The braces list the tile width first, then the column count.
        QCOMPARE(qvtCatalogPanelGridMetrics(panelWidth), (OrderCatalogGridMetrics{tile, columns}));
    }

    void decodeAndHeights()
    {
        // Expected results: scale 2 gives 2 × 135 = 270; scale 4 gives 405, the same as 3 × 135;
        // scale 0.5 gives 135, the same as scale 1; a zero tile still gives 1.
        QCOMPARE(articlePhotoDecodeSize(2, 135), 270);
        QCOMPARE(articlePhotoDecodeSize(4, 135), 405);
        QCOMPARE(articlePhotoDecodeSize(0.5, 135), 135);
        QCOMPARE(articlePhotoDecodeSize(2, 0), 1);
        // A known height of 300 allows 235 and 200 allows 160; with no height the limit is 800.
        QCOMPARE(qvtCatalogMaxGridHeight(300.0), 235.0);
        QCOMPARE(qvtCatalogMaxGridHeight(200.0), 160.0);
        QCOMPARE(qvtCatalogMaxGridHeight(std::nullopt), 800.0);
        // Prices have two decimals and a euro sign after the number.
        QCOMPARE(qvtCatalogPriceText(8.5), u"8.50€"_s);
    }

    void visibility()
    {
        // The fixture's catalogue holds top-level sections 1 and 2, section 11 inside 1, article 9
        // in section 1 and article 13 in no section.
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        // Collects ids in list order, so each comparison below checks the order as well as the
        // members.
        const auto ids = [](const auto &list) {
            QList<qint64> out;
            for (const auto &item : list)
                out.append(item.id);
            return out;
        };
        // Top level: the top-level sections, then the articles of no section.
        QCOMPARE(ids(state->visibleRayons()), (QList<qint64>{1, 2}));
        QCOMPARE(ids(state->visibleProducts()), (QList<qint64>{13}));
        QVERIFY(!state->showBackButton());
        state->openRayon(1);
        QCOMPARE(ids(state->visibleRayons()), (QList<qint64>{11}));
        QCOMPARE(ids(state->visibleProducts()), (QList<qint64>{9}));
        state->openRayon(11);
        // A search crosses sections and shows no section.
        state->setSearchText(u" BURG"_s);
        QCOMPARE(ids(state->visibleRayons()), QList<qint64>{});
        QCOMPARE(ids(state->visibleProducts()), (QList<qint64>{9, 12}));
        // Back ends the search only; then back to the top level, not to the parent.
        state->catalogBack();
        QCOMPARE(state->selectedRayonId, std::optional<qint64>(11));
        QCOMPARE(state->searchText(), QString());
        state->catalogBack();
        QCOMPARE(state->selectedRayonId, std::nullopt);
        QVERIFY(!state->showBackButton());
    }

    void displayModes_data()
    {
        QTest::addColumn<QString>("articleMode");
        QTest::addColumn<QString>("rayonMode");
        QTest::addColumn<bool>("articlePhotos");
        QTest::addColumn<bool>("rayonPhotos");
        // Article photos show unless the article mode is "simple". Section photos show when the
        // section mode is "image", or when the article mode is "image" and no section mode is set.
        QTest::newRow("simple, no section mode") << u"simple"_s << QString() << false << false;
        QTest::newRow("simple, sections image") << u"simple"_s << u"image"_s << false << true;
        QTest::newRow("empty article mode") << QString() << QString() << true << false;
        QTest::newRow("image everywhere") << u"image"_s << QString() << true << true;
    }
    void displayModes()
    {
        QFETCH(QString, articleMode);
        QFETCH(QString, rayonMode);
        QFETCH(bool, articlePhotos);
        QFETCH(bool, rayonPhotos);
        QJsonObject json = qvtCatalogueOrderJson();
        json.insert(u"article_display_mode"_s, articleMode);
        json.insert(u"rayon_display_mode"_s, rayonMode);
        OrderLayoutLabPageState *state = stateFor(json);
        QCOMPARE(state->showCatalogProductImages(), articlePhotos);
        QCOMPARE(state->showCatalogRayonImages(), rayonPhotos);
    }

    // Cards are kept by identity strings such as "catalog-article-13"; after typing and erasing a
    // search, the grid must give back the same widget without building new ones.
    void panelKeepsCardsByIdentity()
    {
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        auto *panel = new CatalogPanel(state, host.get());
        panel->resize(600, 600);
        panel->show();
        QCOMPARE(panel->grid()->shownIdentities(),
                 (QStringList{u"catalog-rayon-1"_s, u"catalog-rayon-2"_s, u"catalog-article-13"_s}));
        QVERIFY(panel->backButton()->isHidden());
        QCOMPARE(panel->searchField()->placeholderText(), u"Recherche"_s);
        QWidget *cookie = panel->grid()->card(u"catalog-article-13"_s);
        // 135 is the tile width that metrics gives for a 600-wide panel.
        QCOMPARE(cookie->width(), 135);
        // The search query updates as soon as the key is typed. Results show no sections and make
        // the back button visible.
        QTest::keyClicks(panel->searchField(), u"o"_s);
        QCOMPARE(state->searchQuery, u"o"_s);
        QCOMPARE(panel->grid()->shownIdentities(), (QStringList{u"catalog-article-10"_s, u"catalog-article-13"_s}));
        QVERIFY(!panel->backButton()->isHidden());
        const int built = panel->grid()->cardsBuilt();
        QTest::keyClick(panel->searchField(), Qt::Key_Backspace);
        QCOMPARE(panel->grid()->card(u"catalog-article-13"_s), cookie); // the same widget again
        QCOMPARE(panel->grid()->cardsBuilt(), built);
        // Tapping a section card opens it, which replaces the grid with that section's child
        // sections and articles.
        static_cast<TapWidget *>(panel->grid()->card(u"catalog-rayon-1"_s))->tap();
        QCOMPARE(state->selectedRayonId, std::optional<qint64>(1));
        QCOMPARE(panel->grid()->shownIdentities(), (QStringList{u"catalog-rayon-11"_s, u"catalog-article-9"_s}));
    }

    // A long list builds the rows near the view only; scrolled through, every
    // card ends where a layout of the whole list puts it.
    void longListBuildsRowsNearTheView()
    {
        QJsonArray products;
        for (int i = 1; i <= 120; ++i) {
            // Every seventh article has a long name, so cards can differ in height and rows take
            // the tallest card's height.
            const QString name = i % 7 == 0 ? u"Burger maison double cheddar oignons frits %1"_s.arg(i)
                                            : u"Cola %1"_s.arg(i);
            products.append(QJsonObject{{u"id"_s, i}, {u"name"_s, name}, {u"price"_s, 2.5}, {u"rayon_ids"_s, QJsonArray{}}});
        }
        QJsonObject json = qvtCatalogueOrderJson();
        json.insert(u"article_display_mode"_s, u"image"_s);
        // With no sections, all 120 articles sit at the top level as cards with photos.
        json.insert(u"catalog_rayons"_s, QJsonArray{});
        json.insert(u"catalog_products"_s, products);
        OrderLayoutLabPageState *state = stateFor(json);
        auto *panel = new CatalogPanel(state, host.get());
        panel->resize(600, 600);
        panel->show();
        OrderCatalogGrid *grid = panel->grid();
        QCOMPARE(grid->shownIdentities().size(), 120);
        QVERIFY(grid->card(u"catalog-article-1"_s));
        const int firstScreen = grid->cardsBuilt();
        // The first screen builds fewer than 40 cards; once idle, a margin of further rows is
        // built, still under 60, and the last card is not built yet.
        QVERIFY(firstScreen < 40);
        QTRY_VERIFY(grid->cardsBuilt() > firstScreen); // the margin, when idle
        QVERIFY(grid->cardsBuilt() < 60);
        QVERIFY(!grid->card(u"catalog-article-120"_s));

        auto *scroll = panel->findChild<QScrollArea *>(u"catalogScroll"_s);
        QScrollBar *bar = scroll->verticalScrollBar();
        // Scrolling repeats because each new batch of rows can grow the grid and move the scroll
        // bar's maximum; 50 rounds bound the loop.
        for (int round = 0; round < 50 && !grid->card(u"catalog-article-120"_s); ++round)
            bar->setValue(bar->maximum());
        QVERIFY(grid->card(u"catalog-article-120"_s));
        QTRY_COMPARE(grid->cardsBuilt(), 120);
        const OrderCatalogGridMetrics metrics = qvtCatalogPanelGridMetrics(panel->width());
        const int tile = int(metrics.tileWidth);
        // Layout rule checked here: a 10 margin, a 10 gap, and each row as tall as its tallest
        // card at the tile width. With 4 columns of 135, the second card of the first row sits at
        // x = 10 + 145 = 155, y = 10.
        int y = 10;
        // The loop visits every card only when 120 divides evenly by the column count, as it does
        // with 4 columns.
        for (int start = 0; start < 120; start += metrics.columns) {
            int row = 0;
            for (int i = start; i < start + metrics.columns; ++i)
                row = std::max(row, grid->card(grid->shownIdentities()[i])->heightForWidth(tile));
            for (int i = start; i < start + metrics.columns; ++i) {
                QWidget *card = grid->card(grid->shownIdentities()[i]);
                QCOMPARE(card->geometry(), QRect(10 + (i - start) * (tile + 10), y, tile, row));
                QVERIFY(card->isVisible());
            }
            y += row + 10;
        }
        // The final y includes the 10 after the last row, so the grid's minimum height keeps a
        // bottom margin.
        QCOMPARE(grid->minimumHeight(), y);
    }

    void preloaderKeepsThreeLoadsAtOnce()
    {
        qvtServeCataloguePhotos(*backend, 20, true);
        QStringList urls;
        for (int n = 1; n <= 20; ++n)
            urls << backend->origin() + u"/photos/%1.png"_s.arg(n);
        urls << backend->origin() + u"/shared_restaurants/images/product.png"_s;
        CatalogImagePreloader preloader;
        preloader.setSources(270, urls);
        // 21 URLs go in, but the shared stock picture is left out, so only 20 are known.
        QCOMPARE(preloader.knownCount(), 20); // the stock picture is never wanted
        // Only three loads run at once; the other 17 wait in the queue.
        QTRY_COMPARE(backend->requests().size(), 3);
        QCOMPARE(preloader.activeCount(), 3);
        QCOMPARE(preloader.pendingCount(), 17);
        // The same list again changes nothing.
        preloader.setSources(270, urls);
        QCOMPARE(preloader.pendingCount(), 17);
        // A list without most photos drops them from the queue.
        preloader.setSources(270, urls.mid(0, 5));
        QCOMPARE(preloader.pendingCount(), 2);
    }

    void preloaderLoadsEveryPhotoOnceAtTheDecodeSize()
    {
        qvtServeCataloguePhotos(*backend, 20, false);
        QStringList urls;
        for (int n = 1; n <= 20; ++n)
            urls << backend->origin() + u"/photos/%1.png"_s.arg(n);
        urls << backend->origin() + u"/shared_restaurants/images/product.png"_s;
        CatalogImagePreloader preloader;
        preloader.setSources(48, urls);
        // Waiting until nothing is running or queued: each photo is fetched exactly once and the
        // stock picture never is.
        QTRY_COMPARE(preloader.pendingCount() + preloader.activeCount(), 0);
        QCOMPARE(backend->requests().size(), 20);
        QVERIFY(backend->requestsTo(u"/shared_restaurants/images/product.png"_s).isEmpty());
        // The cached image is looked up under the key of a provider for the same URL and decode
        // size, and its longer side is at most 48.
        const QImage cached = NetworkImageLoader::instance()->cached(articleCardPhotoProvider(urls[0], 48)->key());
        QVERIFY(!cached.isNull());
        QVERIFY(std::max(cached.width(), cached.height()) <= 48);
    }

    void additions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("orderId");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("notice");
        // Each row is refused before any request: an order from a delivery platform, an order id
        // of 0, and a busy cart, which refuses without a notice.
        QTest::newRow("Deliveroo") << u"deliveroo"_s << qint64(42) << false
                                   << u"Impossible d'ajouter un produit d'une commande Deliveroo."_s;
        QTest::newRow("demo order") << u"caisse"_s << qint64(0) << false
                                    << u"Aucune commande réelle sélectionnée. Ouvre une commande depuis \"Commandes\"."_s;
        QTest::newRow("busy: nothing said") << u"caisse"_s << qint64(42) << true << QString();
    }
    void additions()
    {
        QFETCH(QString, type);
        QFETCH(qint64, orderId);
        QFETCH(bool, busy);
        QFETCH(QString, notice);
        qvtServeOrderItemEndpoints(*backend, [] { return qvtCatalogueOrderJson(); });
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson(orderId, type));
        state->cartBusy = busy;
        // Refusal still completes the task normally; the checks below confirm no add request was
        // sent and the busy flag is left as it was.
        QVERIFY(await(state->addProductToOrder(state->catalogProducts()[1])).ok());
        QCOMPARE(notices, notice.isEmpty() ? QList<QString>{} : QList<QString>{notice});
        QCOMPARE(backend->countTo(kCatalogueAddPath), 0);
        QCOMPARE(state->cartBusy, busy);
    }

    // A line added, changed or removed while the editor moves to another
    // order: the reply is for the first one and is not mixed into the second.
    void lineChangeForAnOrderNoLongerShown_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("add") << u"/order_item_add.php"_s;
        QTest::newRow("update") << u"/order_item_update.php"_s;
        QTest::newRow("remove") << u"/order_item_delete.php"_s;
    }
    void lineChangeForAnOrderNoLongerShown()
    {
        QFETCH(QString, endpoint);
        const QString path = FakeBackend::api(endpoint);
        // The 100 ms delay keeps the request in flight while the test switches to another order.
        backend->on("POST", path, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, qvtCatalogueOrderJson()}})
                                      .withDelay(100));
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        // Picks the change by endpoint; the update call is wrapped in a coroutine lambda so that
        // all three branches yield a QCoro::Task<>.
        QCoro::Task<> change = endpoint.contains(u"add"_s)      ? state->addProductToOrder(state->catalogProducts()[1])
                               : endpoint.contains(u"update"_s) ? [](OrderLayoutLabPageState *s) -> QCoro::Task<> {
                                     co_await s->updateCartItem(0, u"Sans sel"_s, std::nullopt, 2);
                                 }(state)
                                                                : state->removeCartItem(0);
        auto running = settle(std::move(change));
        // Once the request has reached the backend, the cart is busy and the shown order is
        // replaced by order 43.
        QTRY_COMPARE(backend->countTo(path), 1);
        QVERIFY(state->cartBusy);
        const Order other = Order::fromApiJson(qvtCatalogueOrderJson(43));
        state->takeOrder(other);
        QVERIFY(QCoro::waitFor(std::move(running)).ok());
        // The late reply leaves order 43 in place, reports no update, clears the busy flag and
        // shows no notice.
        QCOMPARE(state->order, other);
        QVERIFY(updates.isEmpty());
        QVERIFY(!state->cartBusy);
        QVERIFY(notices.isEmpty());
    }

    void addWithOptionsSendsThemAndPrintsWithoutWaiting()
    {
        // The reply asks for a kitchen ticket; its print never answers.
        QJsonObject grown = qvtCatalogueOrderJson();
        // The reply's order has one more line (article 9), so the cart grows from one line to two
        // after the add.
        QJsonArray items = grown.value(u"items"_s).toArray();
        items.append(QJsonObject{{u"product_id"_s, 501}, {u"article_id"_s, 9}, {u"name"_s, u"Burger"_s}, {u"quantity"_s, 1}});
        grown.insert(u"items"_s, items);
        qvtServeOrderItemEndpoints(*backend, [grown] { return grown; },
                                   QJsonObject{{u"preparation_change_print"_s, QJsonObject{{u"id"_s, 77}}}});
        FakeReply silent;
        silent.neverAnswer = true;
        // The print request gets no answer, so the add must finish without waiting on it.
        backend->on("POST", FakeBackend::api(u"/order_print.php"_s), silent);
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        auto task = settle(state->onTapProduct(state->catalogProducts()[0]));
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<ProductOptionsDialog *>();
        // Tile 1 of the second card is tapped twice, so its option id is sent twice: 91, 94, 94.
        dialog->cards()[0]->tiles()[0]->tap();
        dialog->cards()[1]->tiles()[1]->tap();
        dialog->cards()[1]->tiles()[1]->tap();
        dialog->confirm();
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        const QJsonObject body = backend->requestsTo(kCatalogueAddPath).first().json().toObject();
        // The request body carries order 42, article 9, quantity 1, the options in tap order and
        // an empty note.
        QCOMPARE(body, (QJsonObject{{u"order_id"_s, 42}, {u"article_id"_s, 9}, {u"quantity"_s, 1},
                                    {u"option_ids"_s, QJsonArray{91, 94, 94}}, {u"note"_s, QString()}}));
        QCOMPARE(state->cartItems.size(), 2);
        QCOMPARE(updates.size(), 1);
        QVERIFY(!state->cartBusy);
        // The print is still requested once, after the add has already finished.
        QTRY_COMPARE(backend->countTo(FakeBackend::api(u"/order_print.php"_s)), 1);
    }

    void refusalClearsBusy()
    {
        // A 409 refusal that carries a message; that message is what the notice shows.
        backend->on("POST", kCatalogueAddPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Article épuisé."_s}}, 409));
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        QVERIFY(await(state->onTapProduct(state->catalogProducts()[1])).ok());
        QCOMPARE(notices, QList<QString>{u"Article épuisé."_s});
        QVERIFY(!state->cartBusy);
        // The cart keeps its single line and is no longer busy.
        QCOMPARE(state->cartItems.size(), 1);
    }
};

// Creates the application and runs every private slot as a test; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCatalogPanel)
#include "tst_catalog_panel.moc"
