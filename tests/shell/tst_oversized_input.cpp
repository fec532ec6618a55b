// What the backend sends past a size far above anything it sends is dropped
// as a failure: a reply or an event stream as a broken connection, a socket
// message by closing the socket, the print relay's waiting frames by ending
// its connection. The limits are lowered here; loopback fakes send one byte
// too many.

#include "api_exception.h"
#include "callscreens/public_call_records.h"
#include "callscreens/public_call_screen_state.h"
#include "client/establishment_watch.h"
#include "client/mobile_api_client.h"
#include "client/realtime_event.h"
#include "fake_backend.h"
#include "fake_print_relay.h"
#include "fake_printer_directory.h"
#include "platform/preferences_store.h"
#include "printing/desktop_print_relay.h"
#include "printing/desktop_print_spool.h"
#include "reports/mobile_api_client_compta.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QWebSocket>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One row per reader under test; each value is handled by its own case in oversizedInputIsDropped.
enum class Reader { ApiReply, EventStream, OrdersSocket, EstablishmentWatch, CallScreenSocket, RelayMessage, RelayQueue, ComptaCsv };

// The lowered limit given to the client, the print agent, the call screen and the CSV fetch; the
// oversized inputs are one unit above it.
constexpr qint64 kLimit = 64 * 1024;

// A JSON object text of the members given and a padding that takes it to
// `size` characters.
QString paddedJson(const QString &members, qsizetype size)
{
    // The padding fills what remains after the head and the closing `"}`. With `"ok":true` the
    // head is 18 characters, so a size of 100 gets 80 x's and the whole text is exactly 100. A
    // size shorter than the head plus 2 gets no padding and comes out longer.
    const QString head = u"{"_s + members + u",\"pad\":\""_s;
    return head + QString(std::max<qsizetype>(0, size - head.size() - 2), u'x') + u"\"}"_s;
}

