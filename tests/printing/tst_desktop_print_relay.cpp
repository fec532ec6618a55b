// The desktop print agent against the fake backend's printer directory and a
// secure relay signed by a throw-away authority; scripts stand in for the
// print tools (the real ones are the local print queue's tests).

#include "api_exception.h"
#include "fake_print_relay.h"
#include "fake_printer_directory.h"
#include "print_fixture.h"
#include "printing/desktop_print_relay.h"
#include "printing/desktop_print_spool.h"
#include "printing/mobile_api_client_printers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QWebSocket>

using namespace Qt::Literals::StringLiterals;

// Each test gets a fresh fixture, printer directory, relay and tool scripts from init. cleanup
// deletes the agent before the relay and resets the global print tools, so no test sees another
// test's agent, connection or tool paths.
class TestDesktopPrintRelay : public QObject
{
    Q_OBJECT

    PrintFixture f;
    // Installed on the fixture's server in init. Tests set agentIdOverride, proof and
    // relayConnectStatus to shape the answer to relay_connect, then read received and countOf to
    // check what the agent asked for.
    FakePrinterDirectory m_directory;
    // Parented to the test object but deleted explicitly in cleanup, so each test starts with its
    // own listening relay.
    FakePrintRelay *m_relay = nullptr;
    // Stays null in tests that build a local agent on the stack; cleanup deletes whatever is left
    // here.
    DesktopPrintRelay *m_agent = nullptr;
    // Holds the lpstat and lp scripts, the queue listing lpstat prints and the file lp appends to.
    // It is recreated in each init, so printed output never carries over between tests.
    std::unique_ptr<QTemporaryDir> m_tools;

