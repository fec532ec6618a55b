// The cached sign-in, the idle-lock flag and the print channel in the local
// stores: the in-memory secure store and a preferences file of the test's own.

#include "client/print_channel.h"
#include "client/session_storage.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/store_error.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// These are the session record key and the base URL key. The session key is looked up in both
// stores, because an older record may still sit in the preferences file.
const QString kSessionKey = QStringLiteral("qvt_mobile_cached_session_v1");
const QString kBaseUrlKey = QStringLiteral("qvt_mobile_cached_base_url_v1");

// The default expiry is far in the future, so load keeps the record unless a test passes an
// earlier date.
QVTMobileSession sampleSession(const QString &expiresAt = QStringLiteral("2999-01-01 00:00:00"))
{
    QVTMobileSession s;
    s.token = QStringLiteral("secret-token");
    s.userId = 3;
    s.entreprise = 12;
    s.email = QStringLiteral("demo@quorvante.fr");
    s.role = QStringLiteral("1");
    s.expiresAt = expiresAt;
    s.permissions = {{QStringLiteral("page_orders"), true}};
    return s;
}

// This is the compact JSON text of a record, planted straight into a store to act as a saved
// session. The migration test expects the secure store to end up holding exactly this text.
QString recordText(const QVTMobileSession &s)
{
    return QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

// Every test function gets a fresh preferences file in a new temporary directory and a fresh
// in-memory secure store, both installed as the shared instances.
class TestSessionStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // This pointer does not own the store. It points at the store handed to
    // QVTSecureStore::setShared, so the test can read its entries and switch on failure directly.
    QVTMemorySecureStore *m_secure = nullptr;

    QVTPreferencesStore &prefs() { return QVTPreferencesStore::shared(); }

private Q_SLOTS:
    // This runs before each test function, and before each data row. The pointer is taken before
    // the move, because after std::move the local unique_ptr no longer holds the store.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVTPreferencesStore::useFile(m_dir->filePath(QStringLiteral("prefs.ini")));
        auto secure = std::make_unique<QVTMemorySecureStore>();
        m_secure = secure.get();
        QVTSecureStore::setShared(std::move(secure));
    }

    // This runs after each test function. Replacing the shared store with nullptr destroys the
    // in-memory store, so m_secure is cleared rather than left dangling.
    void cleanup()
    {
        QVTSecureStore::setShared(nullptr);
        QVTPreferencesStore::useFile({});
        m_secure = nullptr;
    }

    void saveThenLoad()
    {
        const QVTMobileSession s = sampleSession();
        QVERIFY(await(QVTMobileSessionStorage::save(QStringLiteral("http://127.0.0.1:9/admin/mobile_api"), s)).ok());
        // The secret lives in the secure store only.
        QVERIFY(m_secure->entries.contains(kSessionKey));
        // Beyond the key lookup, the raw bytes of the preferences file are searched so that the
        // token appears nowhere in it.
        QVERIFY(!prefs().contains(kSessionKey));
        QFile file(prefs().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret-token"));

        // await yields a result whose ok() reports failure and whose value holds an optional
        // cached sign-in. Having no session is a successful load with an empty optional.
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok());
        QVERIFY(loaded.value->has_value());
        QCOMPARE((*loaded.value)->session, s);
        QCOMPARE((*loaded.value)->baseUrl, QStringLiteral("http://127.0.0.1:9/admin/mobile_api"));
    }

    // Each row is something load must turn into "no session": text that is not a JSON object, an
    // establishment that is not positive, or a token that is only spaces.
    void loadGivesNone_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("nothing") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("a JSON list") << QStringLiteral("[1,2]");
        QTest::newRow("not JSON") << QStringLiteral("token=abc");
        QTest::newRow("establishment 0")
            << QStringLiteral(R"({"token":"t","entreprise":0})");
        QTest::newRow("establishment negative")
            << QStringLiteral(R"({"token":"t","entreprise":-4})");
        QTest::newRow("blank token") << QStringLiteral(R"({"token":"  ","entreprise":5})");
    }
    void loadGivesNone()
    {
        QFETCH(QString, record);
        // The null row inserts nothing, so the entry stays absent. The check below then compares
        // the empty value() with that null string.
        if (!record.isNull())
            m_secure->entries.insert(kSessionKey, record);
        // A base URL is stored too, to show that rejecting the record does not delete the URL
        // entry.
        prefs().setText(kBaseUrlKey, QStringLiteral("https://x/admin/mobile_api"));
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok());
        QVERIFY(!loaded.value->has_value());
        // Bad data is left in place.
        QCOMPARE(m_secure->entries.value(kSessionKey), record);
        QVERIFY(prefs().contains(kBaseUrlKey));
    }

    // Only a parsable date in the past drops the record. An empty expiry or text that is not a
    // date counts as never expiring.
    void expiry_data()
    {
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<bool>("kept");
        QTest::newRow("past") << QStringLiteral("2001-02-03 04:05:06") << false;
        QTest::newRow("future") << QStringLiteral("2999-02-03 04:05:06") << true;
        QTest::newRow("empty never expires") << QString() << true;
        QTest::newRow("not a date never expires") << QStringLiteral("bientôt") << true;
    }
    void expiry()
    {
        QFETCH(QString, expiresAt);
        QFETCH(bool, kept);
        QVERIFY(await(QVTMobileSessionStorage::save(QStringLiteral("https://x/admin/mobile_api"),
                                                    sampleSession(expiresAt))).ok());
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.value->has_value(), kept);
        // An expired record takes both entries with it.
        QCOMPARE(m_secure->entries.contains(kSessionKey), kept);
        QCOMPARE(prefs().contains(kBaseUrlKey), kept);
    }

    // A base URL of only spaces and a missing base URL both fall back to the QVT_API_BASE_URL
    // environment variable. The variable is removed at the end so later tests do not see it.
    void blankBaseUrlGivesDefault()
    {
        qputenv("QVT_API_BASE_URL", "https://default.example/admin/mobile_api");
        m_secure->entries.insert(kSessionKey, recordText(sampleSession()));
        prefs().setText(kBaseUrlKey, QStringLiteral("   "));
        auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && loaded.value->has_value());
        QCOMPARE((*loaded.value)->baseUrl, QStringLiteral("https://default.example/admin/mobile_api"));
        prefs().remove(kBaseUrlKey);
        loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && loaded.value->has_value());
        QCOMPARE((*loaded.value)->baseUrl, QStringLiteral("https://default.example/admin/mobile_api"));
        qunsetenv("QVT_API_BASE_URL");
    }

    // A record found only in the preferences is loaded, copied unchanged into the secure store and
    // removed from the preferences.
    void migrationFromPreferences()
    {
        const QVTMobileSession s = sampleSession();
        prefs().setText(kSessionKey, recordText(s));
        prefs().setText(kBaseUrlKey, QStringLiteral("https://x/admin/mobile_api"));
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && loaded.value->has_value());
        QCOMPARE((*loaded.value)->session, s);
        QCOMPARE(m_secure->entries.value(kSessionKey), recordText(s));
        QVERIFY(!prefs().contains(kSessionKey));
        // The secure store wins over a record still found in the preferences.
        QVTMobileSession other = s;
        other.token = QStringLiteral("older");
        prefs().setText(kSessionKey, recordText(other));
        const auto again = await(QVTMobileSessionStorage::load());
        QCOMPARE((*again.value)->session.token, QStringLiteral("secret-token"));
    }

    // If the secure store fails during migration, load reports success with no session and leaves
    // the record in the preferences untouched.
    void migrationWithoutSecureStoreKeepsNothingNew()
    {
        prefs().setText(kSessionKey, recordText(sampleSession()));
        m_secure->failing = true;
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok());
        QVERIFY(!loaded.value->has_value());
        QVERIFY(prefs().contains(kSessionKey)); // nothing lost
    }

    void failingSecureStore()
    {
        m_secure->entries.insert(kSessionKey, recordText(sampleSession()));
        prefs().setText(kBaseUrlKey, QStringLiteral("https://x/admin/mobile_api"));
        m_secure->failing = true;

        // A failing secure store makes load succeed with no session rather than report an error.
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok());
        QVERIFY(!loaded.value->has_value());

        // save fails before the base URL is written.
        const auto saved = await(QVTMobileSessionStorage::save(QStringLiteral("https://y/admin/mobile_api"),
                                                               sampleSession()));
        QVERIFY(!saved.ok());
        QVERIFY(!saved.otherError.isEmpty());
        // The old base URL is still there and the new one was not written, so save stops when the
        // secure write fails.
        QCOMPARE(prefs().text(kBaseUrlKey), QStringLiteral("https://x/admin/mobile_api"));
        QVERIFY(!prefs().contains(kSessionKey)); // never a plaintext fallback

        // clear fails and leaves both entries.
        QVERIFY(!await(QVTMobileSessionStorage::clear()).ok());
        QVERIFY(prefs().contains(kBaseUrlKey));
        m_secure->failing = false;
        // The session entry survives the failed clear, just as the base URL did.
        QVERIFY(m_secure->entries.contains(kSessionKey));
    }

    void clearRemovesEverything()
    {
        QVERIFY(await(QVTMobileSessionStorage::save(QStringLiteral("https://x/admin/mobile_api"), sampleSession())).ok());
        // A leftover record in the preferences is planted as well, and clear must remove it along
        // with the secure entry and the base URL.
        prefs().setText(kSessionKey, QStringLiteral("{}"));
        QVERIFY(await(QVTMobileSessionStorage::clear()).ok());
        QVERIFY(m_secure->entries.isEmpty());
        QVERIFY(!prefs().contains(kBaseUrlKey));
        QVERIFY(!prefs().contains(kSessionKey));
        QVERIFY(await(QVTMobileSessionStorage::clear()).ok()); // nothing left: still fine
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && !loaded.value->has_value());
    }

    // The lock flag reads false when it was never set and persists through the preferences file.
    void lockFlag()
    {
        auto locked = await(QVTAppLockStorage::isLocked());
        QVERIFY(locked.ok());
        QCOMPARE(*locked.value, false);
        QVERIFY(await(QVTAppLockStorage::setLocked(true)).ok());
        QCOMPARE(*await(QVTAppLockStorage::isLocked()).value, true);
        // Read back from the file by a fresh store.
        QVTPreferencesStore::useFile(prefs().fileName());
        QCOMPARE(*await(QVTAppLockStorage::isLocked()).value, true);
        QVERIFY(await(QVTAppLockStorage::setLocked(false)).ok());
        QCOMPARE(*await(QVTAppLockStorage::isLocked()).value, false);
        // A value of another type fails the read.
        prefs().setText(QStringLiteral("qvt_mobile_app_locked_v1"), QStringLiteral("oui"));
        locked = await(QVTAppLockStorage::isLocked());
        QVERIFY(!locked.ok());
        QVERIFY(!locked.otherError.isEmpty());
    }

    // Only 2, and "3" stored as text, are kept. Each other row, including 4, 0, -2, non-numeric
    // text and no value at all, gives 1.
    void printChannel_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << QVariant() << 1;
        QTest::newRow("2") << QVariant(2) << 2;
        QTest::newRow("3 as text") << QVariant(QStringLiteral("3")) << 3;
        QTest::newRow("4") << QVariant(4) << 1;
        QTest::newRow("0") << QVariant(0) << 1;
        QTest::newRow("-2") << QVariant(-2) << 1;
        QTest::newRow("not a number") << QVariant(QStringLiteral("deux")) << 1;
    }
    void printChannel()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        const QString key = QStringLiteral("qvt_mobile_print_channel_v1");
        // Integers are stored with setInteger and valid non-integers as text. An invalid QVariant
        // writes nothing, which gives the "absent" row.
        if (stored.typeId() == QMetaType::Int)
            prefs().setInteger(key, stored.toInt());
        else if (stored.isValid())
            prefs().setText(key, stored.toString());
        QCOMPARE(*await(QVTPrintChannelStorage::load()).value, expected);
    }
};

// This generates a main without a GUI application. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSessionStorage)
#include "tst_session_storage.moc"
