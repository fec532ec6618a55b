// The article editor: opening a new or an existing article over a loopback
// backend, its fields and slots, the save form, refusals, the marketplace
// links while they load or after their listing failed, the photo pick and
// preview, and the article cards' controls on the Articles page.

#include "catalogue/inventory_article_editor.h"
#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_option_editors.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue_fixture.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/wait_latch.h"
#include "fake_backend.h"
#include "frame/photo_capture.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/image_picker.h"
#include "paint_checks.h"
#include "picture_files.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Collects the form field names in the order the request sent them, keeping duplicates. The tests
// use it to check the exact key order of a save, and whether optional fields such as
// preparation_zone_ids were sent at all.
QStringList articleFormKeys(const FakeRequest &request)
{
    QStringList keys;
    for (const auto &item : request.form())
        keys << item.first;
    return keys;
}

// Fills a w by h RGB32 image with red and encodes it as PNG bytes in memory. The photo tests
// decode the base64 the editor produced and compare it with these exact bytes, so any re-encoding
// by the editor would fail the comparison.
QByteArray articleFormPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Drives the article editor against a loopback FakeBackend. init builds a fresh server, client,
// window and tab state before each test, and cleanup closes every dialog route and deletes them
// afterwards, so no reply handler, route or picker carries over from one test to the next.
class TestArticleEditorForm : public QObject
{
    Q_OBJECT

private:
    // Owned by this object through its QObject parent, and also deleted explicitly in cleanup,
    // last of the four.
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    QWidget *m_window = nullptr;
    InventoryArticlesSiteTabState *m_state = nullptr;
    // Read by the settings handler each time a request arrives, because the lambda captures this
    // rather than a copy of the array.
    QJsonArray m_zones;
    // Receives the text of every notice shown during a test, in order. failedOpeningShowsANotice
    // compares it whole, so an extra notice fails that test.
    std::shared_ptr<QStringList> m_notices;

    // Filters the server's recorded requests down to one ajax endpoint. Tests count the result to
    // prove that a request was sent, or that nothing was sent.
    QList<FakeRequest> ajaxTo(const QString &endpoint) const
    {
        return qvtAjaxRequests(*m_server, endpoint);
    }

    // Returns the editor only once the current route reports that it is opened, and null while
    // there is no route. QTRY_VERIFY polls it until the opening transition is done.
    static InventoryArticleEditor *openedEditor()
    {
        DialogRoute *route = DialogRoute::current();
        return route && route->isOpened() ? route->findChild<InventoryArticleEditor *>() : nullptr;
    }

