// Order photos: the upload bodies, the capture-and-send flow of the delivery
// and kitchen screens (cancel, camera fallback, refusals), the size of a
// stored photo loaded from the fake backend, and the preview's size rule.

#include "frame/article_image.h"
#include "frame/layout_helpers.h"
#include "frame/white_site_dialog.h"
#include "kitchen/delivery_tab.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen/order_photo.h"
#include "platform/task_launch.h"
#include "kitchen_fixture.h"
#include "picture_files.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

class TestOrderPhotos : public QObject
{
    Q_OBJECT

    KitchenFixture f;
    // The files that pickers return are written here and removed with the test object.
    QTemporaryDir files;
    // Every source a picker was asked for, in call order.
    QList<ImagePickSource> picks;

    // Returns the path even when the file could not be opened; refusalKeepsOrder relies on a path
    // that names no file.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    static QByteArray pngBytes(int w, int h) { return pictureBytes(w, h, "PNG"); }

    // A solid red image of the given size, encoded in the given Qt image format.
    static QByteArray pictureBytes(int w, int h, const char *format)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    // The server's root URL, which ends in "/", so callers append paths without their leading
    // slash.
    QString origin() const { return QUrl(f.server->baseUrl()).resolved(QUrl(u"/"_s)).toString(); }

    // Screen config built from the fake kitchen's current orders; each order update is recorded in
    // f.updated.
    DeliveryTabConfig config()
    {
        DeliveryTabConfig c;
        for (const QJsonObject &o : std::as_const(f.kitchen->orders))
            c.orders.append(Order::fromApiJson(o));
        c.apiClient = f.client;
        c.onOrderUpdated = [this](const Order &o) { f.updated.append(o); };
        return c;
    }

    // A pick that answers a path, none, or fails with a message per source.
    std::function<QCoro::Task<std::optional<PickedImage>>(ImagePickSource)> picker(QString path, QString cameraError = {})
    {
        // Records the source, then throws for the camera when cameraError is set, answers nothing
        // (a cancel) for an empty path, or answers the file.
        return [this, path, cameraError](ImagePickSource source) -> QCoro::Task<std::optional<PickedImage>> {
            picks.append(source);
            if (source == ImagePickSource::Camera && !cameraError.isEmpty())
                throw std::runtime_error(cameraError.toStdString());
            if (path.isEmpty())
                co_return std::nullopt;
            co_return qvtPickedFile(path);
        };
    }

