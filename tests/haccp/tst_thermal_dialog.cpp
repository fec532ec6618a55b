// The thermal record dialog: equipment choices, the checks in order, what
// is sent, and the shell's flow (a failed equipment load still opens; a
// reply with label data opens the label preview after the refresh).

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/badges.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_thermal_dialog.h"
#include "haccp/hygiene_labels.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

// Tests the thermal record dialog and its state against a fake backend, from the field checks to
// the request body and the shell flow with the label preview.
class TestThermalDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QVTMobileApiClient> m_client;
    // Every body posted to dashboard_hygiene.php, equipment_list included, in arrival order.
    QList<QJsonObject> m_actions;

private Q_SLOTS:
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        m_actions.clear();
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // equipment_list is refused with 503. Any other action succeeds with label_data, which the
        // shell flow needs to open the preview.
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), [this](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            m_actions.append(body);
            if (body.value("action"_L1).toString() == "equipment_list"_L1)
                return FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Indisponible'}"), 503);
            return FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Refroidissement enregistré.',"
                                                 "'label_data':{'type':'Refroidissement','product_name':'Sauce'}}"));
        });
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        m_client->restoreToken(u"tok"_s);
    }

    void cleanup()
    {
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        m_client.reset();
        m_server.reset();
    }

    void equipmentChoices()
    {
        // Five items: one duplicate by case and spaces, one blank name and one without a name.
        const QList<QJsonObject> items{
            QJsonObject{{u"nom_appareil"_s, u"Frigo 1"_s}}, QJsonObject{{u"nom_appareil"_s, u" FRIGO 1 "_s}},
            QJsonObject{{u"nom_appareil"_s, QString::fromLatin1(QByteArray("Cong\xC3\xA9lateur"))}},
            QJsonObject{{u"nom_appareil"_s, u"  "_s}}, QJsonObject{}};
        const auto choices = qvtThermalEquipmentChoices(items);
        QCOMPARE(choices.size(), 3);
        // A leading choice with an empty value comes first. Then come the names as first spelled,
        // with duplicates and blanks dropped, giving 3 choices from 5 items.
        QCOMPARE(choices.at(0), std::make_pair(QString(), u"Aucun équipement"_s));
        QCOMPARE(choices.at(1).second, u"Frigo 1"_s);
        QCOMPARE(choices.at(2).second, u"Congélateur"_s);
    }

    // Checks stop at the first failure in the order product, time format, temperatures. The end
    // time and end temperature are valid in every row, so only the varied fields can fail.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("startTemp");
        QTest::addColumn<QString>("error");
        QTest::newRow("everything empty") << QString() << QString() << QString() << u"Nom du produit obligatoire."_s;
        // 25:00 fails the time check before the readings are looked at.
        QTest::newRow("bad time") << u"Sauce"_s << u"25:00"_s << u"60"_s
                                  << u"Format heure invalide. Utilisez HH:MM (ex: 12:00)."_s;
        // A lone minus counts as a missing temperature, not as an invalid one.
        QTest::newRow("lone minus") << u"Sauce"_s << u"10:00"_s << u"-"_s
                                    << u"Températures de début et de fin obligatoires."_s;
    }

    void checksInOrder()
    {
        QFETCH(QString, product);
        QFETCH(QString, start);
        QFETCH(QString, startTemp);
        QFETCH(QString, error);
        DashboardThermalDialogState state(m_client.get(), u"refroidissement"_s);
        state.product = product;
        state.startTime = start;
        state.endTime = u"11:00"_s;
        state.setStartTemp(startTemp);
        state.setEndTemp(u"8"_s);
        QCoro::waitFor(state.save());
        QCOMPARE(state.error(), error);
        // No row sends anything: not even the equipment list is asked for when the state is built
        // alone.
        QVERIFY(m_actions.isEmpty());
    }

    // A legal record: each time stands beside its own reading, start row
    // then end row, and what is typed in a field reaches that field's value.
    void rowsPairEachTimeWithItsReading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("startLabel");
        QTest::addColumn<QString>("endLabel");
        // Thawing names the readings initial and final, while cooling uses the plain label on both
        // rows.
        QTest::newRow("thawing") << u"decongelation"_s << u"Température initiale"_s << u"Température finale"_s;
        QTest::newRow("cooling") << u"refroidissement"_s << u"Température"_s << u"Température"_s;
    }

    void rowsPairEachTimeWithItsReading()
    {
        QFETCH(QString, kind);
        QFETCH(QString, startLabel);
        QFETCH(QString, endLabel);
        DashboardThermalDialog dialog(m_client.get(), kind, qvtThermalEquipmentChoices({}));
        const auto field = [&](const QString &name) { return dialog.findChild<WhiteField *>(name); };
        QCOMPARE(field(u"thermalProduct"_s)->props().label, u"Nom du produit"_s);
        QCOMPARE(field(u"thermalProduct"_s)->props().hint, u"Ex: Sauce tomate"_s);
        QCOMPARE(dialog.findChild<QLabel *>(u"thermalEquipmentCaption"_s)->text(), u"Équipement (optionnel)"_s);
        // Per row: the row widget's name, its time field and label, then its temperature field and
        // label.
        const struct {
            QString row, time, timeLabel, temp, tempLabel;
        } rows[] = {{u"thermalStartRow"_s, u"thermalStartTime"_s, u"Commencé à"_s, u"thermalStartTemp"_s, startLabel},
                    {u"thermalEndRow"_s, u"thermalEndTime"_s, u"Terminé à"_s, u"thermalEndTemp"_s, endLabel}};
        for (const auto &r : rows) {
            auto *row = dialog.findChild<QWidget *>(r.row);
            QVERIFY(row);
            // Both fields must sit directly in their own row widget, not just anywhere in the
            // dialog.
            QCOMPARE(field(r.time)->parentWidget(), row);
            QCOMPARE(field(r.temp)->parentWidget(), row);
            QCOMPARE(field(r.time)->props().label, r.timeLabel);
            QCOMPARE(field(r.temp)->props().label, r.tempLabel);
        }
        // Typed digits are formatted as they come in: "0930" reads back as "09:30", and "3,5" as
        // "3.5", in both the state and the field.
        QTest::keyClicks(field(u"thermalStartTime"_s)->editor(), u"0930"_s);
        QTest::keyClicks(field(u"thermalStartTemp"_s)->editor(), u"-18"_s);
        QTest::keyClicks(field(u"thermalEndTime"_s)->editor(), u"1145"_s);
        QTest::keyClicks(field(u"thermalEndTemp"_s)->editor(), u"3,5"_s);
        DashboardThermalDialogState *s = dialog.state();
        QCOMPARE(s->startTime, u"09:30"_s);
        QCOMPARE(s->startTemp, u"-18"_s);
        QCOMPARE(s->endTime, u"11:45"_s);
        QCOMPARE(s->endTemp, u"3.5"_s);
        QCOMPARE(field(u"thermalStartTime"_s)->text(), u"09:30"_s);
        QCOMPARE(field(u"thermalEndTemp"_s)->text(), u"3.5"_s);
    }

    // A thawing above +4 °C: the red alert banner; within the limit: the green box.
    void thawingAlertIsTheBanner()
    {
        DashboardThermalDialog dialog(m_client.get(), u"decongelation"_s, qvtThermalEquipmentChoices({}));
        DashboardThermalDialogState *s = dialog.state();
        auto *box = dialog.findChild<QLabel *>(u"thermalConformity"_s);
        // Both readings above +4 show the banner and hide the conformity box. Two readings within
        // the limit swap them.
        s->setStartTemp(u"6"_s);
        s->setEndTemp(u"6"_s);
        QVERIFY(!dialog.thawingAlert()->isHidden());
        // The banner is not in its warning style, which matches the red alert the test expects.
        QVERIFY(!dialog.thawingAlert()->props().warning);
        QCOMPARE(dialog.thawingAlert()->props().text,
                 u"Décongélation non conforme · température initiale et température finale au-dessus de +4 °C."_s);
        QVERIFY(box->isHidden());
        s->setStartTemp(u"2"_s);
        s->setEndTemp(u"3"_s);
        QVERIFY(dialog.thawingAlert()->isHidden());
        QVERIFY(!box->isHidden());
        QCOMPARE(box->text(), u"Températures relevées dans la limite de +4 °C."_s);
    }

    // "..." while the save runs, and a tap then does nothing; the fields stay editable.
    void saveButtonWhileSaving()
    {
        int saves = 0;
        // Replaces the handler from init for this test only. The 422 reply is delayed 300 ms so
        // the save is still running when the button is checked.
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), [&saves](const FakeRequest &) {
            ++saves;
            return FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Refusé'}"), 422).withDelay(300);
        });
        DashboardThermalDialog dialog(m_client.get(), u"rechauffement"_s, qvtThermalEquipmentChoices({}));
        DashboardThermalDialogState *s = dialog.state();
        s->product = u"Sauce"_s;
        s->setStartTime(u"10:00"_s);
        s->setEndTime(u"10:30"_s);
        s->setStartTemp(u"10"_s);
        s->setEndTemp(u"70"_s);
        auto *save = dialog.findChild<SolidSiteBtn *>(u"thermalSave"_s);
        QCOMPARE(save->props().label, u"Enregistrer"_s);
        // The first tap starts the save. The label turns to "..." without the loading state of the
        // button.
        save->tap();
        QVERIFY(s->saving());
        QCOMPARE(save->props().label, u"..."_s);
        QVERIFY(!save->props().loading);
        // A tap during the save must not send again, which the count of 1 later proves.
        save->tap();
        QVERIFY(dialog.findChild<WhiteField *>(u"thermalProduct"_s)->editor()->isEnabled());
        QTRY_VERIFY(!s->saving());
        QCOMPARE(saves, 1);
        QCOMPARE(save->props().label, u"Enregistrer"_s);
        // The message of the 422 reply becomes the error, and the error label is shown.
        QCOMPARE(s->error(), u"Refusé"_s);
        QVERIFY(!dialog.findChild<QLabel *>(u"thermalError"_s)->isHidden());
    }

    // The dialog over a window, both themes, two window sizes: PNG files in
    // the build tree (renders/) to look at.
    void renders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark 1440") << int(ThemeMode::Dark) << QSize(1440, 900);
        QTest::newRow("light 1024") << int(ThemeMode::Light) << QSize(1024, 700);
        QTest::newRow("light 1440") << int(ThemeMode::Light) << QSize(1440, 900);
        QTest::newRow("dark 1024") << int(ThemeMode::Dark) << QSize(1024, 700);
    }

    void renders()
    {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        // The theme is global, so it is set back to Dark at the end for the tests that follow.
        qvtApplyTheme(ThemeMode(mode));
        QWidget window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The opening task ends only once the dialog is closed, so it is awaited after the pop
        // below.
        auto opening = qvtOpenThermalDialog(&window, m_client.get(), u"decongelation"_s,
                                            qvtThermalEquipmentChoices({QJsonObject{{u"nom_appareil"_s, u"Frigo 1"_s}}}));
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardThermalDialog *>();
        DashboardThermalDialogState *s = dialog->state();
        dialog->findChild<WhiteField *>(u"thermalProduct"_s)->setText(u"Poulet"_s);
        // Each state setter returns the formatted text, and that text is put into the field the
        // picture shows.
        dialog->findChild<WhiteField *>(u"thermalStartTime"_s)->setText(s->setStartTime(u"0800"_s));
        dialog->findChild<WhiteField *>(u"thermalStartTemp"_s)->setText(s->setStartTemp(u"-18"_s));
        dialog->findChild<WhiteField *>(u"thermalEndTime"_s)->setText(s->setEndTime(u"1600"_s));
        dialog->findChild<WhiteField *>(u"thermalEndTemp"_s)->setText(s->setEndTemp(u"6"_s));
        QCoreApplication::processEvents();
        // Files go under renders beside the test binary, named by theme and width, for example
        // thermal-dialog-dark-1440.png.
        const QDir renders(QCoreApplication::applicationDirPath() + u"/renders"_s);
        QVERIFY(renders.mkpath(u"."_s));
        const QString name = u"thermal-dialog-%1-%2.png"_s.arg(mode == int(ThemeMode::Dark) ? u"dark"_s : u"light"_s)
                                 .arg(size.width());
        QVERIFY(window.grab().save(renders.filePath(name)));
        DialogRoute::current()->pop();
        QCoro::waitFor(std::move(opening));
        qvtApplyTheme(ThemeMode::Dark);
    }

    void kindTitleAndRequest()
    {
        // The kind is trimmed and lower-cased, which gives the title here and the thermal_kind
        // sent below.
        DashboardThermalDialogState state(m_client.get(), u" Refroidissement "_s);
        QCOMPARE(state.title(), u"Nouveau refroidissement"_s);
        QSignalSpy saved(&state, &DashboardThermalDialogState::saved);
        state.product = u" Sauce "_s;
        QCOMPARE(state.setStartTime(u"1000"_s), u"10:00"_s);
        // The field keeps "11:3", but the body below sends it padded as "11:03".
        QCOMPARE(state.setEndTime(u"11:3"_s), u"11:3"_s); // kept as typed
        QCOMPARE(state.setStartTemp(u"63,0"_s), u"63.0"_s);
        QCOMPARE(state.setEndTemp(u"9,50"_s), u"9.50"_s);
        state.equipment = u"Cellule"_s;
        QCoro::waitFor(state.save());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(m_actions.size(), 1);
        // The product is sent trimmed, and the temperatures are sent as normalised texts with a
        // dot.
        QCOMPARE(m_actions.at(0),
                 qvtQuotedJson("{'action':'save_thermal','thermal_kind':'refroidissement','product':'Sauce',"
                               "'start_time':'10:00','end_time':'11:03','start_temp':'63.0','end_temp':'9.50',"
                               "'equipment':'Cellule'}"));
    }

    // Opens the dialog through the shell, saves a cooling, and expects one notice and then the
    // label preview after the dashboard refresh.
    void shellFlowOpensThePreviewAfterTheRefresh()
    {
        QWidget window;
        window.resize(1000, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HomeShellConfig config;
        config.client = m_client.release();
        HomeShellState shell(config);
        shell.dialogContext = &window;
        QSignalSpy notices(&shell, &HomeShellState::notice);
        bool done = false;
        const auto run = [&]() -> QCoro::Task<> {
            const QString kind = u"refroidissement"_s;
            auto opening = shell.openDashboardThermalModal(kind);
            co_await std::move(opening);
            done = true;
        };
        qvtLaunch(run(), "test");
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardThermalDialog *>();
        QVERIFY(dialog); // opened although the equipment list failed
        // The equipment list is asked for first, even though its failure does not stop the dialog
        // from opening.
        QCOMPARE(m_actions.at(0).value("action"_L1).toString(), u"equipment_list"_s);
        DashboardThermalDialogState *s = dialog->state();
        s->product = u"Sauce"_s;
        s->setStartTime(u"10:00"_s);
        s->setEndTime(u"11:00"_s);
        s->setStartTemp(u"63"_s);
        s->setEndTemp(u"12"_s);
        // A cooling that ends at 12 °C, at or above 10, is reported as non-conforming before the
        // save.
        QCOMPARE(dialog->conformityText(), u"Refroidissement non conforme: température finale >= 10°C"_s);
        qvtLaunch(s->save(), "test");
        // The preview is a route of its own, opened after the save. It comes with one notice
        // carrying the server's message and at least one dashboard.php call.
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->findChild<HygieneLabelPreview *>());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), u"Refroidissement enregistré."_s);
        QVERIFY(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1);
        // The preview is closed so the opening task can finish.
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
    }
};

QTEST_MAIN(TestThermalDialog)
#include "tst_thermal_dialog.moc"
