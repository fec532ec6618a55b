// The temperature readings due now: the slot key, the body sent, photos
// without readings, a reading that is not a number, the empty texts, a
// failure keeping the entries, and a save that ends after the dialog closed.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/white_site_dialog.h"
#include "haccp/dashboard_temperature_dialog.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

// Tests reading the due temperature reply and saving readings through
// DashboardTemperatureDialogState, with a fake backend on a local port.
class TestTemperatureReadings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QVTMobileApiClient> m_client;
    // Bodies of every POST other than due_temperature, in the order they arrive; a test checks it
    // to see what was saved or that nothing was sent.
    QList<QJsonObject> m_saves;
    // The answer to saves. A test may replace it before saving, and init resets it so no test sees
    // another's reply.
    FakeReply m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Relevé enregistré.'}"));

    // Three items, of which id 0 is hidden by the reader. The progress block carries
    // equipment_total 3, a next slot key and the service start.
    static QJsonObject due()
    {
        return qvtQuotedJson("{'ok':true,'progress':{'equipment_total':3,'next_slot_key':'s-next',"
                             "'service_start_sql':'2026-01-05 04:00:00'},"
                             "'items':[{'id':4,'nom_appareil':'Frigo 1','target_label':'0 à 4 °C'},"
                             "{'id':0,'nom_appareil':'Fantôme'},{'id':9,'nom_appareil':'Congélateur'}]}");
    }

