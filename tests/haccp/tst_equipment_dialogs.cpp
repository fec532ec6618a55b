// The equipment dialogs: range labels and presets, the add dialog's choices
// and checks, what is sent, the type picker, and the shell's flows against a
// backend that keeps its list (add, then the list reopened from it; removal
// confirmed, refused or cancelled; a failed load; no permission).

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_equipment_dialogs.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

class TestEquipmentDialogs : public QObject
{
    Q_OBJECT

private:
    // Fake HTTP backend, rebuilt in init for each test; the client is built from its baseUrl only
    // after it is listening.
    std::unique_ptr<FakeBackend> m_server;
    // Owned here until startShell releases it into the shell config; after that this pointer is
    // empty, so host() then hands out a null client.
    std::unique_ptr<QVTMobileApiClient> m_client;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<HomeShellState> m_shell;
    // Equipment list the fake backend serves for equipment_list; a stored save appends and a
    // delete drops by id, so a reopened list reflects earlier writes.
    QList<QJsonObject> m_items;
    QList<QJsonObject> m_actions; // every hygiene action but the list
    // Id given to each stored save, starting at 10 so it cannot collide with the seeded id 4; the
    // first save gets 10, the next 11.
    qint64 m_nextId = 10;
    // When any of these three is set, the handler answers with it and leaves m_items untouched.
    std::optional<FakeReply> m_saveReply;   // none: the item is stored
    std::optional<FakeReply> m_deleteReply; // none: the item is dropped
    std::optional<FakeReply> m_listReply;   // none: the stored items

    // Returns the first descendant TapWidget with this object name whose accessible name matches,
    // or the first one at all when accessibleName is empty; null when none, which callers that tap
    // directly assume cannot happen.
    static TapWidget *tapNamed(QWidget *in, const QString &objectName, const QString &accessibleName = {})
    {
        for (TapWidget *w : in->findChildren<TapWidget *>(objectName)) {
            if (accessibleName.isEmpty() || w->accessibleName() == accessibleName)
                return w;
        }
        return nullptr;
    }

    // Looks only inside the current route, and only while it is not closing, so QTRY waits keep
    // polling until the old dialog is gone and the expected one is on top.
    template<typename T>
    static T *onTop()
    {
        DialogRoute *route = DialogRoute::current();
        return route && !route->isClosing() ? route->findChild<T *>() : nullptr;
    }

    // Label texts named equipmentName in child order; a null list gives a one-entry marker so
    // comparisons fail instead of dereferencing null.
    static QStringList shownNames(QWidget *list)
    {
        QStringList names;
        if (!list)
            return {u"(no list)"_s};
        for (QLabel *label : list->findChildren<QLabel *>(u"equipmentName"_s))
            names.append(label->text());
        return names;
    }

    // Must run after init, since it moves m_client into the config; page_hygiene is set false only
    // when hygiene is off, which is how openersNeedTheHygienePermission denies access.
    HomeShellState &startShell(bool hygiene = true)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 900);
        m_window->show();
        (void)QTest::qWaitForWindowExposed(m_window.get());
        HomeShellConfig config;
        config.client = m_client.release();
        if (!hygiene)
            config.session.permissions.insert(u"page_hygiene"_s, false);
        m_shell = std::make_unique<HomeShellState>(config);
        // Shell dialogs open over this window, so cleanup destroys the shell before the window.
        m_shell->dialogContext = m_window.get();
        return *m_shell;
    }

    // Carries only the client; notice stays default, and tests that count notices install their
    // own callback.
    EquipmentDialogsHost host()
    {
        EquipmentDialogsHost h;
        h.client = m_client.get();
        return h;
    }

