// Preparation zones: the reply reader, this computer's selection, the list
// and change operations, and the zone kept per establishment.

#include "client/mobile_api_client_zones.h"
#include "fake_backend.h"
#include "mobile_api_client.h"
#include "platform/preferences_store.h"
#include "test_support.h"

#include <QTemporaryDir>

namespace {

// Parses raw JSON text into a value: an array stays an array, and anything else becomes an object,
// so unparsable text yields an empty object rather than a null value.
QJsonValue json(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Builds an expected zone list from id and name pairs in the given order; zones({}) gives the
// empty list that the rows use for "nothing kept".
QList<PreparationZone> zones(std::initializer_list<std::pair<qint64, const char *>> list)
{
    QList<PreparationZone> out;
    for (const auto &[id, name] : list)
        out.append({id, QString::fromUtf8(name)});
    return out;
}

} // namespace

class TestSessionZones : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;

private Q_SLOTS:
    // Each test points the preferences at a file in a fresh temporary directory, so a zone stored
    // by one test is never read by the next; establishment 42 gives the default preference key
    // suffix.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVTPreferencesStore::useFile(m_dir->filePath(QStringLiteral("prefs.ini")));
        m_server = new FakeBackend(this);
        // The server must be listening before its base URL is handed to the client.
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(QStringLiteral("tok"));
        m_client->setEntreprise(42);
    }

    // useFile({}) detaches the store from the file whose directory goes away when init replaces
    // m_dir.
    void cleanup()
    {
        delete m_client;
        delete m_server;
        QVTPreferencesStore::useFile({});
    }

    void fromPayload_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QList<PreparationZone>>("expected");
        // An entry survives only as an object with a positive id and a non-empty name: {"id":0},
        // an empty name and the bare string "x" are all dropped.
        QTest::newRow("invalid entries dropped")
            << QByteArray(R"([{"id":3,"name":"Grill"},{"id":0,"name":"Bar"},{"id":4,"name":""},"x"])")
            << zones({{3, "Grill"}});
        // An id given as the string "7" is accepted, " Froid " is trimmed to "Froid", and the -1
        // and id-less entries are dropped while the survivors keep their input order (7 before 2,
        // not sorted).
        QTest::newRow("lenient values, order kept")
            << QByteArray(R"([{"id":"7","name":" Froid "},{"id":2,"name":"Bar"},{"id":-1,"name":"Z"},{"name":"No id"}])")
            << zones({{7, "Froid"}, {2, "Bar"}});
        // A lone object is not a list, so nothing is read from it.
        QTest::newRow("not a list") << QByteArray(R"({"id":3,"name":"Grill"})") << zones({});
    }
    void fromPayload()
    {
        QFETCH(QByteArray, value);
        QFETCH(QList<PreparationZone>, expected);
        QCOMPARE(PreparationZone::fromPayload(json(value)), expected);
    }

    void deviceSelection_data()
    {
        QTest::addColumn<QList<PreparationZone>>("list");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("expected");
        const auto two = zones({{3, "Grill"}, {4, "Bar"}});
        // Selection rule traced: stored 4 is listed so 4 is kept; stored 9 is absent so the first
        // zone, 3, is chosen; nothing stored (0) also gives 3; with no zones the answer is 0
        // whatever was stored.
        QTest::newRow("stored zone listed") << two << qint64(4) << qint64(4);
        QTest::newRow("stored zone gone") << two << qint64(9) << qint64(3);
        QTest::newRow("no zone stored") << two << qint64(0) << qint64(3);
        QTest::newRow("no zones") << zones({}) << qint64(4) << qint64(0);
    }
    void deviceSelection()
    {
        QFETCH(QList<PreparationZone>, list);
        QFETCH(qint64, stored);
        QFETCH(qint64, expected);
        QCOMPARE(PreparationZone::deviceSelection(list, stored), expected);
    }

    void operations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("body"); // expected JSON body; empty: a GET
        QTest::newRow("list") << "list" << QByteArray();
        QTest::newRow("create") << "create" << QByteArray(R"({"action":"create","name":"Grill"})");
        QTest::newRow("rename") << "rename" << QByteArray(R"({"action":"rename","id":3,"name":"Grill chaud"})");
        QTest::newRow("delete") << "delete" << QByteArray(R"({"action":"delete","id":3})");
    }
    // Every operation goes to the same settings endpoint with action=preparation_zones in the
    // query; a plain list is a GET without a body, a change is a POST of its JSON object, and both
    // return the reply's zones.
    void operations()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, body);
        const QString path = FakeBackend::api(QStringLiteral("/settings.php"));
        // The method "*" lets one canned reply answer both the GET and the POSTs.
        m_server->on("*", path, FakeReply::json(json(R"({"ok":true,"zones":[{"id":3,"name":"Grill"},{"id":5,"name":"Bar"}]})")));
        std::optional<QJsonObject> change;
        // The leading and trailing spaces passed here must be gone from the names in the expected
        // bodies, so the change builders trim their input.
        if (op == u"create")
            change = PreparationZone::createChange(QStringLiteral("  Grill "));
        else if (op == u"rename")
            change = PreparationZone::renameChange(3, QStringLiteral(" Grill chaud"));
        else if (op == u"delete")
            change = PreparationZone::deleteChange(3);
        const auto got = await(preparationZones(*m_client, change));
        QVERIFY(got.ok());
        QCOMPARE(*got.value, zones({{3, "Grill"}, {5, "Bar"}}));
        // A change issues one request only: the POST reply already carries the updated list, with
        // no follow-up GET.
        QCOMPARE(m_server->requests().size(), 1);
        const FakeRequest &r = m_server->requests().first();
        QCOMPARE(r.path, path);
        QCOMPARE(r.rawQuery, QStringLiteral("action=preparation_zones"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
        if (body.isEmpty()) {
            QCOMPARE(r.method, QByteArray("GET"));
        } else {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.json(), json(body));
        }
    }

    void replyWithoutZonesAndFailures()
    {
        const QString path = FakeBackend::api(QStringLiteral("/settings.php"));
        // A "zones" value that is not an array still counts as success, with an empty list.
        m_server->on("GET", path, FakeReply::json(json(R"({"ok":true,"zones":"none"})")));
        auto got = await(preparationZones(*m_client));
        QVERIFY(got.ok());
        QVERIFY(got.value->isEmpty());
        // "ok":false turns into an error carrying the server's message instead of a value.
        m_server->on("POST", path, FakeReply::json(json(R"({"ok":false,"message":"Nom déjà pris."})")));
        got = await(preparationZones(*m_client, PreparationZone::createChange(QStringLiteral("Bar"))));
        QVERIFY(got.error);
        QCOMPARE(got.error->message, QStringLiteral("Nom déjà pris."));
    }

    void deviceZonePerEstablishment()
    {
        // The stored zone's key ends with the client's current establishment id, so switching
        // establishments switches the stored zone.
        QCOMPARE(devicePreparationZoneKey(*m_client), QStringLiteral("qvt_preparation_zone_42"));
        m_client->setEntreprise(7);
        // Establishment 7 gets zone 9 here so the later reads can show that 42's zone is separate
        // from it.
        QVERIFY(await(assignDevicePreparationZone(*m_client, 9)).ok());
        m_client->setEntreprise(42);
        // Another establishment's zone is not this one's.
        QCOMPARE(*await(devicePreparationZone(*m_client)).value, 0);
        QVERIFY(await(assignDevicePreparationZone(*m_client, 4)).ok());
        QCOMPARE(*await(devicePreparationZone(*m_client)).value, 4);
        // Read back from the file by a fresh store.
        QVTPreferencesStore::useFile(m_dir->filePath(QStringLiteral("prefs.ini")));
        QCOMPARE(*await(devicePreparationZone(*m_client)).value, 4);
        m_client->setEntreprise(7);
        QCOMPARE(*await(devicePreparationZone(*m_client)).value, 9);
        // 0 is stored as 0, not removed.
        QVERIFY(await(assignDevicePreparationZone(*m_client, 0)).ok());
        // The key must still exist after assigning 0; only the stored value changes.
        QVERIFY(QVTPreferencesStore::shared().contains(QStringLiteral("qvt_preparation_zone_7")));
        QCOMPARE(*await(devicePreparationZone(*m_client)).value, 0);
        // An unreadable value counts as no zone.
        QVTPreferencesStore::shared().setText(QStringLiteral("qvt_preparation_zone_7"), QStringLiteral("grill"));
        QCOMPARE(*await(devicePreparationZone(*m_client)).value, 0);
    }
};

// Runs the test slots under a non-GUI application object, since nothing here draws.
QTEST_GUILESS_MAIN(TestSessionZones)
#include "tst_session_zones.moc"
