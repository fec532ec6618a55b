// The demo's dining room: "Salle principale" and "Terrasse", fourteen tables
// of mixed covers and rotations, with the eat-in sample orders still at their
// table seated (at the table an order names, when it names one), each shown
// in its own status and payment (in preparation, ready, served). Each change
// bumps the plan's revision and is pushed on the orders socket with its
// reason.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace {

// Stage of a seated order as the plan shows it. demoPlanSync derives it from the order's status
// code: 2 gives Preparation, 4 gives Ready, a finished status gives Served, and any other gives
// Waiting. The mark-served handler can also set it to Ready or Served.
enum class DemoSeatStage { Waiting, Preparation, Ready, Served };

// One table of the plan and the order seated at it, if any. The stage, paid and status fields mean
// something only while orderId is above zero.
struct DemoPlanTable
{
    // The table's id, which the editor's save uses to match tables. Seeded tables get 1 to 14, and
    // tables added by a save get ids from nextTableId.
    qint64 id = 0;
    qint64 zoneId = 1;
    // Matched exactly by the assign handler and by the table an order names. Zone 1 seeds use
    // their id as the number and zone 2 seeds use 20 plus the id, so seed 10 is "30".
    QString number;
    int covers = 2;
    double x = 0;
    double y = 0;
    int rotation = 0;
    qint64 orderId = 0; // 0: free
    DemoSeatStage stage = DemoSeatStage::Waiting;
    // Copied from the order's payment_status by demoPlanSync, and reset to 0 when a table is freed
    // or opens a new order.
    int paid = 0; // 1 paid, 2 partly paid, else unpaid
    // Copied from the order's status_code by demoPlanSync. The stage is derived from it.
    int status = 0; // the seated order's status
};

// The whole plan, held in one shared_ptr by every handler, so a change made by one request is seen
// by the next. The revision goes up by one on each change. nextTableId starts at 100, above the
// seeded ids 1 to 14, so new ids never collide with them.
struct DemoTablePlan
{
    QList<QJsonObject> zones;
    QList<DemoPlanTable> tables;
    qint64 revision = 1;
    qint64 nextTableId = 100;
};

// The label and colour tone of a table's status badge. A table with no order is "Disponible"
// whatever its stage. The last return is reached only if stage holds a value outside the four
// enumerators.
QJsonObject demoPlanStatus(const DemoPlanTable &t)
{
    const auto status = [](const char *label, const char *tone) {
        return QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("tone"), QLatin1String(tone)}};
    };
    if (t.orderId <= 0)
        return status("Disponible", "second");
    switch (t.stage) {
    case DemoSeatStage::Waiting:
        return status("Occupée", "warning"); // the reader shows it as waiting
    case DemoSeatStage::Preparation:
        return status("En préparation", "warning");
    case DemoSeatStage::Ready:
        return status("Prête", "warning");
    case DemoSeatStage::Served:
        return status("Servie", "success");
    }
    return status("Disponible", "second");
}

// A table as the plan reply lists it. index is its position in the list, sent as order_index. The
// nested "order" object is added only while an order is seated.
QJsonObject demoPlanTableJson(const DemoPlanTable &t, int index)
{
    QJsonObject json{{QStringLiteral("id"), t.id},
                     {QStringLiteral("zone_id"), t.zoneId},
                     {QStringLiteral("table_number"), t.number},
                     {QStringLiteral("covers"), t.covers},
                     {QStringLiteral("pos_x"), t.x},
                     {QStringLiteral("pos_y"), t.y},
                     {QStringLiteral("rotation_deg"), t.rotation},
                     {QStringLiteral("order_index"), index},
                     {QStringLiteral("status"), demoPlanStatus(t)}};
    if (t.orderId > 0) {
        // Preparation gives 1, Waiting gives 0, and Ready or Served both give 2.
        const int prep = t.stage == DemoSeatStage::Preparation ? 1 : t.stage == DemoSeatStage::Waiting ? 0 : 2;
        // The reference is "C" followed by the id, and the display reference keeps the last three
        // digits, so order 1042 shows "# 42". Only odd table ids carry a covers badge: table 3
        // with 4 covers gets label "4" and true, while even ids get an empty label and false.
        json.insert(QStringLiteral("order"),
                    QJsonObject{{QStringLiteral("id"), t.orderId},
                                {QStringLiteral("reference"), QStringLiteral("C%1").arg(t.orderId)},
                                {QStringLiteral("display_reference"), QStringLiteral("# %1").arg(t.orderId % 1000)},
                                {QStringLiteral("badge_label"), t.id % 2 ? QString::number(t.covers) : QString()},
                                {QStringLiteral("badge_has_covers"), t.id % 2 == 1},
                                {QStringLiteral("status"), t.status},
                                {QStringLiteral("status_preparation"), prep},
                                {QStringLiteral("status_paiement"), t.paid}});
    }
    return json;
}

