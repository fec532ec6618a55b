/*
 * Simulates the kitchen endpoints on a FakeBackend. The constructor registers handlers that read
 * and change the public orders and zones lists, so tests seed state, drive the program, then
 * inspect the lists or the recorded requests through lastBody(). Any endpoint listed in scripted
 * returns its canned reply instead, except order.php, which always searches orders. The POST order
 * actions share one wrapper that looks the order up by order_id, applies an edit in place and
 * returns the updated order.
 */
#include "kitchen_backend.h"

namespace {

FakeReply kitchenRefusal(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, status);
}

} // namespace

KitchenBackend::KitchenBackend(FakeBackend &fake)
    : server(fake)
{
    server.on("GET", FakeBackend::api(QStringLiteral("/prepare.php")), [this](const FakeRequest &request) {
        // A scripted entry for this path is returned before any order is read.
        if (scripted.contains(QStringLiteral("/prepare.php")))
            return scripted.value(QStringLiteral("/prepare.php"));
        QJsonArray list;
        // o is a copy, so merging changes and lineIds affects only the reply, not the stored
        // orders. Both maps are keyed by the order id as a decimal string, such as "7".
        for (QJsonObject o : std::as_const(orders)) {
            const QString id = QString::number(o.value(QStringLiteral("id")).toInteger());
            if (changes.contains(id))
                o.insert(QStringLiteral("preparation_changes"), changes.value(id));
            if (lineIds.contains(id))
                o.insert(QStringLiteral("preparation_line_ids"), lineIds.value(id));
            list.append(o);
        }
        // The requested zone id is echoed back; a missing or non-numeric value becomes 0.
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("orders"), list},
            {QStringLiteral("preparation_zone_id"), request.queryValue(QStringLiteral("preparation_zone_id")).toLongLong()}});
    });
    server.on("GET", FakeBackend::api(QStringLiteral("/order.php")), [this](const FakeRequest &request) {
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        const QString uuid = request.queryValue(QStringLiteral("uuid"));
        for (const QJsonObject &o : std::as_const(orders)) {
            // A non-empty uuid takes precedence and the id is then ignored; without a uuid, the
            // numeric id must match.
            if ((!uuid.isEmpty() && o.value(QStringLiteral("uuid")).toString() == uuid)
                || (uuid.isEmpty() && o.value(QStringLiteral("id")).toInteger() == id))
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), o}});
        }
        return kitchenRefusal(QStringLiteral("Commande introuvable."), 404);
    });
    // Builds a POST handler for endpoint that runs apply on the stored order. With withExtra set,
    // the keys of statusExtra are merged into the reply after ok and order, and they overwrite
    // those keys if the names clash.
    const auto action = [this](const QString &endpoint, std::function<void(QJsonObject &, const QJsonObject &)> apply,
                               bool withExtra = false) {
        server.on("POST", FakeBackend::api(endpoint), [this, endpoint, apply, withExtra](const FakeRequest &request) {
            if (scripted.contains(endpoint))
                return scripted.value(endpoint);
            const QJsonObject body = request.json().toObject();
            // find() returns a pointer into orders, so apply edits the stored order and later GETs
            // see the change.
            QJsonObject *o = find(body.value(QStringLiteral("order_id")).toInteger());
            if (!o)
                return kitchenRefusal(QStringLiteral("Commande introuvable."), 404);
            apply(*o, body);
            QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("order"), *o}};
            if (withExtra) {
                for (auto it = statusExtra.begin(); it != statusExtra.end(); ++it)
                    reply.insert(it.key(), it.value());
            }
            return FakeReply::json(reply);
        });
    };
    // Only the fields present in the body are copied, so a body with status_preparation alone
    // leaves status untouched.
    action(QStringLiteral("/order_status.php"), [](QJsonObject &o, const QJsonObject &body) {
        if (body.contains(QStringLiteral("status_preparation")))
            o.insert(QStringLiteral("status_preparation"), body.value(QStringLiteral("status_preparation")));
        if (body.contains(QStringLiteral("status")))
            o.insert(QStringLiteral("status"), body.value(QStringLiteral("status")));
    }, true);
    action(QStringLiteral("/order_ready_photo.php"), [](QJsonObject &o, const QJsonObject &body) {
        // Any photo_kind other than delivery counts as a ready photo. The URL uses the order id;
        // for example, order 7 gives /photos/7.png.
        const bool delivery = body.value(QStringLiteral("photo_kind")).toString() == QStringLiteral("delivery");
        o.insert(delivery ? QStringLiteral("has_delivery_photo") : QStringLiteral("has_ready_photo"), true);
        o.insert(delivery ? QStringLiteral("photo_delivery_url") : QStringLiteral("photo_ready_url"),
                 QStringLiteral("/photos/%1.png").arg(o.value(QStringLiteral("id")).toInteger()));
    });
    action(QStringLiteral("/order_prepare_priority.php"), [](QJsonObject &o, const QJsonObject &body) {
        o.insert(QStringLiteral("prepare_priority"), body.value(QStringLiteral("priority")));
    });
    action(QStringLiteral("/order_item_prepare.php"), [](QJsonObject &o, const QJsonObject &body) {
        QJsonArray items = o.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            // Every line with the given product_id is updated, not just the first, and prepared is
            // true only when the body's value is 1.
            if (line.value(QStringLiteral("product_id")).toInteger() == body.value(QStringLiteral("product_id")).toInteger()) {
                line.insert(QStringLiteral("is_prepared"), body.value(QStringLiteral("prepared")).toInt() == 1);
                // QJsonArray holds values, so the changed line is written back here and the whole
                // array is reinserted below.
                items.replace(i, line);
            }
        }
        o.insert(QStringLiteral("items"), items);
    });
    action(QStringLiteral("/order_delay.php"), [](QJsonObject &o, const QJsonObject &body) {
        o.insert(QStringLiteral("delay_minutes"), body.value(QStringLiteral("delay_minutes")));
    });
    action(QStringLiteral("/order_uber_cancel.php"), [](QJsonObject &o, const QJsonObject &) {
        // Sets status to 7 whatever the body holds.
        o.insert(QStringLiteral("status"), 7);
    });
    // Ignores the body and, unless a reply is scripted, reports one dispatched directory job.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_print.php")), [this](const FakeRequest &) {
        if (scripted.contains(QStringLiteral("/order_print.php")))
            return scripted.value(QStringLiteral("/order_print.php"));
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("mode"), QStringLiteral("directory")},
            {QStringLiteral("directory_job"), QJsonObject{{QStringLiteral("handled"), true}, {QStringLiteral("dispatched"), 1}}}});
    });
    // Also answers GET with the zone list; a POST first creates a zone, or renames or deletes one
    // by id.
    server.on("*", FakeBackend::api(QStringLiteral("/settings.php")), [this](const FakeRequest &request) {
        const QString endpoint = QStringLiteral("/settings.php");
        if (scripted.contains(endpoint))
            return scripted.value(endpoint);
        if (request.method == "POST") {
            const QJsonObject change = request.json().toObject();
            const QString act = change.value(QStringLiteral("action")).toString();
            const qint64 id = change.value(QStringLiteral("id")).toInteger();
            // New zones take nextZoneId and the counter advances, so ids stay unique after
            // deletes.
            if (act == QStringLiteral("create")) {
                zones.append(QJsonObject{{QStringLiteral("id"), nextZoneId++}, {QStringLiteral("name"), change.value(QStringLiteral("name"))}});
            } else {
                // Any action other than create or delete renames. An unknown id changes nothing,
                // and the list is returned as it was.
                for (qsizetype i = 0; i < zones.size(); ++i) {
                    if (zones.at(i).value(QStringLiteral("id")).toInteger() != id)
                        continue;
                    if (act == QStringLiteral("delete"))
                        zones.removeAt(i);
                    else
                        zones[i].insert(QStringLiteral("name"), change.value(QStringLiteral("name")));
                    // Stops at the first match, so the loop does not go on after removeAt has
                    // shifted the list.
                    break;
                }
            }
        }
        QJsonArray list;
        for (const QJsonObject &z : std::as_const(zones))
            list.append(z);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("zones"), list}});
    });
}

