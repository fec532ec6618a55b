// The QR time clock's scanner: badge codes drawn into camera-like frames and
// decoded, the scanner's rules for camera and reader input, its receipt and
// change callback, and the QR header's buttons and refreshes.

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr.h"
#include "backoffice/pointage_qr_badge.h"
#include "backoffice/pointage_qr_scanner.h"
#include "backoffice/pointage_qr_surface.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "platform/barcode_decoder.h"
#include "platform/barcode_scanner_view.h"
#include "platform/secure_store.h"
#include "platform/task_launch.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a badge string from the fixed prefix and 48 copies of one character; scannerCode('a')
// gives the prefix followed by "aaa…a", 54 characters in all. Tests use lower-case forms as valid
// badges, and the typedInvalid and decodeFrames rows show that an upper-case filler or a
// 47-character filler is refused.
QString scannerCode(char digit)
{
    return u"QVTP1-"_s + QString(48, QLatin1Char(digit));
}

// A QR code drawn into a grey 1280 × 720 frame: modules of `module` pixels,
// centred on `centre`, turned by `angle` degrees, with a white quiet zone.
void scannerDraw(QImage &frame, const QString &text, int module, QPointF centre, qreal angle)
{
    // The matrix comes from the same generator the application uses, so the drawing exercises the
    // real encoder and the decoder together; the code reads only m.size and m.at(x, y).
    const QrMatrix m = qvtQrMatrix(text.toUtf8());
    QPainter p(&frame);
    // Antialiasing is off so modules are pure black on pure white with no grey edges, even when
    // the code is rotated.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The painter moves to the centre, rotates, then moves back by half the side. This turns the
    // code about its own centre. Swapping the translate and rotate calls would swing the code
    // around the frame origin and could push it out of the frame.
    p.translate(centre);
    p.rotate(angle);
    // Each side gets four modules of quiet zone, so the side is (m.size + 8) * module. For a
    // 25-module matrix at module 8, that is 33 * 8 = 264 pixels.
    const qreal side = (m.size + 8) * module;
    p.translate(-side / 2, -side / 2);
    p.fillRect(QRectF(0, 0, side, side), Qt::white);
    // Each dark module at (x, y) is drawn at ((x + 4) * module, (y + 4) * module). The +4 keeps
    // the data inside the white quiet zone painted just before.
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y))
                p.fillRect(QRectF((x + 4) * module, (y + 4) * module, module, module), Qt::black);
}

// The mid-grey background stands apart from both the white quiet zone and the black modules, so
// the decoder has to find the code rather than treat the whole frame as a symbol.
QImage scannerFrame()
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(QColor(96, 104, 112));
    return frame;
}

} // namespace

// Each test function gets a fresh fake backend, a fresh client and fresh replies from init, and
// cleanup tears them down, so no request log or token carries over between tests.
class TestPointageScanner : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;
    // Non-state POSTs take replies from the front of this queue. Once it is empty, the handler in
    // init answers with a default receipt naming Julie, with action start at 10:31.
    QList<FakeReply> scanReplies; // served in turn; then a receipt
    // The body returned for every "state" request; surfaceButtons replaces it to set the mode and
    // the two permissions for each row.
    QJsonObject stateReply{{u"ok"_s, true}, {u"mode"_s, u"qr"_s}, {u"can_issue"_s, true}, {u"can_scan"_s, true}};

    QString path() const { return FakeBackend::api(u"/pointage_qr.php"_s); }
    // Returns the "code" field of each POST to the pointage path whose "action" matches, in the
    // order sent. State requests carry no code, so for them only the size of the list is used.
    QStringList sent(const QString &action) const
    {
        QStringList codes;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.json().toObject().value("action"_L1).toString() == action)
                codes << r.json().toObject().value("code"_L1).toString();
        return codes;
    }

