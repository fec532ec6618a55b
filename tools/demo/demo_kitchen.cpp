// The demo kitchen: the orders in preparation with the lines of each zone
// (zone 1 "Cuisine chaude", 2 "Froid", 3 "Bar": a line's zone follows its
// line id), recent line changes, an Uber Eats order waiting for acceptance,
// a Deliveroo order, a cancelled one, and the kitchen's order actions. Every
// 40 s a line is added to an order in preparation and shows as a change.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

struct DemoKitchenChange
{
    // Taken from DemoKitchen::nextChangeId, so ids grow by one per change and do not repeat within
    // one kitchen.
    qint64 id = 0;
    // Compared with the order's "id" field to attach the change to that order in prepare.php.
    qint64 orderId = 0;
    bool removed = false;
    QDateTime visibleUntil;
    // A line built by kitchenLine; its product_id is copied to the top level of the change in the
    // reply.
    QJsonObject item;
};

// Shared through a shared_ptr by the prepare.php handler and the timer. Changes are only appended
// here; the handler filters out expired ones each time it reads them.
struct DemoKitchen
{
    QList<DemoKitchenChange> changes;
    qint64 nextChangeId = 1;
    // Starts above the seeded line ids 1 to 5, so added lines never match a seeded line's
    // product_id in order_item_prepare.php.
    qint64 nextLineId = 500;
};

// Formats a local time as year-month-day hours:minutes:seconds on a 24-hour clock, the form every
// timestamp field of these orders uses.
QString kitchenSql(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// product_id serves as the line id and, through kitchenLineInZone, as the zone key. The note key
// is left out entirely when the note is empty.
QJsonObject kitchenLine(qint64 id, const QString &name, qint64 quantity, double price, const QString &note = {})
{
    QJsonObject line{{QStringLiteral("product_id"), id},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("quantity"), quantity},
                     {QStringLiteral("unit_price"), price}};
    if (!note.isEmpty())
        line.insert(QStringLiteral("note"), note);
    return line;
}

// created_at is minutesAgo minutes before now, e.g. 6 gives 360 s back. Every order starts with
// status_preparation 1, the only value prepare.php lists.
QJsonObject kitchenOrder(qint64 id, const QString &customer, const QString &mode, const QString &type, int status,
                         int minutesAgo, const QJsonArray &items)
{
    QJsonObject order{{QStringLiteral("id"), id},
                      {QStringLiteral("uuid"), QStringLiteral("demo-order-%1").arg(id)},
                      {QStringLiteral("reference"), QStringLiteral("C%1").arg(id)},
                      {QStringLiteral("customer"), customer},
                      {QStringLiteral("mode"), mode},
                      {QStringLiteral("type"), type},
                      {QStringLiteral("status_code"), status},
                      {QStringLiteral("status_preparation"), 1},
                      {QStringLiteral("created_at"), kitchenSql(QDateTime::currentDateTime().addSecs(-60 * minutesAgo))},
                      {QStringLiteral("items"), items},
                      {QStringLiteral("demo_kitchen"), true}};
    // Only mode "del" gets a delivery address here. It is set before demoCompleteOrder so that
    // call sees the finished order.
    if (mode == QStringLiteral("del"))
        demoSetDeliveryAddress(order, demoDeliveryAddressOf(id));
    demoCompleteOrder(order);
    return order;
}