QJsonObject KitchenBackend::lastBody(const QString &endpoint) const
{
    const auto list = server.requestsTo(FakeBackend::api(endpoint));
    // The last request to the endpoint is used; with no request, the result is an empty object.
    return list.isEmpty() ? QJsonObject{} : list.last().json().toObject();
}

QJsonObject *KitchenBackend::find(qint64 id)
{
    for (QJsonObject &o : orders) {
        // A linear search that returns the first order with that id. The pointer stays valid only
        // until orders is resized.
        if (o.value(QStringLiteral("id")).toInteger() == id)
            return &o;
    }
    return nullptr;
}

QJsonObject KitchenBackend::order(qint64 id, const QString &type, int status, const QString &createdAt)
{
    // A fixture order with uuid k-<id>, reference C<id>, status_preparation 1, an amount of 12.5
    // and two items for products 11 and 12.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("uuid"), QStringLiteral("k-%1").arg(id)},
        {QStringLiteral("reference"), QStringLiteral("C%1").arg(id)},
        {QStringLiteral("type"), type},
        {QStringLiteral("status"), status},
        {QStringLiteral("status_preparation"), 1},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("amount"), 12.5},
        {QStringLiteral("items"),
         QJsonArray{QJsonObject{{QStringLiteral("product_id"), 11}, {QStringLiteral("name"), QStringLiteral("Burger")}, {QStringLiteral("quantity"), 2}},
                    QJsonObject{{QStringLiteral("product_id"), 12}, {QStringLiteral("name"), QStringLiteral("Frites")}, {QStringLiteral("quantity"), 1}}}},
    };
}