    // Matches the exact button caption and returns the first match in findChildren order, or null
    // if no button has that text.
    static QPushButton *button(QWidget *in, const QString &text)
    {
        for (QPushButton *b : in->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // Gives the editor two option groups (40 Sauces, 41 Cuissons) and, unless zones is false, two
    // preparation zones. It passes the state's rayons as they are, including the virtual one added
    // in init. zonesField shows that with zones false the editor builds no zone field at all.
    InventoryArticleEditorSetup setup(bool zones = true) const
    {
        InventoryArticleEditorSetup s;
        s.groups = {InventoryOptionGroup{40, u"Sauces"_s}, InventoryOptionGroup{41, u"Cuissons"_s}};
        if (zones)
            s.zones = {PreparationZone{1, u"Grill"_s}, PreparationZone{2, u"Bar"_s}};
        s.rayons = m_state->rayons;
        return s;
    }

    // Replaces the coroutine the state awaits for the brand list that feeds the marketplace links.
    // Tests that never call this run with the state's own provider.
    void useBrands(std::function<QCoro::Task<QList<InventoryBrand>>()> provider)
    {
        m_state->brandsProvider = std::move(provider);
    }

private Q_SLOTS:
    void init()
    {
        // Zero transition time lets routes open and close without animation, so the QTRY checks on
        // routes settle quickly.
        DialogRoute::transitionMs = 0;
        m_server = new FakeBackend(this);
        // The server must be listening before baseUrl is taken for the client.
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_window = new QWidget;
        m_window->resize(1200, 800);
        m_window->show();
        // Company 7: the article read and the save form are both checked for entreprise=7.
        m_state = new InventoryArticlesSiteTabState(m_client, 7, this);
        m_state->setNoticeContext(m_window);
        // Rayons 3 and 7 are real and 4 is the sans-rayon entry; the virtual rayon 99 is appended
        // next. slotsKeepOneOfEach shows that the editor offers only 0, 3 and 7.
        m_state->rayons = {InventoryRayon::named(3, u"Plats"_s, 2), InventoryRayon::named(7, u"Desserts"_s, 1),
                           InventoryRayon::sansRayon(4)};
        InventoryRayon virtualRayon = InventoryRayon::named(99, u"Promos"_s, 1);
        virtualRayon.is_virtual = true;
        m_state->rayons.append(virtualRayon);
        m_zones = QJsonArray{QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Grill"_s}},
                             QJsonObject{{u"id"_s, 2}, {u"name"_s, u"Bar"_s}}};
        m_server->on("GET", FakeBackend::api(u"/settings.php"_s),
                     [this](const FakeRequest &) { return FakeReply::json(QJsonObject{{u"zones"_s, m_zones}}); });
        // Default replies for the groups read, the save and the articles listing. Tests that need
        // another reply register their own for the same endpoint.
        m_server->onAjax("GET", u"ajax_option_groups_values.php"_s,
                         FakeReply::json(qvtQuotedJson("{'groups':[{'id':40,'nom':'Sauces'},{'id':41,'nom':'Cuissons'}]}")));
        m_server->onAjax("POST", u"ajax_article_save.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s),
                     FakeReply::json(qvtQuotedJson("{'rayons':[{'id':3,'nom':'Plats'}],'articles':[]}")));
        m_notices = qvtCollectNotices();
    }

    void cleanup()
    {
        // Clears the notice presenter and the picker. photoPick and photoPickFromTheDesktopPicker
        // install pickers that live on their own stack, so the global must not keep pointing at
        // them once the test returns.
        qvtSetNoticePresenter({});
        qvtSetImagePicker(nullptr);
        // Pops one route at a time and waits until it is no longer current before the loop reads
        // the next one, so the same route is never popped twice.
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QTRY_VERIFY(DialogRoute::current() != route);
        }
        // The state is deleted before the client it was built on, and before the window it used as
        // its notice context. The server goes last.
        delete m_state;
        delete m_window;
        delete m_client;
        delete m_server;
    }

    // ---- opening ----------------------------------------------------------------------

    void newArticleStartsInTheOpenRayon_data()
    {
        QTest::addColumn<qint64>("openRayon");
        QTest::addColumn<QString>("rayon1");
        // Opening from inside rayon 7 should put the new article in rayon 7; opening at the top
        // level should send rayon1 empty.
        QTest::newRow("inside rayon 7") << qint64(7) << "7";
        QTest::newRow("top level") << qint64(0) << "";
    }

    void newArticleStartsInTheOpenRayon()
    {
        QFETCH(qint64, openRayon);
        m_state->selectedRayonId = openRayon;
        // This first task stays pending until the editor closes, and is awaited after the save at
        // the end of the test.
        auto running = m_state->openEditor();
        // A second tap while the first editor opens opens nothing more.
        QVERIFY(await(m_state->openEditor()).ok());
        QTRY_VERIFY(openedEditor());
        InventoryArticleEditor *editor = openedEditor();
        QVERIFY(button(editor, u"Ajouter"_s));
        QCOMPARE(ajaxTo(u"ajax_option_groups_values.php"_s).size(), 1);
        // Rayon 7 is named Desserts in init, which is why a non-zero openRayon expects that name.
        QCOMPARE(editor->rayonSlotText(0), openRayon ? u"Desserts"_s : u"Aucun rayon"_s);
        QCOMPARE(editor->selectedZones(), (QList<qint64>{1})); // the first zone
        QCOMPARE(editor->priceField()->text(), u"0.00"_s);
        QCOMPARE(editor->vat(), u"20"_s);
        // Waits for the links to stop loading before saving, because a save made while the brands
        // load waits for them (see linksReadWithTheArticleAreNotLost).
        QTRY_VERIFY(!editor->links()->loading); // no brands: the links show their error
        editor->nameField()->setText(u"Tarte"_s);
        QTest::mouseClick(button(editor, u"Ajouter"_s), Qt::LeftButton);
        // Clicking Ajouter saves and closes the editor, which completes the task started by the
        // first openEditor call.
        QVERIFY(await(std::move(running)).ok());
        QVERIFY(!DialogRoute::current());
        QVERIFY(ajaxTo(u"ajax_article_get.php"_s).isEmpty());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_article_save.php"_s);
        QCOMPARE(sent.size(), 1);
        // A new article sends an empty id and an empty couleur, and never reads through
        // ajax_article_get.
        QCOMPARE(sent.first().formValue(u"id"_s), QString());
        QCOMPARE(sent.first().formValue(u"couleur"_s), QString());
        QTEST(sent.first().formValue(u"rayon1"_s), "rayon1");
        QCOMPARE(sent.first().formValue(u"preparation_zone_ids"_s), u"[1]"_s);
        QCOMPARE(sent.first().formValue(u"virtual_links_json"_s), u"[]"_s);
        // Version 4 UUID: the third group starts with 4, and the fourth group starts with one of
        // 8, 9, a or b.
        static const QRegularExpression v4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QVERIFY(v4.match(sent.first().formValue(u"uuid"_s)).hasMatch());
        // Saved: the page reloads what it shows.
        QVERIFY(m_server->countTo(FakeBackend::api(u"/inventory_articles.php"_s)) > 0);
    }

    void existingArticleFullSaveForm()
    {
        // This reply tests how the editor reads the article. The uuid and description carry
        // padding, the tva is a string, one zone id is a string, and the first link names a
        // product its brand no longer lists. The links array also ends with the bare string 'x',
        // which is not an object.
        m_server->onAjax("GET", u"ajax_article_get.php"_s,
                         FakeReply::json(qvtQuotedJson(
                             "{'success':true,'article':{'id':5,'uuid':' art-5 ','nom':'Burger & frites',"
                             "'description':' A+B=C ','prix':12.5,'tva':'8.5',"
                             "'image':'https://cdn.test/shared_restaurants/images/product.png','stock':0,"
                             "'stock_mode':'indefinite','couleur':'rouge','rayon1':99,'rayon2':3,'option1':40,"
                             "'option2':41,'preparation_zone_ids':[2,'1']},"
                             "'links':[{'brand_uuid':'u-1','product_id':'gone-1','product_nom':'Ancien burger'},"
                             "{'brand_uuid':'u-2','product_id':'p-2','product_nom':'Pizza'},'x']}")));
        // Brand u-1 lists p-1 plus an entry with an empty id; every other brand lists only p-2.
        m_server->onAjax("GET", u"ajax_uber_brand_products.php"_s, [](const FakeRequest &req) {
            if (req.queryValue(u"brand_uuid"_s) == u"u-1")
                return FakeReply::json(qvtQuotedJson("{'products':[{'id':'p-1','nom':'Burger'},{'id':'','nom':'x'}]}"));
            return FakeReply::json(qvtQuotedJson("{'products':[{'id':'p-2','nom':'Pizza'}]}"));
        });
        useBrands([]() -> QCoro::Task<QList<InventoryBrand>> {
            co_return QList<InventoryBrand>{{u"u-1"_s, u"Burger Club"_s, u"uber"_s},
                                            {u"d-1"_s, u"Livraison"_s, u"deliveroo"_s},
                                            {u"u-2"_s, u"Pizza Club"_s, u" Uber "_s}};
        });
        // The card carries only an id and a name; the editor takes every field from the
        // ajax_article_get reply.
        InventoryArticle card;
        card.id = 5;
        card.nom = u"Burger"_s;
        auto running = m_state->openEditor(card);
        QTRY_VERIFY(openedEditor());
        InventoryArticleEditor *editor = openedEditor();
        QVERIFY(button(editor, u"Modifier"_s));
        const QList<FakeRequest> read = ajaxTo(u"ajax_article_get.php"_s);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().queryValue(u"id"_s), u"5"_s);
        QCOMPARE(read.first().queryValue(u"entreprise"_s), u"7"_s);
        QCOMPARE(editor->availability(), u"indefinite"_s);
        QCOMPARE(editor->findChild<InventoryModalSelectField *>(u"inventory-article-availability"_s)->shownText(),
                 u"Indisponible (duree indeterminee)"_s);
        QCOMPARE(editor->findChild<InventoryModalSelectField *>(u"inventory-article-vat"_s)->shownText(), u"8.5%"_s);
        // The virtual rayon is not offered, yet the slot keeps it.
        QCOMPARE(editor->rayonSlotText(0), u"Aucun rayon"_s);
        // The virtual rayon 99 is shown as Aucun rayon but stays in the slot, and is sent back as
        // rayon1=99.
        QCOMPARE(editor->rayonSlot(0), 99);
        // Zone ids keep their order from the reply, with the string '1' read as 1.
        QCOMPARE(editor->selectedZones(), (QList<qint64>{2, 1}));
        // The product.png under shared_restaurants/images counts as the default picture, so no
        // preview widget is built (see preview).
        QVERIFY(!editor->findChild<QWidget *>(u"inventory-article-preview"_s)); // the default picture: empty tile
        QTRY_VERIFY(!editor->links()->loading);
        QCOMPARE(editor->links()->brands.size(), 2);
        // A product the brand no longer lists still shows, with its stored name.
        QCOMPARE(editor->linkText(u"u-1"_s), u"Ancien burger"_s);
        // Brand u-1 offers three choices, and the shown text stays the stored name "Ancien
        // burger", not the listing's "Burger".
        QCOMPARE(editor->linkChoices(u"u-1"_s).size(), 3);
        QCOMPARE(editor->linkText(u"u-2"_s), u"Pizza"_s);
        // Choosing an empty product id clears the link for u-2, so only the u-1 link is sent in
        // virtual_links_json.
        editor->links()->choose(u"u-2"_s, QString()); // "Aucun article"
        QCOMPARE(editor->linkText(u"u-2"_s), u"Aucun article"_s);
        QTest::mouseClick(button(editor, u"Modifier"_s), Qt::LeftButton);
        QVERIFY(await(std::move(running)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_article_save.php"_s);
        QCOMPARE(sent.size(), 1);
        const FakeRequest &form = sent.first();
        // The exact key order of the save form. Empty slots rayon3 and option3 to option6 are
        // still sent as keys, and entreprise comes last.
        QCOMPARE(articleFormKeys(form),
                 (QStringList{u"id"_s, u"uuid"_s, u"nom"_s, u"description"_s, u"prix"_s, u"tva"_s, u"image"_s,
                              u"rayon1"_s, u"rayon2"_s, u"rayon3"_s, u"option1"_s, u"option2"_s, u"option3"_s,
                              u"option4"_s, u"option5"_s, u"option6"_s, u"couleur"_s, u"preparation_zone_ids"_s,
                              u"article_dispo_mode"_s, u"virtual_links_json"_s, u"entreprise"_s}));
        QCOMPARE(form.formValue(u"id"_s), u"5"_s);
        // The uuid and description are trimmed on the way in, so " art-5 " is sent as "art-5" and
        // " A+B=C " as "A+B=C".
        QCOMPARE(form.formValue(u"uuid"_s), u"art-5"_s);
        QCOMPARE(form.formValue(u"nom"_s), u"Burger & frites"_s);
        QCOMPARE(form.formValue(u"description"_s), u"A+B=C"_s);
        // The numeric prix 12.5 is sent as "12.5", and the string tva '8.5' as "8.5".
        QCOMPARE(form.formValue(u"prix"_s), u"12.5"_s);
        QCOMPARE(form.formValue(u"tva"_s), u"8.5"_s);
        QCOMPARE(form.formValue(u"image"_s), u"https://cdn.test/shared_restaurants/images/product.png"_s);
        QCOMPARE(form.formValue(u"rayon1"_s), u"99"_s);
        QCOMPARE(form.formValue(u"rayon2"_s), u"3"_s);
        QCOMPARE(form.formValue(u"rayon3"_s), QString());
        QCOMPARE(form.formValue(u"option2"_s), u"41"_s);
        QCOMPARE(form.formValue(u"option3"_s), QString());
        QCOMPARE(form.formValue(u"couleur"_s), u"rouge"_s);
        QCOMPARE(form.formValue(u"preparation_zone_ids"_s), u"[2,1]"_s);
        QCOMPARE(form.formValue(u"article_dispo_mode"_s), u"indefinite"_s);
        QCOMPARE(form.formValue(u"entreprise"_s), u"7"_s);
        QCOMPARE(QJsonDocument::fromJson(form.formValue(u"virtual_links_json"_s).toUtf8()).array(),
                 (QJsonArray{QJsonObject{{u"brand_uuid"_s, u"u-1"_s}, {u"product_id"_s, u"gone-1"_s},
                                         {u"product_nom"_s, u"Ancien burger"_s}}}));
    }

    void failedOpeningShowsANotice_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        // Two failure shapes: a success:false body sent with status 200 from the article read, and
        // a status 500 from the groups read. Either way the message becomes the only notice.
        QTest::newRow("refused read") << "ajax_article_get.php"
                                      << qvtQuotedJson("{'success':false,'message':'Article introuvable.'}") << 200
                                      << "Article introuvable.";
        QTest::newRow("groups read fails") << "ajax_option_groups_values.php"
                                           << qvtQuotedJson("{'ok':false,'message':'Base indisponible.'}") << 500
                                           << "Base indisponible.";
    }

    void failedOpeningShowsANotice()
    {
        QFETCH(QString, failing);
        QFETCH(QJsonObject, reply);
        QFETCH(int, status);
        // A minimal article reply, so that the groups-failure row gets past the read. In the first
        // row the failing registration on the next line replaces it.
        m_server->onAjax("GET", u"ajax_article_get.php"_s, FakeReply::json(qvtQuotedJson("{'article':{'id':5}}")));
        m_server->onAjax("GET", failing, FakeReply::json(reply, status));
        InventoryArticle card;
        card.id = 5;
        // openEditor still resolves ok when opening fails; what the test checks is that no route
        // is left and exactly one notice was shown.
        QVERIFY(await(m_state->openEditor(card)).ok());
        QVERIFY(!DialogRoute::current());
        QFETCH(QString, notice);
        QCOMPARE(*m_notices, QStringList{notice});
    }

    // ---- fields ------------------------------------------------------------------------

    void priceTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Typed characters are filtered one by one. For "abc12,5x99", the letters are dropped, the
        // comma becomes a dot, the first 9 fills the second decimal, and the last 9 would be a
        // third decimal, so the field ends as "12.59".
        QTest::newRow("comma") << "12,5" << "12.5";
        QTest::newRow("second dot refused") << "1.2.3" << "1.23";
        QTest::newRow("seventh character refused") << "1234567" << "123456";
        QTest::newRow("letters never appear") << "a1b2" << "12";
        QTest::newRow("third decimal refused") << "abc12,5x99" << "12.59";
    }

