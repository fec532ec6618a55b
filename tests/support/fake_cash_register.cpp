/*
 * Plays the backend's cash register on a FakeBackend by registering routes for payments, order
 * reads, the session priming and the back office's selection gateway. Payment and
 * selection-payment requests pass through byKey, which decides from the request key and its
 * content whether to compute a fresh answer or replay a stored one. A fresh recording goes through
 * addLine, which rewrites the order's JSON (payment lines, paid product ids, payment status) and
 * appends a Line for the test. Shared state is m_orders, the key-to-answer table m_answered, the
 * recorded m_lines and the line and quote counters.
 */
#include "fake_cash_register.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

const QString kPaymentPath = FakeBackend::api(QStringLiteral("/order_payment.php"));
const QString kReadPath = FakeBackend::api(QStringLiteral("/order.php"));
const QString kPrimingPath = FakeBackend::api(QStringLiteral("/ticket_x_print_view.php"));
const QString kAjaxPath = QStringLiteral("/admin/ajax.php");
const QString kSelectionEndpoint = QStringLiteral("ajax_order_payment_save.php");

// Rounds to the nearest cent, so 19.99 (stored as 19.989999…) gives 1999 rather than a truncated
// 1998; a missing or non-numeric value gives 0.
qint64 centsOf(const QJsonValue &value)
{
    return std::llround(value.toDouble() * 100.0);
}

// Unparseable or empty text reads as 0, which the callers then refuse as an invalid amount.
qint64 centsOfText(const QString &text)
{
    return std::llround(text.toDouble() * 100.0);
}

// Every refusal has the same body shape, {"ok": false, "message": …}, with only the HTTP status
// varying.
FakeReply refusalReply(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, status);
}

// The gateway route is told apart by its path and query "f" alone, whatever the method, matching
// the "*" registration.
bool isSelectionRoute(const FakeRequest &request)
{
    return request.path == kAjaxPath && request.queryValue(QStringLiteral("f")) == kSelectionEndpoint;
}

// The form field carries a JSON array of ids; absent or malformed JSON yields an empty list, which
// both selection operations refuse.
QList<qint64> selectedItems(const FakeRequest &request)
{
    QList<qint64> ids;
    const QJsonArray array = QJsonDocument::fromJson(request.formValue(QStringLiteral("selected_items")).toUtf8()).array();
    for (const QJsonValue &id : array)
        ids.append(id.toInteger());
    return ids;
}

} // namespace

