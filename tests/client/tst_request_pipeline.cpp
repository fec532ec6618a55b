// The request pipeline against the fake backend: status rule, decoding,
// failure mapping, headers, sanitising and form encoding.

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "test_support.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Each slot gets a fresh FakeBackend and a client pointed at it through init and cleanup, so no
// routes, fallbacks or recorded requests carry over from one slot to the next.
class TestRequestPipeline : public QObject
{
    Q_OBJECT

private:
    // Parented to the test object but deleted in cleanup, so every slot starts with an empty
    // request log.
    FakeBackend *m_server = nullptr;
    // teardownEndsEveryWait sets this to null with std::exchange, and cleanup's delete of a null
    // pointer then does nothing.
    QVTMobileApiClient *m_client = nullptr;

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        // listen runs first, so the base URL handed to the client names the socket that is really
        // open.
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        // A token is restored before every slot, so plain request() calls carry credentials unless
        // a test blanks the token or sets requiresAuth to false.
        m_client->restoreToken(QStringLiteral("tok-123"));
    }

    void cleanup()
    {
        // The client is deleted before the backend it talks to.
        delete m_client;
        delete m_server;
    }

    // The rows pin down the status rule. On a 2xx reply, failure happens only when "ok" is the
    // JSON boolean false: {"ok":0} and {"ok":"false"} both succeed. A body that is not JSON
    // becomes {"message": body}, and an empty or blank body becomes {}. A non-2xx reply takes its
    // message from the JSON "message", or else from the trimmed text, or else from "Erreur API
    // HTTP <code>".
    void statusRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QByteArray>("data"); // compact JSON of data on success

        // With ok false and no message, the text falls back to "Erreur API", while the JSON
        // "status" field still reaches error->status.
        QTest::newRow("ok false, no message") << 200 << QByteArray(R"({"ok":false,"status":"denied"})") << false
                                              << "Erreur API" << "denied" << QByteArray();
        // The JSON message is trimmed: "  Refusé  " becomes "Refusé", and status stays empty
        // because the body has none.
        QTest::newRow("ok false, message trimmed") << 200 << QByteArray(R"({"ok":false,"message":"  Refusé  "})")
                                                   << false << "Refusé" << "" << QByteArray();
        QTest::newRow("ok 0 is success") << 200 << QByteArray(R"({"ok":0})") << true << "" << ""
                                         << QByteArray(R"({"ok":0})");
        QTest::newRow("ok \"false\" is success") << 201 << QByteArray(R"({"ok":"false"})") << true << "" << ""
                                                 << QByteArray(R"({"ok":"false"})");
        QTest::newRow("empty body") << 200 << QByteArray() << true << "" << "" << QByteArray("{}");
        QTest::newRow("blank body") << 200 << QByteArray(" \n\t ") << true << "" << "" << QByteArray("{}");
        // On success, a text body is kept exactly as sent, spaces included, whereas the failing
        // 404 row trims its text.
        QTest::newRow("plain text body") << 200 << QByteArray(" bonjour ") << true << "" << ""
                                         << QByteArray(R"({"message":" bonjour "})");
        // A top-level array counts as success, and the ok:false inside it is not looked at.
        QTest::newRow("json list") << 200 << QByteArray("[1,{\"ok\":false}]") << true << "" << ""
                                   << QByteArray(R"([1,{"ok":false}])");
        QTest::newRow("404 with text") << 404 << QByteArray("  Page absente \n") << false << "Page absente" << ""
                                       << QByteArray();
        QTest::newRow("502 empty") << 502 << QByteArray() << false << "Erreur API HTTP 502" << "" << QByteArray();
        QTest::newRow("503 blank") << 503 << QByteArray("   ") << false << "Erreur API HTTP 503" << ""
                                   << QByteArray();
        // On a non-2xx JSON reply, both "message" and "status" are copied into the error.
        QTest::newRow("400 json message and status")
            << 400 << QByteArray(R"({"message":"Champ manquant","status":"bad_input"})") << false << "Champ manquant"
            << "bad_input" << QByteArray();
        // The lone 0xC3 byte becomes U+FFFD (EF BF BD in UTF-8), and the body is still treated as
        // plain text, not as a failure.
        QTest::newRow("malformed utf8 kept as text")
            << 200 << QByteArray("caf\xC3 ok") << true << "" << "" << QByteArray("{\"message\":\"caf\xEF\xBF\xBD ok\"}");
    }

    // Every row goes to /probe.php with the row's status and raw body. Successes are compared
    // through their compact JSON; failures through message, status code and status text.
    void statusRule()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, statusText);
        QFETCH(QByteArray, data);

        m_server->on("GET", FakeBackend::api(QStringLiteral("/probe.php")), FakeReply::text(body, status));
        const auto r = await(m_client->request(QStringLiteral("GET"), QStringLiteral("/probe.php")));
        QCOMPARE(r.ok(), success);
        if (success) {
            const QJsonValue v = r.value->data;
            // The data is serialised as either an array or an object, because QJsonDocument takes
            // only those. Any other value turns into an empty object through toObject.
            const QByteArray got = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
            QCOMPARE(got, data);
        } else {
            QVERIFY(r.error);
            QCOMPARE(r.error->message, message);
            // error->statusCode holds the HTTP status for every failing row, including the 200
            // replies that carry ok:false.
            QCOMPARE(r.error->statusCode, std::optional<int>(status));
            QCOMPARE(r.error->status, statusText);
        }
    }

    // One authenticated POST must carry the token twice, as a Bearer authorization header and as
    // x-mobile-token. It must also send a JSON accept header and a UTF-8 JSON content type.
    void authenticatedHeaders()
    {
        m_server->on("POST", FakeBackend::api(QStringLiteral("/save.php")), FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        RequestOptions options;
        options.body = QJsonObject{{QStringLiteral("name"), QStringLiteral("Crème")}};
        const auto r = await(m_client->request(QStringLiteral("POST"), QStringLiteral("/save.php"), options));
        QVERIFY(r.ok());
        const FakeRequest sent = m_server->requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(sent.header("x-mobile-token"), QByteArray("tok-123"));
        QCOMPARE(sent.header("accept"), QByteArray("application/json"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json; charset=utf-8"));
        // The accented name checks that the body leaves the client as UTF-8 and decodes back
        // unchanged.
        QCOMPARE(sent.json().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Crème"));
        // target is the path and query as sent, so this checks that the token never rides in the
        // address.
        QVERIFY(!sent.target.contains(QStringLiteral("tok-123")));
    }

    void withoutCredentials()
    {
        m_server->on("POST", FakeBackend::api(QStringLiteral("/login.php")), FakeReply::json(QJsonObject{}));
        RequestOptions options;
        // With requiresAuth off, neither credential header is sent, even though init restored a
        // token.
        options.requiresAuth = false;
        options.body = QJsonObject{};
        QVERIFY(await(m_client->request(QStringLiteral("POST"), QStringLiteral("/login.php"), options)).ok());
        const FakeRequest sent = m_server->requests().last();
        QVERIFY(!sent.hasHeader("authorization"));
        QVERIFY(!sent.hasHeader("x-mobile-token"));
    }

    void missingTokenSendsNothing()
    {
        // A token made only of whitespace counts as no token at all.
        m_client->restoreToken(QStringLiteral("   "));
        const auto r = await(m_client->request(QStringLiteral("GET"), QStringLiteral("/session.php")));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, QStringLiteral("Session API absente."));
        // The failure is produced locally: it has no HTTP status, and the next line confirms that
        // nothing reached the backend.
        QVERIFY(!r.error->statusCode);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void credentialsNeverInTheClearToAnotherHost()
    {
        // A plain-HTTP base on a host other than the local test server.
        QVTMobileApiClient remote(QStringLiteral("http://backend.example.invalid/admin/mobile_api"));
        remote.restoreToken(QStringLiteral("secret"));
        const auto r = await(remote.request(QStringLiteral("GET"), QStringLiteral("/session.php")));
        QVERIFY(r.error);
        // The failure carries the "Erreur requête API: " prefix and never echoes the token back.
        QVERIFY(r.error->message.startsWith(QStringLiteral("Erreur requête API: ")));
        QVERIFY(!r.error->message.contains(QStringLiteral("secret")));
    }

    // Lone UTF-16 surrogates in string values are replaced by U+FFFD before the body is encoded,
    // at the top level and inside nested arrays alike, while a real surrogate pair such as the
    // emoji survives intact.
    void sanitisedJsonBody()
    {
        m_server->on("POST", FakeBackend::api(QStringLiteral("/note.php")), FakeReply::json(QJsonObject{}));
        RequestOptions options;
        // A high surrogate with no low surrogate after it.
        const QString lone = QStringLiteral("fin") + QChar(char16_t(0xD83D));
        const QString emoji = QString::fromUtf8("ok 😀");
        options.body = QJsonObject{{QStringLiteral("a"), lone},
                                   {QStringLiteral("1"), QJsonArray{emoji, QString(QChar(char16_t(0xDC00)))}}};
        QVERIFY(await(m_client->request(QStringLiteral("POST"), QStringLiteral("/note.php"), options)).ok());
        const QJsonObject sent = m_server->requests().last().json().toObject();
        QCOMPARE(sent.value(QStringLiteral("a")).toString(), QStringLiteral("fin") + QChar(QChar::ReplacementCharacter));
        QCOMPARE(sent.value(QStringLiteral("1")).toArray().at(0).toString(), emoji);
        QCOMPARE(sent.value(QStringLiteral("1")).toArray().at(1).toString(), QString(QChar(QChar::ReplacementCharacter)));
    }

    // requestForm encodes items in the order given. Space becomes '+', reserved characters are
    // percent-escaped, non-ASCII text is sent as UTF-8, and an empty key is kept as "=value". The
    // request still carries the Bearer token.
    void formEncoding()
    {
        m_server->on("POST", FakeBackend::api(QStringLiteral("/form.php")), FakeReply::json(QJsonObject{}));
        const QueryItems form{{QStringLiteral("b"), QStringLiteral("a b+c&d=é")},
                              {QStringLiteral(""), QStringLiteral(" x ")},
                              {QStringLiteral("a"), QStringLiteral("z") + QChar(char16_t(0xD800))}};
        QVERIFY(await(m_client->requestForm(form, QStringLiteral("/form.php"))).ok());
        const FakeRequest sent = m_server->requests().last();
        // Worked example: "a b+c&d=é" becomes "a+b%2Bc%26d%3D%C3%A9", " x " becomes "+x+", and "z"
        // plus a lone surrogate becomes "z%EF%BF%BD".
        QCOMPARE(sent.body, QByteArray("b=a+b%2Bc%26d%3D%C3%A9&=+x+&a=z%EF%BF%BD"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok-123"));
    }

    // requestFormUri posts to an absolute address outside the API base and sends no credentials.
    // On a 409 the message comes only from the status code: neither the body's ok:false nor its
    // "status":"taken" reaches the error.
    void formUriHasNoCredentialsAndNoStatus()
    {
        const QUrl uri(m_server->origin() + QStringLiteral("/admin/register.php"));
        m_server->on("POST", QStringLiteral("/admin/register.php"),
                     FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("status"), QStringLiteral("taken")}}, 409));
        const auto r = await(m_client->requestFormUri({{QStringLiteral("email"), QStringLiteral("a@b.fr")}}, uri));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, QStringLiteral("Erreur API HTTP 409"));
        QCOMPARE(r.error->statusCode, std::optional<int>(409));
        QCOMPARE(r.error->status, QString());
        const FakeRequest sent = m_server->requests().last();
        QVERIFY(!sent.hasHeader("authorization"));
        // The '@' in the e-mail is escaped as %40.
        QCOMPARE(sent.body, QByteArray("email=a%40b.fr"));
    }

    // Any number of trailing slashes is stripped from the base URL, and a URL without one stays as
    // it is.
    void baseUrlTrailingSlashes_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "https://h/admin/mobile_api" << "https://h/admin/mobile_api";
        QTest::newRow("one") << "https://h/admin/mobile_api/" << "https://h/admin/mobile_api";
        QTest::newRow("three") << "https://h/admin/mobile_api///" << "https://h/admin/mobile_api";
    }

    void baseUrlTrailingSlashes()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(QVTMobileApiClient(given).baseUrl(), expected);
    }

    // The QVT_API_BASE_URL environment variable gives the default base, with the same slash
    // stripping. Once it is unset, a built-in default still ends in /admin/mobile_api.
    void defaultBaseUrlFromSetting()
    {
        qputenv("QVT_API_BASE_URL", "http://127.0.0.1:1/admin/mobile_api//");
        QCOMPARE(QVTMobileApiClient().baseUrl(), QStringLiteral("http://127.0.0.1:1/admin/mobile_api"));
        qunsetenv("QVT_API_BASE_URL");
        QVERIFY(QVTMobileApiClient().baseUrl().endsWith(QStringLiteral("/admin/mobile_api")));
    }

    void connectionRefused()
    {
        // A port the system handed out is freed again, so a connection attempt there is refused
        // rather than answered.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close(); // nobody listens there any more
        QVTMobileApiClient client(QStringLiteral("http://127.0.0.1:%1/admin/mobile_api").arg(port));
        client.restoreToken(QStringLiteral("tok"));
        const auto r = await(client.request(QStringLiteral("GET"), QStringLiteral("/session.php")));
        QVERIFY(r.error);
        // A refused connection maps to "Connexion API impossible." with no HTTP status and an
        // empty status text.
        QCOMPARE(r.error->message, QStringLiteral("Connexion API impossible."));
        QVERIFY(!r.error->statusCode);
        QCOMPARE(r.error->status, QString());
    }

    void tlsFailure()
    {
        FakeBackend tls;
        // The TLS backend presents a throw-away certificate that the client does not trust, so the
        // handshake fails before any HTTP request is read.
        if (!tls.listenTls())
            QSKIP("openssl is needed to make the throw-away certificate");
        QVTMobileApiClient client(tls.baseUrl());
        client.restoreToken(QStringLiteral("tok"));
        const auto r = await(client.request(QStringLiteral("GET"), QStringLiteral("/session.php")));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, QStringLiteral("Connexion SSL/TLS impossible."));
        QCOMPARE(tls.requests().size(), 0); // nothing reached a server we could not trust
    }

    void stalledReplies_data()
    {
        QTest::addColumn<bool>("headersFirst");
        QTest::newRow("no headers") << false;
        QTest::newRow("headers then stalled body") << true;
    }

    // Both rows shrink the limits to 300 ms. "no headers" never answers, so the header limit runs
    // out; the other row sends headers and a JSON fragment that is never finished, then holds the
    // connection open, so the body limit runs out. Both report "API hors délai." with no status.
    void stalledReplies()
    {
        QFETCH(bool, headersFirst);
        m_client->headersLimit = 300ms;
        m_client->bodyLimit = 300ms;
        FakeReply reply;
        if (headersFirst) {
            reply.streamed = true;
            reply.holdOpen = true;
            reply.chunks = {{0, QByteArray("{\"ok\":")}};
        } else {
            reply.neverAnswer = true;
        }
        m_server->on("GET", FakeBackend::api(QStringLiteral("/slow.php")), reply);
        const auto r = await(m_client->request(QStringLiteral("GET"), QStringLiteral("/slow.php")));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, QStringLiteral("API hors délai."));
        QVERIFY(!r.error->statusCode);
    }

    void droppedConnection_data()
    {
        QTest::addColumn<bool>("afterHeaders");
        QTest::newRow("before headers") << false;
        QTest::newRow("mid body") << true;
    }

    // A connection dropped before the headers and one dropped partway through the body map to the
    // same "Connexion API impossible.".
    void droppedConnection()
    {
        QFETCH(bool, afterHeaders);
        FakeReply reply = FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        if (afterHeaders)
            reply.dropAfterHeaders = true;
        else
            reply.dropBeforeHeaders = true;
        m_server->on("GET", FakeBackend::api(QStringLiteral("/drop.php")), reply);
        const auto r = await(m_client->request(QStringLiteral("GET"), QStringLiteral("/drop.php")));
        // If the request succeeds by mistake, the received data is printed as the failure text.
        QVERIFY2(r.error, r.ok() ? QJsonDocument(r.value->data.toObject()).toJson().constData() : "");
        QCOMPARE(r.error->message, QStringLiteral("Connexion API impossible."));
    }

    // A redirect off the origin (another port here; from https to http in the
    // TLS row) is refused before anything reaches the other server, for every
    // way credentials leave the client: the pipeline, the form variant, the
    // AJAX gateway with its web-session priming, and the realtime channel
    // (its event stream, then its socket).
    void credentialsStayWithTheirOrigin_data()
    {
        // Four call kinds are tested over plain HTTP, plus one request row where the origin is
        // HTTPS and the redirect points to HTTP.
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("tls");
        for (const char *call : {"request", "form", "ajax", "realtime"})
            QTest::newRow(call) << QString::fromLatin1(call) << false;
        QTest::newRow("request, https to http") << u"request"_s << true;
    }

    void credentialsStayWithTheirOrigin()
    {
        QFETCH(QString, call);
        QFETCH(bool, tls);
        FakeBackend elsewhere;
        QVERIFY(elsewhere.listen());
        // The other server answers everything with ok:true, so any redirect that was followed
        // would turn into a success or a request recorded here.
        elsewhere.setFallback([](const FakeRequest &) { return FakeReply::json(QJsonObject{{u"ok"_s, true}}); });
        FakeBackend tlsOrigin;
        FakeBackend *origin = m_server;
        // The TLS row adds the throw-away CA to the default configuration, so the origin itself is
        // trusted and only the redirect can cause the failure. The scope guard restores the saved
        // trust on every exit from the slot.
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        if (tls) {
            if (!tlsOrigin.listenTls())
                QSKIP("openssl is needed to make the throw-away certificate");
            QSslConfiguration withOurs = trusted;
            withOurs.addCaCertificate(tlsOrigin.tlsCertificate());
            QSslConfiguration::setDefaultConfiguration(withOurs);
            origin = &tlsOrigin;
        }
        const auto restoreTrust = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(trusted); });
        const QByteArray away = elsewhere.origin().toUtf8();
        origin->setFallback([away](const FakeRequest &r) {
            // The Location keeps the original path and query and changes only the origin.
            return FakeReply::empty(302).withHeader("Location", away + r.target.toUtf8());
        });
        origin->onUpgrade(u"/ws/orders"_s, [away](QTcpSocket *socket, const FakeRequest &r) {
            // The socket handshake is answered with a hand-written 302 whose scheme is switched
            // from http: to ws:.
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + QByteArray(away).replace("http:", "ws:") + r.target.toUtf8()
                          + "\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });

        QVTMobileApiClient client(origin->baseUrl());
        client.restoreToken(u"tok-123"_s);
        client.setEntreprise(3);
        QString failure;
        if (call == u"request") {
            const auto r = await(client.request(u"GET"_s, u"/session.php"_s));
            QVERIFY(r.error);
            failure = r.error->message;
        } else if (call == u"form") {
            const auto r = await(client.requestForm({{u"a"_s, u"1"_s}}, u"/save.php"_s));
            QVERIFY(r.error);
            failure = r.error->message;
        } else if (call == u"ajax") {
            const auto r = await(client.adminAjaxGet(u"orders_list"_s));
            QVERIFY(r.error);
            failure = r.error->message;
            // The web-session priming request is sent once to the origin, and its redirect is
            // refused as well.
            QVERIFY(origin->countTo(FakeBackend::api(u"/ticket_x_print_view.php"_s)) == 1); // the priming, refused too
        } else {
            // The realtime wait fails. It tried the event stream once and then the socket once,
            // and followed neither redirect.
            QVERIFY(!await(client.waitForOrdersEvent(QString(), 5)).ok());
            QCOMPARE(origin->countTo(FakeBackend::api(u"/orders_events.php"_s)), 1);
            QCOMPARE(origin->countTo(u"/ws/orders"_s), 1);
        }
        if (call != u"realtime")
            QCOMPARE(failure, u"Erreur HTTP: redirection non sécurisée"_s);
        QVERIFY(!origin->requests().isEmpty());
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void sameOriginRedirectIsFollowed()
    {
        // A relative Location on the same origin is followed, keeping the query "x=1".
        m_server->on("GET", FakeBackend::api(u"/old.php"_s),
                     FakeReply::empty(302).withHeader("Location", "/admin/mobile_api/new.php?x=1"));
        m_server->on("GET", FakeBackend::api(u"/new.php"_s), FakeReply::json(QJsonObject{{u"moved"_s, true}}));
        const auto r = await(m_client->request(u"GET"_s, u"/old.php"_s));
        QVERIFY(r.ok());
        QCOMPARE(r.value->data.toObject().value(u"moved"_s), QJsonValue(true));
        const auto moved = m_server->requestsTo(FakeBackend::api(u"/new.php"_s));
        QCOMPARE(moved.size(), 1);
        // The request after the redirect still carries the token.
        QCOMPARE(moved.first().header("x-mobile-token"), QByteArray("tok-123"));
    }

    // Tearing the client down, by dispose() or by deleting it, ends every
    // wait it started at once, each with the failure its caller expects:
    // requests held open by the backend, a web-session priming and the AJAX
    // request queued behind it, and the realtime wait on its event stream.
    void teardownEndsEveryWait_data()
    {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("dispose") << false;
        QTest::newRow("delete") << true;
    }

    void teardownEndsEveryWait()
    {
        QFETCH(bool, deleteIt);
        // Every request hangs with no answer, so each of the five waits stays pending until the
        // client is torn down.
        m_server->setFallback([](const FakeRequest &) {
            FakeReply silent;
            silent.neverAnswer = true;
            return silent;
        });
        m_client->setEntreprise(3);
        // The list sits behind a shared_ptr, so the coroutines and the slot share one list.
        auto outcomes = std::make_shared<QStringList>();
        // (Arguments, not captures: they live in the coroutine's frame.)
        const auto follow = []<typename T>(QCoro::Task<T> task, std::shared_ptr<QStringList> into) -> QCoro::Task<> {
            const auto r = co_await settle(std::move(task));
            into->append(r.error ? r.error->message : r.ok() ? u"ok"_s : r.otherError);
        };
        // The tasks are kept here until the slot returns.
        std::vector<QCoro::Task<>> waits;
        waits.push_back(follow(m_client->request(u"GET"_s, u"/orders.php"_s), outcomes));
        waits.push_back(follow(m_client->requestForm({{u"a"_s, u"1"_s}}, u"/save.php"_s), outcomes));
        waits.push_back(follow(m_client->adminAjaxGet(u"first"_s), outcomes));  // primes the web session
        waits.push_back(follow(m_client->adminAjaxGet(u"second"_s), outcomes)); // waits for that priming
        waits.push_back(follow(m_client->waitForOrdersEvent(QString(), 30), outcomes));
        // Four requests reach the backend (the second AJAX call waits without one).
        QTRY_COMPARE(m_server->requests().size(), 4);
        QVERIFY(outcomes->isEmpty());

        // m_client is set to null so cleanup does not delete the client a second time, and the
        // QPointer shows when the client is destroyed.
        const QPointer<QVTMobileApiClient> client = std::exchange(m_client, nullptr);
        if (deleteIt) {
            delete client;
        } else {
            client->dispose();
            // Right after dispose the object still exists, and the next check shows it already
            // refuses new requests without sending them.
            QVERIFY(client);
            // Nothing more goes out.
            QCOMPARE(await(client->request(u"GET"_s, u"/late.php"_s)).error->message,
                     u"Erreur API inattendue: client fermé"_s);
        }
        // (A wait on a signal resumes from the event loop, hence the QTRY.)
        QTRY_COMPARE(outcomes->size(), 5);
        // All five waits end with the same closing message, whichever way the client was torn
        // down.
        QCOMPARE(*outcomes, QStringList(5, u"Erreur API inattendue: client fermé"_s));
        // The pointer turns null in both rows, so dispose also leads to the client being
        // destroyed.
        QTRY_VERIFY(!client);
        // The request made after dispose never reached the backend.
        QCOMPARE(m_server->countTo(FakeBackend::api(u"/late.php"_s)), 0);
    }

    void errorsNeverCarryTheAddress()
    {
        // A failure of the HTTP layer must not leak the query (where a caller
        // might have put something private) into the message shown.
        m_server->on("GET", FakeBackend::api(QStringLiteral("/loop.php")),
                     FakeReply::empty(302).withHeader("Location", "/admin/mobile_api/loop.php?secret=1"));
        // The endpoint redirects to itself, so the request fails inside the HTTP layer.
        const auto r = await(m_client->request(QStringLiteral("GET"), QStringLiteral("/loop.php?secret=1")));
        QVERIFY(r.error);
        QVERIFY2(r.error->message.startsWith(QStringLiteral("Erreur HTTP: ")), qPrintable(r.error->message));
        QVERIFY(!r.error->message.contains(QStringLiteral("secret")));
        // The message leaks neither the "secret" query nor the host address.
        QVERIFY(!r.error->message.contains(QStringLiteral("127.0.0.1")));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRequestPipeline)
#include "tst_request_pipeline.moc"
