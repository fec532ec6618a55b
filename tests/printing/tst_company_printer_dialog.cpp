// The printer directory dialog's state against the fake backend's directory.

#include "api_exception.h"
#include "fake_printer_directory.h"
#include "print_fixture.h"
#include "printing/company_printer_dialog.h"
#include "printing/desktop_print_relay.h"
#include "printing/desktop_print_spool.h"
#include "printing/mobile_api_client_printers.h"
#include "platform/task_launch.h"

#include <QJsonArray>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// Each test drives a CompanyPrinterDialogState against the fake directory and reads what the
// directory received. States are parented to the test object, so those not deleted early live
// until the test object goes.
class TestCompanyPrinterDialog : public QObject
{
    Q_OBJECT

    PrintFixture f;
    FakePrinterDirectory m_directory;

    // A printer of nullopt opens the dialog for a new printer. With skipLegacyIp true, saves carry
    // an empty legacy_ip; legacyNetworkPrintersMerged passes false to have the old IP printer
    // merged in.
    CompanyPrinterDialogState *dialog(std::optional<QJsonObject> printer, bool skipLegacyIp = true,
                                      QList<PreparationZone> zones = {})
    {
        return new CompanyPrinterDialogState(f.client, std::move(printer), skipLegacyIp, std::move(zones), this);
    }

