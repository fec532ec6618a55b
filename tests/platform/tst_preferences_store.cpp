// The preferences store: typed values that survive a restart, a wrong type
// reported as a failure, and a file that cannot be written.

#include "platform/preferences_store.h"
#include "platform/store_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Every test uses one store file in a temporary folder that lives as long as the test object.
// Cleanup deletes that file, so no test sees values left by another.
class TestPreferencesStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // This returns the same name on every call, so two store objects opened with it share their
    // values through the file.
    QString path() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }

private Q_SLOTS:
    void cleanup()
    {
        // This runs after each test and after each data row, so every one starts with no file.
        QFile::remove(path());
    }

    void valuesSurviveARestart()
    {
        {
            // The inner scope destroys the first store before the second one opens. The reads
            // below must therefore come from the file and not from the first object.
            QVTPreferencesStore store(path());
            // A key that was never written gives an empty optional, not a default value.
            QVERIFY(!store.text(QStringLiteral("a")).has_value());
            QVERIFY(!store.boolean(QStringLiteral("b")).has_value());
            QVERIFY(!store.integer(QStringLiteral("c")).has_value());
            store.setText(QStringLiteral("a"), QStringLiteral("https://x.fr/admin/mobile_api?q=1 ; é"));
            store.setBoolean(QStringLiteral("b"), true);
            // -9000000000 is outside the 32-bit range, so this checks that the value comes back as
            // a 64-bit integer.
            store.setInteger(QStringLiteral("c"), -9000000000LL);
            // The text "true" is written with setText and read back with text as the same string,
            // not as a boolean.
            store.setText(QStringLiteral("d"), QStringLiteral("true"));
        }
        QVTPreferencesStore store(path());
        QCOMPARE(store.text(QStringLiteral("a")), QStringLiteral("https://x.fr/admin/mobile_api?q=1 ; é"));
        QCOMPARE(store.boolean(QStringLiteral("b")), true);
        QCOMPARE(store.integer(QStringLiteral("c")), -9000000000LL);
        QCOMPARE(store.text(QStringLiteral("d")), QStringLiteral("true"));
        store.remove(QStringLiteral("a"));
        // A fresh store on the same file no longer finds "a", which checks that the removal
        // reached the file.
        QVERIFY(!QVTPreferencesStore(path()).contains(QStringLiteral("a")));
    }

    void wrongTypeFails_data()
    {
        QTest::addColumn<QString>("stored");
        // When asBoolean is true the value is read with boolean(); when it is false it is read
        // with integer().
        QTest::addColumn<bool>("asBoolean"); // else as integer
        QTest::newRow("text read as boolean") << "oui" << true;
        // Even a numeric string is expected to fail when read as a boolean.
        QTest::newRow("number read as boolean") << "1" << true;
        QTest::newRow("text read as integer") << "douze" << false;
        // "1.5" must fail when read as an integer; it must not be cut down to 1.
        QTest::newRow("real read as integer") << "1.5" << false;
    }
    void wrongTypeFails()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asBoolean);
        // A temporary store writes the value and is destroyed at the end of this statement. The
        // store on the next line then reads the value from the file.
        QVTPreferencesStore(path()).setText(QStringLiteral("k"), stored);
        QVTPreferencesStore store(path());
        try {
            if (asBoolean)
                store.boolean(QStringLiteral("k"));
            else
                store.integer(QStringLiteral("k"));
            // This is reached only if the read returned without throwing.
            QFAIL("no failure");
        } catch (const QVTStoreError &e) {
            // The error's message must name the key it failed on.
            QVERIFY(e.message.contains(QStringLiteral("k")));
        }
    }

    void sharedStoreFollowsTheChosenFile()
    {
        // useFile points the shared store at the test file. A separate store on the same path must
        // then see the value written through shared().
        QVTPreferencesStore::useFile(path());
        QVTPreferencesStore::shared().setInteger(QStringLiteral("n"), 3);
        QCOMPARE(QVTPreferencesStore(path()).integer(QStringLiteral("n")), 3);
        // An empty name moves the shared store off the test file, and it must no longer report
        // that file's name.
        QVTPreferencesStore::useFile({});
        QVERIFY(QVTPreferencesStore::shared().fileName() != path());
    }

    void unwritableFileFails()
    {
        // A folder that cannot exist: its parent is a file.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        // This creates an empty file named "blocker", so the path "blocker/prefs.ini" has a file
        // where a folder would have to be.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Building the store on this path must not throw; the failure is expected only at the
        // write.
        QVTPreferencesStore store(m_dir.filePath(QStringLiteral("blocker/prefs.ini")));
        // The test fails if setBoolean returns normally or throws any other type.
        QVERIFY_THROWS_EXCEPTION(QVTStoreError, store.setBoolean(QStringLiteral("x"), true));
    }
};

// The slots run under a QCoreApplication, because no widget is used.
QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
