// The rayon editor over a loopback backend: its title, parent and save form
// from the Articles page, picked photos decoded and sent as real PNGs at
// most 960 px a side, the name check, the colour kept or cleared, the UUID
// copy, a failed details read, and the page's rayon controls.

#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_rayon_editor.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "picture_files.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Each test gets a new server, client, 1200×800 window, articles state for company 7, picker twin,
// temporary folder and notice list.
class TestRayonEditor : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    QWidget *m_window = nullptr;
    InventoryArticlesSiteTabState *m_state = nullptr;
    ImagePickerTwin *m_picker = nullptr;
    QTemporaryDir *m_dir = nullptr;
    // Collects the text of every notice shown during the test; tests compare it with exact lists.
    std::shared_ptr<QStringList> m_notices;

    // All AJAX requests made to that endpoint since init, oldest first.
    QList<FakeRequest> ajaxTo(const QString &endpoint) const
    {
        return qvtAjaxRequests(*m_server, endpoint);
    }

    // Counts only GETs to inventory_articles.php with mode=rayons, which are the rayon-list reads,
    // so a test can check that a save or delete was followed by exactly one refresh; article reads
    // with any other mode are not counted.
    int rayonReads() const
    {
        int n = 0;
        for (const FakeRequest &r : m_server->requestsTo(FakeBackend::api(u"/inventory_articles.php"_s)))
            n += r.queryValue(u"mode"_s) == u"rayons" ? 1 : 0;
        return n;
    }

    // Polls for the default qWaitFor timeout until a dialog route is current and opened, then
    // returns its rayon editor; on timeout it returns nullptr, which is why every caller checks
    // the result with QVERIFY.
    static InventoryRayonEditor *openEditor()
    {
        if (!QTest::qWaitFor([] { return DialogRoute::current() && DialogRoute::current()->isOpened(); }))
            return nullptr;
        return DialogRoute::current()->findChild<InventoryRayonEditor *>();
    }

    static void click(const QString &text)
    {
        // Fails with the button's text when no dialog button with that text was clicked.
        QVERIFY2(qvtClickDialogButton(text), qPrintable(u"no button "_s + text));
    }

    // Writes a solid-colour picture under the temporary folder, named from its size and
    // lower-cased format, for example photo-3000x2000.jpg for QSize(3000,2000) and "JPG". It
    // returns an empty path if the save fails, so callers check the path before using it.
    QString writePicture(const QSize &size, const char *format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x99, 0xCC));
        const QString path = m_dir->filePath(u"photo-%1x%2.%3"_s.arg(size.width()).arg(size.height()).arg(
            QString::fromLatin1(format).toLower()));
        if (!image.save(path, format))
            return {};
        return path;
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
        // Company 7 is what the saves send back as entreprise.
        m_state = new InventoryArticlesSiteTabState(m_client, 7, this);
        // Notices raised by the state are shown over this window.
        m_state->setNoticeContext(m_window);
        m_picker = new ImagePickerTwin;
        // Replaces the image picker for the whole test; cleanup sets it back to nullptr.
        qvtSetImagePicker(m_picker);
        m_dir = new QTemporaryDir;
        m_notices = qvtCollectNotices();
        // Rayon list: 1 and 12 at the top level, 13 under 12, and the virtual 0 "Sans rayon";
        // every other mode gets an empty article list.
        m_server->on("GET", FakeBackend::api(u"/inventory_articles.php"_s), [](const FakeRequest &req) {
            if (req.queryValue(u"mode"_s) == u"rayons")
                return FakeReply::json(qvtQuotedJson(
                    "{'rayons':[{'id':1,'nom':'Plats'},{'id':12,'nom':'Desserts'},"
                    "{'id':13,'nom':'Tartes','parent_id':12,'parent_name':'Desserts'},"
                    "{'id':0,'nom':'Sans rayon','is_virtual':true}]}"));
            return FakeReply::json(qvtQuotedJson("{'articles':[]}"));
        });
        m_server->onAjax("POST", u"ajax_rayon_save.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        // The details read pads its UUID with spaces, and the editor is expected to show and send
        // it trimmed as "u-12"; its colour is second-bg.
        m_server->onAjax("GET", u"ajax_rayon_get.php"_s,
                         FakeReply::json(qvtQuotedJson("{'success':true,'rayon':{'id':12,'uuid':' u-12 ',"
                                                       "'couleur':'second-bg','parent_id':0}}")));
    }

    // Deletes dialog routes until none is current, so a dialog left open by one test cannot reach
    // the next one; the state is deleted before the window it uses for notices.
    void cleanup()
    {
        qvtSetNoticePresenter({});
        qvtSetImagePicker(nullptr);
        while (DialogRoute::current())
            delete DialogRoute::current();
        delete m_state;
        delete m_window;
        delete m_client;
        delete m_server;
        delete m_picker;
        delete m_dir;
    }

    // The longest side is cut to 960 px, keeping the ratio, and nothing is enlarged. 3000×2000 is
    // scaled by 960/3000 to 960×640. 1921×1001 gives 1001×960/1921 ≈ 500.2, which rounds to 500. A
    // 1×5000 strip keeps its 1 px width.
    void photoTargetSize_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("landscape") << QSize(3000, 2000) << QSize(960, 640);
        QTest::newRow("small kept") << QSize(500, 300) << QSize(500, 300);
        QTest::newRow("strip") << QSize(1, 5000) << QSize(1, 960);
        QTest::newRow("rounded half up") << QSize(1921, 1001) << QSize(960, 500);
        QTest::newRow("exact limit") << QSize(960, 960) << QSize(960, 960);
    }

    void photoTargetSize()
    {
        QFETCH(QSize, source);
        // Compares the result with the row's "target" column.
        QTEST(inventoryRayonPhotoTargetSize(source), "target");
    }

    // A new rayon from the Articles page: the open rayon is its parent.
    void newRayonFromTheArticlesPage_data()
    {
        QTest::addColumn<qint64>("open");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("parentLabel");
        QTest::newRow("inside rayon 12") << qint64(12) << "Ajouter un sous-rayon" << "Desserts";
        QTest::newRow("on the grid") << qint64(0) << "Ajouter un rayon" << "Rayon principal";
        QTest::newRow("parent not top-level") << qint64(13) << "Ajouter un sous-rayon" << "Rayon #13";
    }

    void newRayonFromTheArticlesPage()
    {
        QFETCH(qint64, open);
        // The list is loaded first so the parent field can show names; readsBefore is taken after
        // that load.
        QVERIFY(await(m_state->loadRayons()).ok());
        const int readsBefore = rayonReads();
        // No rayon is given, so the editor creates one, with the open rayon as its parent; the
        // returned task ends only when the dialog closes.
        auto running = m_state->openRayonEditor(std::nullopt, open);
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QTEST(editor->title(), "title");
        QTEST(editor->parentField()->shownLabel(), "parentLabel");
        QVERIFY(ajaxTo(u"ajax_rayon_get.php"_s).isEmpty()); // nothing to read for a new rayon
        // The new rayon gets a UUID in the version-4 random form.
        static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QVERIFY(uuid.match(editor->uuidField()->text()).hasMatch());
        // Surrounding spaces are trimmed, and the &, = and + characters must survive the form
        // encoding unchanged.
        editor->nameField()->setText(u"  Glaces & sorbets = +  "_s);
        click(u"Ajouter"_s);
        QVERIFY(await(std::move(running)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_rayon_save.php"_s);
        QCOMPARE(sent.size(), 1);
        QStringList keys;
        for (const auto &item : sent.first().form())
            keys << item.first;
        // The exact keys in their exact order; with no photo picked, no photo key is sent.
        QCOMPARE(keys, (QStringList{u"id"_s, u"uuid"_s, u"nom"_s, u"parent_id"_s, u"couleur"_s, u"apply_color_all"_s,
                                    u"entreprise"_s}));
        // An empty id marks the save as a creation.
        QCOMPARE(sent.first().formValue(u"id"_s), QString());
        QCOMPARE(sent.first().formValue(u"nom"_s), u"Glaces & sorbets = +"_s);
        QCOMPARE(sent.first().formValue(u"parent_id"_s), QString::number(open));
        QCOMPARE(sent.first().formValue(u"couleur"_s), QString());
        QCOMPARE(sent.first().formValue(u"apply_color_all"_s), u"0"_s);
        QCOMPARE(sent.first().formValue(u"entreprise"_s), u"7"_s);
        // The page reads the rayon list once more after the save.
        QCOMPARE(rayonReads(), readsBefore + 1); // the page refreshed after the save
    }

    // A picked picture (a real file) reaches the save as a PNG of its target size.
    void pickedPhotoSentAsPng_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("sent");
        // A JPEG source is still sent as PNG, cut down to its target size.
        QTest::newRow("3000x2000 jpeg") << QSize(3000, 2000) << QByteArray("JPG") << QSize(960, 640);
        QTest::newRow("500x300 png kept") << QSize(500, 300) << QByteArray("PNG") << QSize(500, 300);
        QTest::newRow("1x5000 png strip") << QSize(1, 5000) << QByteArray("PNG") << QSize(1, 960);
    }

    void pickedPhotoSentAsPng()
    {
        QFETCH(QSize, source);
        QFETCH(QByteArray, format);
        QFETCH(QSize, sent);
        const QString path = writePicture(source, format.constData());
        QVERIFY(!path.isEmpty());
        // The twin returns this file on the next pick.
        m_picker->answer = qvtPickedFile(path);
        auto running = m_state->openRayonEditor();
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QVERIFY(await(editor->photoFields()->pickPhoto()).ok());
        QCOMPARE(m_picker->calls.size(), 1);
        // The picker is asked for at most 960×960 at quality 88.
        QCOMPARE(m_picker->calls.first().maxWidth, std::optional<int>(960));
        QCOMPARE(m_picker->calls.first().maxHeight, std::optional<int>(960));
        QCOMPARE(m_picker->calls.first().quality, 88);
        QVERIFY(editor->photoFields()->preview());
        QVERIFY(editor->photoFields()->tile()->property("showsPreview").toBool());
        editor->nameField()->setText(u"Photo"_s);
        click(u"Ajouter"_s);
        QVERIFY(await(std::move(running)).ok());
        const QList<FakeRequest> saves = ajaxTo(u"ajax_rayon_save.php"_s);
        QCOMPARE(saves.size(), 1);
        const QString base64 = saves.first().formValue(u"rayon_photo_base64"_s);
        // Plain base64, with no line breaks and no data-URL prefix.
        QVERIFY(!base64.contains(u'\n') && !base64.startsWith(u"data:"_s));
        QByteArray png = QByteArray::fromBase64(base64.toLatin1());
        // The decoded bytes begin with the PNG file signature.
        QVERIFY(png.startsWith("\x89PNG"));
        QBuffer buffer(&png);
        QImageReader reader(&buffer, "png");
        // The decoded picture must have the target size computed by inventoryRayonPhotoTargetSize.
        QCOMPARE(reader.read().size(), sent);
    }

    void unreadablePhotoKeepsThePrevious()
    {
        const QString good = writePicture(QSize(40, 20), "PNG");
        m_picker->answer = qvtPickedFile(good);
        auto running = m_state->openRayonEditor();
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QVERIFY(await(editor->photoFields()->pickPhoto()).ok());
        // A copy of the good picture's bytes, kept to show that the failed pick leaves them
        // unchanged.
        const QByteArray before = *editor->photo();
        QFile broken(m_dir->filePath(u"broken.png"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        m_picker->answer = qvtPickedFile(broken.fileName());
        QVERIFY(await(editor->photoFields()->pickPhoto()).ok());
        // One notice for the unreadable file; the previous photo stays and the busy state is
        // cleared.
        QCOMPARE(*m_notices, QStringList{u"Impossible de charger cette photo."_s});
        QCOMPARE(*editor->photo(), before);
        QVERIFY(!editor->photoFields()->busy());
        // Nothing chosen: nothing changes, no notice.
        m_picker->answer.reset();
        QVERIFY(await(editor->photoFields()->pickPhoto()).ok());
        // Still the single notice from the broken file.
        QCOMPARE(m_notices->size(), 1);
        click(u"Annuler"_s);
        QVERIFY(await(std::move(running)).ok());
        QVERIFY(ajaxTo(u"ajax_rayon_save.php"_s).isEmpty()); // an abandoned photo is never sent
    }

    void unreadablePhotoFromTheDesktopPicker()
    {
        ChosenFilePicker desktop;
        // The desktop picker hands back a path to a file that is not a picture.
        desktop.chosen = qvtWriteTestFile(m_dir->filePath(u"broken.png"_s), "not a picture");
        QVERIFY(!desktop.chosen.isEmpty());
        qvtSetImagePicker(&desktop);
        auto running = m_state->openRayonEditor();
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QVERIFY(await(editor->photoFields()->pickPhoto()).ok());
        QCOMPARE(*m_notices, QStringList{u"Impossible de charger cette photo."_s});
        // No photo was set before, and none is set after the failed load.
        QVERIFY(!editor->photo());
        click(u"Annuler"_s);
        QVERIFY(await(std::move(running)).ok());
    }

    void blankNameSendsNothing()
    {
        auto running = m_state->openRayonEditor();
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        // Spaces only count as a blank name.
        editor->nameField()->setText(u"   "_s);
        click(u"Ajouter"_s);
        QCOMPARE(editor->message(), u"Le nom du rayon est obligatoire."_s);
        // The error label is visible inside the editor, and the dialog stays open, so Annuler can
        // still close it.
        QVERIFY(editor->findChild<QLabel *>(u"inventory-editor-error"_s)->isVisibleTo(editor));
        QVERIFY(ajaxTo(u"ajax_rayon_save.php"_s).isEmpty());
        click(u"Annuler"_s);
        QVERIFY(await(std::move(running)).ok());
    }

    // An existing rayon: its stored colour is kept unless a swatch is picked.
    void existingRayonColour_data()
    {
        // The first swatch is the white one, and picking it sends an empty colour.
        QTest::addColumn<bool>("pickWhite");
        QTest::addColumn<QString>("couleur");
        QTest::newRow("no pick keeps second-bg") << false << "second-bg";
        QTest::newRow("white swatch sends empty") << true << "";
    }

    void existingRayonColour()
    {
        QFETCH(bool, pickWhite);
        InventoryRayon rayon = InventoryRayon::named(12, u"Desserts"_s, 0);
        rayon.couleur = u"vert-bg"_s; // the list's value; the details read says second-bg
        auto running = m_state->openRayonEditor(rayon);
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->title(), u"Modifier un rayon"_s);
        // The stored UUID from the details read, trimmed.
        QCOMPARE(editor->uuidField()->text(), u"u-12"_s);
        QVERIFY(!editor->photoFields()->tile()->property("showsImage").toBool()); // no image read
        if (pickWhite) {
            InventoryColorPicker *picker = editor->colorPicker();
            // Clicks the centre of the first swatch's rectangle.
            QTest::mouseClick(picker, Qt::LeftButton, {}, picker->swatchRects().first().center().toPoint());
        }
        click(u"Modifier"_s);
        QVERIFY(await(std::move(running)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_rayon_save.php"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().formValue(u"id"_s), u"12"_s);
        QCOMPARE(sent.first().formValue(u"uuid"_s), u"u-12"_s);
        // With no pick, the colour comes from the details read (second-bg), not from the list row
        // (vert-bg).
        QTEST(sent.first().formValue(u"couleur"_s), "couleur");
        QVERIFY(!sent.first().formValue(u"rayon_photo_base64"_s).size());
        bool photoKey = false;
        // Checks that the photo key is absent altogether, not just sent empty.
        for (const auto &item : sent.first().form())
            photoKey = photoKey || item.first == u"rayon_photo_base64";
        QVERIFY(!photoKey);
    }

    // The details read fails: the editor opens all the same with the list's
    // values and a new UUID, and its save reads the stored UUID again first,
    // sending nothing while that fails (a new UUID would replace the stored
    // one). A read with a blank UUID gets a new one that the save keeps.
    void detailsRead_data()
    {
        // Refused, with a 200 status and success false; a server error, with a 500 status and a
        // body that has no success key; and a successful read whose UUID is only spaces.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << qvtQuotedJson("{'success':false,'message':'Rayon introuvable.'}") << 200;
        QTest::newRow("server error") << qvtQuotedJson("{'ok':false,'message':'Base indisponible.'}") << 500;
        QTest::newRow("blank uuid read") << qvtQuotedJson("{'success':true,'rayon':{'id':12,'uuid':'  '}}") << 200;
    }

    void detailsRead()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, status);
        // The first two rows count as failed reads; the blank-UUID row counts as a successful one.
        const bool failed = status != 200 || !reply.value("success"_L1).toBool();
        m_server->onAjax("GET", u"ajax_rayon_get.php"_s, FakeReply::json(reply, status));
        InventoryRayon row = InventoryRayon::named(12, u"Desserts"_s, 0);
        row.couleur = u"vert-bg"_s;
        auto running = m_state->openRayonEditor(row);
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        // A failed details read raises no notice.
        QVERIFY(m_notices->isEmpty());
        QCOMPARE(editor->detailsRead(), !failed);
        // Both the refusal and the blank-UUID read carry no name or colour, so the list row's
        // values are shown.
        QCOMPARE(editor->nameField()->text(), u"Desserts"_s);
        QCOMPARE(editor->colourClass(), u"vert-bg"_s);
        const QString made = editor->uuidField()->text();
        // 36 characters, the length of a UUID written out with its dashes.
        QCOMPARE(made.size(), 36);

        if (failed) {
            // The stored UUID still cannot be read: nothing is sent.
            click(u"Modifier"_s);
            QTRY_VERIFY(!editor->saving());
            QCOMPARE(editor->message(), u"Les informations du rayon n'ont pas pu être lues. Réessayez."_s);
            QVERIFY(ajaxTo(u"ajax_rayon_save.php"_s).isEmpty());
            // One read when the editor opened and one more attempted by the save.
            QCOMPARE(ajaxTo(u"ajax_rayon_get.php"_s).size(), 2);
            // Once it can, the save sends the stored one.
            m_server->onAjax("GET", u"ajax_rayon_get.php"_s,
                             FakeReply::json(qvtQuotedJson("{'success':true,'rayon':{'id':12,'uuid':' u-12 '}}")));
        }
        click(u"Modifier"_s);
        QVERIFY(await(std::move(running)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_rayon_save.php"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().formValue(u"id"_s), u"12"_s);
        // After a failed read the trimmed stored UUID is sent; after the blank read, the UUID made
        // when the editor opened.
        QCOMPARE(sent.first().formValue(u"uuid"_s), failed ? u"u-12"_s : made);
        // The list's colour is kept in all three rows.
        QCOMPARE(sent.first().formValue(u"couleur"_s), u"vert-bg"_s);
    }

    void refusedSaveStaysOpen()
    {
        m_server->onAjax("POST", u"ajax_rayon_save.php"_s,
                         FakeReply::json(qvtQuotedJson("{'success':false,'message':'Nom déjà pris.'}")));
        auto running = m_state->openRayonEditor();
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        editor->nameField()->setText(u"Plats"_s);
        click(u"Ajouter"_s);
        QTRY_VERIFY(!editor->saving());
        // The server's refusal message is shown in the editor, the submit button is enabled again
        // and the typed name is kept.
        QCOMPARE(editor->message(), u"Nom déjà pris."_s);
        QVERIFY(editor->submitButton()->isEnabled());
        QCOMPARE(editor->nameField()->text(), u"Plats"_s);
        // The dialog is still open after the refusal.
        QVERIFY(DialogRoute::current());
        click(u"Annuler"_s);
        QVERIFY(await(std::move(running)).ok());
    }

    void copyPutsTheUuidOnTheClipboard()
    {
        // Editing rayon 12 reads the details route from init, whose UUID is " u-12 ".
        auto running = m_state->openRayonEditor(InventoryRayon::named(12, u"Desserts"_s, 0));
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QApplication::clipboard()->clear();
        QTest::mouseClick(editor->photoFields()->copyButton(), Qt::LeftButton);
        // The trimmed UUID lands on the clipboard, followed by a copy notice.
        QTRY_COMPARE(QApplication::clipboard()->text(), u"u-12"_s);
        QTRY_COMPARE(*m_notices, QStringList{u"Copié dans le presse-papiers"_s});
        click(u"Annuler"_s);
        QVERIFY(await(std::move(running)).ok());
    }

    // The page's rayon controls: the add button where a rayon may be made,
    // the cards' edit and delete; deleting the open rayon returns to the grid.
    void articlesPageControls()
    {
        m_server->onAjax("POST", u"ajax_rayon_delete.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        InventoryArticlesSiteTab page(m_client, 7);
        page.resize(1100, 800);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        auto *add = page.findChild<QVTCardActionButton *>(u"inventory-add-rayon"_s);
        QVERIFY(add && add->isVisible());
        QVERIFY(page.grid()->card(u"inventory-rayon-12"_s)->findChild<QPushButton *>(u"inventory-rayon-edit-12"_s));
        // The virtual "Sans rayon" card has no buttons at all.
        QVERIFY(!page.grid()->card(u"inventory-rayon-0"_s)->findChild<QPushButton *>()); // "Sans rayon": none

        // Edit from a card.
        QTest::mouseClick(page.grid()->card(u"inventory-rayon-12"_s)->findChild<QPushButton *>(u"inventory-rayon-edit-12"_s),
                          Qt::LeftButton);
        InventoryRayonEditor *editor = openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->title(), u"Modifier un rayon"_s);
        click(u"Annuler"_s);
        QTRY_VERIFY(!DialogRoute::current());

        // Inside rayon 12 (top level) a sub-rayon can be made; inside its
        // sub-rayon 13 and in "Sans rayon" none.
        page.state()->openRayon(page.state()->rayons[1]);
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(add->isVisible());
        // A rayon made inside 12 gets 12 as its parent.
        QCOMPARE(page.state()->newRayonParentId(), 12);
        page.state()->openRayon(page.state()->rayons[2]);
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(!add->isVisible());
        page.state()->openRayon(page.state()->rayons[3]);
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(!add->isVisible());

        // Deleting the open rayon returns to the grid, then reloads.
        page.state()->openRayon(page.state()->rayons[1]);
        QTRY_VERIFY(!page.state()->loading);
        const int readsBefore = rayonReads();
        // Deleting asks for confirmation in a dialog first; the task ends once Supprimer is
        // clicked and the delete has run.
        auto running = page.state()->deleteRayon(page.state()->rayons[1]);
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        click(u"Supprimer"_s);
        QVERIFY(await(std::move(running)).ok());
        // The page is back on the rayon grid.
        QCOMPARE(page.titleText(), u"Rayons"_s);
        QCOMPARE(ajaxTo(u"ajax_rayon_delete.php"_s).size(), 1);
        QCOMPARE(ajaxTo(u"ajax_rayon_delete.php"_s).first().formValue(u"id"_s), u"12"_s);
        // Exactly one rayon-list reload follows the delete.
        QCOMPARE(rayonReads(), readsBefore + 1);
    }
};

// Runs every private slot in turn, with init before each and cleanup after each.
QTEST_MAIN(TestRayonEditor)
#include "tst_rayon_editor.moc"
