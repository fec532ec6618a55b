// The point of sale's pages as the shell installs them: the editor's payment
// lines get the printing subsystem's button, wired to the print action.

#include "pos/order_panel.h"
#include "printing/payment_print_button.h"
#include "shell/shell_pos_pages.h"

#include <QTest>

#include <memory>

class TestPosPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paymentLinesGetThePrintButton()
    {
        qvtSetPaymentPrintButtonFactory(nullptr);
        qvtInstallPosPages();
        const PaymentPrintButtonFactory factory = qvtPaymentPrintButtonFactory();
        QVERIFY(factory);

        QWidget parent;
        int prints = 0;
        QWidget *button = factory(42, [&] { ++prints; }, &parent);
        QVERIFY(qobject_cast<PaymentPrintButton *>(button));
        QCOMPARE(button->parent(), &parent);
        parent.resize(200, 100);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_COMPARE(prints, 1);
    }
};

QTEST_MAIN(TestPosPages)
#include "tst_pos_pages.moc"
