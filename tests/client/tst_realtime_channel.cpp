// The realtime orders channel against the fake backend: the event-stream
// request and its fallback to the shared orders socket, the socket's life,
// and the establishment watch.

#include "establishment_watch.h"
#include "fake_backend.h"
#include "mobile_api_client.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Registering FakeReply as a metatype lets fallbackToSocket_data use it as a QTest column type and
// lets QFETCH read it back.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// The client restores this token, and the fake socket only accepts an upgrade that carries it; the
// tests also check that it never appears in a request target.
const QString kToken = u"tok-7f3a"_s;
// This one path is used to register the stream's fake replies and to count or list the requests
// that reached the stream.
const QString kStream = FakeBackend::api(u"/orders_events.php"_s);

// Counts the listeners of the realtime events, to push only once a wait listens.
class ProbeClient : public QVTMobileApiClient
{
public:
    using QVTMobileApiClient::QVTMobileApiClient;
    // Each pending wait adds one connection to realtimeEvent, and so does a QSignalSpy. Tests poll
    // this count with QTRY before pushing a socket message, because a message sent before a wait
    // listens reaches nobody. For example, socketMessageMapping waits for 2: the spy plus the
    // wait.
    int listeners() const { return receivers(SIGNAL(realtimeEvent(QVTRealtimeEvent))); }
};

// A task run in the background; its outcome lands in *result.
template<typename T>
std::shared_ptr<std::optional<Settled<T>>> start(QCoro::Task<T> task, QObject *context)
{
    // The outcome is shared between the caller and the callback, so it outlives this function. An
    // empty optional means the task has not settled yet, and callers poll has_value().
    auto result = std::make_shared<std::optional<Settled<T>>>();
    // settle turns the task's value or error into a Settled<T>, so the callback receives both
    // outcomes alike.
    QCoro::connect(settle(std::move(task)), context, [result](Settled<T> s) { *result = std::move(s); });
    return result;
}

