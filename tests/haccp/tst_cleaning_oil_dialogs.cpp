// The cleaning dialogs (the shell's and the cleaning page's entry dialogs,
// the plan settings) and the oil change dialog: selection and photos, the
// bodies sent, a mixed selection on the page saved in two parts, failures,
// the permission, and the buttons while a save runs.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_cleaning_dialog.h"
#include "haccp/dashboard_oil_change_dialog.h"
#include "haccp/hygiene_entry_controls.h"
#include "haccp/hygiene_log_pages.h"
#include "platform/task_launch.h"
#include "reports/dashboard_record.h"
#include "shell/home_shell_state.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

// Each test gets from init a fresh fake server whose replies are read from members, a client and a
// shown window; it opens a dialog through the shell, the page or a state object directly and
// checks the requests recorded and the notices shown.
class TestCleaningOilDialogs : public QObject
{
    Q_OBJECT

private:
    // Replaced in every init; its routes read the reply members at request time, so a test can
    // change a reply before acting.
    std::unique_ptr<FakeBackend> m_server;
    // Handed to the shell by makeShell, which leaves this pointer empty; makePage and the state
    // objects only borrow it.
    std::unique_ptr<QVTMobileApiClient> m_client;
    // Parent of the shells and pages, reset in cleanup before the client and the server.
    std::unique_ptr<QWidget> m_window;
    QList<QJsonObject> m_hygieneBodies;       // every dashboard hygiene request
    QList<QList<QPair<QString, QString>>> m_entrySaves; // the gateway's entry saves (forms)
    QList<QString> m_planSaves;              // "plan_minutes_json" of each plan save
    QList<FakeReply> m_entryReplies;         // one per entry save, the last one repeated
    // The answer to the dashboard's due_cleaning action.
    FakeReply m_dueReply;
    // The answer to the page's plan GET, whose due list also fills the page's entry dialog.
    FakeReply m_planReply;
    // The answer to every other dashboard hygiene action: the cleaning save and the oil change.
    FakeReply m_saveReply;
    // Filled both by the shell's notice signal and by the notice presenter set in init.
    QStringList m_notices;

    // Five items: two plan elements, one with plan_id 4 and one with '9' as a string, a free
    // 'Sols', a blank name and the bare number 7. Read, they give Plan de travail 4, Sols 0, Hotte
    // 9: names trimmed, blank and non-map items dropped.
    static QJsonObject due()
    {
        return qvtQuotedJson("{'ok':true,'due':{'items':[{'element':' Plan de travail ','frequency_label':'Tous les "
                             "jours','plan_id':4},{'element':'Sols','frequency_label':'Ponctuel'},"
                             "{'element':'  '},7,{'element':'Hotte','plan_id':'9'}]}}");
    }

    // Three plan items, the blank one dropped on reading, a two-item due list for the page's
    // dialog, and frequency options with a repeated 240 and one without minutes.
    static QJsonObject plan()
    {
        return qvtQuotedJson("{'ok':true,'items':[{'element':'Hotte','frequency_minutes':1440,'frequency_label':"
                             "'Tous les jours'},{'element':'Trancheuse','frequency_minutes':90,'frequency_label':"
                             "'Toutes les 90 min'},{'element':' '}],"
                             "'due':{'items':[{'element':'Hotte','plan_id':4,'frequency_label':'Tous les jours'},"
                             "{'element':'Sols','frequency_label':'Ponctuel'}]},"
                             "'frequency_options':[{'minutes':240,'label':'4 h'},{'minutes':1440,'label':'Jour'},"
                             "{'minutes':240,'label':' Toutes les 4 heures '},{'label':'Jamais'}]}");
    }

