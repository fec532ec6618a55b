// The shell's business days and periods: the service start of a day, the
// business day of an instant, the period label, and the period dialogs of the
// orders (also in their multi-restaurant form) and of the losses.

#include "shell/home_shell_state.h"

#include "client/date_time_text.h"
#include "frame/white_site_dialog.h"
#include "reports/period_dialogs.h"
#include "shell/page_table.h"

#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace {

// Formats the day through its midnight instant.
QString ymd(const QDate &day)
{
    return qvtPerteToYmd(QDateTime(day, QTime(0, 0)));
}

// A blank preset counts as "today".
QString presetKey(const QString &preset)
{
    const QString key = preset.trimmed().toLower();
    return key.isEmpty() ? u"today"_s : key;
}

} // namespace

// Parses "H:M:S". An unparsable part takes its fallback, so a blank string becomes 04:00:00. A
// part that is absent counts as 0, so "6" becomes 06:00:00.
QDateTime HomeShellState::serviceStartForDay(const QDate &day, const QString &serviceTime)
{
    const QStringList parts = serviceTime.trimmed().split(u':');
    const auto part = [&](qsizetype index, qint64 fallback) -> qint64 {
        if (index >= parts.size())
            return 0;
        bool ok = false;
        const qint64 value = parts.at(index).toLongLong(&ok);
        return ok ? value : fallback;
    };
    const qint64 hour = part(0, 4);
    const qint64 minute = part(1, 0);
    const qint64 second = part(2, 0);
    // Out-of-range values roll over onto the next (or previous) days, as a
    // calendar builds a date-time; the wall-clock time is kept on that day.
    const qint64 total = hour * 3600 + minute * 60 + second;
    // For "27:30", total is 99000, which gives days 1 and rest 12600, so 03:30 on the next day.
    // For "-1", total is -3600, which is corrected to rest 82800 and days -1, so 23:00 on the
    // previous day.
    qint64 days = total / 86400;
    qint64 rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return QDateTime(day.addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest * 1000)));
}

// With "04:00:00", an instant at 02:00 still belongs to the previous business day, and one at
// 04:00 belongs to its own day.
QDate HomeShellState::serviceBusinessDayAnchor(const QDateTime &instant, const QString &serviceTime)
{
    const QDate day = instant.date();
    return instant < serviceStartForDay(day, serviceTime) ? day.addDays(-1) : day;
}

// Uses the losses' own service start, then the shell's, then "04:00:00".
QDate HomeShellState::perteBusinessDayAnchor(const QDateTime &instant) const
{
    QString time = perteServiceTime.trimmed();
    if (time.isEmpty())
        time = serviceTime.trimmed();
    if (time.isEmpty())
        time = u"04:00:00"_s;
    return serviceBusinessDayAnchor(instant, time);
}

// Both ends are inclusive: "last7" spans reference-6..reference (seven days) and "last30" spans
// thirty days. Any other span is custom.
QString HomeShellState::pertePresetFromDates(const QDate &reference, const QDate &first, const QDate &last)
{
    if (first == reference && last == reference)
        return u"today"_s;
    if (last == reference && first == reference.addDays(-6))
        return u"last7"_s;
    if (last == reference && first == reference.addDays(-29))
        return u"last30"_s;
    return u"custom"_s;
}

// Named presets get fixed labels. Otherwise the label runs from the start's day to the end's
// business day. An end one second before a service start (03:59:59 with 04:00:00) therefore shows
// the last chosen day, not the next calendar day. The label is empty when either bound does not
// parse.
QString HomeShellState::ordersPeriodLabel() const
{
    const QString preset = ordersPeriodPreset.trimmed().toLower();
    if (preset == "today"_L1)
        return u"Aujourd’hui"_s;
    if (preset == "last7"_L1)
        return u"7 derniers jours"_s;
    if (preset == "last30"_L1)
        return u"30 derniers jours"_s;
    const std::optional<QDateTime> start = qvtParseSqlDateTime(ordersStartSql);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(ordersEndSql);
    if (!start || !end)
        return {};
    const QDate endDay = serviceBusinessDayAnchor(*end, serviceTime);
    return qvtDisplayDay(*start) + u" → "_s + qvtDisplayDay(QDateTime(endDay, QTime(0, 0)));
}

