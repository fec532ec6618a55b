// The ticket appearance editor on the real web engine, offscreen, with the
// fake backend's page; its address holds the token, which no log line shows.

#include "fake_printer_directory.h"
#include "picture_files.h"
#include "platform/image_picker.h"
#include "platform/web_view.h"
#include "platform_twins.h"
#include "print_fixture.h"
#include "printing/ticket_appearance_editor.h"
#include "frame/theme.h"
#include "wait_latch.h"

#include <QInputMethod>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

// A picker that stays open until the test answers.
class HeldImagePicker : public ImagePicker
{
public:
    // Number of pickImage calls received, read to see whether a request reached the picker.
    int calls = 0;
    // When set, each pick waits on this latch, keeping the pick open until the test releases it.
    QVTLatch *release = nullptr;
    std::optional<PickedImage> answer;
    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *, ImagePickSource, std::optional<int>,
                                                      std::optional<int>, std::optional<int>) override
    {
        ++calls;
        if (release)
            co_await qvtWaitFor(*release);
        // Returns the stored answer, empty unless set, once any latch has been released.
        co_return answer;
    }
};

// Slots exercise TicketAppearanceEditorState and TicketAppearanceEditor against the fake backend's
// page, with the image picker replaced by a twin that is reset for every slot.
class TestTicketAppearanceEditor : public QObject
{
    Q_OBJECT

    PrintFixture f;
    // Replacement picker whose recorded calls and answer are reset in init, so each slot starts
    // with no calls and no chosen file.
    ImagePickerTwin m_picker;
    // Files written by file() and by the desktop-picker rows are removed when the object is
    // destroyed.
    QTemporaryDir m_files;

    QString file(const QString &name, const QByteArray &head, qint64 size)
    {
        const QString path = m_files.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray bytes = head;
        // The header is padded with 'x' up to size, or cut to it when size is smaller: an 8-byte
        // header with size 2097152 gets 2097144 filler bytes.
        bytes.resize(size, 'x');
        out.write(bytes);
        return path;
    }

