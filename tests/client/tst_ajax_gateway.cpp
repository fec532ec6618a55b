// The back office's AJAX gateway: checks before sending, the query it builds,
// the one shared web-session priming, and the shared hygiene fallback.

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "test_support.h"

class TestAjaxGateway : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    const QString primePath = FakeBackend::api(QStringLiteral("/ticket_x_print_view.php"));
    const QString ajaxPath = QStringLiteral("/admin/ajax.php");

    static QJsonObject ok(const QJsonObject &extra = {})
    {
        QJsonObject o = extra;
        o.insert(QStringLiteral("ok"), true);
        return o;
    }

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_server->on("GET", primePath, FakeReply::text("<html>ticket</html>", 200, "text/html"));
        m_server->on("*", ajaxPath, FakeReply::json(ok({{QStringLiteral("rows"), 3}})));
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(QStringLiteral("tok"));
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank endpoint") << "   " << "GET" << "Endpoint AJAX invalide.";
        QTest::newRow("bad method") << "ajax_x.php" << "PUT" << "Méthode AJAX invalide.";
        QTest::newRow("empty method") << "ajax_x.php" << "" << "Méthode AJAX invalide.";
    }

    void checksBeforeSending()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, method);
        QFETCH(QString, message);
        const auto r = await(m_client->requestAdminAjax(endpoint, method));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, message);
        QCOMPARE(m_server->requests().size(), 0); // not even the priming
    }

    void queryShape_data()
    {
        QTest::addColumn<qint64>("entreprise");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QueryItems>("query");
        QTest::addColumn<QString>("expectedQuery");

        QTest::newRow("establishment added") << qint64(7) << "get" << QueryItems{{QStringLiteral("day"), QStringLiteral("2024-05-01")}}
                                             << "f=ajax_plan.php&day=2024-05-01&entreprise=7";
        QTest::newRow("caller's establishment kept") << qint64(7) << "GET" << QueryItems{{QStringLiteral("entreprise"), QStringLiteral("9")}}
                                                     << "f=ajax_plan.php&entreprise=9";
        QTest::newRow("no establishment") << qint64(0) << "GET" << QueryItems{} << "f=ajax_plan.php";
        QTest::newRow("blank key dropped, key trimmed, value kept")
            << qint64(0) << "GET" << QueryItems{{QStringLiteral("  "), QStringLiteral("x")}, {QStringLiteral(" q "), QStringLiteral(" a+b ")}}
            << "f=ajax_plan.php&q=+a%2Bb+";
        QTest::newRow("caller's f replaces the endpoint") << qint64(0) << "POST" << QueryItems{{QStringLiteral("f"), QStringLiteral("other.php")}}
                                                          << "f=other.php";
    }

    void queryShape()
    {
        QFETCH(qint64, entreprise);
        QFETCH(QString, method);
        QFETCH(QueryItems, query);
        QFETCH(QString, expectedQuery);
        m_client->setEntreprise(entreprise);
        const auto r = await(m_client->requestAdminAjax(QStringLiteral(" ajax_plan.php "), method,
                                                        {{QStringLiteral("name"), QStringLiteral("Table 1")}}, query));
        QVERIFY(r.ok());
        QCOMPARE(r.value->value(QStringLiteral("rows")).toInt(), 3);
        const FakeRequest sent = m_server->requestsTo(ajaxPath).last();
        QCOMPARE(sent.rawQuery, expectedQuery);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(sent.header("x-mobile-token"), QByteArray("tok"));
        if (method.toUpper() == u"POST") {
            QCOMPARE(sent.body, QByteArray("name=Table+1")); // no establishment added to the form
            QCOMPARE(sent.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
        } else {
            QVERIFY(sent.body.isEmpty());
        }
    }

    void concurrentRequestsPrimeOnce()
    {
        m_server->on("GET", primePath, FakeReply::text("ok").withDelay(150));
        auto first = settle(m_client->adminAjaxGet(QStringLiteral("a.php")));
        auto second = settle(m_client->adminAjaxPost(QStringLiteral("b.php"), {}));
        QVERIFY(QCoro::waitFor(std::move(first)).ok());
        QVERIFY(QCoro::waitFor(std::move(second)).ok());
        QCOMPARE(m_server->countTo(primePath), 1);
        QCOMPARE(m_server->countTo(ajaxPath), 2);
        const FakeRequest prime = m_server->requestsTo(primePath).first();
        QCOMPARE(prime.queryValue(QStringLiteral("autoprint")), QStringLiteral("0"));
        QCOMPARE(prime.queryValue(QStringLiteral("dbt_service")), QStringLiteral("04:00:00"));
        QVERIFY(prime.queryValue(QStringLiteral("_ts")).toLongLong() > 0);
        QCOMPARE(prime.header("authorization"), QByteArray("Bearer tok"));
        // Primed: the next request goes straight through.
        QVERIFY(await(m_client->adminAjaxGet(QStringLiteral("c.php"))).ok());
        QCOMPARE(m_server->countTo(primePath), 1);
    }

    void failedPrimingIsRetriedNextTime()
    {
        m_server->on("GET", primePath, FakeReply::empty(500));
        QVERIFY(await(m_client->adminAjaxGet(QStringLiteral("a.php"))).ok());
        QVERIFY(!m_client->adminWebSessionReady());
        QVERIFY(await(m_client->adminAjaxGet(QStringLiteral("a.php"))).ok());
        QCOMPARE(m_server->countTo(primePath), 2);
    }

    void identityChangeUnprimes()
    {
        QVERIFY(await(m_client->adminAjaxGet(QStringLiteral("a.php"))).ok());
        QVERIFY(m_client->adminWebSessionReady());
        m_client->setEntreprise(4);
        QVERIFY(!m_client->adminWebSessionReady());
        QVERIFY(await(m_client->adminAjaxGet(QStringLiteral("a.php"))).ok());
        QCOMPARE(m_server->countTo(primePath), 2);
    }

    void primingOfAnOldIdentityDoesNotCount()
    {
        m_server->on("GET", primePath, FakeReply::text("ok").withDelay(150));
        auto pending = settle(m_client->adminAjaxGet(QStringLiteral("a.php")));
        m_client->restoreToken(QStringLiteral("other")); // identity changes while priming
        QVERIFY(QCoro::waitFor(std::move(pending)).ok());
        QVERIFY(!m_client->adminWebSessionReady());
    }

    void hygieneFallback_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fallsBack");
        const QByteArray routeCode(R"({"ok":false,"status":"invalid_ajax_route","message":"Route inconnue"})");
        const QByteArray routeWord(R"({"ok":false,"message":"INVALID_AJAX_ROUTE"})");
        const QByteArray grams(R"({"ok":false,"message":"Lot de 500 g refusé"})");
        QTest::newRow("GET 404") << "GET" << 404 << QByteArray() << true;
        QTest::newRow("POST 404") << "POST" << 404 << QByteArray() << true;
        QTest::newRow("GET 502 empty") << "GET" << 502 << QByteArray() << true;
        QTest::newRow("POST 502: maybe stored") << "POST" << 502 << QByteArray() << false;
        QTest::newRow("POST 500") << "POST" << 500 << QByteArray(R"({"message":"internal_error"})") << false;
        QTest::newRow("GET route code") << "GET" << 200 << routeCode << true;
        QTest::newRow("POST route code") << "POST" << 200 << routeCode << true;
        QTest::newRow("GET route word in text") << "GET" << 200 << routeWord << true;
        QTest::newRow("POST route word in text") << "POST" << 200 << routeWord << false;
        QTest::newRow("POST 500 in a refusal") << "POST" << 200 << grams << false;
        QTest::newRow("plain refusal") << "GET" << 200 << QByteArray(R"({"ok":false,"message":"Refusé"})") << false;
        QTest::newRow("403") << "POST" << 403 << QByteArray(R"({"message":"Interdit"})") << false;
    }

    void hygieneFallback()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fallsBack);
        m_client->setEntreprise(7);
        m_server->on("*", ajaxPath, FakeReply::text(body, status, "application/json"));
        const QString shared = FakeBackend::api(QStringLiteral("/shared_hygiene/ajax/ajax_temp_list.php"));
        m_server->on("*", shared, FakeReply::json(ok({{QStringLiteral("items"), 2}})));

        const auto r = await(m_client->requestAdminAjaxWithHygieneFallback(
            QStringLiteral("ajax_temp_list.php"), method, {{QStringLiteral("zone"), QStringLiteral("1")}},
            {{QStringLiteral("day"), QStringLiteral("2024-05-01")}}));
        QCOMPARE(m_server->countTo(ajaxPath), 1);
        if (!fallsBack) {
            QVERIFY(r.error);
            QCOMPARE(m_server->countTo(shared), 0);
            return;
        }
        QVERIFY(r.ok());
        QCOMPARE(r.value->value(QStringLiteral("items")).toInt(), 2);
        const FakeRequest sent = m_server->requestsTo(shared).last();
        QCOMPARE(sent.method, method.toLatin1());
        QCOMPARE(sent.rawQuery, QStringLiteral("day=2024-05-01&entreprise=7"));
        if (method == u"POST")
            QCOMPARE(sent.body, QByteArray("zone=1&entreprise=7"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    }

    void retryableErrors_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retryable");
        QTest::newRow("500") << "GET" << 500 << "" << "x" << true;
        QTest::newRow("503") << "GET" << 503 << "" << "x" << true;
        QTest::newRow("401") << "GET" << 401 << "" << "x" << false;
        QTest::newRow("no status, 404 in text") << "GET" << 0 << "" << "Erreur API HTTP 404" << true;
        QTest::newRow("internal_error word") << "GET" << 200 << "" << "  Internal_Error " << true;
        QTest::newRow("ajax_not_found word") << "GET" << 200 << "" << "ajax_not_found" << true;
        QTest::newRow("other") << "GET" << 200 << "" << "Erreur" << false;
        QTest::newRow("post 404") << "POST" << 404 << "" << "x" << true;
        QTest::newRow("post 503") << "post" << 503 << "" << "x" << false;
        QTest::newRow("post, 404 in text only") << "POST" << 0 << "" << "Erreur API HTTP 404" << false;
        QTest::newRow("post ajax_not_found code") << " post " << 200 << " AJAX_NOT_FOUND " << "Refusé" << true;
        QTest::newRow("post other code") << "POST" << 200 << "invalid_qty" << "ajax_not_found" << false;
    }

    void retryableErrors()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, retryable);
        const QVTApiException e(message, status ? std::optional<int>(status) : std::nullopt, code);
        QCOMPARE(QVTMobileApiClient::isRetryableAdminAjaxError(e, method), retryable);
    }

    void sharedHygieneChecks()
    {
        auto r = await(m_client->requestSharedHygieneAjax(QStringLiteral(" "), {}, QStringLiteral("GET"), {}));
        QCOMPARE(r.error->message, QStringLiteral("Endpoint hygiène invalide."));
        r = await(m_client->requestSharedHygieneAjax(QStringLiteral("x.php"), {}, QStringLiteral("DELETE"), {}));
        QCOMPARE(r.error->message, QStringLiteral("Méthode hygiène invalide."));
        QCOMPARE(m_server->requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAjaxGateway)
#include "tst_ajax_gateway.moc"
