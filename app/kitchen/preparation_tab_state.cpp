// The kitchen screen's state: rules, detail sync, announcements, card
// contents and the order actions.

#include "kitchen/preparation_tab.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/order_display.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen/order_photo.h"
#include "platform/host_channel.h"
#include "platform/url_opener.h"
#include "printing/print_dispatch.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// The declared bound of 6 must match the number of entries; with fewer initialisers the remaining
// entries would be zero-filled, leaving null code and label pointers.
const PrepCancelReason kPrepCancelReasons[6] = {
    {"OUT_OF_ITEMS", "Article indisponible"},
    {"KITCHEN_CLOSED", "Cuisine fermée"},
    {"CUSTOMER_CALLED_TO_CANCEL", "Client souhaite annuler"},
    {"RESTAURANT_TOO_BUSY", "Restaurant trop occupé"},
    {"CANNOT_COMPLETE_CUSTOMER_NOTE", "Instruction impossible"},
    {"OTHER", "Autre motif"},
};

namespace {

// The order's type with surrounding blanks dropped and lower-cased, so " UberEats " compares equal
// to "ubereats" in the platform checks below.
QString prepStateType(const Order &order)
{
    return order.type.trimmed().toLower();
}

// Statuses 3, 7 and 9 count as cancelled; buildPrepCard gives each its own banner text and the
// Clear action row.
bool prepStateCancelled(qint64 status)
{
    return status == 3 || status == 7 || status == 9;
}

// Falls back when the server message is empty or only blanks, so a notice is never blank; a
// message that is not blank is kept as sent, untrimmed.
QString prepStateFailure(const QString &message, const QString &fallback)
{
    return message.trimmed().isEmpty() ? fallback : message;
}

} // namespace

// beep defaults to the application's alert sound so playPreparationChangeSound always has
// something to call; tests may replace it before start().
PreparationTabState::PreparationTabState(PreparationTabConfig config, QObject *parent)
    : KitchenTabState(parent)
    , beep([] { QApplication::beep(); })
    , m_config(std::move(config))
{
}

// ---- lifecycle --------------------------------------------------------------------

void PreparationTabState::setConfig(PreparationTabConfig config)
{
    // isSharedWith tests implicit sharing, not contents: a config copied from the current one
    // counts as unchanged, while a new map with equal contents counts as changed, which is
    // harmless since announceChanges only sounds for ids it has not seen.
    const bool changesChanged = !config.preparationChanges.isSharedWith(m_config.preparationChanges);
    // The same cheap identity test for the order list; the result is passed on to configReplaced.
    const bool ordersChanged = !config.orders.isSharedWith(m_config.orders);
    m_config = std::move(config);
    // Changes that arrive before start() or while hidden are not sounded here; started() announces
    // whatever is still visible at start.
    if (isStarted() && shown() && changesChanged)
        announceChanges();
    // Runs after m_config is replaced, so the base class already sees the new orders.
    configReplaced(ordersChanged);
}

void PreparationTabState::showNotice(const QString &message, std::optional<QVTNoticeTone> tone)
{
    qvtShowNotice(noticeContext(), message, tone);
}

// ---- rules ----------------------------------------------------------------------------

QList<Order> PreparationTabState::filteredOrders() const
{
    // One clock reading for the whole pass, so change visibility and the fallback start of
    // unreadable orders are judged at the same instant.
    const QDateTime now = clock();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Entry points into m_config.orders; the pointers are used only within this call, since out
    // copies the orders before returning.
    struct Entry
    {
        const Order *order;
        bool priority;
        qint64 start;
    };
    QList<Entry> entries;
    entries.reserve(m_config.orders.size());
    for (const Order &order : m_config.orders) {
        // Only orders whose preparation status is 1 reach the screen, whatever their order status.
        if (order.status_preparation != 1)
            continue;
        // With a zone set, an order whose zone line set exists but is empty, that has no priority
        // and has a non-empty change list, is kept only while one of its changes is still visible;
        // orders missing from either map, or with priority, always pass.
        if (m_config.preparationZoneId != 0) {
            const auto lineIds = m_config.preparationLineIds.constFind(order.id);
            const auto changes = m_config.preparationChanges.constFind(order.id);
            if (lineIds != m_config.preparationLineIds.constEnd() && lineIds->isEmpty() && order.prepare_priority < 1
                && changes != m_config.preparationChanges.constEnd() && !changes->isEmpty()) {
                const bool anyVisible = std::any_of(changes->begin(), changes->end(), [&](const PreparationLineChange &c) {
                    return c.visibleUntil > now;
                });
                if (!anyVisible)
                    continue;
            }
        }
        // An unreadable start falls back to now, so such an order sorts after every earlier
        // readable start within its priority group.
        entries.append({&order, order.prepare_priority > 0, orderStartMs(order).value_or(nowMs)});
    }
    // Priority orders first, then the oldest start first; stable_sort keeps the feed's order for
    // equal starts, e.g. two non-priority orders with the same start stay as the feed listed them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.priority != b.priority)
            return a.priority;
        return a.start < b.start;
    });
    QList<Order> out;
    out.reserve(entries.size());
    for (const Entry &e : entries)
        out.append(*e.order);
    return out;
}

