// The delivery map's assignment panel: the order of the sections, the moves
// a drop makes (assignment, delivery order, refresh) against the fake
// backend, the long press and the drop targets through their real events,
// the nearest-neighbour recompute and the avatar's initial.

#include "delivery_map_backend.h"
#include "kitchen/delivery_map_tab.h"
#include "kitchen/mobile_api_client_delivery_map.h"

#include <QCoro/QCoroTimer>
#include "frame/theme.h"
#include "kitchen_fixture.h"
#include "paint_checks.h"

#include <QDropEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Tests the delivery map's assignment panel at two levels: a DeliveryMapTabState on its own, fed
// by local helpers or by the DeliveryMapBackend fake on the fixture's server, and a shown
// DeliveryMapTab whose child widgets are found by object name and driven with real drag, drop and
// mouse events. Before each test, init() sets up the fixture and a fresh backend, points the map
// host at a loopback port where nothing answers, and clears the shared address cache. cleanup()
// undoes these in reverse order. States get an hour-long refresh and events retry, so no timer
// adds requests while a test counts assign forms and live requests on the fake.
QVTDeliveryMapOrder mapPanelOrder(qint64 id, const QString &reference, qint64 driver = 0, qint64 sortIndex = 0,
                                  double lat = 0, double lng = 0)
{
    QVTDeliveryMapOrder o;
    o.id = id;
    o.reference = reference;
    o.assignedDriverUserId = driver;
    o.assignedSortIndex = sortIndex;
    o.deliveryLat = lat;
    o.deliveryLng = lng;
    return o;
}

// Keeps the list's order, so a comparison checks the order a sort produced and not only which ids
// are present.
QList<qint64> mapPanelIds(const QList<QVTDeliveryMapOrder> &orders)
{
    QList<qint64> out;
    for (const QVTDeliveryMapOrder &o : orders)
        out.append(o.id);
    return out;
}

// Joins the pairs in their given order with no percent-encoding, so
// {driver_user_id,5},{order_ids,"2,3,1"} reads "driver_user_id=5&order_ids=2,3,1", exactly as the
// expected strings in moves_data are written.
QString mapPanelForm(const QList<QPair<QString, QString>> &form)
{
    QStringList pairs;
    for (const auto &[k, v] : form)
        pairs << k + u'=' + v;
    return pairs.join(u'&');
}

