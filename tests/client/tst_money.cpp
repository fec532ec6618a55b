// Exact money: amounts read from their shortest decimal form, summed exactly,
// rounded to the cent only when written.

#include "client/money.h"
#include "client/order.h"

#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

// Each slot pair is a Qt data-driven test: the _data slot fills named columns, one row per case,
// and the slot of the same name runs once per row, reading the columns with QFETCH.
class TestMoney : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Terms summed, the sum times a quantity: the exact result and its text.
    void sums_data()
    {
        // Terms are converted one by one with qvtMoney and added in list order, then the sum is
        // multiplied by quantity; exact and text are the two written forms expected of the result.
        QTest::addColumn<QList<double>>("terms");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("exact");
        QTest::addColumn<QString>("text");
        // Traced exactly: 1.245 + 0.115 = 1.36, and 1.36 × 2 = 2.72, so the exact form and the
        // two-decimal text agree and no rounding is needed.
        QTest::newRow("2 × (1.245 + 0.115)") << QList<double>{1.245, 0.115} << qint64(2) << u"2.72"_s << u"2.72€"_s;
        // decimalText drops trailing zeros ("0.3"), while qvtMoneyText always pads to two decimals
        // and appends the euro sign ("0.30€").
        QTest::newRow("0.10 + 0.20") << QList<double>{0.1, 0.2} << qint64(1) << u"0.3"_s << u"0.30€"_s;
        QTest::newRow("19.99 + 5.01") << QList<double>{19.99, 5.01} << qint64(1) << u"25"_s << u"25.00€"_s;
        QTest::newRow("lines of 128.45") << QList<double>{36.45, 45.5, 19.99, 26.51} << qint64(1) << u"128.45"_s
                                         << u"128.45€"_s;
        // A negative term larger than the rest gives a negative sum, kept with its sign in both
        // written forms.
        QTest::newRow("promotion above the lines") << QList<double>{10, -12.5} << qint64(1) << u"-2.5"_s
                                                   << u"-2.50€"_s;
        // Kept exactly as 1.005; rounding to the cent happens only in the text, where the half
        // goes up to 1.01€.
        QTest::newRow("1.005 written") << QList<double>{1.005} << qint64(1) << u"1.005"_s << u"1.01€"_s;
        // The negative half rounds away from zero to -1.01€, mirroring the positive row.
        QTest::newRow("-1.005 written") << QList<double>{-1.005} << qint64(1) << u"-1.005"_s << u"-1.01€"_s;
        QTest::newRow("2.675 written") << QList<double>{2.675} << qint64(1) << u"2.675"_s << u"2.68€"_s;
        // The third decimal is 4, below half a cent, so the text rounds down to 1.00€ although the
        // exact form keeps 1.0049.
        QTest::newRow("1.0049 written") << QList<double>{1.0049} << qint64(1) << u"1.0049"_s << u"1.00€"_s;
        // The exact form stops at four decimals, the scale that the largest amount
        // 99999999999.9999 also shows, so these terms come out as 0.0001, which writes as 0.00€.
        QTest::newRow("beyond the scale") << QList<double>{0.00005, 0.00004} << qint64(1) << u"0.0001"_s
                                          << u"0.00€"_s;
        QTest::newRow("19.2 stays 19.2") << QList<double>{19.2} << qint64(1) << u"19.2"_s << u"19.20€"_s;
        // A NaN term adds nothing, so the sum is just the 3.
        QTest::newRow("not a number counts 0") << QList<double>{std::numeric_limits<double>::quiet_NaN(), 3}
                                               << qint64(1) << u"3"_s << u"3.00€"_s;
    }
    // One row checks three views of the same sum: the exact decimal, the euro text, and toEuros,
    // which must equal the double read from the exact text.
    void sums()
    {
        QFETCH(QList<double>, terms);
        QFETCH(qint64, quantity);
        QFETCH(QString, exact);
        QFETCH(QString, text);
        QVTMoney sum;
        for (double term : terms)
            sum += qvtMoney(term);
        sum = sum * quantity;
        QCOMPARE(sum.decimalText(), exact);
        QCOMPARE(qvtMoneyText(sum), text);
        QCOMPARE(sum.toEuros(), exact.toDouble());
    }

    // The one unit-plus-options total of a line.
    void lineTotals()
    {
        // unitTotal is the unit price plus each option price (1.245 + 0.115 = 1.36); total
        // multiplies it by the quantity (2.72), and qvtLinesTotal adds the two lines (5.44).
        OrderLineItem line;
        line.unitPrice = 1.245;
        line.quantity = 2;
        line.options = {OrderLineOption{.price = 0.115}};
        QCOMPARE(line.unitTotal().decimalText(), u"1.36"_s);
        QCOMPARE(qvtMoneyText(line.total()), u"2.72€"_s);
        QCOMPARE(qvtMoneyText(qvtLinesTotal({line, line})), u"5.44€"_s);
    }

    // Reading from outside: the largest amount and one past it.
    void range_data()
    {
        // Text read from outside may carry up to eleven integer digits and four decimals, with an
        // optional minus sign.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("largest") << u"99999999999.9999"_s << true;
        QTest::newRow("largest, negative") << u"-99999999999.9999"_s << true;
        QTest::newRow("one past it") << u"100000000000"_s << false;
        // The fifth decimal rounds the value up past the largest amount, so it is refused instead
        // of being clamped.
        QTest::newRow("rounds past it") << u"99999999999.99995"_s << false;
        // A digit string far past the largest amount must be refused, not read as some smaller
        // value.
        QTest::newRow("overflowing digits") << u"184467440737095520"_s << false;
        // Leading zeros do not count toward the eleven integer digits.
        QTest::newRow("leading zeros") << u"000000000000012.5"_s << true;
        QTest::newRow("two separators") << u"1.2.3"_s << false;
        QTest::newRow("letters") << u"12a"_s << false;
        QTest::newRow("lone sign") << u"-"_s << false;
    }
    // Every accepted value is also written back and read again; the round trip must give an equal
    // value.
    void range()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QVTMoney> read = QVTMoney::fromDecimalText(text);
        QCOMPARE(read.has_value(), accepted);
        if (accepted)
            QCOMPARE(QVTMoney::fromDecimalText(read->decimalText()), read);
    }
    // fromEuros refuses what is out of range by returning an empty optional; qvtMoney instead
    // returns a plain value and maps 1e300 to the default QVTMoney().
    void rangeOfDoubles()
    {
        QCOMPARE(QVTMoney::fromEuros(99999999999.9999)->units(), QVTMoney::maxUnits);
        QVERIFY(!QVTMoney::fromEuros(1e11));
        QVERIFY(!QVTMoney::fromEuros(1.8446744073709552e17));
        QVERIFY(!QVTMoney::fromEuros(std::numeric_limits<double>::infinity()));
        QCOMPARE(qvtMoney(1e300), QVTMoney());
        // Products past the 64-bit count saturate rather than wrap.
        const QVTMoney big = QVTMoney::fromUnits(QVTMoney::maxUnits);
        // Multiplying the largest amount by ±100000 must keep the sign of the true product.
        QVERIFY((big * 100000).isPositive() && (big * -100000).isNegative());
        // The most negative count must still write with a leading minus sign.
        QCOMPARE(qvtMoneyText(QVTMoney::fromUnits(std::numeric_limits<qint64>::min())).left(1), u"-"_s);
    }

    // The one input rule of typed amounts.
    void typedAmounts_data()
    {
        // Typed amounts follow a stricter rule than read text: at most six integer digits, at most
        // two decimals, a comma or point as separator, and no sign. Empty input and a lone point
        // both count as zero.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("empty") << QString() << true << qint64(0);
        QTest::newRow("comma") << u"12,5"_s << true << qint64(1250);
        QTest::newRow("largest") << u"999999.99"_s << true << qint64(99999999);
        QTest::newRow("seven digits") << u"1000000"_s << false << qint64(0);
        QTest::newRow("three decimals") << u"1.005"_s << false << qint64(0);
        QTest::newRow("overflowing digits") << u"184467440737095520"_s << false << qint64(0);
        QTest::newRow("negative") << u"-5"_s << false << qint64(0);
        QTest::newRow("lone point") << u"."_s << true << qint64(0);
    }
    // For every row, qvtTypedMoney and qvtMoneyInputPattern must agree on acceptance, so input
    // fields and parsing keep a single rule.
    void typedAmounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(qint64, cents);
        const std::optional<QVTMoney> typed = qvtTypedMoney(text);
        QCOMPARE(typed.has_value(), accepted);
        QCOMPARE(qvtMoneyInputPattern().match(text).hasMatch(), accepted);
        if (typed)
            QCOMPARE(typed->roundedCents(), cents);
        // 99999999 cents is 999999.99, the "largest" row.
        QCOMPARE(qvtMoneyInputMaxCents, qint64(99999999));
    }

    // truncatedCents drops the fraction of a cent toward zero: 0.999 gives 99 rather than 100, and
    // -12.349 gives -1234 rather than -1235.
    void truncatedCents()
    {
        QCOMPARE(qvtMoney(0.999).truncatedCents(), qint64(99));
        QCOMPARE(qvtMoney(-12.349).truncatedCents(), qint64(-1234));
        // qvtAmountText writes two decimals with no euro sign.
        QCOMPARE(qvtAmountText(qvtMoney(-3)), u"-3.00"_s);
    }
};

// Runs without a GUI application, since no widget is created here.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