// The handlers capture this, so the register must outlive any request the backend may still route
// to them.
FakeCashRegister::FakeCashRegister(FakeBackend &backend, Keys keys, QObject *parent)
    : QObject(parent)
    , m_keys(keys)
{
    backend.on("POST", kPaymentPath, [this](const FakeRequest &request) { return answerPayment(request); });
    backend.on("GET", kReadPath, [this](const FakeRequest &request) { return answerRead(request); });
    // The back office's web session, primed before its first AJAX request.
    backend.on("GET", kPrimingPath, FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
    backend.onAjax("*", kSelectionEndpoint, [this](const FakeRequest &request) { return answerSelection(request); });
}

// Any request to the payment path counts, whatever its method; on the gateway only the "payment"
// operation records, not a quote.
bool FakeCashRegister::isRecording(const FakeRequest &request)
{
    if (request.path == kPaymentPath)
        return true;
    return isSelectionRoute(request) && request.formValue(QStringLiteral("operation")) == u"payment";
}

bool FakeCashRegister::isRead(const FakeRequest &request)
{
    return request.path == kReadPath;
}

bool FakeCashRegister::isCashRequest(const FakeRequest &request)
{
    return request.path == kPaymentPath || request.path == kReadPath || isSelectionRoute(request);
}

// Reads and unknown routes have no key, and an empty key makes byKey compute a fresh answer every
// time.
QString FakeCashRegister::keyOf(const FakeRequest &request)
{
    if (request.path == kPaymentPath)
        return request.json().toObject().value(QStringLiteral("payment_request_key")).toString();
    if (isSelectionRoute(request))
        return request.formValue(QStringLiteral("payment_request_key"));
    return {};
}

// QJsonObject keeps its keys sorted, so the compact text does not depend on the order the client
// sent the fields in.
QString FakeCashRegister::contentOf(const FakeRequest &request)
{
    if (request.path == kPaymentPath) {
        QJsonObject body = request.json().toObject();
        body.remove(QStringLiteral("payment_request_key"));
        return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    if (isRecording(request)) {
        QStringList pairs;
        for (const auto &[key, value] : request.form()) {
            if (key != u"payment_request_key")
                pairs.append(key + u'=' + value);
        }
        // Sorting makes "b=2&a=1" and "a=1&b=2" compare equal; repeated fields are all kept.
        pairs.sort();
        return pairs.join(u'&');
    }
    return {};
}

qint64 FakeCashRegister::orderOf(const FakeRequest &request)
{
    if (request.path == kPaymentPath)
        return request.json().toObject().value(QStringLiteral("order_id")).toInteger();
    if (request.path == kReadPath)
        return request.queryValue(QStringLiteral("id")).toLongLong();
    if (isSelectionRoute(request))
        return request.formValue(QStringLiteral("commande")).toLongLong();
    return 0;
}

// Replaces the whole order under its "id"; an order without one is stored under 0.
void FakeCashRegister::setOrder(const QJsonObject &order)
{
    m_orders.insert(order.value(QStringLiteral("id")).toInteger(), order);
}

// Refund lines subtract: a 30.00 payment and a 5.00 refund give 2500.
qint64 FakeCashRegister::netPaidCents(qint64 orderId) const
{
    qint64 net = 0;
    for (const QJsonValue &line : m_orders.value(orderId).value(QStringLiteral("payment_lines")).toArray()) {
        const QJsonObject l = line.toObject();
        net += (l.value(QStringLiteral("is_refund")).toBool() ? -1 : 1) * centsOf(l.value(QStringLiteral("amount")));
    }
    return net;
}

// A missing quantity counts as 1: delivery 2.50 plus 2 × 4.00 plus one 1.00 item gives 250 + 800 +
// 100 = 1150.
qint64 FakeCashRegister::totalCents(qint64 orderId) const
{
    const QJsonObject order = m_orders.value(orderId);
    qint64 total = centsOf(order.value(QStringLiteral("delivery_fee")));
    for (const QJsonValue &item : order.value(QStringLiteral("items")).toArray()) {
        const QJsonObject i = item.toObject();
        total += i.value(QStringLiteral("quantity")).toInteger(1) * centsOf(i.value(QStringLiteral("unit_price")));
    }
    return total;
}

QList<qint64> FakeCashRegister::paidItems(qint64 orderId) const
{
    QList<qint64> ids;
    for (const QJsonValue &id : m_orders.value(orderId).value(QStringLiteral("paid_product_ids")).toArray())
        ids.append(id.toInteger());
    return ids;
}

// Callers check the order exists first, since operator[] below would otherwise create an empty
// one. Line ids start at 1000 and run on across all orders.
qint64 FakeCashRegister::addLine(qint64 orderId, bool refund, qint64 cents, const QString &method, qint64 givenCents,
                                 const QList<qint64> &items, const FakeRequest &request)
{
    QJsonObject &order = m_orders[orderId];
    const qint64 id = m_nextLine++;
    QJsonArray lines = order.value(QStringLiteral("payment_lines")).toArray();
    lines.append(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("label"), refund ? QStringLiteral("Remboursement") : QStringLiteral("CB")},
                             {QStringLiteral("amount"), double(cents) / 100.0},
                             {QStringLiteral("is_refund"), refund}});
    order.insert(QStringLiteral("payment_lines"), lines);
    if (!items.isEmpty()) {
        QJsonArray paid = order.value(QStringLiteral("paid_product_ids")).toArray();
        for (qint64 item : items)
            paid.append(item);
        order.insert(QStringLiteral("paid_product_ids"), paid);
    }
    const qint64 net = netPaidCents(orderId);
    // 1 when fully paid, 2 when partly, 0 when nothing is net paid: with a total of 1150 and 500
    // paid, the status is 2.
    order.insert(QStringLiteral("payment_status"), net >= totalCents(orderId) ? 1 : net > 0 ? 2 : 0);
    // The token is what follows the first space; a header without a space keeps its whole text,
    // since indexOf gives -1 and mid(0) returns everything.
    const QByteArray bearer = request.header("authorization");
    m_lines.append(Line{orderId, id, refund, cents, method, givenCents, items, keyOf(request),
                        QString::fromUtf8(bearer.mid(bearer.indexOf(' ') + 1)), sequence()});
    return id;
}

FakeReply FakeCashRegister::orderReply(qint64 orderId) const
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), m_orders.value(orderId)}});
}

// With Honoured keys, a known key with the same content replays the stored reply even if the order
// has changed since, and with other content gets 422. A new key's answer is stored whatever it is,
// refusals included, so a key that first failed keeps failing the same way.
FakeReply FakeCashRegister::byKey(const FakeRequest &request, const std::function<FakeReply()> &fresh)
{
    const QString key = keyOf(request);
    if (m_keys == Keys::Ignored || key.isEmpty())
        return fresh();
    const QString content = contentOf(request);
    if (const auto first = m_answered.constFind(key); first != m_answered.constEnd()) {
        if (first->content != content)
            return refusalReply(QStringLiteral("Clé de paiement déjà utilisée pour une autre opération."), 422);
        return first->reply;
    }
    const FakeReply reply = fresh();
    m_answered.insert(key, Answered{content, reply});
    return reply;
}

// The refusal is stored under the key like any answer, so a retry with the same key and content
// gets this 409 again instead of being recorded.
FakeReply FakeCashRegister::refuse(const FakeRequest &request)
{
    return byKey(request, [] { return refusalReply(QStringLiteral("Terminal indisponible."), 409); });
}

