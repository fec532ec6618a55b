// The public call screen's transport against a loopback backend and orders
// socket: socket messages, the reconnection schedule, board reads with their
// generation and polling, the download limits, the warm-ups, and the sound
// gate with its hold.

#include "callscreens/public_call_records.h"
#include "callscreens/public_call_screen_state.h"
#include "client/wait_latch.h"
#include "fake_backend.h"
#include "platform/host_channel_recorder.h"
#include "test_support.h"

#include <QTimer>
#include <QWebSocket>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

QByteArray qvtTestWav(quint32 byteRate, quint32 dataSize, qsizetype actualData);

namespace {

// Thirty-two lowercase hex characters, the key that every transport address carries.
const QString transportKey = u"fedcba9876543210fedcba9876543210"_s;

// Returns 64 copies of one character. Lowercase cursors of this form are taken, and upper-case
// ones are ignored.
QString transportCursor(char digit)
{
    return QString(64, QLatin1Char(digit));
}

// Each ready entry uses its key as its reference. Each prepa entry also gets a warmup address on
// the board for its id.
QJsonObject transportBoard(const QStringList &ready, const QStringList &prepa = {})
{
    QJsonArray r;
    for (const QString &key : ready)
        r.append(QJsonObject{{u"key"_s, key}, {u"reference"_s, key}});
    QJsonArray p;
    for (const QString &key : prepa)
        p.append(QJsonObject{{u"key"_s, key},
                             {u"reference"_s, key},
                             {u"warmup"_s, QString(u"/ecran-appel?ecran="_s + transportKey + u"&format=warmup&id="_s + key)}});
    return QJsonObject{{u"ok"_s, true}, {u"prepa"_s, p}, {u"ready"_s, r}};
}

} // namespace

// Runs PublicCallScreenPageState against a FakeBackend that serves the board, plus a
// FakeWebSocketChannel on /ws/orders.
class TestPublicCallTransport : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    FakeWebSocketChannel *m_channel = nullptr;
    PublicCallScreenPageState *m_state = nullptr;
    QVTRecordingHostChannels *m_host = nullptr;
    // The board served by default. When m_useBoardReply is set, m_boardReply is sent instead. Both
    // are read at request time.
    QJsonObject m_board;
    FakeReply m_boardReply;
    bool m_useBoardReply = false;

    // Counts only the GETs on /ecran-appel with format=json, that is, board reads.
    int boardReads() const
    {
        int n = 0;
        for (const FakeRequest &r : m_server->requestsTo(u"/ecran-appel"_s))
            n += r.queryValue(u"format"_s) == u"json" ? 1 : 0;
        return n;
    }

    // Built on the fake server's base, so the board and socket addresses point at the loopback
    // server.
    QVTPublicCallScreen screen() const
    {
        return QVTPublicCallScreen::fromResponse(
            m_server->baseUrl(),
            QJsonObject{{u"restaurant"_s, u"Test"_s},
                        {u"board_url"_s, QString(u"/ecran-appel?ecran="_s + transportKey + u"&format=json"_s)},
                        {u"websocket_url"_s, QString(u"/ws/orders?start_sql="_s + transportKey + u"&end_sql=call-screen"_s)}});
    }

    void shorten(PublicCallScreenPageState &state)
    {
        // Timers that must not fire during a test wait an hour.
        state.reconnectUnit = 1h;
        state.pollDelay = 1h;
        state.failedPollDelay = 2h;
        state.warmupRetryDelay = 3h;
        state.connectLimit = 5s;
        state.boardTimeout = 5s;
        state.slowTimeout = 5s;
    }

    // Builds a socket message with a cursor and a board as its signal, in compact JSON.
    QString pushed(const QString &cursor, const QJsonObject &board)
    {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{u"cursor"_s, cursor}, {u"signal"_s, board}}).toJson(QJsonDocument::Compact));
    }