    void priceTyping()
    {
        QFETCH(QString, typed);
        InventoryArticleEditor editor(m_state, setup());
        editor.show();
        QLineEdit *price = editor.priceField();
        price->setFocus();
        // Select-all then Backspace empties the field first; a new editor starts at "0.00", as
        // newArticleStartsInTheOpenRayon shows.
        QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(price, Qt::Key_Backspace);
        QTest::keyClicks(price, typed);
        QTEST(price->text(), "shown");
    }

    // The form is light in both themes: selected text stays readable on it.
    void selectedTextReadableInTheDarkTheme()
    {
        // The theme is applied before the editor is built.
        qvtApplyTheme(ThemeMode::Dark);
        InventoryArticleEditor editor(m_state, setup());
        editor.show();
        QList<QWidget *> fields{editor.nameField(), editor.priceField(), editor.descriptionField()};
        for (QWidget *field : fields) {
            // Processes pending events so that palette changes from the theme reach the field
            // before it is read.
            QCoreApplication::processEvents();
            const QColor highlight = field->palette().color(QPalette::Highlight);
            const QColor fill = KitColor::paleFill;
            // Blends a possibly translucent highlight over paleFill by its alpha. For example,
            // alpha 0.5 gives the midpoint of each channel. The text must reach a contrast of at
            // least 4.5 against that blend.
            const qreal a = highlight.alphaF();
            const QColor under = QColor::fromRgbF(highlight.redF() * a + fill.redF() * (1 - a),
                                                  highlight.greenF() * a + fill.greenF() * (1 - a),
                                                  highlight.blueF() * a + fill.blueF() * (1 - a));
            const QColor text = field->palette().color(QPalette::HighlightedText);
            QVERIFY2(qvtContrast(text, under) >= 4.5,
                     qPrintable(field->objectName() + u": %1 on %2"_s.arg(text.name(), under.name())));
        }
    }