    // Returns a default Order when no fake order has this id.
    Order order(qint64 id) const
    {
        for (const QJsonObject &o : std::as_const(f.kitchen->orders)) {
            if (o.value(u"id"_s).toInteger() == id)
                return Order::fromApiJson(o);
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        picks.clear();
        // The single order 4 is a delivery (mode "del") at status 6.
        QJsonObject o = KitchenBackend::order(4, u"web"_s, 6);
        o.insert(u"mode"_s, u"del"_s);
        o.insert(u"status_preparation"_s, 2);
        f.kitchen->orders = {o};
    }
    void cleanup() { f.tearDown(); }

    void mimeType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        // The extension is read regardless of case, and a path with no extension is treated as
        // JPEG.
        QTest::newRow("upper-case png") << u"/tmp/IMG.PNG"_s << u"image/png"_s;
        QTest::newRow("jpeg") << u"/tmp/a.jpeg"_s << u"image/jpeg"_s;
        QTest::newRow("no extension") << u"/tmp/photo"_s << u"image/jpeg"_s;
    }
    void mimeType()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QCOMPARE(qvtOrderPhotoMimeType(path), type);
    }

    // Sent with the type its name tells: a PNG or a JPEG as it is (named by
    // what it is), any other format re-encoded as a JPEG, or as a PNG when it
    // has transparency.
    void sendDeliveryPhoto_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("asIs");
        QTest::newRow("png") << u"shot.PNG"_s << pictureBytes(4, 3, "PNG") << u"image/png"_s << true;
        QTest::newRow("jpeg") << u"shot.jpg"_s << pictureBytes(4, 3, "JPEG") << u"image/jpeg"_s << true;
        QTest::newRow("png named .jpg") << u"shot.jpg"_s << pictureBytes(4, 3, "PNG") << u"image/png"_s << true;
        QTest::newRow("jpeg named .png") << u"shot.png"_s << pictureBytes(4, 3, "JPEG") << u"image/jpeg"_s << true;
        QTest::newRow("bmp") << u"shot.bmp"_s << pictureBytes(4, 3, "BMP") << u"image/jpeg"_s << false;
        QTest::newRow("gif with transparency") << u"anim.gif"_s << qvtTestGifBytes() << u"image/png"_s << false;
    }
    void sendDeliveryPhoto()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(bool, asIs);
        DeliveryTabState s(config());
        s.pickPhoto = picker(writeFile(name, bytes));
        QVERIFY(await(s.handlePhotoButtonTap(order(4))).ok());
        const QJsonObject body = f.kitchen->lastBody(u"/order_ready_photo.php"_s);
        // QJsonObject keys come back sorted, so this checks the exact set of fields: a delivery
        // photo carries photo_kind.
        QCOMPARE(body.keys(), (QStringList{u"order_id"_s, u"photo_base64"_s, u"photo_kind"_s}));
        QCOMPARE(body.value(u"order_id"_s).toInteger(), 4);
        QCOMPARE(body.value(u"photo_kind"_s).toString(), u"delivery"_s);
        const QString dataUrl = body.value(u"photo_base64"_s).toString();
        const QString head = u"data:"_s + type + u";base64,"_s;
        QVERIFY2(dataUrl.startsWith(head), qPrintable(dataUrl.left(40)));
        QByteArray sent = QByteArray::fromBase64(dataUrl.mid(head.size()).toLatin1());
        // PNG and JPEG inputs must arrive byte for byte; re-encoded ones are only checked for
        // their format and readability.
        if (asIs)
            QCOMPARE(sent, bytes);
        QBuffer sentBuffer(&sent);
        sentBuffer.open(QIODevice::ReadOnly);
        QImageReader reader(&sentBuffer);
        // The decoded bytes must really be in the format named by the data URL, whatever the
        // file's name said.
        QCOMPARE(reader.format(), type == u"image/png" ? QByteArray("png") : QByteArray("jpeg"));
        QVERIFY(!reader.read().isNull());
        // The first tap goes straight to the camera.
        QCOMPARE(picks, QList<ImagePickSource>{ImagePickSource::Camera});
        QCOMPARE(f.notices, QStringList{u"Photo de livraison enregistrée."_s});
        QVERIFY(s.detailsById.value(4).has_delivery_photo);
        QCOMPARE(f.updated.size(), 1);
        QVERIFY(s.photoBusyIds.isEmpty());

        // Stored: the button now only shows the photo.
        QVERIFY(await(s.handlePhotoButtonTap(s.detailsById.value(4))).ok());
        QCOMPARE(picks.size(), 1);
        QCOMPARE(f.count(u"/order_ready_photo.php"_s), 1);
    }

    void readyPhotoHasNoKind()
    {
        // "abc" in base64 is "YWJj", checked below in the data URL.
        const auto sent = await(uploadOrderReadyPhoto(*f.client, QByteArray("abc"), u"image/jpeg"_s, 4));
        QVERIFY(sent.ok());
        const QJsonObject body = f.kitchen->lastBody(u"/order_ready_photo.php"_s);
        QCOMPARE(body.keys(), (QStringList{u"order_id"_s, u"photo_base64"_s}));
        QCOMPARE(body.value(u"photo_base64"_s).toString(), u"data:image/jpeg;base64,YWJj"_s);
        QVERIFY(sent.value->has_ready_photo);
    }

    void flowOutcomes_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("cameraError");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("picksMade");
        // A cancelled pick makes one pick, sends nothing and shows no notice.
        QTest::newRow("cancelled") << false << QString() << 0 << QStringList{} << 1;
        // A camera error of "Camera unavailable" falls back to the gallery: two picks, a notice
        // for the fallback, then one upload.
        QTest::newRow("no camera") << true << u"Camera unavailable"_s << 1
                                   << QStringList{u"Caméra non disponible ici, ouverture de la galerie."_s,
                                                  u"Photo de livraison enregistrée."_s}
                                   << 2;
        // Any other camera error shows its message with no fallback and no upload.
        QTest::newRow("other error") << true << u"disk full"_s << 0 << QStringList{u"Erreur photo: disk full"_s} << 1;
    }
    void flowOutcomes()
    {
        QFETCH(bool, withFile);
        QFETCH(QString, cameraError);
        QFETCH(int, sends);
        QFETCH(QStringList, notices);
        QFETCH(int, picksMade);
        DeliveryTabState s(config());
        s.pickPhoto = picker(withFile ? writeFile(u"a.jpg"_s, pictureBytes(2, 2, "JPEG")) : QString(), cameraError);
        bool everBusy = false;
        // Records whether the order was ever marked busy when the screen signalled a change; busy
        // is expected only while something is uploaded.
        connect(&s, &DeliveryTabState::changed, this, [&] { everBusy = everBusy || !s.photoBusyIds.isEmpty(); });
        QVERIFY(await(s.uploadDeliveryPhoto(order(4), ImagePickSource::Camera)).ok());
        QCOMPARE(f.count(u"/order_ready_photo.php"_s), sends);
        QCOMPARE(f.notices, notices);
        QCOMPARE(picks.size(), picksMade);
        if (picksMade == 2)
            QCOMPARE(picks.last(), ImagePickSource::Gallery);
        QCOMPARE(everBusy, sends > 0);
        QVERIFY(s.photoBusyIds.isEmpty());
    }

    void refusalKeepsOrder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("notice");
        // A 413 refusal whose JSON carries a message shows that message as the notice.
        QTest::newRow("backend message") << QByteArray(R"({"ok":false,"message":"Photo trop lourde."})") << 413
                                         << true << u"Photo trop lourde."_s;
        // Code 0 leaves the fake reply unscripted; the picked file does not exist, so nothing is
        // uploaded.
        QTest::newRow("unreadable file") << QByteArray() << 0 << false << u"Erreur photo: image illisible"_s;
    }
    void refusalKeepsOrder()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(bool, readable);
        QFETCH(QString, notice);
        if (code)
            f.kitchen->scripted.insert(u"/order_ready_photo.php"_s, FakeReply::text(body, code));
        DeliveryTabState s(config());
        // Starting loads the order's details first, so the check that has_delivery_photo stayed
        // false means something.
        s.start();
        QTRY_VERIFY(s.detailsById.contains(4));
        // "gone.png" is never written.
        s.pickPhoto = picker(readable ? writeFile(u"b.png"_s, pngBytes(2, 2)) : files.filePath(u"gone.png"_s));
        QVERIFY(await(s.uploadDeliveryPhoto(order(4), ImagePickSource::Gallery)).ok());
        QCOMPARE(f.notices, QStringList{notice});
        QCOMPARE(f.count(u"/order_ready_photo.php"_s), readable ? 1 : 0);
        QVERIFY(!s.detailsById.value(4).has_delivery_photo);
        QVERIFY(f.updated.isEmpty());
        QVERIFY(s.photoBusyIds.isEmpty());
    }

    void kitchenCardSendsReadyPhoto()
    {
        // An order with default status and mode, for the kitchen screen.
        QJsonObject o = KitchenBackend::order(9);
        f.kitchen->orders = {o};
        auto s = f.state();
        s->pickPhoto = picker(writeFile(u"c.png"_s, pngBytes(2, 2)));
        QVERIFY(await(s->handlePhotoButtonTap(Order::fromApiJson(o))).ok());
        const QJsonObject body = f.kitchen->lastBody(u"/order_ready_photo.php"_s);
        // A ready photo carries no photo_kind.
        QVERIFY(!body.contains(u"photo_kind"_s));
        QVERIFY(body.value(u"photo_base64"_s).toString().startsWith(u"data:image/png;base64,"_s));
        // The notice "Photo prête enregistrée.", as the notice wording rule shows it.
        QCOMPARE(f.notices, QStringList{u"Photo de préparation enregistrée."_s});
        QVERIFY(f.updated.last().has_ready_photo);
        QVERIFY(s->photoBusyIds.isEmpty());
    }

    // Only ok.png yields a size. A 404, a server that never answers within the 300 ms limit, and a
    // blank URL all give no size, yet still succeed.
    void networkImageSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << u"/photos/ok.png"_s << QSize(37, 21);
        QTest::newRow("missing") << u"/photos/missing.png"_s << QSize();
        QTest::newRow("silent") << u"/photos/silent.png"_s << QSize();
        QTest::newRow("blank") << QString() << QSize();
    }
    void networkImageSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // Cleared so a size cached by an earlier row cannot answer this one.
        NetworkImageLoader::instance()->clearCache();
        f.server->on("GET", u"/photos/ok.png"_s, FakeReply::text(pngBytes(37, 21), 200, "image/png"));
        f.server->on("GET", u"/photos/missing.png"_s, FakeReply::text("no", 404));
        FakeReply silent;
        silent.neverAnswer = true;
        f.server->on("GET", u"/photos/silent.png"_s, silent);
        // The blank row passes two spaces rather than an empty string.
        const QString url = path.isEmpty() ? u"  "_s : origin() + path.mid(1);
        const auto got = await(qvtResolveNetworkImageSize(url, std::chrono::milliseconds(300)));
        QVERIFY(got.ok());
        // A missing size maps to an invalid QSize, which matches the rows that expect none.
        QCOMPARE(got.value->value_or(QSize()), size);
    }

    void previewSize_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSizeF>("drawn");
        // In a 1000 × 800 area, a 2:1 delivery photo is drawn at 860 × 430, while a ready photo is
        // drawn at 820 × 410.
        QTest::newRow("delivery, wide photo") << 1 << QSize(2000, 1000) << QSizeF(860, 430);
        // An unknown size falls back to 520 × 320.
        QTest::newRow("delivery, unknown") << 1 << QSize() << QSizeF(520, 320);
        // A 100 × 100 photo is enlarged to 528 × 528 rather than drawn at its own size.
        QTest::newRow("delivery, small photo enlarged") << 1 << QSize(100, 100) << QSizeF(528, 528);
        QTest::newRow("ready, wide photo") << 0 << QSize(2000, 1000) << QSizeF(820, 410);
    }
    void previewSize()
    {
        QFETCH(int, kind);
        QFETCH(QSize, photo);
        QFETCH(QSizeF, drawn);
        const std::optional<QSize> known = photo.isValid() ? std::optional<QSize>(photo) : std::nullopt;
        const QSizeF got = qvtOrderPhotoPreviewSize(kind ? OrderPhotoKind::Delivery : OrderPhotoKind::Ready,
                                                    QSizeF(1000, 800), known);
        QCOMPARE(got, drawn);
    }

    // The preview shows the photo, even one that comes after the wait for its
    // size, or says what it could not show; closing it ends the wait.
    void previewShowsWhatLoaded_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // none: the photo
        QTest::newRow("no photo") << QString() << u"Photo introuvable."_s;
        QTest::newRow("unreadable") << u"/photos/missing.png"_s << u"Impossible de charger la photo."_s;
        // late.png answers after 600 ms, twice the 300 ms wait for its size, and must still be
        // shown.
        QTest::newRow("after the wait") << u"/photos/late.png"_s << QString();
    }
    void previewShowsWhatLoaded()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // No transition, so the dialog opens and closes without animation delays.
        DialogRoute::transitionMs = 0;
        NetworkImageLoader::instance()->clearCache();
        f.server->on("GET", u"/photos/missing.png"_s, FakeReply::text("no", 404));
        f.server->on("GET", u"/photos/late.png"_s, FakeReply::text(pngBytes(40, 30), 200, "image/png").withDelay(600));
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QJsonObject o = KitchenBackend::order(3);
        o.insert(u"photo_delivery_url"_s, path.isEmpty() ? QString() : origin() + path.mid(1));
        QCoro::Task<> shown = qvtOpenOrderPhotoPreview(&window, &window, OrderPhotoKind::Delivery,
                                                       Order::fromApiJson(o), std::chrono::milliseconds(300));
        bool done = false;
        // Wraps the preview task so done turns true only once the preview has ended.
        qvtLaunch([](QCoro::Task<> task, bool *flag) -> QCoro::Task<> {
            co_await std::move(task);
            *flag = true;
        }(std::move(shown), &done), "aperçu de test");
        QTRY_VERIFY(DialogRoute::current());
        if (message.isEmpty()) {
            QTRY_VERIFY(DialogRoute::current()->findChild<QWidget *>(u"orderPhotoView"_s));
            for (QLabel *label : DialogRoute::current()->findChildren<QLabel *>())
                QCOMPARE_NE(label->text(), u"Impossible de charger la photo."_s);
        } else {
            QTRY_VERIFY(DialogRoute::current()->findChild<QLabel *>(QString(), Qt::FindChildrenRecursively));
            bool found = false;
            for (QLabel *label : DialogRoute::current()->findChildren<QLabel *>())
                found = found || label->text() == message;
            QVERIFY(found);
        }
        // Closing the preview must end its task, including a pending wait for the photo.
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
        QCoreApplication::processEvents();
    }

    void panelBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<int>("keyboard");
        QTest::addColumn<QRect>("box");
        // The kind values are passed through int because the data column is declared as int.
        const int ready = int(OrderPhotoKind::Ready);
        const int delivery = int(OrderPhotoKind::Delivery);
        // A window of 500 × 800.
        QTest::newRow("compact ready: across the bottom") << ready << true << QSize(300, 400) << 0 << QRect(0, 400, 500, 400);
        // A 250 px keyboard lifts it by 250, from 400 to 150.
        QTest::newRow("compact ready: on the keyboard") << ready << true << QSize(300, 400) << 250 << QRect(0, 150, 500, 400);
        // The room left is 800 − 250 = 550, so a 700 px panel is cut to 550 and placed at the top.
        QTest::newRow("compact ready: taller than the room left") << ready << true << QSize(300, 700) << 250
                                                                  << QRect(0, 0, 500, 550);
        QTest::newRow("compact delivery: the keyboard does not lift it")
            << delivery << true << QSize(300, 400) << 250 << QRect(0, 400, 500, 400);
        // Centred: x = (500 − 300) / 2 = 100 and y = (800 − 400) / 2 = 200.
        QTest::newRow("dialog: centred") << delivery << false << QSize(300, 400) << 0 << QRect(100, 200, 300, 400);
        // Too large a panel is clamped to 500 − 2 × 20 = 460 wide and 800 − 2 × 24 = 752 tall.
        QTest::newRow("dialog: 20 from the sides, 24 from top and bottom")
            << ready << false << QSize(900, 900) << 0 << QRect(20, 24, 460, 752);
    }
    void panelBox()
    {
        QFETCH(int, kind);
        QFETCH(bool, compact);
        QFETCH(QSize, content);
        QFETCH(int, keyboard);
        QFETCH(QRect, box);
        QCOMPARE(qvtOrderPhotoPanelBox(OrderPhotoKind(kind), compact, QSize(500, 800), content, keyboard), box);
    }

    void compactPreviewStandsAtTheBottom()
    {
        DialogRoute::transitionMs = 0;
        QWidget window;
        // At 420 px wide the window counts as a phone, so the compact layout applies.
        window.resize(420, 800);
        window.show();
        QVERIFY(qvtIsPhone(&window));
        QCoro::Task<> shown = qvtOpenOrderPhotoPreview(&window, &window, OrderPhotoKind::Ready,
                                                       Order::fromApiJson(KitchenBackend::order(3)),
                                                       std::chrono::milliseconds(300));
        bool done = false;
        qvtLaunch([](QCoro::Task<> task, bool *flag) -> QCoro::Task<> {
            co_await std::move(task);
            *flag = true;
        }(std::move(shown), &done), "aperçu de test");
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->content());
        QWidget *panel = DialogRoute::current()->content();
        // QRect::bottom is top + height − 1, so a panel flush with the window's bottom edge ends
        // at height − 1.
        QTRY_COMPARE(panel->geometry().bottom(), window.height() - 1);
        QCOMPARE(panel->geometry().left(), 0);
        QCOMPARE(panel->width(), window.width());
        // Saves a screenshot in the build directory; the test fails if it cannot be written.
        QVERIFY(window.window()->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR) + u"/ready_photo_compact.png"_s));
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
    }

    void referenceSign()
    {
        QJsonObject o = KitchenBackend::order(3);
        // Surrounding spaces are trimmed and "#" is added; a reference that already starts with
        // "#" is not given a second one.
        o.insert(u"reference"_s, u" 1042 "_s);
        QCOMPARE(qvtOrderPhotoReferenceSign(Order::fromApiJson(o)), u"#1042"_s);
        o.insert(u"reference"_s, u"#77"_s);
        QCOMPARE(qvtOrderPhotoReferenceSign(Order::fromApiJson(o)), u"#77"_s);
    }
};

QTEST_MAIN(TestOrderPhotos)
#include "tst_order_photos.moc"
