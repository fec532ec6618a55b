// The users page and the user dialog against a fake backend: the list, the
// record fetched for editing, the save body, administrator-only controls,
// deleting, the phone layout and failures.

#include "picture_files.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/badges.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "platform_twins.h"
#include "settings/settings_users_tab.h"
#include "test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The message handler that was active before `usersTestCapture` was installed, so captured
// messages still reach it and it can be restored afterwards.
QtMessageHandler usersTestPreviousHandler = nullptr;
// Every message text logged while the capture handler is installed; the edit test clears it before
// saving and scans it for secrets afterwards.
QStringList usersTestMessages;

// Records each message and then passes it on to the previous handler, so normal test output is
// kept while the capture runs.
void usersTestCapture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    usersTestMessages << text;
    if (usersTestPreviousHandler)
        usersTestPreviousHandler(type, context, text);
}

} // namespace

class TestUsersSettings : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    // Created in `init` against the fake backend's URL and deleted in `cleanup` after the window,
    // because the tab is built with this pointer.
    QVTMobileApiClient *client = nullptr;
    // Owns the tab through Qt parenting, so resetting it in `cleanup` destroys the tab and its
    // children.
    std::unique_ptr<QWidget> window;
    // Each text and tone given to the notice presenter that `init` installs, in call order.
    QList<QPair<QString, QVTNoticeTone>> notices;
    // The body the fake backend returns for `users_list`; tests change it before calling `open` to
    // shape the list.
    QJsonObject listReply;
    // User records for `user_get`, keyed by id; an id that is not present makes the handler return
    // an empty object as `user`.
    QHash<qint64, QJsonObject> records;
    // The reply to a POST whose action is `user_save`; other POST actions get a plain ok reply.
    FakeReply saveAnswer;
    FakeReply getFailure;
    // When set, every GET other than `users_list` is answered with a 404 failure, so the list
    // still loads but fetching a record fails.
    bool failGet = false;
    // Counts calls of the callback given to the tab; the tests expect it to rise after a
    // successful save or delete and stay at zero after a failure.
    int usersChanged = 0;
    // Temporary folder for the pictures that `writeImage` creates; it is shared by all test
    // functions.
    QTemporaryDir files;

    QString path() const { return FakeBackend::api(u"/settings.php"_s); }
    // Collects the GET requests to the settings endpoint whose `action` query value matches, in
    // the order the backend recorded them.
    QList<FakeRequest> gets(const QString &action) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.method == "GET" && r.queryValue(u"action"_s) == action)
                out << r;
        return out;
    }
    // Collects every POST to the settings endpoint, whatever its action, so `size()` counts saves
    // and deletes together.
    QList<FakeRequest> posts() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.method == "POST")
                out << r;
        return out;
    }
    // Builds one list entry. `pointage` 1 and `delivery_active` 0 give each row one active and one
    // inactive badge, which `listShowsRows` relies on.
    static QJsonObject row(qint64 id, const QString &name, bool canEdit = true, bool canDelete = true)
    {
        return QJsonObject{{u"id"_s, id},          {u"display_name"_s, name},  {u"email"_s, QString(name + u"@ex.fr"_s)},
                           {u"phone"_s, u"06"_s},  {u"role_label"_s, u"Rôle"_s}, {u"pointage"_s, 1},
                           {u"delivery_active"_s, 0}, {u"can_edit"_s, canEdit}, {u"can_delete"_s, canDelete}};
    }
    // Adds a new tab to the window, shows it and waits up to ten seconds for the tab state to stop
    // loading. Tests that need a different list or window size must set it before calling this.
    SettingsUsersTab *open()
    {
        // The callback only counts calls; the tests read the count to tell whether the tab
        // reported a change in the users.
        auto *tab = new SettingsUsersTab(client, [this] { ++usersChanged; }, window.get());
        window->layout()->addWidget(tab);
        window->show();
        if (!QTest::qWaitFor([tab] { return !tab->state()->loading; }, 10000))
            QTest::qFail("the tab did not finish loading", __FILE__, __LINE__);
        return tab;
    }
    // Returns the first visible descendant of that type and object name, or null when the root is
    // null or no match is visible; hidden copies, such as the layout variant not in use, are
    // skipped.
    template<typename T>
    static T *visible(QWidget *root, const QString &name)
    {
        if (!root)
            return nullptr;
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Same filter as `visible` but keeps every match; unlike `visible` it has no null check, so
    // the root must exist.
    template<typename T>
    static QList<T *> allVisible(QWidget *root, const QString &name)
    {
        QList<T *> out;
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                out << w;
        return out;
    }
    // The user dialog inside the topmost dialog route, or null when no route is open or the route
    // has no content.
    static SettingsUserDialog *dialog()
    {
        DialogRoute *route = DialogRoute::current();
        return route && route->content() ? route->content()->findChild<SettingsUserDialog *>() : nullptr;
    }
    // Looks up the `userSave` button on the whole current route rather than on the dialog content,
    // and returns null when no route is open.
    static TapWidget *saveButton()
    {
        DialogRoute *route = DialogRoute::current();
        return route ? route->findChild<SolidSiteBtn *>(u"userSave"_s) : nullptr;
    }
    // Chooses an entry of a dialog select through its picker.
    static bool choose(const QString &select, const QString &label)
    {
        // A select that is missing or has no tap action counts as a failure, which is how
        // `nonAdministratorKeepsHeldValues` shows the selects are locked.
        auto *box = visible<SettingsModalSelect>(dialog(), select);
        if (!box || !box->box()->hasTapAction())
            return false;
        // The picker opens as a new route, so the current route is saved to detect when it has
        // been replaced.
        DialogRoute *before = DialogRoute::current();
        box->box()->tap();
        if (!QTest::qWaitFor([before] { return DialogRoute::current() != before; }, 5000))
            return false;
        TapWidget *entry = nullptr;
        // Matches picker rows by accessible name; if several rows share a label, the last one
        // found is tapped.
        for (TapWidget *w : DialogRoute::current()->findChildren<TapWidget *>(u"qvtPickerRow"_s))
            if (w->accessibleName() == label)
                entry = w;
        if (!entry)
            return false;
        entry->tap();
        // Succeeds only once the select is visible again and shows the chosen label, which means
        // the picker closed and the choice was applied.
        return QTest::qWaitFor(
            [select, label] {
                auto *now = visible<SettingsModalSelect>(dialog(), select);
                return now && now->shownText() == label;
            },
            5000);
    }
    // The `data` object of the last POST, which is the body of the most recent save, or an empty
    // object when nothing has been posted yet.
    QJsonObject savedData() const
    {
        const QList<FakeRequest> sent = posts();
        return sent.isEmpty() ? QJsonObject() : sent.last().json().toObject().value(u"data"_s).toObject();
    }
    // Writes a 4 by 4 red picture into the temporary folder in the given format and returns its
    // path; the result of saving is not checked.
    QString writeImage(const QString &name, const char *format)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = files.filePath(name);
        image.save(file, format);
        return file;
    }