    void slotsKeepOneOfEach()
    {
        InventoryArticleEditor editor(m_state, setup());
        // Rayon 3 in slot 0, then rayon 3 in slot 1: the rayon moves to slot 1 and slot 0 goes
        // back to 0.
        editor.chooseRayon(0, 3);
        editor.chooseRayon(1, 3); // the same rayon in slot 2: slot 1 goes back to none
        QCOMPARE(editor.rayonSlot(0), 0);
        QCOMPARE(editor.rayonSlot(1), 3);
        QCOMPARE(editor.rayonSlotText(0), u"Aucun rayon"_s);
        editor.chooseRayon(2, 7);
        // Clearing slot 1 leaves rayon 7 in slot 2, where it was put just before.
        editor.chooseRayon(1, 0); // "Aucun rayon" resets only its slot
        QCOMPARE(editor.rayonSlot(2), 7);
        editor.chooseOption(0, 40);
        editor.chooseOption(1, 41);
        // Options follow the same rule across six slots: option 40 moves from slot 0 to slot 5,
        // and its caption follows it.
        editor.chooseOption(5, 40);
        QCOMPARE(editor.optionSlot(0), 0);
        QCOMPARE(editor.optionSlot(1), 41);
        QCOMPARE(editor.optionSlot(5), 40);
        QCOMPARE(editor.optionSlotText(5), u"Sauces"_s);
        // Only real rayons are offered, after "Aucun rayon".
        QList<qint64> offered;
        for (const auto &c : editor.rayonChoices())
            offered << c.first;
        // The sans-rayon entry 4 and the virtual rayon 99 from init are not offered; only 0 and
        // the real rayons 3 and 7 are.
        QCOMPARE(offered, (QList<qint64>{0, 3, 7}));
    }

