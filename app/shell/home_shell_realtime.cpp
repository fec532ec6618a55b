// Live lists of the home shell: the realtime loop and its refresh pass, the
// orders, kitchen, delivery and open-order refreshes, the new-order sound,
// the order callbacks of the pages and the ready-photo upload.

#include "home_shell_state.h"

#include "backoffice/shell_support.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/order_rules.h"
#include "client/wait_latch.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen/order_photo.h"
#include "platform/host_channel.h"
#include "platform/host_sound.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only 401 and 403 count as refusals; any other status, or none, leads the loop to retry.
bool isAuthRefusal(const QVTApiException &e)
{
    return e.statusCode && (*e.statusCode == 401 || *e.statusCode == 403);
}

// The orders of a list with every copy of `order` replaced by it.
QList<Order> replaceSame(const QList<Order> &list, const Order &order)
{
    QList<Order> out = list;
    for (Order &o : out) {
        if (qvtIsSameOrder(o, order))
            o = order;
    }
    return out;
}

// Drops every order carrying that id, wherever it sits in the list.
QList<Order> withoutId(const QList<Order> &list, qint64 id)
{
    QList<Order> out;
    out.reserve(list.size());
    for (const Order &o : list) {
        if (o.id != id)
            out.append(o);
    }
    return out;
}

} // namespace

// A non-positive normal becomes 400, and normal is capped one below the int maximum so that normal
// + 1 cannot overflow. A late value not above normal becomes normal + 1. For example, (0, 300)
// gives (400, 401) and (600, 900) stays (600, 900).
std::pair<int, int> HomeShellState::normalizedThresholds(qint64 normal, qint64 late)
{
    const int n = normal <= 0 ? 400 : int(std::min<qint64>(normal, std::numeric_limits<int>::max() - 1));
    const int l = late > n ? int(std::min<qint64>(late, std::numeric_limits<int>::max())) : n + 1;
    return {n, l};
}

// ---- realtime loop --------------------------------------------------------------

void HomeShellState::startOrdersRealtime()
{
    // realtimeActive keeps a second loop from starting. m_realtimeEnded is set after an auth
    // refusal and keeps the loop off for the rest of the shell.
    if (realtimeActive || m_realtimeEnded || !alive())
        return;
    realtimeActive = true;
    qvtLaunch(ordersRealtimeLoop(), "Temps réel");
}

// Each turn waits for one event after realtimeCursor. An unknown event type is handled like a
// failure: a pause, then another wait.
QCoro::Task<> HomeShellState::ordersRealtimeLoop()
{
    QPointer self(this);
    while (self && alive() && realtimeActive && m_client) {
        bool retry = false;
        bool end = false;
        try {
            const QVTRealtimeEvent event =
                co_await m_client->waitForOrdersEvent(realtimeCursor, realtimeWaitSeconds, this);
            if (!self || !alive() || !realtimeActive)
                co_return;
            const QString type = event.type;
            if (type != "orders_changed"_L1 && type != "snapshot"_L1 && type != "ping"_L1) {
                retry = true;
            } else {
                // A non-empty cursor in the payload replaces the stored one, even when the event's
                // refresh is then skipped.
                const QString cursor = event.payload.value("cursor"_L1).toVariant().toString().trimmed();
                if (!cursor.isEmpty())
                    realtimeCursor = cursor;
                // A ping refreshes only what the current page shows: the kitchen list on
                // Preparation, the dashboard on Dashboard. Other events run a full refresh pass.
                if (type == "ping"_L1) {
                    if (page == ShellPage::Preparation)
                        co_await refreshPreparationOrders(true);
                    if (self && alive() && page == ShellPage::Dashboard && !backgroundDashboardRefreshBusy)
                        co_await backgroundDashboardRefresh();
                } else if (!realtimeRefreshBusy) {
                    co_await realtimeRefreshPass();
                }
            }
        } catch (const QVTApiException &e) {
            if (isAuthRefusal(e))
                end = true;
            else
                retry = true;
        } catch (...) {
            retry = true;
        }
        if (!self || !alive())
            co_return;
        // After an auth refusal the loop stops for good; startOrdersRealtime checks
        // m_realtimeEnded and does not start it again.
        if (end) {
            realtimeActive = false;
            m_realtimeEnded = true;
            co_return;
        }
        if (retry) {
            // The pause ends with the shell: a closed shell leaves no loop behind.
            auto pause = qvtPauseWhileAlive(this, realtimeRetryDelay);
            const bool stayed = co_await std::move(pause);
            if (!stayed)
                co_return;
        }
    }
}

