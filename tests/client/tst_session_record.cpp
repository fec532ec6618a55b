// The session record: permissions, its stored form, and the auth payload
// read into a session.

#include "client/mobile_api_client.h"
#include "client/mobile_session.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QtTest>

// Qt Test runs each slot listed under private Q_SLOTS as one test function. A slot whose name ends
// in _data declares columns and rows, and Qt Test runs the matching slot once per row, reading
// that row's values with QFETCH.
class TestSessionRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void can_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        // A key of only spaces returns true even though the fallback is false, so blank keys pass
        // before the permission map is read.
        QTest::newRow("blank key allowed whatever the map") << QStringLiteral("  ") << false << true;
        QTest::newRow("empty key") << QString() << false << true;
        QTest::newRow("stored false") << QStringLiteral("page_business") << true << false;
        // The padded key still finds the stored false, so the key is trimmed before the lookup and
        // the fallback of true is ignored.
        QTest::newRow("stored false, key padded") << QStringLiteral(" page_business ") << true << false;
        QTest::newRow("stored true beats fallback") << QStringLiteral("page_orders") << false << true;
        // page_users is not in the map built below, so these two rows show that the fallback alone
        // decides.
        QTest::newRow("absent, default fallback") << QStringLiteral("page_users") << true << true;
        QTest::newRow("absent, fallback false") << QStringLiteral("page_users") << false << false;
    }
    void can()
    {
        QFETCH(QString, key);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        QVTMobileSession s;
        s.permissions = {{QStringLiteral("page_business"), false}, {QStringLiteral("page_orders"), true},
                         {QStringLiteral("x"), false}};
        QCOMPARE(s.can(key, fallback), expected);
    }

    // The record is written to JSON, turned into text and parsed back, and it must compare equal
    // field by field with the original.
    void storedFormRoundTrip()
    {
        QVTMobileSession s;
        s.token = QStringLiteral("tok-123");
        s.userId = 7;
        s.entreprise = 42;
        s.email = QStringLiteral("a@b.fr");
        s.firstName = QStringLiteral("Élodie");
        s.lastName = QStringLiteral("Martin");
        s.role = QStringLiteral("1");
        s.expiresAt = QStringLiteral("2030-01-02 03:04:05");
        s.companyName = QStringLiteral("Chez Élodie");
        s.companyLogoUrl = QStringLiteral("https://x/logo.png");
        s.permissions = {{QStringLiteral("page_orders"), true}, {QStringLiteral("page_users"), false}};
        const QJsonObject json = s.toJson();
        // There is one key for each of the eleven fields set above: token, user, establishment,
        // email, both names, role, expiry, company name, logo URL and permissions.
        QCOMPARE(json.size(), 11);
        QVERIFY(json.value(QLatin1String("user_id")).isDouble());
        QVERIFY(json.value(QLatin1String("entreprise")).isDouble());
        QVERIFY(json.value(QLatin1String("permissions")).isObject());
        QCOMPARE(json.value(QLatin1String("first_name")).toString(), QStringLiteral("Élodie"));
        // Through the text form, as it is stored.
        const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        // The record is compared only after the text round trip, so the accented names have to
        // survive UTF-8 encoding and decoding.
        QCOMPARE(QVTMobileSession::fromJson(back), s);
    }

    // Each stored value has the wrong shape or is padded. The reader trims the token and turns
    // "12" and 3.0 into integers. It drops a permissions array and ignores the unknown key.
    void storedFormReaderIsLenient()
    {
        const QVTMobileSession s = QVTMobileSession::fromJson(
            qvtJson(R"({"token":" t ","user_id":"12","entreprise":3.0,"permissions":[1],"other":"x"})"));
        QCOMPARE(s.token, QStringLiteral("t"));
        QCOMPARE(s.userId, 12);
        QCOMPARE(s.entreprise, 3);
        QVERIFY(s.permissions.isEmpty());
        // A missing key gives an empty string rather than an error.
        QCOMPARE(s.email, QString());
        // An empty object reads back as a default-built session.
        const QVTMobileSession empty = QVTMobileSession::fromJson({});
        QCOMPARE(empty, QVTMobileSession());
    }

    void authPayload()
    {
        // English keys at the top and in the user, French names for the person.
        const QVTMobileSession s = QVTMobileApiClient::sessionFromAuthPayload(qvtJson(
            R"({"ok": true, "token": "abc", "expires_at": "2030-05-06 07:08:09",)"
            R"("permissions": {"page_orders": true, "page_users": false},)"
            R"("user": {"id": 5, "entreprise": "9", "email": "chef@x.fr", "prenom": "Jean", "nom": "Dupont",)"
            R"("role": 1, "company_name": "Le Bistrot", "company_logo_url": "https://x/l.png",)"
            R"("permissions": {"page_orders": false}}})"));
        QCOMPARE(s.token, QStringLiteral("abc"));
        // The user id and the establishment come from the nested user object, and the
        // establishment's text "9" becomes the integer 9.
        QCOMPARE(s.userId, 5);
        QCOMPARE(s.entreprise, 9);
        QCOMPARE(s.email, QStringLiteral("chef@x.fr"));
        QCOMPARE(s.firstName, QStringLiteral("Jean"));
        QCOMPARE(s.lastName, QStringLiteral("Dupont"));
        // A numeric role of 1 is stored as the string "1".
        QCOMPARE(s.role, QStringLiteral("1"));
        QCOMPARE(s.expiresAt, QStringLiteral("2030-05-06 07:08:09"));
        QCOMPARE(s.companyName, QStringLiteral("Le Bistrot"));
        QCOMPARE(s.companyLogoUrl, QStringLiteral("https://x/l.png"));
        QVERIFY(s.can(QStringLiteral("page_orders")));   // the top-level map wins
        QVERIFY(!s.can(QStringLiteral("page_users")));
    }

    // When the top-level permissions are null or missing, the map inside user is used and
    // page_business is false. An empty top-level object is still used, so the key is absent and
    // the one-argument can returns true.
    void authPayloadPermissionsFallBackToUser_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("canBusiness");
        QTest::newRow("top null") << QByteArray(R"({"token":"t","permissions":null,"user":{"permissions":{"page_business":false}}})") << false;
        QTest::newRow("top missing") << QByteArray(R"({"token":"t","user":{"permissions":{"page_business":false}}})") << false;
        QTest::newRow("top empty map kept") << QByteArray(R"({"token":"t","permissions":{},"user":{"permissions":{"page_business":false}}})") << true;
    }
    void authPayloadPermissionsFallBackToUser()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, canBusiness);
        // The payload column is raw bytes, so it is parsed here rather than through the shared
        // helper.
        const QVTMobileSession s = QVTMobileApiClient::sessionFromAuthPayload(QJsonDocument::fromJson(payload).object());
        QCOMPARE(s.can(QStringLiteral("page_business")), canBusiness);
    }

    // A user that is not an object is tolerated: the ids stay 0 and the permissions stay empty. A
    // missing, blank or null token always throws.
    void authPayloadWithoutUserOrToken()
    {
        const QVTMobileSession s = QVTMobileApiClient::sessionFromAuthPayload(qvtJson(R"({"token":"t","user":"x"})"));
        QCOMPARE(s.userId, 0);
        QCOMPARE(s.entreprise, 0);
        QVERIFY(s.permissions.isEmpty());
        for (const char *payload : {R"({"user":{"id":1}})", R"({"token":"   "})", R"({"token":null})"}) {
            try {
                QVTMobileApiClient::sessionFromAuthPayload(qvtJson(payload));
                // This is reached only if no exception was thrown, and the failing payload is used
                // as the failure message.
                QFAIL(payload);
            } catch (const QVTApiException &e) {
                QCOMPARE(e.message, QStringLiteral("Token API manquant."));
            }
        }
    }

    void appConfig()
    {
        QVERIFY(!QVTMobileAppConfig{}.showRegistrationAndSubscription);
        // Both a default-built config and one read from an empty object have the flag off. The
        // string "1" and the boolean true both turn it on.
        QVERIFY(!QVTMobileAppConfig::fromApiJson({}).showRegistrationAndSubscription);
        QVERIFY(QVTMobileAppConfig::fromApiJson(qvtJson(R"({"show_registration_and_subscription":"1"})"))
                    .showRegistrationAndSubscription);
        QVERIFY(QVTMobileAppConfig::fromApiJson(qvtJson(R"({"show_registration_and_subscription":true})"))
                    .showRegistrationAndSubscription);
    }
};

// This generates a main without a GUI application. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSessionRecord)
#include "tst_session_record.moc"
