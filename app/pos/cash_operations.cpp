#include "pos/cash_operations.h"

#include "client/mobile_api_client.h"

#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A line as a recording leaves it: its id, its amount in cents, its kind.
struct CashLineKey
{
    qint64 id;
    qint64 cents;
    bool refund;
    auto operator<=>(const CashLineKey &) const = default;
};

QList<CashLineKey> cashLineKeys(const QList<OrderPaymentLine> &lines)
{
    QList<CashLineKey> keys;
    for (const OrderPaymentLine &line : lines)
        keys.append({line.id, qvtMoney(line.amount).roundedCents(), line.isRefund});
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

CashPayments CashPayments::of(const Order &order)
{
    return {order.payment_lines, order.payment_status};
}

bool CashPayments::sameAs(const CashPayments &other) const
{
    return paymentStatus == other.paymentStatus && cashLineKeys(lines) == cashLineKeys(other.lines);
}

bool CashPayments::gainedLine(const CashPayments &before, const QString &kind, QVTMoney amount) const
{
    QList<CashLineKey> old = cashLineKeys(before.lines);
    const bool refund = kind == u"refund";
    const qint64 cents = amount.roundedCents();
    for (const CashLineKey &line : cashLineKeys(lines)) {
        if (const qsizetype at = old.indexOf(line); at >= 0) {
            old.removeAt(at);
            continue;
        }
        if (line.refund == refund && line.cents == cents)
            return true;
    }
    return false;
}

bool CashOperation::sameContent(const CashOperation &other) const
{
    return orderId == other.orderId && kind == other.kind && method == other.method && amountType == other.amountType
           && amount.roundedCents() == other.amount.roundedCents()
           && given.roundedCents() == other.given.roundedCents() && selectedIds == other.selectedIds;
}

CashOperations::CashOperations(QObject *parent)
    : QObject(parent)
{
}

void CashOperations::store(qint64 orderId, const Entry &entry)
{
    if (entry.isEmpty())
        m_orders.remove(orderId);
    else
        m_orders.insert(orderId, entry);
    Q_EMIT changed(orderId);
}

bool CashOperations::reserve(qint64 orderId, const QString &kind)
{
    if (busy(orderId))
        return false;
    Entry entry = m_orders.value(orderId);
    entry.busyKind = kind;
    store(orderId, entry);
    return true;
}

void CashOperations::release(qint64 orderId)
{
    Entry entry = m_orders.value(orderId);
    if (entry.busyKind.isEmpty())
        return;
    entry.busyKind.clear();
    store(orderId, entry);
}

bool CashOperations::busy(qint64 orderId) const
{
    const auto it = m_orders.constFind(orderId);
    return it != m_orders.constEnd() && (!it->busyKind.isEmpty() || it->checking);
}

bool CashOperations::anyBusy() const
{
    for (auto it = m_orders.constBegin(); it != m_orders.constEnd(); ++it) {
        if (!it->busyKind.isEmpty() || it->checking)
            return true;
    }
    return false;
}

QString CashOperations::busyKind(qint64 orderId) const
{
    const Entry entry = m_orders.value(orderId);
    if (!entry.busyKind.isEmpty())
        return entry.busyKind;
    if (entry.checking && entry.kept)
        return entry.kept->kind;
    return entry.checking ? u"payment"_s : QString();
}

QString CashOperations::keyFor(const CashOperation &operation, const QString &fresh) const
{
    const std::optional<CashOperation> held = kept(operation.orderId);
    if (held && held->sameContent(operation) && !held->requestKey.isEmpty())
        return held->requestKey;
    const auto sent = m_sentKeys.constFind(fresh);
    if (fresh.isEmpty() || sent == m_sentKeys.constEnd())
        return fresh;
    if (operation.selectedIds.isEmpty())
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The back office's key of a selection: again only with the same body.
    return sent->sameContent(operation) ? fresh : QString();
}

void CashOperations::keep(const CashOperation &operation)
{
    m_sentKeys.insert(operation.requestKey, operation);
    Entry entry = m_orders.value(operation.orderId);
    entry.kept = operation;
    entry.keptUnanswered = false;
    store(operation.orderId, entry);
}

void CashOperations::settle(qint64 orderId, const QString &requestKey)
{
    Entry entry = m_orders.value(orderId);
    if (!entry.kept || entry.kept->requestKey != requestKey)
        return;
    entry.kept.reset();
    entry.keptUnanswered = false;
    store(orderId, entry);
}

void CashOperations::setUnanswered(qint64 orderId, const QString &requestKey)
{
    Entry entry = m_orders.value(orderId);
    if (!entry.kept || entry.kept->requestKey != requestKey || entry.keptUnanswered)
        return;
    entry.keptUnanswered = true;
    store(orderId, entry);
}

bool CashOperations::unanswered(qint64 orderId, const QString &requestKey) const
{
    const Entry entry = m_orders.value(orderId);
    return entry.kept && entry.kept->requestKey == requestKey && entry.keptUnanswered;
}

std::optional<CashOperation> CashOperations::giveUp(qint64 orderId)
{
    const std::optional<CashOperation> held = kept(orderId);
    if (held)
        settle(orderId, held->requestKey);
    return held;
}

std::optional<CashOperation> CashOperations::kept(qint64 orderId) const
{
    return m_orders.value(orderId).kept;
}

CashFinding CashOperations::review(const Order &checked)
{
    const std::optional<CashOperation> held = kept(checked.id);
    if (!held)
        return CashFinding::Unchanged;
    const CashPayments now = CashPayments::of(checked);
    if (now.sameAs(held->paymentsBefore))
        return CashFinding::Unchanged;
    settle(checked.id, held->requestKey);
    return now.gainedLine(held->paymentsBefore, held->kind, held->amount) ? CashFinding::Recorded
                                                                          : CashFinding::Changed;
}

void CashOperations::setCheckPending(qint64 orderId, bool pending)
{
    Entry entry = m_orders.value(orderId);
    if (entry.checkPending == pending)
        return;
    entry.checkPending = pending;
    store(orderId, entry);
}

bool CashOperations::checkPending(qint64 orderId) const
{
    return m_orders.value(orderId).checkPending;
}

void CashOperations::setChecking(qint64 orderId, bool checking)
{
    Entry entry = m_orders.value(orderId);
    if (entry.checking == checking)
        return;
    entry.checking = checking;
    store(orderId, entry);
}

bool CashOperations::checking(qint64 orderId) const
{
    return m_orders.value(orderId).checking;
}

CashOperations *qvtCashOperations(QVTMobileApiClient *client)
{
    if (!client)
        return nullptr;
    if (auto *found = client->findChild<CashOperations *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new CashOperations(client);
}

QString qvtCashOperationBusyNotice(const QString &kind)
{
    if (kind == u"refund")
        return u"Un remboursement de cette commande est en cours d'enregistrement."_s;
    return u"Un paiement de cette commande est en cours d'enregistrement."_s;
}