// Failures are swallowed. The busy flag lets the loop and the pass skip a dashboard refresh while
// one is in flight, and it is reset only if the shell still exists.
QCoro::Task<> HomeShellState::backgroundDashboardRefresh()
{
    QPointer self(this);
    backgroundDashboardRefreshBusy = true;
    try {
        co_await reports().refreshDashboard(true);
    } catch (...) {
    }
    if (self)
        backgroundDashboardRefreshBusy = false;
}

// One pass refreshes in a fixed order. The kitchen list comes first when Preparation is shown,
// otherwise after the orders. Delivery, the editor's order, the dashboard and each part's own pass
// follow. The pass repeats while m_realtimePassAgain was set during a round.
QCoro::Task<> HomeShellState::realtimeRefreshPass()
{
    QPointer self(this);
    realtimeRefreshBusy = true;
    // The busy flag is cleared before a failure goes on to the loop.
    struct Clear
    {
        // The destructor runs on every exit from the coroutine, including early returns and
        // exceptions.
        QPointer<HomeShellState> state;
        ~Clear()
        {
            if (state)
                state->realtimeRefreshBusy = false;
        }
    } clear{self};

    do {
        // Reset at the top of each round, so that only a request made during this round triggers
        // another one.
        m_realtimePassAgain = false;
        const bool kitchenFirst = page == ShellPage::Preparation;
        if (kitchenFirst)
            co_await refreshPreparationOrders(true);
        if (!self || !alive())
            co_return;
        co_await refreshOrders(true);
        if (!self || !alive())
            co_return;
        if (!kitchenFirst) {
            co_await refreshPreparationOrders(true);
            if (!self || !alive())
                co_return;
        }
        co_await refreshDeliveryOrders(true);
        if (!self || !alive())
            co_return;
        co_await refreshTestAppOrderFromApi(true);
        if (!self || !alive())
            co_return;
        if (!backgroundDashboardRefreshBusy) {
            co_await backgroundDashboardRefresh();
            if (!self || !alive())
                co_return;
        }
        // Then the parts' own lists (the call board...).
        for (ShellPart *part : parts()) {
            co_await part->realtimeRefreshPass();
            if (!self || !alive())
                co_return;
        }
    } while (m_realtimePassAgain);
}

QCoro::Task<> HomeShellState::refreshAfterReconnect()
{
    if (!alive() || !m_client)
        co_return;
    QPointer self(this);
    // An orders socket that outlived the outage may be dead without knowing
    // it yet: the loop's next wait connects afresh.
    m_client->closeOrdersWs();
    // A support code lost to the outage comes back: on the wide layout no
    // drawer opens to ask for one.
    if (!support().supportCodeActive())
        qvtLaunch(support().loadSupportModule(), "Support");
    if (realtimeRefreshBusy) {
        // A pass started during the outage may have read nothing: it goes
        // round once more before it ends.
        m_realtimePassAgain = true;
    } else {
        co_await realtimeRefreshPass();
        if (!self || !alive())
            co_return;
    }
    // After the shared lists, the current page's own silent refresh runs, if one is registered.
    if (currentPageSilentRefresh)
        co_await currentPageSilentRefresh();
}

// ---- orders of the period ------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshOrders(bool silent)
{
    if (!m_client || !alive())
        co_return;
    QPointer self(this);
    if (!silent) {
        ordersError.clear();
        emitChanged();
    }
    // Each call takes a ticket, and an answer applies only if its ticket is above the last applied
    // one. For example, calls 5 and 6 in flight: if 6 lands first, 5 is dropped on return.
    const int ticket = ++m_ordersRequestId;
    const bool periodApplied = ordersPeriodApplied;
    // Without an applied period, empty bounds are sent, and applyOrdersResult then stores the
    // answer's own startSql and endSql.
    const QString startSql = periodApplied ? ordersStartSql : QString();
    const QString endSql = periodApplied ? ordersEndSql : QString();

    std::optional<QVTOrdersResult> result;
    QString error;
    try {
        result = co_await fetchOrders(*m_client, 200, startSql, endSql, 0);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement des commandes impossible."_s;
    }
    if (!self || !alive())
        co_return;
    // An answer older than one already applied, or asked for another period
    // than the one now chosen, is stale: it would put back older orders.
    const bool samePeriod = periodApplied == ordersPeriodApplied
                            && (!periodApplied || (startSql == ordersStartSql && endSql == ordersEndSql));
    if (ticket <= m_ordersAppliedRequestId || !samePeriod)
        co_return;

    // A failure does not advance m_ordersAppliedRequestId. A silent failure leaves the error state
    // as it was; a visible one stops loading, stores the error and shows it.
    if (!result) {
        if (silent)
            co_return;
        ordersLoading = false;
        ordersError = error;
        emitChanged();
        showNotice(error);
        co_return;
    }
    m_ordersAppliedRequestId = ticket;
    applyOrdersResult(std::move(*result));
}

