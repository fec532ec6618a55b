// The catalogue's records, the back office's success rule, the plain text of
// list fragments, the grid read with its back-office copy, and the palette
// with the rayon editors' parent field.

#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_records.h"
#include "catalogue/mobile_api_client_catalogue.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

// Registers FakeReply as a metatype so it can be a QTest data column, as
// gridReadFallsBackToBackOffice_data does with its "first" column.
Q_DECLARE_METATYPE(FakeReply)

class TestCatalogueRecords : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    // The mobile API grid endpoint as FakeBackend::api builds it. The grid tests stub it and count
    // the requests sent to it. The back-office copy is reached through /admin/ajax.php instead.
    const QString gridPath = FakeBackend::api(u"/inventory_articles.php"_s);

private Q_SLOTS:
    // Each test function gets a new listening backend and a client pointed at it. The token "tok"
    // is what gridReadRequest expects in the Bearer header. Entreprise 7 is set before any request
    // is made.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
    }

    // Both objects are parented to the test object, but they are deleted here so that no server or
    // client from one test function outlives it into the next.
    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    // The rows cover how the rayon name is chosen. A 'nom' that is blank after trimming falls back
    // to 'name', a non-blank 'nom' wins over 'name', and with neither key the name is empty.
    // Without 'couleur' and 'border', the colour defaults to "second-bg" and the border to
    // "defaut".
    void rayonFromMap_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<QString>("border");
        QTest::newRow("blank nom takes name") << qvtQuotedJson("{'id':3,'nom':'  ','name':'Boissons'}") << "Boissons"
                                              << "second-bg" << "defaut";
        QTest::newRow("nom wins") << qvtQuotedJson("{'id':3,'nom':'Plats','name':'X','couleur':'vert-bg','border':'bleu'}")
                                  << "Plats" << "vert-bg" << "bleu";
        QTest::newRow("no name at all") << qvtQuotedJson("{'id':3}") << "" << "second-bg" << "defaut";
    }

    // Every row carries id 3, so the id is checked here rather than taken from a column.
    void rayonFromMap()
    {
        QFETCH(QJsonObject, map);
        const InventoryRayon r = InventoryRayon::fromMap(map);
        QCOMPARE(r.id, 3);
        QTEST(r.nom, "nom");
        QTEST(r.couleur, "couleur");
        QTEST(r.border, "border");
    }

    // Several values arrive as text ('12', '4', 'true') or as the number 1. The reader still has
    // to produce numbers and booleans from them. The image comes from the 'image_url' key.
    void rayonFromMapReadsEveryField()
    {
        const InventoryRayon r = InventoryRayon::fromMap(qvtQuotedJson(
            "{'id':'12','name':'Sub','image_url':'/x.png','articles_count':'4','is_virtual':1,'parent_id':3,"
            "'parent_name':'Top','has_children':'true'}"));
        QCOMPARE(r.id, 12);
        QCOMPARE(r.image, u"/x.png"_s);
        QCOMPARE(r.articles_count, 4);
        QVERIFY(r.is_virtual);
        QCOMPARE(r.parent_id, 3);
        QCOMPARE(r.parent_name, u"Top"_s);
        QVERIFY(r.has_children);
    }

    // The grid price comes only from 'prix_label'. A bare 'prix' of 12.00 still gives "0.00". A
    // missing 'stock' gives 1, and the text '0' gives 0. The third row checks that grid slots such
    // as rayon2 and option1 are left at zero.
    void articleFromGrid_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<QString>("prix");
        QTest::addColumn<qint64>("stock");
        QTest::newRow("prix without prix_label") << qvtQuotedJson("{'id':1,'prix':'12.00'}") << "0.00" << qint64(1);
        QTest::newRow("prix_label read") << qvtQuotedJson("{'id':1,'prix_label':'8.50','stock':'0'}") << "8.50"
                                         << qint64(0);
        QTest::newRow("editor slots not read")
            << qvtQuotedJson("{'prix_label':'1.00','rayon1':2,'rayon2':3,'option1':4}") << "1.00" << qint64(1);
    }

    // These defaults are checked for every row, including the row whose stock is 0. That row still
    // gets stock_mode "available" and the "disponible" label with the success class.
    void articleFromGrid()
    {
        QFETCH(QJsonObject, map);
        const InventoryArticle a = InventoryArticle::fromGrid(map);
        QTEST(a.prix, "prix");
        QTEST(a.stock, "stock");
        QCOMPARE(a.tva, u"20"_s);
        QCOMPARE(a.stock_mode, u"available"_s);
        QCOMPARE(a.stock_label, u"disponible"_s);
        QCOMPARE(a.stock_class, u"alert-success"_s);
        QCOMPARE(a.rayon2, 0);
        QCOMPARE(a.option1, 0);
    }

    // Only a JSON boolean false is a refusal. A missing key, null, true, the number 0 and the text
    // 'false' are all accepted. A refusal's message is trimmed, so ' Refusé ' becomes "Refusé".
    // With no message, the fallback passed in ("Repli") is used.
    void successRule_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("missing") << QJsonObject{} << "";
        QTest::newRow("null") << qvtQuotedJson("{'success':null}") << "";
        QTest::newRow("true") << qvtQuotedJson("{'success':true}") << "";
        QTest::newRow("zero") << qvtQuotedJson("{'success':0}") << "";
        QTest::newRow("text false") << qvtQuotedJson("{'success':'false'}") << "";
        QTest::newRow("false, message") << qvtQuotedJson("{'success':false,'message':' Refusé '}") << "Refusé";
        QTest::newRow("false, no message") << qvtQuotedJson("{'success':false}") << "Repli";
    }

    // A refusal throws QVTApiException with an empty status, which tells it apart from an HTTP
    // failure.
    void successRule()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        try {
            requireAjaxSuccess(reply, u"Repli"_s);
            QVERIFY2(error.isEmpty(), "accepted a refusal");
        } catch (const QVTApiException &e) {
            QCOMPARE(e.message, error);
            QVERIFY(e.status.isEmpty());
        }
        // Called without a fallback, a refusal that has no message reports "Erreur serveur".
        try {
            requireAjaxSuccess(qvtQuotedJson("{'success':false}"));
            QFAIL("not refused");
        } catch (const QVTApiException &e) {
            QCOMPARE(e.message, u"Erreur serveur"_s);
        }
    }

    // Each tag becomes a space, whitespace runs collapse to one space, and the ends are trimmed.
    // Only the six listed entities are decoded, in a single pass. That is why "&amp;lt;" turns
    // into "&lt;" and not "<". Named or numeric entities outside the six, such as &eacute; or
    // &#233;, stay exactly as written.
    void stripHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("tags to spaces, runs collapsed") << "  <b>Pain</b>\n\t<i>au</i>   lait " << "Pain au lait";
        QTest::newRow("six entities") << "a&nbsp;b &quot;c&quot; d&#039;e &lt;f&gt; g&amp;h" << "a b \"c\" d'e <f> g&h";
        QTest::newRow("escaped entity stays an entity") << "1 &amp;lt; 2" << "1 &lt; 2";
        QTest::newRow("other entities as written") << "caf&eacute; &#233;" << "caf&eacute; &#233;";
    }

    void stripHtml()
    {
        QFETCH(QString, html);
        QTEST(inventoryStripHtml(html), "text");
    }

    // The mode is trimmed and lowercased, so " Articles " becomes "articles". In articles mode a
    // negative rayon id (-5) is sent as "0". Rayons mode sends no rayon_id key at all, even when a
    // rayon id of 9 is given. The key order (mode, _ts, rayon_id) is part of what is checked.
    void gridReadRequest_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("rayonId");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("sentMode");
        QTest::addColumn<QString>("sentRayon");
        QTest::newRow("capitals and spaces") << " Articles " << qint64(-5)
                                             << QStringList{u"mode"_s, u"_ts"_s, u"rayon_id"_s} << "articles" << "0";
        QTest::newRow("rayons without rayon id") << "rayons" << qint64(9) << QStringList{u"mode"_s, u"_ts"_s}
                                                 << "rayons" << "";
    }

    // A single GET goes to the mobile endpoint with the Bearer token. Because the reply holds
    // data, no back-office request follows.
    void gridReadRequest()
    {
        QFETCH(QString, mode);
        QFETCH(qint64, rayonId);
        QFETCH(QStringList, keys);
        // The reply is a non-empty object, so nothing triggers the back-office copy in this test.
        m_server->on("GET", gridPath, FakeReply::json(qvtQuotedJson("{'rayons':[{'id':1}]}")));
        const auto r = await(fetchInventoryArticlesData(*m_client, mode, rayonId));
        QVERIFY(r.ok());
        QCOMPARE(r.value->value("rayons"_L1).toArray().size(), 1);
        const QList<FakeRequest> sent = m_server->requestsTo(gridPath);
        QCOMPARE(sent.size(), 1);
        QStringList sentKeys;
        // The query is read as an ordered list of key/value pairs, so the comparison below also
        // checks the order of the keys.
        for (const auto &item : sent.first().query)
            sentKeys << item.first;
        QCOMPARE(sentKeys, keys);
        QTEST(sent.first().queryValue(u"mode"_s), "sentMode");
        QTEST(sent.first().queryValue(u"rayon_id"_s), "sentRayon");
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok"));
        // /admin/ajax.php is the back-office route. Here it must never be called when the mobile
        // endpoint answers with data.
        QCOMPARE(m_server->countTo(u"/admin/ajax.php"_s), 0);
    }

    // Three first answers each send the read on to the back-office copy: an empty object, a JSON
    // array instead of an object, and HTTP 500.
    void gridReadFallsBackToBackOffice_data()
    {
        QTest::addColumn<FakeReply>("first");
        QTest::newRow("empty map") << FakeReply::json(QJsonObject{});
        QTest::newRow("a list") << FakeReply::json(QJsonArray{1, 2});
        QTest::newRow("HTTP 500") << FakeReply::json(qvtQuotedJson("{'message':'boom'}"), 500);
    }

    // The copy is served through onAjax, which is selected by the query key "f". The copy must
    // carry the same mode and rayon_id (4) as the first read, but no _ts key.
    void gridReadFallsBackToBackOffice()
    {
        QFETCH(FakeReply, first);
        m_server->on("GET", gridPath, first);
        m_server->onAjax("GET", u"ajax_articles_grid_data.php"_s,
                         FakeReply::json(qvtQuotedJson("{'articles':[{'id':5}],'from':'copy'}")));
        const auto r = await(fetchInventoryArticlesData(*m_client, u"articles"_s, 4));
        QVERIFY(r.ok());
        // The 'from' marker shows that the returned object is the back-office reply, not the
        // mobile one.
        QCOMPARE(r.value->value("from"_L1).toString(), u"copy"_s);
        const QList<FakeRequest> copy = m_server->requestsTo(u"/admin/ajax.php"_s);
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy.first().queryValue(u"f"_s), u"ajax_articles_grid_data.php"_s);
        QCOMPARE(copy.first().queryValue(u"mode"_s), u"articles"_s);
        QCOMPARE(copy.first().queryValue(u"rayon_id"_s), u"4"_s);
        QVERIFY(copy.first().queryValue(u"_ts"_s).isEmpty());
    }

    // When the copy refuses and gives no message, the reported error falls back to "Erreur
    // inventaire.".
    void gridReadCopyRefusal_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no message") << qvtQuotedJson("{'success':false}") << "Erreur inventaire.";
        QTest::newRow("message") << qvtQuotedJson("{'success':false,'message':'Interdit'}") << "Interdit";
    }

    // The mobile endpoint answers with an empty object to force the copy. Rayons mode is used with
    // the default rayon id.
    void gridReadCopyRefusal()
    {
        QFETCH(QJsonObject, reply);
        m_server->on("GET", gridPath, FakeReply::json(QJsonObject{}));
        m_server->onAjax("GET", u"ajax_articles_grid_data.php"_s, FakeReply::json(reply));
        const auto r = await(fetchInventoryArticlesData(*m_client, u"rayons"_s));
        QVERIFY(r.error);
        QTEST(r.error->message, "message");
    }

    // An unknown mode is rejected before anything is sent, with an error that has an empty status.
    // The backend records no request.
    void gridReadRefusesUnknownMode()
    {
        const auto r = await(fetchInventoryArticlesData(*m_client, u"foo"_s));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, u"Mode inventaire invalide."_s);
        QVERIFY(r.error->status.isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    // The "fn" column picks the function under test. "css" takes a trimmed, case-insensitive "-bg"
    // class name, and a bare word or "second-bg" gives the grey 9CA3AF. "var" takes a border name
    // with or without the "-border" suffix, in any case, and a "-bg" class name falls back to a
    // color. The "ui" rows show that the dark interface replaces defaut, second and unlisted names
    // with white at alpha 255, 179 and 20.
    void colours_data()
    {
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QColor>("colour");
        // This is text colour 1F304F at alpha 20, the same value that tones() expects from
        // inventoryCardBorder(false).
        const QColor fallback = QColor::fromRgb(0x1F, 0x30, 0x4F, 20);
        QTest::newRow("class in capitals") << "css" << " VERT-BG " << QColor(0x58, 0xD1, 0x41);
        QTest::newRow("bare word is no class") << "css" << "vert" << QColor(0x9C, 0xA3, 0xAF);
        QTest::newRow("second-bg default") << "css" << "second-bg" << QColor(0x9C, 0xA3, 0xAF);
        QTest::newRow("border name") << "var" << "vert-border" << QColor(0x58, 0xD1, 0x41);
        QTest::newRow("border capitalised") << "var" << "Vert" << QColor(0x58, 0xD1, 0x41);
        QTest::newRow("class is no border") << "var" << "vert-bg" << fallback;
        QTest::newRow("second border") << "var" << "second" << QColor::fromRgb(0x1F, 0x30, 0x4F, 179);
        QTest::newRow("dark ui defaut") << "uiDark" << "defaut" << QColor(Qt::white);
        QTest::newRow("dark ui second") << "uiDark" << "second" << QColor::fromRgb(255, 255, 255, 179);
        QTest::newRow("dark ui unlisted") << "uiDark" << "mauve" << QColor::fromRgb(255, 255, 255, 20);
        QTest::newRow("light ui unlisted") << "uiLight" << "mauve" << fallback;
        QTest::newRow("light ui listed") << "uiLight" << "rose" << QColor(0xE8, 0x54, 0x8A);
    }

    void colours()
    {
        QFETCH(QString, fn);
        QFETCH(QString, input);
        QFETCH(QColor, colour);
        // Any fn value other than "css" or "var" goes to the UI variant, which is dark only for
        // "uiDark".
        const QColor got = fn == u"css"   ? inventoryColorFromCss(input)
                           : fn == u"var" ? inventoryVarColor(input)
                                          : inventoryVarColorForUi(input, fn == u"uiDark");
        // Comparing rgba() rather than the QColor objects also checks alpha, and it ignores how
        // each colour was specified.
        QCOMPARE(got.rgba(), colour.rgba());
    }

    // Colours for the light and dark interface. rayonColorLabel trims its input and drops a "-bg"
    // suffix in any case, so " Orange-BG" gives "Orange". Both "second-bg" and a null string give
    // "Défaut".
    void tones()
    {
        QCOMPARE(inventoryTextPrimary(false).rgba(), QColor(0x1F, 0x30, 0x4F).rgba());
        QCOMPARE(inventoryTextMuted(true).rgba(), QColor::fromRgb(255, 255, 255, 179).rgba());
        QCOMPARE(inventoryCardBorder(false).rgba(), QColor::fromRgb(0x1F, 0x30, 0x4F, 20).rgba());
        QCOMPARE(inventoryCardBg(false).rgba(), QColor(0xF2, 0xF9, 0xFF).rgba());
        QCOMPARE(inventoryCardBg(true).rgba(), QColor(0x0A, 0x11, 0x1E).rgba());
        QCOMPARE(rayonColorLabel(u" Orange-BG"_s), u"Orange"_s);
        QCOMPARE(rayonColorLabel(u"second-bg"_s), u"Défaut"_s);
        QCOMPARE(rayonColorLabel(QString()), u"Défaut"_s);
    }

    // A starting value of "second-bg" marks no swatch (-1), while an empty current value marks
    // swatch 0. The width 9 * 30 + 64 = 334 fits nine 30-pixel swatches with eight 8-pixel gaps
    // (64), which the gap check below confirms. Clicking the third swatch reports "orange-bg"
    // through the callback.
    void colourPicker()
    {
        QString picked = u"none"_s;
        InventoryColorPicker picker([&picked](const QString &c) { picked = c; }, u"second-bg"_s);
        picker.resize(9 * 30 + 64, 30);
        QCOMPARE(picker.markedIndex(), -1);
        picker.setCurrent(QString());
        QCOMPARE(picker.markedIndex(), 0);
        const QList<QRectF> rects = picker.swatchRects();
        QCOMPARE(rects.size(), 9);
        QCOMPARE(rects[1].left() - rects[0].right(), 8.0);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, rects[2].center().toPoint());
        QCOMPARE(picked, u"orange-bg"_s);
    }

    // The first choice is always id 0, "Rayon principal". After it come the other top-level
    // rayons, though a rayon with children is offered only the main choice. A parent id missing
    // from the list is appended last as "Rayon #<id>", for example "Rayon #42".
    void parentChoices_data()
    {
        QTest::addColumn<qint64>("rayonId");
        QTest::addColumn<bool>("hasChildren");
        QTest::addColumn<qint64>("parentId");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("last");
        QTest::newRow("top-level others only") << qint64(2) << false << qint64(0) << QList<qint64>{0, 1, 3} << "Trois";
        QTest::newRow("has children: main only") << qint64(2) << true << qint64(0) << QList<qint64>{0}
                                                 << "Rayon principal";
        QTest::newRow("unknown parent last") << qint64(5) << false << qint64(42) << QList<qint64>{0, 1, 2, 3, 42}
                                             << "Rayon #42";
    }

    // The list deliberately holds a sub-rayon (11, whose parent is 1), the virtual sansRayon(0)
    // and a negative id (-4). None of them is ever offered. For rayon 2 that leaves 0, 1 and 3.
    // For rayon 5, which is not in the list, 2 is kept and 42 is added.
    void parentChoices()
    {
        QFETCH(qint64, rayonId);
        QFETCH(bool, hasChildren);
        QFETCH(qint64, parentId);
        QFETCH(QList<qint64>, ids);
        QList<InventoryRayon> rayons{InventoryRayon::named(1, u"Un"_s, 0), InventoryRayon::named(2, u"Deux"_s, 0),
                                     InventoryRayon::named(11, u"Sous"_s, 0), InventoryRayon::named(3, u"Trois"_s, 0),
                                     InventoryRayon::sansRayon(0)};
        rayons[2].parent_id = 1;
        rayons.append(InventoryRayon::named(-4, u"Négatif"_s, 0));
        const auto choices = inventoryRayonParentChoices(rayonId, hasChildren, parentId, rayons);
        QList<qint64> got;
        for (const auto &c : choices)
            got << c.first;
        QCOMPARE(got, ids);
        QTEST(choices.last().second, "last");
        QCOMPARE(choices.first().second, u"Rayon principal"_s);
    }

    // With children, the choices are only the main one plus the unknown parent 42. Two choices are
    // enough to show a chevron. With parent 0 there is one choice, so the field shows no chevron
    // and has no tap action.
    void parentFieldShowsAndPicks()
    {
        InventoryRayonParentField::Props props;
        props.rayonId = 5;
        props.parentId = 42;
        props.hasChildren = true;
        InventoryRayonParentField lone(props);
        QCOMPARE(lone.shownLabel(), u"Rayon #42"_s);
        QVERIFY(lone.showsChevron()); // the unknown parent is a second choice
        props.parentId = 0;
        lone.setProps(props);
        QVERIFY(!lone.showsChevron());
        QVERIFY(!lone.hasTapAction());
        QCOMPARE(lone.shownLabel(), u"Rayon principal"_s);
    }

    // A name that is blank after trimming is refused. Two rayons may swap only if they are
    // distinct and share a parent. The ids to save leave out virtual rayons, and a single real
    // rayon gives an empty list. For {sub, sansRayon(3), top}, the order sent is {2, 1}. The
    // virtual rayon cannot be deleted.
    void rayonRules()
    {
        QCOMPARE(inventoryRayonNameError(u"  "_s), u"Le nom du rayon est obligatoire."_s);
        QVERIFY(inventoryRayonNameError(u"Plats"_s).isEmpty());
        InventoryRayon top = InventoryRayon::named(1, u"A"_s, 0);
        InventoryRayon sub = InventoryRayon::named(2, u"B"_s, 0);
        sub.parent_id = 9;
        QVERIFY(!inventoryRayonsMayReorder(top, sub));
        sub.parent_id = 0;
        QVERIFY(inventoryRayonsMayReorder(top, sub));
        QVERIFY(!inventoryRayonsMayReorder(top, top));
        QCOMPARE(inventoryRayonOrderIds({top, InventoryRayon::sansRayon(3)}), QList<qint64>{});
        QCOMPARE(inventoryRayonOrderIds({sub, InventoryRayon::sansRayon(3), top}), (QList<qint64>{2, 1}));
        QVERIFY(!inventoryRayonDeletable(InventoryRayon::sansRayon(0)));
        QVERIFY(inventoryRayonDeletable(top));
    }
};

// QTEST_MAIN builds the application object and runs each private slot in turn. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCatalogueRecords)
#include "tst_catalogue_records.moc"