private Q_SLOTS:
    // The value is static, so setting it once here holds for every test in this run.
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        m_saves.clear();
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Relevé enregistré.'}"));
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        // One handler serves both kinds of call. due_temperature gets due(), and any other action
        // is recorded and answered with m_saveReply as it stands at call time.
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), [this](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            if (body.value("action"_L1).toString() == "due_temperature"_L1)
                return FakeReply::json(due());
            m_saves.append(body);
            return m_saveReply;
        });
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        m_client->restoreToken(u"tok"_s);
    }

    void cleanup()
    {
        // Every open route is popped so no dialog outlives its test. Then the client is reset
        // before the server it talks to.
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        m_client.reset();
        m_server.reset();
    }

    // Slot key precedence: the progress entry_slot_key, then the caller's key, then the progress
    // next_slot_key. Each is trimmed, and with none present the key is empty.
    void slotKey_data()
    {
        QTest::addColumn<QJsonObject>("progress");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("slot");
        QTest::newRow("entry slot first") << qvtQuotedJson("{'entry_slot_key':' s1 ','next_slot_key':'s2'}") << u"c"_s
                                          << u"s1"_s;
        QTest::newRow("caller's next") << qvtQuotedJson("{'next_slot_key':'s2'}") << u" c "_s << u"c"_s;
        QTest::newRow("next slot last") << qvtQuotedJson("{'next_slot_key':'s2'}") << QString() << u"s2"_s;
        QTest::newRow("none") << QJsonObject{} << QString() << QString();
    }

    void slotKey()
    {
        QFETCH(QJsonObject, progress);
        QFETCH(QString, caller);
        QFETCH(QString, slot);
        const TemperatureDue d = qvtTemperatureDueFromReply(QJsonObject{{u"progress"_s, progress}}, caller);
        QCOMPARE(d.slotKey, slot);
        // None of these progress blocks has equipment_total and the reply has no items, so the
        // total is 0.
        QCOMPARE(d.equipmentTotal, 0);
    }

    void itemsAndTotals()
    {
        const TemperatureDue d = qvtTemperatureDueFromReply(due(), {});
        QCOMPARE(d.items.size(), 2); // the id 0 is hidden
        // The total comes from progress (3), not from the two visible items.
        QCOMPARE(d.equipmentTotal, 3);
        // Without a progress block, the total falls back to the item count, 1 here.
        QCOMPARE(qvtTemperatureDueFromReply(qvtQuotedJson("{'items':[{'id':1}]}"), {}).equipmentTotal, 1);
    }

    void bodyShape()
    {
        DashboardTemperatureDialogState state(m_client.get(), qvtTemperatureDueFromReply(due(), u"c1"_s));
        // setReading returns the normalised text, with the comma turned into a dot.
        QCOMPARE(state.setReading(4, u"3,50"_s), u"3.50"_s);
        // toggleSign on an empty reading gives a lone minus.
        QCOMPARE(state.toggleSign(9), u"-"_s);
        state.setReading(9, u"-19"_s);
        state.setPhoto(4, u"QUJD"_s);
        QCoro::waitFor(state.save());
        QCOMPARE(m_saves.size(), 1);
        // Items keep the due order and include only ids with a reading; photos are keyed by the id
        // as text. The caller's "c1" beats the progress next_slot_key, and service_start_sql is
        // copied from progress.
        QCOMPARE(m_saves.at(0), qvtQuotedJson("{'action':'save_temperature','items':[{'id':4,'temperature':'3.50'},"
                                              "{'id':9,'temperature':'-19'}],'photos':{'4':'QUJD'},"
                                              "'slot_key':'c1','service_start_sql':'2026-01-05 04:00:00'}"));
    }

    // Each row is refused by the state itself, and the error says why.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QString>("error");
        QTest::newRow("photo without reading") << QString() << true
                                               << u"Saisissez la température des équipements photographiés."_s;
        QTest::newRow("nothing") << QString() << false << u"Saisissez au moins une température."_s;
        // A lone "-" is not a number, and the error names the equipment by its nom_appareil.
        QTest::newRow("lone minus") << u"-"_s << false << u"Température invalide pour « Frigo 1 »."_s;
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, reading);
        QFETCH(bool, photo);
        QFETCH(QString, error);
        DashboardTemperatureDialogState state(m_client.get(), qvtTemperatureDueFromReply(due(), {}));
        state.setReading(4, reading);
        if (photo)
            state.setPhoto(4, u"QUJD"_s);
        QCoro::waitFor(state.save());
        QCOMPARE(state.error(), error);
        // m_saves only grows when a save reaches the backend, so an empty list proves nothing was
        // sent.
        QVERIFY(m_saves.isEmpty());
    }

    void failureKeepsEntries()
    {
        // An ok:false reply carries its message, which the state is expected to show as the error.
        m_saveReply = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Créneau clos.'}"));
        DashboardTemperatureDialogState state(m_client.get(), qvtTemperatureDueFromReply(due(), {}));
        state.setReading(4, u"3"_s);
        QCoro::waitFor(state.save());
        QCOMPARE(state.error(), u"Créneau clos."_s);
        QVERIFY(!state.saving());
        // The typed reading is still there after the failure, and saving has ended.
        QCOMPARE(state.reading(4), u"3"_s);
    }

    // The empty line depends only on the total: 0 means nothing to record, and more than 0 with no
    // items means everything is done.
    void emptyTexts_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("total 0") << 0 << u"Aucun équipement à relever."_s;
        QTest::newRow("total 5") << 5 << u"Relevé complet."_s;
    }

    void emptyTexts()
    {
        QFETCH(int, total);
        QFETCH(QString, text);
        // A default TemperatureDue has no items, so the dialog shows its empty line.
        TemperatureDue d;
        d.equipmentTotal = total;
        DashboardTemperatureDialogState state(m_client.get(), d);
        DashboardTemperatureDialog dialog(&state);
        auto *line = dialog.findChild<QLabel *>(u"temperatureEmpty"_s);
        QVERIFY(line);
        QCOMPARE(line->text(), text);
    }

    void lateSuccessRefreshesWithoutNotice()
    {
        // The 300 ms delay keeps the save pending while the route is popped below.
        m_saveReply.withDelay(300);
        QWidget window;
        window.resize(900, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HomeShellConfig config;
        // After release m_client is null, so the reset in cleanup does nothing for this test.
        config.client = m_client.release();
        HomeShellState shell(config);
        shell.dialogContext = &window;
        QSignalSpy notices(&shell, &HomeShellState::notice);
        bool done = false;
        // done turns true only once the opening task has finished, which happens after the dialog
        // is closed.
        const auto run = [&]() -> QCoro::Task<> {
            const QString slot;
            auto opening = shell.openDashboardTemperatureModal(slot);
            co_await std::move(opening);
            done = true;
        };
        qvtLaunch(run(), "test");
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<DashboardTemperatureDialog *>();
        QVERIFY(dialog);
        dialog->state()->setReading(4, u"3"_s);
        qvtLaunch(dialog->state()->save(), "test");
        DialogRoute::current()->pop(); // closed while the save runs
        QTRY_VERIFY(done);
        QCOMPARE(m_saves.size(), 1);
        // No handler is set for dashboard.php here, so only the count of calls is checked, to show
        // a refresh followed the late success.
        QTRY_VERIFY(m_server->countTo(FakeBackend::api(u"/dashboard.php"_s)) >= 1);
        // The dialog was already closed when the save ended, so no notice is emitted.
        QCOMPARE(notices.size(), 0);
    }
};

QTEST_MAIN(TestTemperatureReadings)
#include "tst_temperature_readings.moc"
