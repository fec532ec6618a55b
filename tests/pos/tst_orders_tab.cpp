// The orders list: figures and trends, row rules, the model's in-place
// updates, and what a tap on a row or on its camera button does.

#include "client/figure_text.h"
#include "client/order.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/theme.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/orders_tab.h"

#include <QBuffer>
#include <QDir>
#include <QScopeGuard>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the orders tab, from its pure helpers up to the shown widget. Static rules come first:
// trend text and colour, the four summary figures built from the order list or from backend
// statistics, column flexes by width, status badges, camera visibility and payment colours. Then
// OrdersListModel's handling of a new list is checked, and an OrdersTab built from a Config and
// fed through setData is driven with real clicks, scroll positions and pixel grabs. The logo cases
// run a FakeBackend and clear NetworkImageLoader's shared cache first, so an earlier fetch cannot
// satisfy them.
Order ordersTabOrder(qint64 id, double amount = 0, qint64 status = 0, const QString &type = u"caisse"_s)
{
    Order o;
    o.id = id;
    o.reference = u"R%1"_s.arg(id);
    o.amount = amount;
    o.status = status;
    o.type = type;
    return o;
}

// Builds one statistic. The class picks the arrow and colour, and the percentage is raw text that
// qvtTrendText parses, as the trend rows show.
QVTOrdersStat ordersTabStat(double value, const QString &cls, const QString &pct)
{
    QVTOrdersStat s;
    s.value = value;
    s.trendClass = cls;
    s.trendPct = pct;
    return s;
}

