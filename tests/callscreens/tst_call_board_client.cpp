// The call board's read and action against a loopback backend: what goes out
// (address, query order, headers, body), how replies read, and the refusals
// made before any request.

#include "callscreens/mobile_api_client_call_board.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

// Checks the call board client functions against a loopback fake backend that records every
// request. The read sends a GET and the action a POST to the same ajax path, and each refuses
// invalid parameters with a fixed message before sending anything. FakeReply is declared a
// metatype so data rows can carry canned replies. Those rows show how the client maps error
// bodies, HTTP statuses and partly malformed lists onto its result. Each test gets a fresh server
// and a client holding a token, both parented to the test object and deleted in cleanup().
Q_DECLARE_METATYPE(FakeReply)

class TestCallBoardClient : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;

    // Keeps query keys in the order they were sent, so tests can check order as well as values.
    static QStringList keys(const FakeRequest &request)
    {
        QStringList out;
        for (const auto &item : request.query)
            out << item.first;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        // The token matters here: transportAndSession clears it to show the client refuses without
        // one.
        m_client->restoreToken(u"tok"_s);
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    void readRequestShape()
    {
        m_server->onAjax("GET", u"ajax_orders_call_board.php"_s, FakeReply::json(QJsonObject{}));
        // Taken before the call, so the _ts query value can be checked as not earlier than this
        // millisecond time.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // The screen id and start bound are sent trimmed, and the establishment goes out as a
        // decimal string.
        const auto r = await(fetchCallBoard(*m_client, 7, u"  screen_1_2 "_s, u" 2026-01-09 04:00:00 "_s,
                                            u"2026-01-10 03:59:59"_s));
        QVERIFY(r.ok());
        QCOMPARE(m_server->requests().size(), 1);
        const FakeRequest &req = m_server->requests().first();
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.path, u"/admin/ajax.php"_s); // the base URL's path is dropped
        QCOMPARE(keys(req), (QStringList{u"f"_s, u"ecran_id"_s, u"entreprise"_s, u"start_sql"_s, u"end_sql"_s, u"_ts"_s}));
        QCOMPARE(req.queryValue(u"ecran_id"_s), u"screen_1_2"_s);
        QCOMPARE(req.queryValue(u"entreprise"_s), u"7"_s);
        QCOMPARE(req.queryValue(u"start_sql"_s), u"2026-01-09 04:00:00"_s);
        QCOMPARE(req.queryValue(u"end_sql"_s), u"2026-01-10 03:59:59"_s);
        QVERIFY(req.queryValue(u"_ts"_s).toLongLong() >= before);
        QCOMPARE(req.header("accept"), QByteArray("application/json"));
        QCOMPARE(req.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(req.header("x-mobile-token"), QByteArray("tok"));
        // The token travels only in the headers, not in the query string.
        QVERIFY(!req.rawQuery.contains(u"tok"_s));
        // A read carries no body.
        QVERIFY(req.body.isEmpty());
    }

    void actionRequestShape()
    {
        m_server->onAjax("POST", u"ajax_orders_call_action.php"_s, FakeReply::json(qvtJson(R"({"ok":true,"next":2})")));
        // The action puts its screen and establishment in the query like the read, without the
        // date bounds. The order id and new preparation status go in a form-encoded body, and the
        // parsed reply object is returned for reading.
        const auto r = await(callBoardAction(*m_client, 7, 42, u"screen_a"_s, 1));
        QVERIFY(r.ok());
        QCOMPARE(r.value->value(u"next"_s).toInt(), 2);
        const FakeRequest &req = m_server->requests().first();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, u"/admin/ajax.php"_s);
        QCOMPARE(keys(req), (QStringList{u"f"_s, u"ecran_id"_s, u"entreprise"_s, u"_ts"_s}));
        QCOMPARE(req.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        QCOMPARE(req.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(req.body, QByteArray("order_id=42&status_preparation=1"));
    }

    void replies_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("prepa");
        QTest::addColumn<int>("ready");
        // Error rows: an ok false body gives its message or a fixed fallback, a non-JSON error
        // page gives its trimmed text, and an empty error response names the HTTP status.
        QTest::newRow("ok false with message") << FakeReply::json(qvtJson(R"({"ok":false,"message":"Écran inconnu"})"))
                                               << u"Écran inconnu"_s << 0 << 0;
        QTest::newRow("ok false without message") << FakeReply::json(qvtJson(R"({"ok":false})")) << u"Erreur API d'appel"_s
                                                  << 0 << 0;
        QTest::newRow("500 html page") << FakeReply::text("  <html>Panne</html>\n", 500, "text/html")
                                       << u"<html>Panne</html>"_s << 0 << 0;
        QTest::newRow("500 empty") << FakeReply::empty(500) << u"Erreur API HTTP 500"_s << 0 << 0;
        // Success rows: an empty 200, a body without ok, a null or non-array list and a top-level
        // array all read as a board. Lists keep only their object entries, so the mixed row keeps
        // two of its five.
        QTest::newRow("200 empty") << FakeReply::empty(200) << QString() << 0 << 0;
        QTest::newRow("no ok key") << FakeReply::json(qvtJson(R"({"prepa":[{"id":1}],"ready":[]})")) << QString() << 1 << 0;
        QTest::newRow("prepa null, ready object")
            << FakeReply::json(qvtJson(R"({"ok":true,"prepa":null,"ready":{"id":3}})")) << QString() << 0 << 0;
        QTest::newRow("mixed array keeps objects")
            << FakeReply::json(qvtJson(R"({"prepa":[1,"x",{"id":4},null,{"id":5}],"ready":[{"id":6}]})")) << QString() << 2 << 1;
        QTest::newRow("a list for a body") << FakeReply::json(QJsonArray{1, 2}) << QString() << 0 << 0;
    }

    void replies()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        QFETCH(int, prepa);
        QFETCH(int, ready);
        // The wildcard method lets one route serve every row.
        m_server->onAjax("*", u"ajax_orders_call_board.php"_s, reply);
        const auto r = await(fetchCallBoard(*m_client, 3, u"s"_s, u"a"_s, u"b"_s));
        if (!error.isEmpty()) {
            QVERIFY(r.error);
            QCOMPARE(r.error->message, error);
            // The error's status field stays empty in each error row.
            QCOMPARE(r.error->status, QString());
            return;
        }
        QVERIFY(r.ok());
        QCOMPARE(r.value->prepa.size(), prepa);
        QCOMPARE(r.value->ready.size(), ready);
    }

    void orderFields()
    {
        // Ids given as strings are read as numbers and text fields are trimmed. The platform label
        // is lowercased, and the mode comes back as the client's own code rather than the raw
        // text. A null field reads as empty.
        const QVTCallBoardResult board = QVTCallBoardResult::fromApiJson(qvtJson(
            R"({"prepa":[{"id":"12","reference":" R-12 ","display_reference":"# 42","type":"Uber","mode":" DPD",)"
            R"("status_preparation":"1","logo_url":"/img/u.png","platform_label":" uber "}],)"
            R"("ready":[{"id":5,"mode":null,"reference":""},{"id":9}]})"));
        QCOMPARE(board.prepa.size(), 1);
        const QVTCallBoardOrder &o = board.prepa.first();
        QCOMPARE(o.id, qint64(12));
        QCOMPARE(o.reference, u"R-12"_s);
        QCOMPARE(o.display_reference, u"# 42"_s);
        QCOMPARE(o.type, u"Uber"_s);
        QCOMPARE(o.mode, u"dbd"_s);
        QCOMPARE(o.status_preparation, 1);
        QCOMPARE(o.logo_url, u"/img/u.png"_s);
        QCOMPARE(o.platform_label, u"uber"_s);
        QCOMPARE(board.ready.size(), 2);
        QCOMPARE(board.ready.at(0).mode, QString());
        QCOMPARE(board.ready.at(1).id, qint64(9));
    }

    void refusedBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("action");
        QTest::addColumn<qint64>("entreprise");
        QTest::addColumn<qint64>("orderId");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("status");
        // A read needs a non-zero establishment and a non-blank screen. An action also needs a
        // non-zero order id and a status the client accepts, and status 3 is rejected.
        QTest::newRow("read: no establishment") << false << qint64(0) << qint64(0) << u"s"_s << 0;
        QTest::newRow("read: blank screen") << false << qint64(7) << qint64(0) << u"  "_s << 0;
        QTest::newRow("action: status 3") << true << qint64(7) << qint64(5) << u"s"_s << 3;
        QTest::newRow("action: order 0") << true << qint64(7) << qint64(0) << u"s"_s << 1;
        QTest::newRow("action: blank screen") << true << qint64(7) << qint64(5) << u" "_s << 2;
    }

    void refusedBeforeAnyRequest()
    {
        QFETCH(bool, action);
        QFETCH(qint64, entreprise);
        QFETCH(qint64, orderId);
        QFETCH(QString, screen);
        QFETCH(int, status);
        // Routes exist so any request made would succeed; the zero request count below proves the
        // refusal came first.
        m_server->onAjax("*", u"ajax_orders_call_board.php"_s, FakeReply::json(QJsonObject{}));
        m_server->onAjax("*", u"ajax_orders_call_action.php"_s, FakeReply::json(QJsonObject{}));
        QString message;
        if (action)
            message = await(callBoardAction(*m_client, entreprise, orderId, screen, status)).error->message;
        else
            message = await(fetchCallBoard(*m_client, entreprise, screen, u"a"_s, u"b"_s)).error->message;
        QCOMPARE(message, u"Paramètres d'appel invalides."_s);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void transportAndSession_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        // A reply that drops the connection before any header stands for a transport failure.
        FakeReply dropped;
        dropped.dropBeforeHeaders = true;
        QTest::newRow("no token") << false << FakeReply::json(QJsonObject{}) << u"Session API absente."_s;
        QTest::newRow("connection dropped") << true << dropped << u"Connexion API impossible."_s;
    }

    void transportAndSession()
    {
        QFETCH(bool, withToken);
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        // An empty token clears the session, so the client refuses before sending.
        if (!withToken)
            m_client->restoreToken(QString());
        m_server->onAjax("*", u"ajax_orders_call_board.php"_s, reply);
        const auto r = await(fetchCallBoard(*m_client, 3, u"s"_s, u"a"_s, u"b"_s));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, message);
        // (Qt's network layer itself may resend a GET once over a dropped connection.)
        QCOMPARE(m_server->requests().isEmpty(), !withToken);
    }
};


QTEST_MAIN(TestCallBoardClient)
#include "tst_call_board_client.moc"
