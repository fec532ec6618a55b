// The cart panel's rules (totals, editable orders, row identities, the
// action row) and the editor page around it (demo figures, mode cards, the
// quick-action bar's widths).

#include "client/notices.h"
#include "frame/badges.h"
#include "frame/theme.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_cash_register.h"
#include "pos/order_header_buttons.h"
#include "pos/order_panel.h"
#include "pos/orders_tab.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a bare order for the totals rows. Delivery and platform fees are always 2.50 and 1.25, so
// every expected Total TTC in the totals table is the items' sum, minus any promotion, plus 3.75.
// The VAT figures are passed in as given and never computed from the prices.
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

// Flattens each totals row to "label=value" so one QStringList comparison checks both the labels
// and their order, and a failure prints the whole table side by side.
QStringList panelRowsText(const QList<OrderTotalsRow> &rows)
{
    QStringList out;
    for (const OrderTotalsRow &r : rows)
        out << r.label + u'=' + r.value;
    return out;
}

// Top of a widget in the coordinates of another.
int panelTopIn(const QWidget *w, const QWidget *in)
{
    // Maps the widget's own origin into the other widget, so two widgets with different parents
    // can be compared for vertical order.
    return w->mapTo(in, QPoint(0, 0)).y();
}

// Saves a picture of the page beside the test program, for a look by eye.
void panelSaveShot(QWidget &page, const QString &name)
{
    // Pending events are processed first so the layouts settle and paint before the grab. mkpath
    // creates the folder on the first run and does nothing if it already exists.
    QApplication::processEvents();
    const QString dir = QCoreApplication::applicationDirPath() + u"/shots"_s;
    QDir().mkpath(dir);
    QVERIFY(page.grab().save(dir + u'/' + name + u".png"_s));
}

Order panelRichOrder()
{
    Order order = OrderLayoutLabPageState::demoOrder();
    order.id = 12;
    order.mode = u"sp"_s;
    OrderLineItem paid;
    paid.id = 31;
    paid.name = u"Salade César avec poulet grillé, croûtons maison et copeaux de parmesan"_s;
    paid.unitPrice = 9.5;
    order.items.append(paid);
    order.paid_product_ids = QList<qint64>{31};
    order.order_discounts = {OrderDiscountLine{5, u"  "_s, 1.5}};
    order.payment_lines = {OrderPaymentLine{8, u"Carte bancaire"_s, 9.5, false}};
    order.payment_status = 2;
    return order;
}

} // namespace