// An eat-in order still at its table, and the table it names (its table
// number, else a customer named "Table 9"; empty when it names none).
struct DemoSeatedOrder
{
    qint64 id = 0;
    QString table;
};

// The table an order names. table_number goes through toVariant so a number and a string both
// work. Otherwise a customer of exactly "Table" plus one word is used, so "Table 9" gives "9"
// while "Table 9 bis" gives nothing.
QString demoOrderTableName(const QJsonObject &order)
{
    const QString number = order.value(QStringLiteral("table_number")).toVariant().toString().trimmed();
    if (!number.isEmpty())
        return number;
    // Static, so the pattern is built once and reused on every call.
    static const QRegularExpression named(QStringLiteral("^Table\\s+(\\S+)$"));
    const QRegularExpressionMatch m = named.match(order.value(QStringLiteral("customer")).toString().trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

// The tables, then the orders seated: each at the table it names when that
// table is free, the others at the tables kept for them.
void demoPlanSeed(DemoTablePlan &plan, const QList<DemoSeatedOrder> &eatIn)
{
    // Zone ids 1 and 2 are the ones the seeds' zone field refers to.
    plan.zones = {QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Salle principale")}},
                  QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("Terrasse")}}};
    struct Seed
    {
        qint64 zone;
        int covers;
        double x;
        double y;
        int rotation;
        // Nine of the fourteen seeds are kept tables. They are the only tables an order naming no
        // free table can be put at.
        bool kept; // a table for an order that names none
    };
    // The order matters: the fallback loop below reads seeds[i] for plan.tables[i]. That holds
    // only because plan.tables starts empty and gets exactly these tables, in this order.
    static const Seed seeds[] = {
        {1, 2, 40, 40, 0, true},     {1, 4, 160, 40, 0, true},    {1, 4, 280, 40, 0, true},
        {1, 6, 400, 40, 0, true},    {1, 2, 520, 40, 0, false},   {1, 8, 40, 220, 90, true},
        {1, 10, 260, 220, 90, false}, {1, 4, 500, 220, 0, true},  {1, 2, 620, 220, 0, false},
        {2, 2, 40, 40, 0, true},     {2, 4, 160, 40, 0, false},   {2, 4, 280, 40, 0, true},
        {2, 6, 40, 200, 270, false}, {2, 2, 220, 200, 0, true},
    };
    qint64 id = 1;
    for (const Seed &s : seeds) {
        DemoPlanTable t;
        t.id = id;
        t.zoneId = s.zone;
        t.number = QString::number(s.zone == 1 ? id : 20 + id);
        t.covers = s.covers;
        t.x = s.x;
        t.y = s.y;
        t.rotation = s.rotation;
        plan.tables.append(t);
        ++id;
    }
    QList<qint64> unseated;
    // Numbers are unique among the seeds, so at most one free table matches. A second order naming
    // the same table finds it already taken and falls through to unseated.
    for (const DemoSeatedOrder &o : eatIn) {
        DemoPlanTable *named = nullptr;
        for (DemoPlanTable &t : plan.tables) {
            if (!o.table.isEmpty() && t.number == o.table && t.orderId <= 0)
                named = &t;
        }
        if (named)
            named->orderId = o.id;
        else
            unseated.append(o.id);
    }
    // Unseated orders fill the free kept tables in seed order. Orders left over once those run out
    // stay off the plan.
    qsizetype next = 0;
    for (qsizetype i = 0; i < plan.tables.size() && next < unseated.size(); ++i) {
        DemoPlanTable &t = plan.tables[i];
        if (seeds[i].kept && t.orderId <= 0)
            t.orderId = unseated[next++];
    }
}

// The plan reply: ok, the current revision, every table with its list index, and the zones
// unchanged.
QJsonObject demoPlanReply(const DemoTablePlan &plan)
{
    QJsonArray tables;
    for (int i = 0; i < plan.tables.size(); ++i)
        tables.append(demoPlanTableJson(plan.tables[i], i));
    QJsonArray zones;
    for (const QJsonObject &z : plan.zones)
        zones.append(z);
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("revision"), plan.revision},
                       {QStringLiteral("tables"), tables},
                       {QStringLiteral("zones"), zones}};
}

