// The local print queue: listing and raw printing through the real lp and
// lpstat against a private print server; scripts stand in for lp where it
// must fail or hang.

#include "api_exception.h"
#include "printing/desktop_print_spool.h"
#include "private_cups.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

// A single private print server is started for the whole class. Tests that need it skip with its
// start-up problem when it could not start. cleanup resets the tool paths that scripts replaced.
class TestDesktopPrintSpool : public QObject
{
    Q_OBJECT

    PrivateCups m_cups;
    // Empty when the server started; otherwise the reason passed to QSKIP.
    QString m_cupsProblem;
    QTemporaryDir m_scripts;

    // Writes an owner-executable shell script and returns its path, ready to be set as a path in
    // qvtDesktopPrintTools.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_scripts.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_cupsProblem = m_cups.start();
        if (m_cupsProblem.isEmpty())
            QVERIFY2(m_cups.addQueue(u"Caisse_80"_s), qPrintable(m_cups.errorLog()));
    }
    void cleanupTestCase() { m_cups.stop(); }
    void cleanup() { qvtDesktopPrintTools() = QVTDesktopPrintTools{}; }

    // The queue name is the text before the first space or tab on a line. A line with no blank
    // after the name, or one that starts with a blank, gives nothing. Names are deduplicated and
    // sorted, so Zebra listed twice appears once, after Caisse_80.
    void parsing_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("status line") << u"Caisse_80 accepting requests since Wed 16 Dec 2026\n"_s
                                     << QStringList{u"Caisse_80"_s};
        QTest::newRow("duplicates, sorted")
            << u"Zebra\taccepting\nCaisse_80 accepting\nZebra not accepting\n"_s
            << QStringList{u"Caisse_80"_s, u"Zebra"_s};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("line without a blank after the name") << u"Caisse_80\n\tindented\n"_s << QStringList{};
    }
    void parsing()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, names);
        QCOMPARE(qvtParseDesktopPrinterListing(listing), names);
    }

    // The script's output is parsed as in parsing, and B_2 listed twice appears once. A non-zero
    // exit discards the output and reports the queue as unavailable, even when a name was printed.
    void listingFromTheTool_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        QTest::newRow("listed") << QByteArray("echo 'B_2 accepting'; echo 'A_1 accepting'; echo 'B_2 again'")
                                << QStringList{u"A_1"_s, u"B_2"_s} << QString();
        QTest::newRow("nothing installed") << QByteArray("exit 0") << QStringList{} << QString();
        QTest::newRow("non-zero") << QByteArray("echo 'A_1 accepting'; exit 1") << QStringList{}
                                  << u"Imprimantes macOS indisponibles."_s;
    }
    void listingFromTheTool()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        qvtDesktopPrintTools().lpstat = script(u"lpstat"_s, body);
        const auto result = await(listDesktopPrinters());
        if (error.isEmpty()) {
            QVERIFY(result.ok());
            QCOMPARE(*result.value, names);
        } else {
            QVERIFY(result.error);
            QCOMPARE(result.error->message, error);
        }
    }

    // Goes through the real lpstat and lp against the private server, then compares what the queue
    // captured with the bytes sent.
    void realQueue()
    {
        if (!m_cupsProblem.isEmpty())
            QSKIP(qPrintable(m_cupsProblem));
        const auto listed = await(listDesktopPrinters());
        QVERIFY(listed.ok());
        QCOMPARE(*listed.value, QStringList{u"Caisse_80"_s});

        // Every byte value, control codes included, arrives unchanged.
        QByteArray bytes("\x1b@QUORVANTE\n");
        // Each of the 256 byte values is appended, so raw printing must pass control codes and
        // zero unchanged.
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        // The explicit length of 3 keeps the trailing zero byte, which a C string would end at.
        bytes.append("\x1dV\x00", 3);
        const auto printed = await(spoolDesktopPrint(u"Caisse_80"_s, bytes));
        QVERIFY2(printed.ok(), qPrintable(printed.error ? printed.error->message : printed.otherError));
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.captured(u"Caisse_80"_s), bytes, 30000);
    }

    // Each row is refused before lp starts: a queue that is no longer installed, an empty queue
    // name, or an empty payload.
    void refusedBeforePrinting_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("removed queue") << u"Cuisine_58"_s << QByteArray("x") << u"Cette imprimante n’est plus installée."_s;
        QTest::newRow("no queue name") << QString() << QByteArray("x") << u"Impression indisponible."_s;
        QTest::newRow("no bytes") << u"Caisse_80"_s << QByteArray() << u"Impression indisponible."_s;
    }
    void refusedBeforePrinting()
    {
        QFETCH(QString, queue);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        if (!m_cupsProblem.isEmpty())
            QSKIP(qPrintable(m_cupsProblem));
        if (queue == "Cuisine_58"_L1) {
            // Adding then removing the queue makes it one that existed but is gone.
            QVERIFY(m_cups.addQueue(queue));
            QVERIFY(m_cups.removeQueue(queue));
        }
        const QString marker = m_scripts.filePath(u"lp-started"_s);
        QFile::remove(marker);
        qvtDesktopPrintTools().lp = script(u"lp"_s, "touch '" + marker.toUtf8() + "'");
        const auto result = await(spoolDesktopPrint(queue, bytes));
        QVERIFY(result.error);
        QCOMPARE(result.error->message, error);
        // The marker file would exist had the lp script run.
        QVERIFY(!QFile::exists(marker)); // the print command never ran
    }

    void printCommandFails()
    {
        if (!m_cupsProblem.isEmpty())
            QSKIP(qPrintable(m_cupsProblem));
        // lp reads its input, then fails with text on standard error. The reported message is the
        // fixed queue-refused text, not lp's own output.
        qvtDesktopPrintTools().lp = script(u"lp"_s, "cat >/dev/null; echo 'lp: error - scheduler down' >&2; exit 1");
        const auto result = await(spoolDesktopPrint(u"Caisse_80"_s, QByteArray("ticket")));
        QVERIFY(result.error);
        QCOMPARE(result.error->message, u"La file macOS a refusé l’impression."_s);
    }

    void printCommandHangs()
    {
        if (!m_cupsProblem.isEmpty())
            QSKIP(qPrintable(m_cupsProblem));
        const QString pidFile = m_scripts.filePath(u"lp-pid"_s);
        // Reads nothing and never ends; its input is larger than a pipe holds.
        qvtDesktopPrintTools().lp = script(u"lp"_s, "echo $$ > '" + pidFile.toUtf8() + "'; exec sleep 60");
        // With a 1.5 s limit the spool gives up and reports only otherError "print queue
        // time-out".
        qvtDesktopPrintTools().limit = std::chrono::milliseconds(1500);
        const auto result = await(spoolDesktopPrint(u"Caisse_80"_s, QByteArray(256 * 1024, 'x')));
        QVERIFY(!result.ok());
        QVERIFY(!result.error); // the time-out has no text of its own
        QCOMPARE(result.otherError, u"print queue time-out"_s);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pid = file.readAll().trimmed();
        QVERIFY(!pid.isEmpty());
        // Signal 0 only tests whether the pid exists. kill still succeeds for a process that has
        // ended but not been reaped, so failure here means it was both ended and reaped.
        QVERIFY(::kill(pid.toInt(), 0) != 0); // ended (and reaped)
    }
};

QTEST_GUILESS_MAIN(TestDesktopPrintSpool)
#include "tst_desktop_print_spool.moc"