// Qt Test runs each private slot as one test. A slot ending in _data fills a table, and its
// partner slot runs once per row, reading the columns with QFETCH.
class TestOrderPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The items always sum to 10.30 (9.90 + 0.40). In row one, 10.30 + 2.50 + 1.25 = 14.05: the
    // delivery and platform fees are counted even though neither is listed. The VAT rows are not
    // added, so VAT is shown as already included. In row two, 10.30 − 1.50 + 3.75 = 12.55. A
    // promotion of 0.00005 rounds to nothing and gets no row. With no VAT lines, vat_total gives a
    // single "TVA" row, as does a line whose rate is 0.
    void totals_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("on site, two rates, tiny promotion hidden")
            << panelOrder(u"sp"_s, u"caisse"_s, 0.00005, {{5.5, 1.1}, {20, 0.5}})
            << QStringList{u"Sous-total=10.30€"_s, u"TVA 5.5%=1.10€"_s, u"TVA 20%=0.50€"_s,
                           u"Total TTC=14.05€"_s};
        // In delivery mode the delivery fee gets its own row. The promotion is shown negative and
        // comes before the fee.
        QTest::newRow("delivery, promotion, no VAT lines")
            << panelOrder(u"del"_s, u"caisse"_s, 1.5, {}, 0.7)
            << QStringList{u"Sous-total=10.30€"_s, u"Promotion=-1.50€"_s, u"Frais de livraison=2.50€"_s,
                           u"TVA=0.70€"_s, u"Total TTC=12.55€"_s};
        QTest::newRow("take-away: delivery fee hidden but counted")
            << panelOrder(u"ae"_s, u"caisse"_s, 0, {}, 2.27)
            << QStringList{u"Sous-total=10.30€"_s, u"TVA=2.27€"_s, u"Total TTC=14.05€"_s};
        // On a marketplace order the platform fee is listed, prefixed with "≈", even though it is
        // counted the same way as on a till order.
        QTest::newRow("marketplace, take-away: fee hidden but counted")
            << panelOrder(u"ae"_s, u"deliveroo"_s, 0, {{0, 0.2}})
            << QStringList{u"Sous-total=10.30€"_s, u"Frais de plateforme=≈1.25€"_s, u"TVA=0.20€"_s,
                           u"Total TTC=14.05€"_s};
    }
    // The same two lines feed every row of the table, so only the order's mode, type, promotion
    // and VAT vary.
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
        // discountAmount is per line and is left out of the subtotal: 9.90 + 0.40 stays 10.30.
        b.discountAmount = 5; // shown, never subtracted
        QCOMPARE(panelRowsText(qvtOrderTotalsRows(order, {a, b})), rows);
    }

    // A default order is editable. Status 3 or 7, a payment_status of 2, any payment line at all,
    // or the type "ubereats" each block editing. A status outside the cancelled pair, such as 9,
    // does not.
    void editableOrders()
    {
        Order o;
        QVERIFY(canEditCartItem(o));
        for (qint64 cancelled : {3, 7}) {
            // Each case copies the editable default and changes one field, so only that field can
            // explain the refusal.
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

    // Splits a preparation message into plain and bold spans. Spaces at the ends are dropped, and
    // the double space before the time comes back as a single one. The time must end in a colon
    // and two digits, and may be h:mm:ss. "12:3" stays plain, and a blank message gives no span at
    // all.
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
        // Each span is written as text, with a leading "*" when it is bold, so the result can be
        // compared with the table's strings.
        for (const PreparationAlertSpan &span : qvtPreparationAlertSpans(message))
            got << (span.bold ? u"*"_s : QString()) + span.text;
        QCOMPARE(got, spans);
    }

    // The order's note comes first and the partial-payment notice second, both as warning banners.
    // No preparation alert is built here. An order with neither a note nor a payment status gets
    // an alerts widget with no banners.
    void alertsPutTheNoteFirst()
    {
        Order order;
        order.note = u"Sans oignons"_s;
        order.payment_status = 2;
        // The caller owns the returned widget; unique_ptr deletes it, and its banners with it, at
        // the end of the test.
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

    // A single tap selects, a double tap edits, and a swipe from the right edge towards the left
    // removes. The select count is waited for with QTRY, so it may arrive after the click returns.
    // The later count of 2 shows that the double click added no select.
    void cartRowGestures()
    {
        int selects = 0, edits = 0, removals = 0;
        // The three callbacks in order are select, edit and remove. Each only counts, so the test
        // can tell which gesture fired.
        CartSwipeRow::Actions actions{[&selects] { ++selects; }, [&edits] { ++edits; },
                                      [&removals] { ++removals; }};
        OrderLineItem line;
        line.name = u"Frites"_s;
        line.unitPrice = 3.5;
        OrderCartRow row(qvtOrderCartRowContent(line, false, false), actions);
        row.resize(300, 60);
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 30));
        QTRY_COMPARE(selects, 1);
        QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(150, 30));
        QCOMPARE(edits, 1);
        // Swipe from the end towards the start.
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(280, 30));
        // The move is built by hand so that it carries the held left button. It goes 180 pixels
        // leftwards across a 300-pixel row.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 30), row.mapToGlobal(QPointF(100, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &move);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(removals, 1);
        // The other way round removes nothing.
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(20, 30));
        // The same distance the other way, from x = 20 to x = 250. It removes nothing, and the
        // release is taken as a tap, so the select count rises to 2.
        QMouseEvent back(QEvent::MouseMove, QPointF(250, 30), row.mapToGlobal(QPointF(250, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &back);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(250, 30));
        QCOMPARE(removals, 1);
        QTRY_COMPARE(selects, 2); // that was a tap after all
        QCOMPARE(edits, 1);
    }

    // Lines are listed with the last added at the top: saved, then second, then first. Unsaved
    // lines get negative identities from their index: first is -1, second is -2. The saved line
    // keeps its id, 77. Only the saved line can be selected for payment, and tapping it puts 77
    // into selectedPaymentLineIds.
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
        // The object names embed the row identity, which is how tests find a given cart row.
        auto *a = panel->findChild<QWidget *>(u"cartRow_-1"_s);
        auto *b = panel->findChild<QWidget *>(u"cartRow_-2"_s);
        auto *c = panel->findChild<QWidget *>(u"cartRow_77"_s);
        QVERIFY(a && b && c);
        // QTRY waits until the panel has laid out its rows; before then all the tops may still be
        // equal.
        QTRY_VERIFY(c->geometry().top() < b->geometry().top() && b->geometry().top() < a->geometry().top());

        // A tap on a saved line selects it for payment; unsaved lines cannot be.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_COMPARE(state.selectedPaymentLineIds, QSet<qint64>{77});
    }

    // The burger comes from the demo order with a 1.50 discount added. Its options show their
    // prices, and the total 24.00€ is 2 × 12.00€. For the water, a free option shows no price, a
    // blank note and a 0.00005 discount give empty strings, and a single unit gives no "n x price"
    // line.
    void cartRowContent_data()
    {
        QTest::addColumn<OrderLineItem>("line");
        QTest::addColumn<QStringList>("texts"); // title, options…, note, total, unit price, discount
        OrderLineItem burger = OrderLayoutLabPageState::demoOrder().items.first();
        burger.discountAmount = 1.5;
        QTest::newRow("options, note, quantity, discount")
            << burger
            << QStringList{u"2 x Burger Smash"_s, u"Sauce : BBQ (+0.50€)"_s, u"Supplément : Cheddar (+1.00€)"_s,
                           u"Note : Sans oignons"_s, u"24.00€"_s, u"2 x 12.00€"_s, u"-1.50€"_s};
        OrderLineItem plain;
        plain.name = u"Eau"_s;
        plain.unitPrice = 2;
        plain.note = u"  "_s;
        plain.discountAmount = 0.00005;
        plain.options = {OrderLineOption{0, {}, u"Format"_s, u"50 cl"_s, 0}};
        QTest::newRow("one unit, free option, blank note, tiny discount")
            << plain << QStringList{u"1 x Eau"_s, u"Format : 50 cl"_s, QString(), u"2.00€"_s, QString(), QString()};
    }
    void cartRowContent()
    {
        QFETCH(OrderLineItem, line);
        QFETCH(QStringList, texts);
        const OrderCartRowContent c = qvtOrderCartRowContent(line, false, false);
        // The concatenation order must match the column's order: title, the options, note, total,
        // unit price, discount.
        const QStringList got = QStringList{c.title} + c.options + QStringList{c.note, c.total, c.unitPrice, c.discount};
        QCOMPARE(got, texts);
    }

    // The name is long enough to wrap many times at width 200. At both window widths, clampsText
    // must be true exactly when the width is at most orderCartClampWidth. A clamping row measures
    // exactly 60 + 16 at that width; a row that does not clamp must be taller.
    void longNamesKeepToTwoLinesInNarrowWindows()
    {
        OrderLineItem line;
        line.name = u"Planche mixte de charcuterie fine, fromages affinés, pain de campagne grillé et condiments"_s;
        for (int windowWidth : {1100, 1300}) {
            QWidget window;
            window.resize(windowWidth, 700);
            // The window parents the row and deletes it when it leaves scope at the end of each
            // loop turn.
            auto *row = new OrderCartRow(qvtOrderCartRowContent(line, false, false), {}, &window);
            QCOMPARE(row->clampsText(), windowWidth <= orderCartClampWidth);
            // Narrow enough for many lines: two at most, within the picture's height.
            const int height = row->heightForWidth(200);
            if (row->clampsText())
                QCOMPARE(height, 60 + 16);
            else
                QVERIFY2(height > 60 + 16, qPrintable(QString::number(height)));
        }
    }

    // The paid line shows a "Réglé" mark and an image; the unsaved demo line has no mark. The
    // discount row's name comes from the discount's id, 5. Its label is only spaces, so it falls
    // back to "Remise commande", and its amount is shown negative. The discount row sits below the
    // item rows.
    void paidLinesAndDiscountsInTheCart()
    {
        OrderLayoutLabPageState state({});
        state.start();
        state.takeOrder(panelRichOrder());
        std::unique_ptr<QWidget> panel(buildOrderPanel(&state, nullptr));
        panel->resize(520, 900);
        panel->show();
        auto *paid = panel->findChild<OrderCartRow *>(u"cartRow_31"_s);
        QVERIFY(paid && paid->content().paid);
        auto *mark = paid->findChild<QLabel *>(u"cartRowPaid"_s);
        QVERIFY(mark);
        QCOMPARE(mark->accessibleName(), u"Réglé"_s);
        QVERIFY(paid->findChild<QWidget *>(u"cartRowImage"_s));
        QVERIFY(!panel->findChild<OrderCartRow *>(u"cartRow_-1"_s)->findChild<QLabel *>(u"cartRowPaid"_s));
        auto *discount = panel->findChild<OrderDiscountCartRow *>(u"lab-cart-discount-5"_s);
        QVERIFY(discount);
        QCOMPARE(discount->label(), u"Remise commande"_s);
        QCOMPARE(discount->amount(), u"-1.50€"_s);
        QVERIFY(discount->findChild<QWidget *>(u"cartRowImage"_s));
        // Lines last first, then the discounts.
        QVERIFY(panelTopIn(paid, panel.get()) < panelTopIn(discount, panel.get()));
    }

    // A swipe leftwards from x = 280 to x = 60 removes the discount row; a plain click does
    // nothing. The image URL keeps the base's scheme, host and port and replaces the whole path.
    // An empty base gives an empty URL.
    void discountRowsSwipeAway()
    {
        int removals = 0;
        // The middle argument is empty, so only the remove callback is under test.
        OrderDiscountCartRow row(OrderDiscountLine{5, u"Fidélité"_s, 2}, {}, [&removals] { ++removals; });
        row.resize(300, 76);
        row.show();
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(280, 30));
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 30), row.mapToGlobal(QPointF(60, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row, &move);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(60, 30));
        QCOMPARE(removals, 1);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 30));
        QCOMPARE(removals, 1);
        QCOMPARE(qvtOrderDiscountImageUrl(u"http://127.0.0.1:8787/admin/mobile_api"_s),
                 u"http://127.0.0.1:8787/shared_restaurants/images/product.png"_s);
        QCOMPARE(qvtOrderDiscountImageUrl(QString()), QString());
    }

    // The handler is bound to an order id when it is made. Bound to 99 while order 12 is loaded,
    // it changes nothing and reports nothing. Bound to 12, it sets cover_count to 4, leaves both
    // cart lines in place and reports the updated order once through onOrderUpdated.
    void coversHandlerUpdatesOnlyTheSameOrder()
    {
        QList<Order> updates;
        OrderLayoutLabPageConfig config;
        config.onOrderUpdated = [&updates](const Order &o) { updates.append(o); };
        OrderLayoutLabPageState state(config);
        state.start();
        state.takeOrder(panelRichOrder());
        const auto stale = qvtOrderCoversSavedHandler(&state, 99);
        stale(6);
        QVERIFY(updates.isEmpty());
        QVERIFY(!state.order.cover_count);
        qvtOrderCoversSavedHandler(&state, 12)(4);
        QCOMPARE(state.order.cover_count.value_or(0), qint64(4));
        QCOMPARE(state.cartItems.size(), 2);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].cover_count.value_or(0), qint64(4));
    }

    // The ticket piece gets "+print" and "+custom" when those actions are offered. A saved on-site
    // order shows ticket, covers and table, in that order. An unsaved one shows only covers, which
    // shows that the "SP" mode matches regardless of case. A delivery that is partly paid and
    // printing offers the ticket alone. Without the custom-item right, "ae" keeps ticket and
    // print.
    void headerPiecesFollowTheOrder_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("canCustomItem");
        QTest::addColumn<qint64>("paymentStatus");
        QTest::addColumn<bool>("printBusy");
        QTest::addColumn<QStringList>("pieces"); // in order; "ticket+print+custom"
        QTest::newRow("saved on-site order") << qint64(12) << u"sp"_s << true << qint64(0) << false
                                             << QStringList{u"ticket+print+custom"_s, u"covers"_s, u"table"_s};
        QTest::newRow("unsaved on-site order") << qint64(0) << u"SP"_s << true << qint64(0) << false
                                               << QStringList{u"covers"_s};
        QTest::newRow("delivery, paid in part, printing")
            << qint64(12) << u"del"_s << true << qint64(2) << true << QStringList{u"ticket"_s};
        QTest::newRow("no custom items allowed") << qint64(12) << u"ae"_s << false << qint64(0) << false
                                                 << QStringList{u"ticket+print"_s};
    }
    void headerPiecesFollowTheOrder()
    {
        QFETCH(qint64, id);
        QFETCH(QString, mode);
        QFETCH(bool, canCustomItem);
        QFETCH(qint64, paymentStatus);
        QFETCH(bool, printBusy);
        QFETCH(QStringList, pieces);
        // The parts are shared process-wide. The scope guard copies them first and puts them back
        // when the test ends, so later tests get the real builders.
        OrderPanelParts &parts = qvtOrderPanelParts();
        const auto restore = qScopeGuard([&parts, saved = parts] { parts = saved; });
        auto piece = [](const QString &name, QWidget *parent) {
            auto *label = new QLabel(name, parent);
            label->setObjectName(u"piece"_s);
            return label;
        };
        parts.ticketButtons = [piece](OrderLayoutLabPageState *, OrderTicketActions actions, QWidget *parent) {
            return piece(u"ticket"_s + (actions.print ? u"+print"_s : QString())
                             + (actions.customItem ? u"+custom"_s : QString()),
                         parent);
        };
        // Returning nullptr when no save callback is given means covers only appear where the
        // panel supplies one.
        parts.coversButton = [piece](OrderLayoutLabPageState *, std::function<void(qint64)> onSaved,
                                     QWidget *parent) { return onSaved ? piece(u"covers"_s, parent) : nullptr; };
        parts.tableButton = [piece](OrderLayoutLabPageState *, QWidget *parent) { return piece(u"table"_s, parent); };
        qreal remainingSize = 0;
        // Records the size the panel asks for, which must be 16 at this width.
        parts.remainingPayment = [&remainingSize](OrderLayoutLabPageState *, qreal size, QWidget *parent) {
            remainingSize = size;
            return new QLabel(u"Reste"_s, parent);
        };
        int loyaltyBuilt = 0;
        // Counts builds. The loyalty block must be built once, even though the emitted change
        // rebuilds the other pieces.
        parts.loyaltyBlock = [&loyaltyBuilt](OrderLayoutLabPageState *, QWidget *parent) {
            ++loyaltyBuilt;
            return new QLabel(u"Fidélité"_s, parent);
        };
        OrderLayoutLabPageConfig config;
        config.canCustomItem = canCustomItem;
        OrderLayoutLabPageState state(config);
        state.start();
        Order order = OrderLayoutLabPageState::demoOrder();
        order.id = id;
        order.mode = mode;
        order.payment_status = paymentStatus;
        state.takeOrder(order);
        state.printBusy = printBusy;
        {
            std::unique_ptr<QWidget> panel(buildOrderPanel(&state, nullptr));
            panel->resize(900, 700); // not a phone: the nominal sizes
            Q_EMIT state.changed(); // a second build of the pieces replaces the first
            QStringList got;
            // Hidden labels are skipped, so only the pieces of the current build are counted.
            for (QLabel *label : panel->findChildren<QLabel *>(u"piece"_s))
                if (!label->isHidden())
                    got << label->text();
            QCOMPARE(got, pieces);
            QCOMPARE(remainingSize, 16.0);
            QCOMPARE(loyaltyBuilt, 1);
        }
    }

    // A saved line keeps its id. An unsaved line at index i gets −(i + 1): index 0 gives -1, and
    // index 3 gives -4. No unsaved line can share an identity with a positive id.
    void rowIdentitiesNeverMeetRealIds()
    {
        OrderLineItem saved;
        saved.id = 42;
        OrderLineItem unsaved;
        QCOMPARE(qvtCartRowIdentity(saved, 3), qint64(42));
        QCOMPARE(qvtCartRowIdentity(unsaved, 0), qint64(-1));
        QCOMPARE(qvtCartRowIdentity(unsaved, 3), qint64(-4));
    }

    // In a wide bar of 1280, six action cards and three mode cards plus 80 fill the width exactly.
    // Dropping the last flag removes one action card, and the constant drops to 70. At 700 in the
    // compact case, the widths are fixed at 108 and 226. With both of the middle flags set and no
    // merge card, each mode card is a third of 680.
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

    // The demo page shows two stat cards: 25.00€ with a +36% trend, and 2 with no trend. No mode
    // card is selected at first. Six quick-action cards exist, and without canMerge the last one
    // is hidden. Taking an order in mode "dbu" selects the third mode card. Emptying the items
    // swaps the cart rows for the cartEmpty placeholder.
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
        for (OrderModeCard *mode : page.modeButtons())
            QVERIFY(!mode->isSelected());
        // Without the merge right the merge card is hidden.
        QCOMPARE(page.quickActionButtons().size(), 6);
        QVERIFY(!page.quickActionButtons().last()->isVisible());

        Order taken = OrderLayoutLabPageState::demoOrder();
        taken.mode = u"dbu"_s;
        // takeOrder alone refreshes the page; no changed signal needs to be emitted here.
        page.state()->takeOrder(taken);
        QVERIFY(page.modeButtons()[2]->isSelected());
        // The cart lists the line; an empty cart says so.
        QVERIFY(page.findChild<QWidget *>(u"cartRow_-1"_s));
        taken.items.clear();
        page.state()->takeOrder(taken);
        QVERIFY(page.findChild<QWidget *>(u"cartEmpty"_s));
    }

    // The light theme is forced so the saved pictures are comparable, and the guard restores the
    // previous theme. The test resizes one page through phone, wide and compact sizes and checks
    // that arrangement() and the vertical order of the parts follow.
    void pageArrangesForItsSpace()
    {
        const ThemeMode mode = qvtThemeMode();
        qvtApplyTheme(ThemeMode::Light);
        const auto restore = qScopeGuard([mode] { qvtApplyTheme(mode); });
        Order order = panelRichOrder();
        OrderLayoutLabPageConfig config;
        config.order = order;
        config.canMerge = true;
        OrderLayoutLabPage page(config);
        // A phone: one scrolling column, the bar's cards flowing in rows.
        page.resize(390, 844);
        page.show();
        QTRY_COMPARE(page.arrangement(), OrderLayoutLabPage::Arrangement::Phone);
        QApplication::processEvents();
        auto *body = page.findChild<QWidget *>(u"orderEditorBody"_s);
        auto *header = page.findChild<OrderEditorHeaderCard *>();
        const auto cards = page.findChildren<OrdersStatCard *>();
        // On a phone the order is header, stat cards side by side, catalogue, cart, quick actions
        // (all on one row), then the mode cards.
        QTRY_VERIFY(panelTopIn(cards[0], body) > panelTopIn(header, body));
        QCOMPARE(panelTopIn(cards[0], body), panelTopIn(cards[1], body));
        QVERIFY(panelTopIn(page.catalogPanel(), body) > panelTopIn(cards[0], body));
        QVERIFY(panelTopIn(page.orderPanel(), body) > panelTopIn(page.catalogPanel(), body));
        const auto actions = page.quickActionButtons();
        QVERIFY(panelTopIn(actions[0], body) > panelTopIn(page.orderPanel(), body));
        QCOMPARE(panelTopIn(actions.last(), body), panelTopIn(actions[0], body)); // merge last, same row
        QVERIFY(panelTopIn(page.modeButtons()[0], body) > panelTopIn(actions[0], body));
        // The action width is the body width less 20, less 50 for the gaps, shared by six cards.
        // For example, a body 370 wide gives (350 − 50) / 6 = 50.
        const int w = body->width() - 20;
        QCOMPARE(actions[0]->width(), (w - 50) / 6);
        // The bar's usual container is hidden on a phone while its cards still show in the
        // scrolling column.
        QVERIFY(page.findChild<QWidget *>(u"orderQuickActions"_s)->isHidden());
        // The receipt does not scroll on its own there.
        QVERIFY(page.orderPanel()->findChild<QWidget *>(u"orderReceipt"_s)->isVisibleTo(page.orderPanel()));
        QVERIFY(page.orderPanel()->findChild<QScrollArea *>()->isHidden());
        panelSaveShot(*body, u"order_editor_phone"_s);

        // A wide window: the catalogue beside the cart, the bar at the bottom.
        page.resize(1280, 800);
        // Wide: the catalogue and cart tops are aligned, the figures sit level with the header,
        // and the quick-action bar is shown below the cart.
        QTRY_COMPARE(page.arrangement(), OrderLayoutLabPage::Arrangement::Wide);
        QTRY_COMPARE(panelTopIn(page.catalogPanel(), body), panelTopIn(page.orderPanel(), body));
        QCOMPARE(panelTopIn(cards[0], body), panelTopIn(header, body));
        QVERIFY(page.findChild<QWidget *>(u"orderQuickActions"_s)->isVisible());
        QTRY_VERIFY(panelTopIn(actions[0], &page) > panelTopIn(page.orderPanel(), &page));
        panelSaveShot(page, u"order_editor_desktop"_s);

        // Compact but not a phone: the catalogue above the cart, figures under the header.
        page.resize(700, 900);
        // Compact: the cart is under the catalogue, and the two figures share a row under the
        // header.
        QTRY_COMPARE(page.arrangement(), OrderLayoutLabPage::Arrangement::Compact);
        QTRY_VERIFY(panelTopIn(page.orderPanel(), body) > panelTopIn(page.catalogPanel(), body));
        QVERIFY(panelTopIn(cards[0], body) > panelTopIn(header, body));
        QCOMPARE(panelTopIn(cards[0], body), panelTopIn(cards[1], body));
    }

    // The header's icons take the button's colour, so they show on both
    // themes' cards; outside a button they are ink.
    void headerIconsFollowTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    // Inside ticket and table buttons on a card filled with the theme's surface, both icons take
    // the theme's textMuted. A standalone icon takes a fixed colour. The grab then counts pixels
    // whose lightness differs from the surface by more than 60, and requires over 40 of them.
    void headerIconsFollowTheTheme()
    {
        QFETCH(bool, dark);
        const ThemeMode mode = qvtThemeMode();
        qvtApplyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        const auto restore = qScopeGuard([mode] { qvtApplyTheme(mode); });
        const ThemePalette &palette = qvtTheme();
        QWidget card;
        card.setAutoFillBackground(true);
        QPalette fill = card.palette();
        fill.setColor(QPalette::Window, palette.surface);
        card.setPalette(fill);
        auto *row = new QHBoxLayout(&card);
        // The print callback is a coroutine that returns at once, so nothing is printed if it is
        // ever invoked.
        auto *tickets = new OrderTicketButtons(
            nullptr, [](std::optional<qint64>, bool, std::optional<QJsonObject>) -> QCoro::Task<> { co_return; },
            [] {}, &card);
        row->addWidget(tickets);
        row->addWidget(new OrderTableButton(u"12"_s, [] {}, &card));
        card.resize(320, 60);
        card.show();
        // QTRY waits for the card to be shown, so the grab below is of drawn widgets.
        QTRY_VERIFY(card.isVisible());
        const auto icons = card.findChildren<OrderHeaderSvgIcon *>();
        QCOMPARE(icons.size(), 2);
        for (OrderHeaderSvgIcon *icon : icons)
            QCOMPARE(qvtOrderHeaderIconColor(icon), palette.textMuted);
        OrderHeaderSvgIcon alone(u"<svg/>"_s, 16);
        QCOMPARE(qvtOrderHeaderIconColor(&alone), QColor(0xFF111929));
        // Drawn: the printer's strokes stand out from the card.
        auto *printer = card.findChild<QWidget *>(u"orderPrintButton"_s);
        QVERIFY(printer);
        const QImage drawn = card.grab(QRect(printer->mapTo(&card, QPoint(0, 0)), printer->size())).toImage();
        int strokes = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (qAbs(c.lightness() - palette.surface.lightness()) > 60)
                    ++strokes;
            }
        QVERIFY2(strokes > 40, qPrintable(QString::number(strokes)));
        panelSaveShot(card, dark ? u"order_header_buttons_dark"_s : u"order_header_buttons_light"_s);
    }

    // The status reads whole wherever it fits; a new order is "en cours".
    void headerStatusReadsWhole_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("new, empty order") << qint64(0) << u"EN COURS"_s;
        QTest::newRow("done") << qint64(1) << u"TERMINÉE"_s;
        QTest::newRow("in preparation") << qint64(2) << u"EN PRÉPARATION"_s;
        QTest::newRow("prepared") << qint64(4) << u"PRÉPARÉE"_s;
        QTest::newRow("delivered") << qint64(5) << u"LIVRÉE"_s;
        QTest::newRow("on the road") << qint64(6) << u"EN LIVRAISON"_s;
        QTest::newRow("cancelled") << qint64(7) << u"ANNULÉE PAR LE RESTAURANT"_s;
        QTest::newRow("served") << qint64(10) << u"SERVIE"_s;
    }
    // Each status maps to one label, and status 0 reads "EN COURS". Both page sizes are the sizes
    // of the window's content area, and the full label must fit in both. A header card only 80
    // wide must end its label with an ellipsis.
    void headerStatusReadsWhole()
    {
        QFETCH(qint64, status);
        QFETCH(QString, shown);
        Order order;
        order.id = 41;
        order.reference = u"C1041"_s;
        order.mode = u"sp"_s;
        order.status = status;
        OrderLayoutLabPageConfig config;
        config.order = order;
        for (const QSize size : {QSize(1440 - 278, 900 - 60), QSize(1024, 700 - 60)}) {
            OrderLayoutLabPage page(config);
            page.resize(size);
            page.show();
            auto *header = page.findChild<OrderEditorHeaderCard *>();
            // The header must be laid out wider than 300 before the check, so its shownStatus
            // reflects the real width.
            QTRY_VERIFY(header && header->width() > 300);
            QCOMPARE(header->shownStatus(), shown);
        }
        // Where half the card is too narrow, the end is cut.
        OrderLayoutLabPageState state(config);
        state.start();
        OrderEditorHeaderCard narrow(&state);
        narrow.resize(80, 102);
        QVERIFY(narrow.shownStatus().endsWith(u'…'));
    }

    // Long orders scroll inside the receipt: the action row stays in the window.
    void longOrderKeepsTheActionRowInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1440 x 900 beside the sidebar") << QSize(1440 - 278, 900 - 60);
        QTest::newRow("1024 x 700 under the top bar") << QSize(1024, 700 - 60);
    }
    // Forty lines, some with notes, six payment lines and a long note overflow the receipt. The
    // Pay button must still lie wholly inside the page and above the first quick-action card.
    void longOrderKeepsTheActionRowInView()
    {
        QFETCH(QSize, size);
        Order order = panelRichOrder();
        order.note = u"Allergie aux fruits à coque, servir les desserts après le café, table près de la fenêtre"_s;
        for (int i = 0; i < 40; ++i) {
            OrderLineItem line;
            line.id = 100 + i;
            line.quantity = 1 + i % 3;
            line.name = u"Article de la carte numéro "_s + QString::number(i);
            line.unitPrice = 4.5;
            line.options = {OrderLineOption{0, {}, u"Cuisson"_s, u"À point"_s, 0}};
            line.note = i % 5 == 0 ? u"Sans sel"_s : QString();
            order.items.append(line);
        }
        for (int i = 0; i < 6; ++i)
            order.payment_lines.append(OrderPaymentLine{20 + i, u"Espèces"_s, 2, i % 2 == 1});
        OrderLayoutLabPageConfig config;
        config.order = order;
        config.canMerge = true;
        OrderLayoutLabPage page(config);
        page.resize(size);
        page.show();
        auto *pay = page.findChild<OrderActionButton *>(u"orderActionPay"_s);
        QVERIFY(pay);
        QTRY_VERIFY(pay->isVisible());
        panelSaveShot(page, u"order_editor_long_"_s + QString::number(size.width()));
        const QRect inPage(pay->mapTo(&page, QPoint(0, 0)), pay->size());
        // On failure the message gives the button's rectangle in page coordinates.
        QVERIFY2(page.rect().contains(inPage), qPrintable(u"%1,%2 %3x%4"_s.arg(inPage.x()).arg(inPage.y())
                                                              .arg(inPage.width()).arg(inPage.height())));
        // And the panel leaves room for the quick-action bar under it.
        const QRect bar(page.quickActionButtons().first()->mapTo(&page, QPoint(0, 0)),
                        page.quickActionButtons().first()->size());
        QVERIFY(inPage.bottom() < bar.top());
    }

    // The first quick-action card is the print card. Its busy state follows printBusy, but only
    // once changed() is emitted, and it clears the same way.
    void printCardSpinsWhilePrinting()
    {
        OrderLayoutLabPage page({});
        auto *print = qobject_cast<OrderQuickActionCard *>(page.quickActionButtons().first());
        QVERIFY(print && !print->isBusy());
        page.state()->printBusy = true;
        Q_EMIT page.state()->changed();
        QVERIFY(print->isBusy());
        page.state()->printBusy = false;
        Q_EMIT page.state()->changed();
        QVERIFY(!print->isBusy());
    }

    // At 500 wide the four buttons share one row in a 4:4:1:1 width ratio, to within a few pixels.
    // At 340 the two icon buttons wrap below the labelled ones and become as wide as them. The
    // panel is created without an owner, so it is deleted by hand at the end.
    void actionRowWrapsUnder360()
    {
        OrderLayoutLabPageState state({});
        state.start();
        QWidget *panel = buildOrderPanel(&state, nullptr);
        panel->resize(500, 600);
        panel->show();
        QWidget *buttons[4] = {panel->findChild<OrderActionButton *>(u"orderActionPay"_s),
                               panel->findChild<OrderActionButton *>(u"orderActionPrepare"_s),
                               panel->findChild<OrderIconActionButton *>(u"orderActionDelete"_s),
                               panel->findChild<OrderIconActionButton *>(u"orderActionNew"_s)};
        for (QWidget *b : buttons)
            QVERIFY(b);
        QTRY_VERIFY(buttons[0]->isVisible());
        QCOMPARE(buttons[0]->geometry().top(), buttons[3]->geometry().top());
        // Wide: 4, 4, 1, 1.
        QTRY_VERIFY(qAbs(buttons[0]->width() - 4 * buttons[2]->width()) <= 4);
        QVERIFY(qAbs(buttons[0]->width() - buttons[1]->width()) <= 1);
        panel->resize(340, 600);
        QTRY_VERIFY(buttons[2]->geometry().top() > buttons[0]->geometry().top());
        QCOMPARE(buttons[0]->geometry().top(), buttons[1]->geometry().top());
        QTRY_VERIFY(qAbs(buttons[2]->width() - buttons[0]->width()) <= 1);
        delete panel;
    }

    // An invalid colour in the table stands for the theme's textMuted, which is resolved at the
    // box itself. An empty icon stands for a labelled OrderActionButton.
    void actionRowLook_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<QString>("icon"); // empty: a label button
        QTest::addColumn<QColor>("color"); // invalid: the theme's secondary text
        QTest::newRow("pay") << u"orderActionPay"_s << qint64(0) << u"Payer"_s << QString() << QColor(0xFF58D141);
        QTest::newRow("prepare") << u"orderActionPrepare"_s << qint64(0) << u"Préparer"_s << QString()
                                 << QColor(0xFFFDA628);
        QTest::newRow("in preparation") << u"orderActionPrepare"_s << qint64(2) << u"En préparation"_s << QString()
                                        << QColor(0xFFFDA628);
        QTest::newRow("delete") << u"orderActionDelete"_s << qint64(0) << u"Supprimer la commande"_s << u"x"_s
                                << QColor(0xFFFF6961);
        QTest::newRow("new order") << u"orderActionNew"_s << qint64(0) << u"Nouvelle commande"_s << u"plus"_s
                                   << QColor();
    }
    // The status is changed after the panel is built, and changed() is emitted to trigger the
    // rebuild the next check reads. Every box is 44 high. On desktop controls, a labelled box uses
    // weight 600 at 19 made 2 smaller through the desktop scaler, which must be below the plain
    // 19.
    void actionRowLook()
    {
        QFETCH(QString, name);
        QFETCH(qint64, status);
        QFETCH(QString, accessible);
        QFETCH(QString, icon);
        QFETCH(QColor, color);
        OrderLayoutLabPageState state({});
        state.start();
        Order order = OrderLayoutLabPageState::demoOrder();
        order.id = 12;
        state.takeOrder(order);
        std::unique_ptr<QWidget> panel(buildOrderPanel(&state, nullptr));
        panel->resize(600, 700);
        // The label follows the status at the next rebuild.
        state.order.status = status;
        Q_EMIT state.changed();
        auto *box = panel->findChild<OrderActionBox *>(name);
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), accessible);
        QCOMPARE(box->height(), 44);
        QCOMPARE(box->color(), color.isValid() ? color : qvtThemeAt(box).textMuted);
        if (icon.isEmpty()) {
            auto *button = qobject_cast<OrderActionButton *>(box);
            QVERIFY(button);
            QCOMPARE(button->label(), accessible);
            // 19, made 2 smaller on a desktop.
            QVERIFY(qvtUsesDesktopControls());
            const QFont font = button->labelFont();
            QCOMPARE(font.pointSizeF(), qvtFontScaled(desktopTextScaler(nullptr, 2), 19, 600).pointSizeF());
            QVERIFY(font.pointSizeF() < qvtFont(19, 600).pointSizeF());
        } else {
            auto *button = qobject_cast<OrderIconActionButton *>(box);
            QVERIFY(button);
            QCOMPARE(button->icon(), icon);
        }
    }

    // The status and delete boxes stay active while the order or the cart is
    // busy and do nothing; the new order also waits for its own flag; "Payer"
    // always hands over to the payment, which makes its own checks.
    void actionRowBusyRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("busy"); // orderAction, cart, newOrder or empty
        QTest::addColumn<bool>("acts");
        QTest::newRow("prepare") << u"orderActionPrepare"_s << QString() << true;
        QTest::newRow("prepare, order busy") << u"orderActionPrepare"_s << u"orderAction"_s << false;
        QTest::newRow("prepare, cart busy") << u"orderActionPrepare"_s << u"cart"_s << false;
        QTest::newRow("prepare, new order busy") << u"orderActionPrepare"_s << u"newOrder"_s << true;
        QTest::newRow("delete") << u"orderActionDelete"_s << QString() << true;
        QTest::newRow("delete, order busy") << u"orderActionDelete"_s << u"orderAction"_s << false;
        QTest::newRow("delete, cart busy") << u"orderActionDelete"_s << u"cart"_s << false;
        QTest::newRow("new order") << u"orderActionNew"_s << QString() << true;
        QTest::newRow("new order, order busy") << u"orderActionNew"_s << u"orderAction"_s << false;
        QTest::newRow("new order, its own flag") << u"orderActionNew"_s << u"newOrder"_s << false;
        QTest::newRow("pay") << u"orderActionPay"_s << QString() << true;
        QTest::newRow("pay, order busy") << u"orderActionPay"_s << u"orderAction"_s << true;
    }
    void actionRowBusyRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, busy);
        QFETCH(bool, acts);
        QStringList notices;
        // The presenter records each notice's text. Every action that runs here ends at once with
        // a notice, so a non-empty list means the box acted. The guard clears the presenter
        // afterwards.
        qvtSetNoticePresenter([&notices](QObject *, const QString &text, QVTNoticeTone) { notices.append(text); });
        const auto restore = qScopeGuard([] { qvtSetNoticePresenter({}); });
        // A saved order without lines and without a client: every action that
        // runs ends at once with a notice (no backend, empty cart).
        OrderLayoutLabPageConfig config;
        config.canDelete = true;
        OrderLayoutLabPageState state(config);
        state.start();
        Order order;
        order.id = 12;
        state.takeOrder(order);
        std::unique_ptr<QWidget> panel(buildOrderPanel(&state, nullptr));
        panel->resize(600, 700);
        panel->show();
        auto *box = panel->findChild<OrderActionBox *>(name);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCoreApplication::processEvents();
        // Notices raised while building and showing the panel are cleared, so only the click's own
        // notice counts.
        notices.clear();
        // At most one flag is set per row, and the busy flags do not disable the box. They only
        // stop its action, which the enabled check right after relies on.
        state.orderActionBusy = busy == u"orderAction";
        state.cartBusy = busy == u"cart";
        state.newOrderBusy = busy == u"newOrder";
        QVERIFY(box->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QCOMPARE(!notices.isEmpty(), acts);
    }
};

// QTEST_MAIN supplies main(), creates the application object and runs each test slot in turn.
QTEST_MAIN(TestOrderPanel)
#include "tst_order_panel.moc"
