// The fake backend (also the demo's) reading request heads: a body length
// that is negative, unreadable or too large is refused before any read.

#include "fake_backend.h"

#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

// Each row sends a raw POST with a chosen Content-Length and a 4-byte body to a backend capped at
// 1024 body bytes, then checks the reply status and whether the request reached the handler.
class TestFakeBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodyLength_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("as sent") << QByteArray("4") << QByteArray("ping") << 200;
        // The largest 64-bit value is still read as a number, so the cap turns it away with 413
        // rather than 400.
        QTest::newRow("largest whole number") << QByteArray("9223372036854775807") << QByteArray("ping") << 413;
        QTest::newRow("past the limit") << QByteArray("1025") << QByteArray("ping") << 413;
        QTest::newRow("negative") << QByteArray("-4") << QByteArray("ping") << 400;
        // A value beyond the 64-bit range cannot be read, so it is treated like text and gets 400.
        QTest::newRow("past a whole number") << QByteArray("99999999999999999999") << QByteArray("ping") << 400;
        QTest::newRow("not a number") << QByteArray("4x") << QByteArray("ping") << 400;
    }

    void bodyLength()
    {
        QFETCH(QByteArray, length);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        FakeBackend backend;
        backend.maxBodyBytes = 1024;
        backend.on("POST", u"/echo"_s, [](const FakeRequest &r) { return FakeReply::text(r.body); });
        QVERIFY(backend.listen());
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, backend.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length + "\r\n\r\n" + body);
        QByteArray answer;
        // The reply can arrive in several pieces, so data is gathered until the end of the header
        // is seen.
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 5000);
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(status) + ' ')), answer.constData());
        // A refused request is never recorded, so only the 200 row may show one request, and its
        // body must equal what was sent.
        QCOMPARE(backend.requests().size(), status == 200 ? 1 : 0);
        if (status == 200)
            QCOMPARE(backend.requests().first().body, body);
    }
};

QTEST_GUILESS_MAIN(TestFakeBackend)
#include "tst_fake_backend.moc"