std::optional<qint64> PreparationTabState::orderStartMs(const Order &order) const
{
    // date_envoi wins when it is not blank; otherwise created_at is read.
    const QString sent = order.date_envoi.trimmed();
    const QString text = sent.isEmpty() ? order.created_at.trimmed() : sent;
    // Read once per text: every tick asks again for every order.
    auto cached = m_startTimes.constFind(text);
    if (cached == m_startTimes.constEnd()) {
        // The cache is dropped whole once it holds more than 4096 texts, bounding its size on long
        // runs; later lookups simply parse again.
        if (m_startTimes.size() > 4096)
            m_startTimes.clear();
        const std::optional<QDateTime> parsed = qvtParseSqlDateTime(text);
        // Failed parses are cached as none too, so an unreadable text is not parsed again on every
        // tick.
        cached = m_startTimes.insert(text, parsed ? std::optional<qint64>(parsed->toMSecsSinceEpoch()) : std::nullopt);
    }
    return *cached;
}

QDateTime PreparationTabState::orderStartAt(const Order &order) const
{
    const std::optional<qint64> ms = orderStartMs(order);
    // No readable start gives now, so such an order looks just started.
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms) : clock();
}

qint64 PreparationTabState::elapsedSeconds(const Order &order) const
{
    return elapsedSecondsAt(order, clock().toMSecsSinceEpoch());
}

qint64 PreparationTabState::elapsedSecondsAt(const Order &order, qint64 nowMs) const
{
    const std::optional<qint64> start = orderStartMs(order);
    // An unreadable start gives 0 elapsed, in line with orderStartAt's fallback to now.
    if (!start)
        return 0;
    const qint64 ms = nowMs - *start;
    // A start in the future gives 0 rather than a negative value; the division truncates, e.g. 59
    // 999 ms gives 59 s.
    return ms > 0 ? ms / 1000 : 0;
}

QString PreparationTabState::elapsedLabel(qint64 seconds)
{
    return qvtFormatElapsedLabel(seconds);
}

bool PreparationTabState::isMarketplaceOrder(const Order &order)
{
    const QString type = prepStateType(order);
    // The Uber spellings plus Deliveroo; buildPrepCard uses this to add the Contact, Photo and
    // (Uber only) Delay actions.
    return type == "uber"_L1 || type == "ubereats"_L1 || type == "uber eats"_L1 || type == "deliveroo"_L1;
}

bool PreparationTabState::isUberOrder(const Order &order)
{
    const QString type = prepStateType(order);
    return type == "uber"_L1 || type == "ubereats"_L1 || type == "uber eats"_L1;
}

bool PreparationTabState::isDeliverooOrder(const Order &order)
{
    return prepStateType(order) == "deliveroo"_L1;
}

