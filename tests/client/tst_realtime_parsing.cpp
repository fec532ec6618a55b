// The pure readers of the realtime channel: event-stream bodies, socket
// messages, watch messages, the wait bounds and the socket address.

#include "mobile_api_client.h"
#include "realtime_parsing.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The readers are called directly on strings or with a client that is only constructed, so these
// tests need no backend and send nothing over the network.
class TestRealtimeParsing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventStream_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("hasEvent");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("payload");

        // A named event whose data is a JSON object gives that name and object.
        QTest::newRow("named event with a JSON object")
            << u"event: orders_changed\ndata: {\"cursor\":\"c9\",\"n\":2}\n\n"_s << true << u"orders_changed"_s
            << qvtJson(R"({"cursor":"c9","n":2})");
        // Without an event line, the type is "message".
        QTest::newRow("no name: message") << u"data: {\"a\":1}\n\n"_s << true << u"message"_s << qvtJson(R"({"a":1})");
        // The event name is trimmed but keeps its case.
        QTest::newRow("name kept as sent") << u"event:  Orders_Changed \ndata: {}\n"_s << true
                                           << u"Orders_Changed"_s << QJsonObject();
        // Data lines are joined with a newline, so {"a": followed by 1} still parses as one
        // object.
        QTest::newRow("multi-line data joined") << u"data: {\"a\":\ndata: 1}\n\n"_s << true << u"message"_s
                                                << qvtJson(R"({"a":1})");
        // Two events fold into one: the last name wins and the data is joined. The result,
        // {"x":1}\n{"y":2}, is not one JSON value, so the text goes under "raw".
        QTest::newRow("two events fold: last name, data joined, not JSON")
            << u"event: snapshot\ndata: {\"x\":1}\n\nevent: orders_changed\ndata: {\"y\":2}\n\n"_s << true
            << u"orders_changed"_s << QJsonObject{{u"raw"_s, u"{\"x\":1}\n{\"y\":2}"_s}};
        // CR alone and CRLF both end lines.
        QTest::newRow("CRLF and CR line ends") << u"event: hello\r\ndata: {\"a\":\rdata: true}\r\n\r\n"_s << true
                                               << u"hello"_s << qvtJson(R"({"a":true})");
        // Comment, id and retry lines are skipped, even between the event line and the data line.
        QTest::newRow("comments, id and retry ignored")
            << u": keep-alive\nid: 42\nretry: 1000\nevent: ping\n: again\ndata: {\"k\":\"v\"}\n"_s << true
            << u"ping"_s << qvtJson(R"({"k":"v"})");
        // An empty data line still makes an event, with an empty payload.
        QTest::newRow("empty data line: empty payload") << u"event: ping\ndata:\n\n"_s << true << u"ping"_s
                                                        << QJsonObject();
        // JSON that is not an object gives an empty payload rather than raw text.
        QTest::newRow("a JSON list: empty payload") << u"data: [1,2]\n"_s << true << u"message"_s << QJsonObject();
        QTest::newRow("a JSON scalar: empty payload") << u"data: 42\n"_s << true << u"message"_s << QJsonObject();
        // Plain text is trimmed and kept under "raw".
        QTest::newRow("plain text: raw") << u"data:  changed \n"_s << true << u"message"_s
                                         << QJsonObject{{u"raw"_s, u"changed"_s}};
        // A body with no data line gives no event, whether or not it has a name.
        QTest::newRow("comments only: no event") << u": hello\n: still here\n\n"_s << false << QString()
                                                 << QJsonObject();
        QTest::newRow("event without data: no event") << u"event: orders_changed\n\n"_s << false << QString()
                                                      << QJsonObject();
        // A leading space means the line does not start with "data:", so there is no data.
        QTest::newRow("indented data is no data line") << u" data: {}\n"_s << false << QString() << QJsonObject();
        QTest::newRow("empty body") << QString() << false << QString() << QJsonObject();
    }

    void eventStream()
    {
        QFETCH(QString, body);
        QFETCH(bool, hasEvent);
        const std::optional<QVTRealtimeEvent> event = foldEventStream(body);
        QCOMPARE(event.has_value(), hasEvent);
        // Type and payload are only compared when an event is expected.
        if (!hasEvent)
            return;
        QTEST(event->type, "type");
        QTEST(event->payload, "payload");
    }

    void socketMessage_data()
    {
        // The socket reader trims and lower-cases the type and renames hello to snapshot. It drops
        // connected, a missing or blank type, non-JSON text and non-objects.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type"); // empty: no event

        QTest::newRow("orders_changed") << uR"({"type":"orders_changed","cursor":"c1"})"_s << u"orders_changed"_s;
        QTest::newRow("hello in capitals: snapshot") << uR"({"type":" HELLO "})"_s << u"snapshot"_s;
        QTest::newRow("type lower-cased") << uR"({"type":"Orders_Changed"})"_s << u"orders_changed"_s;
        QTest::newRow("unknown type kept") << uR"({"type":"order_status"})"_s << u"order_status"_s;
        QTest::newRow("connected dropped") << uR"({"type":"connected"})"_s << QString();
        QTest::newRow("Connected dropped") << uR"({"type":" Connected"})"_s << QString();
        QTest::newRow("no type") << uR"({"cursor":"c1"})"_s << QString();
        QTest::newRow("blank type") << uR"({"type":"  "})"_s << QString();
        QTest::newRow("not JSON") << u"orders_changed"_s << QString();
        QTest::newRow("a list") << uR"([{"type":"hello"}])"_s << QString();
        QTest::newRow("blank") << u"   "_s << QString();
    }

    void socketMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        const std::optional<QVTRealtimeEvent> event = realtimeEventFromSocketText(text);
        QCOMPARE(event.has_value(), !type.isEmpty());
        if (event) {
            QCOMPARE(event->type, type);
            // The payload is the whole trimmed message parsed as an object, type included.
            QCOMPARE(event->payload, QJsonDocument::fromJson(text.trimmed().toUtf8()).object());
        }
    }

    void watchMessage_data()
    {
        // The watch matches the type exactly, with no trimming or case folding, unlike the socket
        // reader. Here connected also signals.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signals");
        QTest::newRow("connected") << uR"({"type":"connected"})"_s << true;
        QTest::newRow("hello") << uR"({"type":"hello"})"_s << true;
        QTest::newRow("orders_changed") << uR"({"type":"orders_changed","x":1})"_s << true;
        QTest::newRow("case differs") << uR"({"type":"ORDERS_CHANGED"})"_s << false;
        QTest::newRow("blanks differ") << uR"({"type":" hello"})"_s << false;
        QTest::newRow("other type") << uR"({"type":"ping"})"_s << false;
        QTest::newRow("not JSON") << u"hello"_s << false;
        QTest::newRow("a list") << uR"(["hello"])"_s << false;
    }

    void watchMessage()
    {
        QFETCH(QString, text);
        QTEST(establishmentWatchSignals(text), "signals");
    }

    void clampedWait_data()
    {
        // The wait sent is clamped to 5..30 seconds, and a negative wait becomes 5.
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("sent");
        QTest::newRow("2 → 5") << 2 << 5;
        QTest::newRow("negative → 5") << -4 << 5;
        QTest::newRow("8 kept") << 8 << 8;
        QTest::newRow("30 kept") << 30 << 30;
        QTest::newRow("60 → 30") << 60 << 30;
    }

    void clampedWait()
    {
        QFETCH(int, given);
        QTEST(qvtClampRealtimeWait(given), "sent");
    }

    void socketAddress_data()
    {
        // http becomes ws and https becomes wss. The host and port stay, and the base path is
        // replaced by /ws/orders at the root.
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<qint64>("entreprise");
        QTest::addColumn<bool>("withItems");
        QTest::addColumn<QString>("address");

        QTest::newRow("https → wss at the root")
            << u"https://api.example.test/admin/mobile_api"_s << QString() << qint64(12) << true
            << u"wss://api.example.test/ws/orders?entreprise=12&with_items=1&with_products=1&with_fiscal=1"_s;
        // A blank cursor is left out, just as in the stream's query.
        QTest::newRow("http with a port → ws, port kept")
            << u"http://10.0.0.5:8080/admin/mobile_api"_s << u"  "_s << qint64(3) << true
            << u"ws://10.0.0.5:8080/ws/orders?entreprise=3&with_items=1&with_products=1&with_fiscal=1"_s;
        QTest::newRow("cursor last, trimmed and encoded")
            << u"https://h.test/admin/mobile_api"_s << u" 17 a+b "_s << qint64(5) << true
            << u"wss://h.test/ws/orders?entreprise=5&with_items=1&with_products=1&with_fiscal=1&cursor=17+a%2Bb"_s;
        QTest::newRow("without items") << u"https://h.test/admin/mobile_api"_s << QString() << qint64(9) << false
                                       << u"wss://h.test/ws/orders?entreprise=9&with_products=1&with_fiscal=1"_s;
    }

    void socketAddress()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, cursor);
        QFETCH(qint64, entreprise);
        QFETCH(bool, withItems);
        QVTMobileApiClient client(baseUrl);
        // Full encoding is what turns the '+' inside the cursor into %2B in the compared text.
        QTEST(client.buildOrdersWsUri(cursor, entreprise, withItems).toString(QUrl::FullyEncoded), "address");
    }
};

QTEST_GUILESS_MAIN(TestRealtimeParsing)
#include "tst_realtime_parsing.moc"