    void zonesField_data()
    {
        QTest::addColumn<bool>("zones");
        QTest::addColumn<QList<qint64>>("toggles");
        QTest::addColumn<QString>("sent"); // "-": no field
        QTest::newRow("no zones: no field") << false << QList<qint64>{} << "-";
        // Starting from zone 1: toggling 1 sends "[]". Toggling 1, 2, 1 removes 1, adds 2, then
        // adds 1 again, so "[2,1]" follows the order in which zones were ticked.
        QTest::newRow("none ticked") << true << QList<qint64>{1} << "[]";
        QTest::newRow("set order") << true << QList<qint64>{1, 2, 1} << "[2,1]";
    }

    void zonesField()
    {
        QFETCH(bool, zones);
        QFETCH(QList<qint64>, toggles);
        InventoryArticleEditorSetup s = setup(zones);
        if (zones)
            s.selectedZones = {1};
        InventoryArticleEditor editor(m_state, s);
        // The zone field exists only when the setup has zones; without it the form has no
        // preparation_zone_ids key.
        QCOMPARE(editor.findChild<QWidget *>(u"inventory-article-zones"_s) != nullptr, zones);
        for (qint64 id : toggles)
            editor.toggleZone(id);
        editor.nameField()->setText(u"Soupe"_s);
        // save() is awaited directly on an editor with no route, so only the form sent matters
        // here.
        QVERIFY(await(editor.save()).ok());
        const QList<FakeRequest> requests = ajaxTo(u"ajax_article_save.php"_s);
        QCOMPARE(requests.size(), 1);
        QFETCH(QString, sent);
        const bool hasField = articleFormKeys(requests.first()).contains(u"preparation_zone_ids"_s);
        QCOMPARE(hasField, sent != u"-");
        if (hasField)
            QCOMPARE(requests.first().formValue(u"preparation_zone_ids"_s), sent);
    }

    void refusedSaveKeepsTheSheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        // A blank name or price, even only spaces, is refused before any request, hence 0
        // requests. A server refusal shows its message, or "Erreur serveur" when the reply has
        // none.
        QTest::newRow("blank name") << "   " << "2" << QJsonObject{} << "Le nom de l’article est obligatoire." << 0;
        QTest::newRow("blank price") << "Tarte" << " " << QJsonObject{} << "Le prix de l’article est obligatoire." << 0;
        QTest::newRow("refused with message")
            << "Tarte" << "2" << qvtQuotedJson("{'success':false,'message':'Nom déjà utilisé.'}") << "Nom déjà utilisé."
            << 1;
        QTest::newRow("refused without message")
            << "Tarte" << "2" << qvtQuotedJson("{'success':false}") << "Erreur serveur" << 1;
    }

    void refusedSaveKeepsTheSheet()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QJsonObject, reply);
        // Replaces the default save reply. The rows refused locally never reach it.
        m_server->onAjax("POST", u"ajax_article_save.php"_s, FakeReply::json(reply));
        auto running = m_state->openEditor();
        QTRY_VERIFY(openedEditor());
        InventoryArticleEditor *editor = openedEditor();
        editor->nameField()->setText(name);
        editor->priceField()->setText(price);
        editor->descriptionField()->setPlainText(u"Pommes"_s);
        QTest::mouseClick(button(editor, u"Ajouter"_s), Qt::LeftButton);
        QFETCH(QString, message);
        // QTRY waits because the save runs asynchronously after the click.
        QTRY_COMPARE(editor->message(), message);
        // After a refusal the editor is no longer saving, and Ajouter is enabled again, so the
        // user can retry.
        QVERIFY(!editor->saving());
        QVERIFY(button(editor, u"Ajouter"_s)->isEnabled());
        QLabel *shown = editor->findChild<QLabel *>(u"inventory-article-message"_s);
        QVERIFY(shown->isVisibleTo(editor));
        // The message is brought into the form's view.
        auto *form = editor->findChild<QScrollArea *>(u"inventory-article-form"_s);
        QVERIFY(form);
        // Maps the label's top-left corner into the viewport's coordinates and requires the
        // label's whole rectangle to fit inside the viewport.
        const auto inView = [form, shown] {
            const QRect at(shown->mapTo(form->viewport(), QPoint(0, 0)), shown->size());
            return form->viewport()->rect().contains(at);
        };
        QTRY_VERIFY(inView());
        QCOMPARE(openedEditor(), editor); // still open, nothing lost
        QCOMPARE(editor->nameField()->text(), name);
        QCOMPARE(editor->descriptionField()->toPlainText(), u"Pommes"_s);
        QTEST(int(ajaxTo(u"ajax_article_save.php"_s).size()), "requests");
        QTest::mouseClick(button(editor, u"Annuler"_s), Qt::LeftButton);
        QVERIFY(await(std::move(running)).ok());
        // Cancelling after a refusal reloads nothing: the articles listing was never requested.
        QCOMPARE(m_server->countTo(FakeBackend::api(u"/inventory_articles.php"_s)), 0); // no refresh
    }

    // ---- links while the brands load, after their listing failed ------------------------------

    void linksReadWithTheArticleAreNotLost_data()
    {
        QTest::addColumn<bool>("listingFails");
        QTest::newRow("save waits for the brands") << false;
        QTest::newRow("listing failed: sent unchanged") << true;
    }

    void linksReadWithTheArticleAreNotLost()
    {
        QFETCH(bool, listingFails);
        // The latch keeps the brands provider suspended until release, so the test can act while
        // the links are still loading.
        auto gate = std::make_shared<QVTLatch>();
        useBrands([gate, listingFails]() -> QCoro::Task<QList<InventoryBrand>> {
            co_await qvtWaitFor(*gate);
            if (listingFails)
                throw QVTApiException(u"Marques indisponibles"_s);
            co_return QList<InventoryBrand>{{u"u-1"_s, u"Burger Club"_s, u"uber"_s}};
        });
        m_server->onAjax("GET", u"ajax_uber_brand_products.php"_s,
                         FakeReply::json(qvtQuotedJson("{'products':[{'id':'p-1','nom':'Burger'}]}")));
        InventoryArticle article;
        article.id = 5;
        InventoryArticleEditorSetup s = setup(false);
        s.article = article;
        // Links from the article read: brand u-1 bound to product p-1, named Burger.
        s.links = {{u"u-1"_s, {u"p-1"_s, u"Burger"_s}}};
        InventoryArticleEditor editor(m_state, s);
        editor.show();
        QVERIFY(editor.links()->loading);
        QCOMPARE(editor.findChild<QLabel *>(u"inventory-article-links-text"_s)->text(), u"Chargement..."_s);
        editor.nameField()->setText(u"Burger"_s);
        auto saving = editor.save();
        // Lets the save start running; it stays in the saving state and sends nothing while the
        // brands are unresolved.
        QCoreApplication::processEvents();
        QVERIFY(editor.saving());
        QVERIFY(ajaxTo(u"ajax_article_save.php"_s).isEmpty()); // waits for the brands
        // Releasing the latch lets the brands resolve, or throw in the failing row. In both rows
        // the save then sends the u-1 link exactly as it was read.
        gate->release();
        QVERIFY(await(std::move(saving)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_article_save.php"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(sent.first().formValue(u"virtual_links_json"_s).toUtf8()).array(),
                 (QJsonArray{QJsonObject{{u"brand_uuid"_s, u"u-1"_s}, {u"product_id"_s, u"p-1"_s},
                                         {u"product_nom"_s, u"Burger"_s}}}));
        if (listingFails)
            QCOMPARE(editor.findChild<QLabel *>(u"inventory-article-links-text"_s)->text(), u"Marques indisponibles"_s);
    }

    // ---- photo ----------------------------------------------------------------------------------

    void photoPick_data()
    {
        // An empty file means the picker returns no choice, and the photo keeps the article's old
        // image path.
        QTest::addColumn<QString>("file"); // "": nothing chosen
        QTest::addColumn<QString>("prefix");
        QTest::newRow("capital PNG") << "photo.PNG" << "data:image/png;base64,";
        // Named by what it is, whatever its name says.
        QTest::newRow("PNG named .heic") << "photo.heic" << "data:image/png;base64,";
        QTest::newRow("cancelled") << "" << "/img/old.png";
    }

    void photoPick()
    {
        QFETCH(QString, file);
        // The temporary directory and its file are removed when the test returns.
        QTemporaryDir dir;
        const QByteArray png = articleFormPng(30, 20);
        ImagePickerTwin picker;
        if (!file.isEmpty()) {
            QFile out(dir.filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(png);
            out.close();
            picker.answer = qvtPickedFile(dir.filePath(file));
        }
        // Points the global picker at this stack object; cleanup resets it to null.
        qvtSetImagePicker(&picker);
        InventoryArticle article;
        article.id = 5;
        article.image = u"/img/old.png"_s;
        InventoryArticleEditorSetup s = setup(false);
        s.article = article;
        InventoryArticleEditor editor(m_state, s);
        QVERIFY(await(editor.pickPhoto()).ok());
        QCOMPARE(picker.calls.size(), 1);
        // The editor asks the gallery for quality 85 and sets no maximum width or height.
        QCOMPARE(picker.calls.first().source, ImagePickSource::Gallery);
        QCOMPARE(picker.calls.first().quality, 85);
        QVERIFY(!picker.calls.first().maxWidth && !picker.calls.first().maxHeight);
        QFETCH(QString, prefix);
        QVERIFY2(editor.photo().startsWith(prefix), qPrintable(editor.photo().left(40)));
        if (file.isEmpty())
            return;
        // The base64 payload decodes to the exact bytes written, so the chosen PNG is not
        // re-encoded.
        QCOMPARE(QByteArray::fromBase64(editor.photo().mid(prefix.size()).toLatin1()), png);
        QVERIFY(editor.findChild<QWidget *>(u"inventory-article-preview"_s));
        editor.nameField()->setText(u"Burger"_s);
        QVERIFY(await(editor.save()).ok());
        // The save sends the whole data URL as the image field.
        QCOMPARE(ajaxTo(u"ajax_article_save.php"_s).first().formValue(u"image"_s), editor.photo());
    }

    // The desktop picker itself: a PNG stays a PNG, its own bytes.
    void photoPickFromTheDesktopPicker()
    {
        QTemporaryDir dir;
        ChosenFilePicker desktop;
        // Writes a real 30 by 20 PNG and gets its path back; an empty path means the write failed.
        desktop.chosen = qvtWriteTestPicture(dir.filePath(u"photo.PNG"_s), "PNG", 30, 20);
        QVERIFY(!desktop.chosen.isEmpty());
        qvtSetImagePicker(&desktop);
        InventoryArticleEditor editor(m_state, setup(false));
        QVERIFY(await(editor.pickPhoto()).ok());
        const QString prefix = u"data:image/png;base64,"_s;
        QVERIFY2(editor.photo().startsWith(prefix), qPrintable(editor.photo().left(40)));
        QFile chosen(desktop.chosen);
        QVERIFY(chosen.open(QIODevice::ReadOnly));
        // The payload must equal the file's own bytes, read back from disk.
        QCOMPARE(QByteArray::fromBase64(editor.photo().mid(prefix.size()).toLatin1()), chosen.readAll());
    }

    void preview_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("shows"); // none, picture, placeholder, address
        const QString png = QString::fromLatin1(articleFormPng(4, 4).toBase64());
        QTest::newRow("blank") << "  " << "none";
        // The default picture is matched regardless of letter case and of a query string, and
        // yields no widget at all.
        QTest::newRow("default picture") << "https://h.test/shared_restaurants/images/product.png" << "none";
        QTest::newRow("default picture, capitals and query") << "/SHARED_RESTAURANTS/IMAGES/PRODUCT.PNG?v=2" << "none";
        QTest::newRow("data url") << u"data:image/png;base64,"_s + png << "picture";
        // A data URL whose payload does not decode into a picture gives the placeholder widget
        // instead of a preview.
        QTest::newRow("broken data url") << "data:image/png;base64,AAAA" << "placeholder";
        QTest::newRow("stored path") << "images/a.png" << "address";
    }

    void preview()
    {
        QFETCH(QString, photo);
        QFETCH(QString, shows);
        // The caller owns the returned widget; null means nothing is shown.
        std::unique_ptr<QWidget> widget(buildInventoryArticlePreview(photo, u"https://o.test"_s));
        if (shows == u"none") {
            QVERIFY(!widget);
            return;
        }
        QVERIFY(widget);
        if (shows == u"placeholder")
            QVERIFY(qobject_cast<InventoryPhotoPlaceholder *>(widget.get()));
        else if (shows == u"address")
            QVERIFY(qobject_cast<ArticleCardPhoto *>(widget.get()));
        else
            QCOMPARE(widget->objectName(), u"inventory-article-preview"_s);
    }

    // ---- the page's controls ---------------------------------------------------------------------

    void cardControls()
    {
        // Company 7 is set on the client itself here, as this page is built straight from the
        // client.
        m_client->setEntreprise(7);
        // mode=rayons returns the rayon list; any other listing returns article 5.
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s), [](const FakeRequest &req) {
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(qvtQuotedJson("{'rayons':[{'id':3,'nom':'Plats','articles_count':1}]}"));
            return FakeReply::json(qvtQuotedJson("{'articles':[{'id':5,'nom':'Burger','prix_label':'9.00'}]}"));
        });
        m_server->onAjax("POST", u"ajax_article_duplicate.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        m_server->onAjax("POST", u"ajax_article_delete.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        QWidget *add = page.findChild<QWidget *>(u"inventory-add-article"_s);
        // At the top level the add button exists but is hidden; opening a rayon shows it.
        QVERIFY(add && !add->isVisible()); // top level: no article button
        page.state()->openRayon(page.state()->rayons.first());
        QTRY_VERIFY(page.grid()->card(u"inventory-article-5"_s));
        QVERIFY(add->isVisible());
        QWidget *card = page.grid()->card(u"inventory-article-5"_s);
        QVERIFY(card->findChild<QWidget *>(u"article-photo-drag-handle"_s));
        // Fails if the card has no TapWidget with that name, then taps it. A failed QVERIFY
        // returns from the lambda only.
        const auto tap = [card](const QString &name) {
            auto *control = card->findChild<TapWidget *>(name);
            QVERIFY(control);
            control->tap();
        };
        // Duplicating never asks.
        tap(u"inventory-article-duplicate"_s);
        QTRY_COMPARE(ajaxTo(u"ajax_article_duplicate.php"_s).size(), 1);
        QVERIFY(!DialogRoute::current());
        // Deleting asks first; "Annuler" sends nothing.
        QTRY_VERIFY(page.grid()->card(u"inventory-article-5"_s));
        card = page.grid()->card(u"inventory-article-5"_s);
        tap(u"inventory-article-delete"_s);
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        // The delete confirmation is a route of its own; Annuler closes it and no delete request
        // is made.
        QTest::mouseClick(button(DialogRoute::current(), u"Annuler"_s), Qt::LeftButton);
        QTRY_VERIFY(!DialogRoute::current());
        QVERIFY(ajaxTo(u"ajax_article_delete.php"_s).isEmpty());
        // Editing reads the article and opens the editor.
        m_server->onAjax("GET", u"ajax_article_get.php"_s,
                         FakeReply::json(qvtQuotedJson("{'article':{'id':5,'nom':'Burger','prix':'9.00'}}")));
        tap(u"inventory-article-edit"_s);
        QTRY_VERIFY(openedEditor());
        QCOMPARE(openedEditor()->nameField()->text(), u"Burger"_s);
        QCOMPARE(ajaxTo(u"ajax_article_get.php"_s).first().queryValue(u"id"_s), u"5"_s);
        QTest::mouseClick(button(openedEditor(), u"Annuler"_s), Qt::LeftButton);
        QTRY_VERIFY(!DialogRoute::current());
    }
};

// Creates the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(TestArticleEditorForm)
#include "tst_article_editor_form.moc"