private Q_SLOTS:
    // Zero transition time lets routes open and close without waiting for an animation, which
    // keeps the `QTRY` waits short.
    void initTestCase() { DialogRoute::transitionMs = 0; }
    // Runs before every test function: a fresh backend, counters and failure flags reset, a list
    // of two users with an administrator flag, and a stored record for user 5.
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        notices.clear();
        usersChanged = 0;
        failGet = false;
        saveAnswer = FakeReply::json(QJsonObject{{u"ok"_s, true}});
        listReply = QJsonObject{{u"ok"_s, true},
                                {u"is_admin"_s, true},
                                {u"users"_s, QJsonArray{row(5, u"Alice"_s), row(6, u"Bruno"_s), QJsonValue(u"pas un objet"_s)}}};
        records.clear();
        // The stored phone uses dots and the lock code has seven digits; the edit test checks how
        // the dialog shows and sends both.
        records.insert(5, qvtQuotedJson("{'id': 5, 'prenom': 'Alice', 'nom': 'Martin', 'email': 'a@ex.fr',"
                                        " 'phone': '06.12.34.56.78', 'lock_code': '1234567', 'password': 'old',"
                                        " 'delivery_color': '#22c55e', 'image': 'users/5.png'}"));
        // The list is answered before `failGet` is checked, so a failing fetch never breaks the
        // initial list load.
        backend->on("GET", path(), [this](const FakeRequest &r) {
            const QString action = r.queryValue(u"action"_s);
            if (action == u"users_list")
                return FakeReply::json(listReply);
            if (failGet)
                return FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Utilisateur introuvable.'}"), 404);
            // A missing or non-numeric id becomes 0, which is not a key in `records`, so the reply
            // carries an empty user object.
            const qint64 id = r.queryValue(u"id"_s).toLongLong();
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"user"_s, records.value(id)}});
        });
        backend->on("POST", path(), [this](const FakeRequest &r) {
            if (r.json().toObject().value(u"action"_s).toString() == u"user_save"_s)
                return saveAnswer;
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(1280, 800);
        // Sends notices into `notices` instead of showing them, so tests can check text and tone.
        qvtSetNoticePresenter(
            [this](QObject *, const QString &text, QVTNoticeTone tone) { notices << qMakePair(text, tone); });
    }
    // Undoes `init` in reverse: clears the picker and presenter, closes open routes, then destroys
    // the window before the client and the backend it talks to.
    void cleanup()
    {
        qvtSetImagePicker(nullptr);
        qvtSetNoticePresenter({});
        // Each pop is awaited until the route changes; otherwise the loop could pop the same route
        // again while it is still closing.
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QTRY_VERIFY(DialogRoute::current() != route);
        }
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    void listShowsRows()
    {
        SettingsUsersTab *tab = open();
        QCOMPARE(gets(u"users_list"_s).size(), 1);
        // The raw query must be exactly `action=users_list`, so no other parameters may be added
        // to the list request.
        QCOMPARE(gets(u"users_list"_s).first().rawQuery, u"action=users_list"_s);
        // The item that is not an object is dropped.
        QCOMPARE(allVisible<QWidget>(tab, u"userRow"_s).size(), 2);
        QVERIFY(visible<QWidget>(tab, u"usersAdd"_s));
        QVERIFY(visible<QWidget>(tab, u"usersHeader"_s));
        const QList<SmallStatusBadge *> badges = allVisible<SmallStatusBadge>(tab, u"userBadge"_s);
        // Two badges per row for two rows. For Alice, `pointage` 1 gives "actif" and
        // `delivery_active` 0 gives "inactif", in that order.
        QCOMPARE(badges.size(), 4);
        QCOMPARE(badges.at(0)->props().text, u"actif"_s);
        QCOMPARE(badges.at(1)->props().text, u"inactif"_s);
    }

    void emptyListAndRetry()
    {
        // A failed list reply must show its message in the error label instead of rows.
        listReply = qvtQuotedJson("{'ok': false, 'message': 'Accès refusé.'}");
        SettingsUsersTab *tab = open();
        QLabel *error = visible<QLabel>(tab, u"usersError"_s);
        QVERIFY(error);
        QCOMPARE(error->text(), u"Accès refusé."_s);
        // The new reply has no `is_admin` key; the later check expects that to count as not an
        // administrator.
        listReply = QJsonObject{{u"ok"_s, true}, {u"users"_s, QJsonArray{}}};
        SolidSiteBtn *retry = nullptr;
        // The retry button is found by its visible label because the test gives it no object name.
        for (SolidSiteBtn *b : tab->findChildren<SolidSiteBtn *>())
            if (b->isVisible() && b->props().label == u"Réessayer")
                retry = b;
        QVERIFY(retry);
        retry->tap();
        QTRY_VERIFY(visible<QLabel>(tab, u"usersEmpty"_s));
        QCOMPARE(visible<QLabel>(tab, u"usersEmpty"_s)->text(), u"Aucun utilisateur."_s);
        // Not an administrator: no "ajouter".
        QVERIFY(!visible<QWidget>(tab, u"usersAdd"_s));
    }

    void editFetchesTheRecordAndSendsTheBody()
    {
        SettingsUsersTab *tab = open();
        // The first visible edit button belongs to Alice, id 5, so the record fetch must carry
        // `id=5`.
        visible<SettingsIconButton>(tab, u"userEdit"_s)->tap();
        QTRY_VERIFY(dialog());
        QCOMPARE(gets(u"user_get"_s).size(), 1);
        QCOMPARE(gets(u"user_get"_s).first().rawQuery, u"action=user_get&id=5"_s);
        SettingsUserDialog *d = dialog();
        QCOMPARE(d->title(), u"Modifier un utilisateur"_s);
        // The stored "06.12.34.56.78" is shown in groups separated by spaces and later sent as the
        // bare digits "0612345678".
        QCOMPARE(visible<WhiteField>(d, u"userPhone"_s)->text(), u"06 12 34 56 78"_s);
        QCOMPARE(visible<WhiteField>(d, u"userLock"_s)->text(), u"1234567"_s);
        // The stored password is never put in the field; it starts empty and only what is typed
        // gets sent.
        QCOMPARE(visible<WhiteField>(d, u"userPassword"_s)->text(), QString());
        QCOMPARE(visible<WhiteField>(d, u"userPassword"_s)->editor()->echoMode(), QLineEdit::Password);
        QCOMPARE(visible<WhiteField>(d, u"userLock"_s)->editor()->echoMode(), QLineEdit::Password);
        // The record has no role, pointage or delivery flag, so the defaults shown are role 3
        // "Employé", pointage off and delivery on, matching the "empty" row of `startValues`.
        QCOMPARE(visible<SettingsModalSelect>(d, u"userRole"_s)->shownText(), u"Employé"_s);
        QCOMPARE(visible<SettingsModalSelect>(d, u"userPointage"_s)->shownText(), u"Inactif"_s);
        QCOMPARE(visible<SettingsModalSelect>(d, u"userDelivery"_s)->shownText(), u"Actif"_s);
        // The stored colour "#22c55e" comes back in upper case.
        QCOMPARE(d->color(), u"#22C55E"_s);

        QTest::keyClicks(visible<WhiteField>(d, u"userPassword"_s)->editor(), u"s3cret-pw"_s);
        // Logging is captured only around the save, so any message printed during it must contain
        // neither the typed password nor the six-digit lock code.
        usersTestMessages.clear();
        usersTestPreviousHandler = qInstallMessageHandler(usersTestCapture);
        saveButton()->tap();
        QTRY_VERIFY(!dialog());
        // The previous handler is restored before the checks, so a failing check does not leave
        // capture running.
        qInstallMessageHandler(usersTestPreviousHandler);
        for (const QString &line : std::as_const(usersTestMessages))
            QVERIFY2(!line.contains(u"s3cret-pw"_s) && !line.contains(u"123456"_s), qPrintable(line));

        const QJsonObject sent = posts().last().json().toObject();
        QCOMPARE(sent.value(u"action"_s).toString(), u"user_save"_s);
        // Expected body: phone digits only, selects sent as strings, colour in upper case, lock
        // code cut from "1234567" to "123456", and the stored image path kept.
        QCOMPARE(savedData(),
                 qvtQuotedJson("{'id': 5, 'prenom': 'Alice', 'nom': 'Martin', 'email': 'a@ex.fr',"
                               " 'phone': '0612345678', 'password': 's3cret-pw', 'role': '3', 'pointage': '0',"
                               " 'delivery_active': '1', 'delivery_color': '#22C55E', 'lock_code': '123456',"
                               " 'image': 'users/5.png'}"));
        // A successful save must report a change once and reload the list, giving two `users_list`
        // requests.
        QTRY_COMPARE(usersChanged, 1);
        QCOMPARE(gets(u"users_list"_s).size(), 2);
        QVERIFY(notices.contains(qMakePair(u"Utilisateur enregistré."_s, QVTNoticeTone::success)));
    }

    // Each row is a record and the starting role, pointage, delivery flag and colour expected from
    // it. A role not offered ("7") and a colour not in the palette ("#123456") fall back to the
    // defaults, and a known colour is upper-cased.
    void startValues_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("pointage");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("color");
        QTest::newRow("empty") << "{}" << "3" << "0" << "1" << "#22C55E";
        QTest::newRow("role outside") << "{'role': '7'}" << "3" << "0" << "1" << "#22C55E";
        QTest::newRow("accountant") << "{'role': 4, 'pointage': '1', 'delivery_active': 0}" << "4" << "1" << "0"
                                    << "#22C55E";
        QTest::newRow("lower-case colour") << "{'delivery_color': '#ec4899'}" << "3" << "0" << "1" << "#EC4899";
        QTest::newRow("outside colour") << "{'delivery_color': '#123456'}" << "3" << "0" << "1" << "#22C55E";
    }
    // Calls the static start functions directly, with no dialog shown, so the defaults are checked
    // apart from the user interface.
    void startValues()
    {
        QFETCH(QString, record);
        const QJsonObject r = qvtQuotedJson(record.toUtf8().constData());
        QTEST(SettingsUserDialog::startRole(r), "role");
        QTEST(SettingsUserDialog::startPointage(r), "pointage");
        QTEST(SettingsUserDialog::startDelivery(r), "delivery");
        QTEST(SettingsUserDialog::startColor(r), "color");
    }

    // Two pictures whose MIME types are checked in the data URL; the png row uses an upper-case
    // extension.
    void newAccountAsAdministrator_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mime");
        QTest::newRow("png") << "photo.PNG" << "image/png";
        QTest::newRow("jpeg") << "photo.jpg" << "image/jpeg";
    }
    void newAccountAsAdministrator()
    {
        QFETCH(QString, file);
        QFETCH(QString, mime);
        // The picture is written in the format that matches the MIME type, so the expected data
        // URL can be built from the file's bytes.
        const QString picture = writeImage(file, mime == u"image/png" ? "PNG" : "JPG");
        ImagePickerTwin picker;
        picker.answer = qvtPickedFile(picture);
        qvtSetImagePicker(&picker);

        SettingsUsersTab *tab = open();
        visible<SettingsAddButton>(tab, u"usersAdd"_s)->tap();
        QTRY_VERIFY(dialog());
        // A new account opens without fetching any record.
        QCOMPARE(gets(u"user_get"_s).size(), 0);
        QCOMPARE(dialog()->title(), u"Ajouter un utilisateur"_s);
        QCOMPARE(dialog()->primaryLabel(), u"Ajouter"_s);
        QVERIFY(choose(u"userRole"_s, u"Admin"_s));
        QVERIFY(choose(u"userPointage"_s, u"Actif"_s));
        // Eight colour circles are expected; the third one, index 2, selects "#EF4444".
        QList<TapWidget *> circles = allVisible<TapWidget>(dialog(), u"userColorCircle"_s);
        QCOMPARE(circles.size(), 8);
        circles.at(2)->tap();
        QCOMPARE(dialog()->color(), u"#EF4444"_s);
        visible<TapWidget>(dialog(), u"userPhoto"_s)->tap();
        // The picture is read after the picker returns, so the test waits until the dialog holds a
        // data URL.
        QTRY_VERIFY(!dialog()->newPictureDataUrl().isEmpty());
        QCOMPARE(picker.calls.size(), 1);
        QCOMPARE(picker.calls.first().quality, 88);
        QFile bytes(picture);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // The expected value is the file's bytes exactly, base64-encoded after the MIME type, so
        // the dialog must not re-encode the picture.
        const QString expected = u"data:"_s + mime + u";base64,"_s + QString::fromLatin1(bytes.readAll().toBase64());
        QTest::keyClicks(visible<WhiteField>(dialog(), u"userPrenom"_s)->editor(), u"Chloe"_s);
        // The letter is dropped and the digits are cut to six, so "12a34567" is sent as "123456".
        QTest::keyClicks(visible<WhiteField>(dialog(), u"userLock"_s)->editor(), u"12a34567"_s);
        saveButton()->tap();
        QTRY_VERIFY(!dialog());
        const QJsonObject data = savedData();
        // A new account is sent with id 0, an empty image path and the picture as a data URL.
        QCOMPARE(data.value(u"id"_s).toInteger(), 0);
        QCOMPARE(data.value(u"prenom"_s).toString(), u"Chloe"_s);
        QCOMPARE(data.value(u"role"_s).toString(), u"1"_s);
        QCOMPARE(data.value(u"pointage"_s).toString(), u"1"_s);
        QCOMPARE(data.value(u"delivery_color"_s).toString(), u"#EF4444"_s);
        QCOMPARE(data.value(u"lock_code"_s).toString(), u"123456"_s);
        QCOMPARE(data.value(u"image"_s).toString(), QString());
        QCOMPARE(data.value(u"image_base64"_s).toString(), expected);
    }

    void newAccountWithoutPicture()
    {
        SettingsUsersTab *tab = open();
        // Opens the dialog by calling the tab's coroutine directly; `std::nullopt` means no
        // existing user.
        qvtLaunch(tab->openUser(std::nullopt), "test");
        QTRY_VERIFY(dialog());
        saveButton()->tap();
        QTRY_VERIFY(!dialog());
        QCOMPARE(savedData().value(u"id"_s).toInteger(), 0);
        // Without a picture, the body has no `image_base64` key but still carries a `password`
        // key.
        QVERIFY(!savedData().contains(u"image_base64"_s));
        QVERIFY(savedData().contains(u"password"_s));
    }

    // Not an administrator: the add button is hidden and the role, pointage and delivery selects
    // cannot be tapped, yet the record's values must still be sent back as held.
    void nonAdministratorKeepsHeldValues()
    {
        listReply.insert(u"is_admin"_s, false);
        records.insert(5, qvtQuotedJson("{'id': 5, 'prenom': 'Alice', 'role': '2', 'pointage': 1,"
                                        " 'delivery_active': '0', 'delivery_color': '#3b82f6'}"));
        SettingsUsersTab *tab = open();
        QVERIFY(!visible<QWidget>(tab, u"usersAdd"_s));
        visible<SettingsIconButton>(tab, u"userEdit"_s)->tap();
        QTRY_VERIFY(dialog());
        for (const QString &name : {u"userRole"_s, u"userPointage"_s, u"userDelivery"_s})
            QVERIFY2(!visible<SettingsModalSelect>(dialog(), name)->box()->hasTapAction(), qPrintable(name));
        QVERIFY(!choose(u"userRole"_s, u"Admin"_s));
        const QList<TapWidget *> circles = allVisible<TapWidget>(dialog(), u"userColorCircle"_s);
        // The expected colour is the record's own "#3b82f6" in upper case.
        circles.at(0)->tap();
        QCOMPARE(dialog()->color(), u"#3B82F6"_s);
        QTest::keyClicks(visible<WhiteField>(dialog(), u"userNom"_s)->editor(), u"Durand"_s);
        saveButton()->tap();
        QTRY_VERIFY(!dialog());
        const QJsonObject data = savedData();
        QCOMPARE(data.value(u"nom"_s).toString(), u"Durand"_s);
        // Role and delivery stored as strings and pointage stored as the number 1 are all sent
        // back as strings.
        QCOMPARE(data.value(u"role"_s).toString(), u"2"_s);
        QCOMPARE(data.value(u"pointage"_s).toString(), u"1"_s);
        QCOMPARE(data.value(u"delivery_active"_s).toString(), u"0"_s);
        QCOMPARE(data.value(u"delivery_color"_s).toString(), u"#3B82F6"_s);
    }

    void deleteSendsTheIdThenReloads()
    {
        SettingsUsersTab *tab = open();
        // The delete icon is red while the edit icon uses the theme's text colour.
        QCOMPARE(visible<SettingsIconButton>(tab, u"userDelete"_s)->iconColor(), KitColor::red);
        QCOMPARE(visible<SettingsIconButton>(tab, u"userEdit"_s)->iconColor(), qvtThemeAt(tab).text);
        // Deleting Alice posts her id and, on success, reports a change and reloads the list.
        visible<SettingsIconButton>(tab, u"userDelete"_s)->tap();
        QTRY_COMPARE(usersChanged, 1);
        QCOMPARE(posts().size(), 1);
        // Checks the raw bytes as well as the parsed JSON, so the id must be written as a bare
        // number.
        QVERIFY(posts().first().body.contains("\"id\":5"));
        QCOMPARE(posts().first().json().toObject(), qvtQuotedJson("{'action': 'user_delete', 'id': 5}"));
        QCOMPARE(gets(u"users_list"_s).size(), 2);
        QVERIFY(notices.contains(qMakePair(u"Utilisateur supprimé."_s, QVTNoticeTone::success)));

        // A row without a usable id sends nothing.
        QVERIFY(await(tab->state()->deleteUser(QJsonObject{{u"display_name"_s, u"X"_s}})).ok());
        QVERIFY(await(tab->state()->deleteUser(QJsonObject{{u"id"_s, -3}})).ok());
        QCOMPARE(posts().size(), 1);
        QCOMPARE(usersChanged, 1);
    }

    void rowActionsFollowTheFlags()
    {
        // Nadia may neither edit nor delete and Omar may only edit; each row must show only the
        // buttons its flags allow.
        listReply.insert(u"users"_s, QJsonArray{row(7, u"Nadia"_s, false, false), row(8, u"Omar"_s, true, false)});
        SettingsUsersTab *tab = open();
        const QList<QWidget *> rows = allVisible<QWidget>(tab, u"userRow"_s);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(allVisible<QWidget>(rows.at(0), u"userEdit"_s).size() + allVisible<QWidget>(rows.at(0), u"userDelete"_s).size(), 0);
        QCOMPARE(allVisible<QWidget>(rows.at(1), u"userEdit"_s).size(), 1);
        QCOMPARE(allVisible<QWidget>(rows.at(1), u"userDelete"_s).size(), 0);
    }

    // At 1280 pixels wide the table layout is used; at 420 the phone layout hides the header,
    // phone, role and badges but keeps the avatar, name and edit button.
    void layoutByWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide") << QSize(1280, 800) << true;
        QTest::newRow("phone") << QSize(420, 800) << false;
    }
    void layoutByWidth()
    {
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        // The window is resized before the tab is opened so that the tab is first laid out at the
        // test width.
        window->resize(size);
        SettingsUsersTab *tab = open();
        QTRY_COMPARE(bool(visible<QWidget>(tab, u"usersHeader"_s)), wide);
        QCOMPARE(allVisible<QWidget>(tab, u"userPhone"_s).size(), wide ? 2 : 0);
        QCOMPARE(allVisible<QWidget>(tab, u"userRole"_s).size(), wide ? 2 : 0);
        QCOMPARE(allVisible<QWidget>(tab, u"userBadge"_s).size(), wide ? 4 : 0);
        QCOMPARE(allVisible<QWidget>(tab, u"userAvatar"_s).size(), 2);
        QCOMPARE(allVisible<QWidget>(tab, u"userName"_s).size(), 2);
        QCOMPARE(allVisible<QWidget>(tab, u"userEdit"_s).size(), 2);
    }

    void avatarsFromTheBackend()
    {
        // Serves a small green PNG for the first avatar's URL.
        QImage png(8, 8, QImage::Format_RGB32);
        png.fill(QColor(0, 200, 0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        backend->on("GET", u"/img/a.png"_s, FakeReply::text(bytes, 200, "image/png"));
        // The loader is shared across tests, so its cache is cleared to force real requests to the
        // backend.
        NetworkImageLoader::instance()->clearCache();
        QJsonObject withPicture = row(5, u"Alice"_s);
        withPicture.insert(u"image_url"_s, QString(backend->origin() + u"/img/a.png"_s));
        QJsonObject missing = row(6, u"Bruno"_s);
        // No route is registered for this path; the test expects exactly one request for it and a
        // fallback avatar.
        missing.insert(u"image_url"_s, QString(backend->origin() + u"/img/none.png"_s));
        listReply.insert(u"users"_s, QJsonArray{withPicture, missing});
        SettingsUsersTab *tab = open();
        const QList<QWidget *> avatars = allVisible<QWidget>(tab, u"userAvatar"_s);
        QCOMPARE(avatars.size(), 2);
        QTRY_COMPARE(backend->countTo(u"/img/none.png"_s), 1);
        // Samples the centre pixel of a rendered avatar: green for the loaded picture,
        // `KitColor::ink` for the one that failed to load.
        auto centre = [](QWidget *w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); };
        QTRY_COMPARE(centre(avatars.at(0)), QColor(0, 200, 0));
        QCOMPARE(centre(avatars.at(1)), KitColor::ink);
    }

    void failedSaveKeepsTheDialog()
    {
        // The 150 ms delay keeps the save in flight long enough to check the busy label and to tap
        // a second time.
        saveAnswer = FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Email déjà utilisé.'}"), 422)
                         .withDelay(150);
        SettingsUsersTab *tab = open();
        visible<SettingsIconButton>(tab, u"userEdit"_s)->tap();
        QTRY_VERIFY(dialog());
        WhiteField *email = visible<WhiteField>(dialog(), u"userEmail"_s);
        email->editor()->selectAll();
        QTest::keyClicks(email->editor(), u"b@ex.fr"_s);
        saveButton()->tap();
        QCOMPARE(dialog()->primaryLabel(), u"Enregistrement..."_s);
        saveButton()->tap(); // a second tap while the first runs
        QTRY_VERIFY(notices.contains(qMakePair(u"Email déjà utilisé."_s, QVTNoticeTone::danger)));
        // The second tap during the save must not send another request.
        QCOMPARE(posts().size(), 1);
        QVERIFY(dialog());
        // After the failure the dialog stays open, is no longer saving, shows its normal label
        // again and keeps the edited email; no change is reported.
        QVERIFY(!dialog()->saving());
        QCOMPARE(dialog()->primaryLabel(), u"Enregistrer"_s);
        QCOMPARE(visible<WhiteField>(dialog(), u"userEmail"_s)->text(), u"b@ex.fr"_s);
        QCOMPARE(usersChanged, 0);
    }

    void failedFetchOpensNoDialog()
    {
        // The list still loads, but fetching the record for editing fails with a 404 and a
        // message.
        failGet = true;
        SettingsUsersTab *tab = open();
        visible<SettingsIconButton>(tab, u"userEdit"_s)->tap();
        QTRY_VERIFY(notices.contains(qMakePair(u"Utilisateur introuvable."_s, QVTNoticeTone::danger)));
        // A failed fetch shows the server message as a danger notice and opens no dialog route at
        // all.
        QVERIFY(!DialogRoute::current());
    }
};

QTEST_MAIN(TestUsersSettings)
#include "tst_users_settings.moc"
