// The demo's cash register on one order: payments (whole, partial or of
// selected lines through the back office), refunds, the mode, the status,
// the deletion (refused for orders not taken at the counter), the merge of
// two notes (an online order cannot take one), the covers and the history.

#include "demo_backend.h"
#include "fake_backend.h"

#include "client/money.h"
#include "client/order.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Memory-only state shared by every cash register handler through one shared_ptr: the payment id
// counter, each order's event history and the pending lost-answer setting.
struct DemoCashRegister
{
    // Every payment or refund line, whatever endpoint records it, takes this value by
    // post-increment, so ids run 5000, 5001, and so on.
    qint64 nextPaymentId = 5000;
    // Filled by demoLog and read by order_timeline.php; entries stay after an order is deleted or
    // merged away.
    QHash<qint64, QJsonArray> timelines; // order id → events, oldest first
    // Trouble on demand (QVT_DEMO_LOSE_CASH_ANSWERS): how many payment or
    // refund answers are still to be lost once recorded, and how.
    int answersToLose = 0;
    // True for "drop" (the reply is cut off after its headers), false for "504" (an empty 504
    // replaces it).
    bool loseByDropping = false;
};

// "504" or "drop", optionally followed by ":" and how many answers (1 by
// default): the next payments or refunds are recorded, then their answer is
// lost (a gateway's empty 504, or the connection closed mid-answer).
void demoReadLostCashAnswers(DemoCashRegister &cash)
{
    // Read once, at registration; changing the variable afterwards has no effect.
    const QString setting = qEnvironmentVariable("QVT_DEMO_LOSE_CASH_ANSWERS").trimmed().toLower();
    if (setting.isEmpty())
        return;
    // The text before the first colon, or the whole setting when there is none; any word other
    // than 504 or drop leaves the feature off.
    const QString how = setting.section(u':', 0, 0);
    if (how != QStringLiteral("504") && how != QStringLiteral("drop"))
        return;
    bool ok = false;
    // A count that does not parse as an integer, or is negative, turns the feature off. For
    // example, "504" loses 1 answer, "drop:3" loses 3, "504:-2" gives max(0,-2) = 0, and "504:x"
    // or "504:" fail to parse and give 0.
    const int count = setting.contains(u':') ? setting.section(u':', 1).toInt(&ok) : 1;
    cash.answersToLose = setting.contains(u':') && !ok ? 0 : std::max(0, count);
    cash.loseByDropping = how == QStringLiteral("drop");
}

// The answer of a payment or refund just recorded, unless it is to be lost.
FakeReply demoCashAnswer(DemoCashRegister &cash, FakeReply answer)
{
    // Once the count is spent, answers pass through unchanged; the count goes down only for an
    // answer actually lost.
    if (cash.answersToLose <= 0)
        return answer;
    --cash.answersToLose;
    if (cash.loseByDropping) {
        // The full reply is kept, but the flag makes it stop after its headers.
        answer.dropAfterHeaders = true;
        return answer;
    }
    // The payment stays recorded even though the client sees an empty 504. A retry with the same
    // request key is then answered with the order as it stands instead of paying twice.
    return FakeReply::empty(504);
}

