// The public call screen's records and its opening: the rules of the opening
// reply and of every board address, the board reader, the WAV gate, and the
// opening request against a loopback backend.

#include "callscreens/mobile_api_client_public_call.h"
#include "callscreens/public_call_records.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

#include <QFile>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

// Thirty-two lowercase hex characters. This is the screen key that the default board and socket
// addresses carry. The refused rows derive their upper-case, 31-character and mismatched keys from
// it.
const QString protoKey = u"0123456789abcdef0123456789abcdef"_s;

// Builds an opening reply with ok set to true. A caller can pass an empty board string to test a
// reply whose board is missing.
QJsonObject protoReply(const QString &board, const QString &socket, const QString &restaurant = u"Chez Nous"_s)
{
    return QJsonObject{{u"ok"_s, true}, {u"restaurant"_s, restaurant}, {u"board_url"_s, board},
                       {u"websocket_url"_s, socket}};
}

// Returns a relative board address with the key as `ecran` and format=json. Of the rows in
// openingReply_data, only the one using this default form together with protoSocket() is accepted.
QString protoBoard(const QString &key = protoKey)
{
    return u"/ecran-appel?ecran="_s + key + u"&format=json"_s;
}

// Returns a relative socket address. Its start_sql must equal the board's key and its end_sql must
// be call-screen; the openingReply rows refuse any other form.
QString protoSocket(const QString &key = protoKey)
{
    return u"/ws/orders?start_sql="_s + key + u"&end_sql=call-screen"_s;
}

// Returns a screen accepted from the valid pair against an https base. Tests that need a screen to
// work with, rather than to probe the opening, use it.
QVTPublicCallScreen protoScreen()
{
    return QVTPublicCallScreen::fromResponse(u"https://api.example.test/admin/mobile_api"_s,
                                             protoReply(protoBoard(), protoSocket()));
}

} // namespace

// A canonical WAV header over `data` bytes of sound at a byte rate.
QByteArray qvtTestWav(quint32 byteRate, quint32 dataSize, qsizetype actualData)
{
    // 44 zero bytes make up the header. Only the four tags, the byte rate and the data size are
    // written, so the RIFF size and the other format fields stay zero.
    QByteArray wav(44, '\0');
    wav.replace(0, 4, "RIFF");
    wav.replace(8, 4, "WAVE");
    wav.replace(12, 4, "fmt ");
    wav.replace(36, 4, "data");
    // The byte rate sits at offset 28, little-endian, as in the canonical WAV layout.
    qToLittleEndian<quint32>(byteRate, wav.data() + 28);
    // The declared data size at offset 40 is written apart from actualData. This lets a row claim
    // more sound than the file holds, such as 11 declared bytes over 10 present.
    qToLittleEndian<quint32>(dataSize, wav.data() + 40);
    wav.append(QByteArray(actualData, '\x01'));
    return wav;
}