// Writes a /bin/sh script that only its owner may run; a failed open stops the calling test
// through QVERIFY.
void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestOversizedInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    FakeBackend *backend = nullptr;
    QVTMobileApiClient *client = nullptr;

    // The print agent signed in at a relay whose print tool waits for a file.
    void relayRow(bool flood)
    {
        FakePrinterDirectory directory;
        directory.install(*backend);
        FakePrintRelay relay;
        QVERIFY(relay.listen());
        const QString started = dir->filePath(u"started"_s);
        const QString go = dir->filePath(u"go"_s);
        // The fake `lpstat` reports the printer Caisse_80, the one the print job below names.
        writeScript(dir->filePath(u"lpstat"_s), "echo 'Caisse_80 accepting requests since today'");
        writeScript(dir->filePath(u"lp"_s), "touch '" + started.toUtf8() + "'; while [ ! -e '" + go.toUtf8()
                                                + "' ]; do sleep 0.02; done; cat > /dev/null");
        // These paths are global, which is why cleanup resets the print tools to their defaults.
        qvtDesktopPrintTools().lpstat = dir->filePath(u"lpstat"_s);
        qvtDesktopPrintTools().lp = dir->filePath(u"lp"_s);

        DesktopPrintRelay agent(client, 42);
        agent.relayPort = relay.port();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(relay.caCertificate());
        agent.sslConfiguration = tls;
        // An hour's retry and inventory period keep either from running during the row.
        agent.retryDelay = 1h;
        agent.inventoryPeriod = 1h;
        agent.messageByteLimit = kLimit;
        agent.queuedCharacterLimit = kLimit;
        QSignalSpy ended(&agent, &DesktopPrintRelay::cycleEnded);
        agent.run();
        QTRY_COMPARE_WITH_TIMEOUT(relay.framesOfType(u"agent_hello"_s).size(), 1, 20000);
        // The acknowledgement must carry the agent's own id before `isAuthorised()` turns true.
        relay.send(QJsonObject{{u"type"_s, u"hello_ack"_s}, {u"ok"_s, true}, {u"agent_id"_s, agent.agentId()}});
        QTRY_VERIFY(agent.isAuthorised());

        if (flood) {
            // Frames pile up while a job prints.
            relay.send(QJsonObject{
                {u"type"_s, u"print_job"_s},
                {u"job"_s, QJsonObject{{u"job_id"_s, u"JOB-1-AB"_s},
                                       {u"agent_id"_s, agent.agentId()},
                                       {u"enterprise_id"_s, u"42"_s},
                                       {u"protocol"_s, u"escpos"_s},
                                       {u"raw_base64"_s, QString::fromLatin1(QByteArray("ticket").toBase64())},
                                       {u"printer"_s, u"Caisse_80"_s}}}});
            // Wait until `lp` has really started, so the pings arrive while the job is still
            // running.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 20000);
            for (int i = 0; i < 3; ++i)
                relay.sendText(paddedJson(u"\"type\":\"ping\""_s, kLimit / 2));
            QTRY_VERIFY(!relay.client()); // dropped while the job still prints
            QFile(go).open(QIODevice::WriteOnly);
        } else {
            relay.sendText(paddedJson(u"\"type\":\"ping\""_s, kLimit + 1));
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
        QCOMPARE(ended.first().first().toString(), u"Relais indisponible."_s);
        QVERIFY(relay.framesOfType(u"pong"_s).isEmpty());
        agent.close();
        // Creating `go` lets the fake `lp` script leave its wait loop once the row is over.
        QFile(go).open(QIODevice::WriteOnly);
    }

private Q_SLOTS:
    // Each row gets a fresh temporary directory, a preferences file inside it, and a client signed
    // in to a loopback backend with every size limit lowered to `kLimit`.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVTPreferencesStore::useFile(dir->filePath(u"prefs.ini"_s));
        backend = new FakeBackend(this);
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl(), this);
        client->restoreToken(u"tok"_s);
        client->setEntreprise(42);
        client->replyByteLimit = kLimit;
        client->socketMessageByteLimit = kLimit;
        client->realtimeSecond = 20ms;
    }
    // The client goes before the backend it talks to, and the directory is removed last since the
    // preferences file and the scripts live in it.
    void cleanup()
    {
        delete client;
        client = nullptr;
        delete backend;
        backend = nullptr;
        qvtDesktopPrintTools() = QVTDesktopPrintTools{};
        QVTPreferencesStore::useFile({});
        dir.reset();
    }

    void oversizedInputIsDropped_data()
    {
        QTest::addColumn<int>("reader");
        QTest::newRow("API reply") << int(Reader::ApiReply);
        QTest::newRow("event stream") << int(Reader::EventStream);
        QTest::newRow("orders socket message") << int(Reader::OrdersSocket);
        QTest::newRow("establishment watch message") << int(Reader::EstablishmentWatch);
        QTest::newRow("call screen socket message") << int(Reader::CallScreenSocket);
        QTest::newRow("print relay message") << int(Reader::RelayMessage);
        QTest::newRow("print relay frames waiting") << int(Reader::RelayQueue);
        QTest::newRow("accounting CSV") << int(Reader::ComptaCsv);
    }
    void oversizedInputIsDropped()
    {
        QFETCH(int, reader);
        // An orders event one unit over the limit; it is reused by the event stream, orders socket
        // and establishment watch rows.
        const QString bigEvent = paddedJson(u"\"type\":\"orders_changed\",\"cursor\":\"c-2\""_s, kLimit + 1);
        switch (Reader(reader)) {
        case Reader::ApiReply: {
            // A JSON reply one unit over the limit fails as a connection error, "Connexion API
            // impossible.", rather than being parsed.
            backend->on("GET", FakeBackend::api(u"/big.php"_s),
                        FakeReply::text(paddedJson(u"\"ok\":true"_s, kLimit + 1).toUtf8(), 200, "application/json"));
            const auto got = await(client->request(u"GET"_s, u"/big.php"_s));
            QVERIFY(got.error);
            QCOMPARE(got.error->message, u"Connexion API impossible."_s);
            break;
        }
        case Reader::EventStream: {
            // The stream is dropped and the wait falls back to the socket,
            // silent here: a ping at the end of the wait.
            FakeWebSocketChannel channel(*backend);
            backend->on("GET", FakeBackend::api(u"/orders_events.php"_s),
                        FakeReply::eventStream({"event: orders_changed", "data: " + bigEvent.toUtf8(), ""}));
            // The wait still succeeds, but with a ping instead of the oversized orders_changed
            // event, and exactly one socket upgrade shows the fallback took place.
            const auto got = await(client->waitForOrdersEvent(u"c-1"_s, 5));
            QVERIFY(got.ok());
            QCOMPARE(got.value->type, u"ping"_s);
            QCOMPARE(channel.upgrades().size(), 1);
            break;
        }
        case Reader::OrdersSocket: {
            FakeWebSocketChannel channel(*backend);
            // A 404 on the event stream sends the wait to the socket, where the oversized message
            // is delivered.
            backend->on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::empty(404));
            QSignalSpy events(client, &QVTMobileApiClient::realtimeEvent);
            // `settle` lets the wait run without awaiting it, so the socket can be driven
            // meanwhile.
            auto waiting = settle(client->waitForOrdersEvent(u"c-1"_s, 5));
            QTRY_COMPARE(channel.clientCount(), 1);
            channel.sendText(bigEvent);
            QTRY_VERIFY(!client->ordersSocketOpen());
            QTRY_COMPARE(channel.clientCount(), 0);
            const auto got = QCoro::waitFor(std::move(waiting));
            QVERIFY(got.ok());
            QCOMPARE(got.value->type, u"ping"_s);
            // Every realtime event emitted is a ping, so the oversized orders_changed never
            // surfaces.
            for (const QList<QVariant> &e : events)
                QCOMPARE(e.first().value<QVTRealtimeEvent>().type, u"ping"_s);
            break;
        }
        case Reader::EstablishmentWatch: {
            FakeWebSocketChannel channel(*backend);
            // The watch ends with `finished` on the oversized message and never reports `changed`.
            QVTEstablishmentWatch *watch = client->watchEstablishmentChanges(42, this);
            QSignalSpy changed(watch, &QVTEstablishmentWatch::changed);
            QSignalSpy finished(watch, &QVTEstablishmentWatch::finished);
            watch->start();
            QTRY_COMPARE(channel.clientCount(), 1);
            channel.sendText(bigEvent);
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(changed.size(), 0);
            delete watch;
            break;
        }
        case Reader::CallScreenSocket: {
            const QString key = u"fedcba9876543210fedcba9876543210"_s;
            FakeWebSocketChannel channel(*backend);
            backend->on("GET", u"/ecran-appel"_s, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
            // The same key appears in both the board URL and the socket URL.
            PublicCallScreenPageState state(QVTPublicCallScreen::fromResponse(
                backend->baseUrl(),
                QJsonObject{{u"restaurant"_s, u"Test"_s},
                            {u"board_url"_s, QString(u"/ecran-appel?ecran="_s + key + u"&format=json"_s)},
                            {u"websocket_url"_s, QString(u"/ws/orders?start_sql="_s + key + u"&end_sql=call-screen"_s)}}));
            // Delays of hours keep reconnects and polls out of the row, so only the socket's
            // reaction is observed.
            state.reconnectUnit = 1h;
            state.pollDelay = 1h;
            state.failedPollDelay = 2h;
            state.warmupRetryDelay = 3h;
            state.socketMessageMaxBytes = kLimit;
            state.connectSocket();
            QTRY_VERIFY(state.socket);
            channel.sendText(paddedJson(u"\"cursor\":\"%1\""_s.arg(QString(64, u'a')), kLimit + 1));
            // The socket is dropped, the cursor in the oversized message is never taken, and the
            // refresh that follows finishes.
            QTRY_VERIFY(!state.socket);
            QVERIFY(state.cursor.isEmpty());
            QTRY_VERIFY(!state.refreshing);
            break;
        }
        case Reader::RelayMessage:
            relayRow(false);
            break;
        case Reader::RelayQueue:
            relayRow(true);
            break;
        case Reader::ComptaCsv: {
            // A CSV body one byte over the limit, sent as an attachment; the fetch, given the same
            // limit, fails with "L’export CSV est indisponible."
            backend->on("GET", FakeBackend::api(u"/comptabilite_export.php"_s),
                        FakeReply::text(QByteArray(kLimit + 1, 'x'), 200, "text/csv")
                            .withHeader("content-disposition", "attachment; filename=\"export.csv\""));
            const QUrl link(backend->baseUrl() + u"/comptabilite_export.php?start=2026-01-01"_s);
            const auto got = await(fetchComptabiliteCsv(*client, link, kLimit));
            QVERIFY(got.error);
            QCOMPARE(got.error->message, u"L’export CSV est indisponible."_s);
            break;
        }
        }
    }
};

QTEST_MAIN(TestOversizedInput)
#include "tst_oversized_input.moc"
