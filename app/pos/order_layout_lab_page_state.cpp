/*
 * The editor's working state. It holds a copy of the order and its cart, takes new orders from the
 * shell's configuration, refreshes the copy from the API and emits changed() after each update it
 * makes. start() fills the copy from the configured order, or from a demo order when there is
 * none, and launches the order refresh and the loyalty load. updateConfig() merges a newer copy of
 * the same order, or resets everything for a different one. Cash operations shared across the
 * session are watched so the editor repaints when the shown order's payment or refund moves.
 * Totals and badges come from cartItems, not from order.items.
 */
#include "order_layout_lab_page_state.h"

#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/money.h"
#include "client/order_rules.h"
#include "pos/cash_operations.h"
#include "pos/order_cash_dialog_kit.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The task is started here and never awaited by the caller. The wrapping coroutine catches any
// exception and only logs the given name, so a failed load never reaches the code that launched
// it.
void qvtLaunchEditorTask(QCoro::Task<> task, const char *what)
{
    [](QCoro::Task<> t, const char *name) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            qDebug("%s : échec", name);
        }
    }(std::move(task), what);
}

OrderLayoutLabPageState::OrderLayoutLabPageState(OrderLayoutLabPageConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    watchCashOperations();
}

void OrderLayoutLabPageState::watchCashOperations()
{
    CashOperations *operations = qvtCashOperations(m_config.client);
    // The same registry as before needs no rewiring. Switching registries first drops the old
    // connections, so a previous registry can no longer trigger repaints.
    if (operations == m_watchedCash)
        return;
    if (m_watchedCash)
        disconnect(m_watchedCash, nullptr, this, nullptr);
    m_watchedCash = operations;
    if (operations) {
        // order.id is read when the signal arrives, not when the connection is made. After
        // resetTo() shows another order, changes to the old order are ignored.
        connect(operations, &CashOperations::changed, this, [this](qint64 orderId) {
            if (orderId == order.id)
                Q_EMIT changed();
        });
    }
}

CashOperations *OrderLayoutLabPageState::cashOperations() const
{
    return m_watchedCash;
}

bool OrderLayoutLabPageState::cashOperationBusy() const
{
    // An id of 0 or less, such as the demo order's 0, has no cash operations, so it never counts
    // as busy or checking.
    const CashOperations *operations = order.id > 0 ? cashOperations() : nullptr;
    return operations && operations->busy(order.id);
}

QString OrderLayoutLabPageState::cashOperationNotice() const
{
    if (!cashOperationBusy())
        return {};
    return qvtCashOperationBusyNotice(cashOperations()->busyKind(order.id));
}

bool OrderLayoutLabPageState::paymentChecking() const
{
    const CashOperations *operations = order.id > 0 ? cashOperations() : nullptr;
    return operations && operations->checking(order.id);
}

Order OrderLayoutLabPageState::demoOrder()
{
    Order o;
    o.id = 0;
    o.reference = u"A7K9Q"_s;
    o.customer = u"Client Exemple"_s;
    o.client_short = u"Client E."_s;
    o.customer_order_count = 3;
    o.mode = u"DEL"_s; // upper case: none of the mode cards is marked
    o.status = 2;
    o.payment_status = 1;
    o.type = u"caisse"_s;
    o.amount = 28.5;
    o.promotion = 1.5;
    o.delivery_fee = 2.5;
    o.note = u"Sans oignons"_s;
    o.created_at = u"2026-04-10 12:31"_s;
    o.address = u"1 rue de l'Exemple, 00000 Exempleville"_s;
    o.logo_asset = u"assets/images/del.png"_s;
    o.article_display_mode = u"image"_s;
    OrderLineItem line;
    line.quantity = 2;
    line.name = u"Burger Smash"_s;
    line.unitPrice = 10.5;
    OrderLineOption sauce;
    sauce.base = u"Sauce"_s;
    sauce.value = u"BBQ"_s;
    sauce.price = 0.5;
    OrderLineOption cheese;
    cheese.base = u"Supplément"_s;
    cheese.value = u"Cheddar"_s;
    cheese.price = 1.0;
    line.options = {sauce, cheese};
    line.note = u"Sans oignons"_s;
    line.imageAsset = u"assets/images/del.png"_s;
    o.items = {line};
    return o;
}

