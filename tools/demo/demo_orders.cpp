// Sample orders of the demo establishment: a day of orders with their
// statistics, one order, the kitchen and delivery lists, the dashboard, the
// ready photo, and the realtime channel. Every 45 s (setting
// QVT_DEMO_ORDER_PERIOD_MS) a new web order arrives and the oldest order in
// progress moves on; each change is pushed as "orders_changed" on the orders
// socket, and an event-stream wait whose cursor is behind gets it at once.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include <memory>

namespace {

struct DemoOrders
{
    QList<QJsonObject> orders; // newest first
    qint64 nextId = 1040;
    qint64 revision = 1;
};

QString sqlTime(const QDateTime &t)
{
    return demoSql(t);
}

void seed(DemoOrders &data)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = demoServiceStart(demoBusinessDay(now));
    // The day's orders go back 68 minutes and then 29 steps of 20 minutes;
    // early in the service day they are drawn closer together, so the day
    // always holds all of them.
    constexpr qint64 oldest = 68 * 60 + 29 * 20 * 60;
    const double scale = std::clamp(double(start.secsTo(now) - 1) / double(oldest), 0.0, 1.0);
    const auto ago = [&](qint64 seconds) { return now.addSecs(-qint64(double(seconds) * scale)); };
    // In progress: a web order just in (paid online), a table being served
    // (it pays at the end), an Uber Eats order ready for its courier.
    QJsonObject web = demoSampleOrder(1039, QStringLiteral("Camille Martin"), QStringLiteral("del"),
                                      QStringLiteral("web"), 0, ago(4 * 60),
                                      {demoLine(1, QStringLiteral("Burger maison"), 2), demoLine(2, QStringLiteral("Frites"), 2)});
    demoPayInFull(web, 10391);
    QJsonObject uber = demoSampleOrder(1037, QStringLiteral("Lucas Bernard"), QStringLiteral("dbu"),
                                       QStringLiteral("uber"), 4, ago(26 * 60),
                                       {demoLine(1, QStringLiteral("Pizza margherita"), 1)});
    demoPayInFull(uber, 10371);
    QJsonObject takeaway = demoSampleOrder(1036, QStringLiteral("Emma Petit"), QStringLiteral("ae"),
                                           QStringLiteral("caisse"), 1, ago(48 * 60),
                                           {demoLine(1, QStringLiteral("Wrap poulet"), 1), demoLine(2, QStringLiteral("Cookie"), 2)});
    demoPayInFull(takeaway, 10361);
    data.orders = {
        web,
        demoSampleOrder(1038, QStringLiteral("Table 4"), QStringLiteral("sp"), QStringLiteral("caisse"), 2, ago(11 * 60),
                        {demoLine(1, QStringLiteral("Salade César"), 1), demoLine(2, QStringLiteral("Limonade"), 1)}),
        uber,
        takeaway,
    };
    // The rest of the service day: 30 orders, one every 20 minutes back
    // towards the service start (04:00), each finished the way of its mode
    // and paid the way of its origin; two tables served and never paid.
    static const char *const customers[] = {"Léa Roux",     "Hugo Moreau",  "Table 2",     "Chloé Girard",
                                            "Nathan Blanc", "Table 7",      "Inès Faure",  "Louis Mercier",
                                            "Manon Garnier", "Jules Lambert", "Table 1",    "Sarah Fontaine"};
    static const char *const dishes[] = {"Burger maison", "Salade César", "Pizza margherita", "Wrap poulet",
                                         "Menu du jour",  "Croque-monsieur", "Poke saumon", "Tarte du jour"};
    static const char *const types[] = {"caisse", "caisse", "web", "uber", "deliveroo"};
    qint64 id = 1035;
    for (qint64 back = 68 * 60; id > 1005; back += 20 * 60, --id) {
        const QString type = QString::fromLatin1(types[id % 5]);
        QString mode = id % 3 == 0 ? QStringLiteral("sp") : (id % 3 == 1 ? QStringLiteral("ae") : QStringLiteral("del"));
        if (type == u"uber")
            mode = QStringLiteral("dbu");
        else if (type == u"deliveroo")
            mode = QStringLiteral("dbd");
        else if (type == u"web" && mode == u"sp")
            mode = QStringLiteral("ae");
        const int i = int(id % 8);
        QJsonObject order = demoSampleOrder(id, QString::fromUtf8(customers[id % 12]), mode, type, demoFinalStatus(mode),
                                            ago(back),
                                            {demoLine(1, QString::fromUtf8(dishes[i]), 1 + id % 2),
                                             demoLine(2, QStringLiteral("Boisson"), 1)});
        if (!(type == u"caisse" && id % 9 == 0))
            demoPayInFull(order, id * 10 + 1);
        data.orders.append(order);
    }
}

