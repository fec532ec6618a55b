// Exact money: euros read into cents from their shortest decimal form.

#include "client/money.h"

#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

class TestMoney : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void centsRoundHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("euros");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("1.005") << 1.005 << qint64(101);
        QTest::newRow("2.675") << 2.675 << qint64(268);
        QTest::newRow("-1.005") << -1.005 << qint64(-101);
        QTest::newRow("0.1+0.2") << (0.1 + 0.2) << qint64(30);
        QTest::newRow("12.5") << 12.5 << qint64(1250);
        QTest::newRow("1.0049") << 1.0049 << qint64(100);
        QTest::newRow("0.00005") << 0.00005 << qint64(0);
        QTest::newRow("0.005") << 0.005 << qint64(1);
        QTest::newRow("large") << 123456.78 << qint64(12345678);
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void centsRoundHalvesAwayFromZero()
    {
        QFETCH(double, euros);
        QFETCH(qint64, cents);
        QCOMPARE(qvtCents(euros), cents);
    }

    void truncatedCentsCutTowardsZero_data()
    {
        QTest::addColumn<double>("euros");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("0.29") << 0.29 << qint64(29);
        QTest::newRow("1.15") << 1.15 << qint64(115);
        QTest::newRow("0.999") << 0.999 << qint64(99);
        QTest::newRow("-12.349") << -12.349 << qint64(-1234);
        QTest::newRow("whole") << 40.0 << qint64(4000);
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << qint64(0);
    }
    void truncatedCentsCutTowardsZero()
    {
        QFETCH(double, euros);
        QFETCH(qint64, cents);
        QCOMPARE(qvtCentsTruncated(euros), cents);
    }

    void moneyTextHasTwoDecimalsAndTheEuroSign_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.50") << qint64(1250) << u"12.50€"_s;
        QTest::newRow("zero") << qint64(0) << u"0.00€"_s;
        QTest::newRow("cents") << qint64(7) << u"0.07€"_s;
        QTest::newRow("deduction") << qint64(-300) << u"-3.00€"_s;
    }
    void moneyTextHasTwoDecimalsAndTheEuroSign()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(qvtMoneyText(cents), text);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