QString demoCashNow()
{
    // Local time to the second, in the same text form used for every logged event.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

qint64 demoCashCents(double euros)
{
    // From here on amounts are whole cents, so checks such as refund against amount paid compare
    // integers rather than doubles.
    return qvtMoney(euros).roundedCents();
}

double demoCashEuros(qint64 cents)
{
    // Back to euros only for JSON output; 1250 becomes 12.5.
    return double(cents) / 100.0;
}

QVTMoney demoLineTotal(const QJsonObject &line)
{
    // Prices a line through the client's own OrderLineItem parsing, so the fake server and the
    // client agree on line totals.
    return OrderLineItem::fromApiJson(line).total();
}

qint64 demoLineCents(const QJsonObject &line)
{
    return demoLineTotal(line).roundedCents();
}

// The amount, VAT lines and payment status follow the lines and payments.
void demoRefreshAmount(QJsonObject &order)
{
    demoCompleteOrder(order);
}

QString demoMethodLabel(const QString &method)
{
    if (method == QStringLiteral("cash"))
        return QStringLiteral("Espèces");
    if (method == QStringLiteral("cheque_vacance"))
        return QStringLiteral("Chèque vacances");
    if (method == QStringLiteral("ticket_restaurant"))
        return QStringLiteral("Ticket-restaurant");
    // Any other method, empty or unknown included, is labelled as card.
    return QStringLiteral("CB");
}

// A payment or a refund; a payment in cash keeps what was handed over.
void demoAddPaymentLine(QJsonObject &order, qint64 id, const QString &label, qint64 cents, bool refund,
                        qint64 givenCents = 0)
{
    // QJsonObject holds values, so the array is copied, appended to and written back; without the
    // insert the new line would be lost.
    QJsonArray lines = order.value(QStringLiteral("payment_lines")).toArray();
    QJsonObject line{{QStringLiteral("id"), id},
                     {QStringLiteral("label"), label},
                     {QStringLiteral("amount"), demoCashEuros(cents)},
                     {QStringLiteral("is_refund"), refund}};
    // amount_given is stored only when change is due. Paying 1250 with 2000 stores 20.0, while
    // paying with exactly 1250, or with 0 for a non-cash method, stores nothing.
    if (givenCents > cents)
        line.insert(QStringLiteral("amount_given"), demoCashEuros(givenCents));
    lines.append(line);
    order.insert(QStringLiteral("payment_lines"), lines);
    // Recomputed after each line so payment_status is current at once; the line-selection payment
    // reads it right after for is_full.
    demoRefreshAmount(order);
}

// The order as the editor reads it: with the catalogue it always carries.
FakeReply demoOrderReply(const FakeBackend &server, const QJsonObject &order, const QString &message = {})
{
    // The stored order is passed by const reference; only the reply carries the catalogue added by
    // demoWithCatalogue.
    QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("order"), demoWithCatalogue(order, server.origin())}};
    if (!message.isEmpty())
        reply.insert(QStringLiteral("message"), message);
    return FakeReply::json(reply);
}

FakeReply demoMissingOrder()
{
    return refusal(QStringLiteral("Commande introuvable."), 404);
}

void demoLog(DemoCashRegister &cash, qint64 orderId, const QString &label, const QString &details,
             const QString &tone, const QString &icon)
{
    // operator[] creates the order's list on its first event; every event is attributed to the
    // same fixed user and to the register.
    cash.timelines[orderId].append(QJsonObject{{QStringLiteral("action_label"), label},
                                               {QStringLiteral("details"), details},
                                               {QStringLiteral("source"), QStringLiteral("caisse")},
                                               {QStringLiteral("user_name"), QStringLiteral("Julie Caron")},
                                               {QStringLiteral("created_at"), demoCashNow()},
                                               {QStringLiteral("tone"), tone},
                                               {QStringLiteral("icon"), icon}});
}

QString demoAmountText(qint64 cents)
{
    // Two decimals and no space: 1250 gives "12.50€".
    return QString::number(demoCashEuros(cents), 'f', 2) + QStringLiteral("€");
}

} // namespace