std::optional<QDateTime> PreparationTabState::parsePlatformEstimateAt(const Order &order) const
{
    // Reads ISO text, with or without milliseconds, and converts the result to local time; any
    // invalid reading gives none.
    const auto iso = [](const QString &text) -> std::optional<QDateTime> {
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid())
            return std::nullopt;
        return t.toLocalTime();
    };
    // When platform_ready_at is not blank it decides alone: if none of its three readings works,
    // platform_estimation is not tried as a date.
    const QString ready = order.platform_ready_at.trimmed();
    if (!ready.isEmpty()) {
        if (auto t = iso(ready))
            return t;
        if (auto t = qvtParseSqlDateTime(ready))
            return t;
        // Third try for ready_at: the first blank becomes 'T', so a date and time separated by a
        // space get an ISO reading when the SQL reader refused them.
        QString withT = ready;
        const qsizetype blank = withT.indexOf(u' ');
        if (blank >= 0) {
            withT[blank] = u'T';
            if (auto t = iso(withT))
                return t;
        }
        return std::nullopt;
    }
    const QString estimation = order.platform_estimation.trimmed();
    // Estimation is tried only as ISO and SQL text; if neither reads, estimateInitialDelayMinutes
    // reads it as a number instead.
    if (!estimation.isEmpty()) {
        if (auto t = iso(estimation))
            return t;
        if (auto t = qvtParseSqlDateTime(estimation))
            return t;
    }
    return std::nullopt;
}

int PreparationTabState::estimateInitialDelayMinutes(const Order &order) const
{
    // Minutes until the platform time, rounded up and clamped to 0..30: 7 min 10 s ahead gives 8,
    // a past time gives 0, 45 minutes ahead gives 30.
    if (const std::optional<QDateTime> at = parsePlatformEstimateAt(order)) {
        const qint64 ms = clock().msecsTo(*at);
        const double minutes = std::ceil(double(ms) / 60000.0);
        return int(std::clamp(minutes, 0.0, 30.0));
    }
    bool ok = false;
    // Otherwise estimation as a number, divided by 60 rounding up and capped at 30: 125 gives 3,
    // 4000 gives 30; blank, unreadable or not positive gives 15.
    const qint64 n = order.platform_estimation.trimmed().toLongLong(&ok);
    if (!ok || n <= 0)
        return 15;
    return int(std::min<qint64>((n + 59) / 60, 30));
}

int PreparationTabState::columnsForWidth(int width)
{
    // Below 600 one column, 600 to 768 two, above that three; e.g. 599 gives 1, 768 gives 2, 769
    // gives 3.
    if (width < 600)
        return 1;
    return width <= 768 ? 2 : 3;
}

// ---- sync and announcements ---------------------------------------------------------------

void PreparationTabState::keepOnlyOrders(const QSet<qint64> &ids)
{
    // Drops the chosen delay of every order no longer kept, so an order that comes back starts
    // again from its estimate.
    for (auto it = delayMinutesByOrder.begin(); it != delayMinutesByOrder.end();)
        it = ids.contains(it.key()) ? std::next(it) : delayMinutesByOrder.erase(it);
}

void PreparationTabState::orderKept(const Order &stored)
{
    // Seeds a delay only for an order seen for the first time; a delay already changed with
    // changeDelay survives later syncs.
    if (!delayMinutesByOrder.contains(stored.id))
        delayMinutesByOrder.insert(stored.id, estimateInitialDelayMinutes(stored));
}

std::optional<Order> PreparationTabState::detailsToStore(qint64 id, const Order &fetched) const
{
    // A fetched order not already in detailsById is dropped rather than stored.
    const auto it = detailsById.constFind(id);
    if (it == detailsById.constEnd())
        return std::nullopt;
    // Fields missing from the fetch are filled from the stored copy; the priority is forced back
    // to the stored value, which togglePriority writes before its request, while the lines are
    // always the fetched ones.
    Order merged = fetched.withFallbackDataFrom(*it);
    merged.prepare_priority = it->prepare_priority;
    merged.items = fetched.items;
    return merged;
}

void PreparationTabState::announceChanges()
{
    const QDateTime now = clock();
    // Each announced id is held until 60 s after its visibleUntil, so it stays muted for a minute
    // after it stops showing, then is forgotten.
    for (auto it = announcedChanges.begin(); it != announcedChanges.end();)
        it = it.value() < now ? announcedChanges.erase(it) : std::next(it);
    bool anyNew = false;
    for (const QList<PreparationLineChange> &list : m_config.preparationChanges) {
        for (const PreparationLineChange &change : list) {
            // Changes no longer visible are never announced.
            if (!(change.visibleUntil > now))
                continue;
            if (!announcedChanges.contains(change.id)) {
                announcedChanges.insert(change.id, change.visibleUntil.addSecs(60));
                anyNew = true;
            }
        }
    }
    // One sound per pass however many ids are new, e.g. three new changes give a single sound.
    if (anyNew)
        playPreparationChangeSound();
}