// Delivers a drag of an order over a widget and drops it there, as the drag
// loop does: enter, then drop on the widget that took the enter.
bool mapPanelDrop(QWidget *target, qint64 orderId)
{
    // The payload is the order id as decimal text under the MIME type that the tab's targets look
    // for.
    QMimeData mime;
    mime.setData(u"application/x-qvt-delivery-order-id"_s, QByteArray::number(orderId));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter gets no drop at all, as in the drag loop, so false means
    // refused either at enter or at drop.
    if (!enter.isAccepted())
        return false;
    // The drop goes to the same centre point as the enter, only as a QPointF.
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// Holds the fixture and the backend fake, which init() rebuilds and cleanup() releases around
// every test slot.
class TestDeliveryMapPanel : public QObject
{
    Q_OBJECT

private:
    // Provides the client and server that every state and tab in this class talks to.
    KitchenFixture f;
    // Bound to f.server, so it is reset before f.tearDown() releases the server it refers to.
    std::unique_ptr<DeliveryMapBackend> map;

    // Both delays are set before start(), so the first load is the only automatic request; callers
    // then wait for the orders with QTRY_COMPARE.
    std::unique_ptr<DeliveryMapTabState> openState()
    {
        auto s = std::make_unique<DeliveryMapTabState>(f.client);
        s->refreshPeriod = 1h;
        s->eventsRetryDelay = 1h;
        s->start();
        return s;
    }

    // Tests call this before state()->start(), so no timer is armed with the default periods.
    static void quietTab(DeliveryMapTab &tab)
    {
        tab.state()->refreshPeriod = 1h;
        tab.state()->eventsRetryDelay = 1h;
    }

    // Driver id 0 selects the unassigned section. The result is nullptr until the tab has built
    // its sections, which is what the QTRY_VERIFY calls poll for.
    QWidget *section(DeliveryMapTab &tab, qint64 driverId)
    {
        for (QWidget *w : tab.findChildren<QWidget *>(u"deliveryMapSection"_s)) {
            if (w->property("driverId").toLongLong() == driverId)
                return w;
        }
        return nullptr;
    }

    // Matches on the card's orderId property. Like section(), it returns nullptr until the cards
    // are built.
    QWidget *cardTarget(DeliveryMapTab &tab, qint64 orderId)
    {
        for (QWidget *w : tab.findChildren<QWidget *>(u"deliveryMapCardTarget"_s)) {
            if (w->property("orderId").toLongLong() == orderId)
                return w;
        }
        return nullptr;
    }

private Q_SLOTS:
    // The count dot of "Non assignées" stands out from its card in both themes.
    void unassignedDotShows_data()
    {
        // The theme goes through the data table as an int and is cast back to ThemeMode in the
        // test.
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void unassignedDotShows()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // The guard puts the dark theme back even when a check fails and returns early, since
        // cleanup() here does not reset the theme.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        // A single unassigned order gives section 0 a count to show in its dot.
        map->orders = {DeliveryMapBackend::order(9, u"N"_s)};
        DeliveryMapTab tab(f.client, nullptr, false);
        quietTab(tab);
        tab.resize(1024, 700);
        tab.show();
        tab.state()->start();
        QTRY_VERIFY(section(tab, 0) && section(tab, 0)->isVisible());
        QWidget *dot = section(tab, 0)->findChild<QWidget *>(u"deliveryMapSectionDot"_s);
        QVERIFY(dot);
        QTRY_VERIFY(dot->isVisible());
        // Only the dot's rectangle, mapped into tab coordinates, is grabbed. Its centre pixel is
        // compared with the colour beside the dot, and a ratio of at least 3 is required.
        const QImage shot = tab.grab(QRect(dot->mapTo(&tab, QPoint(0, 0)), dot->size())).toImage();
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        const double contrast = qvtContrast(centre, qvtColourBeside(dot));
        QVERIFY2(contrast >= 3, qPrintable(u"dot %1 on %2: %3"_s.arg(centre.name(), qvtColourBeside(dot).name())
                                               .arg(contrast)));
    }

    void init()
    {
        f.setUp();
        map = std::make_unique<DeliveryMapBackend>(*f.server);
        qputenv("QVT_MAP_HOST", "http://127.0.0.1:9"); // nothing geocodes here
        // The address cache is static and shared by all states, so it is cleared to keep one
        // test's coordinates from placing another test's orders.
        DeliveryMapTabState::addressCoordsCache().clear();
    }

    void cleanup()
    {
        qunsetenv("QVT_MAP_HOST");
        map.reset();
        f.tearDown();
    }

    void sectionOrder()
    {
        // A state with no client is enough here, because only its sorting functions are called.
        DeliveryMapTabState s(nullptr);
        s.orders = {mapPanelOrder(1, u"b"_s, 5, 2), mapPanelOrder(2, u"a"_s, 5, 0), mapPanelOrder(3, u"c"_s, 5, 1),
                    mapPanelOrder(4, u"z"_s, 6, 3),  mapPanelOrder(5, u"y"_s, 6, 3), mapPanelOrder(6, u"b"_s),
                    mapPanelOrder(7, u"B"_s, -1),    mapPanelOrder(8, u"d"_s, 5, -4)};
        // Order 2 has index 0 and order 8 has index -4, so neither counts as placed. They follow 3
        // (index 1) and 1 (index 2) and are sorted between themselves by reference, a before d,
        // and not by index.
        QCOMPARE(mapPanelIds(s.ordersForDriver(5)), (QList<qint64>{3, 1, 2, 8})); // 1, 2, then by reference
        QCOMPARE(mapPanelIds(s.ordersForDriver(6)), (QList<qint64>{5, 4}));       // equal index: by reference
        // Driver -1 is listed as unassigned just like driver 0.
        QCOMPARE(mapPanelIds(s.unassignedOrders()), (QList<qint64>{7, 6}));       // capitals first
        // The nameless driver 12 comes first and Ali comes before Zoé. The nameless driver's
        // section title falls back to "Livreur 12".
        s.driverPool = {{12, QString(), {}, {}}, {3, u"Zoé"_s, {}, {}}, {4, u"Ali"_s, {}, {}}};
        QCOMPARE(s.sortedDriverPool().at(0).driverUserId, qint64(12));
        QCOMPARE(s.sortedDriverPool().at(1).driverName, u"Ali"_s);
        QCOMPARE(qvtDriverSectionTitle(s.sortedDriverPool().at(0)), u"Livreur 12"_s);
    }

    void moves_data()
    {
        QTest::addColumn<qint64>("orderId");
        QTest::addColumn<qint64>("driver");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("forms");
        // Taking order 1 out of 1,2,3 leaves 2,3, and inserting it at index 2 puts it last: 2,3,1.
        // An order already with driver 5 sends only the new delivery order, with no assignment
        // form.
        QTest::newRow("A on C") << qint64(1) << qint64(5) << 2 << QStringList{u"driver_user_id=5&order_ids=2,3,1"_s};
        QTest::newRow("C on A") << qint64(3) << qint64(5) << 0 << QStringList{u"driver_user_id=5&order_ids=3,1,2"_s};
        // An unassigned order first sends its assignment form, then the driver's full list with
        // the order at index 3.
        QTest::newRow("onto driver 5 last")
            << qint64(9) << qint64(5) << 3
            << QStringList{u"order_id=9&driver_user_id=5"_s, u"driver_user_id=5&order_ids=1,2,3,9"_s};
        // Index 40 is past the end of the three orders, so the order is placed last, the same as
        // index 3.
        QTest::newRow("index bounded") << qint64(9) << qint64(5) << 40
                                       << QStringList{u"order_id=9&driver_user_id=5"_s,
                                                      u"driver_user_id=5&order_ids=1,2,3,9"_s};
        // Moving to driver 0 sends only the assignment. No delivery order list is sent for the
        // unassigned section.
        QTest::newRow("to unassigned") << qint64(2) << qint64(0) << 0 << QStringList{u"order_id=2&driver_user_id=0"_s};
        // No form is sent, yet moves() still expects one refresh for this known order.
        QTest::newRow("unassigned to unassigned") << qint64(9) << qint64(0) << 0 << QStringList{};
        QTest::newRow("unknown order") << qint64(77) << qint64(5) << 0 << QStringList{};
    }

    void moves()
    {
        QFETCH(qint64, orderId);
        QFETCH(qint64, driver);
        QFETCH(int, index);
        QFETCH(QStringList, forms);
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 0, 0, 5, 1), DeliveryMapBackend::order(2, u"B"_s, 0, 0, 5, 2),
                       DeliveryMapBackend::order(3, u"C"_s, 0, 0, 5, 3), DeliveryMapBackend::order(9, u"N"_s)};
        map->pool = {DeliveryMapBackend::poolDriver(5, u"Léa"_s, u"pink"_s)};
        auto s = openState();
        QTRY_COMPARE(s->orders.size(), 4);
        // Counted after the first load, so only the requests caused by the move are compared.
        const qsizetype loads = map->liveRequests().size();
        QCoro::waitFor(s->moveOrderToDriverAtIndex(orderId, driver, index));
        QStringList sent;
        for (const auto &form : map->assignForms())
            sent << mapPanelForm(form);
        QCOMPARE(sent, forms);
        // Any known order triggers one silent refresh, even when no form went out, as in the
        // unassigned-to-unassigned row; only the unknown order 77 triggers none.
        QCOMPARE(map->liveRequests().size(), loads + (orderId == 77 ? 0 : 1)); // the silent refresh
        QVERIFY(f.notices.isEmpty());
    }

    void assignmentAppliedAtOnce()
    {
        map->orders = {DeliveryMapBackend::order(9, u"N"_s)};
        map->pool = {DeliveryMapBackend::poolDriver(5, u"Léa"_s, u"pink"_s)};
        auto s = openState();
        QTRY_COMPARE(s->orders.size(), 1);
        // Once awaited, the local order already carries the driver's id, name and colour from the
        // pool, and the in-flight set is empty again.
        QCoro::waitFor(s->assignOrderToDriver(9, 5));
        QCOMPARE(s->orders.first().assignedDriverUserId, qint64(5));
        QCOMPARE(s->orders.first().assignedDriverName, u"Léa"_s);
        QCOMPARE(s->orders.first().assignedDriverColor, u"pink"_s);
        QVERIFY(s->assigningOrderIds.isEmpty());

        // Unassigning clears both the driver id and the name on the local order.
        QCoro::waitFor(s->assignOrderToDriver(9, 0));
        QCOMPARE(s->orders.first().assignedDriverUserId, qint64(0));
        QVERIFY(s->orders.first().assignedDriverName.isEmpty());
    }

    void failuresAreShown()
    {
        map->orders = {DeliveryMapBackend::order(9, u"N"_s), DeliveryMapBackend::order(1, u"A"_s, 0, 0, 5, 1)};
        auto s = openState();
        QTRY_COMPARE(s->orders.size(), 2);
        // Every call to the assign endpoint now answers ok false with this message, so both forms
        // of the move fail.
        map->scripted.insert(DeliveryMapBackend::assignEndpoint,
                             FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Livreur occupé.'}")));
        QCoro::waitFor(s->moveOrderToDriverAtIndex(9, 5, 1));
        // The assignment's failure, then the delivery order's (still sent).
        QCOMPARE(f.notices, (QStringList{u"Livreur occupé."_s, u"Livreur occupé."_s}));
        QCOMPARE(map->assignForms().size(), 2);
        // The order that failed to assign keeps driver 0.
        QCOMPARE(s->orders.first().assignedDriverUserId, qint64(0)); // no local change
        QVERIFY(s->assigningOrderIds.isEmpty());
    }

    void recompute_data()
    {
        QTest::addColumn<QList<QJsonObject>>("orders");
        QTest::addColumn<QList<QJsonObject>>("live");
        QTest::addColumn<QString>("form");
        // The driver is at 48.86,2.35. B (48.861,2.352) is nearer than A (48.87,2.35), so the tour
        // starts with 2.
        QTest::newRow("nearest first")
            << QList<QJsonObject>{DeliveryMapBackend::order(1, u"A"_s, 48.87, 2.35, 5, 1),
                                  DeliveryMapBackend::order(2, u"B"_s, 48.861, 2.352, 5, 2)}
            << QList<QJsonObject>{DeliveryMapBackend::live(5, 1, 48.86, 2.35)} << u"driver_user_id=5&order_ids=2,1"_s;
        // With no live position the tour starts from order 1, the first located order. C
        // (48.869,2.351) is nearer to it than B (48.80,2.30). D has no point and comes last,
        // despite its index 0.
        QTest::newRow("no position: the first located first")
            << QList<QJsonObject>{DeliveryMapBackend::order(1, u"A"_s, 48.87, 2.35, 5, 1),
                                  DeliveryMapBackend::order(2, u"B"_s, 48.80, 2.30, 5, 2),
                                  DeliveryMapBackend::order(3, u"C"_s, 48.869, 2.351, 5, 3),
                                  DeliveryMapBackend::order(4, u"D"_s, 0, 0, 5, 0)}
            << QList<QJsonObject>{} << u"driver_user_id=5&order_ids=1,3,2,4"_s;
        // With a single located order the list is not reordered and keeps its sort indexes: C 1, A
        // 2, B 3, giving 3,1,2.
        QTest::newRow("one located order")
            << QList<QJsonObject>{DeliveryMapBackend::order(1, u"A"_s, 0, 0, 5, 2),
                                  DeliveryMapBackend::order(2, u"B"_s, 48.8, 2.3, 5, 3),
                                  DeliveryMapBackend::order(3, u"C"_s, 0, 0, 5, 1)}
            << QList<QJsonObject>{DeliveryMapBackend::live(5, 1, 48.86, 2.35)} << u"driver_user_id=5&order_ids=3,1,2"_s;
    }

    void recompute()
    {
        QFETCH(QList<QJsonObject>, orders);
        QFETCH(QList<QJsonObject>, live);
        QFETCH(QString, form);
        map->orders = orders;
        map->drivers = live;
        auto s = openState();
        QTRY_COMPARE(s->orders.size(), orders.size());
        const qsizetype loads = map->liveRequests().size();
        // Drives the event loop until the recompute and the refreshes around it have finished.
        QCoro::waitFor(s->resetFastestRouteForDriver(5));
        QCOMPARE(map->assignForms().size(), 1);
        QCOMPARE(mapPanelForm(map->assignForms().first()), form);
        QCOMPARE(map->liveRequests().size(), loads + 2); // before and after
        // The driver is taken out of the in-flight set once the recompute ends.
        QVERIFY(s->resettingDriverIds.isEmpty());
        QVERIFY(f.notices.isEmpty());
    }

    void recomputeFailure()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 48.87, 2.35, 5, 1),
                       DeliveryMapBackend::order(2, u"B"_s, 48.861, 2.352, 5, 2)};
        auto s = openState();
        QTRY_COMPARE(s->orders.size(), 2);
        // A 500 reply with a plain text body on the assign endpoint makes the recompute's single
        // form fail.
        map->scripted.insert(DeliveryMapBackend::assignEndpoint, FakeReply::text("panne", 500));
        QCoro::waitFor(s->resetFastestRouteForDriver(5));
        // The failure produces exactly one notice, and the driver leaves the in-flight set anyway.
        QCOMPARE(f.notices.size(), 1);
        QVERIFY(s->resettingDriverIds.isEmpty());
        QCoro::waitFor(s->resetFastestRouteForDriver(0)); // no driver: nothing
        QCOMPARE(map->assignForms().size(), 1);
    }

    void avatarInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        // Leading spaces are skipped and the accented first letter is upper-cased.
        QTest::newRow("lower-case é") << u" éloïse"_s << u"É"_s;
        // A name made only of spaces gives L.
        QTest::newRow("blank") << u"  "_s << u"L"_s;
        QTest::newRow("plain") << u"marc"_s << u"M"_s;
    }

    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(qvtDriverAvatarInitial(name), initial);
        // With an empty third argument the avatar shows the initial, not a photo.
        DeliveryMapDriverAvatar avatar(Qt::red, name, QString(), 34);
        QCOMPARE(avatar.initial(), initial);
        QVERIFY(!avatar.showsPhoto());
    }

    // ---- the panel on screen ----------------------------------------------------------

    void panelSections()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 0, 0, 12, 1), DeliveryMapBackend::order(9, u"N"_s)};
        map->pool = {DeliveryMapBackend::poolDriver(12, QString()), DeliveryMapBackend::poolDriver(4, u"Ali"_s)};
        DeliveryMapTab tab(f.client, nullptr, false);
        quietTab(tab);
        tab.resize(900, 700);
        tab.show();
        tab.state()->start();
        QTRY_VERIFY(section(tab, 12));
        QStringList titles;
        for (QWidget *w : tab.findChildren<QWidget *>(u"deliveryMapSection"_s))
            titles << w->property("sectionTitle").toString();
        QCOMPARE(titles, (QStringList{u"Non assignées"_s, u"Livreur 12"_s, u"Ali"_s})); // by name as received
        QVERIFY(tab.findChild<QLabel *>(u"deliveryMapDropHint"_s)); // Ali has none
        // Only driver sections offer the recompute control; the unassigned section has none.
        QVERIFY(!section(tab, 0)->findChild<QWidget *>(u"deliveryMapRecompute"_s));
        QVERIFY(section(tab, 12)->findChild<QWidget *>(u"deliveryMapRecompute"_s));
        QVERIFY(tab.findChild<QLabel *>(u"deliveryMapSectionCount"_s));
    }

    void dropTargets()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 0, 0, 5, 1), DeliveryMapBackend::order(2, u"B"_s, 0, 0, 5, 2),
                       DeliveryMapBackend::order(9, u"N"_s)};
        map->pool = {DeliveryMapBackend::poolDriver(5, u"Léa"_s)};
        DeliveryMapTab tab(f.client, nullptr, false);
        quietTab(tab);
        tab.resize(900, 700);
        tab.show();
        tab.state()->start();
        QTRY_VERIFY(cardTarget(tab, 9));

        // An order being assigned is taken by no target.
        tab.state()->assigningOrderIds.insert(9);
        // Each of the three targets refuses the enter, so no form is sent while 9 is listed in
        // assigningOrderIds.
        QVERIFY(!mapPanelDrop(section(tab, 5), 9));
        QVERIFY(!mapPanelDrop(cardTarget(tab, 1), 9));
        QVERIFY(!mapPanelDrop(section(tab, 0), 9));
        tab.state()->assigningOrderIds.clear();

        // On the section: last; on a card: at its place.
        QVERIFY(mapPanelDrop(section(tab, 5), 9));
        // Two forms are expected: the assignment to driver 5, then the list with 9 appended after
        // 1 and 2.
        QTRY_COMPARE(map->assignForms().size(), 2);
        QCOMPARE(mapPanelForm(map->assignForms().at(1)), u"driver_user_id=5&order_ids=1,2,9"_s);
        // Waits for the refresh to rebuild the cards, so card 9 sits at index 2 before the next
        // drop.
        QTRY_VERIFY(cardTarget(tab, 9) && cardTarget(tab, 9)->property("cardIndex").toInt() == 2);
        // Dropping on card 1, at index 0, puts 9 in its place and pushes 1 and 2 down. Only the
        // order list is sent, because 9 already belongs to driver 5.
        QVERIFY(mapPanelDrop(cardTarget(tab, 1), 9));
        QTRY_COMPARE(map->assignForms().size(), 3);
        QCOMPARE(mapPanelForm(map->assignForms().at(2)), u"driver_user_id=5&order_ids=9,1,2"_s);
    }

    void dropHighlightsFadeIn()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s, 0, 0, 5, 1), DeliveryMapBackend::order(9, u"N"_s)};
        map->pool = {DeliveryMapBackend::poolDriver(5, u"Léa"_s)};
        DeliveryMapTab tab(f.client, nullptr, false);
        quietTab(tab);
        tab.resize(900, 700);
        tab.show();
        tab.state()->start();
        QTRY_VERIFY(cardTarget(tab, 1));
        QMimeData mime;
        mime.setData(u"application/x-qvt-delivery-order-id"_s, QByteArray::number(9));
        // Sends only the enter, with no drop, so that the highlight can be watched while the drag
        // stays over the target.
        const auto hover = [&mime](QWidget *target) {
            QDragEnterEvent enter(target->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            return enter.isAccepted();
        };
        const auto leave = [](QWidget *target) {
            QDragLeaveEvent event;
            QApplication::sendEvent(target, &event);
        };
        // The highlight property runs from 0 at rest to 1 when fully shown.
        const auto shown = [](QWidget *target) { return target->property("highlight").toReal(); };

        // A card under the drag: its highlight fades in and it lifts by 2 px.
        QWidget *card = cardTarget(tab, 1);
        QVERIFY(hover(card));
        // Just after the enter the value is still below 1, so the highlight is animated and not
        // set at once.
        QVERIFY(shown(card) < 1.0);
        QTRY_COMPARE(shown(card), 1.0);
        // At rest the card's top margin is 2, as checked after the leave. The lift moves those 2
        // px to the bottom margin, giving 0 and 4.
        QCOMPARE(card->layout()->contentsMargins().top(), 0);
        QCOMPARE(card->layout()->contentsMargins().bottom(), 4);
        leave(card);
        QTRY_COMPARE(shown(card), 0.0);
        QCOMPARE(card->layout()->contentsMargins().top(), 2);

        // The section outside its cards: its body takes the highlight colour.
        QWidget *sectionTarget = section(tab, 5);
        QWidget *body = sectionTarget->findChild<QWidget *>(u"deliveryMapSectionBody"_s);
        QVERIFY(hover(sectionTarget));
        QVERIFY(shown(sectionTarget) < 1.0);
        QTRY_COMPARE(shown(sectionTarget), 1.0);
        QVERIFY(body->autoFillBackground());
        // The body takes the shared highlight colour as its window colour only while it fills its
        // background.
        QCOMPARE(body->palette().color(QPalette::Window), DeliveryMapTabState::highlightColor());
        leave(sectionTarget);
        QTRY_VERIFY(!body->autoFillBackground());
    }

    void longPressStartsTheDrag()
    {
        map->orders = {DeliveryMapBackend::order(1, u"A"_s), DeliveryMapBackend::order(2, u"B"_s)};
        DeliveryMapTab tab(f.client, nullptr, false);
        quietTab(tab);
        // A 30 ms delay keeps the long press short enough for QTRY_COMPARE's default timeout.
        tab.longPressDelay = 30ms;
        QList<qint64> dragged;
        // The starter is replaced to record the pressed order's id instead of starting a drag.
        tab.dragStarter = [&dragged](qint64 id, QWidget *, QPoint) { dragged.append(id); };
        tab.resize(900, 700);
        tab.show();
        tab.state()->start();
        QTRY_COMPARE(tab.findChildren<QWidget *>(u"deliveryMapOrderChip"_s).size(), 2);
        const auto chips = tab.findChildren<QWidget *>(u"deliveryMapOrderChip"_s);
        // A short press is no drag; the long press after it is.
        QTest::mousePress(chips.at(0), Qt::LeftButton);
        QTest::mouseRelease(chips.at(0), Qt::LeftButton);
        QTest::mousePress(chips.at(1), Qt::LeftButton);
        QTRY_COMPARE(dragged, QList<qint64>{chips.at(1)->property("orderId").toLongLong()});
        QTest::mouseRelease(chips.at(1), Qt::LeftButton);
        // Releasing after the drag has started adds no second start.
        QCOMPARE(dragged.size(), 1);
    }
};

// Generates the main() that creates the application and runs every private slot of the test
// object.
QTEST_MAIN(TestDeliveryMapPanel)
#include "tst_delivery_map_panel.moc"
