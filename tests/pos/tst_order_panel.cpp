// The cart panel's rules (totals, editable orders, row identities, the
// action row) and the editor page around it (demo figures, mode cards, the
// quick-action bar's widths).

#include "frame/badges.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_panel.h"
#include "pos/orders_tab.h"

#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

Order panelOrder(const QString &mode, const QString &type, double promotion, QList<OrderVatLine> vat,
                 double vatTotal = 0)
{
    Order o;
    o.mode = mode;
    o.type = type;
    o.promotion = promotion;
    o.delivery_fee = 2.5;
    o.platform_fee = 1.25;
    o.vat_lines = std::move(vat);
    o.vat_total = vatTotal;
    return o;
}

QStringList panelRowsText(const QList<OrderTotalsRow> &rows)
{
    QStringList out;
    for (const OrderTotalsRow &r : rows)
        out << r.label + u'=' + r.value;
    return out;
}

} // namespace

class TestOrderPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void totals_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("on site, two rates, tiny promotion hidden")
            << panelOrder(u"sp"_s, u"caisse"_s, 0.00005, {{5.5, 1.1}, {20, 0.5}})
            << QStringList{u"Sous-total=10.30€"_s, u"TVA 5.5%=1.10€"_s, u"TVA 20%=0.50€"_s,
                           u"Total TTC=14.05€"_s};
        QTest::newRow("delivery, promotion, no VAT lines")
            << panelOrder(u"del"_s, u"caisse"_s, 1.5, {}, 0.7)
            << QStringList{u"Sous-total=10.30€"_s, u"Promotion=-1.50€"_s, u"Frais de livraison=2.50€"_s,
                           u"TVA=0.70€"_s, u"Total TTC=12.55€"_s};
        QTest::newRow("take-away: delivery fee hidden but counted")
            << panelOrder(u"ae"_s, u"caisse"_s, 0, {}, 2.27)
            << QStringList{u"Sous-total=10.30€"_s, u"TVA=2.27€"_s, u"Total TTC=14.05€"_s};
        QTest::newRow("marketplace, take-away: fee hidden but counted")
            << panelOrder(u"ae"_s, u"deliveroo"_s, 0, {{0, 0.2}})
            << QStringList{u"Sous-total=10.30€"_s, u"Frais de plateforme=≈1.25€"_s, u"TVA=0.20€"_s,
                           u"Total TTC=14.05€"_s};
    }
    void totals()
    {
        QFETCH(Order, order);
        QFETCH(QStringList, rows);
        OrderLineItem a;
        a.unitPrice = 3.1; // 3 × (3.10 + 0.10 + 0.10) = 9.90, exact in cents
        a.quantity = 3;
        a.options = {OrderLineOption{0, {}, u"S"_s, u"x"_s, 0.1}, OrderLineOption{0, {}, u"S"_s, u"y"_s, 0.1}};
        OrderLineItem b;
        b.unitPrice = 0.4;
        b.discountAmount = 5; // shown, never subtracted
        QCOMPARE(panelRowsText(qvtOrderTotalsRows(order, {a, b})), rows);
    }

    void editableOrders()
    {
        Order o;
        QVERIFY(canEditCartItem(o));
        for (qint64 cancelled : {3, 7}) {
            Order c = o;
            c.status = cancelled;
            QVERIFY(!canEditCartItem(c));
        }
        Order missed = o;
        missed.status = 9; // not one of the editing rule's cancelled states
        QVERIFY(canEditCartItem(missed));
        Order partly = o;
        partly.payment_status = 2;
        QVERIFY(!canEditCartItem(partly));
        Order withPayment = o;
        withPayment.payment_lines = {OrderPaymentLine{1, u"CB"_s, 5, false}};
        QVERIFY(!canEditCartItem(withPayment));
        Order uber = o;
        uber.type = u"ubereats"_s;
        QVERIFY(!canEditCartItem(uber));
    }

    void preparationSpans_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("spans"); // "*" marks a bold span
        QTest::newRow("trailing time") << u" Préparée en  12:34 "_s << QStringList{u"Préparée en "_s, u"*12:34"_s};
        QTest::newRow("hours") << u"Durée 1:02:03"_s << QStringList{u"Durée "_s, u"*1:02:03"_s};
        QTest::newRow("only a time") << u"05:07"_s << QStringList{u"*05:07"_s};
        QTest::newRow("no time") << u"Préparation rapide"_s << QStringList{u"Préparation rapide"_s};
        QTest::newRow("one digit after colon") << u"Durée 12:3"_s << QStringList{u"Durée 12:3"_s};
        QTest::newRow("empty") << u"  "_s << QStringList{};
    }
    void preparationSpans()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, spans);
        QStringList got;
        for (const PreparationAlertSpan &span : qvtPreparationAlertSpans(message))
            got << (span.bold ? u"*"_s : QString()) + span.text;
        QCOMPARE(got, spans);
    }

    void alertsPutTheNoteFirst()
    {
        Order order;
        order.note = u"Sans oignons"_s;
        order.payment_status = 2;
        std::unique_ptr<QWidget> alerts(qvtBuildOrderCartAlerts(order, 0));
        const auto banners = alerts->findChildren<ModalAlertBanner *>();
        QCOMPARE(banners.size(), 2);
        QCOMPARE(banners[0]->props().text, u"Sans oignons"_s);
        QCOMPARE(banners[1]->props().text, u"Commande partiellement payée"_s);
        QVERIFY(banners[0]->props().warning && banners[1]->props().warning);
        QVERIFY(!alerts->findChild<QWidget *>(u"orderPreparationAlert"_s)); // preparation not completed

        Order plain;
        std::unique_ptr<QWidget> none(qvtBuildOrderCartAlerts(plain, 0));
        QVERIFY(none->findChildren<ModalAlertBanner *>().isEmpty());
    }

    void cartRowGestures()
    {
        int selects = 0, edits = 0, removals = 0;
        OrderCartRow::Actions actions{[&selects] { ++selects; }, [&edits] { ++edits; },
                                      [&removals] { ++removals; }};
        OrderCartRow row(u"<b>1 x Frites</b>"_s, u"3.50€"_s, false, false, actions);
        row.resize(300, 60);
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 30));
        QTRY_COMPARE(selects, 1);
        QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(150, 30));
        QCOMPARE(edits, 1);
        // Swipe from the end towards the start.
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(280, 30));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 30), row.mapToGlobal(QPointF(100, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &move);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(removals, 1);
        // The other way round removes nothing.
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(20, 30));
        QMouseEvent back(QEvent::MouseMove, QPointF(250, 30), row.mapToGlobal(QPointF(250, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &back);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(250, 30));
        QCOMPARE(removals, 1);
        QTRY_COMPARE(selects, 2); // that was a tap after all
        QCOMPARE(edits, 1);
    }

    void cartListsLinesLastFirstWithDistinctIdentities()
    {
        OrderLayoutLabPageState state({});
        state.start();
        Order order;
        order.id = 9; // only the lines of a saved order are selected for payment
        OrderLineItem first;
        first.name = u"Premier"_s;
        OrderLineItem second;
        second.name = u"Second"_s;
        OrderLineItem saved;
        saved.id = 77;
        saved.name = u"Enregistré"_s;
        order.items = {first, second, saved};
        state.takeOrder(order);
        std::unique_ptr<QWidget> panel(buildOrderPanel(&state, nullptr));
        panel->resize(500, 700);
        panel->show();
        auto *a = panel->findChild<QWidget *>(u"cartRow_-1"_s);
        auto *b = panel->findChild<QWidget *>(u"cartRow_-2"_s);
        auto *c = panel->findChild<QWidget *>(u"cartRow_77"_s);
        QVERIFY(a && b && c);
        QTRY_VERIFY(c->geometry().top() < b->geometry().top() && b->geometry().top() < a->geometry().top());

        // A tap on a saved line selects it for payment; unsaved lines cannot be.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_COMPARE(state.selectedPaymentLineIds, QSet<qint64>{77});
    }

    void rowIdentitiesNeverMeetRealIds()
    {
        OrderLineItem saved;
        saved.id = 42;
        OrderLineItem unsaved;
        QCOMPARE(qvtCartRowIdentity(saved, 3), qint64(42));
        QCOMPARE(qvtCartRowIdentity(unsaved, 0), qint64(-1));
        QCOMPARE(qvtCartRowIdentity(unsaved, 3), qint64(-4));
    }

    void barWidthsFillTheBar()
    {
        const auto wide = qvtOrderEditorBarWidths(1280, false, false, true);
        QCOMPARE(wide.action * 6 + wide.mode * 3 + 80, 1280.0);
        const auto noMerge = qvtOrderEditorBarWidths(1280, false, false, false);
        QCOMPARE(noMerge.action * 5 + noMerge.mode * 3 + 70, 1280.0);
        const auto compact = qvtOrderEditorBarWidths(700, true, false, true);
        QCOMPARE(compact.action, 108.0);
        QCOMPARE(compact.mode, 226.0);
        QCOMPARE(qvtOrderEditorBarWidths(700, true, true, false).mode, 680.0 / 3);
    }

    void demoPageShowsItsFiguresAndMarksNoMode()
    {
        OrderLayoutLabPage page({});
        page.resize(1280, 800);
        page.show();
        const auto cards = page.findChildren<OrdersStatCard *>();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->figure().value, u"25.00€"_s);
        QCOMPARE(cards[0]->figure().trend, u"+36%"_s);
        QCOMPARE(cards[1]->figure().value, u"2"_s);
        QCOMPARE(cards[1]->figure().trend, QString());
        for (QPushButton *mode : page.modeButtons())
            QVERIFY(!mode->isChecked());
        // Without the merge right the merge card is hidden.
        QCOMPARE(page.quickActionButtons().size(), 6);
        QVERIFY(!page.quickActionButtons().last()->isVisible());

        Order taken = OrderLayoutLabPageState::demoOrder();
        taken.mode = u"dbu"_s;
        page.state()->takeOrder(taken);
        QVERIFY(page.modeButtons()[2]->isChecked());
        // The cart lists the line; an empty cart says so.
        QVERIFY(page.findChild<QWidget *>(u"cartRow_-1"_s));
        taken.items.clear();
        page.state()->takeOrder(taken);
        QVERIFY(page.findChild<QWidget *>(u"cartEmpty"_s));
    }

    void actionRowWrapsUnder360()
    {
        OrderLayoutLabPageState state({});
        state.start();
        QWidget *panel = buildOrderPanel(&state, nullptr);
        panel->resize(500, 600);
        panel->show();
        auto *pay = panel->findChild<QPushButton *>();
        QVERIFY(pay);
        QTRY_VERIFY(pay->isVisible());
        QPushButton *buttons[4];
        int n = 0;
        for (QPushButton *b : panel->findChildren<QPushButton *>())
            if (n < 4)
                buttons[n++] = b;
        QCOMPARE(n, 4);
        QCOMPARE(buttons[0]->geometry().top(), buttons[3]->geometry().top());
        panel->resize(340, 600);
        QTRY_VERIFY(buttons[2]->geometry().top() > buttons[0]->geometry().top());
        QCOMPARE(buttons[0]->geometry().top(), buttons[1]->geometry().top());
        delete panel;
    }
};

QTEST_MAIN(TestOrderPanel)
#include "tst_order_panel.moc"
