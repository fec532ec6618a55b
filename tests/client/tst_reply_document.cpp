// Orders replies read straight from their bytes: the same records as the
// readers of decoded maps, the coercion rules on every kind of value, and the
// bytes the fast reader leaves to the ordinary decoding.

#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/order.h"
#include "client/orders_result.h"
#include "client/reply_document.h"
#include "orders_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ordinary route: the body bytes are decoded to text, then to a JSON value, then read as a
// map. The fast reader is checked against its result.
QJsonObject replyDocDecoded(const QByteArray &bytes)
{
    return asMap(decodeReplyText(decodeBodyText(bytes)));
}

// Wraps a single order object in an orders list so the order can be read through ordersResult.
QByteArray replyDocOneOrder(const QByteArray &orderJson)
{
    return R"({"orders":[)" + orderJson + "]}";
}

} // namespace

class TestReplyDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two generated replies plus every file in the fuzz corpus, read in name order so the row
    // names stay stable.
    void sameRecordsAsTheDecodedReaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a day of 200 orders") << qvtSampleOrdersReply(200, 1);
        QTest::newRow("40 orders, other seed") << qvtSampleOrdersReply(40, 7);
        const QDir corpus(QStringLiteral(QVT_SOURCE_DIR "/tests/fuzz/corpus/orders_reply_bytes"));
        for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
            QFile file(corpus.filePath(name));
            // A corpus file that cannot be opened fails the data function itself.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::addRow("corpus %s", qPrintable(name)) << file.readAll();
        }
    }
    void sameRecordsAsTheDecodedReaders()
    {
        QFETCH(QByteArray, bytes);
        const auto document = QVTReplyDocument::parse(bytes);
        // Bytes the fast reader declines are covered by notTaken, so they are skipped here.
        if (!document)
            QSKIP("not a map the fast reader takes: decoded the ordinary way");
        const QJsonObject decoded = replyDocDecoded(bytes);
        const QVTOrdersResult expected = QVTOrdersResult::fromApiJson(decoded);
        const QVTOrdersResult read = document->ordersResult();
        // Every field of the result is compared with the decoded route's result, the orders list
        // first.
        QCOMPARE(read.orders, expected.orders);
        QCOMPARE(read.startSql, expected.startSql);
        QCOMPARE(read.endSql, expected.endSql);
        QCOMPARE(read.dbtService, expected.dbtService);
        QCOMPARE(read.prepNormalSeconds, expected.prepNormalSeconds);
        QCOMPARE(read.prepLateSeconds, expected.prepLateSeconds);
        QCOMPARE(read.stats, expected.stats);
        // The top-level "order" value is compared too.
        QCOMPARE(document->order(), Order::fromApiJson(asMap(decoded.value("order"_L1))));
    }

    // One order's fields through the byte reader, value kind by value kind.
    void coercion_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("readyPhoto");
        QTest::addColumn<double>("amount");

        // A numeric reference becomes text, and the number 1 counts as a true flag.
        QTest::newRow("whole numbers") << QByteArray(R"({"id":12,"reference":12,"has_ready_photo":1,"amount":12})")
                                       << qint64(12) << u"12"_s << true << 12.0;
        // A fractional id is truncated, 12.7 to 12, and 0.5 is not a true flag.
        QTest::newRow("fractions") << QByteArray(R"({"id":12.7,"reference":12.5,"has_ready_photo":0.5,"amount":-3.25})")
                                   << qint64(12) << u"12.5"_s << false << -3.25;
        // Written with a fraction, a number stays real: "12.0", and not a flag.
        QTest::newRow("integral reals") << QByteArray(R"({"id":12.0,"reference":12.0,"has_ready_photo":1.0,"amount":2.0})")
                                        << qint64(12) << u"12.0"_s << false << 2.0;
        // A number written with an exponent becomes reference "100.0". The text "1e2" gives id 0
        // but amount 100.
        QTest::newRow("exponents") << QByteArray(R"({"id":"1e2","reference":1e2,"amount":"1e2"})")
                                   << qint64(0) << u"100.0"_s << false << 100.0;
        // Texts are trimmed, "TRUE" counts as true, and a comma works as the decimal point in
        // "12,5".
        QTest::newRow("texts") << QByteArray(R"({"id":" 12 ","reference":"  R-1 ","has_ready_photo":"TRUE","amount":" 12,5 "})")
                               << qint64(12) << u"R-1"_s << true << 12.5;
        // "+7" gives 7, "no" is false, and "abc" gives amount 0. The reference is missing, so it
        // is empty.
        QTest::newRow("flag words") << QByteArray(R"({"id":"+7","has_ready_photo":"no","amount":"abc"})")
                                    << qint64(7) << QString() << false << 0.0;
        // A boolean id or amount gives 0, while a boolean reference becomes the word "false".
        QTest::newRow("booleans") << QByteArray(R"({"id":true,"reference":false,"has_ready_photo":true,"amount":true})")
                                  << qint64(0) << u"false"_s << true << 0.0;
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"reference":null,"has_ready_photo":null,"amount":null})")
                               << qint64(0) << QString() << false << 0.0;
        // Unknown keys are ignored, and "référence" is not "reference".
        QTest::newRow("missing and unknown keys") << QByteArray(R"({"zz":1,"aa":[1,2],"référence":"x"})")
                                                  << qint64(0) << QString() << false << 0.0;
        // The largest unsigned 64-bit value gives id 0 but keeps its digits as the reference and
        // is kept as a double for the amount. One digit more is refused in notTaken.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"id":18446744073709551615,"reference":18446744073709551615,"amount":18446744073709551615})")
                                        << qint64(0) << u"18446744073709551615"_s << false << 18446744073709551615.0;
        QTest::newRow("lowest whole") << QByteArray(R"({"id":-9223372036854775808})")
                                      << std::numeric_limits<qint64>::min() << QString() << false << 0.0;
        // A list reference becomes its compact JSON text, while a map id and a list flag fall back
        // to defaults.
        QTest::newRow("lists and maps") << QByteArray(R"({"id":{"a":1},"reference":[1,"a",{"b":null}],"has_ready_photo":[1]})")
                                        << qint64(0) << QString::fromUtf8(R"([1,"a",{"b":null}])") << false << 0.0;
        // Escapes are decoded, including the surrogate pair, and the trailing tab is trimmed.
        QTest::newRow("escapes and accents") << QByteArray("{\"reference\":\"Caf\\u00e9 \\\"12\\\" \\ud83c\\udf54 \\t\"}")
                                             << qint64(0) << QStringLiteral("Café \"12\" 🍔") << false << 0.0;
        // For a repeated key, the last value wins.
        QTest::newRow("a key twice: the last") << QByteArray(R"({"id":1,"id":2})") << qint64(2) << QString() << false << 0.0;
    }
    void coercion()
    {
        QFETCH(QByteArray, order);
        const auto document = QVTReplyDocument::parse(replyDocOneOrder(order));
        QVERIFY(document);
        const QList<Order> orders = document->ordersResult().orders;
        QCOMPARE(orders.size(), 1);
        QTEST(orders.first().id, "id");
        QTEST(orders.first().reference, "reference");
        QTEST(orders.first().has_ready_photo, "readyPhoto");
        QTEST(orders.first().amount, "amount");
    }

    void aLongText()
    {
        // A 10 MiB note must come back whole, with the same length.
        const QByteArray note(10 * 1024 * 1024, 'x');
        const auto document = QVTReplyDocument::parse(replyDocOneOrder(R"({"id":1,"note":")" + note + R"("})"));
        QVERIFY(document);
        QCOMPARE(document->ordersResult().orders.first().note.size(), note.size());
    }

    // Left to the ordinary decoding, which keeps its usual outcome for them.
    void notTaken_data()
    {
        // The parser is expected to return nothing for each row, leaving the bytes to the ordinary
        // decoding.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  \n");
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>");
        // Three orders cut short by 40 bytes.
        QTest::newRow("truncated") << qvtSampleOrdersReply(3).chopped(40);
        QTest::newRow("a list") << QByteArray(R"([{"id":1}])");
        QTest::newRow("a scalar") << QByteArray("12");
        QTest::newRow("malformed UTF-8") << QByteArray("{\"orders\":[{\"note\":\"a\xff\xfe\"}]}");
        QTest::newRow("lone surrogate") << QByteArray(R"({"orders":[{"note":"a\ud800b"}]})");
        // 5000 levels of nesting.
        QTest::newRow("deep nesting") << QByteArray(R"({"note":)" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}");
        QTest::newRow("beyond unsigned 64 bits") << QByteArray(R"({"orders":[{"id":99999999999999999999}]})");
    }
    void notTaken()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!QVTReplyDocument::parse(bytes));
    }

    void envelope()
    {
        // ok:false marks the reply as refused. text() trims the message, writes the number 404 as
        // text, and returns the given default for a missing key.
        const auto refused = QVTReplyDocument::parse(R"({"ok":false,"message":"  Période invalide. ","status":404})");
        QVERIFY(refused);
        QVERIFY(refused->refused());
        QCOMPARE(refused->text("message"_L1), u"Période invalide."_s);
        QCOMPARE(refused->text("status"_L1), u"404"_s);
        QCOMPARE(refused->text("missing"_L1, u"Erreur API"_s), u"Erreur API"_s);
        // Only a boolean false refuses: 0, "false", null and a missing key do not.
        for (const char *ok : {R"({"ok":0})", R"({"ok":"false"})", R"({"ok":null})", R"({})"})
            QVERIFY2(!QVTReplyDocument::parse(ok)->refused(), ok);
    }
};

QTEST_GUILESS_MAIN(TestReplyDocument)
#include "tst_reply_document.moc"