// The service time and the period bounds are taken only when non-empty, and the bounds only as a
// pair. A selected order found in the new list is refreshed with fallbacks from the old copy; one
// not found is kept as it was. With no selection, the first order is selected.
void HomeShellState::applyOrdersResult(QVTOrdersResult result)
{
    const QString dbt = result.dbtService.trimmed();
    if (!dbt.isEmpty())
        serviceTime = dbt;
    const QString start = result.startSql.trimmed();
    const QString end = result.endSql.trimmed();
    if (!start.isEmpty() && !end.isEmpty()) {
        ordersStartSql = start;
        ordersEndSql = end;
    }
    orders = std::move(result.orders);
    ordersStats = result.stats;
    if (!selectedOrder && !orders.isEmpty()) {
        selectedOrder = orders.first();
    } else if (selectedOrder) {
        for (const Order &o : std::as_const(orders)) {
            if (qvtIsSameOrder(o, *selectedOrder)) {
                selectedOrder = o.withFallbackDataFrom(*selectedOrder);
                break;
            }
        }
    }
    ordersLoading = false;
    ordersError.clear();
    emitChanged();
}

// ---- kitchen list ------------------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshPreparationOrders(bool silent)
{
    if (!m_client || !alive())
        co_return;
    QPointer self(this);
    // Here only the latest request may apply (ticket equal to the counter). The failure is checked
    // before the ticket, so an older request's failure can still show a notice.
    const int ticket = ++preparationRequestId;
    std::optional<QVTOrdersResult> result;
    QString error;
    try {
        result = co_await fetchPreparationOrders(*m_client);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement préparation impossible."_s;
    }
    if (!self || !alive())
        co_return;
    if (!result) {
        if (!silent)
            showNotice(error);
        co_return;
    }
    if (ticket != preparationRequestId)
        co_return;
    // A change of zone re-primes the sound, so the next kitchen list only records its ids instead
    // of counting them as new.
    if (result->preparationZoneId != preparationZoneId)
        preparationSoundPrimed = false;
    handlePreparationSound(result->orders, result->preparationChanges);
    preparationOrders = std::move(result->orders);
    preparationZoneId = result->preparationZoneId;
    preparationLineIds = std::move(result->preparationLineIds);
    preparationChanges = std::move(result->preparationChanges);
    // Kitchen and delivery answers write the same thresholds; whichever is applied last wins.
    std::tie(prepNormalSeconds, prepLateSeconds) =
        normalizedThresholds(result->prepNormalSeconds, result->prepLateSeconds);
    const QString dbt = result->dbtService.trimmed();
    if (!dbt.isEmpty())
        serviceTime = dbt;
    emitChanged();
}

// Ids at or below zero are ignored. The first list after priming only records its ids. Later, an
// id not seen before and with no line changes counts as new. For example, known {1,2} and list
// {1,2,3} plays the sound if 3 has no changes, but not if it has.
void HomeShellState::handlePreparationSound(const QList<Order> &kitchenOrders,
                                            const QMap<qint64, QList<PreparationLineChange>> &changes)
{
    QSet<qint64> ids;
    for (const Order &o : kitchenOrders) {
        if (o.id > 0)
            ids.insert(o.id);
    }
    if (!preparationSoundPrimed) {
        knownPreparationOrderIds = ids;
        preparationSoundPrimed = true;
        return;
    }
    bool hasNew = false;
    for (qint64 id : std::as_const(ids)) {
        if (!knownPreparationOrderIds.contains(id) && changes.value(id).isEmpty()) {
            hasNew = true;
            break;
        }
    }
    knownPreparationOrderIds = ids;
    // The sound plays only on the Preparation page and while the screen is not locked, yet the
    // known ids are updated regardless.
    if (hasNew && page == ShellPage::Preparation && !lock().locked)
        playPrepareNewOrderSound();
}

void HomeShellState::playPrepareNewOrderSound()
{
    // The playing flag, the last play time and the gap are handed to qvtPlaySpacedSound, which
    // decides whether this call plays.
    qvtPlaySpacedSound(preparationSoundPlaying, lastPreparationSoundAt, clock(), preparationSoundGap,
                       [] { return qvtHostChannels().playPrepareSound(); });
}