void PreparationTabState::playPreparationChangeSound()
{
    // The host's call-ready sound is reused; when the host cannot play it, the beep seam plays
    // instead, and nothing plays if beep is empty.
    const QVTChannelReply reply = qvtHostChannels().playCallReadySound();
    if (!reply.isSuccess() && beep)
        beep();
}

// ---- cards ---------------------------------------------------------------------------------

QList<qint64> PreparationTabState::visibleChangeIds(qint64 orderId) const
{
    QList<qint64> ids;
    const auto changes = m_config.preparationChanges.constFind(orderId);
    if (changes == m_config.preparationChanges.constEnd())
        return ids;
    // Same visibility rule (visibleUntil after now) as announceChanges and filteredOrders, kept in
    // the feed list's order.
    const QDateTime now = clock();
    for (const PreparationLineChange &c : *changes) {
        if (c.visibleUntil > now)
            ids.append(c.id);
    }
    return ids;
}

PrepCardModel PreparationTabState::buildPrepCard(const Order &feedOrder) const
{
    const QDateTime now = clock();
    PrepCardModel card;
    // Every later read uses card.order, the order shownOrder returns for the feed's order, not
    // feedOrder itself.
    card.order = shownOrder(feedOrder);
    const Order &order = card.order;
    const qint64 id = order.id;
    const QSet<qint64> zoneLines = m_config.preparationLineIds.value(id);

    // Keyed by line id; when one line has two visible changes, the later one in the list wins.
    QMap<qint64, PreparationLineChange> visibleChanges;
    const auto changes = m_config.preparationChanges.constFind(id);
    if (changes != m_config.preparationChanges.constEnd()) {
        for (const PreparationLineChange &c : *changes) {
            if (c.visibleUntil > now)
                visibleChanges.insert(c.item.id, c);
        }
    }
    // Zone 0 shows every line; otherwise only lines listed for this order in the zone's line set.
    QMap<qint64, OrderLineItem> lines; // sorted by line id
    for (const OrderLineItem &line : order.items) {
        if (m_config.preparationZoneId == 0 || zoneLines.contains(line.id))
            lines.insert(line.id, line);
    }
    // Visible changes add their lines even outside the zone: a removed line shows the change's
    // copy; otherwise the order's own line is used when it still exists, else the change's copy.
    for (const PreparationLineChange &c : std::as_const(visibleChanges)) {
        if (c.removed) {
            lines.insert(c.item.id, c.item);
            continue;
        }
        const auto own = std::find_if(order.items.begin(), order.items.end(),
                                      [&](const OrderLineItem &l) { return l.id == c.item.id; });
        lines.insert(c.item.id, own != order.items.end() ? *own : c.item);
    }

    // Ids of 0 or below are never shown busy.
    const bool valid = id > 0;
    card.statusBusy = valid && statusBusyIds.contains(id);
    const bool delayBusy = valid && delayBusyIds.contains(id);
    const bool printBusy = valid && printBusyIds.contains(id);
    const bool photoBusy = valid && (photoBusyIds.contains(id) || m_config.readyPhotoBusyIds.contains(id));
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
        PrepShownLine shown;
        shown.line = it.value();
        const auto change = visibleChanges.constFind(it.key());
        if (change != visibleChanges.constEnd())
            shown.change = *change;
        shown.toggling = itemBusyKeys.contains(itemToggleKey(id, it.key()));
        // A changed line is never struck even when prepared; removed lines, lines whose toggle
        // runs and cards whose status action runs cannot be tapped.
        shown.struck = !shown.change && shown.line.isPrepared;
        shown.tappable = !(shown.change && shown.change->removed) && !shown.toggling && !card.statusBusy;
        card.lines.append(shown);
    }

    const qint64 elapsed = elapsedSeconds(order);
    card.band = band(elapsed);
    card.tone = toneColor(elapsed);
    card.toneBackground = toneBg(elapsed);
    card.cancelled = prepStateCancelled(order.status);
    card.priority = order.prepare_priority > 0;
    if (order.status == 3)
        card.banner = u"ANNULATION PAR LE CLIENT"_s;
    else if (order.status == 9)
        card.banner = u"COMMANDE MANQUÉE / REJETÉE"_s;
    else if (order.status == 7)
        card.banner = u"ANNULATION PAR LE RESTAURANT"_s;
    card.customer = qvtOrderCustomerText(order);
    // The order count needs a customer text and a positive count, and Deliveroo needs at least 2:
    // a Deliveroo count of 1 is hidden, an Uber count of 1 is shown.
    card.showsOrderCount = !card.customer.isEmpty() && order.customer_order_count > 0
                           && !(isDeliverooOrder(order) && order.customer_order_count <= 1);
    card.delayMinutes = delayMinutes(order);

    using K = PrepActionKind;
    const bool sb = card.statusBusy;
    auto &a = card.actions;
    const bool marketplace = isMarketplaceOrder(order);
    // First matching case wins: status 8, status 1 in preparation, status 2 on a marketplace,
    // other status 2, then cancelled; any other status gets no action. Every action is busy while
    // the card's status action runs, some also on their own busy set.
    if (order.status == 8) {
        if (!isDeliverooOrder(order))
            a.append({K::DelayControl, sb || delayBusy});
        a.append({K::Accept, delayBusy || sb});
        a.append({K::Reject, sb});
    } else if (order.status == 1 && order.status_preparation == 1) {
        a.append({K::Done, sb});
        a.append({K::Print, printBusy || sb});
    } else if (order.status == 2 && marketplace) {
        a.append({K::Done, sb});
        if (isUberOrder(order))
            a.append({K::Delay, delayBusy || sb});
        a.append({K::Contact, sb});
        a.append({K::Priority, sb});
        a.append({K::Photo, photoBusy || sb});
        a.append({K::Print, printBusy || sb});
    } else if (order.status == 2) {
        a.append({K::Done, sb});
        a.append({K::Priority, sb});
        a.append({K::Print, printBusy || sb});
    } else if (card.cancelled) {
        a.append({K::Clear, sb});
        a.append({K::Priority, sb});
        if (marketplace)
            a.append({K::Photo, photoBusy || sb});
        a.append({K::Print, printBusy || sb});
    }
    return card;
}