QJsonObject stat(double value, const DemoTrend &trend)
{
    return QJsonObject{{QStringLiteral("value"), value},
                       {QStringLiteral("trend_class"), trend.direction},
                       {QStringLiteral("trend_pct"), QString::number(trend.percent)}};
}

// The service day of a moment: it starts at 04:00.
QDateTime serviceStart(const QDateTime &at)
{
    return demoServiceStart(demoBusinessDay(at));
}

// A new web order arrives and the oldest order still in progress moves on;
// a counter order is paid when it is finished.
void advance(DemoOrders &data)
{
    for (auto it = data.orders.rbegin(); it != data.orders.rend(); ++it) {
        const int status = it->value(QStringLiteral("status_code")).toInt();
        if (it->value(QStringLiteral("demo_kitchen")).toBool())
            continue; // the kitchen's own samples move through its actions
        if (status == 0 || status == 2 || status == 4 || status == 6) {
            const int next = demoNextStatus(status, it->value(QStringLiteral("mode")).toString());
            demoSetStatus(*it, next);
            if (demoIsFinished(next))
                demoPayInFull(*it, it->value(QStringLiteral("id")).toInteger() * 10 + 2);
            break;
        }
    }
    const qint64 id = data.nextId++;
    QJsonObject order = demoSampleOrder(id, QStringLiteral("Client web %1").arg(id % 100), QStringLiteral("del"),
                                        QStringLiteral("web"), 0, QDateTime::currentDateTime(),
                                        {demoLine(1, QStringLiteral("Menu du jour"), 1)});
    demoPayInFull(order, id * 10 + 1);
    data.orders.prepend(order);
    // Orders of past service days go first (the day's sales never shrink), at
    // most 400 kept.
    const QDateTime dayStart = serviceStart(QDateTime::currentDateTime());
    while (data.orders.size() > 60
           && (data.orders.size() > 400
               || QDateTime::fromString(data.orders.last().value(QStringLiteral("created_at")).toString(),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                      < dayStart))
        data.orders.removeLast();
    ++data.revision;
}

QString cursorText(const DemoOrders &data)
{
    return QString::number(data.revision);
}

} // namespace

