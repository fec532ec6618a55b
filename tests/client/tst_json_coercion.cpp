/*
 * Pins down the lenient readers that turn loose backend JSON into strings, whole numbers, flags,
 * reals, lists and maps, plus the text normalisers for postal codes, mode keys and search keys.
 * Each row writes its value as JSON text, and the json helper turns it into a QJsonValue; "absent"
 * stands for a missing key. readInt also runs every row through recordfields::whole, so that
 * one-pass reader and qvtInt must keep the same rules. Most rows say when the caller's fallback is
 * returned instead of a read value.
 */
#include "client/json_coercion.h"
#include "client/record_fields.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// A JSON value as the backend's text would give it: "null", "12.5",
// "\" 12 \"", "[1,2]"... and "absent" for a missing key.
static QJsonValue json(const QByteArray &text)
{
    // Undefined is what QJsonObject::value gives for a missing key, so this row reproduces that
    // case.
    if (text == "absent")
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    // Wrapping the text in brackets lets bare scalars such as 12 or null parse, since a JSON
    // document's top level must be an array or an object.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    // A mistyped row stops the run instead of quietly turning into a null value.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test row: %s", text.constData());
    return doc.array().at(0);
}

class TestJsonCoercion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readString_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // null with an empty fallback stays empty, while absent or blank values take the fallback
        // and text is trimmed.
        QTest::newRow("null") << QByteArray("null") << QString() << QString();
        QTest::newRow("absent with fallback") << QByteArray("absent") << "x" << "x";
        QTest::newRow("blanks with fallback") << QByteArray("\"  \\t \"") << "x" << "x";
        QTest::newRow("text trimmed") << QByteArray("\"  Bonjour \"") << "x" << "Bonjour";
        // Booleans and numbers are written as text, and a list is written as compact JSON.
        QTest::newRow("true") << QByteArray("true") << QString() << "true";
        QTest::newRow("false") << QByteArray("false") << "x" << "false";
        QTest::newRow("whole") << QByteArray("12") << QString() << "12";
        QTest::newRow("negative whole") << QByteArray("-7") << QString() << "-7";
        // 2^53+1 survives because Qt keeps a whole JSON number as a 64-bit integer; read as a
        // double it would become ...992.
        QTest::newRow("big whole exact") << QByteArray("9007199254740993") << QString() << "9007199254740993";
        QTest::newRow("real") << QByteArray("12.5") << QString() << "12.5";
        QTest::newRow("small real") << QByteArray("0.001") << QString() << "0.001";
        // Qt keeps an integral real that fits 64 bits as a whole number.
        QTest::newRow("integral real") << QByteArray("12.0") << QString() << "12";
        // 1e20 exceeds the 64-bit range, so it stays a double, written out in full with ".0"; from
        // 1e21 on the exponent form is used.
        QTest::newRow("integral real beyond 64 bits") << QByteArray("1e20") << QString()
                                                      << "100000000000000000000.0";
        QTest::newRow("huge real") << QByteArray("1e21") << QString() << "1e+21";
        QTest::newRow("tiny real") << QByteArray("1.5e-7") << QString() << "1.5e-7";
        QTest::newRow("list") << QByteArray("[1, \"a\"]") << QString() << "[1,\"a\"]";
    }
    void readString()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(qvtString(json(value), fallback), expected);
    }

    void readInt_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("fallback");
        QTest::addColumn<qint64>("expected");
        // Text is trimmed and may carry a leading plus or minus sign.
        QTest::newRow("text") << QByteArray("\"12\"") << qint64(0) << qint64(12);
        QTest::newRow("text with blanks") << QByteArray("\" 12 \"") << qint64(0) << qint64(12);
        QTest::newRow("signed text") << QByteArray("\"-3\"") << qint64(0) << qint64(-3);
        QTest::newRow("plus text") << QByteArray("\"+5\"") << qint64(0) << qint64(5);
        // Reals are truncated toward zero (12.9 gives 12, -12.9 gives -12), but a real written as
        // text is refused and gives the fallback.
        QTest::newRow("real truncated") << QByteArray("12.9") << qint64(0) << qint64(12);
        QTest::newRow("negative real truncated") << QByteArray("-12.9") << qint64(0) << qint64(-12);
        QTest::newRow("real text") << QByteArray("\"12.5\"") << qint64(0) << qint64(0);
        QTest::newRow("real text, fallback") << QByteArray("\"12.5\"") << qint64(9) << qint64(9);
        QTest::newRow("null, fallback") << QByteArray("null") << qint64(7) << qint64(7);
        QTest::newRow("absent, fallback") << QByteArray("absent") << qint64(7) << qint64(7);
        QTest::newRow("false") << QByteArray("false") << qint64(0) << qint64(0);
        // true is not taken as 1; it gives the fallback, as do null and absent values.
        QTest::newRow("true, fallback") << QByteArray("true") << qint64(4) << qint64(4);
        QTest::newRow("word") << QByteArray("\"x\"") << qint64(4) << qint64(4);
        QTest::newRow("sign alone") << QByteArray("\"-\"") << qint64(4) << qint64(4);
        // Only ASCII decimal digits count, so hex and Arabic-Indic digits give the fallback.
        QTest::newRow("hex text") << QByteArray("\"0x10\"") << qint64(4) << qint64(4);
        QTest::newRow("non-ASCII digits") << QByteArray("\"\\u0661\\u0662\"") << qint64(4) << qint64(4);
        // Values beyond the 64-bit range give the fallback instead of wrapping or clamping.
        QTest::newRow("text beyond 64 bits") << QByteArray("\"99999999999999999999\"") << qint64(4) << qint64(4);
        QTest::newRow("real beyond 64 bits") << QByteArray("1e20") << qint64(4) << qint64(4);
        QTest::newRow("big whole exact") << QByteArray("9007199254740993") << qint64(0)
                                         << qint64(9007199254740993LL);
        // The ends of the 64-bit range, as text.
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        // Rows at 18 and 19 digits and at both ends of the range pin the limits exactly; the
        // smallest value is accepted even though its magnitude is one more than the largest.
        QTest::newRow("18 digits") << QByteArray("\"999999999999999999\"") << qint64(4)
                                   << qint64(999999999999999999LL);
        QTest::newRow("19 digits") << QByteArray("\"1000000000000000000\"") << qint64(4)
                                   << qint64(1000000000000000000LL);
        QTest::newRow("largest") << QByteArray("\"9223372036854775807\"") << qint64(4) << max;
        QTest::newRow("largest with plus") << QByteArray("\"+9223372036854775807\"") << qint64(4) << max;
        QTest::newRow("largest negated") << QByteArray("\"-9223372036854775807\"") << qint64(4) << -max;
        QTest::newRow("smallest") << QByteArray("\"-9223372036854775808\"") << qint64(4) << min;
        QTest::newRow("one past the largest") << QByteArray("\"9223372036854775808\"") << qint64(4) << qint64(4);
        QTest::newRow("one past the smallest") << QByteArray("\"-9223372036854775809\"") << qint64(4) << qint64(4);
        QTest::newRow("20 digits") << QByteArray("\"12345678901234567890\"") << qint64(4) << qint64(4);
        QTest::newRow("40 digits") << QByteArray("\"1234567890123456789012345678901234567890\"") << qint64(4)
                                   << qint64(4);
        QTest::newRow("40 digits, negative") << QByteArray("\"-1234567890123456789012345678901234567890\"")
                                             << qint64(4) << qint64(4);
        // Leading zeros do not count toward the length, so 24 characters still read as -12.
        QTest::newRow("leading zeros beyond 18 digits") << QByteArray("\"-000000000000000000000012\"") << qint64(4)
                                                        << qint64(-12);
    }
    void readInt()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, fallback);
        QFETCH(qint64, expected);
        QCOMPARE(qvtInt(json(value), fallback), expected);
        // The records' one-pass reader gives the same.
        QJsonObject record;
        // An absent row leaves the key out, so constFind returns constEnd, which is the reader's
        // missing-key case.
        if (value != "absent")
            record.insert(QStringLiteral("k"), json(value));
        QCOMPARE(recordfields::whole(record.constFind(QStringLiteral("k")), record.constEnd(), fallback), expected);
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << false << true;
        QTest::newRow("false") << QByteArray("false") << true << false;
        // Any non-zero whole number is true, including -1 and 2.
        QTest::newRow("2") << QByteArray("2") << false << true;
        QTest::newRow("-1") << QByteArray("-1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        // Text is trimmed and compared without regard to case; words outside the known yes/no set,
        // such as "oui", give the fallback.
        QTest::newRow("YES with blanks") << QByteArray("\" YES \"") << false << true;
        QTest::newRow("text 1") << QByteArray("\"1\"") << false << true;
        QTest::newRow("text TRUE") << QByteArray("\"TRUE\"") << false << true;
        QTest::newRow("No") << QByteArray("\"No\"") << true << false;
        QTest::newRow("text 0") << QByteArray("\"0\"") << true << false;
        QTest::newRow("text false") << QByteArray("\" false\"") << true << false;
        QTest::newRow("oui, fallback true") << QByteArray("\"oui\"") << true << true;
        QTest::newRow("oui, fallback false") << QByteArray("\"oui\"") << false << false;
        QTest::newRow("text 2") << QByteArray("\"2\"") << false << false;
        // A non-whole number is not read as a flag, so 1.5 returns the fallback.
        QTest::newRow("real") << QByteArray("1.5") << true << true;
        QTest::newRow("real, fallback false") << QByteArray("1.5") << false << false;
        // Empty text and null give the fallback.
        QTest::newRow("empty text") << QByteArray("\"\"") << true << true;
        QTest::newRow("null") << QByteArray("null") << true << true;
    }
    void readBool()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        QCOMPARE(qvtBool(json(value), fallback), expected);
    }

    void readDouble_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("expected");
        QTest::newRow("real") << QByteArray("12.25") << 0.0 << 12.25;
        QTest::newRow("whole") << QByteArray("3") << 0.0 << 3.0;
        // A decimal comma is accepted alone, but a comma together with a point is refused rather
        // than guessed at.
        QTest::newRow("comma decimal") << QByteArray("\"12,50\"") << 0.0 << 12.5;
        QTest::newRow("comma and point") << QByteArray("\"1,234.5\"") << -1.0 << -1.0;
        QTest::newRow("exponent with blanks") << QByteArray("\" -1.5e2 \"") << 0.0 << -150.0;
        QTest::newRow("leading point") << QByteArray("\".5\"") << 0.0 << 0.5;
        QTest::newRow("empty text") << QByteArray("\"\"") << 2.5 << 2.5;
        QTest::newRow("null") << QByteArray("null") << 2.5 << 2.5;
        QTest::newRow("word") << QByteArray("\"abc\"") << 2.5 << 2.5;
        // Texts that would be infinite, "inf" and "1e400", give the fallback.
        QTest::newRow("infinity word") << QByteArray("\"inf\"") << 2.5 << 2.5;
        QTest::newRow("overflow") << QByteArray("\"1e400\"") << 2.5 << 2.5;
        // true is not taken as 1.0.
        QTest::newRow("true") << QByteArray("true") << 2.5 << 2.5;
    }
    void readDouble()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, fallback);
        QFETCH(double, expected);
        QCOMPARE(qvtDouble(json(value), fallback), expected);
    }

    void boolMap_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected"); // "key=0|1" joined by ","
        // In a map every value not read as false becomes true, even null, "oui" and 1.5; keys are
        // trimmed, and an empty key is dropped.
        QTest::newRow("lenient flags")
            << QByteArray(R"({"a": null, " b ": "0", "": true, "c": "oui", "d": 1.5, "e": false, "f": 0})")
            << "a=1,b=0,c=1,d=1,e=0,f=0";
        QTest::newRow("blank key skipped") << QByteArray(R"({"  ": false, "x": "yes"})") << "x=1";
        // A value that is not an object gives an empty map.
        QTest::newRow("list") << QByteArray("[true]") << QString();
        QTest::newRow("null") << QByteArray("null") << QString();
    }
    void boolMap()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QStringList got;
        const QMap<QString, bool> map = qvtBoolMap(json(value));
        // QMap iterates in key order, so the expected text lists the keys sorted.
        for (auto it = map.begin(); it != map.end(); ++it)
            got << it.key() + u'=' + (it.value() ? u'1' : u'0');
        QCOMPARE(got.join(u','), expected);
    }

    void mapList()
    {
        // Only object elements are kept, in their original order; numbers, text, null and nested
        // lists are skipped.
        const QList<QJsonObject> maps = qvtMapList(json(R"([{"a": 1}, 3, "x", null, [], {"b": 2}])"));
        QCOMPARE(maps.size(), 2);
        QCOMPARE(maps.at(0).value(u"a").toInteger(), 1);
        QCOMPARE(maps.at(1).value(u"b").toInteger(), 2);
        // An object is not treated as a one-element list.
        QVERIFY(qvtMapList(json(R"({"a": {"b": 1}})")).isEmpty());
    }

    void recordList()
    {
        struct Named
        {
            QString name;
            // qvtRecordList calls T::fromApiJson on each object element, so an empty object still
            // gives a record built from the "?" fallback.
            static Named fromApiJson(const QJsonObject &json) { return {qvtString(json.value(u"name"), u"?"_s)}; }
        };
        const QList<Named> read = qvtRecordList<Named>(json(R"([{"name": "a"}, 3, "x", null, [], {}, {"name": "b"}])"));
        QStringList names;
        for (const Named &n : read)
            names << n.name;
        QCOMPARE(names, (QStringList{u"a"_s, u"?"_s, u"b"_s}));
        // An object or a missing value gives an empty list.
        QVERIFY(qvtRecordList<Named>(json(R"({"name": "a"})")).isEmpty());
        QVERIFY(qvtRecordList<Named>(json("absent")).isEmpty());
    }

    void stringEither_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("expected");
        // The first key wins when it has a value after trimming, and a number counts too (0 gives
        // "0"); a blank, null or missing first key passes to the second, and if both fail the
        // fallback is used.
        QTest::newRow("first") << QByteArray(R"({"a": " A ", "b": "B"})") << "A";
        QTest::newRow("first a number") << QByteArray(R"({"a": 0, "b": "B"})") << "0";
        QTest::newRow("first blank") << QByteArray(R"({"a": "  ", "b": "B"})") << "B";
        QTest::newRow("first null") << QByteArray(R"({"a": null, "b": 12})") << "12";
        QTest::newRow("first missing") << QByteArray(R"({"b": "B"})") << "B";
        QTest::newRow("neither") << QByteArray(R"({"a": "", "b": null})") << "repli";
    }
    void stringEither()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, expected);
        const QJsonObject map = json(object).toObject();
        QCOMPARE(qvtStringEither(map, QLatin1StringView("a"), QLatin1StringView("b"), u"repli"_s), expected);
    }

    void intList_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QList<qint64>>("expected");
        // Only positive ids are kept, each once, in order of first appearance: 2.7 truncates to 2,
        // the text "3" repeats 3, and "x", -1 and 0 are dropped.
        QTest::newRow("mixed") << QByteArray(R"([3, "3", 2.7, "x", -1, 0, "5"])") << QList<qint64>{3, 2, 5};
        QTest::newRow("first occurrence order") << QByteArray(R"([5, 1, " 5 ", 1, 2])") << QList<qint64>{5, 1, 2};
        QTest::newRow("not a list") << QByteArray(R"({"a": 1})") << QList<qint64>{};
        // Text is not split on commas into a list.
        QTest::newRow("text") << QByteArray(R"("1,2")") << QList<qint64>{};
    }
    void intList()
    {
        QFETCH(QByteArray, value);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(qvtIntList(json(value)), expected);
    }

    void mapReaders()
    {
        const QJsonValue map = json(R"({"k": "v"})");
        // The three map readers must agree: an object comes back as is, and a list, text or null
        // gives an empty map.
        for (const auto &reader : {asMapStatic, mapFromAny, qvtMap}) {
            QCOMPARE(reader(map).value(u"k").toString(), QStringLiteral("v"));
            QVERIFY(reader(json("[1]")).isEmpty());
            QVERIFY(reader(json("\"text\"")).isEmpty());
            QVERIFY(reader(json("null")).isEmpty());
        }
    }

    void zeroLikeAndZip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("zeroLike");
        QTest::addColumn<QString>("zip");
        // Zero-like means at least one 0 and nothing else but blanks and dashes; a zero-like or
        // blank code normalises to empty, and any other code is only trimmed.
        QTest::newRow("00000") << "00000" << true << QString();
        QTest::newRow("spaced dashes") << "  0 0-0 " << true << QString();
        QTest::newRow("0") << "0" << true << QString();
        QTest::newRow("real code") << " 75011 " << false << "75011";
        // Leading zeros in a real code are kept.
        QTest::newRow("code with zeros") << "01000" << false << "01000";
        QTest::newRow("empty") << "" << false << QString();
        QTest::newRow("blanks") << "   " << false << QString();
        QTest::newRow("dashes only") << "--" << false << "--";
        // The letter O is not a zero, so the code is kept as it is.
        QTest::newRow("letter O") << "O0" << false << "O0";
    }
    void zeroLikeAndZip()
    {
        QFETCH(QString, text);
        QFETCH(bool, zeroLike);
        QFETCH(QString, zip);
        QCOMPARE(qvtZeroLike(text), zeroLike);
        QCOMPARE(qvtNormalizeZip(text), zip);
    }

    void modeKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Mode keys are trimmed and lower-cased, and "dpd" is turned into "dbd".
        QTest::newRow("dpd") << " DPD " << "dbd";
        QTest::newRow("dbd") << "dbd" << "dbd";
        QTest::newRow("sp") << "SP" << "sp";
        QTest::newRow("empty") << "  " << "";
    }
    void modeKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qvtNormalizeModeKey(text), expected);
    }

    void textKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Text keys are lower-cased with accents removed; underscores, dashes and runs of blanks
        // become a single space and the ends are trimmed, while the apostrophe is kept.
        QTest::newRow("accents and underscore") << "Crème_Brûlée " << "creme brulee";
        QTest::newRow("every accented letter") << "àâäáãåçèéêëìíîïñòóôöõùúûüýÿ" << "aaaaaaceeeeiiiinooooouuuuyy";
        QTest::newRow("upper-case accents") << "ÉCLAIR À L'ÂNE" << "eclair a l'ane";
        QTest::newRow("dashes and runs of blanks") << " Plat - du\t\tJour__x " << "plat du jour x";
        // A text made only of separators gives an empty key.
        QTest::newRow("only separators") << "_-_" << "";
    }
    void textKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qvtNormalizeTextKey(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestJsonCoercion)
#include "tst_json_coercion.moc"