// ---- actions ------------------------------------------------------------------------------------

QCoro::Task<> PreparationTabState::setStatus(Order order, qint64 status)
{
    const qint64 id = order.id;
    // Ids of 0 or below and a second request while one runs for the same order are ignored.
    if (id <= 0 || statusBusyIds.contains(id))
        co_return;
    QPointer self(this);
    statusBusyIds.insert(id);
    touch();
    const qint64 zone = m_config.preparationZoneId;
    // Status 4 on a zoned device completes only this zone's part; any other status, or zone 0,
    // updates the order status itself with print notices.
    const bool zoneCompletion = status == 4 && zone > 0;
    const QVTPrintNoticeCallback notice = qvtPreparationPrintNoticeHandler(noticeContext());
    auto run = qvtRunKitchenOrderAction(
        m_config.apiClient,
        [zoneCompletion, id, zone, status, notice](QVTMobileApiClient &client) {
            return zoneCompletion ? completeOrderPreparationZone(client, id, zone)
                                  : updateOrderStatus(client, id, status, notice);
        },
        u"Mise à jour impossible."_s);
    const KitchenActionAnswer result = co_await std::move(run);
    const std::optional<Order> &answer = result.order;
    const QString &failure = result.failure;
    // An "uber_order_inactive" answer is a failure that shows no notice.
    const bool silent = result.status == "uber_order_inactive"_L1;
    // Destroyed or hidden: nothing is stored or shown; the busy mark is still cleared when the
    // object survives.
    if (!self || !shown()) {
        if (self)
            statusBusyIds.remove(id);
        co_return;
    }
    if (answer) {
        storeAnswer(*answer);
        // The shell is told only if the device's zone is still the one used; otherwise, and after
        // a plain status change, the details are fetched again, and self is rechecked after that
        // wait.
        if (zoneCompletion && m_config.preparationZoneId == zone) {
            if (m_config.onZoneOrderCompleted)
                m_config.onZoneOrderCompleted(id);
        } else {
            co_await fetchOrderDetails(id, false);
            if (!self)
                co_return;
        }
    } else if (!silent) {
        showNotice(failure);
    }
    statusBusyIds.remove(id);
    touch();
}