void demoRegisterOrders(FakeBackend &server, DemoState &state)
{
    auto data = std::make_shared<DemoOrders>();
    seed(*data);

    // The orders of the asked period (today's business day when none is
    // asked), live and past, with the period's figures against the same
    // number of days just before it.
    server.on("GET", FakeBackend::api(QStringLiteral("/orders.php")), [&state](const FakeRequest &request) {
        const int limit = qMax(0, request.queryValue(QStringLiteral("limit")).toInt());
        const int offset = qMax(0, request.queryValue(QStringLiteral("offset")).toInt());
        const QDate today = demoBusinessDay(QDateTime::currentDateTime());
        QDateTime from = demoParseSql(request.queryValue(QStringLiteral("start_sql")));
        QDateTime to = demoParseSql(request.queryValue(QStringLiteral("end_sql")));
        if (!from.isValid() || !to.isValid() || to < from) {
            from = demoServiceStart(today);
            to = demoServiceEnd(today);
        }
        const QList<QJsonObject> listed = demoOrdersBetween(state, from, to);
        const qint64 span = from.secsTo(to) + 1;
        const DemoFigures now = demoFigures(listed);
        const DemoFigures before = demoFigures(demoOrdersBetween(state, from.addSecs(-span), from.addSecs(-1)));
        QJsonArray orders;
        for (qsizetype i = offset; i < listed.size() && orders.size() < limit; ++i)
            orders.append(listed.at(i));
        const QJsonObject business = demoBusinessSettings(state);
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("orders"), orders},
            {QStringLiteral("start_sql"), sqlTime(from)},
            {QStringLiteral("end_sql"), sqlTime(to)},
            {QStringLiteral("dbt_service"), QStringLiteral("04:00:00")},
            {QStringLiteral("prep_normal_seconds"), business.value(QStringLiteral("duree_preparation_normal")).toInt(400)},
            {QStringLiteral("prep_late_seconds"), business.value(QStringLiteral("duree_preparation_retard")).toInt(500)},
            // Sales are what was paid; the orders counted are those paid in
            // full (the orders the sales are of, as the reports count them).
            {QStringLiteral("stats"),
             QJsonObject{{QStringLiteral("sales"), stat(double(now.salesCents) / 100,
                                                         demoTrend(double(now.salesCents), double(before.salesCents)))},
                         {QStringLiteral("orders"), stat(now.paidOrders, demoTrend(now.paidOrders, before.paidOrders))},
                         {QStringLiteral("preparation"), stat(now.preparing, demoTrend(now.preparing, before.preparing))},
                         {QStringLiteral("cancellation"),
                          stat(now.cancelled, demoTrend(now.cancelled, before.cancelled))}}},
        });
    });

    state.orderById = [data](qint64 id) -> QJsonObject * {
        for (QJsonObject &o : data->orders)
            if (o.value(QStringLiteral("id")).toInteger() == id)
                return &o;
        return nullptr;
    };

    server.on("GET", FakeBackend::api(QStringLiteral("/order.php")), [data, &server](const FakeRequest &request) {
        const QString uuid = request.queryValue(QStringLiteral("uuid"));
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        for (const QJsonObject &o : data->orders) {
            if (uuid.isEmpty() ? o.value(QStringLiteral("id")).toInteger() == id
                               : o.value(QStringLiteral("uuid")).toString() == uuid)
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                   {QStringLiteral("order"), demoWithCatalogue(o, server.origin())}});
        }
        if (const auto past = demoHistoryOrder(uuid, id))
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), *past}});
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("message"), QStringLiteral("Commande introuvable.")}},
                               404);
    });

    // The kitchen: the orders in preparation, every line in every zone.
    server.on("GET", FakeBackend::api(QStringLiteral("/prepare.php")), [data](const FakeRequest &request) {
        QJsonArray orders;
        for (const QJsonObject &o : data->orders) {
            if (o.value(QStringLiteral("status_preparation")).toInt() == 1)
                orders.append(o);
        }
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("orders"), orders},
            {QStringLiteral("preparation_zone_id"), request.queryValue(QStringLiteral("preparation_zone_id")).toLongLong()},
            {QStringLiteral("dbt_service"), QStringLiteral("04:00:00")},
            {QStringLiteral("prep_normal_seconds"), 400},
            {QStringLiteral("prep_late_seconds"), 500},
        });
    });

    // Deliveries: delivery orders not yet delivered.
    server.on("GET", FakeBackend::api(QStringLiteral("/livraison.php")), [data](const FakeRequest &) {
        QJsonArray orders;
        for (const QJsonObject &o : data->orders) {
            if (demoIsDeliveryToDo(o))
                orders.append(o);
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("orders"), orders},
                                           {QStringLiteral("dbt_service"), QStringLiteral("04:00:00")}});
    });

    // The dashboard: the service day, the idle lock, the cash register, the time clock.
    server.on("GET", FakeBackend::api(QStringLiteral("/dashboard.php")), [data](const FakeRequest &) {
        const QDateTime start = serviceStart(QDateTime::currentDateTime());
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("service_time"), QStringLiteral("04:00:00")},
            {QStringLiteral("lock_value"), QStringLiteral("10m")},
            {QStringLiteral("lock_seconds"), 600},
            {QStringLiteral("start_sql"), sqlTime(start)},
            {QStringLiteral("end_sql"), sqlTime(start.addDays(1).addSecs(-1))},
            {QStringLiteral("period_label"), QStringLiteral("Aujourd’hui")},
            {QStringLiteral("pointage_qr_available"), true},
            {QStringLiteral("caisse"), QJsonObject{{QStringLiteral("is_open"), 1},
                                                   {QStringLiteral("x_count"), 0},
                                                   {QStringLiteral("action_label"), QStringLiteral("Fermer la caisse")},
                                                   {QStringLiteral("action_tone"), QStringLiteral("danger")}}},
            {QStringLiteral("pointage_users"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), 2},
                                    {QStringLiteral("name"), QStringLiteral("Julie Caron")},
                                    {QStringLiteral("running"), true},
                                    {QStringLiteral("worked_today"), true},
                                    {QStringLiteral("no_work_today"), false},
                                    {QStringLiteral("start_hm"), QStringLiteral("10:30")}}}},
        });
    });

    // A ready or delivery photo: the order now has one.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_ready_photo.php")), [data](const FakeRequest &request) {
        const qint64 id = request.json().toObject().value(QStringLiteral("order_id")).toInteger();
        for (QJsonObject &o : data->orders) {
            if (o.value(QStringLiteral("id")).toInteger() == id) {
                const bool delivery = request.json().toObject().value(QStringLiteral("photo_kind")).toString()
                                      == QStringLiteral("delivery");
                o.insert(delivery ? QStringLiteral("has_delivery_photo") : QStringLiteral("has_ready_photo"), true);
                o.insert(delivery ? QStringLiteral("photo_delivery_url") : QStringLiteral("photo_ready_url"),
                         delivery ? QStringLiteral("/demo-photos/pizza.png") : QStringLiteral("/demo-photos/burger.png"));
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), o}});
            }
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("message"), QStringLiteral("Commande introuvable.")}},
                               404);
    });

    // The driver's position: the last one per order is kept.
    auto positions = std::make_shared<QHash<qint64, QJsonObject>>();
    server.on("POST", FakeBackend::api(QStringLiteral("/driver_location.php")), [positions](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        positions->insert(body.value(QStringLiteral("order_id")).toInteger(), body);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("stored"), true}});
    });

    // A cursor behind the sample orders gets the change at once; otherwise the
    // stream is unavailable and the client waits on the socket.
    server.on("GET", FakeBackend::api(QStringLiteral("/orders_events.php")), [data, &state](const FakeRequest &request) {
        if (request.header("authorization") != "Bearer " + state.token.toUtf8())
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                               {QStringLiteral("message"), QStringLiteral("Session expirée.")}},
                                   401);
        const QString cursor = request.queryValue(QStringLiteral("cursor"));
        if (!cursor.isEmpty() && cursor.toLongLong() < data->revision) {
            const QJsonObject payload{{QStringLiteral("cursor"), cursorText(*data)},
                                      {QStringLiteral("reason"), QStringLiteral("order_status")}};
            return FakeReply::eventStream(
                {"event: orders_changed", "data: " + QJsonDocument(payload).toJson(QJsonDocument::Compact), ""});
        }
        return FakeReply::text("Flux indisponible", 503);
    });

    auto *channel = new FakeWebSocketChannel(server, QStringLiteral("/ws/orders"), &server);
    channel->setExpectedToken(state.token);
    channel->setGreeting(QStringLiteral(R"({"type":"hello","cursor":"%1"})").arg(cursorText(*data)));

    auto *timer = new QTimer(&server);
    bool ok = false;
    const int period = qEnvironmentVariableIntValue("QVT_DEMO_ORDER_PERIOD_MS", &ok);
    timer->start(ok && period > 0 ? period : 45000);
    // A new order from the point of sale: empty, at the counter, still in
    // progress (status 0), pushed as a change.
    state.newOrder = [data, channel] {
        const qint64 id = data->nextId++;
        const QJsonObject order = demoSampleOrder(id, QStringLiteral("Client"), QStringLiteral("sp"),
                                                  QStringLiteral("caisse"), 0, QDateTime::currentDateTime(), {});
        data->orders.prepend(order);
        ++data->revision;
        channel->setGreeting(QStringLiteral(R"({"type":"hello","cursor":"%1"})").arg(cursorText(*data)));
        const QJsonObject message{{QStringLiteral("type"), QStringLiteral("orders_changed")},
                                  {QStringLiteral("cursor"), cursorText(*data)},
                                  {QStringLiteral("reason"), QStringLiteral("order_new")}};
        channel->sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return order;
    };

    state.orderList = [data]() -> QList<QJsonObject> & { return data->orders; };
    state.ordersChanged = [data, channel](const QString &reason) {
        ++data->revision;
        channel->setGreeting(QStringLiteral(R"({"type":"hello","cursor":"%1"})").arg(cursorText(*data)));
        const QJsonObject message{{QStringLiteral("type"), QStringLiteral("orders_changed")},
                                  {QStringLiteral("cursor"), cursorText(*data)},
                                  {QStringLiteral("reason"), reason}};
        channel->sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };
    state.removeOrder = [data](qint64 id) {
        data->orders.removeIf([id](const QJsonObject &o) { return o.value(QStringLiteral("id")).toInteger() == id; });
    };

    QObject::connect(timer, &QTimer::timeout, channel, [data, channel] {
        advance(*data);
        channel->setGreeting(QStringLiteral(R"({"type":"hello","cursor":"%1"})").arg(cursorText(*data)));
        const QJsonObject message{{QStringLiteral("type"), QStringLiteral("orders_changed")},
                                  {QStringLiteral("cursor"), cursorText(*data)},
                                  {QStringLiteral("reason"), QStringLiteral("order_status")}};
        channel->sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        qInfo("demo: sample orders changed (cursor %lld)", data->revision);
    });
}
