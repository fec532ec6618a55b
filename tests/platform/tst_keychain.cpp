// The secure store on the system keychain through QtKeychain.
//
// Run alone, no keychain answers (the session bus address points nowhere):
// every call fails, the cached sign-in is neither saved nor found, and no
// secret reaches a file. Run by with_keyring.sh (QVT_KEYCHAIN_SESSION=1)
// under a private bus with an unlocked gnome-keyring, the cached session is
// written, read and removed through the real keychain.

#include "client/session_storage.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/store_error.h"
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("kc-secret-token-5f1d");

QVTMobileSession sampleSession()
{
    QVTMobileSession s;
    s.token = kToken;
    s.userId = 2;
    s.entreprise = 8;
    s.email = QStringLiteral("demo@quorvante.fr");
    s.expiresAt = QStringLiteral("2999-01-01 00:00:00");
    s.permissions = {{QStringLiteral("page_orders"), true}};
    return s;
}

// Whether any file under the folder holds the text in the clear.
bool foundInFiles(const QString &folder, const QByteArray &text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT

    bool m_session = false;
    QString m_home;
    std::unique_ptr<QTemporaryDir> m_ownHome;

private Q_SLOTS:
    void initTestCase()
    {
        m_session = qEnvironmentVariable("QVT_KEYCHAIN_SESSION") == u"1";
        if (m_session) {
            m_home = qEnvironmentVariable("HOME");
        } else {
            m_ownHome = std::make_unique<QTemporaryDir>();
            m_home = m_ownHome->path();
            qputenv("HOME", m_home.toUtf8());
            qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toUtf8());
            qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toUtf8());
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.toUtf8() + "/no-bus");
            qunsetenv("DISPLAY");
        }
        QVTPreferencesStore::useFile(m_home + QStringLiteral("/prefs.ini"));
        QVTSecureStore::setShared(nullptr); // the system keychain
    }

    void cachedSessionThroughTheKeychain()
    {
        if (!m_session)
            QSKIP("runs under with_keyring.sh");
        // Nothing yet.
        auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok());
        QVERIFY(!loaded.value->has_value());

        const QVTMobileSession s = sampleSession();
        const auto saved = await(QVTMobileSessionStorage::save(QStringLiteral("https://x.fr/admin/mobile_api"), s));
        QVERIFY2(saved.ok(), qPrintable(saved.otherError));
        loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && loaded.value->has_value());
        QCOMPARE((*loaded.value)->session, s);
        QCOMPARE((*loaded.value)->baseUrl, QStringLiteral("https://x.fr/admin/mobile_api"));
        QVERIFY(!foundInFiles(m_home, kToken.toUtf8()));

        // A second store on the same keychain sees it: it is not kept in memory.
        QVTKeychainStore other;
        const auto raw = await(other.read(QVTMobileSessionStorage::sessionKey));
        QVERIFY(raw.ok() && raw.value->has_value());
        QVERIFY((*raw.value)->contains(kToken));

        QVERIFY(await(QVTMobileSessionStorage::clear()).ok());
        loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && !loaded.value->has_value());
        const auto gone = await(other.read(QVTMobileSessionStorage::sessionKey));
        QVERIFY(gone.ok() && !gone.value->has_value());
        // Removing what is not there is fine.
        QVERIFY(await(other.remove(QVTMobileSessionStorage::sessionKey)).ok());
    }

    void noKeychainNoFallback()
    {
        if (m_session)
            QSKIP("a keychain answers here");
        QVTKeychainStore store;
        store.jobLimit = 10s;
        const auto written = await(store.write(QStringLiteral("probe"), kToken));
        QVERIFY(!written.ok());
        QVERIFY(!written.otherError.isEmpty());
        QVERIFY(!await(store.read(QStringLiteral("probe"))).ok());
        QVERIFY(!await(store.remove(QStringLiteral("probe"))).ok());

        // The cached sign-in: save fails, load finds nothing, nothing in the clear.
        const auto saved = await(QVTMobileSessionStorage::save(QStringLiteral("https://x.fr/admin/mobile_api"),
                                                               sampleSession()));
        QVERIFY(!saved.ok());
        const auto loaded = await(QVTMobileSessionStorage::load());
        QVERIFY(loaded.ok() && !loaded.value->has_value());
        QVERIFY(!QVTPreferencesStore::shared().contains(QVTMobileSessionStorage::baseUrlKey));
        QVERIFY(!foundInFiles(m_home, kToken.toUtf8()));
    }

    void cleanupTestCase()
    {
        QVTPreferencesStore::useFile({});
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