QCoro::Task<> PreparationTabState::togglePriority(Order order)
{
    const qint64 id = order.id;
    if (id <= 0 || statusBusyIds.contains(id))
        co_return;
    const Order before = shownOrder(order);
    // Priority below 1 turns it on, else off; the new value goes into detailsById before the
    // request so the card changes at once, and before is put back on failure.
    const bool on = before.prepare_priority < 1;
    detailsById.insert(id, before.copyWith({.preparePriority = on ? 1 : 0}));
    // The priority request marks statusBusyIds, so it and a status change on the same order
    // exclude each other.
    auto run = runMarkedAction(
        statusBusyIds, id, [id, on](QVTMobileApiClient &client) { return setPreparePriority(client, id, on); },
        u"Priorité impossible."_s, [this, id, before](const KitchenActionAnswer &answer) {
            if (answer.order) {
                storeAnswer(*answer.order);
            } else {
                detailsById.insert(id, before);
                showNotice(answer.failure);
            }
        });
    co_await std::move(run);
}

QCoro::Task<> PreparationTabState::clearCanceledOrderFromPreparation(Order order)
{
    const qint64 id = order.id;
    // Shares statusBusyIds with setStatus; no answer handler is passed here.
    auto run = runMarkedAction(
        statusBusyIds, id, [id](QVTMobileApiClient &client) { return updateOrderPreparation(client, id); },
        u"Effacement impossible."_s);
    co_await std::move(run);
}

QCoro::Task<> PreparationTabState::printOrder(Order order)
{
    const qint64 id = order.id;
    // Printing has its own busy set, so it can run while a status action is on its way.
    if (id <= 0 || printBusyIds.contains(id))
        co_return;
    QPointer self(this);
    printBusyIds.insert(id);
    touch();
    const qint64 zone = m_config.preparationZoneId;
    PrintOrderOptions options;
    // "preparation" for zone 0 or below, else the zone appended, e.g. zone 12 gives
    // "preparation_zone:12".
    options.context = zone < 1 ? u"preparation"_s : u"preparation_zone:"_s + QString::number(zone);
    QString failure;
    try {
        // A missing client ends up in the catch-all below as the generic print error.
        if (!m_config.apiClient)
            throw std::runtime_error("no client");
        // Guarded pointer, so a client destroyed during the print request is not used for
        // handleTicketPrint.
        QPointer<QVTMobileApiClient> client = m_config.apiClient;
        PrintPayload payload = co_await ::printOrder(*client, id, options);
        if (self && shown() && client) {
            const std::optional<QString> warning = co_await handleTicketPrint(*client, std::move(payload));
            if (self && shown())
                qvtShowTicketPrintNotice(noticeContext(), warning);
        }
    } catch (const QVTApiException &e) {
        failure = prepStateFailure(e.message, u"Erreur d'impression"_s);
    } catch (...) {
        failure = u"Erreur d'impression"_s;
    }
    // Once the object is gone, no member is touched.
    if (!self)
        co_return;
    // The failure notice shows only while shown; the busy mark is cleared either way.
    if (!failure.isEmpty() && shown())
        showNotice(failure);
    printBusyIds.remove(id);
    touch();
}

int PreparationTabState::delayMinutes(const Order &order) const
{
    // The delay chosen for a known id; otherwise the estimate is computed again each time without
    // being stored, e.g. always for an order with id 0.
    if (order.id > 0) {
        const auto it = delayMinutesByOrder.constFind(order.id);
        if (it != delayMinutesByOrder.constEnd())
            return *it;
    }
    return estimateInitialDelayMinutes(order);
}

void PreparationTabState::changeDelay(const Order &order, int step)
{
    if (order.id <= 0)
        return;
    // Clamped to 0..30: 28 with step +5 gives 30, 2 with step -5 gives 0.
    delayMinutesByOrder.insert(order.id, std::clamp(delayMinutes(order) + step, 0, 30));
    touch();
}

