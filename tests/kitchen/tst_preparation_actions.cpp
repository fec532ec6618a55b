// The kitchen card's actions against the fake backend: status and zone
// completion, priority, prepared lines, printing, acceptance and delays, the
// platform cancellation, and the device zone carried by the feed.

#include "client/mobile_api_client_zones.h"
#include "client/reply_document.h"
#include "kitchen/kitchen_feed.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

// Drives the kitchen preparation state's actions against the fake backend in KitchenFixture f,
// which init rebuilds with three feed orders and cleanup tears down before the next test. Each
// test calls an action and awaits its task, or starts it and checks the synchronous part first. It
// then reads what the fake last received for an endpoint, how often an endpoint was hit, the
// notices shown and the orders reported as updated. feedOrder rebuilds an Order from the fake's
// stored JSON, so actions get the same order the feed carries. The last two tests skip the state
// and check the stored device zone and the two feed readers directly.
class TestPreparationActions : public QObject
{
    Q_OBJECT

    KitchenFixture f;

    // Looks the id up in the fake's order list and decodes the match with Order::fromApiJson; when
    // no entry matches it returns a default-constructed Order, so a wrong id surfaces in a later
    // comparison.
    Order feedOrder(qint64 id) const
    {
        // std::as_const keeps the range-for from detaching the shared Qt container.
        for (const QJsonObject &o : std::as_const(f.kitchen->orders)) {
            // toInteger reads a JSON string id as 0, so only numeric ids can match here.
            if (o.value(u"id"_s).toInteger() == id)
                return Order::fromApiJson(o);
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        // Orders 2 and 3 carry a platform type, which the acceptance and platform-cancellation
        // tests below depend on; order 1 uses the fake's defaults.
        f.kitchen->orders = {KitchenBackend::order(1), KitchenBackend::order(2, u"uber"_s, 8),
                             KitchenBackend::order(3, u"deliveroo"_s, 8)};
    }
    void cleanup() { f.tearDown(); }

    // Marking order 1 with status 4 from a zoned state sends the zone id, records a zone
    // completion and does not refetch /order.php. The same call from a zoneless state omits the
    // zone field, refetches the order once and reports it updated with status 4, in both the
    // updated list and the cached details.
    void doneWithAndWithoutZone()
    {
        // The argument given to f.state is the preparation zone; 0 gives a state without a zone.
        auto zoned = f.state(3);
        QVERIFY(await(zoned->setStatus(feedOrder(1), 4)).ok());
        const QJsonObject body = f.kitchen->lastBody(u"/order_status.php"_s);
        QCOMPARE(body.value(u"preparation_zone_id"_s).toInteger(), 3);
        QCOMPARE(body.value(u"status"_s).toInteger(), 4);
        // Order 1 is the only zone completion recorded.
        QCOMPARE(f.zoneCompleted, QList<qint64>{1});
        QCOMPARE(f.count(u"/order.php"_s), 0);
        // The busy mark must be gone once the task ends, since a status-busy order's lines are not
        // tappable (see the rules tests).
        QVERIFY(zoned->statusBusyIds.isEmpty());

        auto plain = f.state(0);
        QVERIFY(await(plain->setStatus(feedOrder(1), 4)).ok());
        QVERIFY(!f.kitchen->lastBody(u"/order_status.php"_s).contains(u"preparation_zone_id"_s));
        QCOMPARE(f.count(u"/order.php"_s), 1);
        // Still one entry: the zoneless completion adds nothing to zoneCompleted.
        QCOMPARE(f.zoneCompleted.size(), 1);
        QCOMPARE(f.updated.last().status, 4);
        QCOMPARE(plain->detailsById.value(1).status, 4);
    }

    // Only a JSON boolean true asks for a print; the number 1 and the string "true" give no print.
    void printOnPreparation_data()
    {
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<int>("prints");
        QTest::newRow("true") << QJsonValue(true) << 1;
        QTest::newRow("1") << QJsonValue(1) << 0;
        QTest::newRow("text") << QJsonValue(u"true"_s) << 0;
    }
    void printOnPreparation()
    {
        QFETCH(QJsonValue, flag);
        QFETCH(int, prints);
        // The fake returns this flag alongside the status change reply.
        f.kitchen->statusExtra.insert(u"print_on_preparation"_s, flag);
        // Called on the client directly with order 1 and status 2; the returned task gives the
        // updated order.
        const auto order = await(updateOrderStatus(*f.client, 1, 2, {}));
        QVERIFY(order.ok());
        QCOMPARE(order.value->id, 1);
        // The print request can go out after the returned task has ended, so the positive case
        // waits for it with QTRY.
        if (prints)
            QTRY_COMPARE(f.count(u"/order_print.php"_s), prints);
        // Anything started would have reached the fake by now.
        QCOMPARE(f.count(u"/order_print.php"_s), prints);
        if (prints)
            QCOMPARE(f.kitchen->lastBody(u"/order_print.php"_s).value(u"context"_s).toString(), u"preparation"_s);
    }

    // A 409 whose status is uber_order_inactive shows no notice, while a 400 with a message shows
    // that message. In both cases the task still ends ok, the busy mark clears and no order is
    // reported updated.
    void statusFailures()
    {
        auto state = f.state();
        f.kitchen->scripted.insert(u"/order_status.php"_s,
                                   FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"status"_s, u"uber_order_inactive"_s},
                                                               {u"message"_s, u"Commande inactive."_s}},
                                                   409));
        // Refusals come back as notices, not as a failed task, so ok() holds here as well.
        QVERIFY(await(state->setStatus(feedOrder(1), 9)).ok());
        QVERIFY(f.notices.isEmpty());
        f.kitchen->scripted.insert(u"/order_status.php"_s,
                                   FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé."_s}}, 400));
        QVERIFY(await(state->setStatus(feedOrder(1), 9)).ok());
        QCOMPARE(f.notices, QStringList{u"Refusé."_s});
        QVERIFY(state->statusBusyIds.isEmpty());
        QVERIFY(f.updated.isEmpty());
    }

    // A priority toggle writes the cached details first, so start() must have filled detailsById
    // for order 1. After the 500 reply the value goes back from 1 to 0 and one notice is shown.
    void priorityOptimisticThenRestored()
    {
        auto state = f.state();
        state->start();
        QTRY_VERIFY(state->detailsById.contains(1));
        f.kitchen->scripted.insert(u"/order_prepare_priority.php"_s, FakeReply::empty(500));
        // The task is kept, not awaited, so the optimistic write can be checked before the request
        // completes.
        QCoro::Task<> running = state->togglePriority(feedOrder(1));
        QCOMPARE(state->detailsById.value(1).prepare_priority, 1); // at once
        QVERIFY(state->buildPrepCard(feedOrder(1)).priority);
        // waitFor runs the event loop until the settled task has finished.
        QVERIFY(QCoro::waitFor(settle(std::move(running))).ok());
        // The request carried the toggled value 1, even though the server refused it.
        QCOMPARE(f.kitchen->lastBody(u"/order_prepare_priority.php"_s).value(u"priority"_s).toInteger(), 1);
        QCOMPARE(state->detailsById.value(1).prepare_priority, 0);
        QCOMPARE(f.notices.size(), 1);

        // With no scripted reply the fake's default success applies, so this toggle sticks and is
        // reported through updated.
        f.kitchen->scripted.clear();
        QVERIFY(await(state->togglePriority(feedOrder(1))).ok());
        QCOMPARE(state->detailsById.value(1).prepare_priority, 1);
        QCOMPARE(f.updated.last().prepare_priority, 1);
    }

    void preparedLines()
    {
        auto state = f.state();
        Order order = feedOrder(1);
        QVERIFY(await(state->togglePreparedItem(order, order.items.at(0))).ok());
        QJsonObject body = f.kitchen->lastBody(u"/order_item_prepare.php"_s);
        QCOMPARE(body.value(u"prepared"_s).toInteger(), 1);
        QCOMPARE(body.value(u"product_id"_s).toInteger(), 11);
        // The next toggle starts from the copy the state reported, where the line is already
        // prepared.
        order = f.updated.last();
        QVERIFY(order.items.at(0).isPrepared);
        QVERIFY(await(state->togglePreparedItem(order, order.items.at(0))).ok());
        QCOMPARE(f.kitchen->lastBody(u"/order_item_prepare.php"_s).value(u"prepared"_s).toInteger(), 0);
        QVERIFY(state->itemBusyKeys.isEmpty());
    }

    void printContexts_data()
    {
        // Zone 0 stands for a state without a zone.
        QTest::addColumn<qint64>("zone");
        QTest::newRow("no zone") << qint64(0);
        QTest::newRow("zone 2") << qint64(2);
    }
    // Printing always uses the "preparation" context. The zone id is present only for a non-zero
    // zone. Success shows "Ticket imprimé", clears the print busy mark and reports no order
    // updated.
    void printContexts()
    {
        QFETCH(qint64, zone);
        auto state = f.state(zone);
        QVERIFY(await(state->printOrder(feedOrder(1))).ok());
        // The zone context goes out as the kitchen context with the zone's id.
        const QJsonObject body = f.kitchen->lastBody(u"/order_print.php"_s);
        QCOMPARE(body.value(u"context"_s).toString(), u"preparation"_s);
        // toInteger(-1) makes a missing key read -1: the zone 0 row expects -1, meaning the field
        // is absent, and the zone 2 row expects 2.
        QCOMPARE(body.value(u"preparation_zone_id"_s).toInteger(-1), zone ? zone : -1);
        QCOMPARE(f.notices, QStringList{u"Ticket imprimé"_s});
        QVERIFY(state->printBusyIds.isEmpty());
        QVERIFY(f.updated.isEmpty());
    }

    // Clearing a cancelled order goes through the status endpoint with preparation_only 1 and
    // status_preparation 2. The updated order carries status_preparation 2.
    void clearCancelled()
    {
        auto state = f.state();
        QVERIFY(await(state->clearCanceledOrderFromPreparation(feedOrder(1))).ok());
        const QJsonObject body = f.kitchen->lastBody(u"/order_status.php"_s);
        QCOMPARE(body.value(u"preparation_only"_s).toInteger(), 1);
        QCOMPARE(body.value(u"status_preparation"_s).toInteger(), 2);
        QCOMPARE(f.updated.last().status_preparation, 2);
    }

    // An Uber order (2) sends its delay before acceptance and a Deliveroo order (3) sends none.
    // When the delay is refused, its message is shown and acceptance still goes out.
    void acceptance_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("delayFails");
        QTest::addColumn<int>("delays");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("uber eats") << qint64(2) << false << 1 << QStringList{};
        QTest::newRow("deliveroo") << qint64(3) << false << 0 << QStringList{};
        QTest::newRow("delay refused") << qint64(2) << true << 1 << QStringList{u"Trop tard."_s};
    }
    void acceptance()
    {
        QFETCH(qint64, id);
        QFETCH(bool, delayFails);
        QFETCH(int, delays);
        QFETCH(QStringList, notices);
        if (delayFails)
            f.kitchen->scripted.insert(u"/order_delay.php"_s,
                                       FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Trop tard."_s}}, 400));
        auto state = f.state();
        const Order order = feedOrder(id);
        // A preset of 15 minutes plus the 5 from changeDelay gives the 20 that is expected and
        // then sent as delay_minutes.
        state->delayMinutesByOrder.insert(id, 15);
        state->changeDelay(order, 5);
        QCOMPARE(state->delayMinutes(order), 20);
        QVERIFY(await(state->acceptOrder(order)).ok());
        QCOMPARE(f.count(u"/order_delay.php"_s), delays);
        if (delays)
            QCOMPARE(f.kitchen->lastBody(u"/order_delay.php"_s).value(u"delay_minutes"_s).toInteger(), 20);
        // Status 2 is sent in every row, including the one where the delay was refused.
        QCOMPARE(f.kitchen->lastBody(u"/order_status.php"_s).value(u"status"_s).toInteger(), 2);
        QCOMPARE(f.notices, notices);
    }

    // The card's delay stays between 0 and 30 minutes. Starting at 12, three steps of +5 give 27
    // and a fourth is capped at 30; starting at 3, a step of -5 stops at 0. delayOrder sends its
    // own value and leaves the card's stored minutes alone.
    void delayBoundsAndFeedback()
    {
        auto state = f.state();
        const Order order = feedOrder(2);
        state->delayMinutesByOrder.insert(2, 12);
        for (int i = 0; i < 3; ++i)
            state->changeDelay(order, 5);
        QCOMPARE(state->delayMinutes(order), 27);
        state->changeDelay(order, 5);
        QCOMPARE(state->delayMinutes(order), 30);
        state->delayMinutesByOrder.insert(2, 3);
        state->changeDelay(order, -5);
        QCOMPARE(state->delayMinutes(order), 0);
        QVERIFY(await(state->delayOrder(order, 10)).ok());
        QCOMPARE(f.notices, QStringList{u"Retard de 10 min enregistré."_s});
        QCOMPARE(state->delayMinutes(order), 0); // the dialog's value is not the card's
    }

    // A successful platform cancellation yields true, passes the reason through and reports the
    // order with status 7. A 500 reply still ends the task ok, with the value false.
    void platformCancellation()
    {
        auto state = f.state();
        const auto ok = await(state->cancelOnPlatform(feedOrder(2), u"KITCHEN_CLOSED"_s));
        QVERIFY(ok.ok() && *ok.value);
        QCOMPARE(f.kitchen->lastBody(u"/order_uber_cancel.php"_s).value(u"reason"_s).toString(), u"KITCHEN_CLOSED"_s);
        QCOMPARE(f.updated.last().status, 7);
        f.kitchen->scripted.insert(u"/order_uber_cancel.php"_s, FakeReply::empty(500));
        const auto failed = await(state->cancelOnPlatform(feedOrder(2), u"OTHER"_s));
        QVERIFY(failed.ok() && !*failed.value);
    }

    // With an hour-long tick only start's first sync runs during the test. It fetches /order.php
    // once for each of the three feed orders and seeds a delay for each. Feeding a config without
    // order 1 drops its cached details and its delay, and dispose stops the ticker.
    void syncFetchesDetailsOneByOne()
    {
        auto state = f.state();
        state->tickPeriod = std::chrono::hours(1);
        state->start();
        QVERIFY(state->tickerRunning());
        QTRY_COMPARE(f.count(u"/order.php"_s), 3);
        QCOMPARE(state->delayMinutesByOrder.size(), 3);
        // An order that leaves the visible set loses its copy and its delay.
        PreparationTabConfig next = f.config();
        // The first config order is order 1, as the checks below show.
        next.orders.removeAt(0);
        state->setConfig(next);
        QVERIFY(!state->detailsById.contains(1));
        QVERIFY(!state->delayMinutesByOrder.contains(1));
        state->dispose();
        QVERIFY(!state->tickerRunning());
    }

    // assignDevicePreparationZone stores zone 4 in the shared preferences. The next feed fetch
    // then sends it as preparation_zone_id in the /prepare.php query, and the result carries zone
    // 4.
    void deviceZoneReachesTheFeed()
    {
        QVERIFY(await(assignDevicePreparationZone(*f.client, 4)).ok());
        QCOMPARE(QVTPreferencesStore::shared().integer(u"qvt_preparation_zone_42"_s), std::optional<qint64>(4));
        const auto result = await(fetchPreparationOrders(*f.client));
        QVERIFY(result.ok());
        QCOMPARE(result.value->preparationZoneId, 4);
        QCOMPARE(f.server->requestsTo(FakeBackend::api(u"/prepare.php"_s)).last().queryValue(u"preparation_zone_id"_s), u"4"_s);
    }

    // The feed read straight from the reply's bytes gives what the decoded
    // reader gives: orders, zone, line ids and changes.
    void feedFromBytesMatchesTheDecodedReader()
    {
        // The feed mixes shapes on purpose: numeric strings for ids, remaining_ms and the zone, a
        // line-id list with a number, a numeric string and 0, a non-array change list, a bare
        // string where an order should be, and padded or null option labels.
        const QByteArray feed = R"({"orders":[
            {"id":7,"reference":"C-7","items":[{"id":70,"name":"Burger"}],"preparation_line_ids":[70,"71",0],
             "preparation_changes":[{"id":3,"action":"remove","remaining_ms":"9000","product_id":70,
                                     "item":{"name":"Burger","quantity":2,"options":[{"label":" BBQ "},{"label":null}]}}]},
            {"id":"8","preparation_changes":"none","preparation_line_ids":[]},
            "x"],
            "preparation_zone_id":"2","dbt_service":"05:00:00","stats":{"sales":{"value":1}}})";
        const auto document = QVTReplyDocument::parse(feed);
        QVERIFY(document);
        // A fixed instant lets both readers turn remaining_ms into the same expiry times.
        const QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
        const QVTOrdersResult bytes = qvtPreparationOrdersFromDocument(*document, now);
        const QVTOrdersResult decoded = qvtPreparationOrdersFromApiJson(QJsonDocument::fromJson(feed).object(), now);
        QCOMPARE(bytes.orders, decoded.orders);
        QCOMPARE(bytes.preparationZoneId, 2);
        QCOMPARE(bytes.preparationZoneId, decoded.preparationZoneId);
        QCOMPARE(bytes.preparationLineIds, decoded.preparationLineIds);
        QCOMPARE(bytes.preparationChanges, decoded.preparationChanges);
        // Order 7 keeps exactly its one change.
        QCOMPARE(bytes.preparationChanges.value(7).size(), 1);
        QCOMPARE(bytes.dbtService, u"05:00:00"_s);
        // This stats object does not count as available.
        QVERIFY(!bytes.stats.available);
    }
};

QTEST_MAIN(TestPreparationActions)
#include "tst_preparation_actions.moc"