    QString toolPath(const QString &name) const { return m_tools->filePath(name); }
    // Truncating replaces the whole listing. The next inventory read by the agent sees exactly
    // these queues, which is how inventoryChanges makes the list change.
    void setQueues(const QByteArray &listing)
    {
        QFile file(toolPath(u"queues.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(listing);
    }
    // Gives an empty array when nothing has been printed yet, because the lp script only creates
    // the file on its first run.
    QByteArray printed() const
    {
        QFile file(toolPath(u"printed.bin"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces any earlier script of the same name, so a test can swap in a failing lp after init
    // has written the default one.
    void writeScript(const QString &name, const QByteArray &body)
    {
        QFile file(toolPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Without the owner execute bit the agent could not start the script as a print tool.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Builds an agent for establishment 42 aimed at the fake relay's port, trusting the relay's
    // throw-away authority. Retry and inventory periods are cut to 100 ms so the retry and
    // inventory tests finish quickly. run() is left to the caller, and some tests change fields
    // before calling it.
    DesktopPrintRelay *makeAgent()
    {
        auto *agent = new DesktopPrintRelay(f.client, 42, this);
        agent->relayPort = m_relay->port();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The relay's certificate verifies only because its authority is added here;
        // untrustedRelayIsNotJoined swaps in the plain default configuration to show the handshake
        // then fails.
        tls.addCaCertificate(m_relay->caCertificate());
        agent->sslConfiguration = tls;
        agent->retryDelay = std::chrono::milliseconds(100);
        agent->inventoryPeriod = std::chrono::milliseconds(100);
        return agent;
    }

    // Starts the agent and lets the relay accept it.
    void connectAgent()
    {
        m_agent = makeAgent();
        m_agent->run();
        // Seeing one agent_hello means registration succeeded and the TLS and WebSocket connection
        // is up. The 20 s limit leaves room for that whole round trip.
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"agent_hello"_s).size(), 1, 20000);
        // The acknowledgement has to name the agent's own id; refusedGreetingRetries shows that an
        // ack naming another id is refused.
        m_relay->send(QJsonObject{{u"type"_s, u"hello_ack"_s}, {u"ok"_s, true}, {u"agent_id"_s, m_agent->agentId()}});
        QTRY_VERIFY(m_agent->isAuthorised());
    }

    // Builds a print_job frame for printer Caisse_80 with the payload base64-encoded. The defaults
    // make a job the agent accepts: establishment "42", protocol escpos, six bytes. jobs varies
    // one of these per row.
    QJsonObject job(const QString &id, const QJsonValue &enterprise = u"42"_s, const QString &protocol = u"escpos"_s,
                    const QByteArray &bytes = "ticket") const
    {
        return QJsonObject{{u"type"_s, u"print_job"_s},
                           {u"job"_s, QJsonObject{{u"job_id"_s, id},
                                                  {u"agent_id"_s, m_agent->agentId()},
                                                  {u"enterprise_id"_s, enterprise},
                                                  {u"protocol"_s, protocol},
                                                  {u"raw_base64"_s, QString::fromLatin1(bytes.toBase64())},
                                                  {u"printer"_s, u"Caisse_80"_s}}}};
    }

    // Every frame sent so far has been handled once a ping sent now is answered.
    void settle()
    {
        // Counting pongs before sending lets settle be called repeatedly, because it waits for
        // exactly one more. Frames are handled in arrival order, so once this ping is answered
        // every earlier frame has been processed.
        const auto pongs = m_relay->framesOfType(u"pong"_s).size();
        m_relay->send(QJsonObject{{u"type"_s, u"ping"_s}});
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"pong"_s).size(), pongs + 1, 20000);
    }

    std::optional<QVTRelayJournal> journal() const
    {
        // The journal is stored per establishment under the agent's journalKey; the tests also
        // seed it directly as qvt_printed_relay_jobs_42.
        const auto text = QVTPreferencesStore::shared().text(m_agent->journalKey());
        // A missing entry reads as an empty journal, so tests can compare sizes without seeding
        // anything.
        return text ? DesktopPrintRelay::parseJournal(*text) : QVTRelayJournal{};
    }

private Q_SLOTS:
    void init()
    {
        // The fixture must be set up first, because the directory installs its routes on the
        // fixture's server.
        QVERIFY(f.setUp(this));
        // Resetting clears the overrides, status and received requests a previous test left on the
        // directory.
        m_directory = FakePrinterDirectory{};
        m_directory.install(*f.server);
        m_relay = new FakePrintRelay(this);
        QVERIFY(m_relay->listen());
        m_tools = std::make_unique<QTemporaryDir>();
        // The default listing names one queue, Caisse_80, which registration expects in the
        // greeting's printers.
        setQueues("Caisse_80 accepting requests since today\n");
        // lpstat prints queues.txt, so setQueues changes what the agent lists. lp appends its
        // standard input to printed.bin, so printed() returns every job's bytes concatenated.
        writeScript(u"lpstat"_s, "cat '" + toolPath(u"queues.txt"_s).toUtf8() + "'");
        writeScript(u"lp"_s, "cat >> '" + toolPath(u"printed.bin"_s).toUtf8() + "'");
        // The global tool paths are pointed at the scripts only after the scripts exist. cleanup
        // restores the defaults.
        qvtDesktopPrintTools().lpstat = toolPath(u"lpstat"_s);
        qvtDesktopPrintTools().lp = toolPath(u"lp"_s);
    }
    void cleanup()
    {
        // The agent is deleted before the relay, so its connection closes while the relay is still
        // alive.
        delete m_agent;
        m_agent = nullptr;
        delete m_relay;
        m_relay = nullptr;
        qvtDesktopPrintTools() = QVTDesktopPrintTools{};
        f.tearDown();
    }

    // The stored id is kept only when it is exactly 32 lower-case hex characters. Upper case, 31
    // characters or a trailing newline each get a new id. The last row makes the preferences store
    // unable to write.
    void deviceId_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("refused"); // the store refuses the write
        QTest::newRow("none") << QString() << false << false;
        QTest::newRow("upper case") << u"0123456789ABCDEF0123456789ABCDEF"_s << false << false;
        QTest::newRow("31 characters") << u"0123456789abcdef0123456789abcde"_s << false << false;
        QTest::newRow("trailing newline") << u"0123456789abcdef0123456789abcdef\n"_s << false << false;
        QTest::newRow("valid") << u"0123456789abcdef0123456789abcdef"_s << true << false;
        QTest::newRow("store refuses") << QString() << false << true;
    }
    void deviceId()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        QFETCH(bool, refused);
        if (refused) {
            // The preferences' folder is a file.
            QFile blocker(m_tools->filePath(u"blocker"_s));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            QVTPreferencesStore::useFile(m_tools->filePath(u"blocker/prefs.ini"_s));
            DesktopPrintRelay agent(f.client, 42);
            QString failure;
            try {
                // With an unwritable store deviceId throws QVTApiException. If it returned
                // instead, failure would stay empty and the comparison below would fail.
                agent.deviceId(QVTPreferencesStore::shared());
            } catch (const QVTApiException &e) {
                failure = e.message;
            }
            QCOMPARE(failure, u"Identifiant d’impression indisponible."_s);
            return;
        }
        QVTPreferencesStore &store = QVTPreferencesStore::shared();
        if (!stored.isNull())
            store.setText(DesktopPrintRelay::deviceIdKey, stored);
        DesktopPrintRelay agent(f.client, 42);
        const QString id = agent.deviceId(store);
        // Whatever was stored, the id returned always has the valid form.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(u"[a-f0-9]{32}"_s)).match(id).hasMatch());
        // For rejected rows a freshly made id differs from the stored text, so kept is false; only
        // the valid row keeps it.
        QCOMPARE(id == stored, kept);
        // A replaced id is written back, so the next start finds the same device.
        QCOMPARE(store.text(DesktopPrintRelay::deviceIdKey), std::optional<QString>(id));
        QCOMPARE(agent.deviceId(store), id); // the same for every later use
        // The agent id is desktop-<establishment>-<device id>, for example
        // desktop-42-0123456789abcdef0123456789abcdef.
        QCOMPARE(agent.agentIdFor(id), u"desktop-42-"_s + id);
    }

    // These rows set the directory's answer to relay_connect. It is accepted when the agent id,
    // after trimming blanks, is desktop-42- followed by this device's id, and the proof is not
    // blank. "%1" is replaced by the device id before use.
    void registration_data()
    {
        QTest::addColumn<QString>("agentId");
        QTest::addColumn<QString>("proof");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("padded id") << u"  desktop-42-%1 \t"_s << u"p"_s << true;
        QTest::newRow("other device") << u"desktop-42-ffffffffffffffffffffffffffffffff"_s << u"p"_s << false;
        QTest::newRow("other establishment") << u"desktop-7-%1"_s << u"p"_s << false;
        QTest::newRow("blank proof") << u"desktop-42-%1"_s << u"  "_s << false;
    }
    void registration()
    {
        QFETCH(QString, agentId);
        QFETCH(QString, proof);
        QFETCH(bool, accepted);
        const QString device = u"0123456789abcdef0123456789abcdef"_s;
        // Fixing the device id makes the expected agent id known in advance.
        QVTPreferencesStore::shared().setText(DesktopPrintRelay::deviceIdKey, device);
        m_directory.agentIdOverride = agentId.contains("%1"_L1) ? agentId.arg(device) : agentId;
        m_directory.proof = proof;
        m_agent = makeAgent();
        // A five-minute retry keeps each refused row at a single cycle while the assertions run.
        m_agent->retryDelay = std::chrono::minutes(5);
        QSignalSpy ended(m_agent, &DesktopPrintRelay::cycleEnded);
        m_agent->run();
        if (accepted) {
            QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"agent_hello"_s).size(), 1, 20000);
            const QJsonObject hello = m_relay->framesOfType(u"agent_hello"_s).first();
            // Even when the directory's id is padded, the greeting carries the trimmed id.
            QCOMPARE(hello.value("agent_id"_L1).toString(), u"desktop-42-"_s + device);
            QCOMPARE(hello.value("proof"_L1).toString(), proof);
            // The greeting forwards the directory's proof and expiry unchanged, together with the
            // platform and the queues lpstat listed.
            QCOMPARE(hello.value("expires_at"_L1).toString(), m_directory.expiresAt);
            QCOMPARE(hello.value("platform"_L1).toString(), u"macos"_s);
            QCOMPARE(hello.value("printers"_L1).toArray(), QJsonArray{u"Caisse_80"_s});
            // The first directory request is relay_connect carrying the stored device id.
            QCOMPARE(m_directory.received.first(),
                     qvtQuotedJson("{'action': 'relay_connect', 'device_id': '0123456789abcdef0123456789abcdef'}"));
        } else {
            QTRY_COMPARE(ended.size(), 1);
            QCOMPARE(ended.first().first().toString(), u"Autorisation du relais invalide."_s);
            // A refused authorisation ends the cycle before any relay connection is opened.
            QCOMPARE(m_relay->connections(), 0);
        }
    }

    // A 401 from relay_connect stops the agent for good instead of retrying: stopped fires once,
    // only one registration is made and the relay is never contacted.
    void refusedRegistrationStops()
    {
        m_directory.relayConnectStatus = 401;
        m_agent = makeAgent();
        QSignalSpy stopped(m_agent, &DesktopPrintRelay::stopped);
        m_agent->run();
        QTRY_COMPARE(stopped.size(), 1);
        QVERIFY(m_agent->isStopped());
        QCOMPARE(m_directory.countOf(u"relay_connect"_s), 1);
        QCOMPARE(m_relay->connections(), 0);
    }

    // An ack naming another agent ends the cycle as refused and clears authorisation. After the
    // 100 ms retry delay the agent registers and greets again, giving two of each.
    void refusedGreetingRetries()
    {
        m_agent = makeAgent();
        QSignalSpy ended(m_agent, &DesktopPrintRelay::cycleEnded);
        m_agent->run();
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"agent_hello"_s).size(), 1, 20000);
        m_relay->send(QJsonObject{{u"type"_s, u"hello_ack"_s}, {u"ok"_s, true}, {u"agent_id"_s, u"desktop-42-x"_s}});
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toString(), u"Autorisation du relais refusée."_s);
        QVERIFY(!m_agent->isAuthorised());
        // A new cycle after the wait: registered and greeted again.
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"agent_hello"_s).size(), 2, 20000);
        QCOMPARE(m_directory.countOf(u"relay_connect"_s), 2);
    }

    // Without the throw-away authority in its configuration the agent cannot verify the relay. The
    // cycle ends with a non-empty reason and no greeting is ever sent.
    void untrustedRelayIsNotJoined()
    {
        m_agent = makeAgent();
        m_agent->sslConfiguration = QSslConfiguration::defaultConfiguration(); // the test authority unknown
        m_agent->retryDelay = std::chrono::minutes(5);
        QSignalSpy ended(m_agent, &DesktopPrintRelay::cycleEnded);
        m_agent->run();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
        QVERIFY(!ended.first().first().toString().isEmpty());
        QCOMPARE(m_relay->framesOfType(u"agent_hello"_s).size(), 0);
    }

    // A relay that accepts the connection and never answers: the cycle ends
    // at the connection limit and waits for the next one.
    void silentRelayTimesOut()
    {
        // A plain TCP listener accepts the socket but never completes TLS or WebSocket, so only
        // connectLimit can end the attempt.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        m_agent = makeAgent();
        m_agent->relayPort = silent.serverPort();
        m_agent->connectLimit = std::chrono::milliseconds(200);
        m_agent->retryDelay = std::chrono::minutes(5);
        QSignalSpy ended(m_agent, &DesktopPrintRelay::cycleEnded);
        m_agent->run();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QCOMPARE(ended.first().first().toString(), u"Relais hors délai."_s);
        // A time-out ends only this cycle; the agent is not stopped and waits for retryDelay.
        QVERIFY(!m_agent->isStopped());
        QCOMPARE(m_directory.countOf(u"relay_connect"_s), 1);
    }

    // A print_job that arrives before hello_ack is dropped, not held. Even after the ack is sent,
    // no job_ack appears and nothing reaches lp.
    void jobBeforeGreetingIsIgnored()
    {
        m_agent = makeAgent();
        m_agent->run();
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"agent_hello"_s).size(), 1, 20000);
        m_relay->send(job(u"JOB-1-AA"_s));
        settle();
        m_relay->send(QJsonObject{{u"type"_s, u"hello_ack"_s}, {u"ok"_s, true}, {u"agent_id"_s, m_agent->agentId()}});
        settle();
        QCOMPARE(m_relay->framesOfType(u"job_ack"_s).size(), 0);
        QCOMPARE(printed(), QByteArray());
    }

    // Rows cover the job checks. A lower-case id or another establishment is dropped without any
    // ack. The establishment may be the string "42" or the number 42. escpos and tspl print, zpl
    // does not. Payloads of 1 to 524288 bytes are accepted. recorded preloads the journal with a
    // state for the same id.
    void jobs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonValue>("enterprise");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        const QString invalid = u"Données d’impression invalides."_s;
        QTest::newRow("printed") << u"JOB-12-AB12"_s << QJsonValue(u"42"_s) << u"escpos"_s << 6 << QString() << true
                                 << u"printed"_s << QString();
        QTest::newRow("lower-case id") << u"JOB-12-ab12"_s << QJsonValue(u"42"_s) << u"escpos"_s << 6 << QString()
                                       << false << QString() << QString();
        QTest::newRow("other establishment") << u"JOB-12-AB12"_s << QJsonValue(u"7"_s) << u"escpos"_s << 6
                                             << QString() << false << QString() << QString();
        QTest::newRow("establishment as a number") << u"JOB-12-AB12"_s << QJsonValue(42) << u"tspl"_s << 6
                                                   << QString() << true << u"printed"_s << QString();
        // A job already recorded as printed is acknowledged as printed again without sending its
        // bytes to lp a second time.
        QTest::newRow("already printed") << u"JOB-3-FF"_s << QJsonValue(u"42"_s) << u"escpos"_s << 6 << u"printed"_s
                                         << true << u"printed"_s << QString();
        // A job recorded as printing is not retried. It is reported failed with advice to check
        // the queue, since a previous attempt may already have reached the printer.
        QTest::newRow("interrupted") << u"JOB-3-FF"_s << QJsonValue(u"42"_s) << u"escpos"_s << 6 << u"printing"_s
                                     << true << u"failed"_s << u"Vérifiez la file de l’imprimante avant de relancer."_s;
        // 524288 bytes is the largest accepted payload; 524289 is refused as invalid data.
        QTest::newRow("largest") << u"JOB-4-0A"_s << QJsonValue(u"42"_s) << u"escpos"_s << 524288 << QString() << true
                                 << u"printed"_s << QString();
        QTest::newRow("one byte too many") << u"JOB-4-0A"_s << QJsonValue(u"42"_s) << u"escpos"_s << 524289
                                           << QString() << true << u"failed"_s << invalid;
        QTest::newRow("empty") << u"JOB-4-0A"_s << QJsonValue(u"42"_s) << u"escpos"_s << 0 << QString() << true
                               << u"failed"_s << invalid;
        QTest::newRow("zpl") << u"JOB-4-0A"_s << QJsonValue(u"42"_s) << u"zpl"_s << 6 << QString() << true
                             << u"failed"_s << invalid;
    }
    void jobs()
    {
        QFETCH(QString, id);
        QFETCH(QJsonValue, enterprise);
        QFETCH(QString, protocol);
        QFETCH(int, size);
        QFETCH(QString, recorded);
        QFETCH(bool, acknowledged);
        QFETCH(QString, status);
        QFETCH(QString, message);
        // The journal is seeded before connecting, so the agent finds it when the job arrives.
        if (!recorded.isEmpty())
            QVTPreferencesStore::shared().setText(u"qvt_printed_relay_jobs_42"_s,
                                                  DesktopPrintRelay::journalText({{id, recorded}}));
        connectAgent();
        QByteArray bytes(size, '\0');
        // Each byte is i*7 cut to a char, so the payload runs through many byte values, zero
        // included.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7);
        m_relay->send(job(id, enterprise, protocol, bytes));
        settle();
        const auto acks = m_relay->framesOfType(u"job_ack"_s);
        QCOMPARE(acks.size(), acknowledged ? 1 : 0);
        // Bytes reach lp only for an accepted job whose id was not already in the journal.
        const bool printedNow = acknowledged && status == "printed"_L1 && recorded.isEmpty();
        QCOMPARE(printed(), printedNow ? bytes : QByteArray());
        if (!acknowledged) {
            // A dropped job leaves no journal entry.
            QCOMPARE(journal()->size(), 0);
            return;
        }
        QCOMPARE(acks.first(), (QJsonObject{{u"type"_s, u"job_ack"_s},
                                            {u"job_id"_s, id},
                                            {u"status"_s, status},
                                            {u"message"_s, message}}));
        // Recorded: its outcome, or the state it already had.
        QCOMPARE(*journal(), (QVTRelayJournal{{id, recorded.isEmpty() ? status : recorded}}));
    }

    // An lp that exits with status 2 gives a failed ack with the queue-refused message, and the
    // journal records the job as failed.
    void printQueueFailureIsReported()
    {
        writeScript(u"lp"_s, "cat > /dev/null; exit 2");
        connectAgent();
        m_relay->send(job(u"JOB-5-01"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"job_ack"_s).size(), 1, 20000);
        QCOMPARE(m_relay->framesOfType(u"job_ack"_s).first().value("message"_L1).toString(),
                 u"La file macOS a refusé l’impression."_s);
        QCOMPARE(*journal(), (QVTRelayJournal{{u"JOB-5-01"_s, u"failed"_s}}));
    }

    // The journal holds at most 512 entries. Seeded with JOB-0-A to JOB-511-A, one more job pushes
    // out JOB-0-A, leaving JOB-1-A first and the new job last.
    void journalKeepsTheNewest()
    {
        QVTRelayJournal full;
        for (int i = 0; i < 512; ++i)
            full.append({u"JOB-%1-A"_s.arg(i), u"printed"_s});
        QVTPreferencesStore::shared().setText(u"qvt_printed_relay_jobs_42"_s, DesktopPrintRelay::journalText(full));
        connectAgent();
        m_relay->send(job(u"JOB-999-B"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"job_ack"_s).size(), 1, 20000);
        const QVTRelayJournal after = *journal();
        QCOMPARE(after.size(), 512);
        QCOMPARE(after.first().first, u"JOB-1-A"_s); // the oldest went
        QCOMPARE(after.last(), (QPair<QString, QString>{u"JOB-999-B"_s, u"printed"_s}));
    }

    void unreadableJournalIsStartedAfresh()
    {
        // A JSON array of bare ids is not a journal the agent can read.
        QVTPreferencesStore::shared().setText(u"qvt_printed_relay_jobs_42"_s, u"[\"JOB-1-A\"]"_s);
        connectAgent();
        m_relay->send(job(u"JOB-6-01"_s));
        m_relay->send(job(u"JOB-7-01"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"job_ack"_s).size(), 2, 20000);
        const auto acks = m_relay->framesOfType(u"job_ack"_s);
        // The first job fails because the journal cannot be read, and nothing is printed for it.
        // The journal is then started afresh, so the second job prints and becomes its only entry.
        QCOMPARE(acks.at(0).value("status"_L1).toString(), u"failed"_s);
        QCOMPARE(acks.at(0).value("message"_L1).toString(), u"Journal d’impression indisponible."_s);
        QCOMPARE(acks.at(1).value("status"_L1).toString(), u"printed"_s);
        QCOMPARE(printed(), QByteArray("ticket")); // the first one not printed
        QCOMPARE(*journal(), (QVTRelayJournal{{u"JOB-7-01"_s, u"printed"_s}}));
    }

    // A frame of 1048576 characters is handled, while one of 1048577 is dropped without closing
    // the connection. padded fills the pad member so the whole text is exactly total characters.
    void frameSizeBound()
    {
        connectAgent();
        const auto padded = [](qsizetype total) -> QString {
            const QString head = u"{\"type\":\"ping\",\"pad\":\""_s;
            const QString tail = u"\"}"_s;
            return head + QString(total - head.size() - tail.size(), u'x') + tail;
        };
        m_relay->sendText(padded(1048577));
        m_relay->sendText(padded(1048576));
        m_relay->send(QJsonObject{{u"type"_s, u"ping"_s}});
        // Three pings were sent and two answers are awaited: the 1048576-character one and the
        // ordinary one.
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"pong"_s).size(), 2, 20000);
        settle();
        // settle's own ping makes the third pong, which shows the oversized frame was never
        // answered later either.
        QCOMPARE(m_relay->framesOfType(u"pong"_s).size(), 3); // the longest frame, and no other
    }

    void unreadableFrameEndsTheConnection()
    {
        connectAgent();
        QSignalSpy ended(m_agent, &DesktopPrintRelay::cycleEnded);
        // Valid JSON that is not an object is ignored without ending the cycle.
        m_relay->sendText(u"42"_s); // JSON, not an object: nothing happens
        settle();
        QCOMPARE(ended.size(), 0);
        // Text that is not JSON at all ends the connection and clears authorisation.
        m_relay->sendText(u"{not json"_s);
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!m_agent->isAuthorised());
    }

    void inventoryChanges()
    {
        connectAgent();
        // Adding a queue after connecting is noticed by the 100 ms inventory check and sent as one
        // printer_inventory, with the names sorted.
        setQueues("Caisse_80 accepting\nBar_58 accepting\n");
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"printer_inventory"_s).size(), 1, 20000);
        QCOMPARE(m_relay->framesOfType(u"printer_inventory"_s).first().value("printers"_L1).toArray(),
                 (QJsonArray{u"Bar_58"_s, u"Caisse_80"_s}));
        // Unchanged lists send nothing more.
        const auto local = await(localDesktopPrinterAgent(*f.client));
        QVERIFY(local.ok());
        QVERIFY(!local.value->has_value()); // no agent attached to the client
        // Attached to the client, the agent is reported as the local printer agent labelled "Cet
        // ordinateur" under its own agent id; it is detached right after the query.
        f.client->setPrintRelay(m_agent);
        const auto attached = await(localDesktopPrinterAgent(*f.client));
        f.client->setPrintRelay(nullptr);
        QVERIFY(attached.ok() && attached.value->has_value());
        QCOMPARE((*attached.value)->value("label"_L1).toString(), u"Cet ordinateur"_s);
        QCOMPARE((*attached.value)->value("agent_id"_L1).toString(), m_agent->agentId());
        // Several inventory periods pass before this settle completes, and still no second
        // inventory is sent, because the list did not change.
        settle();
        QCOMPARE(m_relay->framesOfType(u"printer_inventory"_s).size(), 1);
    }

    // A closed relay connection ends the cycle. Calling close() during the five-minute wait stops
    // the agent at once, without a second registration.
    void closeDuringTheWait()
    {
        m_agent = makeAgent();
        m_agent->retryDelay = std::chrono::minutes(5);
        QSignalSpy ended(m_agent, &DesktopPrintRelay::cycleEnded);
        QSignalSpy stopped(m_agent, &DesktopPrintRelay::stopped);
        m_agent->run();
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->framesOfType(u"agent_hello"_s).size(), 1, 20000);
        m_relay->closeClients();
        QTRY_COMPARE(ended.size(), 1);
        m_agent->close();
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(m_directory.countOf(u"relay_connect"_s), 1);
    }

    void deletedWhileConnected()
    {
        connectAgent();
        // Deleting a connected agent closes its socket, so the relay soon has no client.
        delete m_agent; // ends every wait of the agent
        m_agent = nullptr;
        QTRY_VERIFY(!m_relay->client());
    }
};

QTEST_GUILESS_MAIN(TestDesktopPrintRelay)
#include "tst_desktop_print_relay.moc"