    // Gives an empty object when nothing has reached the directory.
    static QJsonObject lastData(const FakePrinterDirectory &directory)
    {
        return directory.received.isEmpty() ? QJsonObject{} : directory.received.last();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp(this));
        m_directory = FakePrinterDirectory{};
        m_directory.install(*f.server);
    }
    void cleanup()
    {
        // Resets the global desktop print tools so that one test's fake lpstat cannot leak into
        // later tests.
        qvtDesktopPrintTools() = QVTDesktopPrintTools{};
        f.tearDown();
    }

    void newPrinterDefaults()
    {
        auto *state = dialog(std::nullopt);
        QCOMPARE(state->mode(), u"default"_s);
        QCOMPARE(state->field(u"port"_s), u"9100"_s);
        QCOMPARE(state->field(u"paper_width"_s), u"80"_s);
        QCOMPARE(state->field(u"label_height"_s), u"40"_s);
        QCOMPARE(state->field(u"label_gap"_s), u"2"_s);
        QCOMPARE(state->field(u"name"_s), QString());
        QCOMPARE(state->channel(), u"1"_s);
        QCOMPARE(state->protocol(), u"escpos"_s);
        QCOMPARE(state->dpi(), u"203"_s);
        QVERIFY(state->types().isEmpty());
        QCOMPARE(state->preparationZone(), 0);
    }

    // Rows: an upper-case "TSPL" is read as escpos. Zone 7 is among the given zones and is kept,
    // while '99' falls back to 0. A stored sid and token are never put into the fields.
    void entryReading_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<qint64>("zone");
        QTest::addColumn<QString>("sid");
        QTest::newRow("upper-case TSPL") << qvtQuotedJson("{'id': '3', 'method': 'ip', 'protocol': 'TSPL'}")
                                         << u"escpos"_s << qint64(0) << QString();
        QTest::newRow("tspl, known zone") << qvtQuotedJson("{'id': '3', 'protocol': 'tspl', 'preparation_zone_id': 7}")
                                          << u"tspl"_s << qint64(7) << QString();
        QTest::newRow("unknown zone") << qvtQuotedJson("{'id': '3', 'preparation_zone_id': '99'}") << u"escpos"_s
                                      << qint64(0) << QString();
        QTest::newRow("stored Expedy secret stays out")
            << qvtQuotedJson("{'id': '3', 'method': 'expedy', 'uid': ' u-1 ', 'sid': 'S3CRET', 'token': 'T0K'}")
            << u"escpos"_s << qint64(0) << QString();
    }
    void entryReading()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, protocol);
        QFETCH(qint64, zone);
        QFETCH(QString, sid);
        auto *state = dialog(entry, true, {{7, u"Grill"_s}, {8, u"Bar"_s}});
        QCOMPARE(state->protocol(), protocol);
        QCOMPARE(state->preparationZone(), zone);
        QCOMPARE(state->field(u"sid"_s), sid);
        // The token field is empty in every row.
        QCOMPARE(state->field(u"token"_s), QString());
        if (entry.value("method"_L1) == u"expedy"_s) {
            QVERIFY(state->keepsExpedyCredentials());
            // The stored uid ' u-1 ' comes back trimmed.
            QCOMPARE(state->field(u"uid"_s), u"u-1"_s);
        }
    }

    void agentNeedsAnInstalledPrinter()
    {
        auto *state = dialog(std::nullopt);
        state->chooseMode(u"agent"_s);
        QTRY_VERIFY(!state->loadingRelayPrinters());
        QCOMPARE(state->relayNotice(), u"Aucune imprimante installée sur un logiciel connecté."_s);
        // submit() resolves ok even when the form is refused; the refusal shows only in the
        // message, and no save is sent.
        QVERIFY(await(state->submit()).ok());
        QCOMPARE(state->message(), u"Sélectionnez une imprimante installée."_s);
        QVERIFY(state->messageIsError());
        QCOMPARE(m_directory.countOf(u"save"_s), 0);
    }

    // An agent entry with a channel and a device but no relay_agent_id is a legacy entry. Saving
    // it keeps channel and device, sends no protocol, and leaves relay_agent_id empty.
    void legacyAgentEntry()
    {
        m_directory.printers = {qvtQuotedJson("{'id': '5', 'name': 'Cuisine', 'method': 'agent', 'channel': '2',"
                                              " 'device': 'EPSON_TM', 'types': ['preparation']}")};
        auto *state = dialog(m_directory.printers.first());
        QVERIFY(state->isLegacyAgentEntry());
        QVERIFY(state->showsLegacyFields());
        QVERIFY(!state->showsProtocolFields());
        QVERIFY(await(state->submit()).ok());
        QVERIFY2(state->result(), qPrintable(state->message()));
        QCOMPARE(state->result()->message, u"Imprimante modifiée."_s);
        const QJsonObject saved = lastData(m_directory);
        QCOMPARE(saved.value("channel"_L1).toString(), u"2"_s);
        QCOMPARE(saved.value("relay_agent_id"_L1).toString(), QString());
        QCOMPARE(saved.value("device"_L1).toString(), u"EPSON_TM"_s);
        QVERIFY(!saved.contains("protocol"_L1));
        QCOMPARE(saved.value("legacy_ip"_L1).toArray(), QJsonArray{});

        // Choosing an installed printer turns it into a relay entry.
        m_directory.agents = {qvtQuotedJson("{'agent_id': 'desktop-42-b', 'label': ' ', 'printers': ['Bar_58', 3]}")};
        auto *relay = dialog(qvtQuotedJson("{'id': '5', 'method': 'agent', 'channel': '2', 'device': 'EPSON_TM'}"));
        QVERIFY(await(relay->loadRelayPrinters()).ok());
        // Only "Bar_58" becomes an option: the number 3 is skipped, and the blank label gives the
        // desktop fallback label.
        QCOMPARE(relay->relayOptions().size(), 1);
        QCOMPARE(relay->relayOptions().first().label, u"Bar_58 — QUORVANTE Desktop"_s);
        relay->chooseRelayOption(relay->relayOptions().first().key);
        QVERIFY(!relay->showsLegacyFields());
        QVERIFY(relay->showsProtocolFields());
        QVERIFY(await(relay->submit()).ok());
        QVERIFY2(relay->result(), qPrintable(relay->message()));
        const QJsonObject turned = lastData(m_directory);
        QCOMPARE(turned.value("relay_agent_id"_L1).toString(), u"desktop-42-b"_s);
        QCOMPARE(turned.value("device"_L1).toString(), u"Bar_58"_s);
        // A relay entry gets the default protocol, escpos.
        QCOMPARE(turned.value("protocol"_L1).toString(), u"escpos"_s);
    }

    // A saved relay choice whose agent is not in the directory's agent list stays on offer as
    // "Enregistrée". Its key is the current one, and no notice is shown.
    void offlineSavedChoice()
    {
        auto *state = dialog(qvtQuotedJson("{'id': '6', 'method': 'agent', 'relay_agent_id': 'desktop-42-off',"
                                           " 'device': 'Cuisine_80'}"));
        QVERIFY(await(state->loadRelayPrinters()).ok());
        const auto options = state->relayOptions();
        QCOMPARE(options.size(), 1);
        QCOMPARE(options.first().label, u"Cuisine_80 — Enregistrée"_s);
        QCOMPARE(options.first().key, state->relayKey());
        QCOMPARE(state->relayNotice(), QString());
    }

    void directoryUnavailable()
    {
        m_directory.token = u"other"_s; // every directory request refused
        auto *state = dialog(std::nullopt);
        state->chooseMode(u"agent"_s);
        QTRY_VERIFY(!state->loadingRelayPrinters());
        QCOMPARE(state->relayNotice(), u"Relais indisponible pour l’impression depuis un autre appareil."_s);
    }

    // The relay agent id is "desktop-", then the business 42, then the stored device id. The
    // directory lists this same agent with Caisse_80 and Bar_58, and Caisse_80, which the fake
    // lpstat also reports, is listed only once, as this computer.
    void thisComputerListedOnce()
    {
        QTemporaryDir tools;
        QFile lpstat(tools.filePath(u"lpstat"_s));
        QVERIFY(lpstat.open(QIODevice::WriteOnly));
        lpstat.write("#!/bin/sh\necho 'Caisse_80 accepting'\n");
        lpstat.close();
        // Owner read and execute are enough for the test process to run the script.
        lpstat.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qvtDesktopPrintTools().lpstat = lpstat.fileName();
        QVTPreferencesStore::shared().setText(DesktopPrintRelay::deviceIdKey, u"0123456789abcdef0123456789abcdef"_s);
        DesktopPrintRelay agent(f.client, 42);
        f.client->setPrintRelay(&agent);
        const QString self = u"desktop-42-0123456789abcdef0123456789abcdef"_s;
        m_directory.agents = {QJsonObject{{u"agent_id"_s, self}, {u"label"_s, u"Caisse principale"_s},
                                          {u"printers"_s, QJsonArray{u"Caisse_80"_s, u"Bar_58"_s}}}};
        auto *state = dialog(std::nullopt);
        QVERIFY(await(state->loadRelayPrinters()).ok());
        // Cleared before the relay on the stack goes out of scope.
        f.client->setPrintRelay(nullptr);
        QStringList labels;
        for (const auto &option : state->relayOptions())
            labels.append(option.label);
        QCOMPARE(labels, (QStringList{u"Caisse_80 — Cet ordinateur"_s, u"Bar_58 — Caisse principale"_s}));
    }

    // A dialog closed while this computer's printers are listed leaves the
    // listing's answer alone (run under the sanitizers).
    void closedWhileThisComputerIsListed()
    {
        QTemporaryDir tools;
        const QString gate = tools.filePath(u"gate"_s);
        // Reading the fifo blocks until a writer opens it, which holds lpstat mid-run while the
        // dialog is deleted.
        QVERIFY(::mkfifo(QFile::encodeName(gate).constData(), 0600) == 0);
        QFile lpstat(tools.filePath(u"lpstat"_s));
        QVERIFY(lpstat.open(QIODevice::WriteOnly));
        lpstat.write("#!/bin/sh\nread go < \"$(dirname \"$0\")/gate\"\necho 'Caisse_80 accepting'\n");
        lpstat.close();
        lpstat.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qvtDesktopPrintTools().lpstat = lpstat.fileName();
        DesktopPrintRelay agent(f.client, 42);
        f.client->setPrintRelay(&agent);
        // Waits out tasks launched earlier, so the count checked below counts only this load.
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
        auto *state = dialog(std::nullopt);
        qvtLaunch(state->loadRelayPrinters(), "imprimantes");
        // Still loading, because lpstat is waiting on the gate.
        QVERIFY(state->loadingRelayPrinters());
        delete state;
        QFile gateWriter(gate); // the listing goes on once the gate opens
        QVERIFY(gateWriter.open(QIODevice::WriteOnly));
        gateWriter.write("go\n");
        gateWriter.close();
        QTRY_COMPARE(qvtLaunchedTasksRunning(), 0);
        f.client->setPrintRelay(nullptr);
        // The closed dialog's load sends no relay_printers request to the directory.
        QCOMPARE(m_directory.countOf(u"relay_printers"_s), 0);
    }

    // A saved record in ip mode becomes one legacy_ip printer. It is named "Imprimante Caisse",
    // copies host, port and paper width, and carries all three types. The new printer's name "
    // Comptoir " is saved trimmed as "Comptoir", with its types in the order they were toggled.
    void legacyNetworkPrintersMerged()
    {
        PrintFixture::storeRecordText(
            "{\"print_mode\": \"ip\", \"impression_ip_host\": \"192.168.1.20\", \"impression_ip_port\": \"9100\","
            " \"impression_ip_paper_width\": \"80\"}");
        auto *state = dialog(std::nullopt, false);
        state->setField(u"name"_s, u"  Comptoir "_s);
        state->toggleType(u"preparation"_s);
        state->toggleType(u"receipt"_s);
        QVERIFY(await(state->submit()).ok());
        QVERIFY2(state->result(), qPrintable(state->message()));
        QCOMPARE(state->result()->message, u"Imprimante ajoutée."_s);
        const QJsonObject saved = lastData(m_directory);
        QCOMPARE(saved.value("name"_L1).toString(), u"Comptoir"_s);
        QCOMPARE(saved.value("types"_L1).toArray(), (QJsonArray{u"preparation"_s, u"receipt"_s}));
        QCOMPARE(saved.value("id"_L1).toString(), QString());
        QCOMPARE(saved.value("legacy_ip"_L1).toArray(),
                 (QJsonArray{qvtQuotedJson("{'method': 'ip', 'name': 'Imprimante Caisse', 'host': '192.168.1.20',"
                                           " 'port': '9100', 'paper_width': '80',"
                                           " 'types': ['receipt', 'preparation', 'haccp']}")}));
        QVERIFY(!saved.contains("preparation_zone_id"_L1)); // no zones
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    // confirmDelete counts its calls and returns the row's answer. submit(true) asks exactly once,
    // and only a confirmed answer sends a delete, drops the printer and gives a result.
    void deleting()
    {
        QFETCH(bool, confirmed);
        m_directory.printers = {qvtQuotedJson("{'id': '9', 'name': 'Bar', 'method': 'default'}")};
        auto *state = dialog(m_directory.printers.first());
        int asked = 0;
        state->confirmDelete = [&asked, confirmed]() -> QCoro::Task<bool> {
            ++asked;
            co_return confirmed;
        };
        QVERIFY(await(state->submit(true)).ok());
        QCOMPARE(asked, 1);
        QCOMPARE(m_directory.countOf(u"delete"_s), confirmed ? 1 : 0);
        QCOMPARE(m_directory.printers.size(), confirmed ? 0 : 1);
        QCOMPARE(state->result().has_value(), confirmed);
        if (confirmed) {
            QCOMPARE(state->result()->message, u"Imprimante supprimée."_s);
            QCOMPARE(lastData(m_directory), qvtQuotedJson("{'action': 'delete', 'id': '9'}"));
        }
    }

    // The directory's refusal text becomes the error message. saving() is cleared again, and there
    // is no result.
    void saveRefused()
    {
        m_directory.refusal = u"Nom déjà utilisé."_s;
        auto *state = dialog(std::nullopt);
        QVERIFY(await(state->submit()).ok());
        QCOMPARE(state->message(), u"Nom déjà utilisé."_s);
        QVERIFY(state->messageIsError());
        QVERIFY(!state->saving());
        QVERIFY(!state->result());
    }

    void haccpTestTicket()
    {
        // The test ticket reply is stubbed; the request is what this test checks.
        f.server->on("GET", FakeBackend::api(u"/settings.php"_s),
                     FakeReply::json(QJsonObject{{u"bytes_base64"_s, u"G0A="_s}}));
        auto *state = dialog(std::nullopt);
        state->chooseMode(u"ip"_s);
        state->setField(u"host"_s, u" 127.0.0.1 "_s); // refused before any connection: not the local network
        state->toggleType(u"haccp"_s);
        state->setProtocol(u"tspl"_s);
        QVERIFY(await(state->testIp()).ok());
        const auto requests = f.server->requestsTo(FakeBackend::api(u"/settings.php"_s));
        QCOMPARE(requests.size(), 1);
        // Besides the chosen tspl protocol, the query carries the default sizes and dpi, plus
        // haccp=1 because that type is toggled on.
        QCOMPARE(requests.first().query,
                 (QList<QPair<QString, QString>>{{u"action"_s, u"ip_print_test"_s},
                                                 {u"protocol"_s, u"tspl"_s},
                                                 {u"paper_width"_s, u"80"_s},
                                                 {u"label_height"_s, u"40"_s},
                                                 {u"label_gap"_s, u"2"_s},
                                                 {u"dpi"_s, u"203"_s},
                                                 {u"haccp"_s, u"1"_s}}));
        QVERIFY(state->messageIsError());
        QVERIFY(!state->message().isEmpty());
        QVERIFY(!state->testing());
    }
};

QTEST_MAIN(TestCompanyPrinterDialog)
#include "tst_company_printer_dialog.moc"
