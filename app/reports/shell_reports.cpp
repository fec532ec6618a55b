// The reports' part of the shell state: the dashboard record and its
// refresh, the losses' period, and the business days.

#include "reports/shell_reports.h"

#include "client/date_time_text.h"
#include "client/mobile_api_client.h"
#include "client/service_day.h"
#include "frame/period_dialogs.h"
#include "platform/task_launch.h"
#include "reports/mobile_api_client_dashboard.h"
#include "reports/mobile_api_client_perte.h"

#include <QPointer>
#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

// The single-shot timer is owned by this object and re-armed from each stored dashboard record.
ShellReports::ShellReports(ShellPartHost &host, QObject *parent)
    : ShellPart(host, parent)
    , m_temperatureTimer(new QTimer(this))
{
    m_temperatureTimer->setSingleShot(true);
    connect(m_temperatureTimer, &QTimer::timeout, this, &ShellReports::onTemperatureDue);
}

QCoro::Task<> ShellReports::refreshDashboard(bool silent)
{
    // Returns without touching any state when there is no client or the host has ended.
    QVTMobileApiClient *client = host().client();
    if (!client || !host().alive())
        co_return;
    QPointer self(this);
    if (!silent) {
        dashboardError.clear();
        host().emitChanged();
    }
    // Requests are numbered so that an older reply cannot overwrite a newer one already applied.
    const int ticket = ++m_dashboardRequestId;
    const ShellOrdersPeriod asked = host().ordersPeriod();
    const bool periodApplied = asked.applied;
    // When no period is applied, empty bounds are sent and the reply is tied to "no period".
    const QString startSql = periodApplied ? asked.startSql : QString();
    const QString endSql = periodApplied ? asked.endSql : QString();
    std::optional<QVTDashboardResult> record;
    QString error;
    try {
        record = co_await fetchDashboard(*client, startSql, endSql);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement du dashboard impossible."_s;
    }
    if (!self || !host().alive())
        co_return;
    // A reply older than one already applied, or for another period, is stale.
    const ShellOrdersPeriod now = host().ordersPeriod();
    const bool samePeriod = periodApplied == now.applied
                            && (!periodApplied || (startSql == now.startSql && endSql == now.endSql));
    // For example, if request 4 was applied and request 3 answers late, 3 ≤ 4 drops it. Failed
    // replies never raise the applied number.
    if (ticket <= m_dashboardAppliedRequestId || !samePeriod)
        co_return;
    // A silent failure changes nothing. A non-silent one ends loading, stores the error and shows
    // it as a notice.
    if (!record) {
        if (silent)
            co_return;
        dashboardLoading = false;
        dashboardError = error;
        host().emitChanged();
        host().showNotice(error);
        co_return;
    }
    m_dashboardAppliedRequestId = ticket;
    // The signal fires before the member is replaced, so listeners must use the argument rather
    // than `dashboard`.
    Q_EMIT dashboardApplied(*record);
    dashboard = std::move(record);
    // The generation counts stored records. The temperature retry compares against it to tell
    // whether a refresh succeeded.
    ++m_dashboardGeneration;
    dashboardLoading = false;
    dashboardError.clear();
    host().emitChanged();
    scheduleTemperatureRefresh(*dashboard);
}

// Reads the first module keyed "temperatures". A missing or non-positive due time means no
// refresh. A past due time gives 30 000 ms. Otherwise the delay is the time left plus 250 ms,
// capped at 24 h: due in 10 000 ms gives 10 250.
std::optional<qint64> ShellReports::temperatureRefreshDelayMs(const QVTDashboardResult &record, qint64 nowMs)
{
    qint64 dueAt = 0;
    for (const QVTHygieneOverviewModule &module : record.hygiene.overview.modules) {
        if (module.module_key == "temperatures"_L1) {
            dueAt = module.refresh_at_ms;
            break;
        }
    }
    if (dueAt <= 0)
        return std::nullopt;
    // A far-off due time must not overflow the timer's milliseconds: the next
    // record re-arms it anyway.
    constexpr qint64 longest = 24LL * 3600 * 1000;
    const qint64 untilDue = dueAt - nowMs;
    if (untilDue < 0)
        return 30000;
    return std::min(untilDue + 250, longest);
}

