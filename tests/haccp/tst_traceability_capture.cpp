// Traceability capture: the camera step, the reading of the label photo
// (fills empty fields; a slow reading keeps the stored path), the supplier
// suggestions, the checks and the entry sent; and the photo field of the
// entry dialogs (size cap, cancel, disabled while capturing).

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_tracabilite_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "picture_files.h"
#include "platform/image_picker.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file of exactly n bytes in a private directory, as the picker gives one.
PickedImage traceabilityFile(qint64 n, const QString &name = u"photo.jpg"_s)
{
    // Each call makes a new private directory; the file is n bytes in all, counting the two header
    // bytes, so traceabilityFile(10) writes 2 + 8 bytes and the sizes in photoFieldCap are the
    // file's exact length.
    auto dir = qvtPrivateTempDir(u"qvt-test-"_s);
    const QString path = dir->filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("\xFF\xD8", 2) + QByteArray(n - 2, 'x')); // a JPEG's start: what the camera gives
    file.close();
    // The directory handle is passed on together with the path rather than left to this function's
    // scope.
    return qvtPickedFile(path, dir);
}

} // namespace

class TestTraceabilityCapture : public QObject
{
    Q_OBJECT

private:
    // Each test gets a fresh backend, client and window from init(); cleanup() resets them in
    // reverse order, the client before the server it points at.
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QVTMobileApiClient> m_client;
    std::unique_ptr<QWidget> m_window;
    // Texts shown as notices, gathered by the presenter installed in init().
    QStringList m_notices;

    // Every endpoint is reached through the one URL /admin/ajax.php and told apart by its f query
    // value, so this keeps only the requests whose f equals endpoint.
    QList<FakeRequest> ajax(const QString &endpoint) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s)) {
            if (r.queryValue(u"f"_s) == endpoint)
                out.append(r);
        }
        return out;
    }