PeriodSelection HomeShellState::ordersPeriodSelection(bool multiRestaurant) const
{
    QString time = serviceTime.trimmed();
    if (time.isEmpty())
        time = u"04:00:00"_s;
    const std::optional<QDateTime> start = qvtParseSqlDateTime(ordersStartSql);
    const std::optional<QDateTime> end = qvtParseSqlDateTime(ordersEndSql);

    PeriodSelection selection;
    // The dialog opens on the current business day. The start's own date is used only for a
    // single-restaurant period the backend chose, one that was never applied from the dialog.
    if (multiRestaurant || ordersPeriodApplied || !start)
        selection.reference = serviceBusinessDayAnchor(clock(), time);
    else
        selection.reference = start->date();
    const QDate reference = selection.reference;

    // The multi-restaurant page keeps its own days. Days that do not parse fall back to the
    // reference day.
    if (multiRestaurant && multiRestaurantPeriod) {
        selection.preset = presetKey(multiRestaurantPeriodPreset);
        selection.first = qvtPerteParseYmd(multiRestaurantPeriod->start).value_or(reference);
        selection.last = qvtPerteParseYmd(multiRestaurantPeriod->end).value_or(reference);
        return selection;
    }
    // With no stored period, the multi-restaurant page always opens on "today".
    const QString preset = multiRestaurant ? u"today"_s : presetKey(ordersPeriodPreset);
    if (preset == "today"_L1 || preset == "last7"_L1 || preset == "last30"_L1) {
        selection.choose(preset);
        return selection;
    }
    selection.preset = u"custom"_s;
    selection.first = start ? start->date() : reference;
    // The end goes through the business-day anchor, so a bound one second before a service start
    // maps back to the chosen last day. Reversed bounds are swapped below.
    selection.last = end ? serviceBusinessDayAnchor(*end, time) : reference;
    if (selection.last < selection.first)
        std::swap(selection.first, selection.last);
    return selection;
}

// When both stored days parse, the preset is worked out again against the current business day. A
// "last7" stored on an earlier day therefore reopens as custom with its own days.
PeriodSelection HomeShellState::pertePeriodSelection() const
{
    PeriodSelection selection;
    selection.reference = perteBusinessDayAnchor(clock());
    const QDate reference = selection.reference;
    const std::optional<QDate> first = qvtPerteParseYmd(perteStart);
    const std::optional<QDate> last = qvtPerteParseYmd(perteEnd);
    const QString preset =
        first && last ? pertePresetFromDates(reference, *first, *last) : presetKey(pertePeriodPreset);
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

// Opens the losses dialog on the losses page and the orders dialog elsewhere, in its
// multi-restaurant form on that page.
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
    // The dialog result comes back as a QVariant. A value that is absent or not a PeriodSelection
    // counts as no choice.
    QCoro::Task<std::optional<QVariant>> shown =
        state.showTopBarDialog([opening](DialogRoute *) { return qvtPeriodDialog(opening); }, false);
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value || !value->canConvert<PeriodSelection>())
        co_return std::nullopt;
    co_return value->value<PeriodSelection>();
}

} // namespace

// On the multi-restaurant page only the chosen days are stored. Otherwise the days become SQL
// bounds cut at the service start and the orders data is reloaded.
QCoro::Task<> HomeShellState::openOrdersPeriodModal(bool multiRestaurant)
{
    if (!alive())
        co_return;
    QPointer self(this);
    QString time = serviceTime.trimmed();
    if (time.isEmpty())
        time = u"04:00:00"_s;
    QCoro::Task<std::optional<PeriodSelection>> picked = pickPeriod(*this, ordersPeriodSelection(multiRestaurant));
    const std::optional<PeriodSelection> value = co_await std::move(picked);
    // The state can be destroyed while the dialog is open, so it is checked again before anything
    // is written.
    if (!self || !alive() || !value)
        co_return;
    const PeriodSelection chosen = *value;

    if (multiRestaurant) {
        multiRestaurantPeriod = QVTEstablishmentsPeriod{ymd(chosen.first), ymd(chosen.last)};
        multiRestaurantPeriodPreset = chosen.preset;
        mobileMenuOpen = false;
        emitChanged();
        co_return;
    }

    const QDateTime start = serviceStartForDay(chosen.first, time);
    // The end is one second before the service start after the last day. Days D..D+1 with
    // "04:00:00" run from D 04:00:00 to D+2 03:59:59.
    const QDateTime end = serviceStartForDay(chosen.last.addDays(1), time).addSecs(-1);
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
    // This runs only after the orders refresh has finished and the state is checked to be alive
    // again. The dashboard refresh is silent, so a failure here adds no notice of its own.
    co_await refreshDashboard(true);
    if (!self || !alive())
        co_return;
    co_await refreshTestAppOrderFromApi(true);
}

// Stores the chosen preset and the days as YMD strings, then reloads the losses with failures
// reported.
QCoro::Task<> HomeShellState::openPertePeriodModal()
{
    if (!alive())
        co_return;
    QPointer self(this);
    QCoro::Task<std::optional<PeriodSelection>> picked = pickPeriod(*this, pertePeriodSelection());
    const std::optional<PeriodSelection> value = co_await std::move(picked);
    if (!self || !alive() || !value)
        co_return;
    const PeriodSelection chosen = *value;
    pertePeriodPreset = chosen.storedPreset();
    perteStart = ymd(chosen.first);
    perteEnd = ymd(chosen.last);
    mobileMenuOpen = false;
    emitChanged();
    co_await refreshPerte(false);
}
