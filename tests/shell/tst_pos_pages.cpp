// The point of sale's pages as the shell installs them: the editor's payment
// lines get the printing subsystem's button, wired to the print action, and
// its table button the table plan's order-to-table dialog.

#include "callscreens/order_table_plan_assign_dialog.h"
#include "pos/order_layout_lab_page_state.h"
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

    void tableButtonGetsTheTablePlanDialog()
    {
        qvtSetOrderTablePlanOpener({});
        QVERIFY(!qvtOrderTablePlanOpener());
        qvtInstallPosPages();
        using Opener = decltype(&qvtOpenOrderTablePlanAssignDialog);
        const Opener *installed = qvtOrderTablePlanOpener().target<Opener>();
        QVERIFY(installed);
        QVERIFY(*installed == &qvtOpenOrderTablePlanAssignDialog);
    }
};

QTEST_MAIN(TestPosPages)
#include "tst_pos_pages.moc"