private Q_SLOTS:
    // DialogRoute::transitionMs is shared by every test, so it is set once for the whole run
    // rather than in init().
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        m_notices.clear();
        // The presenter keeps the text only, dropping the parent and tone, so tests compare exact
        // notice texts; cleanup() removes it so no later test appends to this object.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { m_notices.append(text); });
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // Default replies for all four endpoints; a test that needs another reply, like the slow
        // reading, registers its own for the same endpoint and expects that one to be used.
        m_server->onAjax("GET", u"ajax_tracabilite_suppliers.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true,'items':['Alpha','Beta','Gamma Alimentaire']}")));
        m_server->onAjax("POST", u"ajax_tracabilite_save.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true,'photo':'uploads/t/1.jpg'}")));
        // The reading reply gives a blank nom_produit next to nom 'Yaourt', a DLC in
        // year-month-day form and a temperature with a comma and a unit;
        // readingFillsEmptyFieldsThenSaves expects Yaourt, 15/04/2026 and 3.5 out of them.
        m_server->onAjax("POST", u"ajax_tracabilite_ai_extract.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true,'data':{'nom_produit':' ','nom':'Yaourt',"
                                                       "'lot':'L7','dlc':'2026-04-15','temperature':'3,5 °C'}}")));
        m_server->onAjax("POST", u"ajax_tracabilite_entry_save.php"_s, FakeReply::json(qvtQuotedJson("{'ok':true}")));
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        // A stored token lets the flows run signed in, so no login request shows up among the
        // requests the tests count.
        m_client->restoreToken(u"tok"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 900);
        m_window->show();
        // The visibility checks in the tests rely on this window being shown and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Pops every route a test left open, before the window is destroyed.
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        // The seams are static slots reached by reference; leaving one set would hand this test's
        // camera or picker to the next test.
        qvtTracabiliteCameraSeam() = nullptr;
        HygienePhotoFieldState::pickSeam() = nullptr;
        qvtSetNoticePresenter({});
        m_window.reset();
        m_client.reset();
        m_server.reset();
    }

    void cancelledCameraOpensNothing()
    {
        qvtTracabiliteCameraSeam() = [](QWidget *) -> QCoro::Task<std::optional<PickedImage>> { co_return std::nullopt; };
        // With the camera cancelled the flow still ends well, no route is pushed and not even the
        // supplier list is fetched: the server sees no request at all.
        const auto done = await(openTracabiliteEntry(m_client.get(), m_window.get(), nullptr, {}));
        QVERIFY(done.ok());
        QVERIFY(!DialogRoute::current());
        QCOMPARE(m_server->requests().size(), 0);
    }

    void failedCaptureOpensTheFormWithABanner()
    {
        qvtTracabiliteCameraSeam() = [](QWidget *) -> QCoro::Task<std::optional<PickedImage>> {
            // The throw plays a camera that cannot start; the unreachable co_return only makes the
            // lambda a coroutine.
            throw std::runtime_error("no camera");
            co_return std::nullopt;
        };
        // The flow stays pending while the form is open, so it is kept here and settled only after
        // the route is popped.
        auto flow = openTracabiliteEntry(m_client.get(), m_window.get(), nullptr, {});
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardTracabiliteDialog *>();
        QVERIFY(dialog);
        // There is no photo, so the form opens without the scan view and the failure shows as its
        // message.
        QVERIFY(!dialog->showsScan());
        QCOMPARE(dialog->state()->message(), u"Impossible d’ouvrir la caméra. Vous pouvez remplir manuellement."_s);
        DialogRoute::current()->pop();
        QVERIFY(QCoro::waitFor(settle(std::move(flow))).ok());
    }

    // "Choisir un fichier" in the camera dialog leads to the picker: when
    // the picker refuses the chosen file, the form says why, not that the
    // camera could not be opened (it was never asked to).
    void refusedFileOpensTheFormWithThePickersFailure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("sparseTo"); // > 0: the file is made that long
        QTest::addColumn<QString>("message");
        const QString manual = u" Vous pouvez remplir manuellement."_s;
        QTest::newRow("JPEG cut short") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << qint64(0)
                                        << u"Image illisible."_s + manual;
        // The file holds only two header bytes and is then grown to one byte past the picker's
        // limit.
        QTest::newRow("over 20 MiB") << QByteArray("\xFF\xD8", 2) << qvtMaxPickedImageBytes + 1
                                     << u"Image trop volumineuse (20 Mo au plus)."_s + manual;
    }

    void refusedFileOpensTheFormWithThePickersFailure()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, sparseTo);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = qvtWriteTestFile(dir.filePath(u"choisie.jpg"_s), bytes);
        // resize grows the file without writing its content, so the size check is reached without
        // writing over 20 MiB.
        if (sparseTo > 0)
            QVERIFY(QFile(path).resize(sparseTo));
        // The seam goes through ChosenFilePicker with a set path, so the failure comes from
        // pickImage's checks on that file, not from the camera.
        qvtTracabiliteCameraSeam() = [path](QWidget *) -> QCoro::Task<std::optional<PickedImage>> {
            ChosenFilePicker picker;
            picker.chosen = path;
            co_return co_await picker.pickImage(nullptr, ImagePickSource::Gallery, 1900, std::nullopt, 90);
        };
        auto flow = openTracabiliteEntry(m_client.get(), m_window.get(), nullptr, {});
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardTracabiliteDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->state()->message(), message);
        DialogRoute::current()->pop();
        QVERIFY(QCoro::waitFor(settle(std::move(flow))).ok());
    }

    void readingFillsEmptyFieldsThenSaves()
    {
        // Ten bytes are enough: the fake backend answers the upload and the reading with fixed
        // data whatever the file holds.
        const PickedImage photo = traceabilityFile(10);
        qvtTracabiliteCameraSeam() = [photo](QWidget *) -> QCoro::Task<std::optional<PickedImage>> { co_return photo; };
        QStringList calls;
        // Records that the callback ran; the check below expects exactly one call once the flow
        // has settled.
        std::function<QCoro::Task<>()> onSaved = [&calls]() -> QCoro::Task<> {
            calls.append(u"onSaved"_s);
            co_return;
        };
        auto flow = openTracabiliteEntry(m_client.get(), m_window.get(), nullptr, onSaved);
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardTracabiliteDialog *>();
        QVERIFY(dialog);
        DashboardTracabiliteDialogState *s = dialog->state();
        // Right after the photo the reading has started and the scan view is up; its reply arrives
        // later on the event loop.
        QVERIFY(s->analyzing());
        QVERIFY(dialog->showsScan());
        // "Enregistrer" stands in the frame's footer, which has no button while the photo is read.
        auto *frame = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        auto *saveButton = dialog->findChild<SolidSiteBtn *>(u"tracabiliteSave"_s);
        QVERIFY(!saveButton); // no longer in the body
        QVERIFY(frame->footerLifted());
        QCOMPARE(frame->footerWidget()->objectName(), u"tracabiliteSave"_s);
        // The button sits in the frame's footer, but the footer's container is hidden while the
        // reading runs.
        QVERIFY(!frame->footerWidget()->parentWidget()->isVisible());
        // A save while the photo is read does nothing.
        QCoro::waitFor(s->save());
        QVERIFY(ajax(u"ajax_tracabilite_entry_save.php"_s).isEmpty());
        QTRY_VERIFY(!s->analyzing());
        QVERIFY(!dialog->showsScan());
        QCOMPARE(s->productName, u"Yaourt"_s);
        QCOMPARE(s->lot, u"L7"_s);
        // The reading's 2026-04-15 is shown day first as 15/04/2026, and '3,5 °C' becomes '3.5':
        // the comma turned to a point, the unit dropped.
        QCOMPARE(s->dlc, u"15/04/2026"_s);
        QCOMPARE(s->temperature, u"3.5"_s);
        // The stored path comes from the photo upload's reply, not from the reading.
        QCOMPARE(s->photoPath(), u"uploads/t/1.jpg"_s);
        QVERIFY(s->message().isEmpty());
        // The upload sends the photo inline under photo_camera_data; its first 23 characters are
        // the data URL prefix for JPEG.
        QCOMPARE(ajax(u"ajax_tracabilite_save.php"_s).at(0).formValue(u"photo_camera_data"_s).left(23),
                 u"data:image/jpeg;base64,"_s);
        // With product type 'frais', 3.5 passes and a typed '4,1' is flagged as out of range, so
        // the limit for this type lies between the two.
        s->setProductType(u"frais"_s);
        QVERIFY(!s->tempNonConforme());
        s->setTemperature(u"4,1"_s);
        QVERIFY(s->tempNonConforme());
        // Once the reading is done the footer with its button shows again.
        QVERIFY(frame->footerWidget()->isVisible());
        // While saving: the spinner bar at the end of the body, no button.
        auto saving = s->save();
        QVERIFY(s->saving());
        QVERIFY(!frame->footerWidget()->parentWidget()->isVisible());
        QVERIFY(dialog->findChild<SolidSiteBtn *>(u"tracabiliteSaving"_s)->isVisible());
        QCoro::waitFor(std::move(saving));
        // A good save closes the route, runs onSaved once and shows one notice.
        QTRY_VERIFY(!DialogRoute::current());
        QVERIFY(QCoro::waitFor(settle(std::move(flow))).ok());
        QCOMPARE(calls, QStringList{u"onSaved"_s});
        QCOMPARE(m_notices, QStringList{u"Traçabilité enregistrée."_s});
        const QList<FakeRequest> sent = ajax(u"ajax_tracabilite_entry_save.php"_s);
        QCOMPARE(sent.size(), 1);
        // The keys are compared as a list, so both the fields sent and their order must match.
        QStringList keys;
        for (const auto &pair : sent.at(0).form())
            keys.append(pair.first);
        QCOMPARE(keys, (QStringList{u"photo"_s, u"nom_produit"_s, u"numero_lot"_s, u"dlc"_s, u"product_type"_s,
                                    u"temperature"_s, u"fournisseur"_s, u"observed_at"_s}));
        // The typed comma is sent as a point, and observed_at is a date and time to the minute,
        // with no seconds or zone.
        QCOMPARE(sent.at(0).formValue(u"temperature"_s), u"4.1"_s);
        QCOMPARE(sent.at(0).formValue(u"product_type"_s), u"frais"_s);
        QVERIFY(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}$"_s)
                    .match(sent.at(0).formValue(u"observed_at"_s)).hasMatch());
    }

    void slowReadingKeepsTheStoredPath()
    {
        // The reading answers after 2 s while the state gives up after 50 ms, so the time limit,
        // not the reply, ends the analysis.
        m_server->onAjax("POST", u"ajax_tracabilite_ai_extract.php"_s, FakeReply::json(qvtQuotedJson("{'ok':true}")).withDelay(2000));
        // Built straight on the client, with no dialog or route around it.
        DashboardTracabiliteDialogState state(m_client.get(), {});
        state.readingLimit = std::chrono::milliseconds(50);
        // The photo upload still completes, so photoPath() is set although the reading ran out of
        // time.
        state.open(traceabilityFile(10), QString());
        QTRY_VERIFY(!state.analyzing());
        QCOMPARE(state.message(), u"Problème de connexion internet, vous pouvez remplir manuellement."_s);
        QCOMPARE(state.photoPath(), u"uploads/t/1.jpg"_s);
        state.productName = u"Yaourt"_s;
        state.lot = u"L7"_s;
        // save() also accepts a year-month-day DLC and sends it day first.
        state.dlc = u"2026-04-15"_s;
        QCoro::waitFor(state.save());
        QTRY_COMPARE(ajax(u"ajax_tracabilite_entry_save.php"_s).size(), 1);
        const FakeRequest r = ajax(u"ajax_tracabilite_entry_save.php"_s).at(0);
        QCOMPARE(r.formValue(u"photo"_s), u"uploads/t/1.jpg"_s);
        QCOMPARE(r.formValue(u"dlc"_s), u"15/04/2026"_s);
        QCOMPARE(state.dlc, u"2026-04-15"_s); // the field keeps what was typed
    }

    void checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dlc");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << u"15/04/2026"_s << u"Nom, lot et DLC sont obligatoires."_s;
        // A DLC of spaces counts as missing and gives the same text as a missing name.
        QTest::newRow("no dlc") << u"Yaourt"_s << u"  "_s << u"Nom, lot et DLC sont obligatoires."_s;
        // Dashes instead of slashes pass the presence check but fail the format check.
        QTest::newRow("bad dlc") << u"Yaourt"_s << u"15-04-2026"_s << u"DLC invalide (format JJ/MM/AAAA)."_s;
    }

    void checks()
    {
        QFETCH(QString, name);
        QFETCH(QString, dlc);
        QFETCH(QString, message);
        DashboardTracabiliteDialogState state(m_client.get(), {});
        // No photo is given, so only the typed fields matter here.
        state.open(std::nullopt, QString());
        state.productName = name;
        state.lot = u"L7"_s;
        state.dlc = dlc;
        // A refused save sets the message and sends nothing.
        QCoro::waitFor(state.save());
        QCOMPARE(state.message(), message);
        QVERIFY(ajax(u"ajax_tracabilite_entry_save.php"_s).isEmpty());
    }

    void supplierSuggestions()
    {
        DashboardTracabiliteDialogState state(m_client.get(), {});
        state.open(std::nullopt, QString());
        // The supplier list loads on open; the fake backend gives three names.
        QTRY_COMPARE(state.suppliers().size(), 3);
        state.setSupplier(u"al"_s);
        // Matching ignores case: 'al' finds Alpha and Gamma Alimentaire but not Beta, in the
        // list's order.
        QCOMPARE(state.supplierSuggestions(), (QStringList{u"Alpha"_s, u"Gamma Alimentaire"_s}));
        state.setSupplier(u" "_s);
        // A blank entry offers nothing rather than every supplier.
        QVERIFY(state.supplierSuggestions().isEmpty());
        state.setSupplier(u"AL"_s);
        // Choosing replaces the typed 'AL' with the exact name and clears the suggestions, though
        // that name would itself match.
        state.chooseSupplier(u"Alpha"_s);
        QCOMPARE(state.supplier, u"Alpha"_s);
        QVERIFY(state.supplierSuggestions().isEmpty());
    }

    void photoFieldCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("delivered");
        // 1572864 bytes is 1.5 × 1024 × 1024; one byte more crosses the field's cap.
        QTest::newRow("exactly the cap") << qint64(1572864) << true;
        QTest::newRow("one byte more") << qint64(1572865) << false;
    }

    void photoFieldCap()
    {
        QFETCH(qint64, size);
        QFETCH(bool, delivered);
        const PickedImage photo = traceabilityFile(size);
        HygienePhotoFieldState::pickSeam() = [photo](QWidget *) -> QCoro::Task<std::optional<PickedImage>> { co_return photo; };
        // Outer optional: whether onChanged ran at all; inner: the value it was given.
        std::optional<std::optional<QString>> got;
        HygienePhotoFieldConfig config;
        config.onChanged = [&got](std::optional<QString> p) { got = p; };
        HygienePhotoField field(config);
        QCoro::waitFor(field.state()->takePhoto());
        QCOMPARE(got.has_value(), delivered);
        if (delivered)
            QCOMPARE(got->value().size(), 4 * ((size + 2) / 3));
        QCOMPARE(field.errorText(), delivered ? QString() : u"La photo est trop volumineuse."_s);
        // Whether the photo is delivered or refused, the field is no longer busy afterwards.
        QVERIFY(!field.state()->busy());
    }

    // The photo field: a camera that fails says so; a chosen file the
    // picker refuses says why, under the button.
    void photoFieldFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the camera fails
        QTest::addColumn<qint64>("sparseTo");
        QTest::addColumn<QString>("error");
        QTest::newRow("camera fails") << QByteArray() << qint64(0) << u"Impossible d’ouvrir la caméra."_s;
        QTest::newRow("PNG cut short") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) << qint64(0)
                                       << u"Image illisible."_s;
        QTest::newRow("over 20 MiB") << QByteArray("\xFF\xD8", 2) << qvtMaxPickedImageBytes + 1
                                     << u"Image trop volumineuse (20 Mo au plus)."_s;
    }

    void photoFieldFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, sparseTo);
        QTemporaryDir dir;
        // An empty byte row means no file: the seam then throws like a camera that cannot open.
        const QString path = bytes.isEmpty() ? QString() : qvtWriteTestFile(dir.filePath(u"choisie.png"_s), bytes);
        if (sparseTo > 0)
            QVERIFY(QFile(path).resize(sparseTo));
        HygienePhotoFieldState::pickSeam() = [path](QWidget *) -> QCoro::Task<std::optional<PickedImage>> {
            if (path.isEmpty())
                throw std::runtime_error("no camera");
            ChosenFilePicker picker;
            picker.chosen = path;
            co_return co_await picker.pickImage(nullptr, ImagePickSource::Gallery, 1280, 1280, 75);
        };
        int calls = 0;
        HygienePhotoFieldConfig config;
        config.onChanged = [&calls](std::optional<QString>) { ++calls; };
        HygienePhotoField field(config);
        QCoro::waitFor(field.state()->takePhoto());
        // No failure reaches onChanged; the reason shows only as the field's error text.
        QCOMPARE(calls, 0);
        QTEST(field.errorText(), "error");
        QVERIFY(!field.state()->busy());
    }

    void photoFieldCancelAndDisabled()
    {
        // Cancelling is not an error: no callback, no error text, and taps stay allowed.
        HygienePhotoFieldState::pickSeam() = [](QWidget *) -> QCoro::Task<std::optional<PickedImage>> { co_return std::nullopt; };
        int calls = 0;
        HygienePhotoFieldConfig config;
        config.onChanged = [&calls](std::optional<QString>) { ++calls; };
        HygienePhotoField field(config);
        QCoro::waitFor(field.state()->takePhoto());
        QCOMPARE(calls, 0);
        QVERIFY(field.errorText().isEmpty());
        QVERIFY(field.state()->tapsAllowed());
        // Disabled while the camera is open: the photo is dropped.
        const PickedImage photo = traceabilityFile(10);
        // The seam switches the field off while the capture is pending and then returns a photo;
        // the field must drop it and still clear busy.
        HygienePhotoFieldState::pickSeam() = [&field, config, photo](QWidget *) -> QCoro::Task<std::optional<PickedImage>> {
            HygienePhotoFieldConfig off = config;
            off.enabled = false;
            field.setConfig(off);
            co_return photo;
        };
        HygienePhotoFieldConfig on = config;
        // Applies the unchanged config again before the second capture, so switching it off inside
        // the seam is the only change.
        field.setConfig(on);
        QCoro::waitFor(field.state()->takePhoto());
        QCOMPARE(calls, 0);
        QVERIFY(!field.state()->busy());
    }
};

QTEST_MAIN(TestTraceabilityCapture)
#include "tst_traceability_capture.moc"