QCoro::Task<> PreparationTabState::acceptOrder(Order order)
{
    const qint64 id = order.id;
    if (id <= 0)
        co_return;
    QPointer self(this);
    // Orders that are not Deliveroo first send the chosen delay without feedback; acceptance then
    // runs whatever the delay's answer was, unless the screen is gone or hidden.
    if (!isDeliverooOrder(order)) {
        co_await delayOrder(order, delayMinutes(order), false);
        if (!self || !shown())
            co_return;
    }
    // Prefers the stored details, which the delay's answer may have just updated, over the order
    // passed in.
    const Order target = detailsById.value(id, order);
    co_await setStatus(target, 2);
}

QCoro::Task<> PreparationTabState::delayOrder(Order order, int minutes, bool showFeedback)
{
    const qint64 id = order.id;
    auto run = runMarkedAction(
        delayBusyIds, id, [id, minutes](QVTMobileApiClient &client) { return ::delayOrder(client, id, minutes); },
        u"Action Retarder impossible."_s, [this, minutes, showFeedback](const KitchenActionAnswer &answer) {
            if (!answer.order) {
                showNotice(answer.failure);
                return;
            }
            storeAnswer(*answer.order);
            if (showFeedback)
                showNotice(u"Retard de "_s + QString::number(minutes) + u" min enregistré."_s);
        });
    co_await std::move(run);
}

QCoro::Task<bool> PreparationTabState::cancelOnPlatform(Order order, QString reason)
{
    if (order.id <= 0 || !m_config.apiClient)
        co_return false;
    QPointer self(this);
    std::optional<Order> answer;
    try {
        // Any exception counts as no answer; true is returned only when an answer is stored while
        // the screen is still shown.
        answer = co_await cancelUberOrder(*m_config.apiClient, order.id, reason);
    } catch (...) {
    }
    if (!self || !shown() || !answer)
        co_return false;
    storeAnswer(*answer);
    co_return true;
}

QUrl PreparationTabState::callUrl(const QString &phone, const QString &code)
{
    // Keeps digits and '+' from the phone and digits, '*' and '#' from the code: phone "06 12"
    // with code "a1#" gives the path "0612,,1#".
    QString digits;
    for (const QChar c : phone) {
        if (c.isDigit() || c == u'+')
            digits.append(c);
    }
    if (digits.isEmpty())
        return {};
    QString pin;
    for (const QChar c : code) {
        if (c.isDigit() || c == u'*' || c == u'#')
            pin.append(c);
    }
    QUrl url;
    url.setScheme(u"tel"_s);
    // DecodedMode takes the text literally, so '#' stays part of the path instead of starting a
    // fragment.
    url.setPath(pin.isEmpty() ? digits : digits + u",,"_s + pin, QUrl::DecodedMode);
    return url;
}

void PreparationTabState::callWithPin(const QString &phone, const QString &code)
{
    const QUrl url = callUrl(phone, code);
    // A phone with no digit gives an empty URL and nothing is opened.
    if (!url.isEmpty())
        qvtOpenUrl(url);
}

// ---- photos --------------------------------------------------------------------------------------

QCoro::Task<> PreparationTabState::handlePhotoButtonTap(Order order)
{
    // An order with a ready photo opens its preview; otherwise the camera captures one for upload.
    if (order.has_ready_photo)
        co_await openReadyPhotoPreview(std::move(order));
    else
        co_await uploadReadyPhoto(std::move(order), ImagePickSource::Camera);
}

QCoro::Task<> PreparationTabState::uploadReadyPhoto(Order order, ImagePickSource source)
{
    // While another screen sends this order's ready photo, the request does nothing.
    if (m_config.readyPhotoBusyIds.contains(order.id))
        co_return;
    auto pending = uploadOrderPhoto(std::move(order), OrderPhotoKind::Ready, source);
    co_await std::move(pending);
}

QCoro::Task<> PreparationTabState::openReadyPhotoPreview(Order order)
{
    auto pending = openOrderPhotoPreview(std::move(order), OrderPhotoKind::Ready);
    co_await std::move(pending);
}
