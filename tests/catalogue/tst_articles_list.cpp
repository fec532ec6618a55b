// The Articles page's list view: the column widths, grouping and group
// names, the colours of headers and pictures, both drags (articles inside
// their group, groups among sibling rayons) with what they send, and the
// view itself opened from the header, dragged by long press and paged.

#include "catalogue/inventory_articles_list.h"
#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_palette.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/palette.h"
#include "fake_backend.h"
#include "frame/long_press_drag.h"
#include "frame/site_buttons.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>

#include <memory>

using namespace Qt::Literals::StringLiterals;

using ListRows = QList<QPair<qint64, qint64>>; // (article id, rayon id)

namespace {

// Builds the HTML that the fake ajax_articles_list.php returns. First come the group header rows,
// one per entry in headers, in ascending rayon id order because a QMap is iterated by key. Then
// comes one draggable row per (article id, rayon id) pair, in the given order. Each article row is
// labelled "A" plus its id, so the pair {11, 3} gives a row with data-article-id="11",
// data-rayon-id="3" and the text "A11".
QString listTestPage(const ListRows &rows, const QMap<qint64, QString> &headers)
{
    QString html;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        html += u"<tr class=\"article-group-row\" data-group-rayon-id=\"%1\"><td><span class=\"article-group-title\">%2"
                u"</span></td></tr>"_s.arg(it.key())
                    .arg(it.value());
    // Structured bindings unpack each QPair into id and rayon; article rows keep the order of
    // m_rows, and the state's grouping is built from that order.
    for (const auto &[id, rayon] : rows)
        html += u"<tr class=\"article-draggable-row\" data-article-id=\"%1\" data-rayon-id=\"%2\"><td><span "
                u"class=\"second fs-13\">A%1</span></td></tr>"_s.arg(id)
                    .arg(rayon);
    return html;
}

// Reduces articles to their ids so an order can be compared with QCOMPARE against a plain list.
QList<qint64> listTestIds(const QList<InventoryArticle> &rows)
{
    QList<qint64> out;
    for (const InventoryArticle &a : rows)
        out << a.id;
    return out;
}

// Same reduction for rayons, used to check the catalogue order after a group move.
QList<qint64> listTestRayonIds(const QList<InventoryRayon> &rayons)
{
    QList<qint64> out;
    for (const InventoryRayon &r : rayons)
        out << r.id;
    return out;
}

} // namespace

// Each test gets a fresh loopback backend, client and tab state from init(). The fake handlers
// capture this and read m_rows, m_headers, m_totalPages and m_saveReply when each request arrives.
// A test can therefore change them at any point before the request it affects.
class TestArticlesList : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    InventoryArticlesSiteTabState *m_state = nullptr;
    // Rows of the served list page as (article id, rayon id); init() resets them to three rows in
    // rayon 3, one in 5 and two without a rayon (0).
    ListRows m_rows;
    // Group titles put in the page's header rows; a rayon missing from the catalogue takes its
    // name from here.
    QMap<qint64, QString> m_headers;
    // Sent back as total_pages; paging() and theViewFromTheHeader() raise it to test page bounds
    // and the navigation buttons.
    int m_totalPages = 1;
    // The reply of both reorder endpoints; refusedArticleReorder() switches it to a failure.
    QJsonObject m_saveReply;

    // The requests recorded so far for one ajax endpoint, in arrival order.
    QList<FakeRequest> ajax(const QString &endpoint) const
    {
        return qvtAjaxRequests(*m_server, endpoint);
    }

    // The groups_json field of the latest article reorder save, or an empty string when no save
    // was sent.
    QString sentGroups() const
    {
        const QList<FakeRequest> saves = ajax(u"ajax_article_reorder_by_rayon.php"_s);
        return saves.isEmpty() ? QString() : saves.last().formValue(u"groups_json"_s);
    }

