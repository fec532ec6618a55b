#include "fake_cash_register.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

const QString kPaymentPath = FakeBackend::api(QStringLiteral("/order_payment.php"));
const QString kReadPath = FakeBackend::api(QStringLiteral("/order.php"));

qint64 centsOf(const QJsonValue &value)
{
    return std::llround(value.toDouble() * 100.0);
}

FakeReply refusalReply(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, status);
}

} // namespace

FakeCashRegister::FakeCashRegister(FakeBackend &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{
    backend.on("POST", kPaymentPath, [this](const FakeRequest &request) { return answerPayment(request); });
    backend.on("GET", kReadPath, [this](const FakeRequest &request) { return answerRead(request); });
}

void FakeCashRegister::setOrder(const QJsonObject &order)
{
    m_orders.insert(order.value(QStringLiteral("id")).toInteger(), order);
}

qint64 FakeCashRegister::netPaidCents(qint64 orderId) const
{
    qint64 net = 0;
    for (const QJsonValue &line : m_orders.value(orderId).value(QStringLiteral("payment_lines")).toArray()) {
        const QJsonObject l = line.toObject();
        net += (l.value(QStringLiteral("is_refund")).toBool() ? -1 : 1) * centsOf(l.value(QStringLiteral("amount")));
    }
    return net;
}

void FakeCashRegister::addLine(qint64 orderId, bool refund, qint64 cents, const QString &method, qint64 givenCents,
                               const QString &key)
{
    QJsonObject &order = m_orders[orderId];
    const qint64 id = m_nextLine++;
    QJsonArray lines = order.value(QStringLiteral("payment_lines")).toArray();
    lines.append(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("label"), refund ? QStringLiteral("Remboursement") : QStringLiteral("CB")},
                             {QStringLiteral("amount"), double(cents) / 100.0},
                             {QStringLiteral("is_refund"), refund}});
    order.insert(QStringLiteral("payment_lines"), lines);
    qint64 total = std::llround(order.value(QStringLiteral("delivery_fee")).toDouble() * 100.0);
    for (const QJsonValue &item : order.value(QStringLiteral("items")).toArray()) {
        const QJsonObject i = item.toObject();
        total += i.value(QStringLiteral("quantity")).toInteger(1) * centsOf(i.value(QStringLiteral("unit_price")));
    }
    const qint64 net = netPaidCents(orderId);
    order.insert(QStringLiteral("payment_status"), net >= total ? 1 : net > 0 ? 2 : 0);
    m_lines.append(Line{orderId, id, refund, cents, method, givenCents, key, sequence()});
}

qint64 FakeCashRegister::recordOther(qint64 orderId, bool refund, qint64 cents)
{
    addLine(orderId, refund, cents, QStringLiteral("card"), 0, QString());
    return m_lines.last().id;
}

bool FakeCashRegister::record(const QJsonObject &body)
{
    const QString key = body.value(QStringLiteral("payment_request_key")).toString();
    if (!m_backend.claimRequestKey(kPaymentPath, key))
        return false;
    addLine(body.value(QStringLiteral("order_id")).toInteger(),
            body.value(QStringLiteral("operation")).toString() == QStringLiteral("refund"),
            centsOf(body.value(QStringLiteral("amount"))), body.value(QStringLiteral("payment_method")).toString(),
            centsOf(body.value(QStringLiteral("amount_given"))), key);
    return true;
}

FakeReply FakeCashRegister::orderReply(qint64 orderId) const
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), m_orders.value(orderId)}});
}

