// The kitchen screens' shared state: lifecycle, detail copies and the
// prepared-line toggle.

#include "kitchen/kitchen_tab_state.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen/order_photo.h"

#include <QTimer>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kitchenStateGreen{0x58, 0xD1, 0x41};
const QColor kitchenStateOrange{0xFD, 0xA6, 0x28};
const QColor kitchenStateRed{0xFF, 0x69, 0x61};

} // namespace

// Turns each outcome of one server call into an answer instead of an exception: a success fills
// order, an API error keeps its status and its message unless that is blank, and a missing client
// or any other throw leaves only the fallback text. Callers test answer.order to tell success from
// failure.
QCoro::Task<KitchenActionAnswer> qvtRunKitchenOrderAction(QPointer<QVTMobileApiClient> client, KitchenOrderCall call,
                                                          QString fallback)
{
    KitchenActionAnswer answer;
    try {
        if (!client)
            throw std::runtime_error("no client");
        QCoro::Task<Order> sent = call(*client);
        answer.order = co_await std::move(sent);
    } catch (const QVTApiException &e) {
        answer.failure = e.message.trimmed().isEmpty() ? fallback : e.message;
        answer.status = e.status;
    } catch (...) {
        answer.failure = fallback;
    }
    co_return answer;
}

KitchenTabState::KitchenTabState(QObject *parent)
    : QObject(parent)
{
}

KitchenTabState::~KitchenTabState()
{
    // dispose stops the ticker and sets the flag, so a later start() is refused.
    dispose();
}

// ---- lifecycle ----------------------------------------------------------------------

void KitchenTabState::start()
{
    // start runs once: a second call, or any call after dispose, returns at once.
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_ticker = new QTimer(this);
    m_ticker->setInterval(tickPeriod);
    // A tick only emits changed() without raising the revision, which lets the view move the time
    // badges without rebuilding the cards.
    connect(m_ticker, &QTimer::timeout, this, [this] { Q_EMIT changed(); });
    m_ticker->start();
    // The sync is attached to an empty continuation so it runs on its own; started() is called
    // without waiting for it.
    QCoro::connect(syncFromOrders(), this, [] {});
    started();
}

void KitchenTabState::configReplaced(bool ordersChanged)
{
    // The revision grows on every config, so the view rebuilds even when only changed() is
    // emitted; a new order list before start() or after dispose only signals.
    ++m_revision;
    if (m_started && !m_disposed && ordersChanged)
        QCoro::connect(syncFromOrders(), this, [] {});
    else
        Q_EMIT changed();
}

void KitchenTabState::dispose()
{
    m_disposed = true;
    if (m_ticker)
        m_ticker->stop();
}

bool KitchenTabState::tickerRunning() const
{
    return m_ticker && m_ticker->isActive();
}

void KitchenTabState::touch()
{
    ++m_revision;
    Q_EMIT changed();
}

// ---- rules ----------------------------------------------------------------------------

Order KitchenTabState::shownOrder(const Order &order) const
{
    // Ids of 0 or below are never stored, so such orders show as given.
    if (order.id > 0) {
        const auto it = detailsById.constFind(order.id);
        if (it != detailsById.constEnd())
            return *it;
    }
    return order;
}

std::pair<qint64, qint64> KitchenTabState::thresholds() const
{
    const KitchenTabConfig &config = kitchenConfig();
    // A normalSeconds below 1 becomes 400, and late is forced above normal; e.g. normal 600 with
    // late 300 gives late 601, so the middle band is at least one second wide.
    const qint64 normal = config.normalSeconds < 1 ? 400 : config.normalSeconds;
    const qint64 late = config.lateSeconds > normal ? config.lateSeconds : normal + 1;
    return {normal, late};
}

int KitchenTabState::band(qint64 seconds) const
{
    const auto [normal, late] = thresholds();
    // Band 0 below normal, 1 from normal up to late, 2 from late on; with 400 and 800, 399 s is 0,
    // 400 s is 1 and 800 s is 2.
    if (seconds < normal)
        return 0;
    return seconds < late ? 1 : 2;
}

