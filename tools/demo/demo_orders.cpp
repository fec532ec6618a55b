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
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonObject line(qint64 id, const QString &name, qint64 quantity, double price)
{
    return QJsonObject{{QStringLiteral("product_id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("unit_price"), price}};
}

QJsonObject sampleOrderBase(qint64 id, const QString &customer, const QString &mode, const QString &type, int status,
                            const QDateTime &createdAt, const QJsonArray &items);

// What the order editor shows besides the lines, varied by order id: options
// and a note on the first line, VAT lines, an order discount, a partial payment.
void enrichSampleOrder(QJsonObject &order, qint64 id, int status, QJsonArray items)
{
    if (!items.isEmpty() && !items.at(0).toObject().contains(QStringLiteral("options"))) {
        QJsonObject first = items.at(0).toObject();
        QJsonArray options{QJsonObject{{QStringLiteral("option_id"), 1},
                                       {QStringLiteral("base"), QStringLiteral("Cuisson")},
                                       {QStringLiteral("value"), QStringLiteral("À point")},
                                       {QStringLiteral("price"), 0}}};
        if (id % 2 == 0)
            options.append(QJsonObject{{QStringLiteral("option_id"), 2},
                                       {QStringLiteral("base"), QStringLiteral("Supplément")},
                                       {QStringLiteral("value"), QStringLiteral("Cheddar")},
                                       {QStringLiteral("price"), 1.0}});
        first.insert(QStringLiteral("options"), options);
        if (id % 4 == 0)
            first.insert(QStringLiteral("note"), QStringLiteral("Sans oignons"));
        items.replace(0, first);
        order.insert(QStringLiteral("items"), items);
    }
    double amount = 0;
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        double unit = o.value(QStringLiteral("unit_price")).toDouble();
        for (const QJsonValue &option : o.value(QStringLiteral("options")).toArray())
            unit += option.toObject().value(QStringLiteral("price")).toDouble();
        amount += unit * o.value(QStringLiteral("quantity")).toDouble();
    }
    amount = std::round(amount * 100) / 100;
    order.insert(QStringLiteral("amount"), amount);
    const double vat = std::round(amount * 10 / 110 * 100) / 100;
    order.insert(QStringLiteral("vat_lines"), QJsonArray{QJsonObject{{QStringLiteral("rate"), 10},
                                                                      {QStringLiteral("amount"), vat}}});
    if (id % 6 == 0)
        order.insert(QStringLiteral("order_discounts"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), id * 10},
                                            {QStringLiteral("label"), QStringLiteral("Remise fidélité")},
                                            {QStringLiteral("amount"), 2.0}}});
    // Paid orders carry their payment (by card, one in three in cash); an
    // order being prepared at the counter has paid half by card so far.
    const double discount = id % 6 == 0 ? 2.0 : 0.0;
    const double due = std::round((amount - discount) * 100) / 100;
    const auto payment = [id](const QString &label, double paid) {
        return QJsonObject{{QStringLiteral("id"), id * 10 + 1},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("amount"), paid},
                           {QStringLiteral("is_refund"), false}};
    };
    if (status == 2 || status == 3) {
        order.insert(QStringLiteral("payment_status"), 2);
        order.insert(QStringLiteral("payment_lines"),
                     QJsonArray{payment(QStringLiteral("Carte bancaire"), std::round(due * 50) / 100)});
    } else if (order.value(QStringLiteral("payment_status")).toInt() == 1) {
        order.insert(QStringLiteral("payment_lines"),
                     QJsonArray{payment(id % 3 == 0 ? QStringLiteral("Espèces") : QStringLiteral("Carte bancaire"), due)});
    }
    // A prepared order keeps when it went to the kitchen and when it was ready.
    if (order.value(QStringLiteral("status_preparation")).toInt() == 2) {
        const QDateTime created = QDateTime::fromString(order.value(QStringLiteral("created_at")).toString(),
                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (created.isValid()) {
            order.insert(QStringLiteral("date_envoi"), sqlTime(created.addSecs(60)));
            order.insert(QStringLiteral("date_preparation"), sqlTime(created.addSecs(60 + 300 + (id * 47) % 420)));
        }
    }
}

QJsonObject sampleOrder(qint64 id, const QString &customer, const QString &mode, const QString &type, int status,
                        const QDateTime &createdAt, const QJsonArray &items)
{
    QJsonObject order = sampleOrderBase(id, customer, mode, type, status, createdAt, items);
    enrichSampleOrder(order, id, status, items);
    return order;
}

