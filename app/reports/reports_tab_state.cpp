// The reports page's data: collection, detailed re-read, aggregation, trends
// and breakdowns.

#include "reports/reports_tab_state.h"

#include "client/date_time_text.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/notices.h"
#include "client/service_day.h"
#include "client/task_limit.h"
#include "platform/task_launch.h"
#include "reports/dashboard_record.h"
#include "reports/mobile_api_client_dashboard.h"
#include "reports/mobile_api_client_reports.h"
#include "reports/shell_reports.h"

#include <QCoro/QCoroTimer>
#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

// An unset stopped hook counts as "not stopped", so work only ends early when a caller supplies a
// hook and it returns true.
bool reportsStateStopped(const ReportCollectLimits &limits)
{
    return limits.stopped && limits.stopped();
}

// The limits' own pause hook replaces the real sleep when set, so tests can shorten or observe the
// waits between retries.
QCoro::Task<> reportsStatePause(const ReportCollectLimits &limits, std::chrono::milliseconds wait)
{
    if (limits.pause) {
        auto pending = limits.pause(wait);
        co_await std::move(pending);
    } else {
        co_await QCoro::sleepFor(wait);
    }
}

// A collection bounded in time; the fallback when it fails, times out or
// finds nothing.
struct ReportsStateRange
{
    // Either the collected orders or, when the collection gave no value or was empty, the fallback
    // list passed in.
    QList<Order> orders;
    bool complete = true; // every order of the range was read (or there were none)
};

// Runs fetchAllOrdersInRange under the `within` bound. If the bounded task gives no value, the
// fallback is returned marked incomplete. If it reads no orders, the fallback is returned marked
// complete. Otherwise the collected orders keep their own completeness flag.
QCoro::Task<ReportsStateRange> reportsStateSafeFetchRange(QPointer<QVTMobileApiClient> client, ReportRangeSql range,
                                                          QList<Order> fallback, ReportCollectLimits limits,
                                                          std::chrono::milliseconds within)
{
    // Once the wait is over, the collection sends no further page.
    auto over = std::make_shared<bool>(false);
    const std::function<bool()> outer = limits.stopped;
    // The caller's hook is chained, so either the caller stopping or this wait ending stops the
    // next page. The flag sits in a shared_ptr so the copy held by the still-running collection
    // sees it after this frame ends.
    limits.stopped = [over, outer] { return *over || (outer && outer()); };
    auto collecting = fetchAllOrdersInRange(client, range, limits);
    auto bounded = qvtTaskWithin(std::move(collecting), within);
    const std::optional<ReportCollected> got = co_await std::move(bounded);
    *over = true;
    if (!got)
        co_return ReportsStateRange{fallback, false};
    // For the current range the fallback is the shell's own list. For the previous range it is
    // empty, so an empty previous period yields no orders.
    if (got->orders.isEmpty())
        co_return ReportsStateRange{fallback, true};
    co_return ReportsStateRange{got->orders, got->complete};
}

// Applies the same bounding pattern to the detailed re-read. When the bound gives no value, the
// paid orders are returned exactly as listed, so the aggregates still have something to fold.
QCoro::Task<QList<Order>> reportsStateDetailed(QPointer<QVTMobileApiClient> client, QList<Order> paid,
                                               ReportCollectLimits limits, std::chrono::milliseconds within)
{
    auto over = std::make_shared<bool>(false);
    const std::function<bool()> outer = limits.stopped;
    limits.stopped = [over, outer] { return *over || (outer && outer()); };
    auto reading = fetchDetailedOrders(client, paid, limits);
    auto bounded = qvtTaskWithin(std::move(reading), within);
    const std::optional<QList<Order>> got = co_await std::move(bounded);
    *over = true;
    co_return got ? *got : paid;
}

// A missing loader or any exception gives an empty list, so the virtual restaurants can never make
// a whole refresh fail.
QCoro::Task<QList<ReportVirtualRestaurant>> reportsStateBrands(
    std::function<QCoro::Task<QList<ReportVirtualRestaurant>>()> loader)
{
    if (!loader)
        co_return {};
    try {
        auto pending = loader();
        co_return co_await std::move(pending);
    } catch (...) {
        co_return {};
    }
}

// Keeps the orders whose payment_status equals 1, in their listed order.
QList<Order> reportsStatePaid(const QList<Order> &orders)
{
    QList<Order> paid;
    for (const Order &order : orders) {
        if (order.payment_status == 1)
            paid.append(order);
    }
    return paid;
}

} // namespace

// ---- collection ----------------------------------------------------------------------------