void ShellReports::scheduleTemperatureRefresh(const QVTDashboardResult &record)
{
    // Any earlier arming is cancelled first, so at most one temperature refresh is ever pending.
    m_temperatureTimer->stop();
    m_temperatureArmedFrom.reset();
    if (!host().alive())
        return;
    const std::optional<qint64> delay = temperatureRefreshDelayMs(record, host().now().toMSecsSinceEpoch());
    if (!delay)
        return;
    m_temperatureArmedFrom = record;
    m_temperatureArmedGeneration = m_dashboardGeneration;
    // The cap of 86 400 000 ms fits within int's 2 147 483 647, so the conversion keeps the value.
    m_temperatureTimer->start(int(*delay));
}

void ShellReports::onTemperatureDue()
{
    if (!host().alive())
        return;
    // The armed record and generation are copied into the coroutine, so later arming cannot change
    // what this run compares against.
    qvtLaunch([](QPointer<ShellReports> self, std::optional<QVTDashboardResult> armedFrom,
                 quint64 armedGeneration) -> QCoro::Task<> {
        co_await self->refreshDashboard(true);
        if (!self || !self->host().alive() || !armedFrom)
            co_return;
        // No record stored since the timer was armed: the refresh failed. Try
        // again (the due time being past, 30 s later).
        if (self->m_dashboardGeneration == armedGeneration)
            self->scheduleTemperatureRefresh(*armedFrom);
    }(QPointer(this), m_temperatureArmedFrom, m_temperatureArmedGeneration), "Relevé de température");
}

// Any failure leaves everything as it was. The returned prompts replace those of the stored record
// only when a record exists.
QCoro::Task<> ShellReports::dismissStartPrompt(QString key)
{
    QVTMobileApiClient *client = host().client();
    if (!client || !host().alive())
        co_return;
    QPointer self(this);
    std::optional<QVTStartPrompts> prompts;
    try {
        prompts = co_await ::dismissStartPrompt(*client, std::move(key));
    } catch (...) {
        co_return; // nothing shown, nothing changed
    }
    if (!self || !host().alive() || !dashboard)
        co_return;
    dashboard->start_prompts = *prompts;
    host().emitChanged();
}

void ShellReports::shellDisposed()
{
    // Stops the pending temperature refresh so no request starts after the shell is gone.
    m_temperatureTimer->stop();
    m_temperatureArmedFrom.reset();
}

// ---- losses ----------------------------------------------------------------------------

QCoro::Task<> ShellReports::refreshPerte(bool silent)
{
    QVTMobileApiClient *client = host().client();
    if (!client || !host().alive())
        co_return;
    QPointer self(this);
    if (!silent) {
        perteError.clear();
        host().emitChanged();
    }
    // The period generation is captured so that a reply for a period the user has since replaced
    // is dropped.
    const quint64 generation = m_pertePeriodGeneration;
    const QPair<QString, QString> range = perteAppliedRangeYmd();
    std::optional<QVTPerteResult> record;
    QString error;
    try {
        record = co_await fetchPerte(*client, range.first, range.second);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement des pertes impossible."_s;
    }
    if (!self || !host().alive())
        co_return;
    // The user chose another period meanwhile: the refresh it started tells.
    if (generation != m_pertePeriodGeneration)
        co_return;
    if (!record) {
        // A silent failure keeps losses already shown. Otherwise the error is stored, but no
        // notice is raised.
        if (silent && perte)
            co_return;
        perteLoading = false;
        perteError = error;
        host().emitChanged();
        co_return;
    }
    const QString replyTime = record->service_time.trimmed();
    // The reply's service time wins. A blank one keeps the previous value.
    const QString time = replyTime.isEmpty() ? perteServiceTime : replyTime;
    QString preset = pertePeriodPreset;
    const std::optional<QDate> first = qvtPerteParseYmd(record->period.start);
    const std::optional<QDate> last = qvtPerteParseYmd(record->period.end);
    // The preset is recomputed from the reply's period relative to today's business day. A reply
    // covering the last seven days thus reads "last7" even if asked as custom.
    if (first && last) {
        const QString anchorTime = time.trimmed().isEmpty() ? u"04:00:00"_s : time.trimmed();
        preset = pertePresetFromDates(qvtServiceBusinessDay(host().now(), anchorTime), *first, *last);
    }
    const QString storedStart = record->period.start.trimmed();
    const QString storedEnd = record->period.end.trimmed();
    perte = std::make_shared<const QVTPerteResult>(std::move(*record));
    perteLoading = false;
    perteError.clear();
    perteServiceTime = time;
    pertePeriodPreset = preset;
    // The stored bounds change only when the reply gives both, so a partial period keeps the asked
    // bounds.
    if (!storedStart.isEmpty() && !storedEnd.isEmpty()) {
        perteStart = storedStart;
        perteEnd = storedEnd;
    }
    host().emitChanged();
}