FakeReply FakeCashRegister::answerPayment(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString key = body.value(QStringLiteral("payment_request_key")).toString();
    const qint64 orderId = body.value(QStringLiteral("order_id")).toInteger();
    const bool refund = body.value(QStringLiteral("operation")).toString() == QStringLiteral("refund");
    const qint64 cents = centsOf(body.value(QStringLiteral("amount")));
    m_sent.append(Sent{key, orderId, refund, cents, body.value(QStringLiteral("payment_method")).toString(),
                       centsOf(body.value(QStringLiteral("amount_given"))),
                       body.value(QStringLiteral("amount_type")).toString(), sequence()});
    QJsonObject content = body;
    content.remove(QStringLiteral("payment_request_key"));
    const QByteArray canonical = QJsonDocument(content).toJson(QJsonDocument::Compact);
    if (!key.isEmpty()) {
        const auto first = m_bodies.constFind(key);
        if (first == m_bodies.constEnd())
            m_bodies.insert(key, canonical);
        else if (*first != canonical && !m_twoBodies.contains(key))
            m_twoBodies.append(key);
    }
    const Fate fate = fates.isEmpty() ? Fate::Answered : fates.takeFirst();
    if (failReadAfterPayment) {
        failReadAfterPayment = false;
        failNextRead = true;
    }
    if (!m_orders.contains(orderId))
        return refusalReply(QStringLiteral("Commande introuvable."), 404);
    const bool repeated = m_backend.claimedRequestKeys(kPaymentPath).contains(key);
    if (fate == Fate::NotRecorded5xx)
        return FakeReply::text("<html>502 Bad Gateway</html>", 502, "text/html");
    if (!repeated && fate == Fate::Refused)
        return refusalReply(QStringLiteral("Terminal indisponible."), 409);
    if (!repeated && cents <= 0)
        return refusalReply(QStringLiteral("Montant invalide."), 400);
    if (!repeated && refund && cents > netPaidCents(orderId))
        return refusalReply(QStringLiteral("Le remboursement dépasse le montant encaissé."), 400);
    if (fate == Fate::RecordedLater) {
        if (!repeated)
            m_pending.append(Pending{body, false});
        return FakeReply::text("<html>504 Gateway Time-out</html>", 504, "text/html");
    }
    record(body);
    FakeReply reply = orderReply(orderId);
    switch (fate) {
    case Fate::Lost504:
        return FakeReply::text("<html>504 Gateway Time-out</html>", 504, "text/html");
    case Fate::LostDropped:
        reply.dropAfterHeaders = true;
        return reply;
    case Fate::LostProxyPage:
        return FakeReply::text("<html>403 Forbidden</html>", 403, "text/html");
    case Fate::Lost408:
        return refusalReply(QStringLiteral("Délai dépassé."), 408);
    case Fate::Lost429:
        return refusalReply(QStringLiteral("Trop de requêtes."), 429);
    default:
        return reply;
    }
}

void FakeCashRegister::resolvePending(qint64 orderId, bool all)
{
    for (qsizetype i = 0; i < m_pending.size();) {
        const Pending pending = m_pending.at(i);
        const bool ofOrder = orderId == 0 || pending.body.value(QStringLiteral("order_id")).toInteger() == orderId;
        if (!ofOrder || (!pending.readSince && !all)) {
            ++i;
            continue;
        }
        m_pending.removeAt(i);
        if (landLater())
            record(pending.body);
    }
}

void FakeCashRegister::landPending(bool all)
{
    resolvePending(0, all);
}

bool FakeCashRegister::hasPending(qint64 orderId) const
{
    for (const Pending &pending : m_pending) {
        if (pending.body.value(QStringLiteral("order_id")).toInteger() == orderId)
            return true;
    }
    return false;
}

FakeReply FakeCashRegister::answerRead(const FakeRequest &request)
{
    sequence();
    const qint64 orderId = request.queryValue(QStringLiteral("id")).toLongLong();
    // A recording left for later lands (or not) before the order's next
    // read, never before the first one that follows it.
    resolvePending(orderId, false);
    for (Pending &pending : m_pending) {
        if (pending.body.value(QStringLiteral("order_id")).toInteger() == orderId)
            pending.readSince = true;
    }
    if (failNextRead) {
        failNextRead = false;
        return refusalReply(QStringLiteral("Panne du serveur."), 500);
    }
    if (!m_orders.contains(orderId))
        return refusalReply(QStringLiteral("Commande introuvable."), 404);
    return orderReply(orderId);
}