// Covers parsing of the opening reply, board address checks, board JSON reading, the WAV length
// gate and the open request against FakeBackend.
class TestPublicCallProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a board and a socket address with whether fromResponse accepts them. Every
    // row except the relative pair in its default form must be refused.
    void openingReply_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("socket");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("relative pair") << protoBoard() << protoSocket() << true;
        QTest::newRow("absolute board") << u"https://api.example.test"_s + protoBoard() << protoSocket() << false;
        // A scheme-less address beginning with "//" names another host, so it is refused like a
        // fully absolute one.
        QTest::newRow("board without scheme but host") << u"//evil.test"_s + protoBoard() << protoSocket() << false;
        QTest::newRow("absolute socket") << protoBoard() << u"wss://api.example.test"_s + protoSocket() << false;
        QTest::newRow("upper-case key") << protoBoard(u"0123456789ABCDEF0123456789abcdef"_s)
                                        << protoSocket(u"0123456789ABCDEF0123456789abcdef"_s) << false;
        QTest::newRow("31-char key") << protoBoard(protoKey.left(31)) << protoSocket(protoKey.left(31)) << false;
        // Only the socket's key changes here, in its first character, while the board keeps
        // protoKey. The two keys must match.
        QTest::newRow("start_sql mismatch") << protoBoard() << protoSocket(u"f"_s + protoKey.mid(1)) << false;
        QTest::newRow("end_sql wrong") << protoBoard() << u"/ws/orders?start_sql="_s + protoKey + u"&end_sql=x"_s
                                       << false;
        QTest::newRow("board path wrong") << u"/ecran?ecran="_s + protoKey + u"&format=json"_s << protoSocket()
                                          << false;
        QTest::newRow("board format wrong") << u"/ecran-appel?ecran="_s + protoKey + u"&format=html"_s
                                            << protoSocket() << false;
        QTest::newRow("socket path wrong") << protoBoard() << u"/ws/other?start_sql="_s + protoKey
                                                                  + u"&end_sql=call-screen"_s
                                           << false;
        // The empty QString() stands for a reply with no usable board address.
        QTest::newRow("missing board") << QString() << protoSocket() << false;
    }

    // An accepted row must yield the board resolved on the base's origin and the key read back
    // from it. A refused row must throw QVTApiException. If a row is judged the wrong way, the
    // QVERIFY in the branch taken fails.
    void openingReply()
    {
        QFETCH(QString, board);
        QFETCH(QString, socket);
        QFETCH(bool, accepted);
        try {
            const QVTPublicCallScreen screen =
                QVTPublicCallScreen::fromResponse(u"https://api.example.test/admin/mobile_api"_s,
                                                  protoReply(board, socket));
            QVERIFY(accepted);
            // The base's /admin/mobile_api path is not kept: the relative board resolves against
            // the scheme and host only.
            QCOMPARE(screen.board_url.toString(),
                     u"https://api.example.test/ecran-appel?ecran="_s + protoKey + u"&format=json"_s);
            QCOMPARE(screen.screenKey(), protoKey);
        } catch (const QVTApiException &e) {
            QVERIFY(!accepted);
            // Every refusal carries this same message, whichever rule failed.
            QCOMPARE(e.message, u"Écran d’appel indisponible."_s);
        }
    }

    // The socket's scheme is derived from the base: https gives wss and http gives ws.
    void socketSchemeFollowsTheBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("https") << u"https://api.example.test/admin/mobile_api"_s << u"wss"_s;
        QTest::newRow("http") << u"http://127.0.0.1:8080/admin/mobile_api"_s << u"ws"_s;
    }

    void socketSchemeFollowsTheBase()
    {
        QFETCH(QString, base);
        QFETCH(QString, scheme);
        const QVTPublicCallScreen screen =
            QVTPublicCallScreen::fromResponse(base, protoReply(protoBoard(), protoSocket(), u"   "_s));
        QCOMPARE(screen.websocket_url.scheme(), scheme);
        // The host is taken from the base. The socket path stays /ws/orders whatever the base's
        // own path is.
        QCOMPARE(screen.websocket_url.host(), QUrl(base).host());
        QCOMPARE(screen.websocket_url.path(), u"/ws/orders"_s);
        QCOMPARE(screen.restaurant, u"Restaurant"_s);
    }

    // A value becomes an address only if it is relative text on the board's path, with the same
    // key and the requested format. Otherwise resource gives nothing, and the expected string is
    // empty.
    void resourceStaysOnTheBoard_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        const QString logo = u"/ecran-appel?ecran="_s + protoKey + u"&format=logo"_s;
        QTest::newRow("logo") << QJsonValue(logo) << u"logo"_s << u"https://api.example.test"_s + logo;
        // The first 31 characters of protoKey plus "0" keep the key's length at 32 and change only
        // its last character, so only the key differs.
        QTest::newRow("other key") << QJsonValue(u"/ecran-appel?ecran="_s + protoKey.left(31) + u"0&format=logo"_s)
                                   << u"logo"_s << QString();
        QTest::newRow("other path") << QJsonValue(u"/logo.png?ecran="_s + protoKey + u"&format=logo"_s) << u"logo"_s
                                    << QString();
        QTest::newRow("absolute") << QJsonValue(u"https://cdn.test"_s + logo) << u"logo"_s << QString();
        // A valid logo address requested as audio is refused: the format in the address must match
        // the one asked for.
        QTest::newRow("format differs") << QJsonValue(logo) << u"audio"_s << QString();
        // A JSON number is not text, so no address can be read from it.
        QTest::newRow("not text") << QJsonValue(12) << u"logo"_s << QString();
    }

    void resourceStaysOnTheBoard()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // An empty optional is compared as an empty string, so it matches the rows whose expected
        // value is empty.
        const std::optional<QUrl> url = protoScreen().resource(value, format);
        QCOMPARE(url ? url->toString() : QString(), expected);
    }

    // Checks which prepa entries, categories, theme colours and resource addresses
    // PublicCallBoard::fromJson keeps and which it drops.
    void boardReader()
    {
        const QVTPublicCallScreen screen = protoScreen();
        const QString audio = u"/ecran-appel?ecran="_s + protoKey + u"&format=audio&id=4"_s;
        // Of the five prepa entries, the blank key, the entry without a key and the bare string
        // are dropped. The numeric key 7 is kept as "7", which leaves the two entries checked
        // below.
        const QJsonObject map = qvtQuotedJson(R"({
            'ok': true,
            'prepa': [{'key': 'a', 'reference': '12'}, {'key': '  '}, {'reference': '13'}, 'x',
                      {'key': 7, 'reference': '14', 'platform': 'Sur place', 'category': 'sp'}],
            'ready': {'key': 'b'},
            'display_categories': ['sp', 3, 'ae'],
            'theme': {'primary': '#ff6f0A', 'secondary': '#12345', 'background': 'rgb(1,2,3)', 'background-text': 5}
        })");
        // Copies the map and adds an audio and a warmup address to the first prepa entry, to see
        // which resources the reader keeps.
        QJsonObject withAudio = map;
        QJsonArray prepa = map.value(u"prepa"_s).toArray();
        QJsonObject first = prepa.at(0).toObject();
        first.insert(u"audio"_s, audio);
        // This warmup path is neither the board path nor on the board's key, so the reader must
        // drop it.
        first.insert(u"warmup"_s, u"/elsewhere?format=warmup"_s);
        prepa.replace(0, first);
        withAudio.insert(u"prepa"_s, prepa);
        const PublicCallBoard board = PublicCallBoard::fromJson(withAudio, screen);
        QCOMPARE(board.prepa.size(), 2);
        QCOMPARE(board.prepa.at(0).key, u"a"_s);
        QCOMPARE(board.prepa.at(0).audio->toString(), u"https://api.example.test"_s + audio);
        QVERIFY(!board.prepa.at(0).warmup);
        QCOMPARE(board.prepa.at(1).key, u"7"_s);
        QCOMPARE(board.prepa.at(1).platform, u"Sur place"_s);
        // "ready" is an object here, not an array, so the reader yields no ready entries.
        QVERIFY(board.ready.isEmpty());
        // The number 3 is dropped and only the text codes remain.
        QCOMPARE(*board.display_categories, (QSet<QString>{u"sp"_s, u"ae"_s}));
        // Only "primary" survives, and its mixed-case hex is accepted. The five-digit hex, the
        // rgb() form and the number are all refused.
        QCOMPARE(board.theme.size(), 1);
        QCOMPARE(board.theme.value(u"primary"_s), QColor(0xFF, 0x6F, 0x0A));
        // The map has no logo entry, so the board has no logo address.
        QVERIFY(!board.logo);

        // Without display_categories the optional is empty, which is not the same as an empty set.
        // A theme given as an array gives no colours.
        const PublicCallBoard bare = PublicCallBoard::fromJson(qvtJson(R"({"ok":true,"theme":[1]})"), screen);
        QVERIFY(!bare.display_categories);
        QVERIFY(bare.theme.isEmpty());
    }

    // ok must be the JSON boolean true. A missing ok, false, the number 1 and the string "true"
    // are all refused.
    void boardWithoutOkTrue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("missing") << QByteArray(R"({"prepa":[]})");
        QTest::newRow("false") << QByteArray(R"({"ok":false})");
        QTest::newRow("one") << QByteArray(R"({"ok":1})");
        QTest::newRow("text") << QByteArray(R"({"ok":"true"})");
    }

    void boardWithoutOkTrue()
    {
        QFETCH(QByteArray, json);
        // A board refusal throws QVTFormatError, not the QVTApiException that the opening raises.
        QVERIFY_THROWS_EXCEPTION(QVTFormatError,
                                 PublicCallBoard::fromJson(QJsonDocument::fromJson(json).object(), protoScreen()));
    }

    void wavGate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("micros"); // -1: refused
        // 16000 bytes at 8000 bytes per second give 2 s, which is 2000000 µs.
        QTest::newRow("two seconds") << qvtTestWav(8000, 16000, 16000) << qint64(2000000);
        // A header with no sound after it is refused.
        QTest::newRow("header only (44 bytes)") << qvtTestWav(8000, 0, 0) << qint64(-1);
        QTest::newRow("byte rate 0") << qvtTestWav(0, 10, 10) << qint64(-1);
        // The header declares 11 bytes of data but only 10 follow, so the gate refuses it.
        QTest::newRow("data longer than the file") << qvtTestWav(8000, 11, 10) << qint64(-1);
        QByteArray wrongTag = qvtTestWav(8000, 10, 10);
        // Overwrites the WAVE tag at offset 8, leaving the rest of the header valid.
        wrongTag.replace(8, 4, "WAVX");
        QTest::newRow("not WAVE") << wrongTag << qint64(-1);
        // 1 byte at 3 bytes per second is 1000000/3 = 333333.33 µs. The gate keeps the whole part,
        // 333333.
        QTest::newRow("whole division") << qvtTestWav(3, 1, 1) << qint64(333333);
    }

    void wavGate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, micros);
        // The gate returns an optional duration. Its count is compared against the row, with -1
        // standing for a refusal.
        const auto length = qvtPublicCallWavLength(bytes);
        QCOMPARE(length ? qint64(length->count()) : qint64(-1), micros);
    }

    // The chime shipped in the resources must pass the same gate and last more than 100000 µs,
    // that is, 0.1 s.
    void shippedChimePassesTheGate()
    {
        QFile chime(u":/assets/sounds/call-public-chime.wav"_s);
        QVERIFY(chime.open(QIODevice::ReadOnly));
        const auto length = qvtPublicCallWavLength(chime.readAll());
        QVERIFY(length);
        QVERIFY(length->count() > 100000);
    }

    void voiceAddressSetsVoice()
    {
        // voice=0 is removed and voice=1 is appended at the end. The other query items keep their
        // order.
        const QUrl url = qvtPublicCallVoiceUrl(QUrl(u"https://h.test/ecran-appel?ecran=k&voice=0&format=audio"_s));
        QCOMPARE(url.query(), u"ecran=k&format=audio&voice=1"_s);
    }

    // Runs openPublicCallScreen against the fake backend twice: a valid reply that resolves to
    // loopback addresses, then an absolute board that is refused.
    void openingRequest()
    {
        FakeBackend server;
        QVERIFY(server.listen());
        QVTMobileApiClient client(server.baseUrl());
        client.restoreToken(u"tok"_s);
        server.on("POST", FakeBackend::api(u"/call_screen.php"_s),
                  FakeReply::json(protoReply(protoBoard(), protoSocket(), u" Le Bistrot "_s)));
        const auto opened = await(openPublicCallScreen(client));
        QVERIFY(opened.ok());
        QCOMPARE(opened.value->restaurant, u"Le Bistrot"_s);
        QCOMPARE(opened.value->board_url.toString(), server.origin() + protoBoard());
        QCOMPARE(opened.value->websocket_url.toString(), u"ws://127.0.0.1:%1"_s.arg(server.port()) + protoSocket());
        const FakeRequest &request = server.requests().first();
        // The whole request body is only the "open" action.
        QCOMPARE(request.json().toObject(), qvtJson(R"({"action":"open"})"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));

        // The second reply names an absolute board on another host, so the opening must be
        // refused.
        server.on("POST", FakeBackend::api(u"/call_screen.php"_s),
                  FakeReply::json(protoReply(u"https://evil.test"_s + protoBoard(), protoSocket())));
        const auto refused = await(openPublicCallScreen(client));
        // The refusal comes back as the task's error rather than a thrown exception. It carries
        // the same message as in openingReply.
        QVERIFY(refused.error);
        QCOMPARE(refused.error->message, u"Écran d’appel indisponible."_s);
    }
};

QTEST_MAIN(TestPublicCallProtocol)
#include "tst_public_call_protocol.moc"
