// Settings page "Écran d’appel": reading the settings, the bodies of the two
// saves, the logo rules (pick, remove, the 2 MiB limit) and a reply that
// lacks the category lists.

#include "callscreens/settings_call_screen_tab.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/settings_controls.h"
#include "frame/theme.h"
#include "paint_checks.h"
#include "picture_files.h"
#include "platform/image_picker.h"
#include "platform/task_launch.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QFile>
#include <QScrollArea>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

// Drives SettingsCallScreenTabState, and then the tab widget, against a FakeBackend that serves
// one GET reply and one POST reply on the call-screen endpoint.
class TestPublicCallSettings : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    SettingsCallScreenTabState *m_state = nullptr;
    // Installed as the image picker for the whole case. The answer it holds is what pickLogo
    // receives.
    ImagePickerTwin m_picker;
    // Holds the logo files that the tests write and then pick.
    QTemporaryDir m_dir;
    // Each notice is prefixed "danger:" or "success:", so one list comparison checks both tone and
    // text.
    QStringList m_notices;
    // The POST handler reads this member each time it replies, so a test can change the save reply
    // after init.
    QJsonObject m_saveReply;

    QString endpoint() const { return FakeBackend::api(u"/call_screen.php"_s); }

    // Writes `size` bytes of 'L' and returns the path, or an empty string if the file cannot be
    // opened.
    QString writeFile(const QString &name, qint64 size)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QByteArray(size, 'L'));
        return file.fileName();
    }

    // Returns the body of the last request to the endpoint, which after a save is that save's
    // POST. It is empty if there were no requests.
    QJsonObject lastSaveBody() const
    {
        const QList<FakeRequest> posts = m_server->requestsTo(endpoint());
        return posts.isEmpty() ? QJsonObject() : posts.last().json().toObject();
    }

