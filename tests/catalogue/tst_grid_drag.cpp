// Reordering the Articles page's rayons and articles by dragging: the local
// moves, one save per drag with the back office's forms, and the failures
// that bring the stored order back.

#include "catalogue/inventory_articles_state.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lists rayon ids in display order, so tests can compare a whole order at once.
QList<qint64> dragRayonIds(const QList<InventoryRayon> &list)
{
    QList<qint64> out;
    for (const InventoryRayon &r : list)
        out << r.id;
    return out;
}

} // namespace

class TestGridDrag : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    InventoryArticlesSiteTabState *m_state = nullptr;
    // The rayons reply that init serves. A test may replace it and call loadRayons again, as
    // loneRayonSendsNothing does.
    QJsonObject m_rayonReply;
    // One reply shared by both reorder endpoints. failureBringsTheStoredOrderBack swaps it for a
    // refusal.
    QJsonObject m_saveReply;

    // Returns the back-office requests that FakeBackend recorded for one ajax endpoint name.
    QList<FakeRequest> posts(const QString &endpoint) const
    {
        return qvtAjaxRequests(*m_server, endpoint);
    }

private Q_SLOTS:
    // Entreprise 7 is passed to the state itself; the article save checks it in its form. The GET
    // handler picks its reply from the mode query value: rayons mode gets m_rayonReply, and any
    // other mode gets articles 5, 9, 7 in that order.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_state = new InventoryArticlesSiteTabState(m_client, 7, this);
        m_saveReply = qvtQuotedJson("{'success':true}");
        // Top-level rayons 1, 2 and 3, sub-rayons 11 and 12 under 1, and the virtual "Sans rayon"
        // with id 0. The rayon drag rows below are built on this tree.
        m_rayonReply = qvtQuotedJson("{'rayons':[{'id':1,'nom':'A'},{'id':2,'nom':'B'},{'id':3,'nom':'C'},"
                                     "{'id':11,'nom':'A1','parent_id':1},{'id':12,'nom':'A2','parent_id':1},"
                                     "{'id':0,'nom':'Sans rayon','is_virtual':true}]}");
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s), [this](const FakeRequest &req) {
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(m_rayonReply);
            return FakeReply::json(qvtQuotedJson("{'articles':[{'id':5},{'id':9},{'id':7}]}"));
        });
        m_server->onAjax("POST", u"ajax_rayon_reorder.php"_s, [this](const FakeRequest &) { return FakeReply::json(m_saveReply); });
        m_server->onAjax("POST", u"ajax_article_reorder_by_rayon.php"_s,
                         [this](const FakeRequest &) { return FakeReply::json(m_saveReply); });
        // Every test starts with state.rayons loaded as 1, 2, 3, 11, 12, 0.
        QVERIFY(await(m_state->loadRayons()).ok());
    }

    void cleanup()
    {
        delete m_state;
        delete m_client;
        delete m_server;
    }

    // "path" lists the cards the dragged rayon enters, in order. Moving 3 onto 1 gives 3, 1, 2,
    // and the save sends only that sibling group. Moving 12 onto 11 sends just "12,11". Moving 1
    // onto 2 and then onto itself ends at 2, 1, 3, and it still saves once. A drag across parents,
    // or onto the virtual rayon, moves nothing and sends nothing.
    void rayonDrags_data()
    {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<QList<qint64>>("path"); // cards entered in turn
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<QString>("sent"); // "" for nothing
        QTest::newRow("onto a sibling") << qint64(3) << QList<qint64>{1} << QList<qint64>{3, 1, 2, 11, 12, 0}
                                        << "3,1,2";
        QTest::newRow("parents differ") << qint64(2) << QList<qint64>{11} << QList<qint64>{1, 2, 3, 11, 12, 0} << "";
        QTest::newRow("there and back still saves") << qint64(1) << QList<qint64>{2, 1}
                                                    << QList<qint64>{2, 1, 3, 11, 12, 0} << "2,1,3";
        QTest::newRow("sub-rayons among themselves") << qint64(12) << QList<qint64>{11}
                                                     << QList<qint64>{1, 2, 3, 12, 11, 0} << "12,11";
        QTest::newRow("onto the virtual rayon") << qint64(1) << QList<qint64>{0} << QList<qint64>{1, 2, 3, 11, 12, 0} << "";
    }

    // finishRayonDrag runs three times, and the first two start before either is awaited, like the
    // end events of one gesture. At most one reorder post may result.
    void rayonDrags()
    {
        QFETCH(qint64, dragged);
        QFETCH(QList<qint64>, path);
        QFETCH(QString, sent);
        QVERIFY(m_state->startRayonDrag(dragged));
        for (qint64 target : path)
            m_state->rayonDragEnter(dragged, target);
        // The three end events of one drag: one save at most.
        auto first = m_state->finishRayonDrag();
        auto second = m_state->finishRayonDrag();
        QVERIFY(await(std::move(first)).ok());
        QVERIFY(await(std::move(second)).ok());
        QVERIFY(await(m_state->finishRayonDrag()).ok());
        QTEST(dragRayonIds(m_state->rayons), "order");
        const QList<FakeRequest> saves = posts(u"ajax_rayon_reorder.php"_s);
        QCOMPARE(saves.size(), sent.isEmpty() ? 0 : 1);
        if (!saves.isEmpty()) {
            QStringList values;
            const auto form = saves.first().form();
            // The form must hold one ids[i] key per position, indexed from 0 in display order.
            for (int i = 0; i < form.size(); ++i) {
                QCOMPARE(form[i].first, u"ids[%1]"_s.arg(i));
                values << form[i].second;
            }
            QCOMPARE(values.join(u','), sent);
        }
        // After the drag, the saving, finishing and dragging markers must all be reset.
        QVERIFY(!m_state->savingRayonOrder && !m_state->finishingRayonDrag && !m_state->draggingRayonId);
    }

    // With only one real rayon beside the virtual one, entering its own card returns false.
    // Persisting that order posts nothing.
    void loneRayonSendsNothing()
    {
        m_rayonReply = qvtQuotedJson("{'rayons':[{'id':1,'nom':'A'},{'id':0,'nom':'Sans rayon','is_virtual':true}]}");
        QVERIFY(await(m_state->loadRayons()).ok());
        QVERIFY(!m_state->rayonDragEnter(1, 1));
        QVERIFY(await(m_state->persistRayonsOrder(m_state->rayons)).ok());
        QVERIFY(posts(u"ajax_rayon_reorder.php"_s).isEmpty());
    }

    // The virtual "Sans rayon" has its articles saved under the key "0", like any real id.
    void articlesSavedUnderTheirRayon_data()
    {
        QTest::addColumn<qint64>("rayon");
        QTest::newRow("rayon 12") << qint64(12);
        QTest::newRow("Sans rayon under 0") << qint64(0);
    }

    // openRayon loads the articles without being awaited here, so QTRY waits for the three of
    // them. Dragging 7 onto 9 turns 5, 9, 7 into 5, 7, 9. groups_json must be an object with the
    // rayon id as its only key.
    void articlesSavedUnderTheirRayon()
    {
        QFETCH(qint64, rayon);
        InventoryRayon open = InventoryRayon::named(rayon, u"R"_s, 3);
        m_state->openRayon(open);
        QTRY_COMPARE(m_state->articles.size(), 3);
        QVERIFY(m_state->startArticleDrag(7));
        QVERIFY(m_state->articleDragEnter(7, 9));
        QVERIFY(await(m_state->finishArticleDrag()).ok());
        const QList<FakeRequest> saves = posts(u"ajax_article_reorder_by_rayon.php"_s);
        QCOMPARE(saves.size(), 1);
        const QJsonObject groups = QJsonDocument::fromJson(saves.first().formValue(u"groups_json"_s).toUtf8()).object();
        QCOMPARE(groups.keys(), QStringList{QString::number(rayon)});
        QCOMPARE(groups.value(QString::number(rayon)).toArray(), (QJsonArray{5, 7, 9}));
        QCOMPARE(saves.first().formValue(u"entreprise"_s), u"7"_s);
    }

    // A pending rayon save blocks starting and entering rayon drags, but an article drag can still
    // start. A pending article save blocks only article drags.
    void savingBlocksItsOwnKindOnly()
    {
        m_state->savingRayonOrder = true;
        QVERIFY(!m_state->startRayonDrag(1));
        QVERIFY(!m_state->rayonDragEnter(1, 2));
        QVERIFY(m_state->startArticleDrag(5));
        m_state->savingRayonOrder = false;
        m_state->savingArticleOrder = true;
        QVERIFY(m_state->startRayonDrag(1));
        QVERIFY(!m_state->startArticleDrag(5));
    }

    // A refusal that has no message is reported as "Impossible de sauvegarder les rayons.".
    void failureBringsTheStoredOrderBack_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused without message") << qvtQuotedJson("{'success':false}") << "Impossible de sauvegarder les rayons.";
        QTest::newRow("refused with message") << qvtQuotedJson("{'success':false,'message':'Verrouillé'}") << "Verrouillé";
    }

    // shown gathers every notice shown while the test runs. The requests are cleared after the
    // local move, so the count below holds only the reload that follows the refused save.
    void failureBringsTheStoredOrderBack()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, message);
        auto shown = qvtCollectNotices();
        m_state->setNoticeContext(this);
        m_saveReply = reply;
        QVERIFY(m_state->startRayonDrag(3));
        m_state->rayonDragEnter(3, 1);
        // The move is applied locally before anything is saved.
        QCOMPARE(dragRayonIds(m_state->rayons).first(), 3);
        m_server->clearRequests();
        QVERIFY(await(m_state->finishRayonDrag()).ok());
        // After the refusal, the state fetches the stored order again instead of keeping the local
        // move.
        QCOMPARE(dragRayonIds(m_state->rayons), (QList<qint64>{1, 2, 3, 11, 12, 0})); // reloaded
        QCOMPARE(m_server->requestsTo(FakeBackend::api(u"/inventory_articles.php"_s)).size(), 1);
        QVERIFY(!m_state->savingRayonOrder && !m_state->rayonOrderChanged);
        QCOMPARE(*shown, QStringList{message});
        // Clears the notice presenter so later tests no longer record into this test's list.
        qvtSetNoticePresenter({});
    }
};

QTEST_MAIN(TestGridDrag)
#include "tst_grid_drag.moc"
