// The article operations of the Articles page: the full article record, new
// UUIDs, picture types, the Uber products read, and duplicate and delete
// with their refusals.

#include "catalogue/inventory_articles_state.h"
#include "catalogue/inventory_records.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

// Exercises the Articles page operations on InventoryArticlesSiteTabState against a FakeBackend,
// with dialog transitions set to zero and a shown window given as the notice context. Record
// parsing, UUID generation and picture types are tested as plain functions. The duplicate, delete
// and rayon delete tests stub one endpoint and start the state's operation. Any confirmation
// dialog is answered by clicking a button found by its text. The tests then count the requests
// sent and the reloads of the article list, which init stubs with one rayon and one article.
class TestArticleEditor : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    QWidget *m_window = nullptr;
    InventoryArticlesSiteTabState *m_state = nullptr;

    int ajaxCount(const QString &endpoint) const
    {
        return int(qvtAjaxRequests(*m_server, endpoint).size());
    }

private Q_SLOTS:
    void init()
    {
        DialogRoute::transitionMs = 0;
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_window = new QWidget;
        m_window->resize(1200, 800);
        m_window->show();
        m_state = new InventoryArticlesSiteTabState(m_client, 7, this);
        m_state->setNoticeContext(m_window);
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s),
                     FakeReply::json(qvtQuotedJson("{'rayons':[{'id':1,'nom':'A'}],'articles':[{'id':5}]}")));
    }

    void cleanup()
    {
        // The state is deleted before the window it was given as its notice context, and the
        // client before the backend.
        delete m_state;
        delete m_window;
        delete m_client;
        delete m_server;
    }

    void fromGet()
    {
        // prix given as the number 8.5 becomes the text 8.5 and tva text stays text, while rayon2
        // '4' and stock '0' become ints and the uuid is trimmed.
        const InventoryArticle a = InventoryArticle::fromGet(qvtQuotedJson(
            "{'id':'5','prix':8.5,'tva':'8.5','rayon2':'4','option6':9,'stock':'0','uuid':' u-5 '}"));
        QCOMPARE(a.prix, u"8.5"_s);
        QCOMPARE(a.tva, u"8.5"_s);
        QCOMPARE(a.rayon2, 4);
        QCOMPARE(a.option6, 9);
        QCOMPARE(a.stock, 0);
        QCOMPARE(a.uuid, u"u-5"_s);
        // A blank price becomes 0.00.
        QCOMPARE(InventoryArticle::fromGet(qvtQuotedJson("{'prix':' '}")).prix, u"0.00"_s);
    }

    void uuidLayout()
    {
        // Version 4 layout: lowercase hex, a 4 opening the third group and one of 8, 9, a or b
        // opening the fourth.
        static const QRegularExpression layout(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString uuid = generateInventoryUuid();
            QVERIFY2(layout.match(uuid).hasMatch(), qPrintable(uuid));
            seen.insert(uuid);
        }
        // 200 distinct values from 200 calls means no repeats in this run.
        QCOMPARE(seen.size(), 200);
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        // The path is trimmed and the extension is matched regardless of case.
        QTest::newRow("capital png") << " /x/PHOTO.PNG " << "image/png";
        QTest::newRow("webp") << "a.webp" << "image/webp";
        QTest::newRow("gif") << "a.gif" << "image/gif";
        // HEIC has no type of its own here and is sent as image/jpeg.
        QTest::newRow("heic as jpeg") << "a.heic" << "image/jpeg";
    }

    void mimeTypes()
    {
        QFETCH(QString, path);
        QTEST(mimeTypeFromPath(path), "type");
    }

    void brandProducts()
    {
        m_server->onAjax("GET", u"ajax_uber_brand_products.php"_s, FakeReply::json(qvtQuotedJson("{'success':false}")));
        const auto refused = await(fetchUberBrandProducts(*m_client, u" b-1 "_s));
        QVERIFY(refused.error);
        // The brand uuid is trimmed before it goes into the query.
        QCOMPARE(refused.error->message, u"Chargement des produits Uber impossible."_s);
        QCOMPARE(m_server->requestsTo(u"/admin/ajax.php"_s).first().queryValue(u"brand_uuid"_s), u"b-1"_s);
        m_server->clearRequests();
        // A blank brand uuid returns an empty list without sending any request.
        const auto blank = await(fetchUberBrandProducts(*m_client, u"  "_s));
        QVERIFY(blank.ok() && blank.value->isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    void duplicateNeverAsks_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("reloads");
        // A successful duplicate reloads the article list twice; a refusal reloads nothing, yet
        // the returned task still reports ok.
        QTest::newRow("done") << qvtQuotedJson("{'success':true}") << 2;
        QTest::newRow("refused") << qvtQuotedJson("{'success':false,'message':'Limite atteinte.'}") << 0;
    }

    void duplicateNeverAsks()
    {
        QFETCH(QJsonObject, reply);
        m_server->onAjax("POST", u"ajax_article_duplicate.php"_s, FakeReply::json(reply));
        InventoryArticle a;
        a.id = 5;
        QVERIFY(await(m_state->duplicateArticle(a)).ok());
        QVERIFY(!DialogRoute::current());
        QCOMPARE(ajaxCount(u"ajax_article_duplicate.php"_s), 1);
        const FakeRequest sent = m_server->requestsTo(u"/admin/ajax.php"_s).first();
        // The form carries the article id and the entreprise 7 the state was built with.
        QCOMPARE(sent.formValue(u"id"_s), u"5"_s);
        QCOMPARE(sent.formValue(u"entreprise"_s), u"7"_s);
        QFETCH(int, reloads);
        QCOMPARE(m_server->countTo(FakeBackend::api(u"/inventory_articles.php"_s)), reloads);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("deletes");
        // Annuler sends no delete and still completes ok; Supprimer sends exactly one.
        QTest::newRow("Annuler") << "Annuler" << 0;
        QTest::newRow("Supprimer") << "Supprimer" << 1;
    }

    void deleteAsksFirst()
    {
        QFETCH(QString, button);
        m_server->onAjax("POST", u"ajax_article_delete.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        InventoryArticle a;
        a.id = 5;
        a.nom = u"Burger"_s;
        // Started now and awaited later, because it waits on the confirmation dialog that the loop
        // below answers.
        auto running = m_state->deleteArticle(a);
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        for (QPushButton *b : DialogRoute::current()->findChildren<QPushButton *>()) {
            if (b->text() == button)
                QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(await(std::move(running)).ok());
        QTEST(ajaxCount(u"ajax_article_delete.php"_s), "deletes");
    }

    void deletingTheOpenRayonReturnsToTheGrid_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("mode");
        // A successful delete of the open rayon returns the state to rayons mode; a refusal leaves
        // it in articles mode.
        QTest::newRow("deleted") << qvtQuotedJson("{'success':true}") << "rayons";
        QTest::newRow("refused") << qvtQuotedJson("{'success':false,'message':'Rayon non vide.'}") << "articles";
    }

    void deletingTheOpenRayonReturnsToTheGrid()
    {
        QFETCH(QJsonObject, reply);
        m_server->onAjax("POST", u"ajax_rayon_delete.php"_s, FakeReply::json(reply));
        QVERIFY(await(m_state->loadRayons()).ok());
        // Opening the rayon starts a load, which must finish before the delete is requested.
        m_state->openRayon(m_state->rayons.first());
        QTRY_VERIFY(!m_state->loading);
        auto running = m_state->deleteRayon(m_state->rayons.first());
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        for (QPushButton *b : DialogRoute::current()->findChildren<QPushButton *>()) {
            if (b->text() == u"Supprimer")
                QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(await(std::move(running)).ok());
        QCOMPARE(ajaxCount(u"ajax_rayon_delete.php"_s), 1);
        QTEST(m_state->mode, "mode");
        // The virtual rayon is never deleted: no confirmation, nothing sent.
        QVERIFY(await(m_state->deleteRayon(InventoryRayon::sansRayon(3))).ok());
        // The count is still one, from the confirmed delete above.
        QCOMPARE(ajaxCount(u"ajax_rayon_delete.php"_s), 1);
    }
};

QTEST_MAIN(TestArticleEditor)
#include "tst_article_editor.moc"