// The orders are built, adjusted, and then prepended in reverse. The list therefore starts with
// the platform order 1101 and ends the seeded block with 1106, ahead of any orders already
// present.
void kitchenSeed(QList<QJsonObject> &orders, DemoKitchen &kitchen)
{
    QJsonObject uber = kitchenOrder(1101, QStringLiteral("Julien D."), QStringLiteral("dbu"), QStringLiteral("uber"), 8, 1,
                                    {kitchenLine(1, QStringLiteral("Burger maison"), 1, 12.5),
                                     kitchenLine(2, QStringLiteral("Salade verte"), 1, 4.5),
                                     kitchenLine(3, QStringLiteral("Limonade"), 2, 3.0)});
    uber.insert(QStringLiteral("platform_client"), QStringLiteral("Julien D."));
    // Twelve minutes ahead of seeding; order_delay.php later replaces it with now plus the
    // requested delay.
    uber.insert(QStringLiteral("platform_ready_at"), kitchenSql(QDateTime::currentDateTime().addSecs(12 * 60)));
    uber.insert(QStringLiteral("phone"), QStringLiteral("+33 1 23 45 67 89"));
    uber.insert(QStringLiteral("pin_code"), QStringLiteral("123 456"));
    uber.insert(QStringLiteral("delivery_phone"), QStringLiteral("+33 6 11 22 33 44"));
    uber.insert(QStringLiteral("delivery_pin_code"), QStringLiteral("987"));
    uber.insert(QStringLiteral("support_phone"), QStringLiteral("+33 8 00 00 00 00"));
    uber.insert(QStringLiteral("note"), QStringLiteral("Couverts svp"));
    QJsonObject deliveroo = kitchenOrder(1102, QStringLiteral("Nina P."), QStringLiteral("dbd"), QStringLiteral("deliveroo"),
                                         2, 6,
                                         {kitchenLine(1, QStringLiteral("Pizza margherita"), 2, 10.9, QStringLiteral("Bien cuite")),
                                          kitchenLine(2, QStringLiteral("Tiramisu"), 1, 5.5)});
    deliveroo.insert(QStringLiteral("phone"), QStringLiteral("+33 6 98 76 54 32"));
    deliveroo.insert(QStringLiteral("pin_code"), QStringLiteral("#4521"));
    deliveroo.insert(QStringLiteral("customer_order_count"), 4);
    QJsonObject counter = kitchenOrder(1103, QStringLiteral("Table 9"), QStringLiteral("sp"), QStringLiteral("caisse"), 2, 9,
                                       {kitchenLine(1, QStringLiteral("Entrecôte"), 1, 19.0),
                                        kitchenLine(2, QStringLiteral("Carpaccio"), 2, 11.0),
                                        kitchenLine(3, QStringLiteral("Vin rouge"), 2, 5.0),
                                        kitchenLine(4, QStringLiteral("Frites"), 2, 3.5)});
    QJsonObject cancelled = kitchenOrder(1104, QStringLiteral("Marc L."), QStringLiteral("ae"), QStringLiteral("web"), 3, 4,
                                         {kitchenLine(1, QStringLiteral("Wrap poulet"), 1, 8.5)});
    // Own deliveries: one on the road for 5 minutes (with a tracking link),
    // one ready to leave.
    QJsonObject road = kitchenOrder(1105, QStringLiteral("Claire B."), QStringLiteral("del"), QStringLiteral("web"), 6,
                                    25, {kitchenLine(1, QStringLiteral("Burger maison"), 2, 12.5),
                                         kitchenLine(2, QStringLiteral("Frites"), 1, 3.5, QStringLiteral("Sans sel"))});
    // status_preparation 2 keeps this order out of prepare.php, which skips everything but 1.
    road.insert(QStringLiteral("status_preparation"), 2);
    road.insert(QStringLiteral("delivery_started_at"), kitchenSql(QDateTime::currentDateTime().addSecs(-5 * 60)));
    road.insert(QStringLiteral("phone"), QStringLiteral("06 12 34 56 78"));
    demoSetDeliveryAddress(road, demoDeliveryAddressOf(1105));
    road.insert(QStringLiteral("pin_code"), QStringLiteral("B 12#"));
    road.insert(QStringLiteral("delivery_instructions"), QStringLiteral("2e étage, porte gauche"));
    road.insert(QStringLiteral("url_tracking"), QStringLiteral("https://quorvante.fr/suivi/demo-1105"));
    QJsonObject ready = kitchenOrder(1106, QStringLiteral("Hugo M."), QStringLiteral("del"), QStringLiteral("caisse"), 4, 14,
                                     {kitchenLine(1, QStringLiteral("Pizza margherita"), 1, 10.9)});
    ready.insert(QStringLiteral("status_preparation"), 2);
    ready.insert(QStringLiteral("phone"), QStringLiteral("+33 6 55 44 33 22"));
    demoSetDeliveryAddress(ready, demoDeliveryAddressOf(1106));
    ready.insert(QStringLiteral("note"), QStringLiteral("Sonner à l'interphone"));
    // The platforms pay their orders; the cancelled web order was paid
    // online and refunded; the counter orders pay at the end.
    demoPayInFull(deliveroo, 11021);
    demoPayInFull(road, 11051);
    demoPayInFull(cancelled, 11041);
    // The refund line carries the order's full amount. demoCompleteOrder runs again after
    // payment_lines is replaced so it works from the new lines.
    QJsonArray refunded = cancelled.value(QStringLiteral("payment_lines")).toArray();
    refunded.append(QJsonObject{{QStringLiteral("id"), 11042},
                                {QStringLiteral("label"), QStringLiteral("Remboursement Paiement en ligne")},
                                {QStringLiteral("amount"), cancelled.value(QStringLiteral("amount"))},
                                {QStringLiteral("is_refund"), true}});
    cancelled.insert(QStringLiteral("payment_lines"), refunded);
    demoCompleteOrder(cancelled);
    // Prepending in reverse puts uber first and ready sixth.
    orders.prepend(ready);
    orders.prepend(road);
    orders.prepend(cancelled);
    orders.prepend(counter);
    orders.prepend(deliveroo);
    orders.prepend(uber);
    // A line added to the counter order and one removed from it, both recent.
    const QDateTime now = QDateTime::currentDateTime();
    // visibleUntil is 90 s ahead. With the one-minute grace in prepare.php, both seeded changes
    // stay listed for about 150 s after registration.
    kitchen.changes.append({kitchen.nextChangeId++, 1103, false, now.addSecs(90),
                            kitchenLine(4, QStringLiteral("Frites"), 2, 3.5)});
    kitchen.changes.append({kitchen.nextChangeId++, 1103, true, now.addSecs(90),
                            kitchenLine(5, QStringLiteral("Sauce poivre"), 1, 1.5)});
}