void ShellReports::applyPertePeriod(const PeriodSelection &chosen)
{
    // Bumping the generation drops any losses refresh in flight. This method sends no request
    // itself.
    ++m_pertePeriodGeneration;
    pertePeriodPreset = chosen.storedPreset();
    perteStart = qvtPerteToYmd(QDateTime(chosen.first, QTime(0, 0)));
    perteEnd = qvtPerteToYmd(QDateTime(chosen.last, QTime(0, 0)));
}

// Resolves the preset against today's business day D: "last7" gives D−6 to D and "last30" gives
// D−29 to D. Any other key besides "today" uses the stored bounds. Unparsable bounds fall back to
// D, and reversed bounds are swapped.
QPair<QString, QString> ShellReports::perteAppliedRangeYmd() const
{
    const QDate reference = perteBusinessDayAnchor(host().now());
    const QString preset = periodPresetKey(pertePeriodPreset);
    QDate first = reference;
    QDate last = reference;
    if (preset == "last30"_L1) {
        first = reference.addDays(-29);
    } else if (preset == "last7"_L1) {
        first = reference.addDays(-6);
    } else if (preset != "today"_L1) {
        first = qvtPerteParseYmd(perteStart).value_or(reference);
        last = qvtPerteParseYmd(perteEnd).value_or(reference);
        if (last < first)
            std::swap(first, last);
    }
    return {qvtPerteToYmd(QDateTime(first, QTime(0, 0))), qvtPerteToYmd(QDateTime(last, QTime(0, 0)))};
}

QString ShellReports::pertePeriodLabel() const
{
    // The server's label wins, then the preset's label, then the stored bounds formatted as "first
    // → last".
    if (perte && !perte->period.selected_label.trimmed().isEmpty())
        return perte->period.selected_label.trimmed();
    if (const std::optional<QString> label = qvtPresetPeriodLabel(pertePeriodPreset))
        return *label;
    const std::optional<QDate> first = qvtPerteParseYmd(perteStart);
    const std::optional<QDate> last = qvtPerteParseYmd(perteEnd);
    if (first && last)
        return qvtDisplayDay(QDateTime(*first, QTime(0, 0))) + u" → "_s
               + qvtDisplayDay(QDateTime(*last, QTime(0, 0)));
    return u"Aujourd’hui"_s;
}

bool ShellReports::samePerteDay(const QDateTime &a, const QDateTime &b)
{
    // Compares calendar dates only, ignoring time of day and service time.
    return a.date() == b.date();
}

PeriodSelection ShellReports::pertePeriodSelection() const
{
    PeriodSelection selection;
    selection.reference = perteBusinessDayAnchor(host().now());
    const QDate reference = selection.reference;
    const std::optional<QDate> first = qvtPerteParseYmd(perteStart);
    const std::optional<QDate> last = qvtPerteParseYmd(perteEnd);
    // Parsable stored bounds take precedence over the stored preset, so matching dates reselect
    // the named preset.
    const QString preset =
        first && last ? pertePresetFromDates(reference, *first, *last) : periodPresetKey(pertePeriodPreset);
    if (preset == "today"_L1 || preset == "last7"_L1 || preset == "last30"_L1) {
        selection.choose(preset);
        return selection;
    }
    selection.preset = u"custom"_s;
    selection.first = first.value_or(reference);
    selection.last = last.value_or(reference);
    if (selection.last < selection.first)
        std::swap(selection.first, selection.last);
    return selection;
}

// ---- business days -----------------------------------------------------------------------

QString ShellReports::periodPresetKey(const QString &preset)
{
    const QString key = preset.trimmed().toLower();
    // A blank preset reads as "today".
    return key.isEmpty() ? u"today"_s : key;
}

QDate ShellReports::perteBusinessDayAnchor(const QDateTime &instant) const
{
    // The service time comes from the losses reply, then from the orders period, then "04:00:00".
    QString time = perteServiceTime.trimmed();
    if (time.isEmpty())
        time = host().ordersPeriod().serviceTime.trimmed();
    if (time.isEmpty())
        time = u"04:00:00"_s;
    return qvtServiceBusinessDay(instant, time);
}

// With reference D, bounds (D−6, D) give "last7". Any span not ending on D is "custom".
QString ShellReports::pertePresetFromDates(const QDate &reference, const QDate &first, const QDate &last)
{
    if (first == reference && last == reference)
        return u"today"_s;
    if (last == reference && first == reference.addDays(-6))
        return u"last7"_s;
    if (last == reference && first == reference.addDays(-29))
        return u"last30"_s;
    return u"custom"_s;
}