QCoro::Task<ReportCollected> fetchAllOrdersInRange(QPointer<QVTMobileApiClient> client, ReportRangeSql range,
                                                   ReportCollectLimits limits)
{
    // Blank bounds after trimming give an empty, complete result without sending any request.
    const QString start = range.startSql.trimmed();
    const QString end = range.endSql.trimmed();
    if (start.isEmpty() || end.isEmpty())
        co_return ReportCollected{};
    QList<Order> read;
    bool complete = true;
    for (int page = 0;; ++page) {
        // The limit is checked before each request. With pageLimit 300 and maxPages 80, at most 24
        // 000 rows are read, and reaching page index 80 marks the result incomplete even if no
        // more orders exist.
        if (page >= limits.maxPages) {
            complete = false;
            break;
        }
        // A vanished client or a stop request throws instead of returning a partial list. The
        // caller therefore sees a failure rather than figures it cannot tell are partial.
        if (!client || reportsStateStopped(limits))
            throw QVTApiException(QString::fromUtf8(ReportsTabState::loadFailedMessage));
        // The offset is the count of raw rows read so far, duplicates included. The second page of
        // 300 therefore asks from offset 300.
        auto pending = fetchOrders(*client, limits.pageLimit, start, end, int(read.size()));
        QVTOrdersResult result = co_await std::move(pending);
        const qsizetype count = result.orders.size();
        if (count == 0)
            break;
        read.append(std::move(result.orders));
        // A short page is taken as the last one. A full page always leads to one more request,
        // which may come back empty.
        if (count < limits.pageLimit)
            break;
    }
    // One order per id, at its first place, holding the copy read last.
    QHash<qint64, qsizetype> placeOf;
    QList<Order> unique;
    QList<Order> withoutId;
    unique.reserve(read.size());
    for (Order &order : read) {
        // Orders without a usable id cannot be matched, so every one is kept and appended after
        // the identified ones.
        if (order.id < 1) {
            withoutId.append(std::move(order));
            continue;
        }
        const auto it = placeOf.constFind(order.id);
        if (it == placeOf.constEnd()) {
            placeOf.insert(order.id, unique.size());
            unique.append(std::move(order));
        } else {
            // Replaces the copy but keeps its first position. For example, ids 5, 7, 5 give [5
            // (second copy), 7].
            unique[*it] = std::move(order);
        }
    }
    unique.append(std::move(withoutId));
    co_return ReportCollected{std::move(unique), complete};
}

// Each failed attempt k waits retryUnit × (k + 1): with 180 ms that is 180, 360, 540 ms, and so
// on. The wait also follows the last failed attempt before returning none. A stop or a vanished
// client returns none before the next request.
QCoro::Task<std::optional<Order>> fetchWithRetry(QPointer<QVTMobileApiClient> client, qint64 id, QString uuid,
                                                 int attempts, ReportCollectLimits limits)
{
    for (int k = 0; k < attempts; ++k) {
        if (!client || reportsStateStopped(limits))
            co_return std::nullopt;
        // C++ forbids co_await inside a catch handler, so the failure is recorded and the pause is
        // awaited after the try block.
        bool failed = false;
        try {
            auto pending = fetchOrder(*client, id, uuid);
            Order order = co_await std::move(pending);
            co_return order;
        } catch (...) {
            failed = true;
        }
        if (failed) {
            auto waiting = reportsStatePause(limits, limits.retryUnit * (k + 1));
            co_await std::move(waiting);
        }
    }
    co_return std::nullopt;
}

// Runs two passes. The first tries every id firstPassAttempts times. Ids that still fail are tried
// again with secondPassAttempts only after all the others are done. Each re-read copy is completed
// from its listed copy. Finally every input order, duplicates included, is replaced in place by
// its re-read copy.
QCoro::Task<QList<Order>> fetchDetailedOrders(QPointer<QVTMobileApiClient> client, QList<Order> orders,
                                              ReportCollectLimits limits)
{
    if (orders.isEmpty())
        co_return orders;
    QHash<qint64, Order> listed; // the last listed copy per id
    QList<qint64> ids;           // in order of first appearance
    // Ids of zero or below are never re-read. The uuid passed with each id comes from the last
    // listed copy of that id.
    for (const Order &order : std::as_const(orders)) {
        if (order.id <= 0)
            continue;
        if (!listed.contains(order.id))
            ids.append(order.id);
        listed.insert(order.id, order);
    }
    if (ids.isEmpty())
        co_return orders;
    QHash<qint64, Order> reread;
    QList<qint64> retry;
    for (const qint64 id : std::as_const(ids)) {
        const Order &copy = listed[id];
        auto pending = fetchWithRetry(client, id, copy.uuid, limits.firstPassAttempts, limits);
        const std::optional<Order> got = co_await std::move(pending);
        if (got)
            reread.insert(id, got->withFallbackDataFrom(listed[id]));
        else
            retry.append(id);
    }
    for (const qint64 id : std::as_const(retry)) {
        auto pending = fetchWithRetry(client, id, listed[id].uuid, limits.secondPassAttempts, limits);
        const std::optional<Order> got = co_await std::move(pending);
        if (got)
            reread.insert(id, got->withFallbackDataFrom(listed[id]));
    }
    // Orders with no successful re-read, and those without an id, stay exactly as listed.
    for (Order &order : orders) {
        const auto it = reread.constFind(order.id);
        if (order.id > 0 && it != reread.constEnd())
            order = it->withFallbackDataFrom(order);
    }
    co_return orders;
}