    // Only the dashboard hygiene bodies whose action matches, in the order they were sent.
    QList<QJsonObject> hygieneBodies(const QString &action) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &body : m_hygieneBodies) {
            if (body.value("action"_L1).toString() == action)
                out.append(body);
        }
        return out;
    }

    // release hands the client to the shell's config and leaves m_client empty. The shell is
    // parented to the window, so it goes in cleanup, and its notices land in m_notices.
    HomeShellState *makeShell(bool hygieneAllowed = true)
    {
        HomeShellConfig config;
        config.client = m_client.release();
        if (!hygieneAllowed)
            config.session.permissions.insert(u"page_hygiene"_s, false);
        auto *shell = new HomeShellState(config);
        shell->setParent(m_window.get());
        shell->dialogContext = m_window.get();
        connect(shell, &HomeShellState::notice, this, [this](const QString &m, ShellNoticeTone) { m_notices << m; });
        return shell;
    }

    // A cleaning page over a fixed day, sized to the window and shown; once shown it loads its
    // list, the first ajax request the tests count.
    HygieneCleaningTab *makePage()
    {
        HygieneLogConfig config;
        config.client = m_client.get();
        config.startSql = u"2026-01-05 04:00:00"_s;
        config.endSql = u"2026-01-06 00:00:00"_s;
        auto *tab = new HygieneCleaningTab(config, m_window.get());
        tab->resize(m_window->size());
        tab->show();
        return tab;
    }

    // The body of the topmost dialog route, or null when no dialog is shown.
    template<typename Body>
    static Body *shownBody()
    {
        DialogRoute *route = DialogRoute::current();
        return route ? route->findChild<Body *>() : nullptr;
    }

    // On a null button QVERIFY records the failure and returns from this helper, so no tap
    // happens.
    static void tap(TapWidget *button)
    {
        QVERIFY(button);
        button->tap();
    }

    // A photo file whose Base64 is known, handed to the next photo taken.
    QString installPhoto(const QByteArray &bytes)
    {
        // The shared temporary directory travels inside PickedImage and the seam's copy of it, so
        // the file lives as long as the pick. The returned Base64 is what a body should carry,
        // such as '/9hQSE8=' in shellBody's rows.
        auto dir = std::make_shared<QTemporaryDir>();
        const QString path = dir->filePath(u"photo.jpg"_s);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        const PickedImage picked{path, dir, bytes};
        // Every photo taken after this returns that file with no picker shown, until cleanup
        // clears the seam.
        HygienePhotoFieldState::pickSeam() = [picked](QWidget *) -> QCoro::Task<std::optional<PickedImage>> {
            co_return picked;
        };
        return QString::fromLatin1(bytes.toBase64());
    }