// ---- delivery list ---------------------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshDeliveryOrders(bool silent)
{
    if (!m_client || !alive())
        co_return;
    QPointer self(this);
    if (!silent) {
        deliveryError.clear();
        emitChanged();
    }
    const int ticket = ++m_deliveryRequestId;
    std::optional<QVTOrdersResult> result;
    QString error;
    try {
        result = co_await fetchDeliveryOrders(*m_client);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement livraison impossible."_s;
    }
    // Same ticket scheme as the orders, but the staleness test comes first here, so a stale
    // failure shows nothing.
    if (!self || !alive() || ticket <= m_deliveryAppliedRequestId)
        co_return;
    if (!result) {
        if (silent)
            co_return;
        deliveryError = error;
        emitChanged();
        showNotice(error);
        co_return;
    }
    m_deliveryAppliedRequestId = ticket;
    deliveryOrders = std::move(result->orders);
    std::tie(prepNormalSeconds, prepLateSeconds) =
        normalizedThresholds(result->prepNormalSeconds, result->prepLateSeconds);
    const QString dbt = result->dbtService.trimmed();
    if (!dbt.isEmpty())
        serviceTime = dbt;
    deliveryError.clear();
    emitChanged();
    updatePartsBackgroundWork();
}

// ---- the order open in the editor ---------------------------------------------------------------

QCoro::Task<> HomeShellState::refreshTestAppOrderFromApi(bool silent)
{
    // Only a selected order with a positive id is re-read. stillSelected abandons the result once
    // the selection has moved to another id.
    if (!m_client || !alive() || !selectedOrder || selectedOrder->id <= 0)
        co_return;
    QPointer self(this);
    const Order taken = *selectedOrder;
    const auto stillSelected = [&] { return self && alive() && selectedOrder && selectedOrder->id == taken.id; };
    std::optional<Order> fetched;
    std::optional<QVTApiException> apiError;
    bool otherError = false;
    try {
        fetched = co_await fetchOrder(*m_client, taken.id, taken.uuid);
    } catch (const QVTApiException &e) {
        apiError = e;
    } catch (...) {
        otherError = true;
    }
    if (!stillSelected())
        co_return;
    if (fetched) {
        // An answer for a different order is dropped; a matching one is merged into the selection
        // rather than replacing it.
        if (!qvtIsSameOrder(*fetched, *selectedOrder))
            co_return;
        selectedOrder = qvtMergeOrderForRealtimeSync(*selectedOrder, *fetched);
        emitChanged();
        co_return;
    }
    if (apiError) {
        // 404 and 410 are handled as a deletion, which also moves the shell to the Orders page.
        // Other API errors show a notice only when the refresh is not silent.
        if (apiError->statusCode && (*apiError->statusCode == 404 || *apiError->statusCode == 410))
            onOrderDeleted(taken.id);
        else if (!silent)
            showNotice(apiError->message);
    } else if (otherError && !silent) {
        showNotice(u"Synchronisation commande impossible."_s);
    }
}

// ---- order callbacks of the pages ------------------------------------------------------------------

void HomeShellState::onOrderUpdated(const Order &order)
{
    if (!alive())
        return;
    // Every copy in the three lists is replaced, and so is the selection when it is the same
    // order.
    orders = replaceSame(orders, order);
    preparationOrders = replaceSame(preparationOrders, order);
    deliveryOrders = replaceSame(deliveryOrders, order);
    if (selectedOrder && qvtIsSameOrder(*selectedOrder, order))
        selectedOrder = order;
    emitChanged();
    updatePartsBackgroundWork();
}

void HomeShellState::onOrderDeleted(qint64 id)
{
    if (id <= 0 || !alive())
        return;
    orders = withoutId(orders, id);
    preparationOrders = withoutId(preparationOrders, id);
    deliveryOrders = withoutId(deliveryOrders, id);
    if (selectedOrder && selectedOrder->id == id)
        selectedOrder.reset();
    // The deleted order may have been open in the editor, so the shell always returns to Orders
    // and closes the menu.
    page = ShellPage::Orders;
    mobileMenuOpen = false;
    emitChanged();
    updateCallBoardPolling();
    updatePartsBackgroundWork();
}

void HomeShellState::onPreparationOrderGone(qint64 id)
{
    if (!alive())
        return;
    // The order leaves the kitchen list at once, and a silent re-read follows to confirm the list.
    preparationOrders = withoutId(preparationOrders, id);
    emitChanged();
    qvtLaunch(refreshPreparationOrders(true), "Préparation");
}