private Q_SLOTS:
    // The twin picker stays installed for every test. cleanupTestCase removes it so that no later
    // code reaches it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qvtSetImagePicker(&m_picker);
    }

    void cleanupTestCase() { qvtSetImagePicker(nullptr); }

    // A fresh server, client and state are built for every test, and the notices are cleared. The
    // GET reply pads the background, leaves primary null and mixes a number into
    // display_categories.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_state = new SettingsCallScreenTabState(m_client, this);
        m_notices.clear();
        connect(m_state, &SettingsCallScreenTabState::notice, this,
                [this](const QString &message, QVTNoticeTone tone) {
                    // Any tone other than danger is recorded as success.
                    m_notices.append((tone == QVTNoticeTone::danger ? u"danger:"_s : u"success:"_s) + message);
                });
        m_server->on("GET", endpoint(), FakeReply::json(qvtQuotedJson(R"({
            'ok': true, 'background_color': ' #101010 ', 'primary_color': null, 'secondary_color': '#222222',
            'logo': '/uploads/logo.png', 'categories': {'ae': 'À emporter', 'sp': 'Sur place'},
            'display_categories': ['sp', 4]})")));
        // The save reply changes the background, omits the secondary colour and narrows the
        // categories to one.
        m_saveReply = qvtQuotedJson(R"({'ok': true, 'message': 'Enregistré.', 'background_color': '#303030',
            'categories': {'sp': 'Sur place'}, 'display_categories': ['sp']})");
        m_server->on("POST", endpoint(), [this](const FakeRequest &) { return FakeReply::json(m_saveReply); });
        // Clears whatever a previous test left for the picker to answer.
        m_picker.answer.reset();
    }

    // Deletes in reverse order of creation, so the state never outlives the client it was given.
    void cleanup()
    {
        delete m_state;
        delete m_client;
        delete m_server;
    }

    // Checks how load fills the colours, logo and categories from the GET reply, keeps the
    // backend's category order, and reports a refused read.
    void loadFillsBothCards()
    {
        // The state counts as loading before load has even been called.
        QVERIFY(m_state->loading);
        QVERIFY(await(m_state->load()).ok());
        QVERIFY(!m_state->loading);
        // The padded background is trimmed, a null primary becomes an empty text, and the number 4
        // is dropped from the display categories.
        QCOMPARE(m_state->colourTexts.value(u"background_color"_s), u"#101010"_s);
        QCOMPARE(m_state->colourTexts.value(u"primary_color"_s), QString());
        QCOMPARE(m_state->logoUrl, u"/uploads/logo.png"_s);
        QCOMPARE(m_state->categories.size(), 2);
        QCOMPARE(m_state->categories.at(0), (QPair<QString, QString>{u"ae"_s, u"À emporter"_s}));
        QCOMPARE(m_state->displayCategories, QStringList{u"sp"_s});
        QCOMPARE(m_server->requests().first().header("authorization"), QByteArray("Bearer tok"));

        // The categories keep the order the backend wrote them in.
        m_server->on("GET", endpoint(),
                     FakeReply::text(R"({"ok":true,"categories":{"sp":"Sur place","ae":"À emporter","bo":"Borne"}})",
                                     200, "application/json"));
        QVERIFY(await(m_state->load()).ok());
        QCOMPARE(m_state->categories, (QList<QPair<QString, QString>>{
                                          {u"sp"_s, u"Sur place"_s}, {u"ae"_s, u"À emporter"_s}, {u"bo"_s, u"Borne"_s}}));

        // A 403 with ok false still completes the load task. The backend's message becomes the
        // page error and loading is cleared.
        m_server->on("GET", endpoint(), FakeReply::json(qvtJson(R"({"ok":false,"message":"Refusé."})"), 403));
        QVERIFY(await(m_state->load()).ok());
        QCOMPARE(m_state->error, u"Refusé."_s);
        QVERIFY(!m_state->loading);
    }

    // Checks the bodies of the display and appearance saves, and what each save takes from the
    // reply.
    void saveBodies()
    {
        QVERIFY(await(m_state->load()).ok());
        // Starting from ["sp"]: toggling ae adds it, and toggling sp removes and then re-adds it.
        // This gives ["ae","sp"], the order of the toggles.
        m_state->toggleCategory(u"ae"_s);
        m_state->toggleCategory(u"sp"_s);
        m_state->toggleCategory(u"sp"_s);
        QVERIFY(await(m_state->save(u"display"_s)).ok());
        QCOMPARE(lastSaveBody(), qvtJson(R"({"action":"display","display_categories":["ae","sp"]})"));
        QCOMPARE(m_notices, QStringList{u"success:Enregistré."_s});
        // The reply's ["sp"] replaces the sent list.
        QCOMPARE(m_state->displayCategories, QStringList{u"sp"_s}); // what the backend stored
        // The display save leaves the colours alone, even though the reply carries background
        // #303030.
        QCOMPARE(m_state->colourTexts.value(u"background_color"_s), u"#101010"_s); // the other card untouched

        // The padded text is sent trimmed. The appearance body carries all three colours and no
        // logo fields, since no logo was picked or removed.
        m_state->setColourText(u"primary_color"_s, u"  #FF6F00 "_s);
        QVERIFY(await(m_state->save(u"appearance"_s)).ok());
        QCOMPARE(lastSaveBody(), qvtJson(R"({"action":"appearance","background_color":"#101010",
                                             "secondary_color":"#222222","primary_color":"#FF6F00"})"));
        // A colour missing from the reply empties its field.
        QCOMPARE(m_state->colourTexts.value(u"background_color"_s), u"#303030"_s);
        QCOMPARE(m_state->colourTexts.value(u"secondary_color"_s), QString());
        // saving is cleared once the save ends.
        QVERIFY(m_state->saving.isEmpty());
    }

    // Checks that while one save is in flight, a second save and a category toggle do nothing.
    void oneSaveAtATime()
    {
        QVERIFY(await(m_state->load()).ok());
        // The 150 ms delay keeps the first save in flight while the other calls are made.
        m_server->on("POST", endpoint(), FakeReply::json(m_saveReply).withDelay(150));
        // Launched without awaiting, so saving can be checked while the POST is pending.
        qvtLaunch(m_state->save(u"display"_s), "test");
        QCOMPARE(m_state->saving, u"display"_s);
        // This save returns ok at once without sending anything. The request count of 2 below
        // confirms it.
        QVERIFY(await(m_state->save(u"appearance"_s)).ok()); // ignored
        m_state->toggleCategory(u"ae"_s);                     // ignored too
        QCOMPARE(m_state->displayCategories, QStringList{u"sp"_s});
        QTRY_VERIFY(m_state->saving.isEmpty());
        QCOMPARE(m_server->countTo(endpoint()), 2); // the read and one save
    }

    // Checks that a refused save reports the backend's message and keeps the user's edits.
    void failedSaveKeepsTheEdits()
    {
        QVERIFY(await(m_state->load()).ok());
        m_state->setColourText(u"primary_color"_s, u"#123456"_s);
        // A 422 with ok false: the save task still completes ok, the backend message becomes a
        // danger notice and the edited colour stays.
        m_server->on("POST", endpoint(), FakeReply::json(qvtJson(R"({"ok":false,"message":"Couleur invalide."})"), 422));
        QVERIFY(await(m_state->save(u"appearance"_s)).ok());
        QCOMPARE(m_notices, QStringList{u"danger:Couleur invalide."_s});
        QCOMPARE(m_state->colourTexts.value(u"primary_color"_s), u"#123456"_s);
        QVERIFY(m_state->saving.isEmpty());
    }

    // A save reply without categories or display_categories leaves both lists as they were loaded.
    void replyWithoutListsKeepsThem()
    {
        QVERIFY(await(m_state->load()).ok());
        m_saveReply = qvtJson(R"({"ok":true,"message":"Affichage enregistré."})");
        QVERIFY(await(m_state->save(u"display"_s)).ok());
        QCOMPARE(m_state->categories.size(), 2);
        QCOMPARE(m_state->displayCategories, QStringList{u"sp"_s});
        QCOMPARE(m_notices, QStringList{u"success:Affichage enregistré."_s});
    }

    // Checks how picking and dropping a logo decide between logo_base64 and remove_logo in the
    // save body.
    void logoRules()
    {
        QVERIFY(await(m_state->load()).ok());
        m_picker.answer = qvtPickedFile(writeFile(u"logo.png"_s, 10));
        // The twin answers with a 10-byte file, which is kept as the picked logo's bytes.
        QVERIFY(await(m_state->pickLogo()).ok());
        QCOMPARE(m_state->pickedLogo->size(), 10);
        // Picked, then removed: remove_logo and no picture.
        m_state->dropLogo();
        QVERIFY(!m_state->showsLogo());
        QJsonObject body = m_state->saveBody(u"appearance"_s);
        QCOMPARE(body.value(u"remove_logo"_s), QJsonValue(true));
        QVERIFY(!body.contains(u"logo_base64"_s));
        // Removed, then picked: the picture and no remove_logo.
        m_picker.answer = qvtPickedFile(m_dir.filePath(u"logo.png"_s));
        QVERIFY(await(m_state->pickLogo()).ok());
        // Picking again clears the removal mark, so the body carries only the base64 of the 10 'L'
        // bytes.
        body = m_state->saveBody(u"appearance"_s);
        QCOMPARE(body.value(u"logo_base64"_s).toString(), QString::fromLatin1(QByteArray(10, 'L').toBase64()));
        QVERIFY(!body.contains(u"remove_logo"_s));
        // An appearance body never carries the display categories.
        QVERIFY(!body.contains(u"display_categories"_s));
        // After the save the page shows what the backend stored.
        QVERIFY(await(m_state->save(u"appearance"_s)).ok());
        // A successful save clears both the picked logo and the removal mark.
        QVERIFY(!m_state->pickedLogo);
        QVERIFY(!m_state->removeLogo);
    }

    void logoSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // 2 MiB is 2097152 bytes and is accepted. One byte more is refused with the notice.
        QTest::newRow("exactly 2 MiB") << qint64(2097152) << true;
        QTest::newRow("one byte more") << qint64(2097153) << false;
    }

    // Picks a file of the row's size through the twin picker and checks whether it is kept and
    // which notice is given.
    void logoSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        m_picker.answer = qvtPickedFile(writeFile(u"big.jpg"_s, size));
        QVERIFY(await(m_state->pickLogo()).ok());
        QCOMPARE(m_state->pickedLogo.has_value(), accepted);
        QCOMPARE(m_notices, accepted ? QStringList()
                                     : QStringList{u"danger:Choisissez un logo PNG ou JPEG de 2 Mo maximum."_s});
    }

    // Checks that a picked path that cannot be read gives no logo and a danger notice.
    void unreadableLogo()
    {
        // The path is never written, so reading it fails.
        m_picker.answer = qvtPickedFile(m_dir.filePath(u"missing.png"_s));
        QVERIFY(await(m_state->pickLogo()).ok());
        QVERIFY(!m_state->pickedLogo);
        QCOMPARE(m_notices, QStringList{u"danger:Impossible de charger le logo."_s});
    }

    // The desktop picker itself: the logo is the chosen picture's own bytes
    // (what a phone wrote after it is not part of it).
    void logoFromTheDesktopPicker_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size"); // 0: no picture
        QTest::addColumn<QByteArray>("after"); // bytes after the picture, not part of the logo
        QTest::addColumn<QString>("notice");
        // Both the over-limit rows expect this same notice.
        const QString tooLarge = u"danger:Choisissez un logo PNG ou JPEG de 2 Mo maximum."_s;
        QTest::newRow("transparent PNG of exactly 2 MiB") << u"exact.png"_s << qint64(2097152) << QByteArray()
                                                          << QString();
        QTest::newRow("one byte more") << u"over.png"_s << qint64(2097153) << QByteArray() << tooLarge;
        // Refused unread by the picker's own limit: still too large for a logo.
        QTest::newRow("over the picker's 20 MiB") << u"huge.png"_s << qvtMaxPickedImageBytes + 1 << QByteArray()
                                                  << tooLarge;
        // 4000 bytes of PNG followed by 3000 bytes: the logo must be exactly the 4000.
        QTest::newRow("PNG and a second picture after it") << u"phone.png"_s << qint64(4000)
                                                           << QByteArray(3000, '\x7f') << QString();
        // The file exceeds 2 MiB, but the picture itself is exactly 2 MiB. It is accepted because
        // only the picture's bytes count.
        QTest::newRow("2 MiB PNG and zeros after it") << u"padded.png"_s << qint64(2097152)
                                                      << QByteArray(1000, '\0') << QString();
        // A text file written under a .png name gives the load failure notice, not the size
        // notice.
        QTest::newRow("no picture") << u"broken.png"_s << qint64(0) << QByteArray()
                                    << u"danger:Impossible de charger le logo."_s;
    }

    // Uses the desktop picker itself on real files and checks which bytes become the logo.
    void logoFromTheDesktopPicker()
    {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(QByteArray, after);
        QFETCH(QString, notice);
        ChosenFilePicker desktop;
        const QString path = m_dir.filePath(file);
        QByteArray picture;
        if (size > qvtMaxPickedImageBytes) {
            desktop.chosen = qvtWriteTestPicture(path, "PNG", 64, 64);
            QVERIFY(QFile(path).resize(size)); // sparse: nothing of it is read
        } else if (size) {
            // The PNG is written at exactly `size` bytes and read back as the expected logo. After
            // readAll the position is the file's end, so `after` is appended there.
            desktop.chosen = qvtWriteTestPngOfSize(path, 64, 64, size);
            QFile chosen(path);
            QVERIFY(chosen.open(QIODevice::ReadWrite));
            picture = chosen.readAll();
            chosen.write(after);
        } else {
            desktop.chosen = qvtWriteTestFile(path, "not a picture");
        }
        QVERIFY(!desktop.chosen.isEmpty());
        // The desktop picker replaces the twin. The scope guard reinstalls the twin even when a
        // QVERIFY returns early.
        qvtSetImagePicker(&desktop);
        const auto restore = qScopeGuard([this] { qvtSetImagePicker(&m_picker); });
        QVERIFY(await(m_state->pickLogo()).ok());
        QCOMPARE(m_notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        // The optional logo is compared with the picture bytes read before `after` was appended.
        if (notice.isEmpty())
            QVERIFY(m_state->pickedLogo == picture);
        else
            QVERIFY(!m_state->pickedLogo);
    }

    // Checks that the tab builds its controls once loaded, shows the stored logo, and places its
    // cards inside the page margin.
    void pageShowsTheCards()
    {
        SettingsCallScreenTab tab(m_client);
        tab.resize(900, 700);
        // start begins the tab's own load through the same client, so the GET reply from init
        // fills it.
        tab.start();
        QTRY_VERIFY(!tab.state()->loading);
        QVERIFY(tab.findChild<QWidget *>(u"callScreenColour_primary_color"_s));
        QVERIFY(tab.findChild<QWidget *>(u"callScreenCategory_sp"_s));
        QVERIFY(tab.findChild<QWidget *>(u"callScreenRemoveLogo"_s)); // a stored logo is shown
        auto *tile = tab.findChild<QWidget *>(u"callScreenLogoTile"_s);
        QVERIFY(tile);
        QCOMPARE(tile->toolTip(), u"Choisir un logo"_s);
        // The cards stand inside the page's margin, as on the other settings pages.
        tab.show();
        auto *scroll = tab.findChild<QScrollArea *>();
        QVERIFY(scroll);
        const QList<SettingsSectionCard *> cards = tab.findChildren<SettingsSectionCard *>();
        QVERIFY(!cards.isEmpty());
        // The first card's top-left corner in the viewport must be exactly one spacing from each
        // edge. QTRY waits for the layout to settle after show.
        QTRY_COMPARE(cards.first()->mapTo(scroll->viewport(), QPoint(0, 0)),
                     QPoint(ThemeMetrics::spacing, ThemeMetrics::spacing));
    }

    // "Retirer le logo" on its card, and "Réessayer" after a failed load, read
    // as outlined buttons in both themes.
    void buttonsShowInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    // Checks that the remove-logo and retry buttons pass qvtOutlinedButtonShows in both light and
    // dark themes.
    void buttonsShowInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // Dark is put back after each row, whichever theme the row applied.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        SettingsCallScreenTab tab(m_client);
        tab.resize(900, 700);
        tab.show();
        tab.start();
        // Waits both for the load to end and for the remove button, since the stored logo from
        // init makes that button appear.
        QTRY_VERIFY(!tab.state()->loading && tab.findChild<QWidget *>(u"callScreenRemoveLogo"_s));
        QWidget *remove = tab.findChild<QWidget *>(u"callScreenRemoveLogo"_s);
        QTRY_VERIFY(remove->isVisible());
        QString why;
        QVERIFY2(qvtOutlinedButtonShows(remove, &why), qPrintable(u"Retirer le logo: "_s + why));

        // A 500 read fails the load and shows the retry button. The button is found by its
        // accessible name among the visible widgets.
        m_server->on("GET", endpoint(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Indisponible'}"), 500));
        QVERIFY(await(tab.state()->load()).ok());
        // The search is a function so that QTRY can repeat it until the button appears.
        const auto retryButton = [&tab]() -> QWidget * {
            for (QWidget *w : tab.findChildren<QWidget *>())
                if (w->accessibleName() == u"Réessayer"_s && w->isVisible())
                    return w;
            return nullptr;
        };
        QTRY_VERIFY(retryButton());
        QWidget *retry = retryButton();
        QVERIFY2(qvtOutlinedButtonShows(retry, &why), qPrintable(u"Réessayer: "_s + why));
    }
};

QTEST_MAIN(TestPublicCallSettings)
#include "tst_public_call_settings.moc"