// ---- trends --------------------------------------------------------------------------------

ReportTrends reportTrendsFromDashboard(const QVTDashboardResult &record)
{
    // Mini card keys are compared after trimming and lowercasing, so " Sales " still matches. The
    // summary's losses value, when present, is not replaced by a card. A losses card's trend wins
    // over the summary's trend, and the summary trend is used only when no losses card came.
    ReportTrends t;
    const QVTDashboardReportsSummary &summary = record.reports;
    if (summary.has_losses)
        t.lossesValue = summary.losses;
    for (const QVTDashboardMiniCard &card : record.mini_cards) {
        const QString key = card.key.trimmed().toLower();
        if (key == "sales"_L1) {
            t.salesValue = card.value;
            t.salesTrend = trendFromServer(card.trend_class, card.trend_pct);
            t.hasSalesTrend = true;
        } else if (key == "losses"_L1) {
            if (!t.lossesValue)
                t.lossesValue = card.value;
            t.lossesTrend = trendFromServer(card.trend_class, card.trend_pct);
            t.hasLossesTrend = true;
        }
    }
    if (!t.hasLossesTrend && summary.has_losses) {
        t.lossesTrend = trendFromServer(summary.losses_trend_class, summary.losses_trend_pct);
        t.hasLossesTrend = true;
    }
    return t;
}

QCoro::Task<ReportTrends> fetchReportTrends(QPointer<QVTMobileApiClient> client, ReportRangeSql range)
{
    // A missing client or any thrown error gives a default trends record; nothing is reported to
    // the caller.
    if (!client)
        co_return ReportTrends{};
    try {
        auto pending = fetchDashboard(*client, range.startSql, range.endSql);
        const QVTDashboardResult record = co_await std::move(pending);
        co_return reportTrendsFromDashboard(record);
    } catch (...) {
        co_return ReportTrends{};
    }
}

// ---- state ---------------------------------------------------------------------------------

ReportsTabState::ReportsTabState(ReportsTabInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
}

// Clears the shared flag that the refresh's stop hook reads. Collections and re-reads still
// running after destruction then send no further request.
ReportsTabState::~ReportsTabState()
{
    *m_alive = false;
}

QDateTime ReportsTabState::now() const
{
    // The clock hook lets tests fix the present instant that every range computation uses.
    return clock ? clock() : QDateTime::currentDateTime();
}

QString ReportsTabState::serviceTime() const
{
    const QString time = m_inputs.serviceTime.trimmed();
    // A blank service time falls back to "04:00:00" for every range and business-day computation.
    return time.isEmpty() ? u"04:00:00"_s : time;
}

ReportRangeSql ReportsTabState::effectiveCurrentRange() const
{
    return reportEffectiveCurrentRange(m_inputs.startSql, m_inputs.endSql, serviceTime(), now());
}

ReportRangeSql ReportsTabState::defaultTodayRange() const
{
    return reportDefaultTodayRange(m_inputs.startSql, serviceTime(), now());
}

ReportRangeSql ReportsTabState::previousRangeFor(const ReportRangeSql &range) const
{
    return reportPreviousRangeFor(range, serviceTime());
}

// Breakdowns go first, so their pending state is set and announced before the first refresh
// starts.
void ReportsTabState::initState()
{
    reloadBreakdowns();
    qvtLaunch(refreshReports(), "Rapports");
}

void ReportsTabState::setInputs(ReportsTabInputs inputs)
{
    // The client is compared by pointer. A change to the orders, the label or the callbacks alone
    // is stored without reloading.
    const bool same = inputs.startSql == m_inputs.startSql && inputs.endSql == m_inputs.endSql
        && inputs.serviceTime == m_inputs.serviceTime && inputs.client.data() == m_inputs.client.data();
    m_inputs = std::move(inputs);
    if (same)
        return;
    // Bumping the generation makes a refresh already running discard its result and start again.
    ++m_inputsGeneration;
    reloadBreakdowns();
    qvtLaunch(refreshReports(), "Rapports");
}

