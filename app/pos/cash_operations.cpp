/*
 * Tracks, per order in a hash of Entry values, the payment or refund under way, the one sent whose
 * outcome is open, and those given up. Each method copies the order's Entry, changes it and passes
 * it through store, which drops empty entries and signals the change. Payment lines are compared
 * as (id, cents, kind) keys: an operation is kept with the payments seen before its first send,
 * then review, settleRecorded or settleRecordedLine end it. Its one new matching line goes into
 * taken, or the operation goes into unplaced or givenUp, where foundLate matches it against later
 * copies. keep records every key sent, and keyFor reads that record to choose the key of the next
 * send.
 */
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
    // The defaulted comparison orders by id, then cents, then kind; sort and == both rely on it.
    auto operator<=>(const CashLineKey &) const = default;
};

QList<CashLineKey> cashLineKeys(const QList<OrderPaymentLine> &lines)
{
    QList<CashLineKey> keys;
    for (const OrderPaymentLine &line : lines)
        keys.append({line.id, qvtMoney(line.amount).roundedCents(), line.isRefund});
    // Sorting makes the comparison independent of the order of lines in each copy.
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

QList<qint64> CashPayments::newLines(const CashPayments &before, const QString &kind, QVTMoney amount,
                                     const QSet<qint64> &skip) const
{
    // Each line of the baseline matches at most once, since it is removed when found.
    QList<CashLineKey> old = cashLineKeys(before.lines);
    // Any kind other than "refund" is read as a payment.
    const bool refund = kind == u"refund";
    const qint64 cents = amount.roundedCents();
    QList<qint64> found;
    for (const OrderPaymentLine &line : lines) {
        const CashLineKey key{line.id, qvtMoney(line.amount).roundedCents(), line.isRefund};
        // A line whose id survives but whose amount or kind changed counts as new. For before {7:
        // 10.00 payment} and now {7: 10.00, 9: 10.00, 11: 5.00 payments}, a payment of 10.00 finds
        // [9].
        if (const qsizetype at = old.indexOf(key); at >= 0) {
            old.removeAt(at);
            continue;
        }
        if (key.refund == refund && key.cents == cents && !skip.contains(line.id))
            found.append(line.id);
    }
    return found;
}

bool CashOperation::sameContent(const CashOperation &other) const
{
    // selectedIds must match in the same order; requestKey and paymentsBefore are left out.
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
    Entry kept = entry;
    // Lines taken as ours matter only against operations still open or
    // given up: every later baseline is a fresh read that holds them.
    if (!kept.kept && kept.givenUp.isEmpty()) {
        kept.taken.clear();
        kept.unplaced.clear();
    }
    // isEmpty ignores taken and unplaced, and those were just cleared when nothing is kept or
    // given up.
    if (kept.isEmpty())
        m_orders.remove(orderId);
    else
        m_orders.insert(orderId, kept);
    // Emitted on every store, even when nothing changed.
    Q_EMIT changed(orderId);
}

bool CashOperations::reserve(qint64 orderId, const QString &kind)
{
    // busy also counts a running check, so no operation starts while the order is being reloaded.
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
    // Releasing also ends any send still flagged as on its way.
    entry.sending = false;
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
    // A check with no kept operation reports "payment".
    return entry.checking ? u"payment"_s : QString();
}

QString CashOperations::keyFor(const CashOperation &operation, const QString &fresh) const
{
    const std::optional<CashOperation> held = kept(operation.orderId);
    // A retry of the same content reuses its key; a kept operation with an empty key falls
    // through.
    if (held && held->sameContent(operation) && !held->requestKey.isEmpty())
        return held->requestKey;
    const auto sent = m_sentKeys.constFind(fresh);
    // m_sentKeys is never pruned, so a key once sent stays spent for the session.
    if (fresh.isEmpty() || sent == m_sentKeys.constEnd())
        return fresh;
    if (operation.selectedIds.isEmpty())
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The back office's key of a selection: again only with the same body.
    return sent->sameContent(operation) ? fresh : QString();
}

void CashOperations::keep(const CashOperation &operation)
{
    // The key is recorded for the session before the entry changes, and the flags of any previous
    // send are reset.
    m_sentKeys.insert(operation.requestKey, operation);
    Entry entry = m_orders.value(operation.orderId);
    entry.kept = operation;
    entry.keptUnanswered = false;
    entry.keptResent = false;
    store(operation.orderId, entry);
}

void CashOperations::settle(qint64 orderId, const QString &requestKey)
{
    Entry entry = m_orders.value(orderId);
    // Answers to another key leave the current operation open.
    if (!entry.kept || entry.kept->requestKey != requestKey)
        return;
    entry.kept.reset();
    entry.keptUnanswered = false;
    entry.keptResent = false;
    store(orderId, entry);
}

void CashOperations::setUnanswered(qint64 orderId, const QString &requestKey)
{
    Entry entry = m_orders.value(orderId);
    // Only the first unanswered send flips the flag.
    if (!entry.kept || entry.kept->requestKey != requestKey || entry.keptUnanswered)
        return;
    entry.keptUnanswered = true;
    store(orderId, entry);
}

void CashOperations::resend(qint64 orderId, const QString &requestKey)
{
    Entry entry = m_orders.value(orderId);
    // Counted once, and only after an unanswered send.
    if (!entry.kept || entry.kept->requestKey != requestKey || !entry.keptUnanswered || entry.keptResent)
        return;
    entry.keptResent = true;
    store(orderId, entry);
}

void CashOperations::setSending(qint64 orderId, bool sending)
{
    Entry entry = m_orders.value(orderId);
    if (entry.sending == sending)
        return;
    entry.sending = sending;
    store(orderId, entry);
}

bool CashOperations::sending(qint64 orderId) const
{
    return m_orders.value(orderId).sending;
}

std::optional<CashFinding> CashOperations::foundAs(const QString &requestKey) const
{
    const auto it = m_found.constFind(requestKey);
    return it == m_found.constEnd() ? std::nullopt : std::optional<CashFinding>(*it);
}

bool CashOperations::unanswered(qint64 orderId, const QString &requestKey) const
{
    const Entry entry = m_orders.value(orderId);
    return entry.kept && entry.kept->requestKey == requestKey && entry.keptUnanswered;
}

void CashOperations::settleRecorded(qint64 orderId, const QString &requestKey, const CashPayments &now)
{
    Entry entry = m_orders.value(orderId);
    if (!entry.kept || entry.kept->requestKey != requestKey)
        return;
    const QList<qint64> lines
        = now.newLines(entry.kept->paymentsBefore, entry.kept->kind, entry.kept->amount, entry.taken);
    if (!lines.isEmpty())
        entry.taken.insert(lines.first());
    else
        entry.unplaced.append(*entry.kept);
    if (entry.keptResent)
        entry.givenUp.append({*entry.kept, entry.kept->paymentsBefore});
    entry.kept.reset();
    entry.keptUnanswered = false;
    entry.keptResent = false;
    store(orderId, entry);
}

void CashOperations::settleRecordedLine(qint64 orderId, const QString &requestKey, qint64 lineId)
{
    Entry entry = m_orders.value(orderId);
    if (!entry.kept || entry.kept->requestKey != requestKey)
        return;
    // A line id of 0 or below counts as no line named.
    if (lineId > 0)
        entry.taken.insert(lineId);
    else
        entry.unplaced.append(*entry.kept);
    entry.kept.reset();
    entry.keptUnanswered = false;
    entry.keptResent = false;
    store(orderId, entry);
}

std::optional<CashOperation> CashOperations::giveUp(qint64 orderId, const CashPayments &seen)
{
    Entry entry = m_orders.value(orderId);
    const std::optional<CashOperation> held = entry.kept;
    // With nothing open, nullopt comes back and the entry stays untouched.
    if (!held)
        return held;
    entry.kept.reset();
    entry.keptUnanswered = false;
    entry.keptResent = false;
    entry.givenUp.append({*held, seen});
    store(orderId, entry);
    return held;
}

QList<CashOperation> CashOperations::givenUp(qint64 orderId) const
{
    QList<CashOperation> out;
    for (const auto &[operation, seen] : m_orders.value(orderId).givenUp)
        out.append(operation);
    return out;
}

QList<CashOperation> CashOperations::foundLate(const Order &copy)
{
    Entry entry = m_orders.value(copy.id);
    // Unplaced operations wait until something has been given up.
    if (entry.givenUp.isEmpty())
        return {};
    const CashPayments now = CashPayments::of(copy);
    // Operations of ours recorded without their line seen take theirs first.
    bool placed = false;
    for (qsizetype i = 0; i < entry.unplaced.size();) {
        const CashOperation &recorded = entry.unplaced.at(i);
        const QList<qint64> its = now.newLines(recorded.paymentsBefore, recorded.kind, recorded.amount, entry.taken);
        if (its.isEmpty()) {
            ++i;
            continue;
        }
        entry.taken.insert(its.first());
        // i stays put after removal, since the next operation moved into slot i.
        entry.unplaced.removeAt(i);
        placed = true;
    }
    // One line of the open operation's kind and amount may be its own.
    QSet<qint64> skip = entry.taken;
    if (entry.kept) {
        const QList<qint64> its = now.newLines(entry.kept->paymentsBefore, entry.kept->kind, entry.kept->amount, skip);
        if (!its.isEmpty())
            skip.insert(its.first());
    }
    QList<CashOperation> found;
    for (qsizetype i = 0; i < entry.givenUp.size();) {
        const auto &[operation, seen] = entry.givenUp.at(i);
        const QList<qint64> lines = now.newLines(seen, operation.kind, operation.amount, skip);
        if (lines.isEmpty()) {
            ++i;
            continue;
        }
        // Each claimed line joins skip, so two given-up 20.00 payments need two distinct new
        // lines; one line finds only the first.
        skip.insert(lines.first());
        entry.taken.insert(lines.first());
        found.append(operation);
        entry.givenUp.removeAt(i);
    }
    // The entry is stored only when a line was claimed.
    if (placed || !found.isEmpty())
        store(copy.id, entry);
    return found;
}

std::optional<CashOperation> CashOperations::kept(qint64 orderId) const
{
    return m_orders.value(orderId).kept;
}

CashFinding CashOperations::review(const Order &checked)
{
    Entry entry = m_orders.value(checked.id);
    if (!entry.kept)
        return CashFinding::Unchanged;
    const CashOperation held = *entry.kept;
    const CashPayments now = CashPayments::of(checked);
    // Without any change nothing is recorded in m_found, so foundAs stays empty for this key.
    if (now.sameAs(held.paymentsBefore))
        return CashFinding::Unchanged;
    // Any other change, another till's line or a new status, also ends the operation.
    const QList<qint64> lines = now.newLines(held.paymentsBefore, held.kind, held.amount, entry.taken);
    if (!lines.isEmpty())
        entry.taken.insert(lines.first());
    else
        entry.givenUp.append({held, now});
    if (!lines.isEmpty() && entry.keptResent)
        entry.givenUp.append({held, held.paymentsBefore});
    entry.kept.reset();
    entry.keptUnanswered = false;
    entry.keptResent = false;
    store(checked.id, entry);
    const CashFinding finding = lines.isEmpty() ? CashFinding::Changed : CashFinding::Recorded;
    // The finding is kept by key for foundAs.
    m_found.insert(held.requestKey, finding);
    return finding;
}

void CashOperations::setCheckPending(qint64 orderId, bool pending)
{
    Entry entry = m_orders.value(orderId);
    // An unchanged flag stores nothing and signals nothing.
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
    // As in setCheckPending, an unchanged flag sends no signal.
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
    // Only a direct child counts, so each client has at most one registry, deleted with it as its
    // parent.
    if (auto *found = client->findChild<CashOperations *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new CashOperations(client);
}

QString qvtCashOperationBusyNotice(const QString &kind)
{
    // Any kind other than "refund" gets the payment text.
    if (kind == u"refund")
        return u"Un remboursement de cette commande est en cours d'enregistrement."_s;
    return u"Un paiement de cette commande est en cours d'enregistrement."_s;
}