Order OrderLayoutLabPageState::startingOrder(const std::optional<Order> &order)
{
    // value_or evaluates its argument, so demoOrder() is built even when an order is given.
    const Order base = order.value_or(demoOrder());
    return qvtEnsureFixedPreparationDuration(base, base);
}

void OrderLayoutLabPageState::start()
{
    order = startingOrder(m_config.order);
    cartItems = order.items;
    // An order without a mode falls back to lower-case "del".
    orderMode = order.mode.isEmpty() ? u"del"_s : order.mode;
    Q_EMIT changed();
    qvtLaunchEditorTask(refreshLabOrderFromApi(), "actualisation de la commande");
    qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
}

void OrderLayoutLabPageState::takeOrder(const Order &next)
{
    order = next;
    // An incoming order without a mode keeps the mode already chosen in the editor.
    if (!next.mode.isEmpty())
        orderMode = next.mode;
    cartItems = next.items;
    Q_EMIT changed();
}

void OrderLayoutLabPageState::setSearchText(const QString &text)
{
    m_searchText = text;
    // The typed text is kept as is; the query used for matching is trimmed and lower-cased. For
    // example, "  Burger " becomes "burger".
    searchQuery = text.trimmed().toLower();
    Q_EMIT changed();
}

void OrderLayoutLabPageState::updateConfig(OrderLayoutLabPageConfig next)
{
    const std::optional<Order> previous = m_config.order;
    m_config = std::move(next);
    watchCashOperations();
    const auto idOf = [](const std::optional<Order> &o) { return o ? std::optional<qint64>(o->id) : std::nullopt; };
    const auto refOf = [](const std::optional<Order> &o) {
        return o ? std::optional<QString>(o->reference) : std::nullopt;
    };
    // Same id and reference means the same order. For example, id 12 with reference A followed by
    // id 12 with reference A and a new status is merged into the working copy. Any change of id or
    // reference, such as id 13, resets the editor instead.
    if (idOf(previous) == idOf(m_config.order) && refOf(previous) == refOf(m_config.order)) {
        // This also covers the case where both the old and new configuration have no order:
        // nothing changes.
        if (!m_config.order || (previous && *previous == *m_config.order))
            return;
        const Order copy = *m_config.order;
        takeOrder(qvtMergeOrderForRealtimeSync(order, copy));
        // A payment or refund given up earlier may show up in the shell's copy.
        qvtTellLateCashLines(CashContext::of(this), copy);
        return;
    }
    resetTo(m_config.order);
}

void OrderLayoutLabPageState::resetTo(const std::optional<Order> &next)
{
    // Everything tied to the previous order is cleared before the new one is loaded, so no
    // selection or search carries over.
    selectedPaymentLineIds.clear();
    order = startingOrder(next);
    cartItems = order.items;
    selectedRayonId.reset();
    m_searchText.clear();
    searchQuery.clear();
    orderMode = order.mode.isEmpty() ? u"del"_s : order.mode;
    loyaltyPhone.clear();
    loyaltySuggestions.clear();
    loyaltyBusy = false;
    // A payment of the order left goes on, held by that order (the session's
    // registry); the order shown now is free of it.
    paymentQuoteBusy = false;
    paymentBusy = false;
    Q_EMIT changed();
    qvtLaunchEditorTask(refreshLabOrderFromApi(), "actualisation de la commande");
    qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
}

QCoro::Task<> OrderLayoutLabPageState::refreshLabOrderFromApi()
{
    co_await reloadLabOrder();
}

QCoro::Task<bool> OrderLayoutLabPageState::reloadLabOrder()
{
    // The id is captured before the await, so the code can later tell whether the editor switched
    // orders during the fetch.
    const qint64 id = order.id;
    if (id <= 0 || !m_config.client)
        co_return false;
    // The editor may be destroyed while the fetch is suspended; self becomes null in that case,
    // and the cash context is captured in advance for that path.
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_config.client;
    const CashContext cash = CashContext::of(this);
    std::optional<Order> fetched;
    try {
        fetched = co_await fetchOrder(*client, id, order.uuid);
    } catch (...) {
        // A failed refresh leaves the working copy as it was.
    }
    if (!fetched)
        co_return false;
    // order.id differs from id when resetTo() or takeOrder() loaded another order during the
    // fetch.
    if (!self || order.id != id) {
        // The editor is gone or shows another order: what the copy shows of
        // a payment or refund of the session is still said.
        if (fetched->id == id)
            qvtTellLateCashLines(cash, *fetched);
        co_return false;
    }
    mergeFetchedOrder(*fetched);
    // A payment or refund given up earlier may show up in the copy read.
    if (self)
        qvtTellLateCashLines(CashContext::of(this), *fetched);
    co_return true;
}

