// The Articles page's loading: the grid reads, the fallback chain and its
// three sources over loopback, the selection rules, late replies, the list
// page and the refresh.

#include "catalogue/inventory_articles_state.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

#include <QJsonArray>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The grid endpoint serves both reads: the rayon list when mode is "rayons", and one rayon's
// articles by rayon_id otherwise.
const QString loadingGridPath = FakeBackend::api(u"/inventory_articles.php"_s);
// Mobile catalogue endpoint, read as a fallback when the grid yields no rayons; it is served only
// where a test registers it.
const QString loadingCatalogPath = FakeBackend::api(u"/inventory_catalog.php"_s);
// Every handler registered with onAjax is counted under this one path, so requestsTo on it counts
// all back-office list requests.
const QString loadingAjaxPath = u"/admin/ajax.php"_s;

// Joins each rayon's name and article count as "name:count", so one comparison checks order, names
// and counts together.
QStringList loadingNames(const QList<InventoryRayon> &rayons)
{
    QStringList out;
    for (const InventoryRayon &r : rayons)
        out << r.nom + u':' + QString::number(r.articles_count);
    return out;
}

// Ids in list order, so comparisons also check the order of the articles.
QList<qint64> loadingIds(const QList<InventoryArticle> &articles)
{
    QList<qint64> out;
    for (const InventoryArticle &a : articles)
        out << a.id;
    return out;
}

// A minimal list row with no price, image or badge cell, so the parser's defaults apply to
// everything except the id, rayon and name.
QString loadingArticleRow(int id, int rayon, const QString &name)
{
    return u"<tr class=\"article-draggable-row\" data-article-id=\"%1\" data-rayon-id=\"%2\"><td><span class=\"second fs-13\">%3</span></td></tr>"_s
        .arg(id)
        .arg(rayon)
        .arg(name);
}

} // namespace

// init builds a fresh server, client and state for each test, and cleanup deletes them. The m_
// fields below shape the fake replies and can be changed mid-test.
class TestCatalogueLoading : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    InventoryArticlesSiteTabState *m_state = nullptr;
    // Reply to every mode=rayons request on both grid sources.
    QJsonObject m_rayonsReply;
    // Article replies keyed by rayon id; the primary grid answers an empty article list for
    // unknown ids.
    QHash<qint64, QJsonObject> m_articlesReplies;
    // Per-rayon reply delay in milliseconds, used to make one rayon's articles arrive late.
    QHash<qint64, int> m_articlesDelay;
    // When set, both grid sources fail: the primary with HTTP 500 and the back-office copy with
    // success false, both carrying the message "Panne".
    bool m_gridFails = false;

    // The handlers read the fields when each request arrives, not when they are registered. Tests
    // can therefore change replies between loads without registering again.
    void serveGrid()
    {
        m_server->on("GET", loadingGridPath, [this](const FakeRequest &req) {
            if (m_gridFails)
                return FakeReply::json(qvtQuotedJson("{'message':'Panne'}"), 500);
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(m_rayonsReply);
            // toLongLong gives 0 for a missing or non-numeric rayon_id, which picks the id-0 entry
            // or the empty default.
            const qint64 id = req.queryValue(u"rayon_id"_s).toLongLong();
            FakeReply reply = FakeReply::json(m_articlesReplies.value(id, qvtQuotedJson("{'articles':[]}")));
            reply.delayMs = m_articlesDelay.value(id, 0);
            return reply;
        });
        // The back office's copy answers like the first read does.
        m_server->onAjax("GET", u"ajax_articles_grid_data.php"_s, [this](const FakeRequest &req) {
            if (m_gridFails)
                return FakeReply::json(qvtQuotedJson("{'success':false,'message':'Panne'}"));
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(m_rayonsReply);
            // Unlike the primary grid, an unknown rayon id here answers an empty JSON object.
            return FakeReply::json(m_articlesReplies.value(req.queryValue(u"rayon_id"_s).toLongLong()));
        });
    }

    static QJsonObject rayonsReply(const char *quoted) { return qvtQuotedJson(quoted); }

