// The shell's periods: the orders period's label and service start, and the
// period dialogs of the orders (also in their multi-restaurant form) and of
// the losses. The business-day rules are the reports' (reports/shell_reports.h).

#include "home_shell_state.h"

#include "client/date_time_text.h"
#include "client/service_day.h"
#include "frame/period_dialogs.h"
#include "frame/white_site_dialog.h"
#include "reports/shell_reports.h"
#include "shell/page_table.h"

#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace {

// The day at midnight, formatted by the loss report's day formatter; multiRestaurantPeriod stores
// its bounds in this form.
QString ymd(const QDate &day)
{
    return qvtPerteToYmd(QDateTime(day, QTime(0, 0)));
}

} // namespace

// A preset with its own label wins. Otherwise both SQL bounds must parse, or the label is empty.
// The end is shown as its service business day rather than its calendar date, because a period
// ends one second before the next day's service start.
QString HomeShellState::ordersPeriodLabel() const
{
    if (const std::optional<QString> label = qvtPresetPeriodLabel(ordersPeriodPreset))
        return *label;
    const std::optional<QDateTime> start = qvtParseSqlDateTime(ordersStartSql);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(ordersEndSql);
    if (!start || !end)
        return {};
    const QDate endDay = qvtServiceBusinessDay(*end, serviceTime);
    return qvtDisplayDay(*start) + u" → "_s + qvtDisplayDay(QDateTime(endDay, QTime(0, 0)));
}

// Three sources in order, each trimmed: the dashboard's service_time, then the shell's
// serviceTime, then "04:00:00".
QString HomeShellState::dashboardServiceTime() const
{
    if (reports().dashboard && !reports().dashboard->service_time.trimmed().isEmpty())
        return reports().dashboard->service_time.trimmed();
    if (!serviceTime.trimmed().isEmpty())
        return serviceTime.trimmed();
    return u"04:00:00"_s;
}

// The reference day is today's service business day in the multi-restaurant form, once a period
// has been applied, or when no start parses. Otherwise it is the start's own date.
PeriodSelection HomeShellState::ordersPeriodSelection(bool multiRestaurant) const
{
    QString time = serviceTime.trimmed();
    if (time.isEmpty())
        time = u"04:00:00"_s;
    const std::optional<QDateTime> start = qvtParseSqlDateTime(ordersStartSql);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(ordersEndSql);

    PeriodSelection selection;
    if (multiRestaurant || ordersPeriodApplied || !start)
        selection.reference = qvtServiceBusinessDay(clock(), time);
    else
        selection.reference = start->date();
    const QDate reference = selection.reference;

    // A stored multi-restaurant period reopens as it was; a bound that does not parse falls back
    // to the reference day.
    if (multiRestaurant && multiRestaurantPeriod) {
        selection.preset = ShellReports::periodPresetKey(multiRestaurantPeriodPreset);
        selection.first = qvtPerteParseYmd(multiRestaurantPeriod->start).value_or(reference);
        selection.last = qvtPerteParseYmd(multiRestaurantPeriod->end).value_or(reference);
        return selection;
    }
    // The multi-restaurant form with no stored period opens on "today". The three named presets go
    // through choose. Anything else opens as custom with the SQL bounds, swapped when the end
    // comes before the start.
    const QString preset = multiRestaurant ? u"today"_s : ShellReports::periodPresetKey(ordersPeriodPreset);
    if (preset == "today"_L1 || preset == "last7"_L1 || preset == "last30"_L1) {
        selection.choose(preset);
        return selection;
    }
    selection.preset = u"custom"_s;
    selection.first = start ? start->date() : reference;
    selection.last = end ? qvtServiceBusinessDay(*end, time) : reference;
    if (selection.last < selection.first)
        std::swap(selection.first, selection.last);
    return selection;
}

// The losses page gets the losses dialog. Every other page gets the orders dialog, in its
// multi-restaurant form only on MultiRestaurant.
QCoro::Task<> HomeShellState::openActivePeriodModal()
{
    if (page == ShellPage::Perte)
        co_await openPertePeriodModal();
    else
        co_await openOrdersPeriodModal(page == ShellPage::MultiRestaurant);
}

namespace {

// The period dialog through the one-at-a-time top-bar dialog; none when it
// closed without a choice (or could not open).
QCoro::Task<std::optional<PeriodSelection>> pickPeriod(HomeShellState &state, PeriodSelection opening)
{
    // Any result that does not convert to a PeriodSelection counts as no choice.
    QCoro::Task<std::optional<QVariant>> shown =
        state.showTopBarDialog([opening](DialogRoute *) { return qvtPeriodDialog(opening); }, false);
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value || !value->canConvert<PeriodSelection>())
        co_return std::nullopt;
    co_return value->value<PeriodSelection>();
}

} // namespace

QCoro::Task<> HomeShellState::openOrdersPeriodModal(bool multiRestaurant)
{
    if (!alive())
        co_return;
    QPointer self(this);
    // Same default as in ordersPeriodSelection, so the dialog and the stored bounds use one
    // service time.
    QString time = serviceTime.trimmed();
    if (time.isEmpty())
        time = u"04:00:00"_s;
    QCoro::Task<std::optional<PeriodSelection>> picked = pickPeriod(*this, ordersPeriodSelection(multiRestaurant));
    const std::optional<PeriodSelection> value = co_await std::move(picked);
    if (!self || !alive() || !value)
        co_return;
    const PeriodSelection chosen = *value;

    // The multi-restaurant choice only stores the period and its preset; nothing is fetched here,
    // and the page's build key changes with the period.
    if (multiRestaurant) {
        multiRestaurantPeriod = QVTEstablishmentsPeriod{ymd(chosen.first), ymd(chosen.last)};
        multiRestaurantPeriodPreset = chosen.preset;
        mobileMenuOpen = false;
        emitChanged();
        co_return;
    }

    // The chosen days become whole service days: from the first day's service start to one second
    // before the service start of the day after the last. For example, first = last = D gives
    // exactly one service day.
    const QDateTime start = qvtServiceStartForDay(chosen.first, time);
    const QDateTime end = qvtServiceStartForDay(chosen.last.addDays(1), time).addSecs(-1);
    ordersStartSql = qvtToSqlDateTime(start);
    ordersEndSql = qvtToSqlDateTime(end);
    ordersPeriodApplied = true;
    ordersPeriodPreset = chosen.storedPreset();
    mobileMenuOpen = false;
    emitChanged();

    // Each refresh reports its own failure; the period stays applied.
    co_await refreshOrders(false);
    if (!self || !alive())
        co_return;
    co_await reports().refreshDashboard(true);
    if (!self || !alive())
        co_return;
    co_await refreshTestAppOrderFromApi(true);
}

QCoro::Task<> HomeShellState::openPertePeriodModal()
{
    if (!alive())
        co_return;
    QPointer self(this);
    // The losses dialog opens on the reports' own selection, and the reports apply the choice
    // before the losses are reloaded.
    QCoro::Task<std::optional<PeriodSelection>> picked = pickPeriod(*this, reports().pertePeriodSelection());
    const std::optional<PeriodSelection> value = co_await std::move(picked);
    if (!self || !alive() || !value)
        co_return;
    const PeriodSelection chosen = *value;
    reports().applyPertePeriod(chosen);
    mobileMenuOpen = false;
    emitChanged();
    co_await reports().refreshPerte(false);
}