QColor KitchenTabState::toneColor(qint64 seconds) const
{
    switch (band(seconds)) {
    case 0:
        return kitchenStateGreen;
    case 1:
        return kitchenStateOrange;
    default:
        return kitchenStateRed;
    }
}

QColor KitchenTabState::toneBg(qint64 seconds) const
{
    QColor c = toneColor(seconds);
    // The same tone at 10 % opacity serves as the background.
    c.setAlphaF(0.1f);
    return c;
}

QString KitchenTabState::itemToggleKey(qint64 orderId, qint64 lineId)
{
    // Order id and line id joined by a colon, e.g. 12 and 7 give "12:7"; keying itemBusyKeys this
    // way lets toggles of different lines run side by side.
    return QString::number(orderId) + u':' + QString::number(lineId);
}

// ---- sync -------------------------------------------------------------------------------

QCoro::Task<> KitchenTabState::syncFromOrders()
{
    QPointer self(this);
    const QList<Order> visible = filteredOrders();
    QSet<qint64> ids;
    for (const Order &o : visible) {
        if (o.id > 0)
            ids.insert(o.id);
    }
    // Copies of orders no longer visible are erased first, and keepOnlyOrders lets the subclass
    // drop its own per-order state for the same id set.
    for (auto it = detailsById.begin(); it != detailsById.end();)
        it = ids.contains(it.key()) ? std::next(it) : detailsById.erase(it);
    keepOnlyOrders(ids);
    for (const Order &o : visible) {
        if (o.id <= 0)
            continue;
        const auto stored = detailsById.constFind(o.id);
        // The fresh list order is merged with the stored copy through withFallbackDataFrom instead
        // of replacing it, so details read earlier are not simply thrown away on a list refresh.
        const Order copy = stored != detailsById.constEnd() ? o.withFallbackDataFrom(*stored) : o;
        detailsById.insert(o.id, copy);
        orderKept(copy);
    }
    // One touch after the whole pass; details are then read one order at a time, silently,
    // stopping as soon as the object dies or the screen is no longer shown.
    touch();
    for (const Order &o : visible) {
        if (o.id <= 0 || loadingDetailIds.contains(o.id))
            continue;
        co_await fetchOrderDetails(o.id, true);
        if (!self || !shown())
            co_return;
    }
}

std::optional<Order> KitchenTabState::detailsToStore(qint64 id, const Order &fetched) const
{
    const auto stored = detailsById.constFind(id);
    return stored != detailsById.constEnd() ? fetched.withFallbackDataFrom(*stored) : fetched;
}

QCoro::Task<> KitchenTabState::fetchOrderDetails(qint64 id, bool silent)
{
    // A silent fetch never enters loadingDetailIds, so only loud fetches block others for the same
    // id.
    if (id <= 0 || loadingDetailIds.contains(id))
        co_return;
    QPointer self(this);
    if (!silent) {
        loadingDetailIds.insert(id);
        touch();
    }
    const QString uuid = detailsById.contains(id) ? detailsById.value(id).uuid : QString();
    std::optional<Order> fetched;
    // A missing client or a failed request leaves fetched empty, which keeps the stored copy and
    // shows no error.
    try {
        if (QVTMobileApiClient *client = kitchenConfig().apiClient.data())
            fetched = co_await fetchOrder(*client, id, uuid);
    } catch (...) {
    }
    if (!self)
        co_return;
    // A reply that lands after the screen is hidden is dropped.
    if (fetched && shown()) {
        if (const std::optional<Order> kept = detailsToStore(id, *fetched)) {
            detailsById.insert(id, *kept);
            touch();
        }
    }
    if (!silent) {
        loadingDetailIds.remove(id);
        touch();
    }
}

// ---- actions ----------------------------------------------------------------------------

void KitchenTabState::storeAnswer(const Order &answer)
{
    Order stored = answer;
    // An answer without a positive id is not stored but still reaches onOrderUpdated and triggers
    // touch.
    if (answer.id > 0) {
        const auto it = detailsById.constFind(answer.id);
        if (it != detailsById.constEnd())
            stored = answer.withFallbackDataFrom(*it);
        detailsById.insert(answer.id, stored);
    }
    if (kitchenConfig().onOrderUpdated)
        kitchenConfig().onOrderUpdated(stored);
    touch();
}