void OrderLayoutLabPageState::mergeFetchedOrder(const Order &fetched)
{
    takeOrder(qvtMergeOrderForRealtimeSync(order, fetched));
    if (m_config.onOrderUpdated)
        m_config.onOrderUpdated(order);
    qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
}

// For example, lines totalling 26.00 with a promotion of 1.50, delivery of 2.50 and no platform
// fee give 27.00.
QVTMoney qvtOrderTotal(const Order &order, const QList<OrderLineItem> &items)
{
    return qvtLinesTotal(items) - qvtMoney(order.promotion) + qvtMoney(order.delivery_fee)
           + qvtMoney(order.platform_fee);
}

QVTMoney OrderLayoutLabPageState::cartSubtotal() const
{
    return qvtLinesTotal(cartItems);
}

QVTMoney OrderLayoutLabPageState::total() const
{
    return qvtOrderTotal(order, cartItems);
}

qint64 OrderLayoutLabPageState::articleCount() const
{
    qint64 count = 0;
    for (const OrderLineItem &line : cartItems)
        count += line.quantity;
    return count;
}

qint64 OrderLayoutLabPageState::totalTrend() const
{
    // The trend is the percentage gap from a fixed 1600 cents, relative to the total. For example,
    // 2000 cents gives +20, and 800 cents gives -100.
    const qint64 total = this->total().roundedCents();
    if (total == 0)
        return 0;
    return std::llround(double(total - 1600) * 100.0 / double(total));
}

OrderEditorBadge OrderLayoutLabPageState::totalBadge() const
{
    const qint64 trend = totalTrend();
    // There is no badge for an empty cart or a zero trend. The flag is set when the trend is
    // negative, so "+20%" is unflagged and "-100%" is flagged.
    if (articleCount() == 0 || trend == 0)
        return {};
    return {(trend > 0 ? u"+"_s : QString()) + QString::number(trend) + u"%"_s, trend < 0};
}

OrderEditorBadge OrderLayoutLabPageState::articleBadge() const
{
    const qint64 count = articleCount();
    // Counts are measured against 2 articles. For example, 5 gives "+3 articles", 1 gives "-1
    // article", and 2 gives no badge.
    if (count == 0 || count == 2)
        return {};
    const qint64 distance = count < 2 ? 2 - count : count - 2;
    return {(count < 2 ? u"-"_s : u"+"_s) + QString::number(distance) + u" article"_s + (distance != 1 ? u"s"_s : QString()),
            articleTrend() < 0};
}

bool OrderLayoutLabPageState::canRestartForDesktopUpdate() const
{
    // A restart is refused while any editor request is in flight, while payment lines are
    // selected, and while a non-empty cart has a payment_status other than 1.
    if (orderActionBusy || cartBusy || printBusy || paymentQuoteBusy || paymentBusy || newOrderBusy)
        return false;
    // A payment or refund on its way, of any order: a restart would lose its answer.
    if (const CashOperations *operations = cashOperations(); operations && operations->anyBusy())
        return false;
    if (!selectedPaymentLineIds.isEmpty())
        return false;
    return cartItems.isEmpty() || order.payment_status == 1;
}

void OrderLayoutLabPageState::togglePaymentLine(const OrderLineItem &line)
{
    if (!canSelectPaymentItem(line))
        return;
    // QSet::remove returns false when the id is absent, and the id is then inserted, so each tap
    // flips the line's selection. A line that cannot be selected returns early without emitting
    // changed().
    if (!selectedPaymentLineIds.remove(line.id))
        selectedPaymentLineIds.insert(line.id);
    Q_EMIT changed();
}
