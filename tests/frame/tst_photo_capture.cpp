// Taking a photo: the capture dialog with a camera twin, the picker path.

#include "frame/photo_capture.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "kit_test_helpers.h"
#include "platform_twins.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Walks every descendant of root of type T and returns the first whose accessible name equals
// text, or nullptr if none does. Buttons are therefore found by their accessible name, so a
// relabelled button makes the lookup come back empty.
template<typename T>
T *findByText(QWidget *root, const QString &text)
{
    for (T *w : root->findChildren<T *>()) {
        if (w->accessibleName() == text)
            return w;
    }
    return nullptr;
}
} // namespace

class TestPhotoCapture : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> window;
    // Records each pick request in calls and replies with answer; init clears the calls and resets
    // the answer, so every test counts picker calls from zero.
    ImagePickerTwin picker;

    // Looks for the dialog under the current dialog route and gives nullptr when no route is open,
    // which lets a test tell whether the camera path opened a dialog at all.
    DesktopPhotoDialog *openDialog()
    {
        DialogRoute *route = DialogRoute::current();
        return route ? route->findChild<DesktopPhotoDialog *>() : nullptr;
    }

private Q_SLOTS:
    // The camera twin is installed once for the whole run, before any test can start a capture.
    void initTestCase() { CameraTwin::install(); }
    void init()
    {
        // A zero transition time lets routes open and close within the event-loop turns that the
        // QTRY macros already wait through.
        DialogRoute::transitionMs = 0;
        // Each test starts with a camera that becomes ready; the absent-camera test switches the
        // twin to Fail before starting its task.
        CameraTwin::startMode = CameraTwin::Start::Ready;
        picker.calls.clear();
        picker.answer = PickedImage{u"/tmp/chosen.jpg"_s, nullptr};
        // Each test gets a fresh 1280x800 exposed window, and cleanup destroys it, so nothing a
        // test showed stays for the next.
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void gallerySourceGoesStraightToThePicker()
    {
        // With the Gallery source, a 1280x1280 limit and quality 75, no dialog route opens. The
        // picker receives exactly those limits and that quality, and its answer path comes back as
        // the task's value.
        auto pending = startTask(DesktopPhotoPicker::pickWithCamera(&picker, window.get(), 75, ImagePickSource::Gallery, 1280, 1280));
        QTRY_VERIFY(pending->done);
        QVERIFY(!DialogRoute::current());
        QCOMPARE(picker.calls.size(), 1);
        QCOMPARE(picker.calls[0].maxWidth, std::optional<int>(1280));
        QCOMPARE(picker.calls[0].maxHeight, std::optional<int>(1280));
        QCOMPARE(picker.calls[0].quality, 75);
        QCOMPARE(pending->value->path, u"/tmp/chosen.jpg"_s);
    }

    void resolutionRule()
    {
        // Cases traced: width 1900 with no height wants high resolution, while 1280 does not, with
        // or without a 1280 height. A camera request at 1900 must then reach the twin with
        // highResolution set.
        QVERIFY(DesktopPhotoPicker::wantsHighResolution(1900, std::nullopt));
        QVERIFY(!DesktopPhotoPicker::wantsHighResolution(1280, 1280));
        QVERIFY(!DesktopPhotoPicker::wantsHighResolution(1280, std::nullopt));
        auto pending = startTask(DesktopPhotoPicker::pickWithCamera(&picker, window.get(), 90, ImagePickSource::Camera, 1900));
        // Waits until the twin camera exists and has been given a parent before its highResolution
        // flag is read.
        QTRY_VERIFY(CameraTwin::last && CameraTwin::last->parent());
        QVERIFY(CameraTwin::last->highResolution);
        // Popping the route closes the dialog without a photo, so the task finishes and does not
        // outlive the test.
        DialogRoute::current()->pop();
        QTRY_VERIFY(pending->done);
    }

    void cameraAbsentLeadsToThePicker()
    {
        // With the camera failing to start, the dialog must show kUnavailable and leave "Prendre
        // la photo" without a tap action.
        CameraTwin::startMode = CameraTwin::Start::Fail;
        auto pending = startTask(DesktopPhotoPicker::pickWithCamera(&picker, window.get(), 85, ImagePickSource::Camera, 1600));
        DesktopPhotoDialog *dialog = openDialog();
        QVERIFY(dialog);
        // The lambda runs again on each QTRY retry, so the wait lasts until some visible label
        // carries the unavailable text.
        QTRY_VERIFY(dialog->findChild<QLabel *>() && [&] {
            for (QLabel *l : dialog->findChildren<QLabel *>())
                if (l->text() == DesktopPhotoDialog::kUnavailable && l->isVisible())
                    return true;
            return false;
        }());
        DialogRoute *route = DialogRoute::current();
        auto *take = findByText<SolidSiteBtn>(route, u"Prendre la photo"_s);
        QVERIFY(take && !take->hasTapAction());
        // "Choisir un fichier" hands off to the picker with the Gallery source, keeping the
        // caller's 1600 width limit and quality 85.
        QTest::mouseClick(findByText<OutlineSiteBtn>(route, u"Choisir un fichier"_s), Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        QCOMPARE(picker.calls.size(), 1); // after the dialog closed fully
        QCOMPARE(picker.calls[0].source, ImagePickSource::Gallery);
        QCOMPARE(picker.calls[0].maxWidth, std::optional<int>(1600));
        QCOMPARE(picker.calls[0].quality, 85);
        QVERIFY(pending->value.has_value());
    }

    void captureWritesAPrivateFileRemovedAfterUse()
    {
        auto pending = startTask(DesktopPhotoPicker::pickWithCamera(&picker, window.get(), 85, ImagePickSource::Camera, 1600));
        DesktopPhotoDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->cameraReady());
        DialogRoute *route = DialogRoute::current();
        auto *take = findByText<SolidSiteBtn>(route, u"Prendre la photo"_s);
        QVERIFY(take && take->hasTapAction());
        // The second click lands while the first capture is still unanswered. The twin's capture
        // count staying at 1, and the label switching to "Capture…", show that the button dropped
        // its tap action while busy.
        QTest::mouseClick(take, Qt::LeftButton);
        QTest::mouseClick(take, Qt::LeftButton); // second press while busy: nothing
        QCOMPARE(CameraTwin::last->captures, 1);
        QCOMPARE(take->props().label, u"Capture…"_s);
        QVERIFY(!take->hasTapAction());
        // "Choisir un fichier" does nothing while busy.
        QTest::mouseClick(findByText<OutlineSiteBtn>(route, u"Choisir un fichier"_s), Qt::LeftButton);
        QVERIFY(!pending->done);

        // A failed capture shows the error and frees the button.
        CameraTwin::last->answerCapture({});
        QCOMPARE(dialog->error(), DesktopPhotoDialog::kCaptureFailed);
        QVERIFY(take->hasTapAction());
        QTest::mouseClick(take, Qt::LeftButton);
        // The QPointer turns null when the twin is destroyed, which is how the test later sees the
        // camera go with the dialog.
        QPointer<CameraTwin> camera = CameraTwin::last;
        camera->answerCapture(QByteArrayLiteral("\xFF\xD8jpeg"));
        QTRY_VERIFY(pending->done);
        QVERIFY(pending->value.has_value());
        const QString path = pending->value->path;
        const QFileInfo info(path);
        QCOMPARE(info.fileName(), u"photo.jpg"_s);
        // The capture is written as photo.jpg in a directory whose name starts with
        // quorvante-camera-, and that directory grants no read permission to group or others.
        QVERIFY(info.dir().dirName().startsWith(u"quorvante-camera-"_s));
        QVERIFY(info.exists());
        QVERIFY(!(QFile::permissions(info.dir().path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
        QVERIFY(picker.calls.isEmpty()); // returned as captured
        QTRY_VERIFY(!camera);            // the dialog went, the camera with it
        pending.reset();                 // the caller drops the photo: the directory goes
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(info.dir().path()));
    }

    void closingReleasesTheCamera()
    {
        // destroyed counts across the whole run, so the check compares against the value taken
        // before this test.
        const int before = CameraTwin::destroyed;
        auto pending = startTask(DesktopPhotoPicker::pickWithCamera(&picker, window.get(), 85, ImagePickSource::Camera, 1600));
        QTRY_VERIFY(openDialog() && openDialog()->cameraReady());
        QPointer<CameraTwin> camera = CameraTwin::last;
        // Closing through the dialog's qvtDialogClose control ends the task with no value and does
        // not reach the picker.
        QTest::mouseClick(DialogRoute::current()->findChild<QWidget *>(u"qvtDialogClose"_s), Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->value.has_value());
        QVERIFY(picker.calls.isEmpty());
        QTRY_COMPARE(CameraTwin::destroyed, before + 1);
    }
};

QTEST_MAIN(TestPhotoCapture)
#include "tst_photo_capture.moc"