private Q_SLOTS:
    // Gives each test a fresh fake server and socket channel and an empty board, then builds the
    // state from screen() with its timers lengthened.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_channel = new FakeWebSocketChannel(*m_server, u"/ws/orders"_s, this);
        m_board = transportBoard({});
        m_useBoardReply = false;
        // Requests for other formats on the board path get an empty 404.
        m_server->on("GET", u"/ecran-appel"_s, [this](const FakeRequest &r) {
            if (r.queryValue(u"format"_s) == u"json")
                return m_useBoardReply ? m_boardReply : FakeReply::json(m_board);
            return FakeReply::empty(404);
        });
        m_host = new QVTRecordingHostChannels;
        m_state = new PublicCallScreenPageState(screen());
        shorten(*m_state);
    }

    // The state goes first, before the channels and server it uses.
    void cleanup()
    {
        delete m_state;
        delete m_host;
        delete m_channel;
        delete m_server;
    }

    void socketMessages_data()
    {
        QTest::addColumn<QString>("held");    // the cursor held before the message
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("reads");       // board reads it starts
        QTest::addColumn<QString>("cursor");  // the cursor afterwards
        const QString a = transportCursor('a');
        const QString b = transportCursor('b');
        // A message carrying the cursor already held is ignored, board and all.
        QTest::newRow("same cursor, any signal") << a << pushed(a, transportBoard({u"X"_s})) << 0 << a;
        // A new cursor without a board is taken, and the board is read instead.
        QTest::newRow("new cursor, no signal") << a << u"{\"cursor\":\"%1\"}"_s.arg(b) << 1 << b;
        // The signal's ok is the number 1, not true, so its board is not applied. The cursor is
        // taken and one read is made.
        QTest::newRow("new cursor, signal not ok") << a << u"{\"cursor\":\"%1\",\"signal\":{\"ok\":1}}"_s.arg(b) << 1
                                                   << b;
        // "unavailable" clears the held cursor and starts a read.
        QTest::newRow("unavailable while held") << a << u"{\"cursor\":\"unavailable\"}"_s << 1 << QString();
        // With no cursor held, "unavailable" changes nothing.
        QTest::newRow("unavailable, none held") << QString() << u"{\"cursor\":\"unavailable\"}"_s << 0 << QString();
        // An upper-case cursor is ignored, like one already held.
        QTest::newRow("upper-case cursor") << a << u"{\"cursor\":\"%1\"}"_s.arg(b.toUpper()) << 0 << a;
        QTest::newRow("not an object") << a << u"[1,2]"_s << 0 << a;
        // Text that is not JSON drops the cursor and falls back to a read.
        QTest::newRow("not JSON") << a << u"{cursor"_s << 1 << QString();
    }

    void socketMessages()
    {
        QFETCH(QString, held);
        QFETCH(QString, message);
        QFETCH(int, reads);
        QFETCH(QString, cursor);
        // The held cursor is set directly, so no socket is needed.
        m_state->cursor = held;
        m_state->receive(message);
        QCOMPARE(m_state->cursor, cursor);
        // Waits for the expected reads and for refreshing to end, then counts again, so that a
        // late extra read would fail the check.
        if (reads > 0)
            QTRY_COMPARE(boardReads(), reads);
        QTRY_VERIFY(!m_state->refreshing);
        QCOMPARE(boardReads(), reads);
        // None of the rows applies a board: the only row with a ready entry repeats the held
        // cursor.
        QVERIFY(m_state->board.ready.isEmpty());
    }

    // Checks that a board pushed over the socket wins over a read already in flight.
    void socketBoardDropsTheReadInFlight()
    {
        m_board = transportBoard({u"HTTP"_s});
        // The read is delayed 300 ms so the socket board arrives while it is pending.
        m_boardReply = FakeReply::json(m_board).withDelay(300);
        m_useBoardReply = true;
        m_state->refresh();
        QVERIFY(m_state->refreshing);
        m_state->receive(pushed(transportCursor('c'), transportBoard({u"WS"_s})));
        QCOMPARE(m_state->board.ready.first().key, u"WS"_s);
        // Applying the pushed board raises the generation to 1. The HTTP reply from generation 0
        // is therefore discarded when it lands, and WS stays.
        QCOMPARE(m_state->boardGeneration, 1);
        QTRY_VERIFY(!m_state->refreshing);
        QCOMPARE(boardReads(), 1);
        QCOMPARE(m_state->board.ready.first().key, u"WS"_s);
        QVERIFY(!m_state->pollTimer->isActive()); // a cursor is held: no polling
    }

    // Checks that polling runs while no cursor is held, slows after a failed read, and stops once
    // the socket delivers a cursor.
    void readsPollUntilTheSocketDelivers()
    {
        m_state->refresh();
        QTRY_VERIFY(!m_state->refreshing);
        // No cursor is held, so a successful read arms polling at pollDelay.
        QVERIFY(m_state->pollTimer->isActive());
        QCOMPARE(m_state->pollTimer->intervalAsDuration(), m_state->pollDelay);
        QVERIFY(!m_state->connectionLost);

        m_boardReply = FakeReply::json(QJsonObject{{u"ok"_s, false}});
        m_useBoardReply = true;
        m_state->refresh();
        QTRY_VERIFY(!m_state->refreshing);
        // A read with ok false marks the connection lost and polls at failedPollDelay.
        QVERIFY(m_state->connectionLost);
        QCOMPARE(m_state->pollTimer->intervalAsDuration(), m_state->failedPollDelay);

        m_useBoardReply = false;
        m_state->receive(u"{\"cursor\":\"%1\"}"_s.arg(transportCursor('d')));
        QTRY_VERIFY(!m_state->refreshing);
        QVERIFY(!m_state->connectionLost);
        QVERIFY(!m_state->pollTimer->isActive());
        // Three reads in all: the two refreshes and the one started by the cursor message.
        QCOMPARE(boardReads(), 3);
    }

    // Checks that several reads asked for during one read collapse into a single read after it.
    void aReadAskedDuringAReadRunsOnceAfter()
    {
        m_boardReply = FakeReply::json(m_board).withDelay(200);
        m_useBoardReply = true;
        m_state->refresh();
        // Both calls made while the delayed read runs collapse into one pending read, so exactly
        // two reads are made.
        m_state->refresh();
        m_state->refresh();
        QVERIFY(m_state->refreshPending);
        QTRY_COMPARE(boardReads(), 2);
        QTRY_VERIFY(!m_state->refreshing);
        QCOMPARE(boardReads(), 2);
    }

    // Checks the reconnection waits, that a stale attempt is ignored, and that a cursor message
    // resets the wait.
    void reconnectionSchedule()
    {
        QList<int> waits;
        for (int i = 0; i < 6; ++i) {
            // Passing the current attempt number counts as a real drop. Each wait is measured in
            // reconnectUnit.
            m_state->disconnectSocket(m_state->socketAttempt);
            waits.append(int(m_state->reconnectTimer->intervalAsDuration() / m_state->reconnectUnit));
        }
        // The wait doubles from 1 and is capped at 15: 8 doubled would be 16, which becomes 15.
        QCOMPARE(waits, (QList<int>{1, 2, 4, 8, 15, 15}));
        QVERIFY(m_state->reconnectTimer->isActive());
        // A stale attempt changes nothing.
        m_state->disconnectSocket(m_state->socketAttempt - 1);
        // reconnectSeconds holds the next wait, still 15, because the stale attempt was ignored.
        QCOMPARE(m_state->reconnectSeconds, 15);
        m_state->receive(u"{\"cursor\":\"%1\"}"_s.arg(transportCursor('e')));
        // Any accepted cursor message resets the next wait to 1.
        QCOMPARE(m_state->reconnectSeconds, 1);
    }

    // Checks the socket upgrade's query and headers, a pushed board, and what a dropped connection
    // does.
    void socketPushesBoardsWithoutHeaders()
    {
        m_state->connectSocket();
        QTRY_COMPARE(m_channel->clientCount(), 1);
        QTRY_VERIFY(m_state->socket);
        const FakeRequest &upgrade = m_channel->upgrades().first();
        // The upgrade carries the key only as start_sql, with no authorization, token or cookie
        // header.
        QVERIFY(!upgrade.hasHeader("authorization"));
        QVERIFY(!upgrade.hasHeader("x-mobile-token"));
        QVERIFY(!upgrade.hasHeader("cookie"));
        QCOMPARE(upgrade.queryValue(u"start_sql"_s), transportKey);
        m_channel->sendText(pushed(transportCursor('f'), transportBoard({u"R1"_s})));
        QTRY_COMPARE(m_state->board.ready.size(), 1);
        QCOMPARE(m_state->cursor, transportCursor('f'));

        // A dropped connection: closed, a board read at once, a reconnection due.
        const int attempt = m_state->socketAttempt;
        // Aborting from the server side closes the socket. The attempt number rises, a
        // reconnection is armed, the cursor is cleared and one board read starts.
        m_channel->abortAll();
        QTRY_VERIFY(!m_state->socket);
        QVERIFY(m_state->socketAttempt > attempt);
        QVERIFY(m_state->reconnectTimer->isActive());
        QVERIFY(m_state->cursor.isEmpty());
        QTRY_COMPARE(boardReads(), 1);
    }

    // Checks that an upgrade the server never answers is given up after connectLimit and a
    // reconnection is armed.
    void silentUpgradeHitsTheConnectLimit()
    {
        // The silent channel never finishes the upgrade, so only the 50 ms connect limit ends the
        // attempt.
        m_channel->setSilent(true);
        m_state->connectLimit = 50ms;
        m_state->connectSocket();
        QTRY_VERIFY(m_state->reconnectTimer->isActive());
        QVERIFY(!m_state->socket);
        // After one failure the first wait of 1 has been used, and the next is already doubled to
        // 2.
        QCOMPARE(m_state->reconnectSeconds, 2);
    }

    // Each kind is a different reply for /file. An empty failure means the body must come back
    // whole.
    void downloadLimits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure"); // empty: the body comes back
        QTest::newRow("at the cap") << 0 << QString();
        QTest::newRow("one byte over") << 1 << u"Call screen response too large"_s;
        QTest::newRow("chunks over the cap") << 2 << u"Call screen response too large"_s;
        QTest::newRow("server error") << 3 << u"Call screen request failed"_s;
        QTest::newRow("redirect") << 4 << u"Call screen request failed"_s;
        QTest::newRow("stalled chunk") << 5 << u"Call screen request failed"_s;
    }

    void downloadLimits()
    {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        // 64 bytes is the most a download may return.
        const qint64 cap = 64;
        FakeReply reply;
        switch (kind) {
        // Exactly 64 bytes is accepted. 65 bytes fails as too large.
        case 0: reply = FakeReply::text(QByteArray(64, 'x')); break;
        case 1: reply = FakeReply::text(QByteArray(65, 'x')); break;
        case 2:
            reply.streamed = true;
            // 40 + 40 = 80 streamed bytes pass the 64 cap partway, so the download fails as too
            // large.
            reply.chunks = {{0, QByteArray(40, 'x')}, {0, QByteArray(40, 'y')}};
            break;
        case 3: reply = FakeReply::text("oops", 500); break;
        // The redirect is not followed: /moved is never requested and the download fails.
        case 4: reply = FakeReply::empty(301).withHeader("Location", "/moved"); break;
        default:
            reply.streamed = true;
            // The second chunk is held back past the 200 ms timeout, so the download fails as a
            // request failure.
            reply.chunks = {{0, "ab"}, {5000, "cd"}};
            break;
        }
        m_server->on("GET", u"/file"_s, reply);
        m_server->on("GET", u"/moved"_s, FakeReply::text("moved"));
        // The download gets a 200 ms timeout and the 64-byte cap.
        const auto got = await(m_state->download(QUrl(m_server->origin() + u"/file"_s), "GET", 200ms, cap));
        if (failure.isEmpty()) {
            QVERIFY(got.ok());
            QCOMPARE(got.value->size(), cap);
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, failure);
        }
        QCOMPARE(m_server->countTo(u"/moved"_s), 0);
        const FakeRequest request = m_server->requestsTo(u"/file"_s).first();
        // Downloads send no authorization or cookie headers, whatever the reply.
        QVERIFY(!request.hasHeader("authorization"));
        QVERIFY(!request.hasHeader("cookie"));
    }

    // Checks the order of warm-up requests, what happens when one is not accepted, and how a new
    // board changes the warmed set.
    void warmups()
    {
        QStringList asked;
        // Each warm-up is a POST on the board path with the order's id. Only B answers with a body
        // instead of an empty 204.
        m_server->on("POST", u"/ecran-appel"_s, [&asked](const FakeRequest &r) {
            const QString id = r.queryValue(u"id"_s);
            asked.append(id);
            return id == u"B"_s ? FakeReply::text("busy") : FakeReply::empty(204);
        });
        // From the last order of the preparation list to the first.
        m_state->applyBoard(PublicCallBoard::fromJson(transportBoard({}, {u"A"_s, u"B"_s, u"C"_s}), m_state->screen()));
        // B is not counted as warmed, so the walk stops before A and a retry is armed at
        // warmupRetryDelay. Only C is warmed.
        QTRY_COMPARE(asked, (QStringList{u"C"_s, u"B"_s}));
        QTRY_VERIFY(m_state->warmupTimer->isActive());
        QCOMPARE(m_state->warmupTimer->intervalAsDuration(), m_state->warmupRetryDelay);
        QCOMPARE(m_state->warmed.size(), 1);
        QVERIFY(!m_state->warming);

        // The retry goes to the same order; a board without C forgets it.
        m_state->applyBoard(PublicCallBoard::fromJson(transportBoard({}, {u"A"_s}), m_state->screen()));
        // The new board makes a third request, for A. C is no longer on the board, so it is
        // forgotten and only A stays warmed.
        QTRY_COMPARE(asked.size(), 3);
        QCOMPARE(asked.last(), u"A"_s);
        QTRY_COMPARE(m_state->warmed.size(), 1);
        QVERIFY(m_state->warmed.begin()->toString().endsWith(u"id=A"_s));
    }

    void soundGate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("played");
        // 4 bytes at 1000000 bytes per second is a 4 µs hold, so the test does not wait.
        QTest::newRow("valid") << qvtTestWav(1000000, 4, 4) << true;
        QTest::newRow("44 bytes") << qvtTestWav(8000, 0, 0) << false;
        QTest::newRow("byte rate 0") << qvtTestWav(0, 4, 4) << false;
        // The header declares 5 bytes of sound but only 4 are present.
        QTest::newRow("data too long") << qvtTestWav(8000, 5, 4) << false;
    }

    void soundGate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, played);
        // This stop latch is never triggered, so only the sound's length ends the wait.
        auto stop = std::make_shared<QVTLatch>();
        const auto done = await(m_state->playWav(bytes, stop));
        QVERIFY(done.ok());
        // A sound the gate refuses is never sent to the host, yet playWav still completes ok.
        QCOMPARE(m_host->calls.size(), played ? 1 : 0);
        if (played) {
            QCOMPARE(m_host->calls.first().method, u"playPublicCallSound"_s);
            // The host receives the whole file, header included, unchanged.
            QCOMPARE(m_host->calls.first().arguments.toByteArray(), bytes);
        }
    }

    // Checks that playback holds until cancelled, tells the host to stop exactly once, and ends by
    // itself with a shortened hold.
    void soundHoldsUntilStopped()
    {
        // Two seconds of sound: the wait ends on the stop signal, not before.
        const QByteArray twoSeconds = qvtTestWav(8000, 16000, 16000);
        auto stop = std::make_shared<QVTLatch>();
        // Set as the current playback so that cancelPlayback triggers this latch.
        m_state->playback = stop;
        bool finished = false;
        // The coroutine takes its inputs as parameters rather than captures, so they live in its
        // own frame while it is suspended.
        auto play = [](PublicCallScreenPageState *state, QByteArray bytes, std::shared_ptr<QVTLatch> stop,
                       bool *finished) -> QCoro::Task<> {
            auto pending = state->playWav(std::move(bytes), std::move(stop));
            co_await std::move(pending);
            *finished = true;
        };
        QCoro::Task<> running = play(m_state, twoSeconds, stop, &finished);
        // One pass of the event loop is far short of two seconds, so the wait must still be
        // pending.
        QCoreApplication::processEvents();
        QVERIFY(!finished);
        m_state->cancelPlayback();
        QTRY_VERIFY(finished);
        // The host is told to play and then told to stop, on the quorvante/audio channel.
        QCOMPARE(m_host->methods(u"quorvante/audio"_s),
                 (QStringList{u"playPublicCallSound"_s, u"stopPublicCallSound"_s}));
        // Given once: a second cancel says nothing to the host.
        m_state->cancelPlayback();
        QCOMPARE(m_host->calls.size(), 2);

        // With a shorter hold the wait ends by itself.
        m_state->soundHoldScale = 0.001;
        QVERIFY(await(m_state->playWav(twoSeconds, std::make_shared<QVTLatch>())).ok());
    }

    // Checks that the host refusing to play does not make playWav fail.
    void hostRefusalIsIgnored()
    {
        m_host->setReply(u"quorvante/audio"_s, u"playPublicCallSound"_s,
                         QVTChannelReply::error(u"audio_playback_failed"_s, QString()));
        // At 8 bytes per second the 16000 bytes would hold for 2000 s. The wait still finishes, so
        // the refusal ends it without the hold.
        QVERIFY(await(m_state->playWav(qvtTestWav(8, 16000, 16000), std::make_shared<QVTLatch>())).ok());
    }
};

QTEST_MAIN(TestPublicCallTransport)
#include "tst_public_call_transport.moc"