// The seated orders' stages, statuses and payments are those of the orders.
void demoPlanSync(DemoTablePlan &plan, DemoState &state)
{
    // Tables with no order, or whose order the state no longer finds, are skipped and keep their
    // last values.
    for (DemoPlanTable &t : plan.tables) {
        const QJsonObject *order = t.orderId > 0 && state.orderById ? state.orderById(t.orderId) : nullptr;
        if (!order)
            continue;
        t.status = order->value(QStringLiteral("status_code")).toInt();
        t.paid = order->value(QStringLiteral("payment_status")).toInt();
        t.stage = t.status == 2 ? DemoSeatStage::Preparation
                  : t.status == 4 ? DemoSeatStage::Ready
                  : demoIsFinished(t.status) ? DemoSeatStage::Served
                                             : DemoSeatStage::Waiting;
    }
}

// The first table holding the order. An id of zero or below returns null, so a free table (orderId
// 0) never matches a missing or bad order_id.
DemoPlanTable *demoPlanSeatOf(DemoTablePlan &plan, qint64 orderId)
{
    for (DemoPlanTable &t : plan.tables) {
        if (orderId > 0 && t.orderId == orderId)
            return &t;
    }
    return nullptr;
}

} // namespace

// Seeds the plan from the state's eat-in orders, then registers the plan's handlers. state is
// captured by reference, so it must outlive every handler on the server.
void demoRegisterTablePlan(FakeBackend &server, DemoState &state)
{
    auto plan = std::make_shared<DemoTablePlan>();
    QList<DemoSeatedOrder> eatIn;
    // With no order list the plan starts with every table free.
    if (state.orderList) {
        for (const QJsonObject &o : state.orderList()) {
            // Eat-in orders still at their table: not yet served, or served
            // and not paid.
            const bool done = demoIsFinished(o.value(QStringLiteral("status_code")).toInt())
                              && o.value(QStringLiteral("payment_status")).toInt() == 1;
            // Mode "sp" is eat-in. Orders that are done (finished and paid in full) or cancelled
            // are left out.
            if (o.value(QStringLiteral("mode")).toString() == QStringLiteral("sp") && !done
                && !demoIsCancelled(o.value(QStringLiteral("status_code")).toInt()))
                eatIn.append({o.value(QStringLiteral("id")).toInteger(), demoOrderTableName(o)});
        }
    }
    demoPlanSeed(*plan, eatIn);
    // Writes each seated order's table number back into the order, so orders placed at kept tables
    // now name their table too.
    for (const DemoPlanTable &t : std::as_const(plan->tables)) {
        if (QJsonObject *order = t.orderId > 0 && state.orderById ? state.orderById(t.orderId) : nullptr)
            order->insert(QStringLiteral("table_number"), t.number);
    }
    // Every change bumps the revision before announcing it, so a listener that reloads sees the
    // new number.
    const auto changed = [plan, &state](const QString &reason) {
        ++plan->revision;
        if (state.ordersChanged)
            state.ordersChanged(reason);
    };

    server.onAjax("GET", QStringLiteral("ajax_table_plan_get.php"), [plan, &state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        // Syncing before replying lets changes to the orders made elsewhere show on the plan.
        demoPlanSync(*plan, state);
        return FakeReply::json(demoPlanReply(*plan));
    });

    server.onAjax("POST", QStringLiteral("ajax_table_plan_mark_served.php"),
                  [plan, &state, changed](const FakeRequest &request) {
                      if (!authorised(request, state))
                          return refusal(QStringLiteral("Session expirée."), 401);
                      // A missing or non-numeric order_id reads as 0, which finds no table and
                      // gives 404.
                      DemoPlanTable *t = demoPlanSeatOf(*plan, request.formValue(QStringLiteral("order_id")).toLongLong());
                      if (!t)
                          return refusal(QStringLiteral("Commande introuvable."), 404);
                      // Any target other than "ready" marks the order served: its stage becomes
                      // Served and it takes the final eat-in status, not 4.
                      const bool toReady = request.formValue(QStringLiteral("target")) == QStringLiteral("ready");
                      t->stage = toReady ? DemoSeatStage::Ready : DemoSeatStage::Served;
                      if (QJsonObject *order = state.orderById ? state.orderById(t->orderId) : nullptr)
                          demoSetStatus(*order, toReady ? 4 : demoFinalStatus(QStringLiteral("sp")));
                      changed(QStringLiteral("table_plan_mark_served"));
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
                  });

    server.onAjax("POST", QStringLiteral("ajax_table_plan_mark_available.php"),
                  [plan, &state, changed](const FakeRequest &request) {
                      if (!authorised(request, state))
                          return refusal(QStringLiteral("Session expirée."), 401);
                      DemoPlanTable *t = demoPlanSeatOf(*plan, request.formValue(QStringLiteral("order_id")).toLongLong());
                      if (!t)
                          return refusal(QStringLiteral("Commande introuvable."), 404);
                      // Stage and status are left as they were, but they are not shown while
                      // orderId is 0. Opening or assigning resets the stage.
                      t->orderId = 0;
                      t->paid = 0;
                      changed(QStringLiteral("table_plan_mark_available"));
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
                  });

    // A free table opens a new eat-in order seated at it.
    server.onAjax("POST", QStringLiteral("ajax_table_plan_open_order.php"),
                  [plan, &state, changed](const FakeRequest &request) {
                      if (!authorised(request, state))
                          return refusal(QStringLiteral("Session expirée."), 401);
                      // An occupied table answers with the order already there, without a change
                      // or a revision bump. Without newOrder, a free table answers with order_id
                      // 0.
                      const qint64 tableId = request.formValue(QStringLiteral("table_id")).toLongLong();
                      for (DemoPlanTable &t : plan->tables) {
                          if (t.id != tableId)
                              continue;
                          if (t.orderId <= 0 && state.newOrder) {
                              t.orderId = state.newOrder().value(QStringLiteral("id")).toInteger();
                              t.stage = DemoSeatStage::Waiting;
                              t.paid = 0;
                              changed(QStringLiteral("order_table_assign"));
                          }
                          return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                             {QStringLiteral("order_id"), t.orderId}});
                      }
                      return refusal(QStringLiteral("Table introuvable."), 404);
                  });

    // The editor's save: zones and tables replaced; seated orders stay with
    // their tables (by id); new tables get ids.
    server.onAjax("POST", QStringLiteral("ajax_table_plan_save.php"), [plan, &state, changed](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        // Form text that is not a JSON array gives an empty array. Empty tables clear the plan,
        // but empty zones are refused below.
        const QJsonArray tables = QJsonDocument::fromJson(request.formValue(QStringLiteral("tables")).toUtf8()).array();
        const QJsonArray zones = QJsonDocument::fromJson(request.formValue(QStringLiteral("zones")).toUtf8()).array();
        if (zones.isEmpty())
            return refusal(QStringLiteral("Plan invalide."), 400);
        QList<DemoPlanTable> next;
        for (const QJsonValue &v : tables) {
            const QJsonObject o = v.toObject();
            DemoPlanTable t;
            t.id = o.value(QStringLiteral("id")).toInteger();
            // A known id copies the old table whole, keeping its order, stage, payment and status.
            // The layout fields are then overwritten from the request. Tables missing from the
            // save are dropped along with their seated orders.
            for (const DemoPlanTable &old : std::as_const(plan->tables)) {
                if (t.id > 0 && old.id == t.id)
                    t = old;
            }
            // An id of zero or below, or one not sent, gets the next free id: the first new table
            // gets 100, the next 101.
            if (t.id <= 0)
                t.id = plan->nextTableId++;
            t.zoneId = o.value(QStringLiteral("zone_id")).toInteger();
            t.number = o.value(QStringLiteral("table_number")).toString();
            t.covers = o.value(QStringLiteral("covers")).toInt();
            t.x = o.value(QStringLiteral("pos_x")).toDouble();
            t.y = o.value(QStringLiteral("pos_y")).toDouble();
            t.rotation = o.value(QStringLiteral("rotation_deg")).toInt();
            next.append(t);
        }
        // Tables and zones are replaced only after the whole request is read. A refusal above
        // leaves the plan untouched.
        plan->tables = next;
        plan->zones.clear();
        for (const QJsonValue &z : zones)
            plan->zones.append(z.toObject());
        changed(QStringLiteral("table_plan_save"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("revision"), plan->revision}});
    });

    // An order seated at the table of a number (and leaving any other).
    server.onAjax("POST", QStringLiteral("ajax_order_assign_table.php"), [plan, &state, changed](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const qint64 orderId = request.formValue(QStringLiteral("order_id")).toLongLong();
        const QString number = request.formValue(QStringLiteral("table_number")).trimmed();
        DemoPlanTable *target = nullptr;
        // If a save has left two tables with the same number, the last one wins.
        for (DemoPlanTable &t : plan->tables) {
            if (t.number == number)
                target = &t;
        }
        if (!target)
            return refusal(QStringLiteral("Table introuvable."), 404);
        // Refused only when another order holds the table. Re-assigning an order to its own table
        // goes through.
        if (target->orderId > 0 && target->orderId != orderId)
            return refusal(QStringLiteral("Cette table est déjà occupée."), 409);
        // Frees the order's previous table. When that table is the target itself, the next line
        // seats the order there again.
        if (DemoPlanTable *old = demoPlanSeatOf(*plan, orderId))
            old->orderId = 0;
        target->orderId = orderId;
        target->stage = DemoSeatStage::Waiting;
        // The order's table_number is updated too, so the order and the plan agree.
        if (state.orderById) {
            if (QJsonObject *order = state.orderById(orderId))
                order->insert(QStringLiteral("table_number"), number);
        }
        changed(QStringLiteral("order_table_assign"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("table_number"), number}});
    });
}