void HomeShellState::showOrderInCart(const Order &order)
{
    if (!alive())
        return;
    // Bumping the ticket drops the result of any openOrderInTestApp or openOrderByIdInTestApp
    // still waiting. An order missing from the period list is prepended to it.
    ++orderOpenRequestId;
    bool present = false;
    for (const Order &o : std::as_const(orders)) {
        if (qvtIsSameOrder(o, order)) {
            present = true;
            break;
        }
    }
    if (!present) {
        QList<Order> next = orders;
        next.prepend(order);
        orders = std::move(next);
    }
    selectedOrder = order;
    orderSource = u"order"_s;
    clientDetailTitle.clear();
    page = ShellPage::OrderEditor;
    mobileMenuOpen = false;
    emitChanged();
    updateCallBoardPolling();
    updatePartsBackgroundWork();
}

QCoro::Task<> HomeShellState::openOrderInTestApp(Order order, QString source)
{
    if (!alive())
        co_return;
    QPointer self(this);
    const int ticket = ++orderOpenRequestId;
    // The permission re-read runs alongside the fetch. A failed fetch falls back to the order as
    // passed in.
    qvtLaunch(refreshPermissions(), "Permissions");
    Order shown = order;
    if (order.id > 0 && m_client) {
        try {
            shown = co_await fetchOrder(*m_client, order.id, order.uuid);
        } catch (...) {
            shown = order;
        }
    }
    if (!self || !alive() || ticket != orderOpenRequestId)
        co_return;
    selectedOrder = shown;
    // The source is trimmed and lowercased; an empty one becomes "order".
    const QString cleaned = source.trimmed().toLower();
    orderSource = cleaned.isEmpty() ? u"order"_s : cleaned;
    page = ShellPage::OrderEditor;
    mobileMenuOpen = false;
    emitChanged();
    updateCallBoardPolling();
    updatePartsBackgroundWork();
}

QCoro::Task<> HomeShellState::openOrderByIdInTestApp(qint64 id)
{
    if (id <= 0 || !alive())
        co_return;
    QPointer self(this);
    const int ticket = ++orderOpenRequestId;
    std::optional<Order> found;
    // The period list is searched first; only a miss fetches by id, with an empty uuid.
    for (const Order &o : std::as_const(orders)) {
        if (o.id == id) {
            found = o;
            break;
        }
    }
    if (!found && m_client) {
        try {
            found = co_await fetchOrder(*m_client, id, QString());
        } catch (...) {
            found.reset();
        }
    }
    if (!self || !alive() || ticket != orderOpenRequestId)
        co_return;
    if (!found) {
        showNotice(u"Commande introuvable."_s);
        co_return;
    }
    // openOrderInTestApp takes a newer ticket of its own, so this call's ticket only guards the
    // lookup above.
    co_await openOrderInTestApp(*found, u"table"_s);
}

// ---- ready photo ---------------------------------------------------------------------------------

QCoro::Task<> HomeShellState::uploadOrderReadyPhotoFromOrders(Order order, ImagePickSource source)
{
    // A second upload for an order already in readyPhotoUploadIds is skipped here; the flow's
    // isBusy reads the same set.
    if (order.id <= 0 || readyPhotoUploadIds.contains(order.id) || !alive())
        co_return;
    co_await uploadReadyPhoto(std::move(order), source);
}

QCoro::Task<> HomeShellState::uploadReadyPhoto(Order order, ImagePickSource source)
{
    OrderPhotoFlow flow;
    flow.kind = OrderPhotoKind::Ready;
    flow.owner = this;
    flow.client = m_client;
    flow.picker = imagePicker;
    flow.context = dialogContext;
    flow.shown = [this] { return alive(); };
    flow.isBusy = [this](qint64 id) { return readyPhotoUploadIds.contains(id); };
    // Each toggle of the busy state emits a change. The returned order goes through
    // onOrderUpdated, so every list and the selection get it.
    flow.setBusy = [this](qint64 id, bool on) {
        if (on)
            readyPhotoUploadIds.insert(id);
        else
            readyPhotoUploadIds.remove(id);
        emitChanged();
    };
    flow.store = [this](const Order &answer) { onOrderUpdated(answer); };
    flow.notice = [this](const QString &text) { showNotice(text); };
    auto pending = qvtCaptureAndSendOrderPhoto(std::move(flow), std::move(order), source);
    co_await std::move(pending);
}