QJsonObject sampleOrderBase(qint64 id, const QString &customer, const QString &mode, const QString &type, int status,
                            const QDateTime &createdAt, const QJsonArray &items)
{
    const double amount = 0; // set by enrichSampleOrder
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("uuid"), QStringLiteral("demo-order-%1").arg(id)},
                       {QStringLiteral("reference"), QStringLiteral("C%1").arg(id)},
                       {QStringLiteral("customer"), customer},
                       {QStringLiteral("mode"), mode},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("status_code"), status},
                       {QStringLiteral("status_preparation"), status >= 3 ? 2 : (status >= 2 ? 1 : 0)},
                       {QStringLiteral("payment_status"), status >= 4 ? 1 : 0},
                       {QStringLiteral("amount"), amount},
                       {QStringLiteral("created_at"), sqlTime(createdAt)},
                       {QStringLiteral("items"), items}};
}

void seed(DemoOrders &data)
{
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime start = now;
    start.setTime(QTime(4, 0));
    if (now < start)
        start = start.addDays(-1);
    // The day's orders go back 68 minutes and then 29 steps of 20 minutes;
    // early in the service day they are drawn closer together, so the day
    // always holds all of them.
    constexpr qint64 oldest = 68 * 60 + 29 * 20 * 60;
    const double scale = std::clamp(double(start.secsTo(now) - 1) / double(oldest), 0.0, 1.0);
    const auto ago = [&](qint64 seconds) { return now.addSecs(-qint64(double(seconds) * scale)); };
    data.orders = {
        sampleOrder(1039, QStringLiteral("Camille Martin"), QStringLiteral("del"), QStringLiteral("web"), 1,
                    ago(4 * 60),
                    {line(1, QStringLiteral("Burger maison"), 2, 12.5), line(2, QStringLiteral("Frites"), 2, 3.5)}),
        sampleOrder(1038, QStringLiteral("Table 4"), QStringLiteral("sp"), QStringLiteral("caisse"), 2,
                    ago(11 * 60),
                    {line(1, QStringLiteral("Salade César"), 1, 11.0), line(2, QStringLiteral("Limonade"), 1, 3.0)}),
        sampleOrder(1037, QStringLiteral("Lucas Bernard"), QStringLiteral("ae"), QStringLiteral("uber"), 3,
                    ago(26 * 60), {line(1, QStringLiteral("Pizza margherita"), 1, 10.9)}),
        sampleOrder(1036, QStringLiteral("Emma Petit"), QStringLiteral("ae"), QStringLiteral("caisse"), 4,
                    ago(48 * 60),
                    {line(1, QStringLiteral("Wrap poulet"), 1, 8.5), line(2, QStringLiteral("Cookie"), 2, 2.5)}),
    };
    // The rest of the service day: 30 served and paid orders, one every 20
    // minutes back towards the service start (04:00).
    static const char *const customers[] = {"Léa Roux",     "Hugo Moreau",  "Table 2",     "Chloé Girard",
                                            "Nathan Blanc", "Table 7",      "Inès Faure",  "Louis Mercier",
                                            "Manon Garnier", "Jules Lambert", "Table 1",    "Sarah Fontaine"};
    static const char *const dishes[] = {"Burger maison", "Salade César", "Pizza margherita", "Wrap poulet",
                                         "Menu du jour",  "Croque-monsieur", "Poke saumon", "Tarte du jour"};
    static const double prices[] = {12.5, 11.0, 10.9, 8.5, 14.9, 7.5, 13.9, 5.5};
    static const char *const modes[] = {"sp", "ae", "del"};
    static const char *const types[] = {"caisse", "caisse", "web", "uber", "deliveroo"};
    qint64 id = 1035;
    for (qint64 back = 68 * 60; id > 1005; back += 20 * 60, --id) {
        const QDateTime at = ago(back);
        const int i = int(id % 8);
        data.orders.append(sampleOrder(id, QString::fromUtf8(customers[id % 12]), QString::fromLatin1(modes[id % 3]),
                                       QString::fromLatin1(types[id % 5]), id % 9 == 0 ? 6 : 5, at,
                                       {line(1, QString::fromUtf8(dishes[i]), 1 + id % 2, prices[i]),
                                        line(2, QStringLiteral("Boisson"), 1, 2.5)}));
    }
}

QJsonObject stat(double value, const char *trend, const char *pct)
{
    return QJsonObject{{QStringLiteral("value"), value},
                       {QStringLiteral("trend_class"), QLatin1String(trend)},
                       {QStringLiteral("trend_pct"), QString::fromUtf8(pct)}}; // "−5": UTF-8 text
}

