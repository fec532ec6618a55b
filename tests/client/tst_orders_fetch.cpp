// Orders fetch against the fake backend: the request shapes of fetchOrders
// and fetchOrder, and the reading of the orders result and its statistics.

#include "client/mobile_api_client_orders.h"
#include "fake_backend.h"
#include "mobile_api_client.h"
#include "orders_fixture.h"
#include "orders_result.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Full endpoint URLs, used both to register canned replies and to filter the recorded requests.
const QString kOrders = FakeBackend::api(u"/orders.php"_s);
const QString kOrder = FakeBackend::api(u"/order.php"_s);

} // namespace

// Each test gets a new backend and client from init(). The client is built with backend.get() as
// its second argument, and cleanup() resets the backend first and then only drops the pointer.
class TestOrdersFetch : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;

    // Registers the reply for GET on the orders endpoint, fetches with a limit of 200, and on
    // failure logs the structured message (or otherError) and returns a default result, so the
    // caller's checks fail on values instead of on an empty optional.
    QVTOrdersResult fetchWithReply(const QJsonObject &reply)
    {
        backend->on("GET", kOrders, FakeReply::json(reply));
        auto r = await(fetchOrders(*client, 200));
        if (!r.ok())
            qWarning("fetchOrders failed: %s", qPrintable(r.error ? r.error->message : r.otherError));
        return r.value.value_or(QVTOrdersResult{});
    }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        // The token must travel as the x-mobile-token header; ordersQuery checks it on every
        // request.
        client->restoreToken(u"tok-1"_s);
        client->setEntreprise(3);
    }

    void cleanup()
    {
        backend.reset();
        client = nullptr;
    }

    void ordersQuery_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("query");

        // Query keys always come in the order limit, offset, then start_sql and end_sql,
        // form-encoded: a space becomes + and : becomes %3A.
        QTest::newRow("no period") << 200 << QString() << QString() << 0 << u"limit=200&offset=0"_s;
        QTest::newRow("period, page of 300")
            << 300 << u"2024-03-01 04:00:00"_s << u"2024-03-02 03:59:59"_s << 600
            << u"limit=300&offset=600&start_sql=2024-03-01+04%3A00%3A00&end_sql=2024-03-02+03%3A59%3A59"_s;
        // A negative offset is sent as 0.
        QTest::newRow("negative offset sent as 0") << 50 << QString() << QString() << -3 << u"limit=50&offset=0"_s;
        // Bounds are sent only when both remain non-empty after trimming; a lone start, or a blank
        // end, drops them both.
        QTest::newRow("only a start: no bound") << 200 << u"2024-03-01 04:00:00"_s << QString() << 0
                                                << u"limit=200&offset=0"_s;
        QTest::newRow("blank end: no bound") << 200 << u"2024-03-01 04:00:00"_s << u"   "_s << 0
                                             << u"limit=200&offset=0"_s;
        // Blanks and a trailing newline are trimmed before the bounds are encoded.
        QTest::newRow("bounds trimmed") << 1 << u" 2000-01-01 00:00:00 "_s << u"2100-01-01 00:00:00\n"_s << 0
                                        << u"limit=1&offset=0&start_sql=2000-01-01+00%3A00%3A00&end_sql=2100-01-01+00%3A00%3A00"_s;
    }

    void ordersQuery()
    {
        QFETCH(int, limit);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, offset);
        // The reply carries its own bounds, so every row, even one that asked for no period, must
        // read these back.
        backend->on("GET", kOrders,
                    FakeReply::json(qvtJson(R"({"ok":true,"orders":[],"start_sql":"2024-03-01 04:00:00",
                                            "end_sql":"2024-03-02 03:59:59"})")));
        const auto r = await(fetchOrders(*client, limit, start, end, offset));
        QVERIFY(r.ok());
        const QList<FakeRequest> sent = backend->requestsTo(kOrders);
        QCOMPARE(sent.size(), 1);
        QTEST(sent.first().rawQuery, "query");
        QCOMPARE(sent.first().header("x-mobile-token"), QByteArray("tok-1"));
        // The reply's own bounds come back whatever was asked.
        QCOMPARE(r.value->startSql, u"2024-03-01 04:00:00"_s);
        QCOMPARE(r.value->endSql, u"2024-03-02 03:59:59"_s);
    }

    // A day of orders as the backend writes them: every object becomes an
    // Order read by its own reader, in the reply's order.
    void ordersOfARealisticReply()
    {
        // The body goes out as raw text with a JSON content type; the same bytes are then decoded
        // on their own, so each fetched order can be compared with Order::fromApiJson of its
        // object.
        backend->on("GET", kOrders, FakeReply::text(qvtSampleOrdersReply(40, 7), 200, "application/json"));
        const auto r = await(fetchOrders(*client, 200));
        QVERIFY(r.ok());
        const QJsonArray raw = QJsonDocument::fromJson(qvtSampleOrdersReply(40, 7)).object().value(u"orders"_s).toArray();
        QCOMPARE(r.value->orders.size(), raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i)
            QCOMPARE(r.value->orders.at(i), Order::fromApiJson(raw.at(i).toObject()));
        QVERIFY(r.value->orders.first().id > 0);
    }

    void ordersList()
    {
        // Only object entries become orders, and the string id "9" is read as 9; the number,
        // string, null and nested list are dropped.
        QVTOrdersResult mixed = fetchWithReply(qvtJson(R"({"orders":[{"id":4}, 7, "x", null, {"id":"9"}, [1]]})"));
        QCOMPARE(mixed.orders.size(), 2);
        QCOMPARE(mixed.orders.at(0).id, 4);
        QCOMPARE(mixed.orders.at(1).id, 9);

        // An orders value that is an object or a string gives an empty list.
        QVERIFY(fetchWithReply(qvtJson(R"({"orders":{"id":4}})")).orders.isEmpty());
        QVERIFY(fetchWithReply(qvtJson(R"({"orders":"none"})")).orders.isEmpty());
    }

    void resultFields_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("dbtService");
        QTest::addColumn<qint64>("normal");
        QTest::addColumn<qint64>("late");

        // Missing fields default to 04:00:00, 400 s and 500 s.
        QTest::newRow("defaults") << QJsonObject() << u"04:00:00"_s << qint64(400) << qint64(500);
        QTest::newRow("as sent") << qvtJson(R"({"dbt_service":"05:30:00","prep_normal_seconds":300,"prep_late_seconds":720})")
                                 << u"05:30:00"_s << qint64(300) << qint64(720);
        // Digit strings are read after trimming, so " 450 " gives 450.
        QTest::newRow("digits as text") << qvtJson(R"({"prep_normal_seconds":" 450 ","prep_late_seconds":"600"})")
                                        << u"04:00:00"_s << qint64(450) << qint64(600);
        // A blank service time, non-numeric text and null each fall back to their default
        // separately.
        QTest::newRow("unreadable and blank") << qvtJson(R"({"dbt_service":"  ","prep_normal_seconds":"vite","prep_late_seconds":null})")
                                              << u"04:00:00"_s << qint64(400) << qint64(500);
    }

    void resultFields()
    {
        QFETCH(QJsonObject, reply);
        const QVTOrdersResult result = fetchWithReply(reply);
        QTEST(result.dbtService, "dbtService");
        QTEST(result.prepNormalSeconds, "normal");
        QTEST(result.prepLateSeconds, "late");
        // fetchOrders never fills the kitchen fields.
        QCOMPARE(result.preparationZoneId, 0);
        QVERIFY(result.preparationLineIds.isEmpty());
        QVERIFY(result.preparationChanges.isEmpty());
    }

    void stats_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("available");
        QTest::addColumn<double>("salesValue");
        QTest::addColumn<QString>("salesClass");
        QTest::addColumn<QString>("salesPct");

        // Stats count as available only when "stats" is an object with at least one object member;
        // an empty object, scalar members or a list all leave them unavailable.
        QTest::newRow("no stats") << QJsonObject() << false << 0.0 << u"vide"_s << u"0"_s;
        QTest::newRow("empty stats") << qvtJson(R"({"stats":{}})") << false << 0.0 << u"vide"_s << u"0"_s;
        QTest::newRow("stats not objects") << qvtJson(R"({"stats":{"sales":12,"orders":"3"}})") << false << 0.0
                                           << u"vide"_s << u"0"_s;
        QTest::newRow("stats a list") << qvtJson(R"({"stats":[{"sales":{"value":3}}]})") << false << 0.0 << u"vide"_s
                                      << u"0"_s;
        // An empty member object is enough to make the stats available, with every value at its
        // default.
        QTest::newRow("one stat is enough") << qvtJson(R"({"stats":{"cancellation":{}}})") << true << 0.0 << u"vide"_s
                                            << u"0"_s;
        // The value is parsed from text ("1234.5" gives 1234.5), trend_class is trimmed and
        // lowercased, and trend_pct is kept as text.
        QTest::newRow("capitals lowered, number kept as text")
            << qvtJson(R"({"stats":{"sales":{"value":"1234.5","trend_class":" HAUSSE ","trend_pct":12.5}}})") << true
            << 1234.5 << u"hausse"_s << u"12.5"_s;
        // A whole number percentage is written without a fraction (-4 gives "-4"), and a missing
        // class defaults to "vide".
        QTest::newRow("whole number percentage") << qvtJson(R"({"stats":{"sales":{"value":80,"trend_pct":-4}}})") << true
                                                 << 80.0 << u"vide"_s << u"-4"_s;
    }

    void stats()
    {
        QFETCH(QJsonObject, reply);
        const QVTOrdersStats stats = fetchWithReply(reply).stats;
        QTEST(stats.available, "available");
        QTEST(stats.sales.value, "salesValue");
        QTEST(stats.sales.trendClass, "salesClass");
        QTEST(stats.sales.trendPct, "salesPct");
        // The other three, absent everywhere here, keep their defaults.
        QCOMPARE(stats.orders, QVTOrdersStat());
        QCOMPARE(stats.preparation, QVTOrdersStat());
        // With no reply fields at all, the whole structure must equal QVTOrdersStats::empty().
        if (!stats.available && reply.isEmpty())
            QCOMPARE(stats, QVTOrdersStats::empty());
    }

    void fetchOneOrder_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("query");
        // With no usable uuid the order is requested by id.
        QTest::newRow("by id") << qint64(12) << QString() << u"id=12"_s;
        QTest::newRow("blank uuid: by id") << qint64(12) << u"  "_s << u"id=12"_s;
        // A non-blank uuid is used in place of the id, trimmed and form-encoded: a space becomes
        // +, + becomes %2B, / becomes %2F, and é becomes its UTF-8 bytes %C3%A9.
        QTest::newRow("uuid wins over id, encoded") << qint64(12) << u" ab c+d/é "_s << u"uuid=ab+c%2Bd%2F%C3%A9"_s;
        // A lone surrogate becomes U+FFFD, whose UTF-8 bytes EF BF BD are what gets encoded.
        QTest::newRow("lone surrogate replaced") << qint64(0) << (u"u-"_s + QChar(0xD800)) << u"uuid=u-%EF%BF%BD"_s;
    }

    void fetchOneOrder()
    {
        QFETCH(qint64, id);
        QFETCH(QString, uuid);
        // One reply serves every row; its string id "12" is read as a number and its padded
        // customer name is trimmed.
        backend->on("GET", kOrder,
                    FakeReply::json(qvtJson(R"({"ok":true,"order":{"id":"12","uuid":"ab c+d/é","customer":" Léa "}})")));
        const auto r = await(fetchOrder(*client, id, uuid));
        QVERIFY(r.ok());
        QCOMPARE(r.value->id, 12);
        QCOMPARE(r.value->customer, u"Léa"_s);
        QCOMPARE(backend->requestsTo(kOrder).size(), 1);
        QTEST(backend->requestsTo(kOrder).first().rawQuery, "query");
    }

    void fetchOrderWithoutOrder()
    {
        // A non-object order still gives a successful result, equal to an Order read from an empty
        // object.
        backend->on("GET", kOrder, FakeReply::json(qvtJson(R"({"ok":true,"order":"gone"})")));
        const auto r = await(fetchOrder(*client, 5));
        QVERIFY(r.ok());
        QCOMPARE(*r.value, Order::fromApiJson({}));
    }

    // Replies the fast reader leaves aside are decoded the ordinary way, and
    // refusals read the same from both.
    void oddRepliesAndRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");   // empty: read, with one order of id 5
        QTest::addColumn<QString>("statusText");
        // A lone surrogate escape or a malformed UTF-8 byte inside a note must not lose the order.
        QTest::newRow("lone surrogate") << QByteArray(R"({"orders":[{"id":5,"note":"a\ud800b"}]})") << 200 << QString() << QString();
        QTest::newRow("malformed UTF-8") << QByteArray("{\"orders\":[{\"id\":5,\"note\":\"\xff\"}]}") << 200 << QString() << QString();
        // A refusal without a message gets "Erreur API", with its status text copied as given.
        QTest::newRow("refused, no message") << QByteArray(R"({"ok":false,"status":"closed"})") << 200 << u"Erreur API"_s << u"closed"_s;
        // An HTTP error without a message gets the code in its message, and the numeric status 12
        // is read as the text "12".
        QTest::newRow("server error, no message") << QByteArray(R"({"status":12})") << 500 << u"Erreur API HTTP 500"_s << u"12"_s;
        // A non-JSON error body becomes the message itself, with an empty status.
        QTest::newRow("server error, not JSON") << QByteArray("Bad gateway") << 502 << u"Bad gateway"_s << QString();
    }
    void oddRepliesAndRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, statusText);
        backend->on("GET", kOrders, FakeReply::text(body, status, "application/json"));
        const auto r = await(fetchOrders(*client, 200));
        if (error.isEmpty()) {
            QVERIFY(r.ok());
            QCOMPARE(r.value->orders.size(), 1);
            QCOMPARE(r.value->orders.first().id, 5);
            return;
        }
        QVERIFY(r.error.has_value());
        QCOMPARE(r.error->message, error);
        QCOMPARE(r.error->status, statusText);
    }

    void failures()
    {
        // A message from the server wins over the generic text, and the HTTP code is kept in
        // statusCode.
        backend->on("GET", kOrders, FakeReply::json(qvtJson(R"({"ok":false,"message":"Période invalide."})"), 422));
        const auto refused = await(fetchOrders(*client, 200));
        QVERIFY(refused.error.has_value());
        QCOMPARE(refused.error->message, u"Période invalide."_s);
        QCOMPARE(refused.error->statusCode, std::optional<int>(422));

        // Once the token is cleared, fetchOrder fails with a session message without sending any
        // request.
        client->clearToken();
        const auto noSession = await(fetchOrder(*client, 3));
        QVERIFY(noSession.error.has_value());
        QCOMPARE(noSession.error->message, u"Session API absente."_s);
        QCOMPARE(backend->countTo(kOrder), 0);
    }
};

QTEST_GUILESS_MAIN(TestOrdersFetch)
#include "tst_orders_fetch.moc"