private Q_SLOTS:
    // Route transitions take 0 ms for every test, so pushes and pops settle within the QTRY waits.
    void initTestCase() { DialogRoute::transitionMs = 0; }

    // Each test starts from one seeded item (id 4, Frigo 1, 0 to 4), no recorded actions, no
    // canned replies, and a fresh server and client.
    void init()
    {
        m_items = {qvtQuotedJson("{'id':4,'nom_appareil':'Frigo 1','target_min':'0','target_max':'4'}")};
        m_actions.clear();
        m_nextId = 10;
        m_saveReply.reset();
        m_deleteReply.reset();
        m_listReply.reset();
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // Dispatches on the body's action field; equipment_list is answered before recording, so
        // m_actions holds only writes and unknown actions.
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), [this](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            const QString action = body.value("action"_L1).toString();
            if (action == "equipment_list"_L1) {
                if (m_listReply)
                    return *m_listReply;
                QJsonArray items;
                for (const QJsonObject &item : std::as_const(m_items))
                    items.append(item);
                return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"items"_s, items}});
            }
            // Recorded before any canned reply is chosen, so refused saves and deletes still count
            // as sent.
            m_actions.append(body);
            if (action == "save_equipment"_L1) {
                if (m_saveReply)
                    return *m_saveReply;
                // The stored copy is the sent body minus action plus a new id, so the next list
                // shows it under its nom_appareil.
                QJsonObject stored = body;
                stored.remove(u"action"_s);
                stored.insert(u"id"_s, m_nextId++);
                m_items.append(stored);
                return FakeReply::json(qvtQuotedJson("{'ok':true}"));
            }
            if (action == "delete_equipment"_L1) {
                if (m_deleteReply)
                    return *m_deleteReply;
                const qint64 id = body.value("id"_L1).toInteger();
                // Drops every item with that id; an unknown id leaves the list as it was and still
                // answers ok.
                m_items.removeIf([id](const QJsonObject &item) { return item.value("id"_L1).toInteger() == id; });
                return FakeReply::json(qvtQuotedJson("{'ok':true}"));
            }
            // Any other action gets a 400 with a message, after being recorded.
            return FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Action inconnue'}"), 400);
        });
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        // Gives the client a session token before any request is made.
        m_client->restoreToken(u"tok"_s);
    }

    // Pops every route, then lets one event-loop turn run so closing dialogs finish before shell,
    // window, client and server are destroyed in that order.
    void cleanup()
    {
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        QTest::qWait(0);
        m_shell.reset();
        m_window.reset();
        m_client.reset();
        m_server.reset();
    }

    // Blank strings count as absent, equal trimmed texts give "environ", and texts are compared as
    // strings, not numbers.
    void tempLabel_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QJsonObject{} << u"Aucun seuil"_s;
        QTest::newRow("blanks") << qvtQuotedJson("{'target_min':' ','target_max':''}") << u"Aucun seuil"_s;
        // ' -18 ' trims to '-18', equal to the minimum, so the label is "environ -18°C".
        QTest::newRow("same text") << qvtQuotedJson("{'target_min':'-18','target_max':' -18 '}") << u"environ -18°C"_s;
        // '4' and '4.0' differ as text, so a range is shown rather than "environ".
        QTest::newRow("texts compared") << qvtQuotedJson("{'target_min':'4','target_max':'4.0'}") << u"4°C à 4.0°C"_s;
        QTest::newRow("range") << qvtQuotedJson("{'target_min':'0','target_max':'4'}") << u"0°C à 4°C"_s;
        QTest::newRow("max only") << qvtQuotedJson("{'target_max':'8'}") << u"Max 8°C"_s;
        // A numeric minimum is accepted as 2; the empty maximum is ignored, giving "Min 2°C".
        QTest::newRow("min only, a number") << qvtQuotedJson("{'target_min':2,'target_max':''}") << u"Min 2°C"_s;
    }

    void tempLabel()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QString, label);
        QCOMPARE(hygieneEquipmentTempLabel(item), label);
    }

    // Renders each preset through the same label function, pinning order and ranges; other tests
    // rely on index 0 being Réfrigérateur, 5 Vitrine chaude and 6 Friteuse.
    void presetsAndTypes()
    {
        QStringList shown;
        for (const EquipmentPreset &p : qvtEquipmentPresets())
            shown.append(QString(p.name + u" | "_s
                                 + hygieneEquipmentTempLabel(
                                     QJsonObject{{u"target_min"_s, p.targetMin}, {u"target_max"_s, p.targetMax}})));
        QCOMPARE(shown, (QStringList{u"Réfrigérateur | 0°C à 4°C"_s, u"Congélateur | environ -18°C"_s,
                                     u"Chambre froide positive | 0°C à 4°C"_s,
                                     u"Chambre froide négative | -24°C à -16°C"_s, u"Maintien-chaud | environ 63°C"_s,
                                     u"Vitrine chaude | 160°C à 180°C"_s, u"Friteuse | 160°C à 180°C"_s}));
        // The first entry, Appareil à kebab, is what a picker dismissed with no current type
        // yields.
        QCOMPARE(qvtEquipmentOtherTypes(), (QStringList{u"Appareil à kebab"_s, u"Four"_s, u"Piano"_s, u"Plancha"_s,
                                                        u"Plaque de cuisson"_s, u"Autre"_s}));
    }

    // Matching trims and ignores case and takes the first hit; a blank or unknown current falls
    // back to row 0, and an empty list gives -1.
    void typeHighlight_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("row");
        const QStringList types{u"  "_s, u"Four"_s, u"four"_s, u"Piano"_s};
        // " FOUR " matches "Four" at row 1 before "four" at row 2 is reached.
        QTest::newRow("trimmed, any case, first match") << u" FOUR "_s << types << 1;
        QTest::newRow("blank never matches") << QString() << types << 0;
        QTest::newRow("unknown") << u"Grill"_s << types << 0;
        QTest::newRow("no types") << u"Four"_s << QStringList() << -1;
    }

    void typeHighlight()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, types);
        QFETCH(int, row);
        QCOMPARE(qvtEquipmentTypeHighlight(current, types), row);
    }

    // The id-0 item has no name and shows "-"; the third has no id; only Frigo 1 gets a delete
    // button.
    void itemsShown()
    {
        m_items.append(qvtQuotedJson("{'id':0,'target_max':'8'}"));
        m_items.append(QJsonObject{{u"nom_appareil"_s, QString::fromLatin1(QByteArray("Cong\xC3\xA9lateur"))}});
        // Built straight from the items, without the shell or a server request.
        EquipmentListDialog list(host(), m_items);
        QCOMPARE(shownNames(&list), (QStringList{u"Frigo 1"_s, u"-"_s, u"Congélateur"_s}));
        const QList<QToolButton *> deletes = list.findChildren<QToolButton *>(u"equipmentDelete"_s);
        QCOMPARE(deletes.size(), 1); // no id, or 0: nothing to remove
        QCOMPARE(deletes.at(0)->toolTip(), u"Supprimer Frigo 1"_s);
        QVERIFY(list.findChild<QLabel *>(u"equipmentEmpty"_s)->isHidden());
    }

    // A preset tile fills the name only when the field is empty or whitespace; typed text is kept.
    void presetFillsOnlyABlankName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString() << u"Friteuse"_s;
        QTest::newRow("blanks") << u"   "_s << u"Friteuse"_s;
        QTest::newRow("typed") << u"Friteuse du bar"_s << u"Friteuse du bar"_s;
    }

    void presetFillsOnlyABlankName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        AddEquipmentDialog dialog(host());
        auto *field = dialog.findChild<WhiteField *>(u"equipmentNameField"_s);
        QVERIFY(field);
        QTest::keyClicks(field->editor(), typed);
        // Autre is chosen first to show that a preset tile leaves other mode and moves the
        // selection off Autre.
        tapNamed(&dialog, u"equipmentTile"_s, u"Autre"_s)->tap();
        QVERIFY(dialog.state()->otherMode());
        tapNamed(&dialog, u"equipmentTile"_s, u"Friteuse"_s)->tap();
        QCOMPARE(field->text(), name);
        // Index 6 is Friteuse in the preset order pinned by presetsAndTypes.
        QCOMPARE(dialog.state()->preset(), 6);
        QVERIFY(!dialog.state()->otherMode());
        QVERIFY(tapNamed(&dialog, u"equipmentTile"_s, u"Friteuse"_s)->property("selected").toBool());
        QVERIFY(!tapNamed(&dialog, u"equipmentTile"_s, u"Autre"_s)->property("selected").toBool());
    }

    // Checks run in order: a blank name wins even with a preset chosen, then a missing preset,
    // then a missing or blank type in Autre mode.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("preset");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank name first") << u"  "_s << 0 << false << QString() << u"Nom de l'appareil obligatoire."_s;
        QTest::newRow("blank name, Autre") << QString() << -1 << true << QString() << u"Nom de l'appareil obligatoire."_s;
        QTest::newRow("no preset") << u"Frigo 2"_s << -1 << false << QString() << u"Sélectionnez un équipement."_s;
        QTest::newRow("Autre without type") << u"Broche"_s << -1 << true << QString()
                                            << u"Sélectionnez le type d'équipement."_s;
        QTest::newRow("Autre, blank type") << u"Broche"_s << -1 << true << u"  "_s
                                           << u"Sélectionnez le type d'équipement."_s;
    }

    // Drives the state object without its widget; each row must stop before any request is
    // recorded.
    void refusedBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(int, preset);
        QFETCH(bool, other);
        QFETCH(QString, type);
        QFETCH(QString, error);
        AddEquipmentDialogState state(host());
        // -1 leaves no preset selected.
        state.selectPreset(preset);
        if (other)
            state.chooseOther();
        // Called in every row, even outside Autre mode, where the type is not checked.
        state.setOtherType(type);
        state.setName(name);
        QCoro::waitFor(state.save());
        QCOMPARE(state.error(), error);
        QVERIFY(m_actions.isEmpty());
    }

    // Name and type are trimmed, a typed type sends empty targets, and the notice is the reply's
    // message or the default when it has none.
    void sent_data()
    {
        QTest::addColumn<int>("preset"); // -1: "Autre" with "Four"
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("hot display case")
            << 5 << qvtQuotedJson("{'ok':true}")
            << qvtQuotedJson("{'action':'save_equipment','nom_appareil':'Vitrine 1','type_appareil':'Vitrine chaude',"
                             "'target_min':'160','target_max':'180'}")
            << u"Équipement enregistré."_s;
        QTest::newRow("other type, no range")
            << -1 << QJsonObject{{u"ok"_s, true}, {u"message"_s, QString::fromLatin1(QByteArray("Four ajout\xC3\xA9"))}}
            << qvtQuotedJson("{'action':'save_equipment','nom_appareil':'Vitrine 1','type_appareil':'Four',"
                             "'target_min':'','target_max':''}")
            << u"Four ajouté"_s;
    }

    void sent()
    {
        QFETCH(int, preset);
        QFETCH(QJsonObject, reply);
        QFETCH(QJsonObject, body);
        QFETCH(QString, notice);
        // A canned reply, so m_items stays unchanged and only the sent body is checked.
        m_saveReply = FakeReply::json(reply);
        QStringList notices;
        EquipmentDialogsHost h = host();
        h.notice = [&notices](const QString &m) { notices.append(m); };
        AddEquipmentDialogState state(h);
        QSignalSpy saved(&state, &AddEquipmentDialogState::saved);
        // The surrounding spaces must be trimmed away to match "Vitrine 1" in the expected body.
        state.setName(u" Vitrine 1 "_s);
        if (preset >= 0) {
            state.selectPreset(preset);
        } else {
            state.chooseOther();
            state.setOtherType(u" Four "_s);
        }
        QCoro::waitFor(state.save());
        QCOMPARE(m_actions.size(), 1);
        // Whole-object equality, so an extra or missing key fails the row.
        QCOMPARE(m_actions.at(0), body);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(notices, QStringList{notice});
    }

    // A refused save shows the server's message; with no client the default error is shown. Either
    // way the entries stay as typed.
    void failureKeepsTheEntries_data()
    {
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << true << u"Nom déjà utilisé"_s;
        QTest::newRow("other failure") << false << u"Impossible d'enregistrer."_s;
    }

    void failureKeepsTheEntries()
    {
        QFETCH(bool, withClient);
        QFETCH(QString, error);
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Nom déjà utilisé'}"));
        EquipmentDialogsHost h = host();
        if (!withClient)
            h.client = nullptr;
        AddEquipmentDialog dialog(h);
        AddEquipmentDialogState *state = dialog.state();
        QSignalSpy saved(state, &AddEquipmentDialogState::saved);
        QTest::keyClicks(dialog.findChild<WhiteField *>(u"equipmentNameField"_s)->editor(), u"Frigo 2"_s);
        tapNamed(&dialog, u"equipmentTile"_s, u"Réfrigérateur"_s)->tap();
        QCoro::waitFor(state->save());
        QCOMPARE(state->error(), error);
        QCOMPARE(dialog.findChild<QLabel *>(u"equipmentError"_s)->text(), error);
        QVERIFY(!state->saving());
        QCOMPARE(state->name(), u"Frigo 2"_s);
        // Preset 0 is Réfrigérateur, still selected after the failure.
        QCOMPARE(state->preset(), 0);
        QCOMPARE(saved.size(), 0);
        // The button label returns to Enregistrer once saving has ended.
        QCOMPARE(dialog.findChild<SolidSiteBtn *>(u"equipmentSave"_s)->props().label, u"Enregistrer"_s);
    }

    // Valider and dismissal both return the highlighted row; a dismissal with no current type
    // returns row 0.
    void pickerClosings_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("how"); // "row:<text>", "valider", "dismiss"
        QTest::addColumn<QString>("chosen");
        QTest::newRow("tapped row") << u"Four"_s << u"row:Plancha"_s << u"Plancha"_s;
        QTest::newRow("Valider keeps the highlight") << u" four "_s << u"valider"_s << u"Four"_s;
        QTest::newRow("dismissed, none chosen") << QString() << u"dismiss"_s << u"Appareil à kebab"_s;
        QTest::newRow("dismissed, current") << u"Piano"_s << u"dismiss"_s << u"Piano"_s;
    }

    void pickerClosings()
    {
        QFETCH(QString, current);
        QFETCH(QString, how);
        QFETCH(QString, chosen);
        QWidget window;
        window.resize(800, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The outer optional is set when the coroutine finishes; the inner one is the picker's
        // answer, empty meaning no choice.
        std::optional<std::optional<QString>> result;
        const auto run = [&]() -> QCoro::Task<> {
            auto picking = qvtOpenEquipmentTypePicker(&window, current, qvtEquipmentOtherTypes());
            result = co_await std::move(picking);
        };
        // Launched without waiting, so the test can act on the sheet while the picker is pending.
        qvtLaunch(run(), "test");
        QTRY_VERIFY(DialogRoute::current());
        QWidget *sheet = DialogRoute::current()->content();
        QCOMPARE(sheet->objectName(), u"equipmentTypePicker"_s);
        // The sheet's bottom edge reaches the route's bottom within one pixel.
        QVERIFY(sheet->geometry().bottom() >= DialogRoute::current()->height() - 1); // a bottom sheet
        if (how.startsWith("row:"_L1))
            tapNamed(sheet, u"equipmentTypeRow"_s, how.mid(4))->tap();
        else if (how == "valider"_L1)
            sheet->findChild<QToolButton *>(u"equipmentTypeConfirm"_s)->click();
        else
            DialogRoute::current()->maybePop();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE(**result, chosen);
    }

    // With no types the picker returns no choice at once and pushes no route, even over a window
    // that was never shown.
    void emptyPickerYieldsNothing()
    {
        QWidget window;
        QVERIFY(!QCoro::waitFor(qvtOpenEquipmentTypePicker(&window, u"Four"_s, {})));
        QVERIFY(!DialogRoute::current());
    }

    // Full add flow from the list: the opener reopens the list from the server after a save, and
    // its task finishes only when that reopened list is closed.
    void saveRefreshesThenReopensTheList()
    {
        HomeShellState &shell = startShell();
        QSignalSpy notices(&shell, &HomeShellState::notice);
        bool done = false;
        const auto run = [&]() -> QCoro::Task<> {
            auto opening = shell.openDashboardEquipmentsModal();
            co_await std::move(opening);
            done = true;
        };
        qvtLaunch(run(), "test");
        QTRY_VERIFY(onTop<EquipmentListDialog>());
        tapNamed(DialogRoute::current(), u"equipmentAdd"_s)->tap(); // in the frame's footer
        QTRY_VERIFY(onTop<AddEquipmentDialog>());
        AddEquipmentDialog *add = onTop<AddEquipmentDialog>();
        QTest::keyClicks(add->findChild<WhiteField *>(u"equipmentNameField"_s)->editor(), u"Broche"_s);
        tapNamed(add, u"equipmentTile"_s, u"Autre"_s)->tap();
        TapWidget *typeBox = tapNamed(add, u"equipmentTypeBox"_s);
        // The type box reads Sélectionner until a type is chosen.
        QCOMPARE(typeBox->accessibleName(), u"Sélectionner"_s);
        typeBox->tap();
        QTRY_VERIFY(DialogRoute::current()->content()->objectName() == "equipmentTypePicker"_L1);
        DialogRoute::current()->maybePop(); // dismissed without a choice
        // The dismissed picker still returns its highlighted row 0, which becomes the chosen type.
        QTRY_COMPARE(add->state()->otherType(), u"Appareil à kebab"_s);
        QCOMPARE(typeBox->accessibleName(), u"Appareil à kebab"_s);
        tapNamed(DialogRoute::current(), u"equipmentSave"_s)->tap();
        QTRY_VERIFY(onTop<EquipmentListDialog>());
        // Broche appears only because the list is fetched again from m_items after the save.
        QTRY_COMPARE(shownNames(onTop<EquipmentListDialog>()), (QStringList{u"Frigo 1"_s, u"Broche"_s}));
        QCOMPARE(m_actions.size(), 1);
        QCOMPARE(m_actions.at(0).value("type_appareil"_L1).toString(), u"Appareil à kebab"_s);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Équipement enregistré."_s);
        // A save also makes the shell request dashboard.php.
        QVERIFY(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1);
        // The opener is still waiting while the reopened list is shown.
        QVERIFY(!done);
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
    }

    // Leaving the add dialog without saving returns to the list with no write and no dashboard
    // request.
    void closedAddDialogReopensTheListWithoutRefresh()
    {
        HomeShellState &shell = startShell();
        qvtLaunch(shell.openDashboardEquipmentsModal(), "test");
        QTRY_VERIFY(onTop<EquipmentListDialog>());
        tapNamed(DialogRoute::current(), u"equipmentAdd"_s)->tap(); // in the frame's footer
        QTRY_VERIFY(onTop<AddEquipmentDialog>());
        DialogRoute::current()->maybePop();
        QTRY_VERIFY(onTop<EquipmentListDialog>());
        QVERIFY(m_actions.isEmpty());
        QCOMPARE(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)), 0);
    }

    // The add dialog closed while its save runs: the saved equipment still
    // refreshes the dashboard, and the reply's message is told.
    void closedWhileSavingStillRefreshes()
    {
        HomeShellState &shell = startShell();
        QSignalSpy notices(&shell, &HomeShellState::notice);
        // Delayed 300 ms so the dialog can be popped while the request is still pending.
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Vitrine ajoutée'}"));
        m_saveReply->withDelay(300);
        bool closed = false;
        // Resolves with false because the dialog was closed before the reply arrived.
        QCoro::connect(shell.openDashboardAddEquipmentModal(), this, [&](bool saved) {
            closed = true;
            QVERIFY(!saved);
        });
        QTRY_VERIFY(onTop<AddEquipmentDialog>());
        AddEquipmentDialog *add = onTop<AddEquipmentDialog>();
        QTest::keyClicks(add->findChild<WhiteField *>(u"equipmentNameField"_s)->editor(), u"Vitrine"_s);
        tapNamed(add, u"equipmentTile"_s, u"Autre"_s)->tap();
        // Set directly, skipping the picker.
        add->state()->setOtherType(u"Vitrine réfrigérée"_s);
        tapNamed(DialogRoute::current(), u"equipmentSave"_s)->tap();
        QTRY_COMPARE(m_actions.size(), 1);
        DialogRoute::current()->pop();
        QTRY_VERIFY(closed);
        QTRY_VERIFY(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Vitrine ajoutée"_s);
    }

    // One row removes the only item; the other has the server refuse the delete.
    void removal_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("last item removed") << false;
        QTest::newRow("removal refused") << true;
    }

    void removal()
    {
        QFETCH(bool, refused);
        if (refused)
            m_deleteReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Équipement en cours d’usage'}"));
        HomeShellState &shell = startShell();
        QSignalSpy notices(&shell, &HomeShellState::notice);
        qvtLaunch(shell.openDashboardEquipmentsModal(), "test");
        QTRY_VERIFY(onTop<EquipmentListDialog>());
        EquipmentListDialog *list = onTop<EquipmentListDialog>();
        // Cancelled first: nothing is sent.
        list->findChild<QToolButton *>(u"equipmentDelete"_s)->click();
        // The confirmation is pushed as its own route above the list.
        QTRY_VERIFY(DialogRoute::current()->findChild<QWidget *>(u"equipmentRemoval"_s));
        QCOMPARE(DialogRoute::current()->findChild<QLabel *>(u"equipmentRemovalText"_s)->text(),
                 u"Supprimer « Frigo 1 » de la liste ? Ses relevés restent dans l’historique."_s);
        tapNamed(DialogRoute::current(), u"equipmentRemovalCancel"_s)->tap();
        // Cancelling returns to the same list instance, not a rebuilt one.
        QTRY_COMPARE(onTop<EquipmentListDialog>(), list);
        QVERIFY(m_actions.isEmpty());
        // Then confirmed.
        list->findChild<QToolButton *>(u"equipmentDelete"_s)->click();
        QTRY_VERIFY(DialogRoute::current()->findChild<QWidget *>(u"equipmentRemoval"_s));
        tapNamed(DialogRoute::current(), u"equipmentRemovalConfirm"_s)->tap();
        // Waits until the list is no longer busy and exactly one delete was sent.
        QTRY_VERIFY(!list->state()->busy() && m_actions.size() == 1);
        // Id 4 is the seeded Frigo 1.
        QCOMPARE(m_actions.at(0), qvtQuotedJson("{'action':'delete_equipment','id':4}"));
        auto *empty = list->findChild<QLabel *>(u"equipmentEmpty"_s);
        if (refused) {
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.at(0).at(0).toString(), u"Équipement en cours d’usage"_s);
            // After a refusal the server's message is the only notice, the item stays, and its
            // delete button is enabled again.
            QTRY_COMPARE(shownNames(list), QStringList{u"Frigo 1"_s});
            QTRY_VERIFY(list->findChild<QToolButton *>(u"equipmentDelete"_s)->isEnabled());
            QVERIFY(empty->isHidden());
        } else {
            // A successful removal gives no notice, shows the empty label and requests a dashboard
            // refresh.
            QCOMPARE(notices.size(), 0);
            QTRY_VERIFY(shownNames(list).isEmpty());
            QVERIFY(!empty->isHidden());
            QCOMPARE(empty->text(), u"Aucun équipement enregistré."_s);
            QTRY_VERIFY(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1);
        }
        QCOMPARE(onTop<EquipmentListDialog>(), list); // the list stays open
    }

    // A 503 with ok false on the list load: the opener still reports ok, opens no route and passes
    // the message on as a notice.
    void failedLoadOpensNothing()
    {
        m_listReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Service indisponible'}"), 503);
        HomeShellState &shell = startShell();
        QSignalSpy notices(&shell, &HomeShellState::notice);
        QVERIFY(await(shell.openDashboardEquipmentsModal()).ok());
        QVERIFY(!DialogRoute::current());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Service indisponible"_s);
    }

    // Without page_hygiene no opener shows a route or sends any request; the add dialog and the
    // picker yield false or empty.
    void openersNeedTheHygienePermission()
    {
        HomeShellState &shell = startShell(false);
        QVERIFY(await(shell.openDashboardEquipmentsModal()).ok());
        QVERIFY(!QCoro::waitFor(shell.openDashboardAddEquipmentModal()));
        QVERIFY(!QCoro::waitFor(shell.openEquipmentTypePicker(QString(), qvtEquipmentOtherTypes())));
        QVERIFY(!DialogRoute::current());
        QCOMPARE(m_server->requests().size(), 0);
    }
};

// Runs every private slot in turn, with init before and cleanup after each one.
QTEST_MAIN(TestEquipmentDialogs)
#include "tst_equipment_dialogs.moc"