// The service day of a moment: it starts at 04:00.
QDateTime serviceStart(const QDateTime &at)
{
    QDateTime start(at.date(), QTime(4, 0));
    return at < start ? start.addDays(-1) : start;
}

// A new web order arrives and the oldest order still in progress moves on.
void advance(DemoOrders &data)
{
    for (auto it = data.orders.rbegin(); it != data.orders.rend(); ++it) {
        const int status = it->value(QStringLiteral("status_code")).toInt();
        if (it->value(QStringLiteral("demo_kitchen")).toBool())
            continue; // the kitchen's own samples move through its actions
        if (status >= 1 && status < 4) {
            *it = sampleOrder(it->value(QStringLiteral("id")).toInteger(),
                              it->value(QStringLiteral("customer")).toString(),
                              it->value(QStringLiteral("mode")).toString(), it->value(QStringLiteral("type")).toString(),
                              status + 1,
                              QDateTime::fromString(it->value(QStringLiteral("created_at")).toString(),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              it->value(QStringLiteral("items")).toArray());
            break;
        }
    }
    const qint64 id = data.nextId++;
    data.orders.prepend(sampleOrder(id, QStringLiteral("Client web %1").arg(id % 100), QStringLiteral("del"),
                                    QStringLiteral("web"), 1, QDateTime::currentDateTime(),
                                    {line(1, QStringLiteral("Menu du jour"), 1, 14.9)}));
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

double demoPaidSales(const QList<QJsonObject> &orders, const QDateTime &dayStart)
{
    qint64 cents = 0;
    for (const QJsonObject &o : orders) {
        const QDateTime created =
            QDateTime::fromString(o.value(QStringLiteral("created_at")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (created < dayStart || created >= dayStart.addDays(1))
            continue;
        for (const QJsonValue &v : o.value(QStringLiteral("payment_lines")).toArray()) {
            const QJsonObject line = v.toObject();
            const qint64 amount = std::llround(line.value(QStringLiteral("amount")).toDouble() * 100);
            cents += line.value(QStringLiteral("is_refund")).toBool() ? -amount : amount;
        }
    }
    return double(cents) / 100;
}

void demoRegisterOrders(FakeBackend &server, DemoState &state)
{
    auto data = std::make_shared<DemoOrders>();
    seed(*data);

    server.on("GET", FakeBackend::api(QStringLiteral("/orders.php")), [data](const FakeRequest &request) {
        const int limit = qMax(0, request.queryValue(QStringLiteral("limit")).toInt());
        const int offset = qMax(0, request.queryValue(QStringLiteral("offset")).toInt());
        const QDateTime now = QDateTime::currentDateTime();
        const QString start = request.queryValue(QStringLiteral("start_sql"));
        const QString end = request.queryValue(QStringLiteral("end_sql"));
        // A period reaching back before today also lists the history's orders.
        const QDateTime from = QDateTime::fromString(start.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime to = QDateTime::fromString(end.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QList<QJsonObject> listed;
        for (const QJsonObject &o : data->orders) {
            const QDateTime created =
                QDateTime::fromString(o.value(QStringLiteral("created_at")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!from.isValid() || !to.isValid() || (created >= from && created <= to))
                listed.append(o);
        }
        listed.append(demoHistoryOrders(start, end));
        QJsonArray orders;
        for (qsizetype i = offset; i < listed.size() && orders.size() < limit; ++i)
            orders.append(listed.at(i));
        const QDateTime dayStart = serviceStart(now);
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("orders"), orders},
            {QStringLiteral("start_sql"), start.isEmpty() ? sqlTime(dayStart) : start},
            {QStringLiteral("end_sql"), end.isEmpty() ? sqlTime(dayStart.addDays(1).addSecs(-1)) : end},
            {QStringLiteral("dbt_service"), QStringLiteral("04:00:00")},
            {QStringLiteral("prep_normal_seconds"), 400},
            {QStringLiteral("prep_late_seconds"), 500},
            {QStringLiteral("stats"),
             QJsonObject{{QStringLiteral("sales"), stat(demoPaidSales(data->orders, dayStart), "up", "+12,6")},
                         {QStringLiteral("orders"), stat(double(data->orders.size()), "up", "8")},
                         {QStringLiteral("preparation"), stat(3, "down", "−5")},
                         {QStringLiteral("cancellation"), stat(0, "vide", "0")}}},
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
            if (o.value(QStringLiteral("mode")).toString() == QStringLiteral("del")
                && (o.value(QStringLiteral("status_code")).toInt() < 5
                    || o.value(QStringLiteral("status_code")).toInt() == 6))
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
        const QJsonObject order = sampleOrder(id, QStringLiteral("Client"), QStringLiteral("sp"),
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