// Prints an object with QJsonObject's sorted keys so a payload can be compared as one string. For
// example, type then cursor comes out as {"cursor":"c-2","type":"orders_changed"}.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// init builds a fresh listening backend, fake socket and client before every test, and cleanup
// tears them down, so no socket, timer or setting carries over between tests.
class TestRealtimeChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // ws and client are created with the backend as their QObject parent, so backend.reset() in
    // cleanup destroys them. The raw pointers are only nulled there.
    FakeWebSocketChannel *ws = nullptr;
    ProbeClient *client = nullptr;

    // A stream that always fails with 500.
    void streamFails() { backend->on("GET", kStream, FakeReply::text("boom", 500)); }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        // Every later URL comes from the backend's base URL, so it must be listening first.
        QVERIFY(backend->listen());
        ws = new FakeWebSocketChannel(*backend, u"/ws/orders"_s, backend.get());
        ws->setExpectedToken(kToken);
        client = new ProbeClient(backend->baseUrl(), backend.get());
        // A session token and a non-zero establishment are both needed. socketWaitFailures shows
        // that without either one the socket wait fails before any connection.
        client->restoreToken(kToken);
        client->setEntreprise(7);
        // All wait limits scale by realtimeSecond. For example, wait 5 times 20 ms gives 100 ms,
        // which keeps the tests fast.
        client->realtimeSecond = 20ms; // a wait of 5 s lasts 100 ms
        // The margin is added to the stream's own bound before the client gives up on the stream
        // and turns to the socket.
        client->eventStreamMargin = 300ms;
        // With an hour-long period no ping event fires unless a test lowers it, as pingEvents
        // does.
        client->ordersPingPeriod = 1h;
        client->connectLimit = 3s;
    }

    void cleanup()
    {
        // Destroying the backend also destroys its children ws and client, and closes their
        // connections.
        backend.reset();
        ws = nullptr;
        client = nullptr;
    }

    // Waits are expected to be clamped to 5..30: 2 becomes 5 and 60 becomes 30. The cursor is
    // trimmed and left out when blank. Inside the query a space becomes '+' and '+' becomes %2B.
    void eventStreamRequest_data()
    {
        QTest::addColumn<int>("wait");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("query");
        QTest::newRow("wait 2 sent as 5, no cursor") << 2 << QString() << u"timeout=5"_s;
        QTest::newRow("wait 60 sent as 30") << 60 << u"c-1"_s << u"timeout=30&cursor=c-1"_s;
        QTest::newRow("blank cursor left out") << 8 << u"   "_s << u"timeout=8"_s;
        QTest::newRow("cursor trimmed and encoded") << 6 << u" 12 a+b "_s << u"timeout=6&cursor=12+a%2Bb"_s;
    }

    void eventStreamRequest()
    {
        QFETCH(int, wait);
        QFETCH(QString, cursor);
        // The body holds one complete event, a name line plus a data line ended by a blank line.
        // That is enough for the stream to answer the wait alone.
        backend->on("GET", kStream,
                    FakeReply::eventStream({"event: orders_changed", R"(data: {"cursor":"c-2"})", ""}));
        // Blocks until the wait settles and returns its Settled outcome.
        const auto r = await(client->waitForOrdersEvent(cursor, wait));
        QVERIFY(r.ok());
        QCOMPARE(r.value->type, u"orders_changed"_s);
        QCOMPARE(r.value->payload.value(u"cursor"_s).toString(), u"c-2"_s);

        // Exactly one stream request is expected; the stream answered, so there is no retry and no
        // second attempt.
        const QList<FakeRequest> sent = backend->requestsTo(kStream);
        QCOMPARE(sent.size(), 1);
        QTEST(sent.first().rawQuery, "query");
        QCOMPARE(sent.first().header("accept"), QByteArray("text/event-stream"));
        // The token travels twice in headers, as a Bearer authorization and as x-mobile-token, and
        // the next lines check that it is absent from the target.
        QCOMPARE(sent.first().header("authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(sent.first().header("x-mobile-token"), kToken.toUtf8());
        QVERIFY(!sent.first().target.contains(kToken)); // the token never travels in the address
        QVERIFY(ws->upgrades().isEmpty());              // a stream event needs no socket
    }

    // Every failure of the stream but a refusal ends on the socket, which
    // connects with the cursor and the credentials and delivers the next push.
    void fallbackToSocket_data()
    {
        // Each row breaks the stream a different way: server error, an HTML page, comments without
        // an event, a response held open with no event, and a connection dropped before headers.
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("500") << FakeReply::text("Erreur interne", 500);
        QTest::newRow("404 page") << FakeReply::text("<html>absent</html>", 404, "text/html");
        QTest::newRow("comments only") << FakeReply::eventStream({": hello", ": still here", ""});
        QTest::newRow("stalled stream") << [] {
            FakeReply r = FakeReply::eventStream({": open"});
            // holdOpen keeps the response open without ever completing an event, so only the
            // client's time bound on the stream can end it.
            r.holdOpen = true;
            return r;
        }();
        QTest::newRow("connection dropped") << [] {
            FakeReply r;
            r.dropBeforeHeaders = true;
            return r;
        }();
    }

    void fallbackToSocket()
    {
        QFETCH(FakeReply, reply);
        backend->on("GET", kStream, reply);
        // The stream's bound is 30 × 40 ms + 300 ms; the socket wait then lasts 1.2 s.
        client->realtimeSecond = 40ms;
        // With wait 30 and 40 ms per second, the stream bound is 30×40 ms + 300 ms = 1.5 s. A
        // stalled stream therefore reaches the socket only after that.
        auto result = start(client->waitForOrdersEvent(u"c-1"_s, 30), this);
        // One listener means the wait has reached the socket and is subscribed. Checking the
        // upgrade before this point would race the fallback.
        QTRY_COMPARE(client->listeners(), 1);
        QCOMPARE(ws->upgrades().size(), 1);
        QCOMPARE(ws->refusedCount(), 0); // credentials in the upgrade headers
        // The query keeps a fixed order: establishment, the three include flags, then the wait's
        // cursor last.
        QCOMPARE(ws->upgrades().first().rawQuery,
                 u"entreprise=7&with_items=1&with_products=1&with_fiscal=1&cursor=c-1"_s);
        QVERIFY(!ws->upgrades().first().target.contains(kToken));
        // The client records the establishment its open socket was made for; identity-change tests
        // expect it to drop back to 0.
        QCOMPARE(client->ordersSocketEntreprise(), 7);

        // The push is sent only after the wait listens, so it settles the wait.
        ws->sendText(uR"({"type":"orders_changed","cursor":"c-2"})"_s);
        QTRY_VERIFY(result->has_value());
        QVERIFY((*result)->ok());
        QCOMPARE((*result)->value->type, u"orders_changed"_s);
        // The whole socket message, its type included, becomes the payload.
        QCOMPARE(compact((*result)->value->payload), uR"({"cursor":"c-2","type":"orders_changed"})"_s);
    }

    void refusalPassedOn_data()
    {
        // A 401 body is trimmed and used as the message. A blank 403 body falls back to a generic
        // message that names the status.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 with text") << 401 << QByteArray("  Session expirée \n") << u"Session expirée"_s;
        QTest::newRow("403 blank") << 403 << QByteArray() << u"Erreur API HTTP 403"_s;
    }

    void refusalPassedOn()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", kStream, FakeReply::text(body, status));
        // A refusal is expected to settle the wait as an error carrying the HTTP status, with no
        // socket upgrade attempted.
        const auto r = await(client->waitForOrdersEvent(QString(), 5));
        QVERIFY(r.error.has_value());
        QCOMPARE(r.error->statusCode, std::optional<int>(status));
        QTEST(r.error->message, "message");
        QVERIFY(ws->upgrades().isEmpty());
    }

    // Only messages with a usable type become events: "connected", typeless,
    // non-JSON and binary messages add nothing; "hello" becomes "snapshot".
    void socketMessageMapping()
    {
        streamFails();
        QSignalSpy spy(client, &QVTMobileApiClient::realtimeEvent);
        // At 1 s per second, a 5-second wait lasts 5 s, long enough for all seven messages below
        // to arrive before its limit.
        client->realtimeSecond = 1s;
        auto result = start(client->waitForOrdersEvent(QString(), 5), this);
        QTRY_COMPARE(client->listeners(), 2); // the spy and the wait

        // Only two of these seven messages should yield events: the " HELLO " message as snapshot,
        // and order_status. The others add nothing.
        ws->sendText(uR"({"type":"connected"})"_s);
        ws->sendText(uR"({"cursor":"x"})"_s);
        ws->sendText(u"not json"_s);
        ws->sendText(u"   "_s);
        ws->sendBinary(R"({"type":"orders_changed"})");
        ws->sendText(uR"({"type":" HELLO ","cursor":"c-5"})"_s);
        ws->sendText(uR"({"type":"order_status","id":4})"_s);

        QTRY_COMPARE(spy.size(), 2);
        // The wait settles with the first event it hears, the snapshot, while the spy also records
        // the later order_status.
        QTRY_VERIFY(result->has_value());
        QCOMPARE((*result)->value->type, u"snapshot"_s);
        QCOMPARE((*result)->value->payload.value(u"cursor"_s).toString(), u"c-5"_s);
        QCOMPARE(spy.at(0).at(0).value<QVTRealtimeEvent>().type, u"snapshot"_s);
        QCOMPARE(spy.at(1).at(0).value<QVTRealtimeEvent>().type, u"order_status"_s);
    }

    // While the socket is open the 6 s timer adds "ping" events, and a wait with
    // nothing to deliver ends with a ping at its own limit.
    void pingEvents()
    {
        streamFails();
        // The stream fails, so the wait runs on the socket and, with nothing pushed, ends at its
        // limit.
        const auto quiet = await(client->waitForOrdersEvent(QString(), 5)); // 100 ms here
        QVERIFY(quiet.ok());
        QCOMPARE(*quiet.value, QVTRealtimeEvent::ping());
        // The socket outlives the wait that opened it.
        QVERIFY(client->ordersSocketOpen());

        // The timer starts with the next connection.
        client->closeOrdersWs();
        // A 30 ms ping period together with an hour-long second means only the ping timer can end
        // the 30-second wait.
        client->ordersPingPeriod = 30ms;
        client->realtimeSecond = 1h;
        QSignalSpy spy(client, &QVTMobileApiClient::realtimeEvent);
        auto result = start(client->waitForOrdersEvent(QString(), 30), this);
        QTRY_VERIFY(result->has_value()); // long before the wait's own limit
        QCOMPARE(*(*result)->value, QVTRealtimeEvent::ping());
        // Pings keep coming while the socket stays open, and every event the spy saw is a ping.
        QTRY_VERIFY(spy.size() >= 3);
        for (const auto &args : spy)
            QCOMPARE(args.at(0).value<QVTRealtimeEvent>(), QVTRealtimeEvent::ping());
    }

    void oneSocketForConcurrentWaits()
    {
        streamFails();
        client->realtimeSecond = 1s;
        // Both waits start before any socket exists, and with a wait of 8 at 1 s each they outlast
        // the test's pushes.
        auto first = start(client->waitForOrdersEvent(u"a"_s, 8), this);
        auto second = start(client->waitForOrdersEvent(u"b"_s, 8), this);
        QTRY_COMPARE(client->listeners(), 2);
        // The two concurrent waits share one upgrade, and the server sees a single client.
        QCOMPARE(ws->upgrades().size(), 1);
        QCOMPARE(ws->clientCount(), 1);

        ws->sendText(uR"({"type":"orders_changed","cursor":"n1"})"_s);
        // One push settles both waits with the same event.
        QTRY_VERIFY(first->has_value() && second->has_value());
        QCOMPARE((*first)->value->payload.value(u"cursor"_s).toString(), u"n1"_s);
        QCOMPARE((*second)->value->payload.value(u"cursor"_s).toString(), u"n1"_s);

        // The next wait reuses the open socket.
        auto third = start(client->waitForOrdersEvent(u"n1"_s, 8), this);
        // The earlier waits have disconnected, so only the third is listening when the next push
        // is sent.
        QTRY_COMPARE(client->listeners(), 1);
        ws->sendText(uR"({"type":"orders_changed","cursor":"n2"})"_s);
        QTRY_VERIFY(third->has_value());
        QCOMPARE((*third)->value->payload.value(u"cursor"_s).toString(), u"n2"_s);
        // Still one upgrade: the third wait used the socket that was already open.
        QCOMPARE(ws->upgrades().size(), 1);
        QCOMPARE(backend->countTo(kStream), 3); // every wait still asks the stream first
    }

    // A wait given an owner ends as soon as the owner goes, whichever step it
    // is in, rather than at its limit; the client and its socket stay.
    void waitEndsWithItsOwner_data()
    {
        // Each row holds the wait in a different step when its owner is deleted: inside the
        // stream, while the socket connects, or on the open socket.
        QTest::addColumn<QString>("step");
        QTest::newRow("stream") << u"stream"_s;
        QTest::newRow("socket connecting") << u"connecting"_s;
        QTest::newRow("socket open") << u"socket"_s;
    }

    void waitEndsWithItsOwner()
    {
        QFETCH(QString, step);
        if (step == u"stream") {
            // The held stream keeps the wait inside the stream step for as long as the test needs.
            FakeReply held = FakeReply::eventStream({": open"});
            held.holdOpen = true;
            backend->on("GET", kStream, held);
        } else {
            streamFails();
        }
        // A silent fake socket never answers the upgrade, so the client's connection stays
        // pending.
        ws->setSilent(step == u"connecting");
        client->connectLimit = 1h;
        client->realtimeSecond = 1h; // nothing ends by itself
        // The owner is a bare QObject, deleted by hand below to end the wait.
        auto *owner = new QObject;
        bool streamEnded = false;
        QObject watch;
        // The flag records when a reply to the stream finishes, which shows the held request ended
        // rather than staying open. watch is declared after streamEnded, so the connection goes
        // before the flag it writes.
        connect(client->httpClient(), &QNetworkAccessManager::finished, &watch,
                [&streamEnded](QNetworkReply *reply) { streamEnded = streamEnded || reply->url().path() == kStream; });
        auto result = start(client->waitForOrdersEvent(QString(), 5, owner), this);
        // Each branch waits until the wait has reached its step before the owner is deleted.
        if (step == u"stream")
            QTRY_COMPARE(backend->countTo(kStream), 1);
        else if (step == u"connecting")
            QTRY_VERIFY(ws->upgrades().size() == 1 && client->ordersSocketPending());
        else
            QTRY_COMPARE(client->listeners(), 1);
        QVERIFY(!result->has_value()); // (its limits are hours away)

        delete owner;
        QTRY_VERIFY(result->has_value());
        QVERIFY((*result)->ok());
        // A wait ended by its owner is expected to settle successfully with a ping, not with an
        // error.
        QCOMPARE(*(*result)->value, QVTRealtimeEvent::ping());
        QVERIFY(streamEnded);
        QCOMPARE(client->listeners(), 0);
        if (step == u"stream")
            QVERIFY(ws->upgrades().isEmpty()); // no fallback for a wait nobody wants
        if (step == u"connecting")
            QVERIFY(client->ordersSocketPending()); // the client's connection goes on
        if (step == u"socket")
            QVERIFY(client->ordersSocketOpen());
    }

    void socketDroppedOnIdentityChange()
    {
        streamFails();
        // The first wait falls back and opens the socket for establishment 7.
        QVERIFY(await(client->waitForOrdersEvent(QString(), 5)).ok());
        QCOMPARE(ws->clientCount(), 1);

        client->setEntreprise(8);
        // Changing the establishment drops the socket at once, while the server notices the close
        // a little later, hence QTRY.
        QVERIFY(!client->ordersSocketOpen());
        QCOMPARE(client->ordersSocketEntreprise(), 0);
        QTRY_COMPARE(ws->clientCount(), 0);

        // The next wait connects again, this time with entreprise=8.
        QVERIFY(await(client->waitForOrdersEvent(QString(), 5)).ok());
        QCOMPARE(ws->upgrades().size(), 2);
        QCOMPARE(ws->upgrades().last().queryValue(u"entreprise"_s), u"8"_s);
        QCOMPARE(client->ordersSocketEntreprise(), 8);

        // Clearing the token drops the socket the same way.
        client->clearToken();
        QVERIFY(!client->ordersSocketOpen());
        QTRY_COMPARE(ws->clientCount(), 0);
    }

    // An identity change while the socket connects drops that connection: its
    // starter fails at once, a joined wait is released, nothing is recorded.
    void pendingConnectionDroppedOnIdentityChange()
    {
        streamFails();
        // The upgrade is never answered and the connect limit is an hour away, so only the
        // identity change can end the connection.
        ws->setSilent(true);
        client->connectLimit = 1h;
        // At 20 ms per second, the joined wait's own limit is 100 ms.
        client->realtimeSecond = 20ms;
        auto starter = start(client->waitForOrdersEvent(QString(), 5), this);
        auto joined = start(client->waitForOrdersEvent(QString(), 5), this);
        // Both waits asked the stream, giving two requests, but only the first started an upgrade;
        // the second joined it.
        QTRY_COMPARE(ws->upgrades().size(), 1);
        QTRY_COMPARE(backend->countTo(kStream), 2);
        QVERIFY(client->ordersSocketPending());

        client->setEntreprise(9);
        // The pending connection is dropped synchronously, inside setEntreprise.
        QVERIFY(!client->ordersSocketPending());
        QTRY_VERIFY(starter->has_value() && joined->has_value());
        // The wait that started the connection fails with 503.
        QVERIFY((*starter)->error.has_value());
        QCOMPARE((*starter)->error->message, u"Canal WebSocket indisponible"_s);
        QCOMPARE((*starter)->error->statusCode, std::optional<int>(503));
        QVERIFY((*joined)->ok()); // released: ends with the ping at its limit
        QVERIFY(!client->ordersSocketOpen());
    }

    void socketEndClosesAndNextWaitReconnects()
    {
        streamFails();
        QVERIFY(await(client->waitForOrdersEvent(QString(), 5)).ok());
        QVERIFY(client->ordersSocketOpen());
        ws->abortAll();
        QTRY_VERIFY(!client->ordersSocketOpen());
        // A server-side abort clears the recorded establishment just as an identity change does.
        QCOMPARE(client->ordersSocketEntreprise(), 0);
        QVERIFY(await(client->waitForOrdersEvent(QString(), 5)).ok());
        // A second upgrade shows the next wait reconnects rather than reusing the closed socket.
        QCOMPARE(ws->upgrades().size(), 2);
        QVERIFY(client->ordersSocketOpen());
    }

    void socketWaitFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("statusCode"); // 0: none
        // Connection problems, refused, unanswered, wrong token or no server, fail with 503. A
        // missing establishment or session fails with no status code.
        QTest::newRow("upgrade refused") << u"refuse"_s << u"Connexion WebSocket impossible."_s << 503;
        QTest::newRow("upgrade unanswered") << u"silent"_s << u"Canal WebSocket hors délai"_s << 503;
        QTest::newRow("wrong token") << u"token"_s << u"Connexion WebSocket impossible."_s << 503;
        QTest::newRow("no server") << u"closed"_s << u"Connexion WebSocket impossible."_s << 503;
        QTest::newRow("no establishment") << u"entreprise"_s << u"Entreprise API absente."_s << 0;
        QTest::newRow("no session") << u"session"_s << u"Session API absente."_s << 0;
    }

    void socketWaitFailures()
    {
        QFETCH(QString, setup);
        streamFails();
        // 200 ms bounds the unanswered upgrade, so the silent row fails quickly with the time-out
        // message.
        client->connectLimit = 200ms;
        if (setup == u"refuse")
            ws->setRefuseStatus(503);
        else if (setup == u"silent")
            ws->setSilent(true);
        else if (setup == u"token")
            ws->setExpectedToken(u"another"_s);
        else if (setup == u"entreprise")
            client->setEntreprise(0);
        else if (setup == u"session")
            client->clearToken();

        QVTMobileApiClient *target = client;
        // The closed row needs a client that points at a dead port, so it builds its own client,
        // owned here instead of by the backend.
        std::unique_ptr<QVTMobileApiClient> orphan;
        if (setup == u"closed") {
            // A port nobody listens on any more: the stream and the socket both fail.
            FakeBackend gone;
            QVERIFY(gone.listen());
            // The base URL is kept, and gone is destroyed at the end of this block, so nothing
            // listens on that port any more.
            const QString base = gone.baseUrl();
            gone.dropConnections();
            orphan = std::make_unique<QVTMobileApiClient>(base);
            orphan->restoreToken(kToken);
            orphan->setEntreprise(7);
            orphan->realtimeSecond = 20ms;
            target = orphan.get();
        }
        const auto r = await(target->waitForOrdersEvent(QString(), 5));
        QVERIFY(r.error.has_value());
        QTEST(r.error->message, "message");
        QFETCH(int, statusCode);
        // A 0 in the row means no status code is expected.
        QCOMPARE(r.error->statusCode, statusCode ? std::optional<int>(statusCode) : std::nullopt);
        // After any failure nothing is left open or pending.
        QVERIFY(!target->ordersSocketOpen());
        QVERIFY(!target->ordersSocketPending());
    }

    void establishmentWatch()
    {
        // The watch is parented to the test object. The socket only connects once start() is
        // called, as the next checks show.
        QVTEstablishmentWatch *watch = client->watchEstablishmentChanges(12, this);
        // 400 ms of silence ends the watch.
        watch->silenceLimit = 400ms;
        QSignalSpy changed(watch, &QVTEstablishmentWatch::changed);
        QSignalSpy failed(watch, &QVTEstablishmentWatch::failed);
        QSignalSpy finished(watch, &QVTEstablishmentWatch::finished);
        QCOMPARE(ws->upgrades().size(), 0); // nothing before start()
        watch->start();
        QTRY_COMPARE(ws->clientCount(), 1);
        QCOMPARE(ws->refusedCount(), 0);
        // Unlike the orders socket, the query has no with_items and no cursor.
        QCOMPARE(ws->upgrades().first().rawQuery, u"entreprise=12&with_products=1&with_fiscal=1"_s);
        QTRY_VERIFY(watch->isActive());

        // Only the exact "connected" message and the last orders_changed message signal. Upper
        // case, plain text, binary and ping do not, which gives two changed signals.
        ws->sendText(uR"({"type":"connected"})"_s);
        ws->sendText(uR"({"type":"ORDERS_CHANGED"})"_s);
        ws->sendText(u"orders_changed"_s);
        ws->sendBinary(R"({"type":"orders_changed"})");
        ws->sendText(uR"({"type":"ping"})"_s);
        ws->sendText(uR"({"type":"orders_changed"})"_s);
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(finished.isEmpty());
        QVERIFY(!client->ordersSocketOpen()); // independent of the orders socket

        // Silence past the limit ends the stream with a time-out and closes the socket.
        QTRY_COMPARE(finished.size(), 1);
        // A time-out is reported both as failed and as finished.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"Canal WebSocket hors délai"_s);
        QTRY_COMPARE(ws->clientCount(), 0);
        // No further change was signalled after the time-out.
        QCOMPARE(changed.size(), 2);
    }

    void establishmentWatchEnds()
    {
        // The server's end: finished without failure.
        QVTEstablishmentWatch *watch = client->watchEstablishmentChanges(12, this);
        QSignalSpy failed(watch, &QVTEstablishmentWatch::failed);
        QSignalSpy finished(watch, &QVTEstablishmentWatch::finished);
        watch->start();
        QTRY_COMPARE(ws->clientCount(), 1);
        QTRY_VERIFY(watch->isActive());
        // A close from the server finishes the watch without a failure.
        ws->closeAll();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(failed.isEmpty());

        // Cancelling closes the socket without a signal.
        QVTEstablishmentWatch *other = client->watchEstablishmentChanges(13, this);
        QSignalSpy otherFinished(other, &QVTEstablishmentWatch::finished);
        other->start();
        QTRY_COMPARE(ws->clientCount(), 1);
        // cancel closes the socket, and the spy confirms finished is never emitted.
        other->cancel();
        QTRY_COMPARE(ws->clientCount(), 0);
        QVERIFY(otherFinished.isEmpty());

        // A refused connection is the stream's failure.
        ws->setRefuseStatus(401);
        // The refusal status set on ws stays for the rest of this test only, since init builds a
        // new ws for each test.
        QVTEstablishmentWatch *refused = client->watchEstablishmentChanges(14, this);
        QSignalSpy refusedFailed(refused, &QVTEstablishmentWatch::failed);
        refused->start();
        QTRY_COMPARE(refusedFailed.size(), 1);
        QCOMPARE(refusedFailed.first().first().toString(), u"Connexion WebSocket impossible."_s);
        // A refused watch ends inactive.
        QVERIFY(!refused->isActive());
    }
};

// A core application without a GUI is enough: the tests need only an event loop for sockets,
// timers and coroutines.
QTEST_GUILESS_MAIN(TestRealtimeChannel)
#include "tst_realtime_channel.moc"