private Q_SLOTS:
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        m_hygieneBodies.clear();
        m_entrySaves.clear();
        m_planSaves.clear();
        m_notices.clear();
        // One ok reply, so every entry save succeeds unless a test sets more.
        m_entryReplies = {FakeReply::json(qvtQuotedJson("{'ok':true}"))};
        m_dueReply = FakeReply::json(due());
        m_planReply = FakeReply::json(plan());
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':true,'message':'2 nettoyages enregistrés.'}"));
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { m_notices.append(text); });
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // Records each JSON body; due_cleaning gets m_dueReply and any other action m_saveReply.
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), [this](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            m_hygieneBodies.append(body);
            const QString action = body.value("action"_L1).toString();
            if (action == "due_cleaning"_L1)
                return m_dueReply;
            return m_saveReply;
        });
        m_server->onAjax("GET", u"ajax_hygiene_cleaning_list.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true,'items':[]}")));
        m_server->onAjax("GET", u"ajax_hygiene_cleaning_plan.php"_s, [this](const FakeRequest &) { return m_planReply; });
        m_server->onAjax("POST", u"ajax_hygiene_cleaning_plan.php"_s, [this](const FakeRequest &r) {
            m_planSaves.append(r.formValue(u"plan_minutes_json"_s));
            return FakeReply::json(qvtQuotedJson("{'ok':true}"));
        });
        m_server->onAjax("POST", u"ajax_hygiene_cleaning_save.php"_s, [this](const FakeRequest &r) {
            m_entrySaves.append(r.form());
            // The reply index grows with the saves and stops at the last reply: with three
            // replies, saves one to four get replies 0, 1, 2 and 2.
            const qsizetype i = std::min(m_entrySaves.size(), m_entryReplies.size()) - 1;
            return m_entryReplies.at(i);
        });
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        m_client->restoreToken(u"tok"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Pops every open dialog before the window goes, clears the photo seam and the presenter so
    // nothing set here outlives the test, then destroys window, client and server in that order.
    void cleanup()
    {
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        HygienePhotoFieldState::pickSeam() = nullptr;
        qvtSetNoticePresenter({});
        m_window.reset();
        m_client.reset();
        m_server.reset();
    }

    // ---- readers ---------------------------------------------------------------------------

    void dueElements_data()
    {
        // Elements come out in reply order; a due that is not a map, or items that are not a list,
        // read as no elements.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("planIds");
        QTest::newRow("blanks and non-maps dropped") << due() << QStringList{u"Plan de travail"_s, u"Sols"_s, u"Hotte"_s}
                                                     << QList<qint64>{4, 0, 9};
        QTest::newRow("due not a map") << qvtQuotedJson("{'due':[{'element':'Sols'}]}") << QStringList{}
                                       << QList<qint64>{};
        QTest::newRow("items not a list") << qvtQuotedJson("{'due':{'items':{'element':'Sols'}}}") << QStringList{}
                                          << QList<qint64>{};
    }

    void dueElements()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, planIds);
        QStringList gotNames;
        QList<qint64> gotIds;
        for (const CleaningDueElement &e : qvtCleaningDueFromReply(reply)) {
            gotNames << e.element;
            gotIds << e.planId;
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotIds, planIds);
    }

    // ---- selection and photos ---------------------------------------------------------------

    void unselectDropsThePhoto()
    {
        // plate is the first element, Plan de travail with plan id 4. Deselecting drops its photo,
        // and selecting it again does not bring the photo back.
        CleaningEntryDialogState state(m_client.get(), CleaningEntryTarget::Dashboard, qvtCleaningDueFromReply(due()));
        const CleaningDueElement plate = state.items().at(0);
        state.toggle(plate);
        state.setPhoto(plate.element, u"QUJD"_s);
        QCOMPARE(state.photo(plate.element), std::optional<QString>(u"QUJD"_s));
        state.toggle(plate);
        QVERIFY(!state.isSelected(plate));
        state.toggle(plate);
        QVERIFY(state.isSelected(plate));
        QCOMPARE(state.photo(plate.element), std::nullopt);
        QVERIFY(state.photos().isEmpty());
    }

    // Free elements of one name select together; one name, one photo, plan element included.
    void sameNameSharesSelectionAndPhoto()
    {
        // Three Évier items, two free and one with plan id 3, and a free Four: one tile each.
        CleaningEntryDialogState state(
            m_client.get(), CleaningEntryTarget::Dashboard,
            qvtCleaningDueFromReply(qvtQuotedJson("{'due':{'items':[{'element':'Évier'},{'element':'Évier'},"
                                                  "{'element':'Évier','plan_id':3},{'element':'Four'}]}}")));
        CleaningEntryDialog dialog(&state);
        QCOMPARE(dialog.tiles().size(), 4);
        // Tapping the first free Évier selects the name, so the other free one is selected too;
        // the plan element is selected apart, by its id.
        QTest::mouseClick(dialog.tiles().at(0), Qt::LeftButton);
        QCOMPARE(state.selectedNames(), QStringList{u"Évier"_s});
        QVERIFY(state.isSelected(state.items().at(1)));
        QVERIFY(!state.isSelected(state.items().at(2))); // the plan element goes by its id
        QTest::mouseClick(dialog.tiles().at(2), Qt::LeftButton);
        QCOMPARE(state.selectedPlanIds(), QList<qint64>{3});
        // The photo is kept by name, so all three Évier tiles, the plan one included, show it.
        state.setPhoto(u"Évier"_s, u"RVZJ"_s);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(dialog.tiles().at(i)->photoField());
            QCOMPARE(dialog.tiles().at(i)->photoField()->state()->config().photo, std::optional<QString>(u"RVZJ"_s));
        }
        QVERIFY(!dialog.tiles().at(3)->photoField()); // not selected: no photo control
        // The plan element stays selected while the photo leaves with the free ones.
        QTest::mouseClick(dialog.tiles().at(1), Qt::LeftButton); // both free ones leave, the photo with them
        QVERIFY(state.selectedNames().isEmpty());
        QVERIFY(state.photos().isEmpty());
        QVERIFY(state.isSelected(state.items().at(2)));
    }

    void nothingSelectedSendsNothing()
    {
        CleaningEntryDialogState state(m_client.get(), CleaningEntryTarget::CleaningPage,
                                       qvtCleaningDueFromReply(due()));
        CleaningEntryDialog dialog(&state);
        // With nothing selected, save shows an error and sends nothing.
        tap(dialog.saveButton());
        QTRY_COMPARE(dialog.errorText(), u"Sélectionnez au moins un élément nettoyé."_s);
        QVERIFY(m_entrySaves.isEmpty());
        QTest::mouseClick(dialog.tiles().at(1), Qt::LeftButton);
        QCOMPARE(dialog.errorText(), QString()); // a tap clears it
    }

    void blankNamesShowTheEmptyText()
    {
        // One blank name with a plan id and one empty map: both are dropped, so the dialog has no
        // element.
        m_dueReply = FakeReply::json(qvtQuotedJson("{'ok':true,'due':{'items':[{'element':' ','plan_id':2},{}]}}"));
        HomeShellState *shell = makeShell();
        qvtLaunch(shell->openDashboardCleaningModal(), "test");
        QTRY_VERIFY(shownBody<CleaningEntryDialog>());
        auto *dialog = shownBody<CleaningEntryDialog>();
        QCOMPARE(dialog->findChild<QLabel *>(u"cleaningEmpty"_s)->text(), u"Aucun élément à nettoyer pour le moment."_s);
        // No save button, and no solid button anywhere in the dialog.
        QVERIFY(!dialog->saveButton());
        QVERIFY(!DialogRoute::current()->findChild<SolidSiteBtn *>());
        QCOMPARE(hygieneBodies(u"due_cleaning"_s).size(), 1);
    }

    // ---- the shell's dialog -------------------------------------------------------------------

    void shellBody_data()
    {
        // Tile indexes follow due() as read: 0 Plan de travail (4), 1 Sols, 2 Hotte (9). Tapping
        // 2, 1, 0 gives plan_ids [9,4] in tap order and items ['Sols']; the notice is the
        // backend's message when it sends one, else "Nettoyage enregistré.".
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("free only") << QList<int>{1} << false << qvtQuotedJson("{'ok':true}")
                                   << qvtQuotedJson("{'action':'save_cleaning','plan_ids':[],'items':['Sols']}")
                                   << u"Nettoyage enregistré."_s;
        QTest::newRow("both, with a photo")
            << QList<int>{2, 1, 0} << true << qvtQuotedJson("{'ok':true,'message':'3 nettoyages enregistrés.'}")
            << qvtQuotedJson("{'action':'save_cleaning','plan_ids':[9,4],'items':['Sols'],"
                             "'photos':{'Plan de travail':'/9hQSE8='}}")
            << u"3 nettoyages enregistrés."_s;
    }

    void shellBody()
    {
        QFETCH(QList<int>, taps);
        QFETCH(bool, photo);
        QFETCH(QJsonObject, reply);
        QFETCH(QJsonObject, body);
        QFETCH(QString, notice);
        m_saveReply = FakeReply::json(reply);
        HomeShellState *shell = makeShell();
        bool done = false;
        // done is set when the opener's task ends, after the dialog has closed.
        QCoro::connect(shell->openDashboardCleaningModal(), this, [&] { done = true; });
        QTRY_VERIFY(shownBody<CleaningEntryDialog>());
        auto *dialog = shownBody<CleaningEntryDialog>();
        for (int i : taps)
            QTest::mouseClick(dialog->tiles().at(i), Qt::LeftButton);
        if (photo) {
            installPhoto("\xFF\xD8PHO"); // a JPEG's start: what the camera gives
            // The photo goes to tile 0, so the body keys it by Plan de travail.
            QVERIFY(await(dialog->tiles().at(0)->photoField()->state()->takePhoto()).ok());
        }
        tap(dialog->saveButton());
        QTRY_VERIFY(done);
        QCOMPARE(hygieneBodies(u"save_cleaning"_s), QList<QJsonObject>{body});
        QVERIFY(!DialogRoute::current());
        QCOMPARE(m_notices, QStringList{notice});
        // The dashboard endpoint was asked at least once.
        QVERIFY(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1);
    }

    void saveFailureKeepsTheSelection()
    {
        // The 200 ms delay keeps the save running long enough to check the dialog while it waits.
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Plan indisponible.'}")).withDelay(200);
        HomeShellState *shell = makeShell();
        qvtLaunch(shell->openDashboardCleaningModal(), "test");
        QTRY_VERIFY(shownBody<CleaningEntryDialog>());
        auto *dialog = shownBody<CleaningEntryDialog>();
        QTest::mouseClick(dialog->tiles().at(0), Qt::LeftButton);
        tap(dialog->saveButton());
        QVERIFY(dialog->state()->saving());
        // While saving, the button shows "..." and has no tap action.
        QCOMPARE(dialog->saveButton()->props().label, u"..."_s);
        QVERIFY(!dialog->saveButton()->hasTapAction());
        QTest::mouseClick(dialog->tiles().at(1), Qt::LeftButton); // tiles ignore taps meanwhile
        QVERIFY(dialog->state()->selectedNames().isEmpty());
        QTRY_COMPARE(dialog->errorText(), u"Plan indisponible."_s);
        QVERIFY(DialogRoute::current());
        QCOMPARE(dialog->saveButton()->props().label, u"Enregistrer"_s);
        // The failure keeps the selection: plan id 4 of the first tile.
        QCOMPARE(dialog->state()->selectedPlanIds(), QList<qint64>{4});
        QTest::mouseClick(dialog->tiles().at(1), Qt::LeftButton); // tiles act again
        QCOMPARE(dialog->state()->selectedNames(), QStringList{u"Sols"_s});
        // A save failure shows in the dialog, not as a notice.
        QVERIFY(m_notices.isEmpty());
    }

    void loadFailureOpensNothing_data()
    {
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("settings");
        QTest::newRow("shell") << false << false;
        QTest::newRow("page") << true << false;
        QTest::newRow("page settings") << true << true;
    }

    void loadFailureOpensNothing()
    {
        QFETCH(bool, page);
        QFETCH(bool, settings);
        const QString notice = u"Plan introuvable."_s;
        // ok false with a message: no dialog opens and the message becomes the one notice.
        m_dueReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Plan introuvable.'}"));
        // The page's dialogs read the plan reply, so it fails the same way.
        m_planReply = m_dueReply;
        bool done = false;
        if (page) {
            HygieneCleaningTab *tab = makePage();
            if (settings)
                QCoro::connect(tab->state()->openSettingsModal(tab), this, [&] { done = true; });
            else
                QCoro::connect(tab->state()->openAddModal(tab), this, [&] { done = true; });
        } else {
            QCoro::connect(makeShell()->openDashboardCleaningModal(), this, [&] { done = true; });
        }
        // done becomes true with no dialog shown, the opener having ended on the failed load.
        QTRY_VERIFY(done);
        QVERIFY(!DialogRoute::current());
        QCOMPARE(m_notices, QStringList{notice});
    }

    // ---- the cleaning page's dialog -----------------------------------------------------------

    // Plan and free elements together: the plan ids, then the free elements
    // with their photos; a retry after the second part failed sends only
    // what is left.
    void pageMixedSelectionSavesBothParts()
    {
        // First part ok, second part refused with "Réessayez.", then the retry ok with its own
        // message.
        m_entryReplies = {FakeReply::json(qvtQuotedJson("{'ok':true}")),
                          FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Réessayez.'}")),
                          FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Sols enregistrés.'}"))};
        HygieneCleaningTab *tab = makePage();
        // The page's list load.
        QTRY_COMPARE(m_server->countTo(u"/admin/ajax.php"_s), 1);
        auto *add = tab->findChild<TapWidget *>(u"hygieneNewEntryButton"_s);
        tap(add);
        QTRY_VERIFY(shownBody<CleaningEntryDialog>());
        auto *dialog = shownBody<CleaningEntryDialog>();
        // Tiles come from plan()'s due list: Hotte with plan id 4, then Sols, free.
        QCOMPARE(dialog->tiles().size(), 2);
        QTest::mouseClick(dialog->tiles().at(1), Qt::LeftButton); // Sols, free
        QTest::mouseClick(dialog->tiles().at(0), Qt::LeftButton); // Hotte, plan id 4
        dialog->state()->setPhoto(u"Hotte"_s, u"SE9U"_s);
        dialog->state()->setPhoto(u"Sols"_s, u"U09M"_s);
        // One save sends the plan part, then the free part; the second is refused, so the dialog
        // stays open with its error.
        tap(dialog->saveButton());
        QTRY_COMPARE(dialog->errorText(), u"Réessayez."_s);
        QCOMPARE(m_entrySaves.size(), 2);
        using Form = QList<QPair<QString, QString>>;
        // Each part carries only its own element's photo.
        QCOMPARE(m_entrySaves.at(0), (Form{{u"cleaning_ids_json"_s, u"[4]"_s}, {u"photos_json"_s, u"{\"Hotte\":\"SE9U\"}"_s}}));
        QCOMPARE(m_entrySaves.at(1), (Form{{u"items_json"_s, u"[\"Sols\"]"_s}, {u"photos_json"_s, u"{\"Sols\":\"U09M\"}"_s}}));
        // The plan part left the selection; the free element stays, with its photo.
        QVERIFY(dialog->state()->selectedPlanIds().isEmpty());
        QCOMPARE(dialog->state()->selectedNames(), QStringList{u"Sols"_s});
        QCOMPARE(dialog->state()->photos().keys(), QStringList{u"Sols"_s});
        QVERIFY(m_notices.isEmpty());
        // The retry sends only the free part, the same form as the refused one.
        tap(dialog->saveButton());
        QTRY_VERIFY(!DialogRoute::current());
        QCOMPARE(m_entrySaves.size(), 3);
        QCOMPARE(m_entrySaves.at(2), m_entrySaves.at(1));
        // The notice carries the third reply's message.
        QCOMPARE(m_notices, QStringList{u"Sols enregistrés."_s});
        // The list, the plan, three saves, and the list reloaded after the
        // saved part and after the save.
        QTRY_COMPARE(m_server->countTo(u"/admin/ajax.php"_s), 7);
    }

    // One kind of element selected: one form with its single field and no photos.
    void pageSendsOnePart_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plan element") << 0 << u"cleaning_ids_json"_s << u"[4]"_s;
        QTest::newRow("free element") << 1 << u"items_json"_s << u"[\"Sols\"]"_s;
    }

    void pageSendsOnePart()
    {
        QFETCH(int, tile);
        QFETCH(QString, key);
        QFETCH(QString, value);
        HygieneCleaningTab *tab = makePage();
        bool done = false;
        QCoro::connect(tab->state()->openAddModal(tab), this, [&] { done = true; });
        QTRY_VERIFY(shownBody<CleaningEntryDialog>());
        auto *dialog = shownBody<CleaningEntryDialog>();
        QTest::mouseClick(dialog->tiles().at(tile), Qt::LeftButton);
        tap(dialog->saveButton());
        QTRY_VERIFY(done);
        using Form = QList<QPair<QString, QString>>;
        QCOMPARE(m_entrySaves, QList<Form>{(Form{{key, value}})});
        // The reply has no message, so the default notice shows.
        QCOMPARE(m_notices, QStringList{u"Nettoyage enregistré."_s});
    }

    // ---- plan settings ---------------------------------------------------------------------------

    void planChoices()
    {
        // Items with blank names are dropped, leaving Hotte and Trancheuse; the labels keep 240 in
        // first place with the later, trimmed label, and the option without minutes becomes 0.
        const CleaningPlan p = qvtCleaningPlanFromReply(plan());
        QCOMPARE(p.elements.size(), 2);
        // A repeated minutes value keeps its place and takes the later label.
        QCOMPARE(p.labelsByMinutes, (CleaningFrequencyLabels{{240, u"Toutes les 4 heures"_s}, {1440, u"Jour"_s},
                                                             {0, u"Jamais"_s}}));
        const QMap<QString, qint64> minutes = qvtCleaningMinutesByElement(p.elements);
        // Hotte's 1440 is among the options, so its choices are the options unchanged.
        QCOMPARE(qvtCleaningPlanChoices(p.elements.at(0), minutes, p.labelsByMinutes), p.labelsByMinutes);
        std::unique_ptr<QWidget> row(
            HygieneCleaningTabState::cleanPlanSettingRow(p.elements.at(1), minutes, p.labelsByMinutes, {}));
        auto *dropdown = row->findChild<ModalDropdownField *>();
        QVERIFY(dropdown);
        QCOMPARE(dropdown->props().value.toLongLong(), 90);
        QCOMPARE(dropdown->props().items.size(), 4);
        QCOMPARE(dropdown->props().items.last().text, u"Toutes les 90 min"_s);
        QCOMPARE(dropdown->shownText(), u"Toutes les 90 min"_s);
        // The accessible name carries the element's name.
        QCOMPARE(dropdown->accessibleName(), u"Fréquence de Trancheuse"_s);
        QVERIFY(!dropdown->isEnabled()); // no change operation: saving
    }

    void planSettingsSave_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("sent");
        QTest::newRow("a change") << plan() << u"{\"Hotte\":240,\"Trancheuse\":90}"_s;
        QTest::newRow("empty plan") << qvtQuotedJson("{'ok':true,'items':[]}") << u"{}"_s;
    }

    void planSettingsSave()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, sent);
        // Also the reply to the plan GET: a plan to change, or an empty plan.
        m_planReply = FakeReply::json(reply);
        HygieneCleaningTab *tab = makePage();
        QTRY_COMPARE(m_server->countTo(u"/admin/ajax.php"_s), 1);
        auto *settings = tab->findChild<QToolButton *>(u"hygieneCleaningSettingsButton"_s);
        QVERIFY(settings);
        QCOMPARE(settings->size(), QSize(16 + 2 * 8, 16 + 2 * 13)); // the icon padded 8 by 13
        settings->click();
        QTRY_VERIFY(shownBody<CleaningPlanSettingsDialog>());
        auto *dialog = shownBody<CleaningPlanSettingsDialog>();
        const QList<ModalDropdownField *> dropdowns = dialog->dropdowns();
        if (dropdowns.isEmpty()) {
            QCOMPARE(dialog->findChild<QLabel *>(u"cleaningPlanEmpty"_s)->text(), u"Aucun élément disponible."_s);
        } else {
            QCOMPARE(dropdowns.size(), 2);
            // Calls the dropdown's change handler directly: Hotte goes from 1440 to 240,
            // Trancheuse stays at 90, and that map is what the save sends.
            dropdowns.at(0)->props().onChanged(QVariant(qint64(240)));
            QCOMPARE(dialog->dropdowns().at(0)->props().value.toLongLong(), 240);
        }
        tap(dialog->saveButton());
        QTRY_VERIFY(!DialogRoute::current());
        // With no elements the save still sends an empty map, "{}".
        QCOMPARE(m_planSaves, QStringList{sent});
        QCOMPARE(m_notices, QStringList{u"Plan de nettoyage enregistré."_s});
        QTRY_COMPARE(m_server->countTo(u"/admin/ajax.php"_s), 4); // list, plan, save, list
    }

    // ---- oil change -------------------------------------------------------------------------------

    void oilBody_data()
    {
        QTest::addColumn<int>("photo"); // 0 none, 1 taken, 2 taken then removed
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("no photo") << 0 << qvtQuotedJson("{'action':'oil_change'}");
        QTest::newRow("photo") << 1 << qvtQuotedJson("{'action':'oil_change','photo_base64':'/9hIVUk='}");
        QTest::newRow("photo removed") << 2 << qvtQuotedJson("{'action':'oil_change'}");
    }

    void oilBody()
    {
        QFETCH(int, photo);
        QFETCH(QJsonObject, body);
        // The backend's message becomes the notice.
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Huile notée.'}"));
        HomeShellState *shell = makeShell();
        bool done = false;
        QCoro::connect(shell->openDashboardOilChangeModal(), this, [&] { done = true; });
        QTRY_VERIFY(shownBody<DashboardOilChangeDialog>());
        auto *dialog = shownBody<DashboardOilChangeDialog>();
        QVERIFY(m_hygieneBodies.isEmpty()); // nothing is loaded first
        if (photo > 0) {
            installPhoto("\xFF\xD8HUI");
            QVERIFY(await(dialog->photoField()->state()->takePhoto()).ok());
            QVERIFY(dialog->state()->photo());
        }
        // Removing the photo after taking it leaves photo_base64 out of the body.
        if (photo == 2)
            dialog->photoField()->state()->removePhoto();
        tap(dialog->confirmButton());
        QTRY_VERIFY(done);
        QCOMPARE(m_hygieneBodies, QList<QJsonObject>{body});
        QCOMPARE(m_notices, QStringList{u"Huile notée."_s});
        QVERIFY(!DialogRoute::current());
    }

    void oilButtonsInertWhileSaving()
    {
        // The 300 ms delay keeps the save running while the buttons are checked.
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':true}")).withDelay(300);
        HomeShellState *shell = makeShell();
        bool done = false;
        QCoro::connect(shell->openDashboardOilChangeModal(), this, [&] { done = true; });
        QTRY_VERIFY(shownBody<DashboardOilChangeDialog>());
        auto *dialog = shownBody<DashboardOilChangeDialog>();
        tap(dialog->confirmButton());
        QCOMPARE(dialog->confirmButton()->props().label, u"..."_s);
        // The photo field is disabled while saving.
        QVERIFY(!dialog->photoField()->state()->config().enabled);
        // Cancel and a second confirm during the save do nothing: the dialog stays open and only
        // one oil_change body is sent.
        tap(dialog->cancelButton());
        tap(dialog->confirmButton());
        QVERIFY(DialogRoute::current());
        QTRY_VERIFY(done);
        QCOMPARE(hygieneBodies(u"oil_change"_s).size(), 1);
        // The reply has no message, so the default notice shows.
        QCOMPARE(m_notices, QStringList{u"Changement d'huile enregistré."_s});
    }

    void oilFailureLeavesTheDialogOpen()
    {
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Friteuse inconnue.'}"));
        HomeShellState *shell = makeShell();
        bool done = false;
        QCoro::connect(shell->openDashboardOilChangeModal(), this, [&] { done = true; });
        QTRY_VERIFY(shownBody<DashboardOilChangeDialog>());
        auto *dialog = shownBody<DashboardOilChangeDialog>();
        // A photo set straight on the state, without the photo field.
        dialog->state()->setPhoto(u"SFVJ"_s);
        tap(dialog->confirmButton());
        // The failure's message shows as a notice, and the dialog stays open with its label back
        // and its photo kept.
        QTRY_COMPARE(m_notices, QStringList{u"Friteuse inconnue."_s});
        QVERIFY(DialogRoute::current());
        QCOMPARE(dialog->confirmButton()->props().label, u"Confirmer"_s);
        QCOMPARE(dialog->state()->photo(), std::optional<QString>(u"SFVJ"_s));
        tap(dialog->cancelButton()); // acts again: closes, sends nothing
        QTRY_VERIFY(done);
        QCOMPARE(hygieneBodies(u"oil_change"_s).size(), 1);
    }

    // A failure that carries no backend message: each dialog's own text.
    void failureWithoutMessage_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("cleaning") << u"cleaning"_s;
        QTest::newRow("plan") << u"plan"_s;
        QTest::newRow("oil") << u"oil"_s;
    }

    void failureWithoutMessage()
    {
        QFETCH(QString, dialog);
        QString error;
        // saving starts true, so the check proves each save ended with it false.
        bool saving = true;
        if (dialog == "cleaning"_L1) {
            // No client is given, so the save fails without a backend message.
            CleaningEntryDialogState state(nullptr, CleaningEntryTarget::CleaningPage, qvtCleaningDueFromReply(due()));
            state.toggle(state.items().at(1));
            QVERIFY(await(state.save()).ok());
            error = state.error();
            saving = state.saving();
            // The failed save keeps Sols selected.
            QCOMPARE(state.selectedNames(), QStringList{u"Sols"_s});
        } else if (dialog == "plan"_L1) {
            CleaningPlanSettingsState state(nullptr, qvtCleaningPlanFromReply(plan()));
            QVERIFY(await(state.save()).ok());
            error = state.error();
            saving = state.saving();
        } else {
            DashboardOilChangeDialogState state(nullptr);
            // The oil dialog reports its failure through notifyFailure instead of an error field.
            state.notifyFailure = [&error](const QString &m) { error = m; };
            QVERIFY(await(state.save()).ok());
            saving = state.saving();
        }
        QCOMPARE(error, u"Impossible d'enregistrer."_s);
        QVERIFY(!saving);
    }

    // ---- the shell's openers -----------------------------------------------------------------------

    void openersNeedTheHygienePermission()
    {
        // Without page_hygiene, both openers and the oil alert end at once: no dialog, no request,
        // no notice.
        HomeShellState *shell = makeShell(false);
        QVERIFY(await(shell->openDashboardCleaningModal()).ok());
        QVERIFY(await(shell->openDashboardOilChangeModal()).ok());
        QVTDashboardAlert alert;
        alert.action = u"oil_change"_s;
        QVERIFY(await(shell->handleDashboardAlertTap(alert)).ok());
        QVERIFY(!DialogRoute::current());
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(m_notices.isEmpty());
    }

    void alertsOpenTheirDialogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("loads");
        // The action still matches with a leading space and other capitals. loads counts
        // due_cleaning requests: the cleaning dialog loads its due list, the oil dialog loads
        // nothing.
        QTest::newRow("cleaning") << u" Cleaning_Due"_s << u"Plan de nettoyage"_s << 1;
        QTest::newRow("oil") << u"oil_change"_s << u"Nouvelle huile"_s << 0;
    }

    void alertsOpenTheirDialogs()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(int, loads);
        HomeShellState *shell = makeShell();
        QVTDashboardAlert alert;
        alert.action = action;
        qvtLaunch(shell->handleDashboardAlertTap(alert), "test");
        QTRY_VERIFY(DialogRoute::current());
        auto *frame = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(frame);
        // Each dialog is told apart by its frame's title.
        QCOMPARE(frame->props().title, title);
        QCOMPARE(hygieneBodies(u"due_cleaning"_s).size(), loads);
    }
};

QTEST_MAIN(TestCleaningOilDialogs)
#include "tst_cleaning_oil_dialogs.moc"