void ReportsTabState::setSelectedOptionGroup(const QString &group)
{
    if (group == m_selectedOptionGroup)
        return;
    m_selectedOptionGroup = group;
    Q_EMIT changed();
}

QCoro::Task<> ReportsTabState::refreshReports(bool silent)
{
    // A refresh asked while another runs is dropped entirely. The running one notices a period
    // change through the generation check at its end.
    if (m_refreshing)
        co_return;
    // The object may be destroyed while suspended, so self is checked after every await before any
    // member is touched.
    QPointer<ReportsTabState> self(this);
    m_refreshing = true;
    if (!silent) {
        m_error.clear();
        Q_EMIT changed();
    }

    // The generation, ranges, client, limits and time bounds are all captured now. Input changes
    // during the awaits therefore cannot mix two periods into one result.
    const quint64 generation = m_inputsGeneration;
    const ReportRangeSql range = effectiveCurrentRange();
    const ReportRangeSql previous = previousRangeFor(range);
    const QPointer<QVTMobileApiClient> client = m_inputs.client;
    ReportCollectLimits stageLimits = limits;
    const std::shared_ptr<bool> alive = m_alive;
    const std::function<bool()> outer = limits.stopped;
    stageLimits.stopped = [alive, outer] { return !*alive || (outer && outer()); };
    const auto collectWithin = collectLimit;
    const auto detailWithin = detailLimit;

    QString error;
    bool failed = false;
    ReportsData fresh;
    bool incomplete = false;
    try {
        auto currentPending =
            reportsStateSafeFetchRange(client, range, m_inputs.orders, stageLimits, collectWithin);
        const ReportsStateRange current = co_await std::move(currentPending);
        if (!self)
            co_return;
        incomplete = !current.complete;
        ReportsStateRange before;
        // Only the current range's completeness sets the incomplete flag. The previous range's
        // flag is never read.
        if (!previous.isEmpty()) {
            auto previousPending = reportsStateSafeFetchRange(client, previous, {}, stageLimits, collectWithin);
            before = co_await std::move(previousPending);
            if (!self)
                co_return;
        }
        fresh.currentOrders = current.orders;
        fresh.previousOrders = before.orders;
        const QList<Order> currentPaid = reportsStatePaid(fresh.currentOrders);
        const QList<Order> previousPaid = reportsStatePaid(fresh.previousOrders);

        // The trends and brands tasks are created here but awaited only after both detailed
        // re-reads.
        auto trendsTask = fetchReportTrends(client, range);
        auto brandsTask = reportsStateBrands(m_inputs.loadVirtualRestaurants);

        auto currentDetail = reportsStateDetailed(client, currentPaid, stageLimits, detailWithin);
        fresh.currentPaidOrders = co_await std::move(currentDetail);
        if (!self)
            co_return;
        auto previousDetail = reportsStateDetailed(client, previousPaid, stageLimits, detailWithin);
        fresh.previousPaidOrders = co_await std::move(previousDetail);
        if (!self)
            co_return;
        fresh.trends = co_await std::move(trendsTask);
        if (!self)
            co_return;
        fresh.virtualRestaurants = co_await std::move(brandsTask);
        if (!self)
            co_return;

        // Aggregates fold only the re-read paid orders. The unpaid amount is taken from every
        // order of each range instead.
        fresh.currentAgg = buildAggregate(fresh.currentPaidOrders);
        fresh.previousAgg = buildAggregate(fresh.previousPaidOrders);
        fresh.currentAgg.unpaidAmount = unpaidAmount(fresh.currentOrders);
        fresh.previousAgg.unpaidAmount = unpaidAmount(fresh.previousOrders);
        fresh.optionGroups = reportOptionGroupNames(fresh.currentAgg, fresh.previousAgg);
        fresh.currentRange = range;
    } catch (const QVTApiException &e) {
        failed = true;
        error = e.message;
    } catch (...) {
        failed = true;
        error = QString::fromUtf8(loadFailedMessage);
    }
    if (!self)
        co_return;

    if (generation != m_inputsGeneration) {
        // The period changed while this ran: its figures belong to the old
        // one. Nothing is stored; the new period loads at once.
        m_refreshing = false;
        qvtLaunch(refreshReports(), "Rapports");
        co_return;
    }
    m_refreshing = false;
    // A silent failure with figures already shown only clears the refreshing state. While
    // m_loading is still true, nothing has been shown yet, so the error is stored instead.
    if (failed && silent && !m_loading) {
        Q_EMIT changed(); // the refresh action is offered again
        co_return;
    }
    m_loading = false;
    if (failed) {
        m_error = error.isEmpty() ? QString::fromUtf8(loadFailedMessage) : error;
        Q_EMIT changed();
        co_return;
    }
    // The selected option group is passed through reportKeptOptionGroup with the new group names
    // before the figures are replaced.
    m_selectedOptionGroup = reportKeptOptionGroup(m_selectedOptionGroup, fresh.optionGroups);
    m_data = std::move(fresh);
    m_error.clear();
    m_incomplete = incomplete;
    Q_EMIT changed();
    // The incomplete warning is shown and signalled only for a non-silent refresh. A silent one
    // just sets the flag.
    if (incomplete && !silent) {
        const QString message = QString::fromUtf8(incompleteMessage);
        qvtShowNotice(parent(), message, QVTNoticeTone::warning);
        Q_EMIT notice(message);
    }
}