bool kitchenLineInZone(qint64 lineId, qint64 zone)
{
    return zone <= 0 || ((lineId - 1) % 3) + 1 == zone;
}

// Returns the first order with that id, or nullptr. The pointer points into the list and is valid
// only while the list is not resized.
QJsonObject *kitchenFind(QList<QJsonObject> &orders, qint64 id)
{
    for (QJsonObject &o : orders) {
        if (o.value(QStringLiteral("id")).toInteger() == id)
            return &o;
    }
    return nullptr;
}

// Extra keys are inserted after "ok" and "order", so a key of the same name in extra replaces
// them.
FakeReply kitchenOrderReply(const QJsonObject &order, const QJsonObject &extra = {})
{
    QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("order"), order}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    return FakeReply::json(reply);
}

} // namespace

// Does nothing when the state has no orderList. The handlers keep a raw pointer to state, so state
// must outlive the server's handlers and timer.
void demoRegisterKitchen(FakeBackend &server, DemoState &state)
{
    if (!state.orderList)
        return;
    // Owned jointly by the GET handler and the timer, so the change list lives as long as either
    // of them.
    auto kitchen = std::make_shared<DemoKitchen>();
    kitchenSeed(state.orderList(), *kitchen);
    DemoState *st = &state;

    server.on("GET", FakeBackend::api(QStringLiteral("/prepare.php")), [kitchen, st](const FakeRequest &request) {
        if (!authorised(request, *st))
            return refusal(QStringLiteral("Session expirée."), 401);
        // A missing or non-numeric zone reads as 0. The order is then shown with all its lines,
        // and done_zones is ignored.
        const qint64 zone = request.queryValue(QStringLiteral("preparation_zone_id")).toLongLong();
        const QDateTime now = QDateTime::currentDateTime();
        QJsonArray orders;
        // Each order is iterated by copy, so preparation_line_ids and preparation_changes go only
        // into the reply, never into the stored order.
        for (QJsonObject o : st->orderList()) {
            if (o.value(QStringLiteral("status_preparation")).toInt() != 1)
                continue;
            const qint64 id = o.value(QStringLiteral("id")).toInteger();
            // A zone recorded in done_zones by order_status.php, with status 4 and that zone,
            // hides the order from that zone's screen only.
            if (zone > 0 && o.value(QStringLiteral("done_zones")).toArray().contains(zone))
                continue;
            QJsonArray lineIds;
            for (const QJsonValue &v : o.value(QStringLiteral("items")).toArray()) {
                const qint64 line = v.toObject().value(QStringLiteral("product_id")).toInteger();
                if (kitchenLineInZone(line, zone))
                    lineIds.append(line);
            }
            QJsonArray changes;
            for (const DemoKitchenChange &c : std::as_const(kitchen->changes)) {
                if (c.orderId != id)
                    continue;
                // remaining is negative once visibleUntil has passed. A change is still sent until
                // it reaches -60000, e.g. a seeded change goes from about 90000 down to -59999.
                const qint64 remaining = now.msecsTo(c.visibleUntil);
                if (remaining <= -60000)
                    continue;
                changes.append(QJsonObject{{QStringLiteral("id"), c.id},
                                           {QStringLiteral("action"), c.removed ? QStringLiteral("remove") : QStringLiteral("add")},
                                           {QStringLiteral("remaining_ms"), remaining},
                                           {QStringLiteral("product_id"), c.item.value(QStringLiteral("product_id"))},
                                           {QStringLiteral("item"), c.item}});
            }
            o.insert(QStringLiteral("preparation_line_ids"), lineIds);
            o.insert(QStringLiteral("preparation_changes"), changes);
            orders.append(o);
        }
        // The preparation durations fall back to 400 and 500 s when the business settings lack
        // those keys or they are not numbers.
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("orders"), orders},
                                           {QStringLiteral("preparation_zone_id"), zone},
                                           {QStringLiteral("dbt_service"), QStringLiteral("04:00:00")},
                                           {QStringLiteral("prep_normal_seconds"),
                                            demoBusinessSettings(*st).value(QStringLiteral("duree_preparation_normal")).toInt(400)},
                                           {QStringLiteral("prep_late_seconds"),
                                            demoBusinessSettings(*st).value(QStringLiteral("duree_preparation_retard")).toInt(500)}});
    });

    // The order actions: each changes the order, answers it and pushes the change.
    const auto action = [&server, st](const QString &endpoint,
                                      std::function<QJsonObject(QJsonObject &, const QJsonObject &)> apply) {
        // Every action needs an authorised session and an existing order_id. apply mutates the
        // stored order in place, and its returned object becomes the extra reply keys.
        server.on("POST", FakeBackend::api(endpoint), [st, apply](const FakeRequest &request) {
            if (!authorised(request, *st))
                return refusal(QStringLiteral("Session expirée."), 401);
            const QJsonObject body = request.json().toObject();
            QJsonObject *order = kitchenFind(st->orderList(), body.value(QStringLiteral("order_id")).toInteger());
            if (!order)
                return refusal(QStringLiteral("Commande introuvable."), 404);
            const QJsonObject extra = apply(*order, body);
            // A copy is taken so the reply holds the order as it was right after apply.
            const QJsonObject answered = *order;
            if (st->ordersChanged)
                QTimer::singleShot(0, [st] { st->ordersChanged(QStringLiteral("order_status")); });
            return kitchenOrderReply(answered, extra);
        });
    };
    action(QStringLiteral("/order_status.php"), [](QJsonObject &o, const QJsonObject &body) {
        // preparation_only 1 takes the order off the kitchen screens and ignores status entirely.
        if (body.value(QStringLiteral("preparation_only")).toInt() == 1) {
            o.insert(QStringLiteral("status_preparation"), 2);
            return QJsonObject{};
        }
        const int status = body.value(QStringLiteral("status")).toInt();
        const qint64 zone = body.value(QStringLiteral("preparation_zone_id")).toInteger();
        // Status 4 with a zone marks only that zone done. The order's status and its other zones
        // are left as they were.
        if (status == 4 && zone > 0) {
            QJsonArray done = o.value(QStringLiteral("done_zones")).toArray();
            done.append(zone);
            o.insert(QStringLiteral("done_zones"), done);
            return QJsonObject{};
        }
        // inKitchen is read before demoSetStatus, which may change status_preparation, so it
        // reflects the state before the action.
        const bool inKitchen = o.value(QStringLiteral("status_preparation")).toInt() == 1 && status != 4;
        demoSetStatus(o, status);
        if (inKitchen && demoPreparationStatus(status) == 0)
            o.insert(QStringLiteral("status_preparation"), 1); // a cancelled order stays on the screen
        // Status 6 stamps the current time as the start of delivery, replacing any earlier value.
        if (status == 6)
            o.insert(QStringLiteral("delivery_started_at"), kitchenSql(QDateTime::currentDateTime()));
        // Accepting a platform order prints its kitchen ticket.
        return QJsonObject{{QStringLiteral("print_on_preparation"), status == 2}};
    });
    action(QStringLiteral("/order_prepare_priority.php"), [](QJsonObject &o, const QJsonObject &body) {
        o.insert(QStringLiteral("prepare_priority"), body.value(QStringLiteral("priority")).toInt());
        return QJsonObject{};
    });
    // Every line whose product_id matches is updated. is_prepared becomes true only when
    // "prepared" is 1, and false for any other or missing value.
    action(QStringLiteral("/order_item_prepare.php"), [](QJsonObject &o, const QJsonObject &body) {
        QJsonArray items = o.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            if (line.value(QStringLiteral("product_id")).toInteger() == body.value(QStringLiteral("product_id")).toInteger()) {
                line.insert(QStringLiteral("is_prepared"), body.value(QStringLiteral("prepared")).toInt() == 1);
                items.replace(i, line);
            }
        }
        o.insert(QStringLiteral("items"), items);
        return QJsonObject{};
    });
    // The delay counts from now, not from the previous ready time. A missing delay_minutes gives 0
    // and sets the ready time to now.
    action(QStringLiteral("/order_delay.php"), [](QJsonObject &o, const QJsonObject &body) {
        const int minutes = body.value(QStringLiteral("delay_minutes")).toInt();
        o.insert(QStringLiteral("platform_ready_at"), kitchenSql(QDateTime::currentDateTime().addSecs(60 * minutes)));
        return QJsonObject{};
    });
    // Sets status_code 7 directly instead of calling demoSetStatus, and leaves status_preparation
    // unchanged.
    action(QStringLiteral("/order_uber_cancel.php"), [](QJsonObject &o, const QJsonObject &) {
        o.insert(QStringLiteral("status_code"), 7);
        demoCompleteOrder(o);
        return QJsonObject{};
    });

    // Now and then a line is added to an order in preparation.
    auto *timer = new QTimer(&server);
    // Each tick scans orders in list order. Only the first order still in the kitchen with status
    // 2 and type "caisse" gains a line; if none qualifies, the tick does nothing.
    QObject::connect(timer, &QTimer::timeout, &server, [kitchen, st] {
        for (QJsonObject &o : st->orderList()) {
            // A counter order, which pays at the end: its amount grows.
            if (o.value(QStringLiteral("status_preparation")).toInt() != 1
                || o.value(QStringLiteral("status_code")).toInt() != 2
                || o.value(QStringLiteral("type")).toString() != QStringLiteral("caisse"))
                continue;
            QJsonArray items = o.value(QStringLiteral("items")).toArray();
            // Ids continue from 500, which falls in zone 2 by kitchenLineInZone ((499 % 3) + 1 =
            // 2); 501 falls in zone 3 and 502 in zone 1.
            const QJsonObject line = kitchenLine(kitchen->nextLineId++, QStringLiteral("Supplément frites"), 1, 3.5);
            items.append(line);
            o.insert(QStringLiteral("items"), items);
            demoCompleteOrder(o);
            // The change is visible for 60 s, plus the one-minute grace in prepare.php.
            kitchen->changes.append({kitchen->nextChangeId++, o.value(QStringLiteral("id")).toInteger(), false,
                                     QDateTime::currentDateTime().addSecs(60), line});
            // Called directly because a timeout already runs from the event loop, not inside a
            // request handler.
            if (st->ordersChanged)
                st->ordersChanged(QStringLiteral("order_status"));
            qInfo("demo: a line was added to order %lld", o.value(QStringLiteral("id")).toInteger());
            return;
        }
    });
    // Fires every 40 s. The timer is a child of the server, so it is deleted along with it.
    timer->start(40000);
}