private Q_SLOTS:
    // Token and company id 7 are set before the state is built. Rayon 11 is a child of rayon 1.
    // Rayon 2's articles are wrapped under "data", to check that nested shape.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
        m_state = new InventoryArticlesSiteTabState(m_client, 7, this);
        m_rayonsReply = rayonsReply("{'rayons':[{'id':1,'nom':'Plats'},{'id':2,'nom':'Boissons'},"
                                    "{'id':11,'nom':'Veggie','parent_id':1}],'rayon_display_mode':'image'}");
        m_articlesReplies = {{1, rayonsReply("{'articles':[{'id':9,'nom':'Burger','prix_label':'9.00'}]}")},
                             {2, rayonsReply("{'data':{'articles':[{'id':10,'nom':'Cola'}]}}")}};
        m_articlesDelay.clear();
        m_gridFails = false;
        serveGrid();
    }

    // The state is deleted first, then the client it was built with, then the server.
    void cleanup()
    {
        delete m_state;
        delete m_client;
        delete m_server;
    }

    // Grid rayons carry no counts, so every count reads 0. openRayon sets the loading flags before
    // returning, and the articles arrive later, hence the QTRY wait. backToRayons resets the mode
    // and the selected id.
    void loadsRayonsThenOpensOne()
    {
        QVERIFY(await(m_state->loadRayons()).ok());
        QCOMPARE(loadingNames(m_state->rayons), (QStringList{u"Plats:0"_s, u"Boissons:0"_s, u"Veggie:0"_s}));
        QVERIFY(m_state->imageMode);
        QVERIFY(!m_state->loading && !m_state->usingFallbackCatalog && m_state->error.isEmpty());
        m_state->openRayon(m_state->rayons[1]);
        QVERIFY(m_state->loading && m_state->articlesLoading);
        QTRY_VERIFY(!m_state->loading);
        QCOMPARE(loadingIds(m_state->articles), QList<qint64>{10}); // read under "data"
        QCOMPARE(m_state->selectedRayonName, u"Boissons"_s);
        m_state->backToRayons();
        QCOMPARE(m_state->mode, u"rayons"_s);
        QCOMPARE(m_state->selectedRayonId, 0);
    }

    // An empty rayon_display_mode is still a value and wins, meaning not image. Only null or a
    // missing key falls back to article_display_mode.
    void displayModeRule_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("image");
        QTest::newRow("empty rayon mode wins") << "'rayon_display_mode':'','article_display_mode':'image'" << false;
        QTest::newRow("null falls back") << "'rayon_display_mode':null,'article_display_mode':'image'" << true;
        QTest::newRow("missing falls back") << "'article_display_mode':'image'" << true;
    }

    void displayModeRule()
    {
        QFETCH(QString, extra);
        // The reply is built by joining strings around the row's extra keys. qvtQuotedJson takes a
        // C string, hence the UTF-8 conversion.
        m_rayonsReply = qvtQuotedJson(QString(u"{'rayons':[{'id':1,'nom':'Plats'}],"_s + extra + u"}"_s).toUtf8().constData());
        QVERIFY(await(m_state->loadRayons()).ok());
        QTEST(m_state->imageMode, "image");
    }

    // Reloading rayons without the open one sends the state back to rayon mode, clears the
    // selected id and name, and drops the stale articles.
    void openRayonDeletedElsewhere()
    {
        QVERIFY(await(m_state->loadRayons()).ok());
        m_state->openRayon(m_state->rayons[0]);
        QTRY_VERIFY(!m_state->loading);
        QCOMPARE(m_state->articles.size(), 1);
        m_rayonsReply = rayonsReply("{'rayons':[{'id':2,'nom':'Boissons'}]}");
        QVERIFY(await(m_state->loadRayons()).ok());
        QCOMPARE(m_state->mode, u"rayons"_s);
        QCOMPARE(m_state->selectedRayonId, 0);
        QVERIFY(m_state->selectedRayonName.isEmpty());
        QVERIFY(m_state->articles.isEmpty());
    }

    // When the open rayon survives a reload, it stays open under its new name, and its articles
    // are fetched again: two grid requests in all.
    void openRayonKeptAndRenamed()
    {
        QVERIFY(await(m_state->loadRayons()).ok());
        m_state->openRayon(m_state->rayons[0]);
        QTRY_VERIFY(!m_state->loading);
        m_rayonsReply = rayonsReply("{'rayons':[{'id':1,'nom':'Plats chauds'}]}");
        m_server->clearRequests();
        QVERIFY(await(m_state->loadRayons()).ok());
        QCOMPARE(m_state->selectedRayonName, u"Plats chauds"_s);
        QCOMPARE(m_state->mode, u"articles"_s);
        QCOMPARE(loadingIds(m_state->articles), QList<qint64>{9});
        QCOMPARE(m_server->requestsTo(loadingGridPath).size(), 2); // the rayons, then the open rayon
    }

    // Rayon 1 answers after 200 ms. Two loads for it are in flight when rayon 2 is opened, and
    // both late replies must be dropped. The expected end state is rayon 2 with article 10.
    void lateArticlesOfALeftRayonDropped()
    {
        QVERIFY(await(m_state->loadRayons()).ok());
        m_articlesDelay.insert(1, 200);
        m_state->openRayon(m_state->rayons[0]);          // A, answered late
        auto lateA = m_state->loadArticlesForSelected(); // awaited below, same late reply
        m_state->openRayon(m_state->rayons[1]);          // B
        QVERIFY(await(std::move(lateA)).ok());
        QTRY_VERIFY(!m_state->loading);
        QCOMPARE(m_state->selectedRayonId, 2);
        QCOMPARE(loadingIds(m_state->articles), QList<qint64>{10});
    }

    // The shared counter lets every copy of the handler see the same count. The first request gets
    // "Ancien" after 200 ms and the second gets "Récent" at once, so the older load finishes last
    // but must not replace the newer list.
    void olderRayonLoadDropped()
    {
        auto n = std::make_shared<int>(0);
        m_server->on("GET", loadingGridPath, [n](const FakeRequest &) {
            FakeReply reply = FakeReply::json(++*n == 1 ? rayonsReply("{'rayons':[{'id':1,'nom':'Ancien'}]}")
                                                        : rayonsReply("{'rayons':[{'id':2,'nom':'Récent'}]}"));
            reply.delayMs = *n == 1 ? 200 : 0;
            return reply;
        });
        auto older = m_state->loadRayons();
        // Waiting until the first request reaches the server keeps the server's order the same as
        // the order of the calls.
        QTRY_COMPARE(m_server->countTo(loadingGridPath), 1); // the older one is asked first
        auto newer = m_state->loadRayons();
        QVERIFY(await(std::move(newer)).ok());
        QVERIFY(await(std::move(older)).ok());
        QCOMPARE(loadingNames(m_state->rayons), QStringList{u"Récent:0"_s});
    }

    // An empty grid rayon list falls back to the mobile catalogue. The expectations show "name"
    // preferred over "nom", the id-0 rayon dropped, and rayon 7, which only a product names, added
    // as "Rayon #7". Products with no rayon go to a virtual "Sans rayon" rayon placed last. Counts
    // are the products under each rayon. The catalogue's couleur is not kept ("second-bg"), but
    // its image is.
    void emptyRayonsUseTheMobileCatalogue()
    {
        m_rayonsReply = rayonsReply("{'rayons':[]}");
        m_server->on("GET", loadingCatalogPath,
                     FakeReply::json(qvtQuotedJson(
                         "{'rayons':[{'id':4,'nom':'Nom','name':'Entrées','parent_id':0,'image':'/r4.png','couleur':'vert-bg'},"
                         "{'id':9,'name':'Desserts'},{'id':0,'name':'Zéro'}],"
                         "'products':[{'id':1,'name':'Salade','rayon_ids':[4,9],'price':'6.5','stock_state':'Danger'},"
                         "{'id':2,'nom':'Sans nom','rayon_ids':[7],'stock_state':'warning','stock_label':'Indisponible aujourd\\u0027hui'},"
                         "{'id':3,'name':'Pain','rayon_ids':[],'image':' /p.png ','image_url':' '}],"
                         "'article_display_mode':'image'}")));
        QVERIFY(await(m_state->loadRayons()).ok());
        QVERIFY(m_state->usingFallbackCatalog);
        QVERIFY(m_state->error.isEmpty());
        QVERIFY(m_state->imageMode);
        QCOMPARE(loadingNames(m_state->rayons),
                 (QStringList{u"Entrées:1"_s, u"Desserts:0"_s, u"Rayon #7:1"_s, u"Sans rayon:1"_s}));
        QCOMPARE(m_state->rayons[0].couleur, u"second-bg"_s);
        QCOMPARE(m_state->rayons[0].image, u"/r4.png"_s);
        QVERIFY(m_state->rayons.last().is_virtual);
        const QList<InventoryArticle> under4 = m_state->fallbackArticlesForRayon(4);
        QCOMPARE(loadingIds(under4), QList<qint64>{1});
        // Besides the stock check, the price 6.5 is printed as "6.50". A label mentioning
        // "aujourd'hui" gives mode "today", and the blank image_url leaves the trimmed image
        // "/p.png".
        QCOMPARE(under4[0].stock, 1); // "Danger" is not "danger"
        QCOMPARE(under4[0].prix, u"6.50"_s);
        QVERIFY(m_state->fallbackArticlesForRayon(9).isEmpty());
        const InventoryArticle unnamed = m_state->fallbackArticlesForRayon(7).first();
        QCOMPARE(unnamed.nom, u"Article #2"_s);
        QCOMPARE(unnamed.stock_mode, u"today"_s);
        QCOMPARE(m_state->fallbackArticlesForRayon(0).first().image, u"/p.png"_s);

        // A failing article load in fallback mode shows the fallback articles, silently.
        m_gridFails = true;
        m_state->openRayon(m_state->rayons[0]);
        QTRY_VERIFY(!m_state->loading);
        QCOMPARE(loadingIds(m_state->articles), QList<qint64>{1});
        QVERIFY(m_state->error.isEmpty());
        // A successful one leaves fallback mode.
        m_gridFails = false;
        // Rayon 4 now answers from the grid with article 77, which replaces the fallback articles.
        m_articlesReplies.insert(4, rayonsReply("{'articles':[{'id':77}]}"));
        QVERIFY(await(m_state->loadArticlesForSelected()).ok());
        QVERIFY(!m_state->usingFallbackCatalog);
        QCOMPARE(loadingIds(m_state->articles), QList<qint64>{77});
    }

    // When a later load yields no rayons, the state shows the "Aucun rayon" error but keeps the
    // three rayons it already had, and it clears both loading flags. When the grid fails, the
    // server's message "Panne" becomes the error and the rayons are still kept.
    void everythingFailsKeepsTheCatalogue()
    {
        QVERIFY(await(m_state->loadRayons()).ok());
        m_rayonsReply = rayonsReply("{'rayons':[]}");
        QVERIFY(await(m_state->loadRayons()).ok());
        QCOMPARE(m_state->error, u"Aucun rayon trouvé. Vérifiez la configuration inventaire."_s);
        QCOMPARE(m_state->rayons.size(), 3);
        QVERIFY(!m_state->loading && !m_state->articlesLoading);

        m_gridFails = true;
        QVERIFY(await(m_state->loadRayons()).ok());
        QCOMPARE(m_state->error, u"Panne"_s);
        QCOMPARE(m_state->rayons.size(), 3);
    }

    // With no grid rayons and no catalogue handler, rayons come from the back-office article list.
    // Page k holds article 10k under rayon k, except page 3, whose article goes under rayon 0.
    // Page 1 names rayons 1 and 2 through group rows. total_pages arrives as a string. The
    // expected rayons are sorted by name, with "Sans rayon" last.
    void articlesListSource()
    {
        m_rayonsReply = rayonsReply("{'rayons':[]}");
        m_server->onAjax("GET", u"ajax_articles_list.php"_s, [](const FakeRequest &req) {
            const int page = req.queryValue(u"page"_s).toInt();
            QString html = loadingArticleRow(page * 10, page == 3 ? 0 : page, u"A%1"_s.arg(page));
            if (page == 1)
                html += u"<tr class=\"article-group-row\" data-group-rayon-id=\"1\"><td><span class=\"article-group-title\">zèbre</span></td></tr>"
                        u"<tr class=\"article-group-row\" data-group-rayon-id=\"2\"><td><span class=\"article-group-title\">Abricot</span></td></tr>"_s;
            return FakeReply::json(QJsonObject{{u"html"_s, html}, {u"total_pages"_s, u"3"_s}});
        });
        QVERIFY(await(m_state->loadRayons()).ok());
        QCOMPARE(m_server->requestsTo(loadingAjaxPath).size(), 3); // "3" read as three pages
        QCOMPARE(loadingNames(m_state->rayons), (QStringList{u"Abricot:1"_s, u"zèbre:1"_s, u"Sans rayon:1"_s}));
        QCOMPARE(loadingIds(m_state->fallbackArticlesForRayon(0)), QList<qint64>{30});
    }

    // total_pages says 500, but reading stops at 100 pages: 100 requests, one article from each.
    void articlesListReadsAtMostAHundredPages()
    {
        m_server->onAjax("GET", u"ajax_articles_list.php"_s, [](const FakeRequest &req) {
            return FakeReply::json(QJsonObject{
                {u"html"_s, loadingArticleRow(req.queryValue(u"page"_s).toInt(), 1, u"X"_s)}, {u"total_pages"_s, 500}});
        });
        const auto all = await(m_state->loadArticlesListFallbackAllPages());
        QVERIFY(all.ok());
        QCOMPARE(all.value->size(), 100);
        QCOMPARE(m_server->requestsTo(loadingAjaxPath).size(), 100);
    }

    // With the grid failing and no catalogue handler, the catalogue is read from an order. The
    // order list gives uuid "u-42", and that uuid is sent to order.php. The order's
    // rayon_display_mode sets image mode. The expected rayons, products and prices come from the
    // fixture order built by qvtCatalogueOrderJson.
    void orderCatalogueSource()
    {
        m_gridFails = true;
        m_server->on("GET", FakeBackend::api(u"/orders.php"_s),
                     FakeReply::json(qvtQuotedJson("{'ok':true,'orders':[{'id':42,'uuid':'u-42'}]}")));
        QJsonObject order = qvtCatalogueOrderJson(42);
        order.insert(u"rayon_display_mode"_s, u"image"_s);
        m_server->on("GET", FakeBackend::api(u"/order.php"_s), FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}}));
        QVERIFY(await(m_state->loadRayons()).ok());
        QVERIFY(m_state->usingFallbackCatalog);
        QVERIFY(m_state->imageMode);
        QCOMPARE(loadingNames(m_state->rayons),
                 (QStringList{u"Burgers:1"_s, u"Veggie:1"_s, u"Boissons:1"_s, u"Sans rayon:1"_s}));
        QVERIFY(m_state->rayons[0].has_children);
        QCOMPARE(m_state->rayons[1].parent_name, u"Burgers"_s);
        QCOMPARE(m_state->fallbackProducts.size(), 4);
        QCOMPARE(loadingIds(m_state->fallbackArticlesForRayon(0)), QList<qint64>{13});
        QCOMPARE(m_state->fallbackArticlesForRayon(1).first().prix, u"9.00"_s);
        QCOMPARE(m_server->requestsTo(FakeBackend::api(u"/order.php"_s)).first().queryValue(u"uuid"_s), u"u-42"_s);
    }

    // Page 1 lists rayons as JSON. Page 2's "rayons" is not an array, so its HTML rows are read
    // instead. Id 5 appears on both pages: the later name "New" replaces "Old" but keeps the first
    // place. Counts come from the map passed in, whose 0 entry adds "Sans rayon:4", and the JSON
    // couleur of rayon 6 is kept.
    void rayonsListReaderDeduplicates()
    {
        m_server->onAjax("GET", u"ajax_rayons_list.php"_s, [](const FakeRequest &req) {
            if (req.queryValue(u"page"_s) == u"1")
                return FakeReply::json(qvtQuotedJson(
                    "{'rayons':[{'id':5,'nom':'Old'},{'id':6,'nom':'Six','couleur':'bleu-bg'}],'total_pages':2}"));
            return FakeReply::json(QJsonObject{
                {u"rayons"_s, u"no"_s},
                {u"total_pages"_s, 2},
                {u"html"_s, u"<tr class=\"rayon-row\" data-rayon-id=\"5\"><td><span class=\"fw-400 defaut fs-14\">New</span></td></tr>"_s}});
        });
        const auto r = await(m_state->loadRayonsListFallbackAllPages({{5, 2}, {0, 4}}));
        QVERIFY(r.ok());
        QCOMPARE(loadingNames(*r.value), (QStringList{u"New:2"_s, u"Six:0"_s, u"Sans rayon:4"_s}));
        QCOMPARE(r.value->at(1).couleur, u"bleu-bg"_s);
    }

    // A reply with success false ends the read with this fixed error message.
    void rayonsListReaderRefusal()
    {
        m_server->onAjax("GET", u"ajax_rayons_list.php"_s, FakeReply::json(qvtQuotedJson("{'success':false}")));
        const auto r = await(m_state->loadRayonsListFallbackAllPages({}));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, u"Erreur chargement rayons"_s);
    }

    // A current_page of 0 is raised to 1 and total_pages 5000 is capped at 1000. When both are
    // missing, the page asked for (4) is kept and the total counts as 1.
    void listPageClamped_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::newRow("0 of 5000") << qvtQuotedJson("{'html':'','current_page':0,'total_pages':5000}") << 1 << 1000;
        QTest::newRow("missing: asked page, 1") << qvtQuotedJson("{'html':''}") << 4 << 1;
    }

    void listPageClamped()
    {
        QFETCH(QJsonObject, reply);
        m_server->onAjax("GET", u"ajax_articles_list.php"_s, FakeReply::json(reply));
        QVERIFY(await(m_state->loadArticlesListPage(4)).ok());
        QTEST(m_state->listPage, "page");
        QTEST(m_state->listTotalPages, "total");
        QVERIFY(!m_state->listLoading);
    }

    // Page 0 is requested as page 1. The rows have no group rows, so their rayon names come from
    // the loaded rayons ("Plats"), from "Rayon #" plus the id for an unknown id, and from "Sans
    // rayon" for id 0.
    void listPageRowsAndNames()
    {
        m_server->onAjax("GET", u"ajax_articles_list.php"_s, [](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"html"_s, QString(loadingArticleRow(1, 3, u"Un"_s) + loadingArticleRow(2, 0, u"Deux"_s))}});
        });
        QVERIFY(await(m_state->loadRayons()).ok());
        QVERIFY(await(m_state->loadArticlesListPage(0)).ok());
        QCOMPARE(m_server->requestsTo(loadingAjaxPath).last().queryValue(u"page"_s), u"1"_s);
        QCOMPARE(loadingIds(m_state->listRows), (QList<qint64>{1, 2}));
        QCOMPARE(m_state->listRayonNames.value(1), u"Plats"_s);
        QCOMPARE(m_state->listRayonNames.value(3), u"Rayon #3"_s);
        QCOMPARE(m_state->listRayonNames.value(0), u"Sans rayon"_s);
    }

    // A refused page sets listError but leaves the rows already shown in place, and
    // listRowsCleared stays false.
    void listPageRefusalKeepsRows()
    {
        m_server->onAjax("GET", u"ajax_articles_list.php"_s, FakeReply::json(qvtQuotedJson("{'success':false}")));
        m_state->listRows = {InventoryArticle{}};
        QVERIFY(await(m_state->loadArticlesListPage(2, true)).ok());
        QCOMPARE(m_state->listError, u"Erreur chargement liste articles"_s);
        QCOMPARE(m_state->listRows.size(), 1);
        QVERIFY(!m_state->listRowsCleared);
    }

    // The state starts with loading set, and a refresh at that point sends no request. With a
    // rayon open, a refresh sends the grid requests in the order articles, rayons, articles.
    void refreshIgnoredWhileLoadingAndReloadsOpenRayon()
    {
        QVERIFY(m_state->loading); // the initial state
        QVERIFY(await(m_state->refreshCurrentInventoryView()).ok());
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(await(m_state->loadRayons()).ok());
        m_state->openRayon(m_state->rayons[0]);
        QTRY_VERIFY(!m_state->loading);
        m_server->clearRequests();
        QVERIFY(await(m_state->refreshCurrentInventoryView()).ok());
        QStringList modes;
        for (const FakeRequest &req : m_server->requestsTo(loadingGridPath))
            modes << req.queryValue(u"mode"_s);
        QCOMPARE(modes, (QStringList{u"articles"_s, u"rayons"_s, u"articles"_s}));
    }

    // Product a lists only rayon ids 0 and -2, so it is expected under rayon 0 only. Product b
    // lists rayon 3 and is the one returned for it.
    void productRule()
    {
        CatalogProduct a;
        a.id = 1;
        a.rayonIds = {0, -2};
        a.stockLabel = u"Indisponible today"_s;
        CatalogProduct b;
        b.id = 2;
        b.rayonIds = {3};
        b.stockLabel = u"INDISPONIBLE"_s;
        b.price = 2.675;
        const QList<InventoryArticle> none = inventoryArticlesFromProducts({a, b}, 0);
        QCOMPARE(loadingIds(none), QList<qint64>{1});
        // "Indisponible today" gives mode "today" with class "alert-warning". b's upper-case
        // "INDISPONIBLE" gives "indefinite", its price 2.675 is expected as "2.68", and rayon1 is
        // the rayon asked for.
        QCOMPARE(none[0].stock_mode, u"today"_s);
        QCOMPARE(none[0].stock_class, u"alert-warning"_s);
        const QList<InventoryArticle> three = inventoryArticlesFromProducts({a, b}, 3);
        QCOMPARE(three[0].stock_mode, u"indefinite"_s);
        QCOMPARE(three[0].prix, u"2.68"_s);
        QCOMPARE(three[0].rayon1, 3);
    }
};

// QTEST_MAIN supplies main(). The moc include builds the Q_OBJECT class declared in this file.
QTEST_MAIN(TestCatalogueLoading)
#include "tst_catalogue_loading.moc"
