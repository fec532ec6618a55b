// The Rayons page over a loopback backend: paging bounds, the parents the
// editor offers, the list page's HTML rows, local moves within a parent,
// the end of a drag (the whole page's order, then a reload), deletion with
// its refusal, and a real long-press drag on the table's rows.

#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_rayon_editor.h"
#include "catalogue/inventory_rayons_tab.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/long_press_drag.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Collects the ids in list order, so a single QCOMPARE against an id list checks both which rows
// are present and how they are ordered.
QList<qint64> rayonsPageIds(const QList<InventoryRayon> &list)
{
    QList<qint64> out;
    for (const InventoryRayon &r : list)
        out << r.id;
    return out;
}

} // namespace

// Qt Test runs init before and cleanup after every test function, so each test starts with a new
// fake backend, client, window and tab state, and m_reply is back to pageOfFive.
class TestRayonsPage : public QObject
{
    Q_OBJECT

private:
    // Owned by this object as its parent but deleted explicitly in cleanup, after the client that
    // talks to it.
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    QWidget *m_window = nullptr;
    InventoryRayonsTabState *m_state = nullptr;
    // Body of every GET to ajax_rayons_list.php, read at request time, so a test changes the next
    // answer just by assigning it before a load.
    QJsonObject m_reply;
    // Notice texts gathered through qvtCollectNotices; tests compare its size or contents to see
    // which notices were shown.
    std::shared_ptr<QStringList> m_notices;

    // Returns the recorded requests to one endpoint; counts cover everything since init or the
    // last clearRequests.
    QList<FakeRequest> ajaxTo(const QString &endpoint) const
    {
        return qvtAjaxRequests(*m_server, endpoint);
    }

    // QVERIFY2 here only returns from this helper: the failure is recorded with the missing
    // button's text, but the calling test keeps running.
    static void click(const QString &text)
    {
        QVERIFY2(qvtClickDialogButton(text), qPrintable(u"no button "_s + text));
    }

    // Rows 1, 2 (top level), 21, 22 (under 2), 3 (top level).
    static QJsonObject pageOfFive()
    {
        // Ids in order 1, 2, 21, 22, 3; sub-rayons carry parent_id 2, and the others have none, so
        // they count as top level.
        return qvtQuotedJson("{'success':true,'current_page':1,'total_pages':1,'rayons':["
                             "{'id':1,'nom':'Plats'},{'id':2,'nom':'Boissons'},"
                             "{'id':21,'nom':'Chaudes','parent_id':2,'parent_name':'Boissons'},"
                             "{'id':22,'nom':'Froides','parent_id':2,'parent_name':'Boissons'},"
                             "{'id':3,'nom':'Desserts'}]}");
    }

private Q_SLOTS:
    void init()
    {
        // Zero transition time lets dialogs open at once, so the QTRY waits on isOpened stay
        // short.
        DialogRoute::transitionMs = 0;
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_window = new QWidget;
        m_window->resize(1200, 800);
        m_window->show();
        // The 7 is the value later posted as "entreprise" with a delete, as deletion checks.
        m_state = new InventoryRayonsTabState(m_client, 7, this);
        m_state->setContext(m_window);
        m_reply = pageOfFive();
        // The lambda reads m_reply on each request rather than copying it now, which is why later
        // assignments take effect without registering again.
        m_server->onAjax("GET", u"ajax_rayons_list.php"_s, [this](const FakeRequest &) { return FakeReply::json(m_reply); });
        // Default reorder answer; finishDrag registers its own reply per data row.
        m_server->onAjax("POST", u"ajax_rayon_reorder.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        m_notices = qvtCollectNotices();
    }

    void cleanup()
    {
        qvtSetNoticePresenter({});
        // Deletes dialogs until none is current, so a dialog left open by one test cannot be found
        // by the next.
        while (DialogRoute::current())
            delete DialogRoute::current();
        // The state goes first, before the window it was given as context and the client it was
        // built with.
        delete m_state;
        delete m_window;
        delete m_client;
        delete m_server;
    }

    // Worked cases: page 0 with no total gives page 1 of 1; 5000 pages are held to 1000; a missing
    // current_page falls back to the asked page, and a string total_pages "4" reads as 4; asking
    // -4 asks for page 1.
    void pageBounds_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::newRow("page 0, no total") << qvtQuotedJson("{'current_page':0,'rayons':[]}") << 1 << 1 << 1;
        QTest::newRow("5000 pages held") << qvtQuotedJson("{'current_page':3,'total_pages':5000,'rayons':[]}") << 3 << 3
                                         << 1000;
        QTest::newRow("no current page: the asked one") << qvtQuotedJson("{'total_pages':'4','rayons':[]}") << 2 << 2
                                                        << 4;
        QTest::newRow("below 1 asked") << qvtQuotedJson("{'rayons':[]}") << -4 << 1 << 1;
    }