void demoRegisterCashRegister(FakeBackend &server, DemoState &state)
{
    // One register per registration, captured by every handler below so they share ids and
    // histories.
    auto cash = std::make_shared<DemoCashRegister>();
    demoReadLostCashAnswers(*cash);
    DemoState *st = &state;
    // Lets the handlers notify without checking that ordersChanged is set; the reason string tells
    // listeners what kind of change happened.
    const auto changed = [st](const QString &reason) {
        if (st->ordersChanged)
            st->ordersChanged(reason);
    };

    // The JSON body carries order_id, amount in euros, payment_method, operation ("refund" or
    // anything else for a payment) and payment_request_key.
    server.on("POST", FakeBackend::api(QStringLiteral("/order_payment.php")), [st, cash, changed, backend = &server](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject *order = st->orderById ? st->orderById(body.value(QStringLiteral("order_id")).toInteger()) : nullptr;
        if (!order)
            return demoMissingOrder();
        // A key already recorded (a retry after a lost answer): the order as it is.
        if (!backend->claimRequestKey(request.path, body.value(QStringLiteral("payment_request_key")).toString()))
            return demoOrderReply(*backend, *order);
        const qint64 amount = demoCashCents(body.value(QStringLiteral("amount")).toDouble());
        if (amount <= 0)
            return refusal(QStringLiteral("Montant invalide."), 400);
        const qint64 id = order->value(QStringLiteral("id")).toInteger();
        const QString method = body.value(QStringLiteral("payment_method")).toString();
        if (body.value(QStringLiteral("operation")).toString() == QStringLiteral("refund")) {
            // A refund above what demoNetPaidCents reports for the order is refused; an equal
            // amount is accepted. The refund line keeps a positive amount and is marked by
            // is_refund.
            if (amount > demoNetPaidCents(*order))
                return refusal(QStringLiteral("Le remboursement dépasse le montant encaissé."), 400);
            demoAddPaymentLine(*order, cash->nextPaymentId++, QStringLiteral("Remboursement ") + demoMethodLabel(method),
                               amount, true);
            demoLog(*cash, id, QStringLiteral("Remboursement"), demoAmountText(amount), QStringLiteral("danger"),
                    QStringLiteral("rotate-ccw"));
            // Listeners are told before the answer may be lost, so other views change even when
            // this client never sees the reply.
            changed(QStringLiteral("order_refund"));
            return demoCashAnswer(*cash, demoOrderReply(*backend, *order, QStringLiteral("Remboursement enregistré")));
        }
        // Only cash keeps amount_given. It is read through toVariant().toString() so it works
        // whether the client sends it as a number or as text.
        demoAddPaymentLine(*order, cash->nextPaymentId++, QStringLiteral("Paiement ") + demoMethodLabel(method), amount,
                           false,
                           method == QStringLiteral("cash")
                               ? demoCashCents(body.value(QStringLiteral("amount_given")).toVariant().toString().toDouble())
                               : 0);
        demoLog(*cash, id, QStringLiteral("Paiement"), demoAmountText(amount) + QStringLiteral(" (")
                                                           + demoMethodLabel(method) + u')',
                QStringLiteral("success"), QStringLiteral("credit-card"));
        changed(QStringLiteral("order_payment"));
        // Payments, like refunds, go through demoCashAnswer, so both can be lost under the
        // environment setting.
        return demoCashAnswer(*cash, demoOrderReply(*backend, *order));
    });

    // The back office: the web session's priming and the payment of selected lines.
    server.on("GET", FakeBackend::api(QStringLiteral("/ticket_x_print_view.php")), [](const FakeRequest &) {
        // A fixed page; its content is not checked by anything shown here.
        return FakeReply::text("<!doctype html><html><body>Ticket X</body></html>", 200, "text/html; charset=utf-8");
    });
    // Accepts any HTTP method, but only requests whose "f" query parameter names this same script.
    server.onAjax("*", QStringLiteral("ajax_order_payment_save.php"), [st, cash, changed](const FakeRequest &request) {
        if (request.queryValue(QStringLiteral("f")) != QStringLiteral("ajax_order_payment_save.php"))
            return refusal(QStringLiteral("Fonction indisponible en démo."), 404);
        QJsonObject *order = st->orderById ? st->orderById(request.formValue(QStringLiteral("commande")).toLongLong())
                                           : nullptr;
        if (!order)
            return demoMissingOrder();
        // selected_items must be a JSON array of product ids; anything else parses to an empty
        // array, giving an amount of 0.
        const QJsonArray ids = QJsonDocument::fromJson(request.formValue(QStringLiteral("selected_items")).toUtf8()).array();
        // Adds the total of each line whose product_id matches a selected id. A line counts once
        // per matching id, and lines sharing a product all count. For example, lines of product 7
        // at 4.50 and product 9 at 3.00 with [7] give 450.
        qint64 amount = 0;
        for (const QJsonValue &line : order->value(QStringLiteral("items")).toArray()) {
            const qint64 lineId = line.toObject().value(QStringLiteral("product_id")).toInteger();
            for (const QJsonValue &id : ids) {
                if (id.toInteger() == lineId)
                    amount += demoLineCents(line.toObject());
            }
        }
        // The key depends only on the order id and the amount, for example "demo-1042-450". A save
        // is accepted only when the selection still prices to the quoted amount.
        const QString key = QStringLiteral("demo-%1-%2").arg(order->value(QStringLiteral("id")).toInteger()).arg(amount);
        // quote_items only prices the selection and hands out the key; nothing is recorded.
        if (request.formValue(QStringLiteral("operation")) == QStringLiteral("quote_items"))
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("amount"), demoCashEuros(amount)},
                                               {QStringLiteral("payment_request_key"), key}});
        // A changed or empty selection is answered with ok false in JSON rather than through
        // refusal().
        if (request.formValue(QStringLiteral("payment_request_key")) != key || amount <= 0)
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                               {QStringLiteral("message"), QStringLiteral("Sélection modifiée.")}});
        const qint64 paymentId = cash->nextPaymentId++;
        const QString method = request.formValue(QStringLiteral("payment_method"));
        demoAddPaymentLine(*order, paymentId, QStringLiteral("Paiement ") + demoMethodLabel(method), amount, false,
                           method == QStringLiteral("cash")
                               ? demoCashCents(request.formValue(QStringLiteral("amount_given")).toDouble())
                               : 0);
        // Selected ids are appended as sent, duplicates included.
        QJsonArray paid = order->value(QStringLiteral("paid_product_ids")).toArray();
        for (const QJsonValue &id : ids)
            paid.append(id);
        order->insert(QStringLiteral("paid_product_ids"), paid);
        demoLog(*cash, order->value(QStringLiteral("id")).toInteger(), QStringLiteral("Paiement"),
                demoAmountText(amount) + QStringLiteral(" (articles)"), QStringLiteral("success"),
                QStringLiteral("credit-card"));
        changed(QStringLiteral("order_payment"));
        // This answer does not go through demoCashAnswer, so the lost-answer setting never applies
        // here.
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("payment_id"), paymentId},
                                           {QStringLiteral("is_full"), order->value(QStringLiteral("payment_status")).toInt() == 1},
                                           {QStringLiteral("message"), QStringLiteral("Paiement des articles enregistré.")}});
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_mode.php")), [st, cash, changed, backend = &server](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject *order = st->orderById ? st->orderById(body.value(QStringLiteral("order_id")).toInteger()) : nullptr;
        if (!order)
            return demoMissingOrder();
        const QString mode = body.value(QStringLiteral("mode")).toString();
        // Only sp, ae and del are accepted; the amount is not recomputed on a mode change.
        if (mode != QStringLiteral("sp") && mode != QStringLiteral("ae") && mode != QStringLiteral("del"))
            return refusal(QStringLiteral("Mode de commande invalide."), 400);
        order->insert(QStringLiteral("mode"), mode);
        demoLog(*cash, order->value(QStringLiteral("id")).toInteger(), QStringLiteral("Mode modifié"), mode,
                QStringLiteral("warning"), QStringLiteral("shuffle"));
        changed(QStringLiteral("order_mode"));
        return demoOrderReply(*backend, *order);
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_status.php")), [st, cash, changed, backend = &server](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject *order = st->orderById ? st->orderById(body.value(QStringLiteral("order_id")).toInteger()) : nullptr;
        if (!order)
            return demoMissingOrder();
        // Without a status key the order is left as it is, yet the event is still logged (as 0)
        // and listeners are notified.
        const int status = body.value(QStringLiteral("status")).toInt();
        if (body.contains(QStringLiteral("status"))) {
            order->insert(QStringLiteral("status_code"), status);
            // Maps status to a preparation stage: below 2 gives 0, 2 and 3 give 1, 4 and above
            // give 2.
            order->insert(QStringLiteral("status_preparation"), status >= 4 ? 2 : (status >= 2 ? 1 : 0));
            // date_envoi is set only the first time status 2 is reached; a later return to 2 keeps
            // it.
            if (status == 2 && order->value(QStringLiteral("date_envoi")).toString().isEmpty())
                order->insert(QStringLiteral("date_envoi"), demoCashNow());
            // Taken in charge by the driver: the delivery's time runs from now.
            if (status == 6)
                order->insert(QStringLiteral("delivery_started_at"), demoCashNow());
        }
        demoLog(*cash, order->value(QStringLiteral("id")).toInteger(), QStringLiteral("Statut modifié"),
                status == 2 ? QStringLiteral("En préparation") : QString::number(status), QStringLiteral("warning"),
                QStringLiteral("check-circle"));
        changed(QStringLiteral("order_status"));
        return demoOrderReply(*backend, *order);
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_delete.php")), [st, changed](const FakeRequest &request) {
        const qint64 id = request.json().toObject().value(QStringLiteral("order_id")).toInteger();
        QJsonObject *order = st->orderById ? st->orderById(id) : nullptr;
        if (!order)
            return demoMissingOrder();
        // The type is checked before payment, so a paid web order gets 403, not 409.
        if (order->value(QStringLiteral("type")).toString() != QStringLiteral("caisse"))
            return refusal(QStringLiteral("Seules les commandes de la caisse peuvent être supprimées."), 403);
        if (order->value(QStringLiteral("payment_status")).toInt() != 0)
            return refusal(QStringLiteral("Suppression impossible: commande payée."), 409);
        st->removeOrder(id);
        changed(QStringLiteral("order_delete"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("message"), QString()}});
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_merge.php")), [st, cash, changed](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        const qint64 sourceId = body.value(QStringLiteral("source_id")).toInteger();
        QJsonObject *source = st->orderById ? st->orderById(sourceId) : nullptr;
        if (!source)
            return demoMissingOrder();
        // Only web orders are blocked from receiving a note. The reason is listed with each
        // destination and checked again on the merge itself.
        const auto blockOf = [](const QJsonObject &o) {
            if (o.value(QStringLiteral("type")).toString() == QStringLiteral("web"))
                return QStringLiteral("Une commande en ligne ne peut pas recevoir une autre note.");
            return QString();
        };
        if (body.value(QStringLiteral("action")).toString() == QStringLiteral("destinations")) {
            QJsonArray destinations;
            // Scans ids from source+40 down to source-59, highest first, and stops at 8 candidates
            // (source 1000 scans 1040 to 941). It keeps unpaid orders with status below 5 that are
            // neither uber nor deliveroo.
            for (qint64 id = sourceId + 40; id > sourceId - 60 && destinations.size() < 8; --id) {
                const QJsonObject *o = id == sourceId ? nullptr : st->orderById(id);
                if (!o || o->value(QStringLiteral("payment_status")).toInt() != 0
                    || o->value(QStringLiteral("status_code")).toInt() >= 5
                    || o->value(QStringLiteral("type")).toString() == QStringLiteral("uber")
                    || o->value(QStringLiteral("type")).toString() == QStringLiteral("deliveroo"))
                    continue;
                destinations.append(QJsonObject{{QStringLiteral("id"), id},
                                                {QStringLiteral("reference"), o->value(QStringLiteral("reference"))},
                                                {QStringLiteral("table_number"), o->value(QStringLiteral("table_number"))},
                                                {QStringLiteral("date"), o->value(QStringLiteral("created_at"))},
                                                {QStringLiteral("merge_block_reason"), blockOf(*o)}});
            }
            // The listing reports a block reason for a source that has any payment status other
            // than 0.
            const bool paid = source->value(QStringLiteral("payment_status")).toInt() != 0;
            return FakeReply::json(QJsonObject{
                {QStringLiteral("ok"), true},
                {QStringLiteral("destinations"), destinations},
                {QStringLiteral("source_block_reason"),
                 paid ? QStringLiteral("Une note encaissée ne peut pas être fusionnée.") : QString()}});
        }
        const qint64 destinationId = body.value(QStringLiteral("destination_id")).toInteger();
        // Merging an order into itself is answered as a missing order.
        QJsonObject *destination = destinationId == sourceId ? nullptr : st->orderById(destinationId);
        if (!destination)
            return demoMissingOrder();
        // At merge time only the web-order block is checked; its text becomes the 409 message.
        if (!blockOf(*destination).isEmpty())
            return refusal(blockOf(*destination), 409);
        // Only the source's items are copied, appended after the destination's own lines.
        QJsonArray items = destination->value(QStringLiteral("items")).toArray();
        for (const QJsonValue &line : source->value(QStringLiteral("items")).toArray())
            items.append(line);
        destination->insert(QStringLiteral("items"), items);
        // The destination's totals are recomputed before the source is removed, and the event is
        // logged under the destination's id.
        demoRefreshAmount(*destination);
        demoLog(*cash, destinationId, QStringLiteral("Notes fusionnées"),
                source->value(QStringLiteral("reference")).toString(), QStringLiteral("warning"),
                QStringLiteral("shuffle"));
        st->removeOrder(sourceId);
        changed(QStringLiteral("order_merge"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), destinationId}});
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_covers.php")), [st, cash](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject *order = st->orderById ? st->orderById(body.value(QStringLiteral("order_id")).toInteger()) : nullptr;
        if (!order)
            return demoMissingOrder();
        // A missing or non-integer count reads as 0 and is refused like zero or negative counts.
        const qint64 count = body.value(QStringLiteral("cover_count")).toInteger();
        if (count < 1)
            return refusal(QStringLiteral("Nombre de couverts invalide."), 400);
        order->insert(QStringLiteral("cover_count"), count);
        demoLog(*cash, order->value(QStringLiteral("id")).toInteger(), QStringLiteral("Couverts"),
                QString::number(count), QStringLiteral("warning"), QStringLiteral("user"));
        // Changing covers is logged but does not notify order listeners.
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    server.on("GET", FakeBackend::api(QStringLiteral("/order_timeline.php")), [st, cash](const FakeRequest &request) {
        const qint64 id = request.queryValue(QStringLiteral("order_id")).toLongLong();
        const QJsonObject *order = st->orderById ? st->orderById(id) : nullptr;
        if (!order)
            return demoMissingOrder();
        // The creation event is built from the order on each call and never stored. Any type other
        // than caisse counts as the website, and the logged events follow in the order they were
        // recorded.
        QJsonArray events{QJsonObject{{QStringLiteral("action_label"), QStringLiteral("Commande créée")},
                                      {QStringLiteral("source"), order->value(QStringLiteral("type")).toString() == QStringLiteral("caisse")
                                                                      ? QStringLiteral("caisse")
                                                                      : QStringLiteral("Site web")},
                                      {QStringLiteral("created_at"), order->value(QStringLiteral("created_at"))},
                                      {QStringLiteral("tone"), QStringLiteral("success")},
                                      {QStringLiteral("icon"), QStringLiteral("plus-circle")}}};
        for (const QJsonValue &event : cash->timelines.value(id))
            events.append(event);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("events"), events}});
    });
}