// Checks run in order: unknown order 404, non-positive amount 400, then a refund above the net
// paid 400. For example, with 2500 net, a 30.00 refund (3000) is refused. A missing "amount_given"
// records 0.
FakeReply FakeCashRegister::recordPayment(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const qint64 orderId = body.value(QStringLiteral("order_id")).toInteger();
    const bool refund = body.value(QStringLiteral("operation")).toString() == u"refund";
    const qint64 cents = centsOf(body.value(QStringLiteral("amount")));
    if (!m_orders.contains(orderId))
        return refusalReply(QStringLiteral("Commande introuvable."), 404);
    if (cents <= 0)
        return refusalReply(QStringLiteral("Montant invalide."), 400);
    if (refund && cents > netPaidCents(orderId))
        return refusalReply(QStringLiteral("Le remboursement dépasse le montant encaissé."), 400);
    addLine(orderId, refund, cents, body.value(QStringLiteral("payment_method")).toString(),
            centsOf(body.value(QStringLiteral("amount_given"))), {}, request);
    return orderReply(orderId);
}

FakeReply FakeCashRegister::answerPayment(const FakeRequest &request)
{
    return byKey(request, [this, &request] { return recordPayment(request); });
}

// The charged amount is "amount_specific" as sent, not a sum of the selected items' prices.
FakeReply FakeCashRegister::recordSelection(const FakeRequest &request)
{
    const qint64 orderId = request.formValue(QStringLiteral("commande")).toLongLong();
    const QList<qint64> items = selectedItems(request);
    if (!m_orders.contains(orderId))
        return refusalReply(QStringLiteral("Commande introuvable."), 404);
    const QList<qint64> paid = paidItems(orderId);
    // Refused with 409 when nothing is selected, when any selected id is already paid, or when the
    // order is already fully paid.
    if (items.isEmpty() || std::any_of(items.begin(), items.end(), [&](qint64 id) { return paid.contains(id); })
        || netPaidCents(orderId) >= totalCents(orderId))
        return refusalReply(QStringLiteral("Ces articles sont déjà encaissés."), 409);
    const qint64 cents = centsOfText(request.formValue(QStringLiteral("amount_specific")));
    if (cents <= 0)
        return refusalReply(QStringLiteral("Montant invalide."), 400);
    const qint64 id = addLine(orderId, false, cents, request.formValue(QStringLiteral("payment_method")),
                              centsOfText(request.formValue(QStringLiteral("amount_given"))), items, request);
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("payment_id"), id},
                                       {QStringLiteral("is_full"), netPaidCents(orderId) >= totalCents(orderId)}});
}

// Only "payment" goes through the key table; a quote is computed afresh on each call and any other
// operation is refused with 400.
FakeReply FakeCashRegister::answerSelection(const FakeRequest &request)
{
    const QString operation = request.formValue(QStringLiteral("operation"));
    if (operation == u"payment")
        return byKey(request, [this, &request] { return recordSelection(request); });
    if (operation != u"quote_items")
        return refusalReply(QStringLiteral("Opération inconnue."), 400);
    const qint64 orderId = request.formValue(QStringLiteral("commande")).toLongLong();
    if (!m_orders.contains(orderId))
        return refusalReply(QStringLiteral("Commande introuvable."), 404);
    const QList<qint64> items = selectedItems(request);
    const QList<qint64> paid = paidItems(orderId);
    qint64 cents = 0;
    // Selected ids that match no item of the order add nothing to the quote.
    for (const QJsonValue &item : m_orders.value(orderId).value(QStringLiteral("items")).toArray()) {
        const QJsonObject i = item.toObject();
        const qint64 id = i.value(QStringLiteral("product_id")).toInteger();
        if (items.contains(id))
            cents += i.value(QStringLiteral("quantity")).toInteger(1) * centsOf(i.value(QStringLiteral("unit_price")));
    }
    // Unlike a selection payment, a quote does not refuse an order that is already fully paid.
    if (items.isEmpty() || std::any_of(items.begin(), items.end(), [&](qint64 id) { return paid.contains(id); }))
        return refusalReply(QStringLiteral("Ces articles sont déjà encaissés."), 409);
    // Each quote its own key.
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("amount"), double(cents) / 100.0},
                                       {QStringLiteral("payment_request_key"),
                                        QStringLiteral("devis-%1-%2").arg(orderId).arg(++m_nextQuote)}});
}

// An id that does not parse reads as 0, which is found only if the test set an order without an
// id.
FakeReply FakeCashRegister::answerRead(const FakeRequest &request) const
{
    const qint64 orderId = request.queryValue(QStringLiteral("id")).toLongLong();
    if (!m_orders.contains(orderId))
        return refusalReply(QStringLiteral("Commande introuvable."), 404);
    return orderReply(orderId);
}