// ---- breakdowns ----------------------------------------------------------------------------

void ReportsTabState::reloadBreakdowns()
{
    // Each reload takes a new ticket, so runBreakdowns drops any answer from an older run.
    const int ticket = ++m_breakdownsTicket;
    m_breakdownsPending = true;
    Q_EMIT changed();
    qvtLaunch(runBreakdowns(ticket), "Rayons et affluence");
}

QCoro::Task<> ReportsTabState::reloadBreakdownsSilently()
{
    // A silent reload never sets the pending state, so it cannot hide what is already shown.
    if (m_breakdownsPending)
        co_return;
    auto run = runBreakdowns(++m_breakdownsTicket, true);
    co_await std::move(run);
}

QCoro::Task<> ReportsTabState::runBreakdowns(int ticket, bool silent)
{
    QPointer<ReportsTabState> self(this);
    auto pending = fetchReportBreakdowns();
    std::optional<ReportBreakdowns> got = co_await std::move(pending);
    if (!self || ticket != m_breakdownsTicket)
        co_return;
    // A non-silent run stores even a failed answer, as none, and the breakdowns disappear.
    if (silent && !got)
        co_return; // what is shown stays
    m_breakdowns = std::move(got);
    m_breakdownsPending = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<ReportBreakdowns>> ReportsTabState::fetchReportBreakdowns()
{
    const ReportRangeSql range = effectiveCurrentRange();
    const QString time = serviceTime();
    // Maps a SQL bound to its business day under the service time. It then keeps the first ten
    // characters of the SQL text for midnight of that day. Unparsable text gives none.
    const auto serviceDate = [&time](const QString &text) -> std::optional<QString> {
        const auto instant = qvtParseSqlDateTime(text);
        if (!instant)
            return std::nullopt;
        const QDate day = qvtServiceBusinessDay(*instant, time);
        return qvtToSqlDateTime(QDateTime(day, QTime(0, 0))).left(10);
    };
    const auto start = serviceDate(range.startSql);
    const auto end = serviceDate(range.endSql);
    const QPointer<QVTMobileApiClient> client = m_inputs.client;
    // An unparsable bound or a missing client gives none without any request.
    if (!start || !end || !client)
        co_return std::nullopt;
    try {
        // The :: prefix calls the free request function, not this member of the same name.
        auto pending = ::fetchReportBreakdowns(*client, *start, *end);
        ReportBreakdowns got = co_await std::move(pending);
        co_return got;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Unlike a refresh, this leaves m_refreshing and m_incomplete as they were.
void ReportsTabState::storeFigures(ReportsData data)
{
    m_selectedOptionGroup = reportKeptOptionGroup(m_selectedOptionGroup, data.optionGroups);
    m_data = std::move(data);
    m_loading = false;
    m_error.clear();
    Q_EMIT changed();
}

void ReportsTabState::storeFailure(const QString &message)
{
    m_loading = false;
    m_error = message.isEmpty() ? QString::fromUtf8(loadFailedMessage) : message;
    Q_EMIT changed();
}

// Bumping the ticket makes every run still on its way drop its answer.
void ReportsTabState::storeBreakdowns(std::optional<ReportBreakdowns> breakdowns)
{
    ++m_breakdownsTicket;
    m_breakdowns = std::move(breakdowns);
    m_breakdownsPending = false;
    Q_EMIT changed();
}

ReportPlatformAndPrepRows ReportsTabState::buildPlatformAndPrepRows() const
{
    return ::buildPlatformAndPrepRows(m_data);
}
