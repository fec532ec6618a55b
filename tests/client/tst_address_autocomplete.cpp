// Address suggestions and place details from the address service, served by
// a fake service on this machine: what is asked, the service's statuses and
// refusals, the limit, and how place details become the four address parts.

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAutocomplete = QStringLiteral("/maps/api/place/autocomplete/json");
const QString kDetails = QStringLiteral("/maps/api/place/details/json");
const QByteArray kKey = "AIzaTestKey-0123456789abcdefghijklmnopq"; // 39 characters

QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonObject prediction(int n, bool withPlaceId = true)
{
    QJsonObject p{{QStringLiteral("description"), QStringLiteral("%1 Rue X, Lyon, France").arg(n)},
                  {QStringLiteral("structured_formatting"),
                   QJsonObject{{QStringLiteral("main_text"), QStringLiteral("%1 Rue X").arg(n)},
                               {QStringLiteral("secondary_text"), QStringLiteral("Lyon, France")}}}};
    if (withPlaceId)
        p.insert(QStringLiteral("place_id"), QStringLiteral("p%1").arg(n));
    return p;
}

QJsonObject predictions(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(prediction(i));
    return {{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("predictions"), list}};
}

} // namespace

class TestAddressAutocomplete : public QObject
{
    Q_OBJECT

    FakeBackend *m_service = nullptr;
    QVTMobileApiClient *m_client = nullptr;

private Q_SLOTS:
    void init()
    {
        m_service = new FakeBackend(this);
        QVERIFY(m_service->listen());
        qputenv("QVT_PLACES_HOST", m_service->origin().toUtf8());
        qputenv("QVT_PLACES_API_KEY", kKey);
        // The backend is elsewhere: nothing must reach it.
        m_client = new QVTMobileApiClient(QStringLiteral("http://127.0.0.1:9/admin/mobile_api"), this);
        m_client->restoreToken(QStringLiteral("tok-secret"));
    }

    void cleanup()
    {
        delete m_client;
        delete m_service;
        qunsetenv("QVT_PLACES_HOST");
        qunsetenv("QVT_PLACES_API_KEY");
    }

