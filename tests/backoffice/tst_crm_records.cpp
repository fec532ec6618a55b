// The customer and loyalty records and the requests of their operations.

#include "backoffice/crm_records.h"
#include "backoffice/mobile_api_client_crm.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

// Each test gets a fresh fake backend and a client holding token "tok"; the parsing tests use
// neither.
class TestCrmRecords : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;

    // One path serves both the loyalty GET and its POST operations.
    QString loyalty() const { return FakeBackend::api(u"/loyalty.php"_s); }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
    }
    void cleanup()
    {
        delete client;
        client = nullptr;
        backend.reset();
    }

    // Names are trimmed; a blank first_name falls back to prenom and a missing last_name to nom;
    // the display name is both names, the one present, or "Client #" and the id.
    void summary_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("display");
        QTest::newRow("english keys") << qvtQuotedJson("{'id': 3, 'first_name': ' Ana ', 'last_name': 'Lopez'}")
                                      << u"Ana"_s << u"Ana Lopez"_s;
        QTest::newRow("blank first name, prenom")
            << qvtQuotedJson("{'id': 3, 'first_name': '  ', 'prenom': 'Zoé', 'nom': 'Roy'}") << u"Zoé"_s
            << u"Zoé Roy"_s;
        QTest::newRow("no names") << qvtQuotedJson("{'id': 7, 'first_name': '', 'nom': ' '}") << QString()
                                  << u"Client #7"_s;
        // A last name alone is the whole display name.
        QTest::newRow("last name only") << qvtQuotedJson("{'id': '9', 'last_name': 'Roy'}") << QString() << u"Roy"_s;
    }
    void summary()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, first);
        QFETCH(QString, display);
        const QVTCustomerSummary s = QVTCustomerSummary::fromApiJson(json);
        QCOMPARE(s.firstName, first);
        QCOMPARE(s.displayName(), display);
    }

    void directory()
    {
        // Non-object entries, 5 and 'x', are skipped; orders and max_spent given as text are read
        // as numbers.
        const QVTCustomersResult r = QVTCustomersResult::fromApiJson(qvtQuotedJson(
            "{'customers': [{'id': 1, 'orders': '3', 'spent': 45.2, 'points': 12}, 5, 'x', {'id': 2}],"
            " 'max_spent': '80.5'}"));
        QCOMPARE(r.customers.size(), 2);
        QCOMPARE(r.customers.at(0).id, 1);
        QCOMPARE(r.customers.at(0).orders, 3);
        QCOMPARE(r.customers.at(0).spent, 45.2);
        QCOMPARE(r.customers.at(0).points, 12);
        QCOMPARE(r.customers.at(1).id, 2);
        QCOMPARE(r.maxSpent, 80.5);
        // customers given as an object, not a list, gives no customers.
        QVERIFY(QVTCustomersResult::fromApiJson(qvtQuotedJson("{'customers': {'id': 1}}")).customers.isEmpty());
        // An empty object gives the default result.
        QCOMPARE(QVTCustomersResult::fromApiJson({}), QVTCustomersResult{});
    }

    // Customer, points, top products and history are all read from one detail reply.
    void detail()
    {
        const QVTCustomerDetail d = QVTCustomerDetail::fromApiJson(qvtQuotedJson(
            "{'customer': {'id': 4, 'first_name': 'Ana', 'phone': '06 12'}, 'points': 120,"
            " 'top_products': [{'nom': 'Tarte', 'image': '/t.png', 'quantity': 2}, {'quantity': 1}],"
            " 'history': [{'points': -40, 'label': 'Bon'}, {'points': '25'}]}"));
        QCOMPARE(d.customer.id, 4);
        QCOMPARE(d.customer.phone, u"06 12"_s);
        QCOMPARE(d.points, 120);
        QCOMPARE(d.topProducts.size(), 2);
        QCOMPARE(d.topProducts.at(0).name, u"Tarte"_s);
        QCOMPARE(d.topProducts.at(0).imageUrl, u"/t.png"_s);
        // A product without a name is called "Article".
        QCOMPARE(d.topProducts.at(1).name, u"Article"_s);
        QCOMPARE(d.history.at(0).points, -40);
        // History points given as text, '25', are read as numbers.
        QCOMPARE(d.history.at(1).points, 25);
        // A missing label stays empty here; the page supplies its own wording.
        QVERIFY(d.history.at(1).label.isEmpty());
        // A customer that is not an object gives id 0 and the default country "France".
        const QVTCustomerDetail empty = QVTCustomerDetail::fromApiJson(qvtQuotedJson("{'customer': 'x'}"));
        QCOMPARE(empty.customer.id, 0);
        QCOMPARE(empty.customer.country, u"France"_s);
    }

    void loyaltyConfig_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("perEuro");
        // Points per euro defaults to 1 when settings is absent or not an object.
        QTest::newRow("settings absent") << QJsonObject{} << qint64(1);
        QTest::newRow("settings not an object") << qvtQuotedJson("{'settings': [3]}") << qint64(1);
        // Zero given as text is kept as 0, not replaced by the default.
        QTest::newRow("zero as text") << qvtQuotedJson("{'settings': {'points_per_euro': '0'}}") << qint64(0);
        QTest::newRow("a value") << qvtQuotedJson("{'settings': {'points_per_euro': 12}}") << qint64(12);
    }
    void loyaltyConfig()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, perEuro);
        QCOMPARE(QVTLoyaltyConfigData::fromApiJson(json).pointsPerEuro, perEuro);
    }

    void loyaltyLists()
    {
        const QVTLoyaltyConfigData c = QVTLoyaltyConfigData::fromApiJson(qvtQuotedJson(
            "{'articles': [{'id': 5, 'nom': 'Café', 'prix': 2.5}, 3],"
            " 'rewards': [{'id': 8, 'points_required': 90, 'article': {'id': 5, 'name': 'Café'}}]}"));
        // The non-object article 3 is skipped.
        QCOMPARE(c.articles.size(), 1);
        QCOMPARE(c.articles.at(0).id, 5);
        QCOMPARE(c.rewards.size(), 1);
        QCOMPARE(c.rewards.at(0).id, 8);
        QCOMPARE(c.rewards.at(0).pointsRequired, 90);
        QCOMPARE(c.rewards.at(0).article.name, u"Café"_s);
    }

    void directoryAndDetailRequests()
    {
        backend->on("GET", FakeBackend::api(u"/customers.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'customers': [{'id': 1}]}")));
        backend->on("GET", FakeBackend::api(u"/customer_detail.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'customer': {'id': 42}}")));
        // Directory, then detail: the two requests are checked in that order below.
        const auto list = await(fetchCrmCustomers(*client));
        QVERIFY(list.ok());
        QCOMPARE(list.value->customers.size(), 1);
        const auto one = await(fetchCrmCustomer(*client, 42));
        QVERIFY(one.ok());
        QCOMPARE(one.value->customer.id, 42);
        const QList<FakeRequest> &sent = backend->requests();
        QCOMPARE(sent.size(), 2);
        // The directory request carries limit=600.
        QCOMPARE(sent.at(0).target, FakeBackend::api(u"/customers.php?limit=600"_s));
        QCOMPARE(sent.at(1).target, FakeBackend::api(u"/customer_detail.php?id=42"_s));
        // The token given to restoreToken goes out as a Bearer header.
        QCOMPARE(sent.at(1).header("authorization"), QByteArray("Bearer tok"));
    }

    void customerSave()
    {
        backend->on("POST", FakeBackend::api(u"/customer_detail.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'customer': {'id': 42}, 'points': 7}")));
        AppCustomer c;
        c.id = 42;
        // Spaces around names and the phone are trimmed in the form; the inner spaces of the phone
        // stay.
        c.firstName = u"  Ana "_s;
        c.lastName = u"Lopez"_s;
        c.phone = u" +33 6 12 34 "_s;
        c.email = u"ana@x.fr"_s;
        c.address = u"1 rue A"_s;
        c.zip = u"69001"_s;
        c.city = u"Lyon"_s;
        c.country = u"France"_s;
        const auto saved = await(saveCrmCustomer(*client, c));
        QVERIFY(saved.ok());
        QCOMPARE(saved.value->points, 7);
        const FakeRequest r = backend->requests().first();
        // The save is sent as a URL-encoded form, unlike the loyalty operations, which send JSON.
        QVERIFY(r.header("content-type").startsWith("application/x-www-form-urlencoded"));
        // French keys adresse and pays, and an empty complement still sent, in this order.
        const QList<QPair<QString, QString>> expected{
            {u"id"_s, u"42"_s},         {u"first_name"_s, u"Ana"_s}, {u"last_name"_s, u"Lopez"_s},
            {u"phone"_s, u"+33 6 12 34"_s}, {u"email"_s, u"ana@x.fr"_s}, {u"adresse"_s, u"1 rue A"_s},
            {u"complement"_s, QString()}, {u"zip"_s, u"69001"_s},   {u"city"_s, u"Lyon"_s},
            {u"pays"_s, u"France"_s}};
        // Comparing the list of pairs checks their order too.
        QCOMPARE(r.form(), expected);
    }

    void loyaltyBodies_data()
    {
        QTest::addColumn<int>("operation"); // 0 settings, 1 reward, 2 delete
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QJsonObject>("body");
        // Points per euro is held to 0..999999: -5 sends 0 and 1234567 sends 999999.
        QTest::newRow("settings below 0")
            << 0 << qint64(-5) << qvtQuotedJson("{'action': 'settings', 'points_per_euro': 0}");
        QTest::newRow("settings above the bound")
            << 0 << qint64(1234567) << qvtQuotedJson("{'action': 'settings', 'points_per_euro': 999999}");
        // Reward points are held to 1..999999999, so 0 sends 1; the body carries id 0 and article
        // 5.
        QTest::newRow("reward of 0 points")
            << 1 << qint64(0) << qvtQuotedJson("{'action': 'reward', 'id': 0, 'article_id': 5, 'points_required': 1}");
        QTest::newRow("reward above the bound")
            << 1 << qint64(5000000000)
            << qvtQuotedJson("{'action': 'reward', 'id': 0, 'article_id': 5, 'points_required': 999999999}");
        // Deleting sends the reward's id with action delete_reward.
        QTest::newRow("delete") << 2 << qint64(8) << qvtQuotedJson("{'action': 'delete_reward', 'id': 8}");
    }
    void loyaltyBodies()
    {
        QFETCH(int, operation);
        QFETCH(qint64, value);
        QFETCH(QJsonObject, body);
        backend->on("POST", loyalty(),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'settings': {'points_per_euro': 3}}")));
        // Settled holds either a value or an error; ok() is checked before the value is read.
        Settled<QVTLoyaltyConfigData> got;
        if (operation == 0)
            got = await(saveLoyaltySettings(*client, value));
        else if (operation == 1)
            got = await(saveLoyaltyReward(*client, 5, value));
        else
            got = await(deleteLoyaltyReward(*client, value));
        QVERIFY(got.ok());
        // Each operation returns the config parsed from the reply, points per euro 3 here.
        QCOMPARE(got.value->pointsPerEuro, 3);
        const FakeRequest r = backend->requestsTo(loyalty()).first();
        // The body is compared as a whole object, so an extra or missing key fails the test.
        QVERIFY(r.header("content-type").startsWith("application/json"));
        QCOMPARE(r.json().toObject(), body);
    }

    void refusalReachesTheCaller()
    {
        backend->on("GET", loyalty(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Module fermé'}")));
        const auto got = await(fetchLoyaltyConfig(*client));
        // A reply with ok false comes back as an error carrying the backend's message.
        QVERIFY(got.error);
        QCOMPARE(got.error->message, u"Module fermé"_s);
    }
};

QTEST_MAIN(TestCrmRecords)
#include "tst_crm_records.moc"
