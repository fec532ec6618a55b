// Sign-in, session and establishment operations against the fake backend:
// what each sends, what it checks before sending, and what an identity
// change drops (web session, orders socket, print agent).

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "print_agent.h"
#include "test_support.h"

#include <QDateTime>
#include <QWebSocket>

namespace {

// Reaches the client's identity-bound members the way the realtime channel
// and the gateway would set them.
class SessionProbeClient : public QVTMobileApiClient
{
public:
    using QVTMobileApiClient::QVTMobileApiClient;

    // A socket is planted the way the realtime channel would open one, tagged with the current
    // establishment, so the tests can check whether an identity change drops it.
    void openSocket()
    {
        m_ordersSocket = new QWebSocket;
        m_ordersSocketEntreprise = m_entreprise;
    }
    // True while the client still holds the planted socket.
    bool socketOpen() const { return !m_ordersSocket.isNull(); }
    // The web session is marked ready without sending a priming request.
    void primeWebSession() { m_adminWebSessionReady = true; }
};

// A print agent that does no work and counts close() calls, so the tests can see when the client
// drops it.
class FakeAgent : public QVTPrintAgent
{
public:
    void run() override {}
    void close() override { ++closes; }
    int closes = 0;
};

// Parses JSON text into an object. Invalid text or a non-object gives an empty object.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The form contains characters that need escaping ('+', '&', spaces, '@', 'é') and an empty vat,
// so registerAccount's body shows both the escaping and how empty fields are sent.
QVTRegistrationForm sampleForm()
{
    QVTRegistrationForm f;
    f.firstName = QStringLiteral("Zoé");
    f.lastName = QStringLiteral("Leroy");
    f.email = QStringLiteral("zoe@x.fr");
    f.phone = QStringLiteral("+33 6 00");
    f.password = QStringLiteral("p&ss word");
    f.companyName = QStringLiteral("Chez Zoé");
    f.address = QStringLiteral("1 rue A");
    f.zip = QStringLiteral("69001");
    f.city = QStringLiteral("Lyon");
    f.country = QStringLiteral("France");
    f.siret = QStringLiteral("123");
    f.vat = QString();
    f.cguAccepted = true;
    return f;
}

// Runs one operation by name; its result is not the point here.
QCoro::Task<> runOperation(QVTMobileApiClient *c, QString op)
{
    // The operation is picked by name, and an unknown name stops the run with qFatal. A failing
    // operation still shows up as an error when the test awaits runOperation, which
    // failedSignInLeavesTheClient relies on.
    if (op == u"login")
        co_await c->login(QStringLiteral("a@b.fr"), QStringLiteral(" p w "));
    else if (op == u"registerAccount")
        co_await c->registerAccount(sampleForm());
    else if (op == u"checkRegistrationEmail")
        co_await c->checkRegistrationEmail(QStringLiteral("a+b@x.fr"), QStringLiteral("MR-1"));
    else if (op == u"refreshSession")
        co_await c->refreshSession();
    else if (op == u"switchEstablishment")
        co_await c->switchEstablishment(7);
    else if (op == u"sendVerification")
        co_await c->verifyEstablishmentEmail();
    else if (op == u"verifyEmail")
        co_await c->verifyEstablishmentEmail(QStringLiteral("123456"));
    else if (op == u"establishments")
        co_await c->fetchEstablishments(QVTEstablishmentsPeriod{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31")});
    else if (op == u"summary")
        co_await c->fetchEstablishments(std::nullopt, true);
    else if (op == u"summaryPeriod")
        co_await c->fetchEstablishments(QVTEstablishmentsPeriod{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31")}, true);
    else if (op == u"unlock")
        co_await c->verifyUnlockCode(QStringLiteral(" 123456 "));
    else if (op == u"passwordReset")
        co_await c->requestPasswordReset(QStringLiteral("  a@b.fr "));
    else if (op == u"appConfig")
        co_await c->fetchAppConfig();
    else
        qFatal("unknown operation");
}

} // namespace

// init sets up each slot with token tok-1, establishment 12 and a fallback reply that keeps
// establishment 12. By default, a request the client adopts therefore renews the token without
// moving the client to another establishment.
class TestSessionOperations : public QObject
{
    Q_OBJECT

    FakeBackend *m_server = nullptr;
    // The test client is the probe subclass, so slots can plant a socket and a ready web session
    // before calling an operation.
    SessionProbeClient *m_client = nullptr;

    QString api(const char *endpoint) { return FakeBackend::api(QString::fromLatin1(endpoint)); }

    // Replaces the fallback, so every later request gets this JSON with this status. The reply is
    // captured by value.
    void answerAll(const QJsonObject &reply, int status = 200)
    {
        m_server->setFallback([reply, status](const FakeRequest &) { return FakeReply::json(reply, status); });
    }

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new SessionProbeClient(m_server->baseUrl(), this);
        m_client->restoreToken(QStringLiteral("tok-1"));
        m_client->setEntreprise(12);
        // The default reply: an ok:true body with token "new-tok", user 4 in establishment 12, and
        // switched false.
        answerAll(obj(R"({"ok":true,"token":"new-tok","user":{"id":4,"entreprise":12},"switched":false})"));
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    // One row per operation gives the expected method, path, raw query, whether credentials are
    // sent, and the JSON or form body, if any.
    void requestShape_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");   // raw, as sent
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QByteArray>("json"); // expected JSON body, or empty
        QTest::addColumn<QString>("form");    // expected form body, or empty

        // Login sends no credentials, and the password keeps its spaces (" p w ").
        QTest::newRow("login") << "login" << "POST" << api("/login.php") << "" << false
                               << QByteArray(R"({"email":"a@b.fr","password":" p w "})") << "";
        // Registration posts a form to /admin/register.php, outside the API base, with fields in a
        // fixed order. Worked example: "+33 6 00" becomes "%2B33+6+00", "p&ss word" becomes
        // "p%26ss+word", an empty multi_restaurant_code becomes "multi_restaurant_code=", and
        // cguAccepted becomes 1.
        QTest::newRow("registerAccount")
            << "registerAccount" << "POST" << "/admin/register.php" << "" << false << QByteArray()
            << "action=register&mobile_app=1&multi_restaurant_code=&first_name=Zo%C3%A9&last_name=Leroy"
               "&email=zoe%40x.fr&phone=%2B33+6+00&password=p%26ss+word&company_name=Chez+Zo%C3%A9"
               "&address=1+rue+A&zip=69001&city=Lyon&country=France&siret=123&vat=&cgu_accept=1";
        // '+' and '@' in the e-mail are escaped as %2B and %40.
        QTest::newRow("checkRegistrationEmail")
            << "checkRegistrationEmail" << "POST" << "/admin/register.php" << "" << false << QByteArray()
            << "action=check_email&email=a%2Bb%40x.fr&multi_restaurant_code=MR-1";
        QTest::newRow("refreshSession") << "refreshSession" << "GET" << api("/session.php") << "" << true
                                        << QByteArray() << "";
        QTest::newRow("switchEstablishment") << "switchEstablishment" << "POST" << api("/multi_restaurant.php") << ""
                                             << true << QByteArray(R"({"action":"switch","entreprise":7})") << "";
        QTest::newRow("send verification") << "sendVerification" << "POST" << api("/multi_restaurant.php") << ""
                                           << true << QByteArray(R"({"action":"send_verification"})") << "";
        QTest::newRow("verify e-mail") << "verifyEmail" << "POST" << api("/multi_restaurant.php") << "" << true
                                       << QByteArray(R"({"action":"verify_email","code":"123456"})") << "";
        // A period given without summary adds nothing to the query.
        QTest::newRow("establishments: a period without summary is not sent")
            << "establishments" << "GET" << api("/multi_restaurant.php") << "" << true << QByteArray() << "";
        QTest::newRow("summary") << "summary" << "GET" << api("/multi_restaurant.php") << "view=summary" << true
                                 << QByteArray() << "";
        // A summary with a period sends view=summary, then start, then end.
        QTest::newRow("summary with period") << "summaryPeriod" << "GET" << api("/multi_restaurant.php")
                                             << "view=summary&start=2024-01-01&end=2024-01-31" << true
                                             << QByteArray() << "";
        // The unlock code " 123456 " is trimmed to "123456" before it is sent.
        QTest::newRow("unlock code trimmed") << "unlock" << "POST" << api("/unlock.php") << "" << true
                                             << QByteArray(R"({"code":"123456"})") << "";
        QTest::newRow("password reset e-mail trimmed") << "passwordReset" << "POST" << api("/forgot.php") << ""
                                                       << false << QByteArray(R"({"email":"a@b.fr"})") << "";
        // "_ts=" is a marker: this query holds a millisecond timestamp, which is checked against a
        // time window rather than a fixed value.
        QTest::newRow("app config") << "appConfig" << "GET" << api("/app_config.php") << "_ts=" << false
                                    << QByteArray() << "";
    }
    // Runs the operation against the default reply and checks that exactly one request went out,
    // with the row's shape.
    void requestShape()
    {
        QFETCH(QString, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(bool, auth);
        QFETCH(QByteArray, json);
        QFETCH(QString, form);

        // The time is taken before the call, so the _ts value must fall between it and the time of
        // the check.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto done = await(runOperation(m_client, op));
        QVERIFY2(done.ok(), done.error ? qPrintable(done.error->message) : qPrintable(done.otherError));
        QCOMPARE(m_server->requests().size(), 1);
        const FakeRequest &r = m_server->requests().first();
        QCOMPARE(QString::fromLatin1(r.method), method);
        QCOMPARE(r.path, path);
        if (query == u"_ts=") {
            QCOMPARE(r.query.size(), 1);
            QCOMPARE(r.query.first().first, QStringLiteral("_ts"));
            const qint64 ts = r.query.first().second.toLongLong();
            // The timestamp must lie between the time taken before the call and the current time.
            QVERIFY(ts >= before && ts <= QDateTime::currentMSecsSinceEpoch());
        } else {
            QCOMPARE(r.rawQuery, query);
        }
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        if (auth) {
            QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-1"));
            QCOMPARE(r.header("x-mobile-token"), QByteArray("tok-1"));
        } else {
            // A token is held, yet none is sent.
            QVERIFY(!r.hasHeader("authorization"));
            QVERIFY(!r.hasHeader("x-mobile-token"));
        }
        // Exactly one of the json and form columns is filled, or neither; in that last case the
        // request must have no body.
        if (!json.isEmpty()) {
            QVERIFY(r.header("content-type").startsWith("application/json"));
            QCOMPARE(r.json().toObject(), obj(json));
        } else if (!form.isEmpty()) {
            QVERIFY(r.header("content-type").startsWith("application/x-www-form-urlencoded"));
            QCOMPARE(QString::fromUtf8(r.body), form);
        } else {
            QVERIFY(r.body.isEmpty());
        }
        // The token never travels in an address.
        QVERIFY(!r.target.contains(QStringLiteral("tok-1")));
    }

    // Each row must fail before sending anything. An unlock code must be exactly six ASCII digits
    // after trimming, so five or seven digits, a letter, an inner space, an empty code and
    // non-ASCII digits are all refused. Also refused: a blank reset e-mail, token-bound operations
    // without a token, and sign-in or registration over plain HTTP to another host.
    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("message");
        const QString badCode = QStringLiteral("Code invalide (6 chiffres).");
        QTest::newRow("unlock, five digits") << "unlock" << "12345" << badCode;
        QTest::newRow("unlock, seven digits") << "unlock" << "1234567" << badCode;
        QTest::newRow("unlock, a letter") << "unlock" << "12a456" << badCode;
        QTest::newRow("unlock, inner blank") << "unlock" << "123 456" << badCode;
        QTest::newRow("unlock, empty") << "unlock" << "" << badCode;
        QTest::newRow("unlock, non-ASCII digits") << "unlock" << QStringLiteral("١٢٣٤٥٦") << badCode;
        QTest::newRow("password reset, blank") << "reset" << "   " << "Email invalide.";
        QTest::newRow("refresh without token") << "refreshNoToken" << "" << "Session API absente.";
        QTest::newRow("establishments without token") << "establishmentsNoToken" << "" << "Session API absente.";
        QTest::newRow("unlock without token") << "unlockNoToken" << "" << "Session API absente.";
        QTest::newRow("login in the clear to another host")
            << "loginClear" << "" << "Erreur requête API: connexion non chiffrée refusée.";
        QTest::newRow("registration in the clear to another host")
            << "registerClear" << "" << "Erreur requête API: connexion non chiffrée refusée.";
    }
    // Each case must fail with the row's message, no HTTP status, and no request at m_server.
    void checksBeforeSending()
    {
        QFETCH(QString, op);
        QFETCH(QString, arg);
        QFETCH(QString, message);
        // A plain-HTTP client aimed at a host other than the test server, for the unencrypted
        // rows.
        SessionProbeClient remote(QStringLiteral("http://192.0.2.1/admin/mobile_api"));
        Settled<Done> done;
        // Any operation's task is wrapped into Task<>, so results of different types fit into one
        // Settled<Done>.
        auto asDone = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
        if (op == u"unlock") {
            done = await(asDone(m_client->verifyUnlockCode(arg)));
        } else if (op == u"reset") {
            done = await(asDone(m_client->requestPasswordReset(arg)));
        } else if (op == u"refreshNoToken") {
            // A whitespace-only token counts as no token at all.
            m_client->restoreToken(QStringLiteral("   "));
            done = await(asDone(m_client->refreshSession()));
        } else if (op == u"establishmentsNoToken") {
            m_client->clearToken();
            done = await(asDone(m_client->fetchEstablishments()));
        } else if (op == u"unlockNoToken") {
            m_client->clearToken();
            done = await(asDone(m_client->verifyUnlockCode(QStringLiteral("123456"))));
        } else if (op == u"loginClear") {
            done = await(asDone(remote.login(QStringLiteral("a@b.fr"), QStringLiteral("pw"))));
        } else if (op == u"registerClear") {
            done = await(asDone(remote.registerAccount(sampleForm())));
        }
        QVERIFY(!done.ok());
        QVERIFY(done.error);
        QCOMPARE(done.error->message, message);
        QVERIFY(!done.error->statusCode);
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The client starts in establishment 5. The login reply names "12" as a string, which is read
    // as 12. Because the establishment changes, the agent is closed and detached, the socket
    // dropped and the web session reset, and the new token is adopted.
    void loginAdoptsTheSession()
    {
        FakeAgent agent;
        m_client->setEntreprise(5);
        m_client->setPrintRelay(&agent);
        m_client->openSocket();
        m_client->primeWebSession();
        answerAll(obj(R"({"ok":true,"token":"new-tok","expires_at":"2030-01-01 00:00:00",
                          "user":{"id":4,"entreprise":"12","prenom":"Ana"}})"));
        const auto got = await(m_client->login(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
        QVERIFY(got.ok());
        QCOMPARE(got.value->token, QStringLiteral("new-tok"));
        QCOMPARE(got.value->firstName, QStringLiteral("Ana"));
        QCOMPARE(m_client->token(), QStringLiteral("new-tok"));
        QCOMPARE(m_client->entreprise(), 12);
        QVERIFY(!m_client->adminWebSessionReady());
        QVERIFY(!m_client->socketOpen());
        // Another establishment: the agent bound to the old one is dropped.
        QCOMPARE(agent.closes, 1);
        QCOMPARE(m_client->printRelay(), nullptr);
    }

    // The rows cover an HTTP refusal with a message, ok:false on a 200 (generic "Erreur API"), an
    // ok:true reply without a token, a registration conflict, and unlock replies that switch user
    // but lack a token or name establishment 0.
    void failedSignInLeavesTheClient_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("login refused") << "login" << 401
                                       << QByteArray(R"({"ok":false,"message":"Identifiants incorrects."})")
                                       << "Identifiants incorrects.";
        QTest::newRow("login ok false on 200") << "login" << 200 << QByteArray(R"({"ok":false})") << "Erreur API";
        QTest::newRow("login without token") << "login" << 200 << QByteArray(R"({"ok":true,"user":{"id":1}})")
                                             << "Token API manquant.";
        QTest::newRow("registration conflict") << "registerAccount" << 409
                                               << QByteArray(R"({"ok":false,"message":"Email déjà utilisé."})")
                                               << "Email déjà utilisé.";
        QTest::newRow("refresh without token") << "refreshSession" << 200 << QByteArray(R"({"ok":true})")
                                               << "Token API manquant.";
        QTest::newRow("unlock switched without token")
            << "unlock" << 200 << QByteArray(R"({"switched":true,"user":{"entreprise":12}})")
            << "Token de session manquant.";
        QTest::newRow("unlock switched, no establishment")
            << "unlock" << 200 << QByteArray(R"({"switched":true,"token":"x","user":{"entreprise":0}})")
            << "Entreprise de session invalide.";
    }
    // After any of these failures, the token, establishment, web session, socket and agent must
    // all be untouched.
    void failedSignInLeavesTheClient()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        FakeAgent agent;
        m_client->setPrintRelay(&agent);
        m_client->openSocket();
        m_client->primeWebSession();
        answerAll(obj(reply), status);
        const auto done = await(runOperation(m_client, op));
        QVERIFY(done.error);
        QCOMPARE(done.error->message, message);
        // The status code is compared only for non-200 rows.
        if (status != 200)
            QCOMPARE(done.error->statusCode, status);
        QCOMPARE(m_client->token(), QStringLiteral("tok-1"));
        QCOMPARE(m_client->entreprise(), 12);
        QVERIFY(m_client->adminWebSessionReady());
        QVERIFY(m_client->socketOpen());
        QCOMPARE(agent.closes, 0);
        QCOMPARE(m_client->printRelay(), &agent);
    }

    // With switched false, tok-1 is kept even though the reply carries a token. A switch within
    // establishment 12 keeps the agent. A switch to "30", a string read as 30, closes the agent
    // once.
    void unlock_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<qint64>("entreprise");
        QTest::addColumn<int>("agentCloses");
        QTest::newRow("same user stays") << QByteArray(R"({"ok":true,"switched":false,"token":"other"})") << false
                                         << qint64(12) << 0;
        QTest::newRow("other user, same establishment")
            << QByteArray(R"({"switched":true,"token":"chef-tok","user":{"id":9,"entreprise":12,"nom":"Chef"}})")
            << true << qint64(12) << 0;
        QTest::newRow("other establishment drops the agent")
            << QByteArray(R"({"switched":true,"token":"chef-tok","user":{"id":9,"entreprise":"30"}})") << true
            << qint64(30) << 1;
    }
    // The result holds a session only when the user switched. Any switch resets the web session
    // and drops the socket, even within the same establishment, while the agent is closed only
    // when the establishment changes.
    void unlock()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, switched);
        QFETCH(qint64, entreprise);
        QFETCH(int, agentCloses);
        FakeAgent agent;
        m_client->setPrintRelay(&agent);
        m_client->openSocket();
        m_client->primeWebSession();
        answerAll(obj(reply));
        const auto got = await(m_client->verifyUnlockCode(QStringLiteral("654321")));
        QVERIFY(got.ok());
        QCOMPARE(got.value->has_value(), switched);
        QCOMPARE(m_client->token(), switched ? QStringLiteral("chef-tok") : QStringLiteral("tok-1"));
        QCOMPARE(m_client->entreprise(), entreprise);
        QCOMPARE(m_client->adminWebSessionReady(), !switched);
        QCOMPARE(m_client->socketOpen(), !switched);
        QCOMPARE(agent.closes, agentCloses);
        if (switched) {
            QCOMPARE((*got.value)->token, QStringLiteral("chef-tok"));
            QCOMPARE((*got.value)->userId, 9);
        }
    }

    void refreshKeepsOrMovesTheIdentity()
    {
        FakeAgent agent;
        m_client->setPrintRelay(&agent);
        m_client->openSocket();
        m_client->primeWebSession();
        // Same establishment: a renewed token, nothing dropped.
        auto got = await(m_client->refreshSession());
        QVERIFY(got.ok());
        QCOMPARE(m_client->token(), QStringLiteral("new-tok"));
        QVERIFY(m_client->socketOpen());
        QVERIFY(m_client->adminWebSessionReady());
        QCOMPARE(agent.closes, 0);
        // The backend moved the session elsewhere: nothing stays bound to 12.
        answerAll(obj(R"({"ok":true,"token":"t3","user":{"entreprise":40}})"));
        got = await(m_client->refreshSession());
        QVERIFY(got.ok());
        QCOMPARE(m_client->entreprise(), 40);
        QVERIFY(!m_client->socketOpen());
        QVERIFY(!m_client->adminWebSessionReady());
        QCOMPARE(agent.closes, 1);
    }

    // switchEstablishment returns the session for 7 without adopting it. Listing establishments
    // and sending the verification e-mail leave the client's identity and bindings as they were.
    void switchAndOthersChangeNothing()
    {
        m_client->openSocket();
        m_client->primeWebSession();
        answerAll(obj(R"({"ok":true,"token":"t7","user":{"entreprise":7},"establishments":[]})"));
        const auto s = await(m_client->switchEstablishment(7));
        QVERIFY(s.ok());
        QCOMPARE(s.value->entreprise, 7);
        QVERIFY(await(m_client->fetchEstablishments()).ok());
        QVERIFY(await(m_client->verifyEstablishmentEmail()).ok());
        QCOMPARE(m_client->token(), QStringLiteral("tok-1"));
        QCOMPARE(m_client->entreprise(), 12);
        QVERIFY(m_client->socketOpen());
        QVERIFY(m_client->adminWebSessionReady());
    }

    void setEntreprise()
    {
        FakeAgent agent;
        m_client->setPrintRelay(&agent);
        m_client->openSocket();
        m_client->primeWebSession();
        // The current id: nothing happens.
        m_client->setEntreprise(12);
        QVERIFY(m_client->socketOpen());
        QVERIFY(m_client->adminWebSessionReady());
        QCOMPARE(agent.closes, 0);
        // -5 means none.
        m_client->setEntreprise(-5);
        QCOMPARE(m_client->entreprise(), 0);
        QCOMPARE(agent.closes, 1);
        QCOMPARE(m_client->printRelay(), nullptr);
        QVERIFY(!m_client->socketOpen());
        QVERIFY(!m_client->adminWebSessionReady());
        QCOMPARE(m_client->ordersSocketEntreprise(), 0);
        // Again with 0: nothing to do.
        FakeAgent second;
        m_client->setPrintRelay(&second);
        m_client->primeWebSession();
        // Already at 0, so the new agent and the ready web session are left alone.
        m_client->setEntreprise(0);
        QCOMPARE(second.closes, 0);
        QVERIFY(m_client->adminWebSessionReady());
        // The relay is cleared so the client keeps no pointer to the stack-local agent after this
        // slot.
        m_client->setPrintRelay(nullptr);
    }

    void restoreAndClearToken()
    {
        FakeAgent agent;
        m_client->setPrintRelay(&agent);
        m_client->openSocket();
        m_client->primeWebSession();
        // The same token again: the web session is primed anew, the socket stays.
        m_client->restoreToken(QStringLiteral(" tok-1 "));
        QCOMPARE(m_client->token(), QStringLiteral("tok-1"));
        QVERIFY(!m_client->adminWebSessionReady());
        QVERIFY(m_client->socketOpen());
        // Another token: the socket opened under the old one goes.
        m_client->restoreToken(QStringLiteral("tok-2"));
        QVERIFY(!m_client->socketOpen());
        QCOMPARE(agent.closes, 0);
        QCOMPARE(m_client->entreprise(), 12);

        m_client->openSocket();
        m_client->primeWebSession();
        // Clearing the token drops everything: establishment back to 0, socket, web session and
        // agent.
        m_client->clearToken();
        QCOMPARE(m_client->token(), QString());
        QCOMPARE(m_client->entreprise(), 0);
        QVERIFY(!m_client->socketOpen());
        QVERIFY(!m_client->adminWebSessionReady());
        QCOMPARE(agent.closes, 1);
        QCOMPARE(m_client->printRelay(), nullptr);
    }

    void passwordResetText()
    {
        answerAll(obj(R"({"ok":true})"));
        auto got = await(m_client->requestPasswordReset(QStringLiteral("a@b.fr")));
        // With no message in the reply, a fixed default text is returned.
        QCOMPARE(*got.value, QStringLiteral("Si cet email existe, un lien de réinitialisation vient d'être envoyé. "
                                            "Vérifiez aussi vos spams."));
        answerAll(obj(R"({"ok":true,"message":" Lien envoyé. "})"));
        got = await(m_client->requestPasswordReset(QStringLiteral("a@b.fr")));
        // A message from the server is trimmed and returned instead of the default.
        QCOMPARE(*got.value, QStringLiteral("Lien envoyé."));
    }

    void appConfigAndReplies()
    {
        answerAll(obj(R"({"ok":true,"show_registration_and_subscription":true,"email_taken":true})"));
        const auto config = await(m_client->fetchAppConfig());
        // The config flag is read from show_registration_and_subscription.
        QVERIFY(config.value->showRegistrationAndSubscription);
        const auto check = await(m_client->checkRegistrationEmail(QStringLiteral("a@b.fr"), QString()));
        // checkRegistrationEmail hands back the reply object itself, so callers read fields such
        // as email_taken directly.
        QCOMPARE(check.value->value(QLatin1String("email_taken")).toBool(), true);
    }

    void registrationAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // The registration address keeps the scheme, host and port, and replaces the API path with
        // /admin/register.php. Trailing slashes on the base change nothing.
        QTest::newRow("api path dropped") << "https://app.x.fr/admin/mobile_api" << "https://app.x.fr/admin/register.php";
        QTest::newRow("port kept") << "http://127.0.0.1:8787/admin/mobile_api///"
                                   << "http://127.0.0.1:8787/admin/register.php";
    }
    void registrationAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(QVTMobileApiClient(base).registrationUri().toString(), expected);
    }

    void printChannel()
    {
        // Channels 1, 2 and 3 are kept, and any other value (4, 0, -1) falls back to 1.
        for (const auto &[given, kept] : {std::pair{2, 2}, {3, 3}, {1, 1}, {4, 1}, {0, 1}, {-1, 1}}) {
            m_client->setPrintChannel(given);
            QCOMPARE(m_client->printChannel(), kept);
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSessionOperations)
#include "tst_session_operations.moc"