    void suggestionsRequest()
    {
        m_service->on("GET", kAutocomplete, FakeReply::json(predictions(2)));
        const auto got = await(m_client->googleAddressSuggestions(6, QStringLiteral("  12 rue de la Paix+ ")));
        QVERIFY(got.ok());
        QCOMPARE(m_service->requests().size(), 1);
        const FakeRequest &r = m_service->requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.rawQuery, QStringLiteral("key=%1&input=12+rue+de+la+Paix%2B&language=fr&types=address"
                                            "&components=country%3Afr")
                                 .arg(QString::fromLatin1(kKey)));
        QVERIFY(!r.hasHeader("authorization"));
        QVERIFY(!r.hasHeader("x-mobile-token"));
        QCOMPARE(got.value->size(), 2);
        const QVTGooglePlaceSuggestion first = got.value->first();
        QCOMPARE(first.placeId, QStringLiteral("p1"));
        QCOMPARE(first.mainText, QStringLiteral("1 Rue X"));
        QCOMPARE(first.secondaryText, QStringLiteral("Lyon, France"));
    }

    void shortInputAsksNothing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("two letters and blanks") << QStringLiteral("  ab   ");
        QTest::newRow("empty") << QString();
    }
    void shortInputAsksNothing()
    {
        QFETCH(QString, input);
        const auto got = await(m_client->googleAddressSuggestions(6, input));
        QVERIFY(got.ok());
        QVERIFY(got.value->isEmpty());
        QCOMPARE(m_service->requests().size(), 0);
    }

    void limit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("0 gives 1") << 0 << 1;
        QTest::newRow("negative gives 1") << -4 << 1;
        QTest::newRow("6") << 6 << 6;
        QTest::newRow("25 gives 10") << 25 << 10;
    }
    void limit()
    {
        QFETCH(int, limit);
        QFETCH(int, expected);
        m_service->on("GET", kAutocomplete, FakeReply::json(predictions(12)));
        const auto got = await(m_client->googleAddressSuggestions(limit, QStringLiteral("rue")));
        QVERIFY(got.ok());
        QCOMPARE(got.value->size(), expected);
        QCOMPARE(got.value->last().placeId, QStringLiteral("p%1").arg(expected));
    }

    void predictionWithoutPlaceIdIsLeftOut()
    {
        QJsonArray list{prediction(1), prediction(2, false), QStringLiteral("not an object"), prediction(3)};
        m_service->on("GET", kAutocomplete,
                      FakeReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")},
                                                  {QStringLiteral("predictions"), list}}));
        const auto got = await(m_client->googleAddressSuggestions(2, QStringLiteral("rue")));
        QVERIFY(got.ok());
        QCOMPARE(got.value->size(), 2);
        QCOMPARE(got.value->at(0).placeId, QStringLiteral("p1"));
        QCOMPARE(got.value->at(1).placeId, QStringLiteral("p3"));
    }

    void suggestionFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected"); // placeId, description, mainText, secondaryText
        QTest::newRow("full") << QByteArray(R"({"place_id":" a ","description":" 1 Rue B, Paris ",
            "structured_formatting":{"main_text":" 1 Rue B ","secondary_text":" Paris "}})")
                              << QStringList{u"a"_s, u"1 Rue B, Paris"_s, u"1 Rue B"_s, u"Paris"_s};
        QTest::newRow("blank main text falls back to the description")
            << QByteArray(R"({"place_id":"a","description":"D","structured_formatting":{"main_text":"  "}})")
            << QStringList{u"a"_s, u"D"_s, u"D"_s, u""_s};
        QTest::newRow("formatting not an object") << QByteArray(R"({"place_id":7,"description":"D","structured_formatting":"x"})")
                                                  << QStringList{u"7"_s, u"D"_s, u"D"_s, u""_s};
        QTest::newRow("empty") << QByteArray("{}") << QStringList{u""_s, u""_s, u""_s, u""_s};
    }
    void suggestionFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        const QVTGooglePlaceSuggestion s = QVTGooglePlaceSuggestion::fromJson(obj(json));
        QCOMPARE((QStringList{s.placeId, s.description, s.mainText, s.secondaryText}), expected);
    }

    void suggestionStatuses_data()
    {
        QTest::addColumn<int>("http");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: an empty list, no error
        QTest::newRow("ZERO_RESULTS with HTTP 400") << 400 << QByteArray(R"({"status":"ZERO_RESULTS"})") << "";
        QTest::newRow("OK without a predictions list") << 200 << QByteArray(R"({"status":"OK","predictions":{}})") << "";
        QTest::newRow("refusal with its message")
            << 403 << QByteArray(R"({"status":"REQUEST_DENIED","error_message":"Clé refusée"})") << "Clé refusée";
        QTest::newRow("refusal without a message")
            << 200 << QByteArray(R"({"status":"OVER_QUERY_LIMIT","error_message":"  "})")
            << "Recherche Google indisponible.";
        QTest::newRow("OK under an error status") << 500 << QByteArray(R"({"status":"OK","predictions":[]})")
                                                  << "Recherche Google indisponible.";
        QTest::newRow("blank body") << 200 << QByteArray("  ") << "Recherche Google indisponible.";
        QTest::newRow("a list, not an object") << 200 << QByteArray("[1]") << "Recherche Google indisponible.";
    }
    void suggestionStatuses()
    {
        QFETCH(int, http);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_service->on("GET", kAutocomplete, FakeReply::text(body, http, "application/json"));
        const auto got = await(m_client->googleAddressSuggestions(6, QStringLiteral("rue Victor")));
        if (error.isEmpty()) {
            QVERIFY(got.ok());
            QVERIFY(got.value->isEmpty());
            return;
        }
        QVERIFY(got.error);
        QCOMPARE(got.error->message, error);
        QCOMPARE(got.error->statusCode, std::optional<int>(http));
        QCOMPARE(got.error->status, QString());
    }

    void failuresThatAreNotRefusals_data()
    {
        QTest::addColumn<int>("kind"); // 0 not JSON, 1 connection dropped
        QTest::newRow("body not JSON") << 0;
        QTest::newRow("connection dropped") << 1;
    }
    void failuresThatAreNotRefusals()
    {
        QFETCH(int, kind);
        FakeReply reply = FakeReply::text("<html>oops</html>", 200);
        if (kind == 1) {
            reply = FakeReply::empty();
            reply.dropBeforeHeaders = true;
        }
        m_service->on("GET", kAutocomplete, reply);
        m_service->on("GET", kDetails, reply);
        const auto suggestions = await(m_client->googleAddressSuggestions(6, QStringLiteral("rue Victor")));
        const auto details = await(m_client->googleAddressDetails(QStringLiteral("p1")));
        for (const QString &other : {suggestions.otherError, details.otherError}) {
            QVERIFY(!other.isEmpty());
            QVERIFY(!other.contains(QString::fromLatin1(kKey)));
            QVERIFY(!other.contains(QStringLiteral("127.0.0.1")));
        }
        QVERIFY(!suggestions.error && !details.error);
    }

    // An answer that stalls or never ends no longer holds the wait.
    void stalledOrOversizedAnswer_data()
    {
        QTest::addColumn<int>("kind"); // 0 silent, 1 body stalls, 2 body too large
        QTest::addColumn<QString>("error");
        QTest::newRow("no headers") << 0 << u"Service d'adresses hors délai."_s;
        QTest::newRow("body stalls") << 1 << u"Service d'adresses hors délai."_s;
        QTest::newRow("body past the cap") << 2 << u"Réponse du service d'adresses trop volumineuse."_s;
    }
    void stalledOrOversizedAnswer()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        m_client->headersLimit = std::chrono::milliseconds(300);
        m_client->bodyLimit = std::chrono::milliseconds(300);
        FakeReply reply = FakeReply::empty();
        if (kind == 0) {
            reply.neverAnswer = true;
        } else if (kind == 1) {
            reply.streamed = true;
            reply.chunks = {{0, "{\"status\":\"OK\","}};
            reply.holdOpen = true;
        } else {
            reply = FakeReply::text("{\"status\":\"OK\",\"x\":\"" + QByteArray(1024 * 1024, 'a') + "\"}", 200,
                                    "application/json");
        }
        m_service->on("GET", kAutocomplete, reply);
        m_service->on("GET", kDetails, reply);
        QCOMPARE(await(m_client->googleAddressSuggestions(6, QStringLiteral("rue Victor"))).otherError, error);
        QCOMPARE(await(m_client->googleAddressDetails(QStringLiteral("p1"))).otherError, error);
    }

    void keyNeverTravelsInTheClear()
    {
        qputenv("QVT_PLACES_HOST", "http://maps.example.org");
        const auto got = await(m_client->googleAddressSuggestions(6, QStringLiteral("rue Victor")));
        QVERIFY(got.error);
        QVERIFY(!got.error->message.contains(QString::fromLatin1(kKey)));
        const auto details = await(m_client->googleAddressDetails(QStringLiteral("p1")));
        QVERIFY(details.error);
    }

    void detailsRequest()
    {
        m_service->on("GET", kDetails,
                      FakeReply::json(obj(R"({"status":"OK","result":{"address_components":[
                          {"long_name":"12","types":["street_number"]},
                          {"long_name":"Rue de la Paix","types":["route"]},
                          {"long_name":"75002","types":["postal_code"]},
                          {"long_name":"Paris","types":["locality","political"]},
                          {"long_name":"France","types":["country","political"]}]}})")));
        const auto got = await(m_client->googleAddressDetails(QStringLiteral("  ChIJ+x ")));
        QVERIFY(got.ok());
        QCOMPARE(m_service->requests().size(), 1);
        QCOMPARE(m_service->requests().first().rawQuery,
                 QStringLiteral("key=%1&place_id=ChIJ%2Bx&language=fr&fields=address_component%2Cformatted_address")
                     .arg(QString::fromLatin1(kKey)));
        const QMap<QString, QString> expected{{u"address"_s, u"12 Rue de la Paix"_s}, {u"zip"_s, u"75002"_s},
                                              {u"city"_s, u"Paris"_s}, {u"country"_s, u"France"_s}};
        QCOMPARE(*got.value, expected);
    }

    void detailsBlankIdAsksNothing()
    {
        const auto got = await(m_client->googleAddressDetails(QStringLiteral("   ")));
        QVERIFY(got.ok());
        QVERIFY(got.value->isEmpty());
        QCOMPARE(m_service->requests().size(), 0);
    }

    void detailsComponents_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("expected"); // address, zip, city, country
        QTest::newRow("no street: the formatted address; no country: France")
            << QByteArray(R"({"formatted_address":" Place X, 69001 Lyon ","address_components":[
                   {"long_name":"69001","types":["postal_code"]},{"long_name":"Lyon","types":["locality"]}]})")
            << QStringList{u"Place X, 69001 Lyon"_s, u"69001"_s, u"Lyon"_s, u"France"_s};
        QTest::newRow("route only") << QByteArray(R"({"address_components":[{"long_name":" Route ","types":["route"]}]})")
                                    << QStringList{u"Route"_s, u""_s, u""_s, u"France"_s};
        QTest::newRow("a later postal town wins over the locality")
            << QByteArray(R"({"address_components":[{"long_name":"Locality","types":["locality"]},
                   {"long_name":"Town","types":["postal_town"]}]})")
            << QStringList{u""_s, u""_s, u"Town"_s, u"France"_s};
        QTest::newRow("a later empty name overwrites")
            << QByteArray(R"({"address_components":[{"long_name":"75001","types":["postal_code"]},
                   {"types":["postal_code"]},{"long_name":"Belgique","types":["country"]}]})")
            << QStringList{u""_s, u""_s, u""_s, u"Belgique"_s};
        QTest::newRow("types not a list, elements not objects")
            << QByteArray(R"({"address_components":[{"long_name":"9","types":"street_number"},3,
                   {"long_name":"Rue Y","types":["route"]}]})")
            << QStringList{u"Rue Y"_s, u""_s, u""_s, u"France"_s};
        QTest::newRow("result not an object") << QByteArray("[]") << QStringList{u""_s, u""_s, u""_s, u"France"_s};
    }
    void detailsComponents()
    {
        QFETCH(QByteArray, result);
        QFETCH(QStringList, expected);
        m_service->on("GET", kDetails,
                      FakeReply::text(R"({"status":"OK","result":)" + result + "}", 200, "application/json"));
        const auto got = await(m_client->googleAddressDetails(QStringLiteral("p1")));
        QVERIFY2(got.ok(), qPrintable(got.otherError));
        const QMap<QString, QString> &m = *got.value;
        QCOMPARE(m.size(), 4);
        QCOMPARE((QStringList{m.value(u"address"_s), m.value(u"zip"_s), m.value(u"city"_s), m.value(u"country"_s)}), expected);
    }

    void detailsStatuses_data()
    {
        QTest::addColumn<int>("http");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("ZERO_RESULTS is a refusal here") << 200 << QByteArray(R"({"status":"ZERO_RESULTS"})")
                                                        << "Adresse Google indisponible.";
        QTest::newRow("refusal with its message")
            << 400 << QByteArray(R"({"status":"INVALID_REQUEST","error_message":"Lieu inconnu"})") << "Lieu inconnu";
        QTest::newRow("OK under HTTP 502") << 502 << QByteArray(R"({"status":"OK"})") << "Adresse Google indisponible.";
    }
    void detailsStatuses()
    {
        QFETCH(int, http);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_service->on("GET", kDetails, FakeReply::text(body, http, "application/json"));
        const auto got = await(m_client->googleAddressDetails(QStringLiteral("p1")));
        QVERIFY(got.error);
        QCOMPARE(got.error->message, error);
        QCOMPARE(got.error->statusCode, std::optional<int>(http));
    }
};

QTEST_GUILESS_MAIN(TestAddressAutocomplete)
#include "tst_address_autocomplete.moc"