private Q_SLOTS:
    // Registers every handler before the state exists, because loadRayons() at the end already
    // queries the backend. The served catalogue has top-level rayons 1, 2, 3 and 5, then 31 as a
    // child of 3, then the virtual rayon-less group 0. Only rayons 1 and 3 carry a couleur.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_rows = {{11, 3}, {12, 3}, {13, 3}, {21, 5}, {31, 0}, {32, 0}};
        m_headers.clear();
        m_totalPages = 1;
        m_saveReply = qvtQuotedJson("{'success':true}");
        // Only mode=rayons returns the catalogue; any other query on this endpoint gets an empty
        // article list.
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s), [](const FakeRequest &req) {
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(qvtQuotedJson(
                    "{'rayons':[{'id':1,'nom':'Plats','couleur':'vert-bg'},{'id':2,'nom':'Boissons'},"
                    "{'id':3,'nom':'Desserts','couleur':'second-bg'},{'id':5,'nom':'Entrées'},"
                    "{'id':31,'nom':'Glaces','parent_id':3,'parent_name':'Desserts'},"
                    "{'id':0,'nom':'Sans rayon','is_virtual':true}]}"));
            return FakeReply::json(qvtQuotedJson("{'articles':[]}"));
        });
        // Echoes the requested page back as current_page. paging() can then read which page was
        // loaded through listPage.
        m_server->onAjax("GET", u"ajax_articles_list.php"_s, [this](const FakeRequest &req) {
            return FakeReply::json(QJsonObject{{u"success"_s, true},
                                               {u"html"_s, listTestPage(m_rows, m_headers)},
                                               {u"current_page"_s, req.queryValue(u"page"_s).toInt()},
                                               {u"total_pages"_s, m_totalPages}});
        });
        // Both reorder endpoints answer with m_saveReply at call time, so a test can make them
        // refuse.
        m_server->onAjax("POST", u"ajax_article_reorder_by_rayon.php"_s,
                         [this](const FakeRequest &) { return FakeReply::json(m_saveReply); });
        m_server->onAjax("POST", u"ajax_rayon_reorder.php"_s,
                         [this](const FakeRequest &) { return FakeReply::json(m_saveReply); });
        // The 7 passed here comes back as the entreprise form value that articleDrags() checks on
        // the save.
        m_state = new InventoryArticlesSiteTabState(m_client, 7, this);
        // Rayon names and colours have to be loaded before the list groups can name or paint
        // themselves.
        QVERIFY(await(m_state->loadRayons()).ok());
    }

    // Clears the presenter set by qvtCollectNotices() so it cannot catch notices in a later test.
    // Then it deletes the objects in reverse order of creation: the state, the client it was built
    // on, and the server.
    void cleanup()
    {
        qvtSetNoticePresenter({});
        delete m_state;
        delete m_client;
        delete m_server;
    }

    // Expected column widths for a given available width. The table width is the available width
    // minus 20, but never below 770. For 600 the table stays 770 and scrolls sideways. For 1290
    // the table is 1270, and the 500 over 770 is split 230, 70, 70, 80 and 50 across the five
    // columns.
    void columns_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<QList<double>>("widths"); // table, article, price, VAT, stock, actions
        QTest::newRow("600: 770, scrolls sideways") << 600.0 << QList<double>{770, 220, 100, 100, 170, 180};
        QTest::newRow("790: exactly 770") << 790.0 << QList<double>{770, 220, 100, 100, 170, 180};
        QTest::newRow("1290: extra 500") << 1290.0 << QList<double>{1270, 450, 170, 170, 250, 230};
    }

    void columns()
    {
        QFETCH(double, available);
        QFETCH(QList<double>, widths);
        const InventoryListColumns c = inventoryListColumns(available);
        QCOMPARE((QList<double>{c.table, c.article, c.price, c.vat, c.stock, c.actions}), widths);
        // Whatever the width, the five columns exactly fill the table.
        QCOMPARE(c.article + c.price + c.vat + c.stock + c.actions, c.table);
    }

    // Maps an article's couleur to its picture ring colour. Spaces and case are ignored, the "-bg"
    // suffix is dropped, success, warning and danger read as vert, orange and rouge. Empty,
    // "second" and "defaut" fall back to the primary text tone.
    void pictureRing_data()
    {
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<QString>("name"); // "" for the primary text tone
        QTest::newRow("none") << "" << "";
        QTest::newRow("second-bg") << " Second-BG " << "";
        QTest::newRow("defaut") << "defaut" << "";
        QTest::newRow("vert-bg") << "vert-bg" << "vert";
        QTest::newRow("success") << "success" << "vert";
        QTest::newRow("warning-bg") << "warning-bg" << "orange";
        QTest::newRow("danger") << "danger" << "rouge";
    }

    void pictureRing()
    {
        QFETCH(QString, couleur);
        QFETCH(QString, name);
        InventoryArticle a;
        a.couleur = couleur;
        // Each case is checked in both the light and the dark theme.
        for (bool dark : {false, true})
            QCOMPARE(listArticleImageBorderColor(a, dark),
                     name.isEmpty() ? inventoryTextPrimary(dark) : inventoryVarColorForUi(name, dark));
    }

    // Groups follow consecutive runs of rows, not distinct rayons. Article 14 comes back to rayon
    // 3 after 21, so it opens a second "Desserts" group. Names come from the catalogue first, then
    // from the page's header title (12 → "Snacks"), then fall back to "Rayon #" plus the id (77).
    void groupsAndNames()
    {
        m_rows = {{11, 3}, {12, 3}, {21, 5}, {14, 3}, {31, 0}, {41, 12}, {51, 77}};
        m_headers = {{12, u"Snacks"_s}};
        QVERIFY(await(m_state->openListView()).ok());
        const QList<InventoryArticlesListGroup> groups = m_state->articlesListGroups();
        QStringList shown;
        for (const InventoryArticlesListGroup &g : groups)
            shown << u"%1:%2:%3"_s.arg(g.rayonId).arg(g.rayonName).arg(g.articles.size());
        QCOMPARE(shown, (QStringList{u"3:Desserts:2"_s, u"5:Entrées:1"_s, u"3:Desserts:1"_s, u"0:Sans rayon:1"_s,
                                     u"12:Snacks:1"_s, u"77:Rayon #77"_s + u":1"_s}));
        // A negative rayon id is named like the rayon-less group.
        QCOMPARE(m_state->rayonNameForListGroup(-4), u"Sans rayon"_s);
    }

    // Rayon 1's vert-bg gives its badge background. Rayon 3's "second-bg" and the unknown rayon -1
    // both get the same translucent navy. Rayon 2, which has no colour, gets translucent white in
    // the dark theme.
    void groupBackground()
    {
        QCOMPARE(m_state->listGroupBackgroundColor(1, false), qvtBadgeBackground(inventoryColorFromCss(u"vert-bg"_s)));
        QCOMPARE(m_state->listGroupBackgroundColor(3, false), QColor(0x1F, 0x30, 0x4F, 26)); // "second-bg"
        QCOMPARE(m_state->listGroupBackgroundColor(2, true), QColor(255, 255, 255, 26));
        QCOMPARE(m_state->listGroupBackgroundColor(-1, false), QColor(0x1F, 0x30, 0x4F, 26));
    }

    // Each row gives the dragged article, its group, the rows hovered in turn, the order expected
    // afterwards and the groups_json expected, or "" when nothing may be sent. In "first onto
    // third", hovering 13 puts 11 in its place, giving 12, 13, 11. In "back to the start",
    // hovering 12 twice moves 11 away and back; the order ends as loaded but one save is still
    // sent.
    void articleDrags_data()
    {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("group");
        QTest::addColumn<QList<qint64>>("path"); // rows entered in turn
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<QString>("sent"); // groups_json, "" for nothing
        QTest::newRow("first onto third") << qint64(11) << qint64(3) << QList<qint64>{13}
                                          << QList<qint64>{12, 13, 11, 21, 31, 32} << R"({"3":[12,13,11]})";
        QTest::newRow("back to the start still sends") << qint64(11) << qint64(3) << QList<qint64>{12, 12}
                                                       << QList<qint64>{11, 12, 13, 21, 31, 32} << R"({"3":[11,12,13]})";
        QTest::newRow("another group moves nothing") << qint64(11) << qint64(3) << QList<qint64>{21}
                                                     << QList<qint64>{11, 12, 13, 21, 31, 32} << "";
        QTest::newRow("lone article onto itself") << qint64(21) << qint64(5) << QList<qint64>{21}
                                                  << QList<qint64>{11, 12, 13, 21, 31, 32} << "";
        QTest::newRow("without a rayon, saved under 0") << qint64(32) << qint64(0) << QList<qint64>{31}
                                                        << QList<qint64>{11, 12, 13, 21, 32, 31} << R"({"0":[32,31]})";
    }

    // Drives one whole drag through the state's methods, with no widgets. It then checks the local
    // order, the number of saves and that every drag flag is reset.
    void articleDrags()
    {
        QFETCH(qint64, dragged);
        QFETCH(qint64, group);
        QFETCH(QList<qint64>, path);
        QFETCH(QString, sent);
        QVERIFY(await(m_state->openListView()).ok());
        QVERIFY(m_state->startListArticleDrag(dragged, group));
        for (qint64 target : path) {
            // Gives each hovered row the group it has in m_rows: 21 is in rayon 5, 31 and 32 have
            // no rayon (0), and the rest are in 3.
            const qint64 rowGroup = target == 21 ? 5 : target >= 31 ? 0 : 3;
            m_state->listArticleDragOver(dragged, group, rowGroup, target);
        }
        QTEST(listTestIds(m_state->listRows), "order");
        // The end events of one drag: one save at most.
        auto first = m_state->finishListArticleDrag();
        auto second = m_state->finishListArticleDrag();
        QVERIFY(await(std::move(first)).ok());
        QVERIFY(await(std::move(second)).ok());
        const QList<FakeRequest> saves = ajax(u"ajax_article_reorder_by_rayon.php"_s);
        QCOMPARE(saves.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            QCOMPARE(QJsonDocument::fromJson(sentGroups().toUtf8()).object(),
                     QJsonDocument::fromJson(sent.toUtf8()).object());
            QCOMPARE(saves.first().formValue(u"entreprise"_s), u"7"_s);
        }
        // After a drag ends, saved or not, no saving, changed or finishing flag may stay set, or
        // the next drag would be refused.
        QVERIFY(!m_state->savingArticleOrder && !m_state->articleOrderChanged && !m_state->finishingListArticleDrag);
        QVERIFY(!m_state->listDragRayonId && !m_state->articleHoverTargetId);
    }

    // While the article order is being saved, article drags and hovers are refused and the rows
    // stay as loaded. A rayon save blocks only rayon drags; article drags start again once
    // savingArticleOrder is cleared.
    void savingBlocksDrags()
    {
        QVERIFY(await(m_state->openListView()).ok());
        m_state->savingArticleOrder = true;
        QVERIFY(!m_state->startListArticleDrag(11, 3));
        QVERIFY(!m_state->listArticleDragOver(11, 3, 3, 12));
        QCOMPARE(listTestIds(m_state->listRows).first(), 11);
        m_state->savingArticleOrder = false;
        m_state->savingRayonOrder = true;
        QVERIFY(!m_state->startRayonDrag(3));
        QVERIFY(!m_state->listRayonDragOver(5, 3));
        QVERIFY(m_state->startListArticleDrag(11, 3));
    }

    // moveListRayonLocally() only accepts siblings. Dropping 5 onto 3, both top level, reorders
    // the catalogue to 1, 2, 5, 3 and regroups the rows in that order. The rows of rayon 77, which
    // is not in the catalogue, go after every catalogued group, including 0. A child moved onto
    // another parent, or any rayon dropped onto the rayon-less group, leaves both lists as loaded.
    void groupDrags_data()
    {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QList<qint64>>("rayons");
        QTest::addColumn<QList<qint64>>("rows");
        QTest::newRow("siblings regroup the rows") << qint64(5) << qint64(3) << true << QList<qint64>{1, 2, 5, 3, 31, 0}
                                                   << QList<qint64>{21, 11, 12, 13, 31, 32, 51};
        QTest::newRow("across parents refused") << qint64(31) << qint64(1) << false
                                                << QList<qint64>{1, 2, 3, 5, 31, 0}
                                                << QList<qint64>{11, 12, 13, 21, 51, 31, 32};
        QTest::newRow("onto the rayon-less group refused") << qint64(5) << qint64(0) << false
                                                           << QList<qint64>{1, 2, 3, 5, 31, 0}
                                                           << QList<qint64>{11, 12, 13, 21, 51, 31, 32};
    }

    void groupDrags()
    {
        QFETCH(qint64, dragged);
        QFETCH(qint64, target);
        QFETCH(bool, moved);
        // Article 51 sits in rayon 77, which the catalogue lacks, so the test shows where rows of
        // an unknown rayon end up after regrouping.
        m_rows = {{11, 3}, {12, 3}, {13, 3}, {21, 5}, {51, 77}, {31, 0}, {32, 0}};
        QVERIFY(await(m_state->openListView()).ok());
        QCOMPARE(m_state->moveListRayonLocally(dragged, target), moved);
        QTEST(listTestRayonIds(m_state->rayons), "rayons");
        QTEST(listTestIds(m_state->listRows), "rows");
    }

    // Hovering 5 over 3 regroups the rows at once, before anything is saved. clearRequests() drops
    // the opening requests so the counts below cover only the finish.
    void groupDragSavesSiblingsThenReloads()
    {
        QVERIFY(await(m_state->openListView()).ok());
        QVERIFY(m_state->startRayonDrag(5));
        QVERIFY(m_state->listRayonDragOver(5, 3));
        QCOMPARE(listTestIds(m_state->listRows), (QList<qint64>{21, 11, 12, 13, 31, 32}));
        m_server->clearRequests();
        QVERIFY(await(m_state->finishRayonDrag()).ok());
        const QList<FakeRequest> saves = ajax(u"ajax_rayon_reorder.php"_s);
        QCOMPARE(saves.size(), 1);
        QStringList ids;
        // Only the form values are kept, in order. The save lists the top-level siblings 1, 2, 5,
        // 3 and leaves out child 31 and virtual 0.
        for (const auto &[key, value] : saves.first().form())
            ids << value;
        QCOMPARE(ids, (QStringList{u"1"_s, u"2"_s, u"5"_s, u"3"_s}));
        // The stored order is read again: the rayons, then the page, rows kept meanwhile.
        QCOMPARE(m_server->requestsTo(FakeBackend::api(u"/inventory_articles.php"_s)).size(), 1);
        QCOMPARE(ajax(u"ajax_articles_list.php"_s).size(), 1);
        QVERIFY(!m_state->savingRayonOrder && !m_state->rayonOrderChanged);
    }

    // With the save refused, the finish shows a notice and reloads both the rayons and the page.
    // The rows then return to the stored order, even though 13 had already been moved first
    // locally.
    void refusedArticleReorder()
    {
        auto shown = qvtCollectNotices();
        m_state->setNoticeContext(this);
        m_saveReply = qvtQuotedJson("{'success':false}");
        QVERIFY(await(m_state->openListView()).ok());
        QVERIFY(m_state->startListArticleDrag(13, 3));
        QVERIFY(m_state->listArticleDragOver(13, 3, 3, 11));
        QCOMPARE(listTestIds(m_state->listRows).first(), 13);
        m_server->clearRequests();
        QVERIFY(await(m_state->finishListArticleDrag()).ok());
        QCOMPARE(*shown, QStringList{u"Impossible de sauvegarder les articles."_s});
        QCOMPARE(listTestIds(m_state->listRows), (QList<qint64>{11, 12, 13, 21, 31, 32})); // stored order back
        QCOMPARE(ajax(u"ajax_articles_list.php"_s).size(), 1);
        QCOMPARE(m_server->requestsTo(FakeBackend::api(u"/inventory_articles.php"_s)).size(), 1);
        QVERIFY(!m_state->savingArticleOrder && !m_state->finishingListArticleDrag);
    }

    // Opens the list from inside rayons[2] (Desserts) and closes it before the page arrives. The
    // late page must then be dropped, so no rows appear, and the mode must return to "articles".
    void closingRestoresTheModeAndDropsALatePage()
    {
        m_state->openRayon(m_state->rayons[2]);
        QTRY_VERIFY(!m_state->loading);
        auto opening = m_state->openListView();
        m_state->closeListView(); // before the page arrives
        QVERIFY(await(std::move(opening)).ok());
        QVERIFY(!m_state->listView && !m_state->listLoading);
        QCOMPARE(m_state->mode, u"articles"_s);
        QVERIFY(m_state->listRows.isEmpty());
    }

    // With three pages, 0 and 4 are out of range and send nothing, so the opening request stays
    // the only one. Page 3 is then requested, and the request for 2 made while it loads is
    // dropped, leaving listPage at 3 after two requests.
    void paging()
    {
        m_totalPages = 3;
        QVERIFY(await(m_state->openListView()).ok());
        m_state->goToListPage(0);
        m_state->goToListPage(4);
        QCOMPARE(ajax(u"ajax_articles_list.php"_s).size(), 1);
        m_state->goToListPage(3);
        m_state->goToListPage(2); // ignored while page 3 loads
        QTRY_VERIFY(!m_state->listLoading);
        QCOMPARE(m_state->listPage, 3);
        QCOMPARE(ajax(u"ajax_articles_list.php"_s).size(), 2);
        QVERIFY(!m_state->listRows.isEmpty());
    }

    // A new width resizes the rows in place: a row being pressed for a drag
    // stays the same widget.
    void aNewWidthKeepsTheRows()
    {
        // Drives the real page widget. Opening the list view goes through the header switch, as a
        // user would.
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        page.findChild<QVTCardActionButton *>(u"inventory-view-switch"_s)->tap();
        QTRY_VERIFY(page.articlesList()->row(u"list-article-drag-13"_s));
        // A QPointer becomes null if the row is deleted, so the final comparison also catches a
        // row rebuilt at the same address.
        QPointer<QWidget> row = page.articlesList()->row(u"list-article-drag-13"_s);
        // The first direct child of the row is a column cell; its width follows the column widths
        // for the new size.
        auto *cell = row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first();
        const int before = cell->width();
        page.resize(1400, 700);
        QTRY_VERIFY(cell->width() > before);
        QCOMPARE(page.articlesList()->row(u"list-article-drag-13"_s), row.data());
    }

    // With two pages and page 1 open, "previous" must be disabled and "next" enabled.
    void theViewFromTheHeader()
    {
        m_totalPages = 2;
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        auto edited = std::make_shared<QList<qint64>>();
        // Records the ids of the articles handed to the edit callback; a shared_ptr lets the
        // lambda and the test see the same list.
        page.articlesList()->setEditArticle([edited](const InventoryArticle &a) { edited->append(a.id); });
        auto *toggle = page.findChild<QVTCardActionButton *>(u"inventory-view-switch"_s);
        QVERIFY(toggle && toggle->isVisible());
        toggle->tap();
        QTRY_VERIFY(page.articlesList()->row(u"list-article-drag-13"_s));
        QVERIFY(page.articlesList()->isVisible());
        QCOMPARE(page.titleText(), u"Articles"_s);
        // Headers: a draggable rayon and the inert rayon-less group.
        QVERIFY(page.articlesList()->row(u"list-rayon-drag-3"_s));
        // The rayon-less group has a header but no drop target, so no rayon can be dropped onto
        // it. Its articles, such as 31, are still article targets.
        QVERIFY(page.articlesList()->row(u"list-rayon-header-0"_s));
        QVERIFY(!page.findChild<QWidget *>(u"list-rayon-target-0"_s));
        QVERIFY(page.findChild<QWidget *>(u"list-article-target-31"_s));
        QVERIFY(page.findChild<QLabel *>(u"inventory-list-page"_s)->isVisible());
        QCOMPARE(page.findChild<QLabel *>(u"inventory-list-page"_s)->text(), u"Page 1 / 2"_s);
        QVERIFY(!page.findChild<QWidget *>(u"inventory-list-previous"_s)->isEnabled());
        QVERIFY(page.findChild<QWidget *>(u"inventory-list-next"_s)->isEnabled());

        // The pencil hands its article over.
        QWidget *row13 = page.articlesList()->row(u"list-article-drag-13"_s);
        row13->findChild<QVTCardActionButton *>(u"list-article-edit"_s)->tap();
        QCOMPARE(*edited, QList<qint64>{13});

        // First onto third by long press: one save, the group's ids.
        page.articlesList()->drag()->pressMs = 40;
        QWidget *source = page.articlesList()->row(u"list-article-drag-11"_s);
        QWidget *target = page.articlesList()->row(u"list-article-drag-13"_s);
        QTest::mousePress(source, Qt::LeftButton, {}, QPoint(20, source->height() / 2));
        QTRY_VERIFY(page.articlesList()->drag()->dragging());
        // The mouse events go to the pressed source row, so the target's centre is mapped into the
        // source's coordinates.
        const QPoint over = source->mapFromGlobal(target->mapToGlobal(QPoint(20, target->height() / 2)));
        QTest::mouseMove(source, over);
        // The rows are reordered locally on the move itself, before release or save.
        QCOMPARE(listTestIds(page.state()->listRows).mid(0, 3), (QList<qint64>{12, 13, 11}));
        QTest::mouseRelease(source, Qt::LeftButton, {}, over);
        QTRY_VERIFY(!page.state()->savingArticleOrder && !page.state()->finishingListArticleDrag);
        QCOMPARE(ajax(u"ajax_article_reorder_by_rayon.php"_s).size(), 1);
        // The save is keyed by the dragged group's rayon id, 3, and carries the group's ids in
        // their new order.
        QCOMPARE(QJsonDocument::fromJson(sentGroups().toUtf8()).object().value(u"3"_s).toArray(), (QJsonArray{12, 13, 11}));

        // Back to the grid in the mode it had.
        toggle->tap();
        // Toggling again closes the list view. The title goes back to "Rayons" and the grid's
        // scroll area is shown again.
        QVERIFY(!page.state()->listView);
        QCOMPARE(page.titleText(), u"Rayons"_s);
        QVERIFY(page.scrollArea()->isVisible());
    }
};

QTEST_MAIN(TestArticlesList)
#include "tst_articles_list.moc"