    QVariant evaluate(TicketAppearanceEditorState *state, const QString &script)
    {
        std::optional<QVariant> out;
        state->controller()->runJavaScript(script, [&out](const QVariant &v) { out = v; });
        // QTRY macros return from the enclosing function on failure; wrapping one in a lambda
        // makes that return leave only the lambda, so evaluate can still return a value.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 30000); }();
        // On a timeout the failure is already recorded and an invalid QVariant is returned.
        return out.value_or(QVariant());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp(this));
        // Installs the fake editor page served at the webview address; some slots replace it with
        // their own reply.
        fakeTicketAppearancePage(*f.server);
        m_picker.calls.clear();
        m_picker.answer.reset();
        qvtSetImagePicker(&m_picker);
    }
    void cleanup()
    {
        // The picker is cleared before teardown so no later code reaches a picker owned by this
        // object.
        qvtSetImagePicker(nullptr);
        f.tearDown();
    }

    void addressAndTheme()
    {
        TicketAppearanceEditorState state(f.client);
        // pageAddress takes the dark flag; false selects the light theme.
        const QUrl light = *state.pageAddress(false);
        QCOMPARE(light.path(), u"/admin/mobile_api/ticket_appearance_webview.php"_s);
        // queryItems compares as an ordered list, so the order token, theme, embedded, picker is
        // fixed as well as the values.
        QCOMPARE(QUrlQuery(light).queryItems(),
                 (QList<QPair<QString, QString>>{
                     {u"token"_s, u"tok"_s}, {u"theme"_s, u"light"_s}, {u"embedded"_s, u"1"_s}, {u"picker"_s, u"app"_s}}));
        QCOMPARE(QUrlQuery(*state.pageAddress(true)).queryItemValue(u"theme"_s), u"dark"_s);
        f.client->clearToken();
        // Without a token, start refuses to load: an error is set and loading is already over.
        state.start(false);
        QCOMPARE(state.error(), u"Reconnectez-vous pour personnaliser les tickets."_s);
        QVERIFY(!state.loading());
    }

    void loadsMeasuresAndKeepsItsPage()
    {
        TicketAppearanceEditor editor(f.client);
        TicketAppearanceEditorState *state = editor.state();
        editor.resize(600, 300);
        editor.show();
        // Loading ends when the page reports its height, which can take long on a cold web engine,
        // hence the 60 s wait.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 60000);
        QCOMPARE(state->error(), QString());
        // Both the state and the widget take the height the page reports, not the 300 the widget
        // was given.
        QCOMPARE(state->height(), 420);
        QCOMPARE(editor.height(), 420);
        const auto requests = f.server->requestsTo(FakeBackend::api(u"/ticket_appearance_webview.php"_s));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().queryValue(u"theme"_s), qvtTheme().isDark() ? u"dark"_s : u"light"_s);

        // A link elsewhere on the same host is not followed.
        QSignalSpy refused(state->controller(), &WebViewController::navigationRefused);
        // Scripts end with 1 so the call yields a plain number instead of the click's undefined
        // result.
        evaluate(state, u"document.getElementById('away').click(); 1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 30000);
        // The refusal fires and the fake server never sees a request for the other page.
        QCOMPARE(f.server->countTo(u"/other.html"_s), 0);

        // The page's messages reach the editor through its channel.
        QSignalSpy notices(state, &TicketAppearanceEditorState::notice);
        evaluate(state, u"document.getElementById('save').click(); 1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 30000);
        QCOMPARE(notices.first().at(0).toString(), u"Apparence enregistrée."_s);
        // The notice signal carries the text and its tone as two arguments.
        QCOMPARE(notices.first().at(1).value<QVTNoticeTone>(), QVTNoticeTone::success);

        // An image of exactly 2 MB goes to the page.
        m_picker.answer = qvtPickedFile(file(u"logo.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8), 2097152));
        evaluate(state, u"document.getElementById('header').click(); 1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(state, u"window.qvtReceived.length"_s).toInt(), 1, 30000);
        QCOMPARE(evaluate(state, u"JSON.stringify(window.qvtReceived[0])"_s).toString(),
                 u"{\"slot\":\"header_image\",\"name\":\"logo.png\",\"mime\":\"image/png\",\"size\":2097152}"_s);
        // The editor asks the picker for quality 95.
        QCOMPARE(m_picker.calls.first().quality, 95);

        // A theme switch asks for the page again.
        editor.setDark(!qvtTheme().isDark());
        QTRY_COMPARE(f.server->countTo(FakeBackend::api(u"/ticket_appearance_webview.php"_s)), 2);
    }

    // The page's address is built again whenever the window's size, its
    // screen or the keyboard change, so a renewed token reaches the page (and
    // a token gone shows the sign-in message).
    void addressFollowsScreenAndKeyboard_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("token"); // empty: signed out
        QTest::newRow("window resized") << u"resize"_s << u"tok2"_s;
        QTest::newRow("screen density") << u"density"_s << u"tok2"_s;
        QTest::newRow("another screen") << u"screen"_s << u"tok2"_s;
        QTest::newRow("keyboard shown") << u"keyboard"_s << u"tok2"_s;
        QTest::newRow("keyboard layout") << u"layout"_s << u"tok2"_s;
        QTest::newRow("keyboard shown, signed out") << u"keyboard"_s << QString();
    }
    void addressFollowsScreenAndKeyboard()
    {
        QFETCH(QString, change);
        QFETCH(QString, token);
        const QString page = FakeBackend::api(u"/ticket_appearance_webview.php"_s);
        TicketAppearanceEditor editor(f.client);
        TicketAppearanceEditorState *state = editor.state();
        editor.resize(600, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Wait for the first load so the change below is what produces the second request.
        QTRY_COMPARE_WITH_TIMEOUT(f.server->countTo(page), 1, 60000);
        if (token.isEmpty())
            f.client->clearToken();
        else
            f.client->restoreToken(token);
        QScreen *screen = editor.windowHandle()->screen();
        QInputMethod *keyboard = QGuiApplication::inputMethod();
        if (change == "resize"_L1)
            editor.resize(700, editor.height());
        else if (change == "density"_L1)
            Q_EMIT screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch() * 2);
        else if (change == "screen"_L1)
            Q_EMIT editor.windowHandle()->screenChanged(screen);
        else if (change == "keyboard"_L1)
            Q_EMIT keyboard->visibleChanged();
        else
            Q_EMIT keyboard->localeChanged();
        // When signed out, the rebuild sets the sign-in error and clears the current address
        // instead of loading.
        if (token.isEmpty()) {
            QCOMPARE(state->error(), u"Reconnectez-vous pour personnaliser les tickets."_s);
            QVERIFY(!state->currentAddress());
            return;
        }
        QVERIFY(state->currentAddress());
        QCOMPARE(QUrlQuery(*state->currentAddress()).queryItemValue(u"token"_s), token);
        // The page is requested again, with the new token in its query.
        QTRY_COMPARE_WITH_TIMEOUT(f.server->countTo(page), 2, 60000);
        QCOMPARE(f.server->requestsTo(page).last().queryValue(u"token"_s), token);
    }

    void pageWithoutTheMark()
    {
        // The reply lacks the qvt-ticket-appearance body class the working page has, so the editor
        // ends loading with an error instead of accepting the page.
        f.server->on("GET", FakeBackend::api(u"/ticket_appearance_webview.php"_s),
                     FakeReply::text("<html><body><main style=\"height:300px\">x</main></body></html>", 200,
                                     "text/html"));
        TicketAppearanceEditor editor(f.client);
        editor.show();
        QTRY_VERIFY_WITH_TIMEOUT(!editor.state()->loading(), 60000);
        QCOMPARE(editor.state()->error(), u"Impossible de charger la personnalisation des tickets."_s);
    }

    // The page's address holds the token: what its console says (here the
    // address itself) is not logged.
    void consoleNotLogged()
    {
        f.server->on("GET", FakeBackend::api(u"/ticket_appearance_webview.php"_s),
                     FakeReply::text("<html><body class=\"qvt-ticket-appearance\"><main style=\"height:300px\">x</main>"
                                     "<script>console.error('adresse ' + location.href);</script></body></html>",
                                     200, "text/html"));
        // Static because the handler must be a capture-free lambda to convert to a
        // QtMessageHandler; cleared first so earlier runs leave nothing in it.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
        {
            TicketAppearanceEditor editor(f.client);
            editor.show();
            QTRY_VERIFY_WITH_TIMEOUT(!editor.state()->loading(), 60000);
            QCOMPARE(editor.state()->error(), QString());
            // A round trip after the console message makes sure it has passed through the message
            // handler before the editor is destroyed.
            evaluate(editor.state(), u"1"_s); // a round trip after the message
        }
        // The editor is destroyed in the block above, before the previous handler is restored, so
        // nothing it logs while closing escapes the capture.
        qInstallMessageHandler(previous);
        // Any captured line containing the token fails the slot and is printed.
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(u"token=tok"_s), qPrintable(line));
    }

    void heights()
    {
        TicketAppearanceEditorState state(f.client);
        // With shown false the view loads nothing, so loading can only end through handleMessage.
        state.shown = false; // nothing loads in the web view
        QVERIFY(state.loading());
        state.shown = true;
        state.handleMessage(u"{\"type\":\"height\",\"value\":0}"_s);
        // Zero and negative heights are ignored: loading continues and the height stays at its
        // starting 180.
        state.handleMessage(u"{\"type\":\"height\",\"value\":-5}"_s);
        QVERIFY(state.loading());
        QCOMPARE(state.height(), 180);
        QSignalSpy changed(&state, &TicketAppearanceEditorState::changed);
        // The first valid height ends loading and emits changed once even when it equals the
        // current height.
        state.handleMessage(u"{\"type\":\"height\",\"value\":180}"_s); // ends the loading even when equal
        QVERIFY(!state.loading());
        QCOMPARE(changed.size(), 1);
        state.handleMessage(u"{\"type\":\"height\",\"value\":180}"_s);
        // A repeated equal height after loading emits nothing.
        QCOMPARE(changed.size(), 1);
        state.handleMessage(u"{\"type\":\"height\",\"value\":512.2}"_s);
        // Fractional heights round up: 512.2 becomes 513.
        QCOMPARE(state.height(), 513);
    }

    void picking_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("notice");
        const QString refused = u"Choisissez une image PNG ou JPEG de 2 Mo maximum."_s;
        // A JPEG header is enough; 1000 bytes are taken without any notice.
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0", 4) << qint64(1000) << QString();
        QTest::newRow("one byte over 2 MB") << QByteArray("\xff\xd8\xff\xe0", 4) << qint64(2097153) << refused;
        QTest::newRow("gif") << QByteArray("GIF89a") << qint64(100) << refused;
        // Four bytes of the PNG signature are not enough to count as PNG.
        QTest::newRow("short png") << QByteArray("\x89PNG", 4) << qint64(4) << refused;
    }
    void picking()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, notice);
        TicketAppearanceEditorState state(f.client);
        QSignalSpy notices(&state, &TicketAppearanceEditorState::notice);
        m_picker.answer = qvtPickedFile(file(u"picked.bin"_s, head, size));
        // pickImage succeeds even when the file is refused; the refusal is reported only as a
        // danger notice.
        QVERIFY(await(state.pickImage(u"footer_image"_s)).ok());
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty()) {
            QCOMPARE(notices.first().at(0).toString(), notice);
            QCOMPARE(notices.first().at(1).value<QVTNoticeTone>(), QVTNoticeTone::danger);
        }
        // The picking flag is cleared after each pick, refused or not.
        QVERIFY(!state.picking());
    }

    // The desktop picker itself hands over the chosen picture as it is.
    void pickingFromTheDesktopPicker_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("sparseTo"); // > 0: the file is made that long (zeros after the bytes)
        QTest::addColumn<QString>("notice"); // empty: taken
        const QString refused = u"Choisissez une image PNG ou JPEG de 2 Mo maximum."_s;
        QTest::newRow("gif") << u"logo.gif"_s << qvtTestGifBytes() << qint64(0) << refused;
        QTest::newRow("no picture") << u"logo.png"_s << QByteArray("not a picture") << qint64(0)
                                    << u"Impossible de charger cette image."_s;
        // Refused unread by the picker's own limit: still over this page's 2 Mo.
        QTest::newRow("over the picker's 20 MiB") << u"big.gif"_s << qvtTestGifBytes() << qvtMaxPickedImageBytes + 1
                                                  << refused;
        QImage red(12, 12, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "JPEG");
        // Two whole JPEG streams back to back are accepted: bytes after the first image's end do
        // not cause a refusal.
        QTest::newRow("JPEG and its gain map after it") << u"phone.jpg"_s << jpeg + jpeg << qint64(0) << QString();
    }
    void pickingFromTheDesktopPicker()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, sparseTo);
        QFETCH(QString, notice);
        ChosenFilePicker desktop;
        desktop.chosen = qvtWriteTestFile(m_files.filePath(file), bytes);
        QVERIFY(!desktop.chosen.isEmpty());
        // Resizing past the written bytes fills the rest with zeros.
        if (sparseTo > 0)
            QVERIFY(QFile(desktop.chosen).resize(sparseTo));
        // The desktop picker replaces the twin for this slot; cleanup clears it before it goes out
        // of scope.
        qvtSetImagePicker(&desktop);
        TicketAppearanceEditorState state(f.client);
        QSignalSpy notices(&state, &TicketAppearanceEditorState::notice);
        QVERIFY(await(state.pickImage(u"header_image"_s)).ok());
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty()) {
            QCOMPARE(notices.first().at(0).toString(), notice);
            QCOMPARE(notices.first().at(1).value<QVTNoticeTone>(), QVTNoticeTone::danger);
        }
    }

    void onePickAtATime()
    {
        HeldImagePicker held;
        QVTLatch release;
        held.release = &release;
        qvtSetImagePicker(&held);
        TicketAppearanceEditorState state(f.client);
        // Only header_image and footer_image are taken as slots; logo never reaches the picker.
        state.handleMessage(u"{\"type\":\"pickImage\",\"value\":\"logo\"}"_s); // another slot: ignored
        QCOMPARE(held.calls, 0);
        state.handleMessage(u"{\"type\":\"pickImage\",\"value\":\"header_image\"}"_s);
        QCOMPARE(held.calls, 1);
        QVERIFY(state.picking());
        // While the first pick is held, a second request is dropped, not queued: the call count
        // stays at 1.
        state.handleMessage(u"{\"type\":\"pickImage\",\"value\":\"footer_image\"}"_s);
        QCOMPARE(held.calls, 1);
        release.release();
        // Releasing the latch lets the held pick finish, which clears picking.
        QTRY_VERIFY(!state.picking());
        state.handleMessage(u"{\"type\":\"pickImage\",\"value\":\"footer_image\"}"_s);
        QCOMPARE(held.calls, 2);
        // The twin is reinstalled before held, a local, is destroyed.
        qvtSetImagePicker(&m_picker);
    }

    void revealOffset_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<int>("offset"); // -1: stays
        // A viewport of 400: the band is to stand between 40 and 360.
        QTest::newRow("already in view") << 100 << 200.0 << 240.0 << -1;
        // Bottom 640 must rise to 360: 640 − 360 = 280.
        QTest::newRow("below: its bottom comes to 90 %") << 0 << 600.0 << 640.0 << 280;
        // Top 300 must come down to 40: 300 − 40 = 260.
        QTest::newRow("above: its top comes to 10 %") << 500 << 300.0 << 340.0 << 260;
        // A band of 400 exceeds the 320 between 40 and 360, so its top goes to 40: 500 − 40 = 460.
        QTest::newRow("taller than 80 %: its top at 10 %") << 0 << 500.0 << 900.0 << 460;
        // The bottom sits 0.8 past 360, less than a pixel, so no scroll is returned.
        QTest::newRow("within a pixel: stays") << 0 << 300.0 << 360.8 << -1;
        // 1990 − 360 = 1630 is clamped to the 1600 passed as the second argument.
        QTest::newRow("bounded to the end") << 0 << 1900.0 << 1990.0 << 1600;
        // 10 − 40 = −30 is clamped to 0.
        QTest::newRow("bounded to the start") << 300 << 10.0 << 30.0 << 0;
    }
    void revealOffset()
    {
        QFETCH(int, current);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(int, offset);
        // Arguments are current offset, largest offset, viewport height, and the band's top and
        // bottom in content coordinates; an empty result means no scroll.
        const std::optional<int> got = qvtRevealScrollOffset(current, 1600, 400, top, bottom);
        QCOMPARE(got.value_or(-1), offset);
    }

    void focusedFieldRevealedAboveTheKeyboard()
    {
        QScrollArea page;
        page.setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // 900 px of spacing above the editor places it at 900 in the scrolled content, with as
        // much below so the area can scroll both ways.
        column->addSpacing(900);
        auto *editor = new TicketAppearanceEditor(f.client);
        column->addWidget(editor);
        column->addSpacing(900);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        TicketAppearanceEditorState *state = editor->state();
        QScrollBar *bar = page.verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        // On desktop no on-screen keyboard reports an inset.
        QCOMPARE(state->keyboardInset(), 0); // a desktop keyboard covers nothing

        // Without an on-screen keyboard the band is kept and nothing scrolls.
        state->handleMessage(u"{\"type\":\"focus\",\"value\":[100,140]}"_s);
        // The band is stored even though no keyboard covers anything.
        QCOMPARE(state->focusBand(), (TicketAppearanceFocusBand{100, 140}));
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);

        // A keyboard of 150 at the bottom: the band comes to 90 % of the 250
        // left above it (the editor starts at 900 in the page).
        state->setKeyboardInset(150);
        // With 150 hidden, 250 remain visible and 90 % of that is 225, so the band bottom at 900 +
        // 140 = 1040 is brought to 225, giving 815.
        QTRY_COMPARE(bar->value(), 900 + 140 - 225);
        // A field further down, focused: revealed again.
        state->handleMessage(u"{\"type\":\"focus\",\"value\":[300.5,330]}"_s);
        // A fractional top is accepted; the bottom 330 brings the offset to 900 + 330 − 225 =
        // 1005.
        QTRY_COMPARE(bar->value(), 900 + 330 - 225);
        // A field above the view: its top comes to 10 %.
        state->handleMessage(u"{\"type\":\"focus\",\"value\":[0,20]}"_s);
        // The band top at 900 is brought to 10 % of 250, that is 25, giving 875.
        QTRY_COMPARE(bar->value(), 900 - 25);
        // Anything but a list of two numbers leaves no band, and no scroll.
        state->handleMessage(u"{\"type\":\"focus\",\"value\":null}"_s);
        QVERIFY(!state->focusBand());
        state->handleMessage(u"{\"type\":\"focus\",\"value\":[\"a\",2]}"_s);
        QVERIFY(!state->focusBand());
        QCoreApplication::processEvents();
        // Clearing the band does not scroll back; the offset stays at 875.
        QCOMPARE(bar->value(), 900 - 25);
    }
};

QTEST_MAIN(TestTicketAppearanceEditor)
#include "tst_ticket_appearance_editor.moc"