// Encodes a solid red 40 by 20 PNG in memory. brandLogoDrawn finds the logo by looking for that
// strong red in grabs.
QByteArray ordersTabPng()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Several slots create and show an OrdersTab and wait for the window to be exposed before they
// read visualRect or grab pixels, since both need a laid-out view.
class TestOrdersTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows trace qvtTrendText. The class gives ↑, ↓ or no arrow. The percentage accepts a comma or
    // a Unicode minus and is rounded half away from zero. It gives an empty label when it is empty
    // or zero, including 0%, 0.0 and -0.00001. Class vide always gives an empty label.
    void trendLabel_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("pct");
        QTest::addColumn<QString>("label");
        // +12,6 % reads as 12.6 and rounds to 13; the sign is dropped because the arrow carries
        // it.
        QTest::newRow("up with comma and plus") << u"up"_s << u"+12,6 %"_s << u"↑13%"_s;
        QTest::newRow("down with minus sign") << u"down"_s << u"−3"_s << u"↓3%"_s;
        QTest::newRow("stable") << u"stable"_s << u"5"_s << u"5%"_s;
        // The class is trimmed and compared without case, and the percentage is trimmed too.
        QTest::newRow("class upper case, spaces") << u" UP "_s << u" 7 "_s << u"↑7%"_s;
        QTest::newRow("half rounds away") << u"up"_s << u"2.5"_s << u"↑3%"_s;
        // Text that is not a number is kept as written, minus any dashes, with the arrow and %
        // added around it.
        QTest::newRow("not a number") << u"up"_s << u"n/a"_s << u"↑n/a%"_s;
        QTest::newRow("not a number, dashes dropped") << u"down"_s << u"-x-"_s << u"↓x%"_s;
        QTest::newRow("vide") << u"vide"_s << u"12"_s << QString();
        QTest::newRow("zero percent") << u"up"_s << u"0%"_s << QString();
        QTest::newRow("zero decimal") << u"up"_s << u"0.0"_s << QString();
        QTest::newRow("tiny") << u"down"_s << u"-0.00001"_s << QString();
        QTest::newRow("empty") << u"up"_s << u""_s << QString();
    }
    void trendLabel()
    {
        QFETCH(QString, cls);
        QFETCH(QString, pct);
        QFETCH(QString, label);
        QCOMPARE(qvtTrendText(cls, pct), label);
    }

    // The class is trimmed and matched without case, so " Up" is green; stable gets navy at 70%
    // opacity.
    void trendColorByClass()
    {
        QCOMPARE(qvtTrendColor(u" Up"_s), KitColor::green);
        QCOMPARE(qvtTrendColor(u"down"_s), KitColor::red);
        QCOMPARE(qvtTrendColor(u"stable"_s), qvtAlpha(KitColor::navy, 0.7));
    }

    // Without statistics every figure comes from the list. Sales are 10+12.5+0+0.1+0.2 = 22.80€
    // across all five orders, whatever their status, and the count is 5. Status 2 counts as in
    // preparation, and statuses 7, 9 and 3 count as cancellations. Sales and count show a fixed
    // green 100% trend; the other two show none.
    void figuresFromTheListWithoutStatistics()
    {
        const QList<Order> orders{ordersTabOrder(1, 10, 2), ordersTabOrder(2, 12.5, 7), ordersTabOrder(3, 0, 1),
                                  ordersTabOrder(4, 0.1, 9), ordersTabOrder(5, 0.2, 3)};
        const auto figures = qvtOrdersFigures(orders, QVTOrdersStats::empty());
        QCOMPARE(figures.size(), 4);
        QCOMPARE(figures[0], (OrdersFigure{u"Ventes totales"_s, u"22.80€"_s, u"100%"_s, KitColor::green}));
        QCOMPARE(figures[1], (OrdersFigure{u"Commandes totales"_s, u"5"_s, u"100%"_s, KitColor::green}));
        QCOMPARE(figures[2], (OrdersFigure{u"En préparation"_s, u"1"_s, QString(), KitColor::amber}));
        QCOMPARE(figures[3], (OrdersFigure{u"Annulation"_s, u"3"_s, QString(), KitColor::red}));
    }

    // With statistics available, the list (one order of 99) is ignored. 1234.005 shows as
    // 1234.01€. Counts round half away from zero: 12.5 → 13, -2.5 → -3, 0.4 → 0. Class vide hides
    // the trend even though its percentage is 4.
    void figuresFromTheStatistics()
    {
        QVTOrdersStats stats;
        stats.available = true;
        stats.sales = ordersTabStat(1234.005, u"up"_s, u"+12,6 %"_s);
        stats.orders = ordersTabStat(12.5, u"down"_s, u"−3"_s);
        stats.preparation = ordersTabStat(-2.5, u"vide"_s, u"4"_s);
        stats.cancellation = ordersTabStat(0.4, u"stable"_s, u"5"_s);
        const auto figures = qvtOrdersFigures({ordersTabOrder(1, 99, 2)}, stats);
        QCOMPARE(figures[0].value, u"1234.01€"_s);
        QCOMPARE(figures[0].trend, u"↑13%"_s);
        QCOMPARE(figures[1].value, u"13"_s);
        QCOMPARE(figures[1].trend, u"↓3%"_s);
        QCOMPARE(figures[1].trendColor, KitColor::red);
        QCOMPARE(figures[2].value, u"-3"_s);
        QCOMPARE(figures[2].trend, QString());
        QCOMPARE(figures[3].value, u"0"_s);
        QCOMPARE(figures[3].trend, u"5%"_s);
    }

    // D in the row names is the trimmed reference length minus the status length, plus 5 on the
    // status side when the camera shows: 22 − 8 (terminée) = 14. Flexes step down as D falls:
    // 144/56 at 14, 136/64 from 13 to 8, 128/72 from 7 to 4, 120/80 at −2 and −4, 92/108 from −5
    // to −9, and 84/116 at −10. When both texts are long the split is 108/92. Every pair sums to
    // 200.
    void phoneColumnFlexes_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("referenceLength");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("referenceFlex");
        QTest::addColumn<int>("statusFlex");
        QTest::newRow("both long") << false << 20 << u"annulée par le restaurant"_s << 108 << 92;
        QTest::newRow("short, short") << false << 6 << u"terminée"_s << 120 << 80;
        QTest::newRow("D 14") << false << 22 << u"terminée"_s << 144 << 56;
        QTest::newRow("D 13") << false << 21 << u"terminée"_s << 136 << 64;
        QTest::newRow("D 8") << false << 16 << u"terminée"_s << 136 << 64;
        QTest::newRow("D 7") << false << 15 << u"terminée"_s << 128 << 72;
        QTest::newRow("D 4") << false << 12 << u"terminée"_s << 128 << 72;
        QTest::newRow("D -4") << false << 4 << u"terminée"_s << 120 << 80;
        QTest::newRow("D -5") << false << 3 << u"terminée"_s << 92 << 108;
        // 4 − 8 − 5 = −9: the camera's 5 pushes a short reference into the 92/108 band.
        QTest::newRow("camera counts 5: D -9") << true << 4 << u"terminée"_s << 92 << 108;
        QTest::newRow("camera counts 5: D -10") << true << 3 << u"terminée"_s << 84 << 116;
        // 18 against 14 + 5 = 19 makes both sides long, so the long/long 108/92 split applies
        // instead of the D steps.
        QTest::newRow("long reference, camera makes status long")
            << true << 18 << u"en préparation"_s << 108 << 92;
    }
    void phoneColumnFlexes()
    {
        QFETCH(bool, camera);
        QFETCH(int, referenceLength);
        QFETCH(QString, status);
        QFETCH(int, referenceFlex);
        QFETCH(int, statusFlex);
        const QString reference = u"  "_s + QString(referenceLength, u'A') + u" "_s; // trimmed before counting
        const auto flexes = OrdersTableRow::phoneColumnFlexes(camera, reference, status);
        QCOMPARE(flexes.first, referenceFlex);
        QCOMPARE(flexes.second, statusFlex);
    }

    // Above 768 pixels each row and the header get the four-column split 35/30/10/25. At 768 or
    // less only the first and last columns remain. With the flag set, a row takes
    // phoneColumnFlexes (ABCDEF against terminée, D −2 → 120/80). Without the flag, or for the
    // header row (null order), the split is a fixed 60/40.
    void columnsFollowTheTableWidth()
    {
        Order o = ordersTabOrder(1, 5, 1);
        o.reference = u"ABCDEF"_s;
        using Flexes = std::array<int, 4>;
        QCOMPARE(OrdersTableRow::columnFlexes(&o, 769, false), (Flexes{35, 30, 10, 25}));
        QCOMPARE(OrdersTableRow::columnFlexes(&o, 768, false), (Flexes{60, 0, 0, 40}));
        QCOMPARE(OrdersTableRow::columnFlexes(&o, 400, true), (Flexes{120, 0, 0, 80}));
        QCOMPARE(OrdersTableRow::columnFlexes(nullptr, 400, true), (Flexes{60, 0, 0, 40})); // the header row
        QCOMPARE(OrdersTableRow::columnFlexes(&o, 900, true), (Flexes{35, 30, 10, 25}));
    }

    // Each status code maps to a French label and a colour, and 9 reads the same for a deliveroo
    // order. Code 11 gets navy at 70%. Code 0 uses the current theme's muted text colour, so its
    // expected value is read from qvtTheme() at run time.
    void statusBadge_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        const QColor green = KitColor::green, amber = KitColor::amber, red = KitColor::red;
        QTest::newRow("1") << qint64(1) << u"caisse"_s << u"terminée"_s << green;
        QTest::newRow("2") << qint64(2) << u"caisse"_s << u"en préparation"_s << amber;
        QTest::newRow("3") << qint64(3) << u"caisse"_s << u"annulée par le client"_s << red;
        QTest::newRow("4") << qint64(4) << u"caisse"_s << u"préparée"_s << green;
        QTest::newRow("5") << qint64(5) << u"caisse"_s << u"livrée"_s << green;
        QTest::newRow("6") << qint64(6) << u"caisse"_s << u"en livraison"_s << amber;
        QTest::newRow("7") << qint64(7) << u"caisse"_s << u"annulée par le restaurant"_s << red;
        QTest::newRow("8") << qint64(8) << u"caisse"_s << u"à accepter"_s << amber;
        QTest::newRow("9") << qint64(9) << u"caisse"_s << u"manquée / rejetée"_s << red;
        QTest::newRow("9 deliveroo") << qint64(9) << u"deliveroo"_s << u"manquée / rejetée"_s << red;
        QTest::newRow("10") << qint64(10) << u"caisse"_s << u"servie"_s << green;
        QTest::newRow("11") << qint64(11) << u"caisse"_s << u"en cours"_s << qvtAlpha(KitColor::navy, 0.7);
        QTest::newRow("0 uses the theme") << qint64(0) << u"caisse"_s << u"en cours"_s << qvtTheme().textMuted;
    }
    void statusBadge()
    {
        QFETCH(qint64, status);
        QFETCH(QString, type);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        const Order order = ordersTabOrder(1, 0, status, type);
        QCOMPARE(OrderStatusBadge::label(order), label);
        const QColor got = OrderStatusBadge::color(order, qvtTheme());
        // Compared through rgba(), so the alpha of the 70% navy counts, not how the colour is
        // specified.
        QCOMPARE(got.rgba(), color.rgba());
    }

    // The camera shows for deliveroo and ubereats orders until has_ready_photo is set; a caisse
    // order does not get one.
    void cameraButtonOnlyForMarketplaceOrdersWithoutPhoto()
    {
        Order missed = ordersTabOrder(1, 0, 9, u"deliveroo"_s);
        QVERIFY(OrdersTableRow::showsCamera(missed));
        missed.has_ready_photo = true;
        QVERIFY(!OrdersTableRow::showsCamera(missed));
        QVERIFY(OrdersTableRow::showsCamera(ordersTabOrder(2, 0, 1, u"ubereats"_s)));
        QVERIFY(!OrdersTableRow::showsCamera(ordersTabOrder(3, 0, 1, u"caisse"_s)));
    }

    // Codes 0 and 3 are red, 1 is green, 2 is amber, and 4 gets navy at 70%.
    void paymentColours()
    {
        QCOMPARE(OrdersTableRow::paymentColor(0), KitColor::red);
        QCOMPARE(OrdersTableRow::paymentColor(1), KitColor::green);
        QCOMPARE(OrdersTableRow::paymentColor(2), KitColor::amber);
        QCOMPARE(OrdersTableRow::paymentColor(3), KitColor::red);
        QCOMPARE(OrdersTableRow::paymentColor(4), qvtAlpha(KitColor::navy, 0.7));
    }

    // When only a row's fields change (the status of row 1 here), setOrders emits one dataChanged
    // for that row and no reset. An identical list emits nothing. A new order at the top causes a
    // full modelReset.
    void aNewListUpdatesTheChangedRowsOnly()
    {
        OrdersListModel model;
        QList<Order> orders{ordersTabOrder(1, 5), ordersTabOrder(2, 6), ordersTabOrder(3, 7)};
        model.setOrders(orders);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        orders[1].status = 2;
        model.setOrders(orders);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        // The first argument of dataChanged is topLeft, so row 1 shows that only the edited order
        // was announced.
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
        QCOMPARE(model.orderAt(1).status, qint64(2));

        model.setOrders(orders); // same list: nothing announced
        QCOMPARE(changed.size(), 1);

        orders.prepend(ordersTabOrder(9));
        model.setOrders(orders);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.orderAt(0).id, qint64(9));
    }

    // With showStats false in the Config there are no figure cards. With no orders, the
    // ordersEmpty placeholder shows instead of the list view. The last argument of setData then
    // decides the cards: true builds four, computed from the list because the statistics are empty
    // (10+12.5+0 = 22.50€), and false removes them again.
    void pageShowsFiguresOnlyWithThePermissionAndTheEmptyText()
    {
        OrdersTab::Config config;
        config.showStats = false;
        OrdersTab tab(config);
        tab.resize(1000, 700);
        tab.show();
        QVERIFY(tab.statCards().isEmpty());
        auto *empty = tab.findChild<QWidget *>(u"ordersEmpty"_s);
        QVERIFY(empty && empty->isVisible());
        QVERIFY(!tab.view()->isVisible());

        tab.setData({ordersTabOrder(1, 10, 2), ordersTabOrder(2, 12.5, 7), ordersTabOrder(3, 0, 1)},
                    QVTOrdersStats::empty(), true);
        QVERIFY(!empty->isVisible());
        QVERIFY(tab.view()->isVisible());
        QCOMPARE(tab.statCards().size(), 4);
        auto *sales = static_cast<OrdersStatCard *>(tab.statCards().first());
        QCOMPARE(sales->figure().value, u"22.50€"_s);
        QCOMPARE(tab.model()->rowCount(), 3);

        // The figures follow a new list when there are no statistics.
        tab.setData({ordersTabOrder(1, 10, 2)}, QVTOrdersStats::empty(), true);
        // A one-order list brings sales to 10.00€, so the cards follow every setData, not only the
        // first.
        QCOMPARE(static_cast<OrdersStatCard *>(tab.statCards().first())->figure().value, u"10.00€"_s);
        tab.setData({ordersTabOrder(1, 10, 2)}, QVTOrdersStats::empty(), false);
        QVERIFY(tab.statCards().isEmpty());
    }

    // onOpen and onReadyPhoto are the Config callbacks, and recording ids shows which one a click
    // reached. Row 0 is a caisse order with no camera; row 1 is a missed deliveroo order with one.
    void tapOpensTheOrderAndTheCameraTakesThePhoto()
    {
        QList<qint64> opened;
        QList<qint64> photographed;
        OrdersTab::Config config;
        config.orders = {ordersTabOrder(1, 10, 1), ordersTabOrder(2, 5, 9, u"deliveroo"_s)};
        config.onOpen = [&opened](const Order &o) { opened.append(o.id); };
        config.onReadyPhoto = [&photographed](const Order &o) { photographed.append(o.id); };
        OrdersTab tab(config);
        tab.resize(1280, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QListView *view = tab.view();
        const QRect first = view->visualRect(tab.model()->index(0));
        QVERIFY(first.isValid());
        // cameraRect is null for a row without a camera, so a click anywhere in that row opens it.
        QVERIFY(tab.delegate()->cameraRect(first, tab.model()->orderAt(0), view).isNull());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(opened, QList<qint64>{1});

        const QRect second = view->visualRect(tab.model()->index(1));
        const QRect camera = tab.delegate()->cameraRect(second, tab.model()->orderAt(1), view);
        QVERIFY(!camera.isNull());
        // The button lies inside its row, so both clicks land on the same item and the delegate
        // must tell the two areas apart.
        QVERIFY(second.contains(camera));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, camera.center());
        QCOMPARE(photographed, QList<qint64>{2});
        QCOMPARE(opened, QList<qint64>{1}); // the camera does not also open

        // Once the photo is there the button is gone and the row opens.
        QList<Order> updated = tab.model()->orders();
        updated[1].has_ready_photo = true;
        // The ids are unchanged, so the row is updated in place and the old camera spot now opens
        // order 2.
        tab.setData(updated, QVTOrdersStats::empty(), false);
        QVERIFY(tab.delegate()->cameraRect(second, tab.model()->orderAt(1), view).isNull());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, camera.center());
        QCOMPARE(opened, (QList<qint64>{1, 2}));
    }

    // Orders arriving above a scrolled list leave the rows in view under the
    // pointer; at the top of the list the new orders show there.
    void rowsInViewStayWhenOrdersArrive_data()
    {
        QTest::addColumn<int>("scrolledTo");
        QTest::addColumn<int>("arriving");
        QTest::newRow("scrolled down, two new orders") << 500 << 2;
        QTest::newRow("scrolled down, one order gone above") << 500 << -1;
        QTest::newRow("at the top, two new orders") << 0 << 2;
    }
    void rowsInViewStayWhenOrdersArrive()
    {
        QFETCH(int, scrolledTo);
        QFETCH(int, arriving);
        OrdersTab::Config config;
        // 40 orders with ids 1000 down to 961 at 800 pixels high give room to scroll to 500, which
        // the QCOMPARE below confirms.
        for (int i = 0; i < 40; ++i)
            config.orders.append(ordersTabOrder(1000 - i, 10, 1));
        OrdersTab tab(config);
        tab.resize(1280, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QListView *view = tab.view();
        view->verticalScrollBar()->setValue(scrolledTo);
        QCOMPARE(view->verticalScrollBar()->value(), scrolledTo);
        const QPoint pointer = view->viewport()->rect().center();
        // The order under the viewport centre is noted by id, since its row number shifts when
        // orders arrive or leave above it.
        const qint64 underPointer = tab.model()->orderAt(view->indexAt(pointer).row()).id;

        QList<Order> orders = tab.model()->orders();
        // −1 removes the top order instead, so the rows shift the other way.
        if (arriving < 0)
            orders.removeFirst();
        // Each prepend goes above the previous one, so the top ends as 1000 + arriving, for
        // example 1002 for two.
        for (int i = 1; i <= arriving; ++i)
            orders.prepend(ordersTabOrder(1000 + i, 10, 1));
        tab.setData(orders, QVTOrdersStats::empty(), false);
        // Lets queued layout and scroll changes run before geometry is read again.
        QCoreApplication::processEvents();

        // When scrolled, the offset must move by the height of the rows added or removed so the
        // same order stays under the pointer. At the top the offset stays 0 and the newest order
        // takes the first row.
        if (scrolledTo > 0) {
            QCOMPARE(tab.model()->orderAt(view->indexAt(pointer).row()).id, underPointer);
        } else {
            QCOMPARE(view->verticalScrollBar()->value(), 0);
            QCOMPARE(tab.model()->orderAt(view->indexAt(QPoint(10, 5)).row()).id, qint64(1000 + arriving));
        }
    }

    // The camera button is smaller on a phone, its icon is not.
    void cameraButtonSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("button");
        QTest::newRow("desktop") << QSize(1280, 800) << QSize(38, 28);
        QTest::newRow("phone") << QSize(420, 800) << QSize(26, 22);
    }
    void cameraButtonSize()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, button);
        OrdersTab::Config config;
        // One marketplace order puts a camera in row 0; only the window width switches between the
        // desktop and phone sizes.
        config.orders = {ordersTabOrder(2, 5, 9, u"deliveroo"_s)};
        OrdersTab tab(config);
        tab.resize(window);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QListView *view = tab.view();
        const QRect row = view->visualRect(tab.model()->index(0));
        const QRect camera = tab.delegate()->cameraRect(row, tab.model()->orderAt(0), view);
        QCOMPARE(camera.size(), button);
        // The icon's ink, inside the outline: 19 pixels across.
        const QImage image = view->viewport()->grab(camera.adjusted(2, 2, -2, -2)).toImage();
        const QRgb ground = image.pixel(0, 0);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground))
                        + std::abs(qBlue(c) - qBlue(ground))
                    > 30) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // The measured width goes into the failure message.
        QVERIFY2(right - left + 1 >= 17, qPrintable(QString::number(right - left + 1)));
    }

    // The mode tile, in the table and in the editor's header: the brand logo
    // the backend sends, else the logo asset or the mode's picture.
    void modeTileLogo_data()
    {
        // shows holds ArticlePicture::Shows cast to int for the data table. asset is the fallback
        // path expected even when the network logo shows; dbu gives del.png.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("shows");
        QTest::addColumn<QString>("asset");
        QTest::newRow("marketplace brand logo") << u"/logos/uber.png"_s << u"dbu"_s << int(ArticlePicture::Shows::Network)
                                                << u"assets/images/del.png"_s;
        QTest::newRow("logo that fails: the mode's picture")
            << u"/logos/broken.png"_s << u"ae"_s << int(ArticlePicture::Shows::Asset) << u"assets/images/ae.png"_s;
        QTest::newRow("no logo URL: no request") << QString() << u"sp"_s << int(ArticlePicture::Shows::Asset)
                                                 << u"assets/images/sp.png"_s;
    }
    void modeTileLogo()
    {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        QFETCH(int, shows);
        QFETCH(QString, asset);
        FakeBackend backend;
        QVERIFY(backend.listen());
        // Only these two paths are routed. The broken one answers 404, so its tile must fall back
        // to the asset.
        backend.on("GET", u"/logos/uber.png"_s, FakeReply::text(ordersTabPng(), 200, "image/png"));
        backend.on("GET", u"/logos/broken.png"_s, FakeReply::text("nope", 404));
        // The loader is a shared instance; clearing it makes each row fetch again, so failures and
        // request counts come from this row.
        NetworkImageLoader::instance()->clearCache();
        Order order = ordersTabOrder(7, 21, 2, u"ubereats"_s);
        order.mode = mode;
        if (!path.isEmpty())
            order.logo_url = backend.origin() + path;

        OrdersTab tab({.orders = {order}});
        tab.resize(1100, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        ArticlePicture *tile = tab.delegate()->tilePicture(tab.model()->orderAt(0));
        // QTRY_ polls, because the image arrives asynchronously after the tab is shown.
        QTRY_COMPARE(int(tile->shows()), shows);
        QCOMPARE(tile->effectiveAssetPath(), asset);

        // The editor header gets the same mode and logo_url. demoOrder's own logo_asset is reset,
        // so only those two decide, as in the table.
        Order demo = OrderLayoutLabPageState::demoOrder();
        demo.mode = mode;
        demo.logo_asset.reset();
        demo.logo_url = order.logo_url;
        OrderLayoutLabPage page({});
        page.state()->takeOrder(demo);
        auto *header = page.findChild<OrderEditorHeaderCard *>();
        QVERIFY(header);
        QTRY_COMPARE(int(header->logo()->shows()), shows);
        QCOMPARE(header->logo()->effectiveAssetPath(), asset);

        // Pictures are fetched without the session.
        if (path.isEmpty()) {
            QCOMPARE(backend.requests().size(), 0);
        } else {
            QVERIFY(backend.countTo(path) >= 1);
            QVERIFY(!backend.requestsTo(path).first().hasHeader("authorization"));
        }
    }

    // A look: the brand logo drawn in the tile of the table and of the header,
    // in both themes and two window sizes (shots beside the test program).
    void brandLogoDrawn()
    {
        FakeBackend backend;
        QVERIFY(backend.listen());
        backend.on("GET", u"/logos/uber.png"_s, FakeReply::text(ordersTabPng(), 200, "image/png"));
        NetworkImageLoader::instance()->clearCache();
        Order brand = ordersTabOrder(7, 21, 2, u"ubereats"_s);
        brand.mode = u"dbu"_s;
        brand.reference_display = u"UE-4F2A"_s;
        brand.logo_url = backend.origin() + u"/logos/uber.png"_s;
        Order counter = ordersTabOrder(8, 12.5, 1);
        counter.mode = u"sp"_s;
        // Looks for a strongly red pixel (red above 200, green and blue below 60) inside box,
        // which should come only from the red PNG logo in either theme.
        const auto hasLogoRed = [](const QImage &image, const QRect &box) {
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                        return true;
                }
            return false;
        };
        const ThemeMode mode = qvtThemeMode();
        // The scope guard puts the starting theme back even when a QVERIFY returns early from
        // inside the loops.
        const auto restore = qScopeGuard([mode] { qvtApplyTheme(mode); });
        const QString shots = QCoreApplication::applicationDirPath() + u"/shots"_s;
        QDir().mkpath(shots);
        // Each theme is shown at two widths. Row 0 is the branded ubereats order, and row 1 the
        // counter order with mode sp.
        for (ThemeMode theme : {ThemeMode::Dark, ThemeMode::Light}) {
            qvtApplyTheme(theme);
            const QString name = theme == ThemeMode::Dark ? u"dark"_s : u"light"_s;
            for (const QSize size : {QSize(1440, 900), QSize(1024, 700)}) {
                OrdersTab tab({.orders = {brand, counter}});
                tab.resize(size);
                tab.show();
                QVERIFY(QTest::qWaitForWindowExposed(&tab));
                QTRY_COMPARE(tab.delegate()->tilePicture(brand)->shows(), ArticlePicture::Shows::Network);
                QListView *view = tab.view();
                const QImage rows = view->viewport()->grab().toImage();
                const QRect first = view->visualRect(tab.model()->index(0));
                const QRect second = view->visualRect(tab.model()->index(1));
                // Only the left 120 pixels of each row are searched: red must appear in the brand
                // row and not in the counter row.
                QVERIFY(hasLogoRed(rows, first.adjusted(0, 0, 120 - first.width(), 0)));
                QVERIFY(!hasLogoRed(rows, second.adjusted(0, 0, 120 - second.width(), 0)));
                // Shots are named by theme and width, for example orders_logo_dark_1440.png.
                QVERIFY(tab.grab().save(u"%1/orders_logo_%2_%3.png"_s.arg(shots, name).arg(size.width())));
            }
            Order shown = OrderLayoutLabPageState::demoOrder();
            shown.logo_asset.reset();
            shown.logo_url = brand.logo_url;
            shown.mode = u"dbu"_s;
            OrderLayoutLabPage page({});
            page.state()->takeOrder(shown);
            page.resize(1440, 900);
            page.show();
            auto *header = page.findChild<OrderEditorHeaderCard *>();
            QTRY_COMPARE(header->logo()->shows(), ArticlePicture::Shows::Network);
            // The header's left 100 pixels must contain the logo's red.
            QVERIFY(hasLogoRed(header->grab().toImage(), QRect(0, 0, 100, header->height())));
            QVERIFY(header->grab().save(u"%1/editor_header_logo_%2.png"_s.arg(shots, name)));
        }
    }
};

QTEST_MAIN(TestOrdersTab)
#include "tst_orders_tab.moc"