    void pageBounds()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, requested);
        m_reply = reply;
        QVERIFY(await(m_state->loadPage(requested)).ok());
        QTEST(m_state->page, "page");
        QTEST(m_state->totalPages, "total");
        // The request must carry the asked page raised to at least 1, so -4 goes out as page=1.
        const int asked = std::max(requested, 1);
        QCOMPARE(ajaxTo(u"ajax_rayons_list.php"_s).last().queryValue(u"page"_s), QString::number(asked));
        // Loading must be cleared whatever the reply held.
        QVERIFY(!m_state->loading);
    }

    // A failed reply still resolves the load as ok; the error is the server's message when one is
    // given and "Erreur chargement rayons" otherwise, with no rows kept.
    void loadFailureKeepsMessage()
    {
        m_reply = qvtQuotedJson("{'success':false}");
        QVERIFY(await(m_state->loadPage(1)).ok());
        QCOMPARE(m_state->error, u"Erreur chargement rayons"_s);
        QVERIFY(m_state->rows.isEmpty());
        m_reply = qvtQuotedJson("{'success':false,'message':'Session expirée.'}");
        QVERIFY(await(m_state->loadPage(1)).ok());
        QCOMPARE(m_state->error, u"Session expirée."_s);
    }

    // Without "parents" the editor offers the page's top-level rows.
    void editorParents_data()
    {
        QTest::addColumn<bool>("withParents");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("top-level rows") << false
                                        << QStringList{u"Rayon principal"_s, u"Plats"_s, u"Boissons"_s, u"Desserts"_s};
        QTest::newRow("the reply's parents") << true << QStringList{u"Rayon principal"_s, u"Cuisine"_s};
    }

    void editorParents()
    {
        QFETCH(bool, withParents);
        // Inserted before the load, since the editor takes its choices from what the last load
        // stored.
        if (withParents)
            m_reply.insert(u"parents"_s, QJsonArray{QJsonObject{{u"id"_s, 9}, {u"nom"_s, u"Cuisine"_s}}});
        QVERIFY(await(m_state->loadPage(1)).ok());
        // openEditor returns a running task that only finishes once the dialog is answered and any
        // save and reload are done.
        auto running = m_state->openEditor();
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        auto *editor = DialogRoute::current()->findChild<InventoryRayonEditor *>();
        QVERIFY(editor);
        QCOMPARE(editor->title(), u"Ajouter un rayon"_s);
        // A new rayon starts with parent 0, while the first choice listed is "Rayon principal".
        QCOMPARE(editor->parentId(), 0);
        QStringList labels;
        for (const auto &choice : editor->parentField()->choices())
            labels << choice.second;
        QTEST(labels, "labels");
        editor->nameField()->setText(u"Nouveau"_s);
        // The save handler only has to exist before the click that sends the form.
        m_server->onAjax("POST", u"ajax_rayon_save.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        // Loads are counted before the click, so the +1 below is the reload caused by the save
        // alone.
        const int loads = int(ajaxTo(u"ajax_rayons_list.php"_s).size());
        click(u"Ajouter"_s);
        QVERIFY(await(std::move(running)).ok());
        QCOMPARE(ajaxTo(u"ajax_rayon_save.php"_s).size(), 1);
        QCOMPARE(ajaxTo(u"ajax_rayons_list.php"_s).size(), loads + 1); // reloaded after the save
    }

    // Only tr elements whose classes include rayon-row are read ("rayon-row drag" counts,
    // "other-row" does not), and data-rayon-id 0 is dropped, leaving 5, 6 and 8. A row without a
    // name span gets "Rayon #5", a row without a background gets "second-bg", and &amp; is
    // decoded.
    void htmlRows()
    {
        const QString html = uR"html(
            <tr class="rayon-row" data-rayon-id="5"><td><span class="x">sans nom</span></td></tr>
            <tr class="rayon-row" data-rayon-id="0"><td><span class="fw-400 defaut fs-14">Zéro</span></td></tr>
            <tr class="rayon-row drag" data-rayon-id="6"><td><span class="fw-400 text defaut fs-14">Vins &amp; bières</span></td>
              <td><span style="BACKGROUND : VAR(--vert-bg); border: 2px solid var(--rouge)"></span></td></tr>
            <tr class="other-row" data-rayon-id="7"><td>ignorée</td></tr>
            <tr class="rayon-row" data-rayon-id="8"><td><span class="fw-400 defaut fs-14">Desserts</span></td>
              <td><span style="border: 1px solid var(--rose)"></span></td></tr>)html"_s;
        const QList<InventoryRayon> rows = InventoryRayonsTabState::parseRayonsFromListHtml(html);
        QCOMPARE(rayonsPageIds(rows), (QList<qint64>{5, 6, 8}));
        QCOMPARE(rows[0].nom, u"Rayon #5"_s);
        QCOMPARE(rows[0].couleur, u"second-bg"_s);
        QCOMPARE(rayonColorLabel(rows[0].couleur), u"Défaut"_s);
        QCOMPARE(rows[0].border, u"defaut"_s);
        QCOMPARE(rows[1].nom, u"Vins & bières"_s);
        // The style is matched without regard to case or spacing: "BACKGROUND : VAR(--vert-bg)"
        // still yields vert-bg, and a 2px solid var(--rouge) border yields rouge.
        QCOMPARE(rows[1].couleur, u"vert-bg"_s);
        QCOMPARE(rows[1].border, u"rouge"_s);
        QCOMPARE(rows[2].border, u"defaut"_s); // 1px is not the ring
        QCOMPARE(rows[2].parent_id, 0);
        QVERIFY(!rows[2].is_virtual);

        // A reply of HTML rows, its parents the top-level rows.
        m_reply = QJsonObject{{u"html"_s, html}, {u"total_pages"_s, 2}};
        QVERIFY(await(m_state->loadPage(1)).ok());
        QCOMPARE(rayonsPageIds(m_state->rows), (QList<qint64>{5, 6, 8}));
        QCOMPARE(rayonsPageIds(m_state->parents), (QList<qint64>{5, 6, 8}));
        // HTML with no rayon rows is an empty page, not an error.
        m_reply = QJsonObject{{u"html"_s, u"<tr><td>rien</td></tr>"_s}};
        QVERIFY(await(m_state->loadPage(1)).ok());
        QVERIFY(m_state->rows.isEmpty());
        QVERIFY(m_state->error.isEmpty());
    }

    // A move succeeds only between two distinct known rows with the same parent, and the dragged
    // row takes the target's index: 1 at index 0 onto 2 at index 1 gives 2, 1, 21, 22, 3. Children
    // do not travel with their parent, so moving 3 onto 1 gives 3, 1, 2, 21, 22.
    void localMoves_data()
    {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QList<qint64>>("order");
        const QList<qint64> start{1, 2, 21, 22, 3};
        QTest::newRow("first onto second") << qint64(1) << qint64(2) << true << QList<qint64>{2, 1, 21, 22, 3};
        QTest::newRow("last onto first") << qint64(3) << qint64(1) << true << QList<qint64>{3, 1, 2, 21, 22};
        QTest::newRow("siblings under 2") << qint64(22) << qint64(21) << true << QList<qint64>{1, 2, 22, 21, 3};
        QTest::newRow("sub-rayon onto a top-level one") << qint64(21) << qint64(3) << false << start;
        QTest::newRow("top-level onto a sub-rayon") << qint64(1) << qint64(22) << false << start;
        QTest::newRow("onto itself") << qint64(2) << qint64(2) << false << start;
        QTest::newRow("unknown") << qint64(99) << qint64(1) << false << start;
        QTest::newRow("id 0") << qint64(0) << qint64(1) << false << start;
    }

    // dragEnter is called here without dragStarted; its return value says whether the rows moved.
    void localMoves()
    {
        QFETCH(qint64, dragged);
        QFETCH(qint64, target);
        QVERIFY(await(m_state->loadPage(1)).ok());
        QTEST(m_state->dragEnter(dragged, target), "moved");
        QTEST(rayonsPageIds(m_state->rows), "order");
    }

    // The end of a drag: the whole page's order (both levels) then a reload.
    void finishDrag_data()
    {
        QTest::addColumn<QJsonObject>("page");
        QTest::addColumn<QList<qint64>>("moves"); // dragged, target pairs
        QTest::addColumn<QJsonObject>("saveReply");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<int>("notices");
        const QJsonObject ok = qvtQuotedJson("{'success':true}");
        QTest::newRow("no move: nothing") << pageOfFive() << QList<qint64>{} << ok << QStringList{} << 0 << 0;
        QTest::newRow("there and back still saves") << pageOfFive() << QList<qint64>{1, 2, 1, 2} << ok
                                                    << QStringList{u"1"_s, u"2"_s, u"21"_s, u"22"_s, u"3"_s} << 1 << 0;
        QTest::newRow("a sub-rayon move sends the whole page")
            << pageOfFive() << QList<qint64>{22, 21} << ok << QStringList{u"1"_s, u"2"_s, u"22"_s, u"21"_s, u"3"_s}
            << 1 << 0;
        QTest::newRow("one real rayon: no request, a reload")
            << qvtQuotedJson("{'rayons':[{'id':4,'nom':'A'},{'id':5,'nom':'Virtuel','is_virtual':true}]}")
            << QList<qint64>{4, 5} << ok << QStringList{} << 1 << 0;
        QTest::newRow("refused: notice and the stored order back")
            << pageOfFive() << QList<qint64>{3, 1} << qvtQuotedJson("{'success':false}")
            << QStringList{u"3"_s, u"1"_s, u"2"_s, u"21"_s, u"22"_s} << 1 << 1;
    }

    void finishDrag()
    {
        QFETCH(QJsonObject, page);
        QFETCH(QList<qint64>, moves);
        QFETCH(QJsonObject, saveReply);
        QFETCH(QStringList, sent);
        QFETCH(int, reloads);
        QFETCH(int, notices);
        m_reply = page;
        m_server->onAjax("POST", u"ajax_rayon_reorder.php"_s, FakeReply::json(saveReply));
        QVERIFY(await(m_state->loadPage(1)).ok());
        // Cleared after the first load so that reload and save counts cover only the drag.
        m_server->clearRequests();
        QVERIFY(m_state->dragStarted());
        // Moves are read as (dragged, target) pairs; a trailing unpaired id would be skipped
        // because i + 1 must stay in range.
        for (qsizetype i = 0; i + 1 < moves.size(); i += 2) {
            m_state->dragEnter(moves[i], moves[i + 1]);
            m_state->dragLeave(moves[i + 1]);
        }
        // The three end events of one drag save once.
        auto first = m_state->finishRayonDrag();
        auto second = m_state->finishRayonDrag();
        QVERIFY(await(std::move(second)).ok());
        QVERIFY(await(std::move(first)).ok());
        QVERIFY(await(m_state->finishRayonDrag()).ok());
        const QList<FakeRequest> saves = ajaxTo(u"ajax_rayon_reorder.php"_s);
        QCOMPARE(saves.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            QStringList keys, values;
            for (const auto &item : saves.first().form()) {
                keys << item.first;
                values << item.second;
            }
            QCOMPARE(values, sent);
            // Fields are indexed ids[0] to ids[n-1]; with five rows the last key is ids[4].
            QCOMPARE(keys.first(), u"ids[0]"_s);
            QCOMPARE(keys.last(), u"ids[%1]"_s.arg(sent.size() - 1));
        }
        QCOMPARE(ajaxTo(u"ajax_rayons_list.php"_s).size(), reloads);
        QCOMPARE(m_notices->size(), notices);
        if (notices)
            QCOMPARE(m_notices->first(), u"Impossible de sauvegarder les rayons."_s);
        // Every drag flag must be clear afterwards, whether the save succeeded, was refused or was
        // skipped.
        QVERIFY(!m_state->savingOrder && !m_state->orderChanged && !m_state->finishingDrag);
    }

    // A silent refresh that answers while a drag reorders the rows leaves
    // the rows to the drag; the drag's end reads the page again.
    void silentAnswerDuringADrag()
    {
        QVERIFY(await(m_state->loadPage(1)).ok());
        m_reply = qvtQuotedJson("{'rayons':[{'id':3,'nom':'Desserts'},{'id':1,'nom':'Plats'},{'id':2,'nom':'Boissons'}]}");
        // Registered again so that the slow handler answers both the refresh and the reload at the
        // drag's end.
        m_server->onAjax("GET", u"ajax_rayons_list.php"_s,
                         [this](const FakeRequest &) { return FakeReply::json(m_reply).withDelay(100); });
        auto refresh = m_state->refreshSilently();
        QVERIFY(m_state->dragStarted());
        QVERIFY(m_state->dragEnter(1, 2));
        QVERIFY(await(std::move(refresh)).ok());
        QCOMPARE(rayonsPageIds(m_state->rows), (QList<qint64>{2, 1, 21, 22, 3}));
        QVERIFY(!m_state->loading);
        QVERIFY(await(m_state->finishRayonDrag()).ok());
        QCOMPARE(rayonsPageIds(m_state->rows), (QList<qint64>{3, 1, 2}));
    }

    // With savingOrder set, neither starting a drag nor a move is accepted, and the rows keep the
    // loaded order.
    void savingBlocksDrags()
    {
        QVERIFY(await(m_state->loadPage(1)).ok());
        m_state->savingOrder = true;
        QVERIFY(!m_state->dragStarted());
        QVERIFY(!m_state->dragEnter(1, 2));
        QCOMPARE(rayonsPageIds(m_state->rows), (QList<qint64>{1, 2, 21, 22, 3}));
        m_state->savingOrder = false;
    }

    // With 3 pages, pages 0 and 4 are out of range and send nothing. Going to page 2 keeps the
    // five rows on screen without a spinner. A further page change or reload while that load runs
    // is refused, so exactly one GET, page=2, goes out.
    void paging()
    {
        m_reply.insert(u"total_pages"_s, 3);
        QVERIFY(await(m_state->loadPage(1)).ok());
        m_server->clearRequests();
        m_state->goToPage(0);
        m_state->goToPage(4);
        QVERIFY(ajaxTo(u"ajax_rayons_list.php"_s).isEmpty());
        // Set before the request goes out, so the answer reports page 2 and the state ends on it.
        m_reply.insert(u"current_page"_s, 2);
        m_state->goToPage(2);
        QVERIFY(m_state->loading);
        QVERIFY(!m_state->spinner);            // the rows stay on screen
        QCOMPARE(m_state->rows.size(), 5);
        m_state->goToPage(3);                  // refused while loading
        QVERIFY(await(m_state->reloadCurrentPage()).ok()); // refused too
        QTRY_VERIFY(!m_state->loading);
        QCOMPARE(ajaxTo(u"ajax_rayons_list.php"_s).size(), 1);
        QCOMPARE(ajaxTo(u"ajax_rayons_list.php"_s).first().queryValue(u"page"_s), u"2"_s);
        QCOMPARE(m_state->page, 2);
    }

    // A refused delete shows the server's message, or "Erreur serveur" when none is given, and
    // skips the reload. A virtual rayon or id 0 asks nothing and sends nothing.
    void deletion_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("isVirtual");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QString>("notice");
        const QJsonObject ok = qvtQuotedJson("{'success':true}");
        QTest::newRow("deleted, reloaded") << qint64(2) << false << ok << 1 << 1 << "";
        QTest::newRow("refused: message, no reload")
            << qint64(2) << false << qvtQuotedJson("{'success':false,'message':'Rayon non vide.'}") << 1 << 0
            << "Rayon non vide.";
        QTest::newRow("refused without message") << qint64(2) << false << qvtQuotedJson("{'success':false}") << 1 << 0
                                                 << "Erreur serveur";
        QTest::newRow("virtual: nothing") << qint64(5) << true << ok << 0 << 0 << "";
        QTest::newRow("id 0: nothing") << qint64(0) << false << ok << 0 << 0 << "";
    }

    void deletion()
    {
        QFETCH(qint64, id);
        QFETCH(bool, isVirtual);
        QFETCH(QJsonObject, reply);
        QFETCH(int, deletes);
        m_server->onAjax("POST", u"ajax_rayon_delete.php"_s, FakeReply::json(reply));
        QVERIFY(await(m_state->loadPage(1)).ok());
        m_server->clearRequests();
        // The row is built directly rather than taken from the loaded page, so its id and virtual
        // flag come only from the data row.
        InventoryRayon rayon = InventoryRayon::named(id, u"Boissons"_s, 0);
        rayon.is_virtual = isVirtual;
        auto running = m_state->deleteRayon(rayon);
        // A real delete needs the confirmation dialog answered with "Supprimer" before the task
        // can finish.
        if (deletes) {
            QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
            click(u"Supprimer"_s);
        } else {
            QVERIFY(!DialogRoute::current()); // no confirmation asked
        }
        QVERIFY(await(std::move(running)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_rayon_delete.php"_s);
        QCOMPARE(sent.size(), deletes);
        if (deletes) {
            QCOMPARE(sent.first().formValue(u"id"_s), u"2"_s);
            QCOMPARE(sent.first().formValue(u"entreprise"_s), u"7"_s);
        }
        QTEST(int(ajaxTo(u"ajax_rayons_list.php"_s).size()), "reloads");
        QFETCH(QString, notice);
        // Exactly the one expected notice, or none at all.
        QCOMPARE(*m_notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
    }

    // The fixed widths are 240 (rayon), 180 (couleur) and 120 (actions), 540 in all. Below that,
    // the table stays at 540 and scrolls. At 1040, the 500 over the minimum splits 68/32: rayon
    // 580, couleur 340.
    void columnWidths_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("table");
        QTest::addColumn<double>("rayon");
        QTest::addColumn<double>("couleur");
        QTest::newRow("narrow: 540 scrolling") << 300.0 << 540.0 << 240.0 << 180.0;
        QTest::newRow("wide") << 1040.0 << 1040.0 << 240.0 + 0.68 * 500 << 180.0 + 0.32 * 500;
    }

    void columnWidths()
    {
        QFETCH(double, available);
        const InventoryRayonsColumns c = inventoryRayonsColumns(available);
        QTEST(c.table, "table");
        QFETCH(double, rayon);
        QFETCH(double, couleur);
        // The expected wide widths are computed in doubles, hence the fuzzy comparisons.
        QVERIFY(qFuzzyCompare(c.rayon, rayon));
        QVERIFY(qFuzzyCompare(c.couleur, couleur));
        QCOMPARE(c.actions, 120.0);
    }

    // The height is the available height clamped between 260 and the window height. An available
    // height of 0 means unbounded and gives the window height less 20 (800 gives 780), still no
    // lower than 260 (200 gives 180, so 260).
    void cardHeight_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("height");
        QTest::newRow("the page's height") << 640.0 << 900.0 << 640.0;
        QTest::newRow("never below 260") << 180.0 << 900.0 << 260.0;
        QTest::newRow("never above the window") << 1200.0 << 900.0 << 900.0;
        QTest::newRow("unbounded: the window less 20") << 0.0 << 800.0 << 780.0;
        QTest::newRow("a tiny window: 260 still") << 0.0 << 200.0 << 260.0;
    }

    void cardHeight()
    {
        QFETCH(double, available);
        QFETCH(double, window);
        QTEST(inventoryPageCardHeight(available, window), "height");
    }

    // The page: rows, pager, and a row dragged by a long press onto another.
    void pageDragsARow()
    {
        m_reply.insert(u"total_pages"_s, 2);
        InventoryRayonsTab page(m_client, 7);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(!page.showsSpinner());
        QVERIFY(page.pager()->isVisible());
        QCOMPARE(page.findChild<QLabel *>(u"inventory-rayons-page-text"_s)->text(), u"Page 1 / 2"_s);
        QVERIFY(page.row(21));
        // A short long-press time keeps the QTRY wait on dragging() brief.
        page.drag()->pressMs = 40;
        QWidget *source = page.row(3);
        QWidget *target = page.row(1);
        QTest::mousePress(source, Qt::LeftButton, {}, QPoint(40, source->height() / 2));
        QTRY_VERIFY(page.drag()->dragging());
        // The dragged row is faded to 0.55 while dragging, and its effect is removed after
        // release.
        auto *faded = qobject_cast<QGraphicsOpacityEffect *>(source->graphicsEffect());
        QVERIFY(faded);
        QCOMPARE(faded->opacity(), 0.55);
        // The mouse events all go to the pressed row, so the target's middle is mapped into the
        // source's coordinates.
        const QPoint over = source->mapFromGlobal(target->mapToGlobal(QPoint(40, target->height() / 2)));
        QTest::mouseMove(source, over);
        // Moving over row 1 performs the move at once, giving the same order as the "last onto
        // first" case in localMoves.
        QCOMPARE(rayonsPageIds(page.state()->rows), (QList<qint64>{3, 1, 2, 21, 22}));
        QTest::mouseRelease(source, Qt::LeftButton, {}, over);
        QTRY_VERIFY(!page.state()->savingOrder && !page.state()->finishingDrag);
        QVERIFY(!source->graphicsEffect());
        const QList<FakeRequest> saves = ajaxTo(u"ajax_rayon_reorder.php"_s);
        QCOMPARE(saves.size(), 1);
        // The save sends the whole page: 3 first, and 22 as the fifth and last id.
        QCOMPARE(saves.first().formValue(u"ids[0]"_s), u"3"_s);
        QCOMPARE(saves.first().formValue(u"ids[4]"_s), u"22"_s);

        // No rows: "Aucun rayon." in the table's place.
        m_reply = qvtQuotedJson("{'rayons':[]}");
        QVERIFY(await(page.state()->reloadCurrentPage()).ok());
        QVERIFY(page.emptyText()->isVisible());
        QCOMPARE(page.emptyText()->text(), u"Aucun rayon."_s);
        QVERIFY(!page.pager()->isVisible());
    }
};

// QTEST_MAIN supplies main with the application object these widgets need; the Q_OBJECT class is
// declared in this .cpp, so its moc output is included below.
QTEST_MAIN(TestRayonsPage)
#include "tst_rayons_page.moc"