private Q_SLOTS:
    void init()
    {
        // A new in-memory secure store per test keeps the stored token from one test out of the
        // next.
        QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        scanReplies.clear();
        // One POST handler serves every action: "state" returns stateReply, and anything else
        // takes the next queued reply or the default receipt.
        backend->on("POST", path(), [this](const FakeRequest &r) {
            const QString action = r.json().toObject().value("action"_L1).toString();
            if (action == "state"_L1)
                return FakeReply::json(stateReply);
            if (!scanReplies.isEmpty())
                return scanReplies.takeFirst();
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"employee_name"_s, u"Julie"_s},
                                               {u"action"_s, u"start"_s}, {u"time"_s, u"10:31"_s}});
        });
        // The client is a raw pointer deleted in cleanup before the backend is reset, so no
        // request outlives its server.
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
    }
    void cleanup()
    {
        delete client;
        client = nullptr;
        backend.reset();
    }

    void decodeFrames_data()
    {
        // An empty sentCode means the frame must decode without any scan request being sent.
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QString>("sentCode"); // empty: nothing sent
        QImage plain = scannerFrame();
        scannerDraw(plain, scannerCode('a'), 8, {640, 360}, 0);
        QImage small = scannerFrame();
        // Four-pixel modules, placed off centre, check that a small code away from the middle is
        // still found.
        scannerDraw(small, scannerCode('b'), 4, {300, 200}, 0);
        QImage turned = scannerFrame();
        scannerDraw(turned, scannerCode('c'), 7, {700, 380}, 10);
        QImage two = scannerFrame();
        // The frame holds a URL code and a badge side by side; only the badge may be sent.
        scannerDraw(two, u"https://example.invalid/menu"_s, 6, {300, 360}, 0);
        scannerDraw(two, scannerCode('d'), 6, {950, 360}, 0);
        QImage upper = scannerFrame();
        // The code decodes, but its upper-case filler fails the badge format, so the scanner stays
        // ready and sends nothing.
        scannerDraw(upper, u"QVTP1-"_s + QString(48, QLatin1Char('E')), 7, {640, 360}, 0);
        QTest::newRow("plain") << plain << scannerCode('a');
        QTest::newRow("small") << small << scannerCode('b');
        QTest::newRow("turned 10 degrees") << turned << scannerCode('c');
        QTest::newRow("two codes, one a badge") << two << scannerCode('d');
        QTest::newRow("upper case") << upper << QString();
    }
    void decodeFrames()
    {
        QFETCH(QImage, frame);
        QFETCH(QString, sentCode);
        PointageQrScanner scanner(client, {}, nullptr, false);
        scanner.cameraView()->feedFrame(frame);
        // Waiting for exactly one decoded frame stops the checks below from running before the
        // decoder has seen the image.
        QTRY_COMPARE(scanner.cameraView()->decodedFrames(), 1);
        // A rejected reading leaves the scanner idle with its ready prompt and makes no scan
        // request.
        if (sentCode.isEmpty()) {
            QVERIFY(!scanner.state()->busy);
            QCOMPARE(scanner.state()->message, u"Présentez le QR de l’employé."_s);
            QCOMPARE(sent(u"scan"_s), QStringList());
            return;
        }
        // A valid badge is sent once. The default receipt then shows the name, "Arrivée" for
        // action start, and the time.
        QTRY_VERIFY(scanner.state()->done);
        QCOMPARE(sent(u"scan"_s), QStringList{sentCode});
        QCOMPARE(scanner.state()->message, u"Julie · Arrivée enregistrée à 10:31."_s);
    }

    void framesDroppedWhileDecoding()
    {
        // A blank grey frame is enough here: the test checks frame throughput, not content. Of
        // three frames fed back to back, only the first is decoded and the other two are dropped
        // while it is in progress.
        BarcodeScannerView view(nullptr, false);
        QImage frame = scannerFrame();
        view.feedFrame(frame);
        view.feedFrame(frame);
        view.feedFrame(frame);
        QTRY_COMPARE(view.decodedFrames(), 1);
        QCOMPARE(view.droppedFrames(), 2);
    }

    void busyAndDoneIgnoreInput()
    {
        // The 80 ms delay keeps the scanner busy long enough for the reader and camera input below
        // to arrive mid-request.
        scanReplies = {FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"action"_s, u"stop"_s}, {u"time"_s, u"18:00"_s}})
                           .withDelay(80)};
        PointageQrScanner scanner(client, {}, nullptr, false);
        PointageQrScannerState *s = scanner.state();
        // The surrounding spaces are trimmed. The final check shows the code sent is
        // scannerCode('1') with no spaces.
        scanner.readerField()->setText(u"  "_s + scannerCode('1') + u" "_s);
        QTest::keyClick(scanner.readerField()->editor(), Qt::Key_Return);
        QVERIFY(s->busy);
        // The field empties as soon as Return submits, and the prompt switches to the checking
        // message.
        QCOMPARE(scanner.readerField()->text(), QString());
        QCOMPARE(s->message, u"Vérification…"_s);
        // A reader entry and a camera reading that arrive while busy are both ignored; neither
        // reaches the backend.
        s->submitReader(scannerCode('2'));
        s->readBarcode({scannerCode('3')});
        QTRY_VERIFY(s->done);
        // This receipt has no employee_name, so the message has no name prefix, and action stop
        // reads as "Départ".
        QCOMPARE(s->message, u"Départ enregistré à 18:00."_s);
        // Once done, the scanner also ignores reader input until restart; busy stays false and
        // nothing is sent.
        s->submitReader(scannerCode('4'));
        QVERIFY(!s->busy);
        QCOMPARE(sent(u"scan"_s), QStringList{scannerCode('1')});
        // "Scanner un autre QR" returns to ready.
        auto *again = scanner.findChild<QWidget *>(u"pointageScannerAgain"_s);
        // The "again" widget is shown only in the done state; restart hides it and brings back the
        // ready prompt.
        QVERIFY(again && !again->isHidden());
        s->restart();
        QVERIFY(!s->done);
        QCOMPARE(s->message, u"Présentez le QR de l’employé."_s);
        QVERIFY(again->isHidden());
    }

    void readerFieldClearedWhileSending()
    {
        // The delayed reply holds the first badge in flight while a second one is typed key by
        // key, as a hardware reader would.
        scanReplies = {FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"action"_s, u"stop"_s}, {u"time"_s, u"18:00"_s}})
                           .withDelay(80)};
        PointageQrScanner scanner(client, {}, nullptr, false);
        QLineEdit *editor = scanner.readerField()->editor();
        QTest::keyClicks(editor, scannerCode('1'));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(scanner.state()->busy);
        // The reader types its next badge while the first one is being sent.
        QTest::keyClicks(editor, scannerCode('2'));
        QTest::keyClick(editor, Qt::Key_Return);
        // The second badge is cleared from the field but never sent, so exactly one scan request
        // exists once the first finishes.
        QCOMPARE(scanner.readerField()->text(), QString());
        QTRY_VERIFY(scanner.state()->done);
        QCOMPARE(sent(u"scan"_s), QStringList{scannerCode('1')});
    }

    void failedCodeFromCameraIgnored()
    {
        // A 400 reply with a message makes the scan fail. The scanner shows the backend's text and
        // remembers the failed code.
        scanReplies = {FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"QR expiré."_s}}, 400)};
        PointageQrScanner scanner(client, {}, nullptr, false);
        PointageQrScannerState *s = scanner.state();
        // From one camera reading, the non-badge text is skipped and the first badge ('5') is
        // sent; '6' is never sent, as the final list shows.
        s->readBarcode({u"not a badge"_s, scannerCode('5'), scannerCode('6')});
        QVERIFY(s->busy);
        QTRY_VERIFY(!s->busy);
        QCOMPARE(s->message, u"QR expiré."_s);
        QCOMPARE(s->lastFailedCode, scannerCode('5'));
        // The camera may keep seeing the same failed badge, so repeating it starts no new request.
        s->readBarcode({scannerCode('5')});
        QVERIFY(!s->busy); // the camera does not send it again
        // A reading with no badge leaves the error message in place instead of resetting it.
        s->readBarcode({u"nothing"_s});
        QCOMPARE(s->message, u"QR expiré."_s);
        // Reader input counts as a deliberate retry, so the failed code goes out again. The empty
        // queue then gives it the default receipt.
        s->submitReader(scannerCode('5')); // the reader does
        QVERIFY(s->busy);
        QTRY_VERIFY(s->done);
        QCOMPARE(sent(u"scan"_s), (QStringList{scannerCode('5'), scannerCode('5')}));
    }

    void typedInvalid_data()
    {
        QTest::addColumn<QString>("text");
        // One row each for an upper-case filler, a filler one character short (47), and empty
        // text.
        QTest::newRow("upper case") << QString(u"QVTP1-"_s + QString(48, QLatin1Char('A')));
        QTest::newRow("short") << QString(u"QVTP1-"_s + QString(47, QLatin1Char('a')));
        QTest::newRow("empty") << QString();
    }
    void typedInvalid()
    {
        QFETCH(QString, text);
        PointageQrScanner scanner(client, {}, nullptr, false);
        // These are refused before any request: the invalid-QR message appears, the scanner stays
        // idle, and the backend sees no scan.
        scanner.state()->submitReader(text);
        QCOMPARE(scanner.state()->message, u"QR de pointage invalide."_s);
        QVERIFY(!scanner.state()->busy);
        QCOMPARE(sent(u"scan"_s), QStringList());
    }

    void receiptCallsBackEvenAfterClosing_data()
    {
        // The callback must fire whether the scanner is kept or deleted while its request is in
        // flight.
        QTest::addColumn<bool>("close");
        QTest::newRow("open") << false;
        QTest::newRow("closed meanwhile") << true;
    }
    void receiptCallsBackEvenAfterClosing()
    {
        QFETCH(bool, close);
        // With close set, the 60 ms delay lets the delete below happen before the reply arrives.
        scanReplies = {FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"action"_s, u"start"_s}, {u"time"_s, u"9:00"_s}})
                           .withDelay(close ? 60 : 0)};
        int calls = 0;
        // The callback coroutine counts its calls through a reference to a local variable;
        // QTRY_COMPARE keeps this function alive until the count is reached.
        auto *scanner = new PointageQrScanner(
            client,
            [&calls]() -> QCoro::Task<> {
                ++calls;
                co_return;
            },
            nullptr, false);
        scanner->state()->submitReader(scannerCode('7'));
        // Deleting the scanner mid-request must still lead to exactly one callback once the
        // receipt comes back.
        if (close)
            delete scanner;
        QTRY_COMPARE(calls, 1);
        if (!close) {
            QVERIFY(scanner->state()->done);
            // In the open case, the message label shows the receipt without a name (none is in the
            // reply), and the ready panel is hidden.
            QCOMPARE(scanner->findChild<QLabel *>(u"pointageScannerMessage"_s)->text(),
                     u"Arrivée enregistrée à 9:00."_s);
            QVERIFY(scanner->findChild<QWidget *>(u"pointageScannerReady"_s)->isHidden());
            delete scanner;
        }
    }

    void cameraUnavailableKeepsReader()
    {
        PointageQrScanner scanner(client, {}, nullptr, true);
        // The check is only meaningful on a machine without a camera, so the test skips where one
        // is found.
        if (!scanner.cameraView()->cameraUnavailable())
            QSKIP("a camera is present on this machine");
        QCOMPARE(BarcodeScannerView::unavailableText(), u"Caméra indisponible. Utilisez le lecteur de QR."_s);
        // Without a camera, the reader path must still complete a scan.
        scanner.state()->submitReader(scannerCode('8'));
        QTRY_VERIFY(scanner.state()->done);
    }

    void surfaceButtons_data()
    {
        QTest::addColumn<bool>("issue");
        QTest::addColumn<bool>("scan");
        // All four combinations of can_issue and can_scan.
        QTest::newRow("both") << true << true;
        QTest::newRow("issue only") << true << false;
        QTest::newRow("scan only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void surfaceButtons()
    {
        QFETCH(bool, issue);
        QFETCH(bool, scan);
        qvtInstallPointageQrScanner();
        stateReply = QJsonObject{{u"ok"_s, true}, {u"mode"_s, u"classic"_s}, {u"can_issue"_s, issue},
                                 {u"can_scan"_s, scan}};
        std::optional<bool> manual;
        // The pointer starts at a non-null value that is never dereferenced, so a later nullptr
        // shows the builder really passed null rather than never being called.
        QWidget *lastActions = reinterpret_cast<QWidget *>(1);
        // The builder receives a flag and an actions widget (or null) and moves the actions into
        // the widget it returns.
        PointageQrSurface surface(client, {}, [&](bool m, QWidget *actions) {
            manual = m;
            lastActions = actions;
            auto *shown = new QWidget;
            if (actions)
                actions->setParent(shown);
            return shown;
        });
        QTRY_VERIFY(surface.state()->state().has_value());
        // Once the state has loaded, the builder has been called with true as its flag in every
        // row.
        QCOMPARE(manual, std::optional<bool>(true));
        // An actions widget is passed exactly when at least one permission is granted, and each
        // button exists only with its own permission.
        QCOMPARE(lastActions != nullptr, issue || scan);
        QCOMPARE(surface.findChild<QWidget *>(u"pointageQrIssue"_s) != nullptr, issue);
        QCOMPARE(surface.findChild<QWidget *>(u"pointageQrScan"_s) != nullptr, scan);
        if (scan) // the scan button shows the camera
            QCOMPARE(surface.findChild<QVTCardActionButton *>(u"pointageQrScan"_s)->props().icon, u"camera"_s);
    }

    void surfaceRefreshesAfterDialog()
    {
        qvtInstallPointageQrScanner();
        QWidget window;
        // The surface sits in a shown, sized window so the dialog it opens has a host.
        window.resize(900, 700);
        auto *surface = new PointageQrSurface(client, {}, [](bool, QWidget *actions) {
            auto *shown = new QWidget;
            if (actions)
                actions->setParent(shown);
            return shown;
        }, &window);
        window.show();
        QTRY_VERIFY(surface->state()->state().has_value());
        // The number of state reads before the dialog opens. No new read may happen while the
        // dialog is up, and closing it must cause exactly one more.
        const int before = int(sent(u"state"_s).size());
        qvtLaunch(surface->open(true), "test");
        QTRY_VERIFY(DialogRoute::current());
        QVERIFY(DialogRoute::current()->findChild<PointageQrScanner *>());
        QCOMPARE(int(sent(u"state"_s).size()), before);
        DialogRoute::current()->pop();
        QTRY_COMPARE(int(sent(u"state"_s).size()), before + 1);
    }

    void surfaceSingleFlightAndClientChange()
    {
        // This replaces init's handler: every POST gets the state reply after 40 ms, so a second
        // refresh can arrive while the first is still running.
        backend->on("POST", path(), [this](const FakeRequest &) {
            return FakeReply::json(stateReply).withDelay(40);
        });
        PointageQrSurfaceState state(client);
        // A one-hour period means only the read made by start happens within the test.
        state.refreshPeriod = 1h;
        state.start();
        QVERIFY(state.refreshing());
        QCoro::Task<> second = state.refresh(); // a read is running: nothing more is sent
        // The overlapping refresh finishes with ok and sends nothing; the request count stays at
        // one.
        QCOMPARE(await(std::move(second)).ok(), true);
        QTRY_VERIFY(state.state().has_value());
        QCOMPARE(backend->countTo(path()), 1);
        // Restarting with a 10 ms period reads immediately and then keeps reading, so at least
        // four requests pile up.
        state.refreshPeriod = 10ms;
        state.start();
        QTRY_VERIFY(backend->countTo(path()) >= 4); // read now, then periodically
        // Going back to one hour stops the periodic reads, and the wait lets any read in flight
        // finish before the client changes.
        state.refreshPeriod = 1h;
        state.start();
        QTRY_VERIFY(!state.refreshing());
        QVTMobileApiClient other(backend->baseUrl());
        other.restoreToken(u"tok2"_s);
        // The log is cleared so the last request afterwards must come from the new client.
        backend->clearRequests();
        // Changing the client drops the loaded state at once and reads again with the new token,
        // as the authorization header shows.
        state.setClient(&other);
        QVERIFY(!state.state().has_value());
        QTRY_VERIFY(state.state().has_value());
        QCOMPARE(backend->requests().last().header("authorization"), QByteArrayLiteral("Bearer tok2"));
    }
};

QTEST_MAIN(TestPointageScanner)
#include "tst_pointage_scanner.moc"