void KitchenTabState::settleAction(const KitchenActionAnswer &answer)
{
    // While the screen is not shown, both the answer and the failure notice are dropped.
    if (!shown())
        return;
    if (answer.order)
        storeAnswer(*answer.order);
    else
        showFailure(answer.failure);
}

QCoro::Task<> KitchenTabState::runMarkedAction(QSet<qint64> &busyIds, qint64 id, KitchenOrderCall call, QString fallback,
                                               std::function<void(const KitchenActionAnswer &)> settle,
                                               bool thenReadDetails)
{
    // busyIds is the caller's set, so each kind of action has its own per-id guard.
    if (id <= 0 || busyIds.contains(id))
        co_return;
    QPointer self(this);
    // Marked and touched before the call, so the view can show the card as busy during the
    // request.
    busyIds.insert(id);
    touch();
    auto pending = qvtRunKitchenOrderAction(kitchenConfig().apiClient, std::move(call), std::move(fallback));
    const KitchenActionAnswer answer = co_await std::move(pending);
    if (!self)
        co_return;
    if (shown()) {
        if (settle)
            settle(answer);
        else
            settleAction(answer);
        // Details are reread loudly only after a success and when asked; the busy mark stays until
        // that read ends.
        if (answer.order && thenReadDetails) {
            co_await fetchOrderDetails(id, false);
            if (!self)
                co_return;
        }
    }
    busyIds.remove(id);
    touch();
}

QCoro::Task<> KitchenTabState::togglePreparedItem(Order order, OrderLineItem line)
{
    const qint64 id = order.id;
    if (id <= 0 || line.id <= 0)
        co_return;
    const QString key = itemToggleKey(id, line.id);
    if (itemBusyKeys.contains(key))
        co_return;
    QPointer self(this);
    itemBusyKeys.insert(key);
    touch();
    // The value sent is the opposite of the line passed in, so the request follows what the card
    // showed.
    const bool prepared = !line.isPrepared;
    const qint64 lineId = line.id;
    auto pending = qvtRunKitchenOrderAction(
        kitchenConfig().apiClient,
        [id, prepared, lineId](QVTMobileApiClient &client) {
            return toggleOrderPreparedItem(client, id, prepared, lineId);
        },
        u"Mise à jour article impossible."_s);
    const KitchenActionAnswer answer = co_await std::move(pending);
    if (!self)
        co_return;
    // Unlike runMarkedAction, settleAction is called whether shown or not and returns at once when
    // hidden; the key is released either way.
    settleAction(answer);
    itemBusyKeys.remove(key);
    touch();
}

QCoro::Task<std::optional<QSize>> KitchenTabState::resolveNetworkImageSize(QString url)
{
    co_return co_await qvtResolveNetworkImageSize(std::move(url), photoSizeLimit);
}

// ---- photos -----------------------------------------------------------------------------

QCoro::Task<> KitchenTabState::uploadOrderPhoto(Order order, OrderPhotoKind kind, ImagePickSource source)
{
    // The flow stores a successful answer like any action answer and sends failures to
    // showFailure.
    OrderPhotoFlow flow = qvtTabOrderPhotoFlow(
        this, kind, kitchenConfig().apiClient, [this](const Order &answer) { storeAnswer(answer); },
        [this](const QString &text) { showFailure(text); });
    auto pending = qvtCaptureAndSendOrderPhoto(std::move(flow), std::move(order), source);
    co_await std::move(pending);
}

QCoro::Task<> KitchenTabState::openOrderPhotoPreview(Order order, OrderPhotoKind kind)
{
    // Without a context no preview opens and nothing is reported.
    if (!context)
        co_return;
    auto pending = qvtOpenOrderPhotoPreview(QPointer<QObject>(this), context, kind, std::move(order), photoSizeLimit);
    co_await std::move(pending);
}
