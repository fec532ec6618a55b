// Business days and the period dialogs: the service start rule, the
// selection a dialog opens with and its choices, and applying a dialog.

#include "../shell/shell_fixture.h"

#include "client/service_day.h"
#include "frame/period_dialogs.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/white_site_dialog.h"
#include "shell/page_table.h"
#include "test_support.h"

#include <QCoro/QCoroTimer>
#include <QCalendarWidget>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text must match "yyyy-MM-dd HH:mm:ss" exactly; any other shape gives an invalid QDateTime.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

QDate day(const QString &text)
{
    return QDate::fromString(text, u"yyyy-MM-dd"_s);
}

} // namespace

// A ShellFixture is set up and torn down around each test. The date picker hook is process-wide,
// so the picker found at start is saved and put back after every test, because one test replaces
// it.
class TestPeriodDialogs : public QObject
{
    Q_OBJECT
    ShellFixture f;
    PeriodDatePicker m_platformPicker;

    // The dialog shown now, or null.
    PeriodDialogBody *body() const
    {
        // Returns null when no dialog route is current.
        DialogRoute *route = DialogRoute::current();
        return route ? route->findChild<PeriodDialogBody *>() : nullptr;
    }
    void tapInDialog(const QString &name)
    {
        // The frame lifts "Appliquer" into its footer: look in the whole dialog.
        DialogRoute *route = DialogRoute::current();
        // If the widget is missing, QVERIFY2 fails with its name and returns from this helper
        // only; the calling test continues to its next line.
        auto *widget = route ? route->findChild<TapWidget *>(name) : nullptr;
        QVERIFY2(widget, qPrintable(name));
        widget->tap();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Route transitions are set to 0 ms for the whole run.
        DialogRoute::transitionMs = 0;
        // The picker is captured before any test can replace it.
        m_platformPicker = qvtPeriodDatePicker();
    }
    void init() { f.setUp(); }
    void cleanup()
    {
        qvtPeriodDatePicker() = m_platformPicker;
        f.tearDown();
    }

    // Missing parts of the time count as zero, while an empty or unreadable time falls back to
    // 04:00:00. Parts past the third are ignored, and hours beyond 23 carry into the next day.
    void serviceStart_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("start");
        QTest::newRow("default") << u"04:00:00"_s << u"2024-05-07 04:00:00"_s;
        QTest::newRow("empty") << QString() << u"2024-05-07 04:00:00"_s;
        QTest::newRow("unreadable") << u"abc"_s << u"2024-05-07 04:00:00"_s;
        QTest::newRow("hours only") << u"6"_s << u"2024-05-07 06:00:00"_s;
        QTest::newRow("short parts") << u"6:3"_s << u"2024-05-07 06:03:00"_s;
        QTest::newRow("parts past the third") << u"06:30:15:99"_s << u"2024-05-07 06:30:15"_s;
        // On 2024-05-07, "25:00" gives 24 h + 1 h, which is 2024-05-08 01:00:00.
        QTest::newRow("rolls over") << u"25:00"_s << u"2024-05-08 01:00:00"_s;
        QTest::newRow("midnight") << u"00:00"_s << u"2024-05-07 00:00:00"_s;
    }

    void serviceStart()
    {
        QFETCH(QString, time);
        QFETCH(QString, start);
        QCOMPARE(qvtServiceStartForDay(day(u"2024-05-07"_s), time), at(start));
    }

    // An instant before that day's service start belongs to the previous business day.
    void businessDay_data()
    {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("businessDay");
        // With a 04:00:00 start, 03:59:59 on 05-02 is one second early, so it still belongs to
        // 05-01.
        QTest::newRow("before the start") << u"2024-05-02 03:59:59"_s << u"04:00:00"_s << u"2024-05-01"_s;
        QTest::newRow("at the start") << u"2024-05-02 04:00:00"_s << u"04:00:00"_s << u"2024-05-02"_s;
        // 2024 is a leap year, so 02:00 on March 1 falls back to February 29.
        QTest::newRow("leap day") << u"2024-03-01 02:00:00"_s << u"04:00:00"_s << u"2024-02-29"_s;
        QTest::newRow("new year") << u"2024-01-01 02:00:00"_s << u"04:00:00"_s << u"2023-12-31"_s;
        // With a midnight start, every instant belongs to its own calendar day.
        QTest::newRow("midnight start") << u"2024-05-07 00:30:00"_s << u"00:00"_s << u"2024-05-07"_s;
    }

    void businessDay()
    {
        QFETCH(QString, instant);
        QFETCH(QString, time);
        QFETCH(QString, businessDay);
        QCOMPARE(qvtServiceBusinessDay(at(instant), time), day(businessDay));
    }

    void choices()
    {
        PeriodSelection selection;
        selection.reference = day(u"2024-05-10"_s);
        // Counted from the reference 05-10 inclusive, last7 spans 05-04 to 05-10 and last30 starts
        // on 04-11.
        selection.choose(u"last7"_s);
        QCOMPARE(selection.first, day(u"2024-05-04"_s));
        QCOMPARE(selection.last, day(u"2024-05-10"_s));
        selection.choose(u"last30"_s);
        QCOMPARE(selection.first, day(u"2024-04-11"_s));
        // A first day after the last one takes both.
        selection.pickFirst(day(u"2024-05-12"_s));
        // Picking a day by hand always turns the preset into custom.
        QCOMPARE(selection.preset, u"custom"_s);
        QCOMPARE(selection.first, day(u"2024-05-12"_s));
        QCOMPARE(selection.last, day(u"2024-05-12"_s));
        // A last day before the first one too.
        selection.pickLast(day(u"2024-05-01"_s));
        QCOMPARE(selection.first, day(u"2024-05-01"_s));
        QCOMPARE(selection.last, day(u"2024-05-01"_s));
        // The eight days from 05-03 to 05-10 are one more than last7 covers, so no named preset
        // matches.
        QCOMPARE(ShellReports::pertePresetFromDates(day(u"2024-05-10"_s), day(u"2024-05-03"_s), day(u"2024-05-10"_s)),
                 u"custom"_s);
        // Blanks around the text are trimmed, and an impossible day rolls over: 2024-02-30 becomes
        // 2024-03-01. Unpadded parts or a trailing time are refused.
        QCOMPARE(qvtPerteParseYmd(u" 2024-02-30 "_s), std::optional<QDate>(day(u"2024-03-01"_s)));
        QVERIFY(!qvtPerteParseYmd(u"2024-5-1"_s));
        QVERIFY(!qvtPerteParseYmd(u"2024-05-01 00:00:00"_s));
    }

    // The platform picker: days are chosen on the grid; typed digits open no
    // box of the toolkit's (which it leaks when the calendar goes under it)
    // and change nothing.
    void platformPickerTakesNoTypedDate()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The outer optional is set when the picker's task ends, and an empty inner value means
        // cancelled.
        std::optional<std::optional<QDate>> picked;
        QCoro::connect(m_platformPicker(&window, day(u"2024-05-10"_s)), this,
                       [&](std::optional<QDate> date) { picked = date; });
        QTRY_VERIFY(DialogRoute::current());
        auto *calendar = DialogRoute::current()->findChild<QCalendarWidget *>(u"periodCalendar"_s);
        QVERIFY(calendar);
        auto *grid = calendar->findChild<QTableView *>();
        QVERIFY(grid);
        // Finding the same number of QFrame children after typing shows that the keys created no
        // new popup.
        const qsizetype frames = calendar->findChildren<QFrame *>().size();
        grid->setFocus();
        QTest::keyClicks(grid, u"15"_s);
        QCOMPARE(calendar->findChildren<QFrame *>().size(), frames);
        QCOMPARE(calendar->selectedDate(), day(u"2024-05-10"_s));
        // The first outline button is taken as cancel, and the empty result afterwards confirms
        // it.
        auto *cancel = DialogRoute::current()->findChild<OutlineSiteBtn *>();
        QVERIFY(cancel);
        cancel->tap();
        QTRY_VERIFY(picked.has_value());
        QVERIFY(!picked->has_value());
    }

    void openingSelections()
    {
        HomeShellConfig config;
        config.session = f.session;
        HomeShellState state(config);
        // The clock is fixed at midday on 2024-05-10, so "today" and the present business day are
        // both 05-10.
        state.clock = [] { return at(u"2024-05-10 12:00:00"_s); };
        // Before any applied period, the day of the bounds the backend gave.
        state.ordersStartSql = u"2024-05-09 04:00:00"_s;
        state.ordersEndSql = u"2024-05-10 03:59:59"_s;
        PeriodSelection orders = state.ordersPeriodSelection(false);
        // Before any period is applied, the reference is the business day of the start bound,
        // 05-09, and the preset is today.
        QCOMPARE(orders.reference, day(u"2024-05-09"_s));
        QCOMPARE(orders.preset, u"today"_s);
        QCOMPARE(orders.first, day(u"2024-05-09"_s));
        // Once applied, the present business day.
        state.ordersPeriodApplied = true;
        // The stored preset is trimmed and lowercased, so " CUSTOM " reads as "custom".
        state.ordersPeriodPreset = u" CUSTOM "_s;
        state.ordersStartSql = u"2024-05-01 04:00:00"_s;
        // The end bound, 03:59:59 on 05-08, belongs to business day 05-07, which becomes the
        // selection's last day.
        state.ordersEndSql = u"2024-05-08 03:59:59"_s;
        orders = state.ordersPeriodSelection(false);
        QCOMPARE(orders.reference, day(u"2024-05-10"_s));
        QCOMPARE(orders.preset, u"custom"_s);
        QCOMPARE(orders.first, day(u"2024-05-01"_s));
        QCOMPARE(orders.last, day(u"2024-05-07"_s));
        // The custom label is written as dd/MM/yyyy → dd/MM/yyyy.
        QCOMPARE(state.ordersPeriodLabel(), u"01/05/2024 → 07/05/2024"_s);
        // The multi-restaurant form: its own stored period, else today.
        QCOMPARE(state.ordersPeriodSelection(true).first, day(u"2024-05-10"_s));
        state.multiRestaurantPeriod = QVTEstablishmentsPeriod{u"2024-05-02"_s, u"2024-05-05"_s};
        state.multiRestaurantPeriodPreset = u"custom"_s;
        const PeriodSelection multi = state.ordersPeriodSelection(true);
        QCOMPARE(multi.preset, u"custom"_s);
        QCOMPARE(multi.first, day(u"2024-05-02"_s));
        QCOMPARE(multi.last, day(u"2024-05-05"_s));
        // Losses: the days of the last reply decide the preset.
        state.reports().perteStart = u"2024-05-04"_s;
        state.reports().perteEnd = u"2024-05-10"_s;
        state.reports().pertePeriodPreset = u"today"_s;
        const PeriodSelection losses = state.reports().pertePeriodSelection();
        // The stored "today" preset is ignored: 05-04 to 05-10 against today 05-10 is seven days,
        // so the preset is last7.
        QCOMPARE(losses.preset, u"last7"_s);
        QCOMPARE(losses.first, day(u"2024-05-04"_s));
    }

    void applyingTheOrdersPeriod()
    {
        HomeShellState *state = f.startState();
        // The test waits for the start-up loads so that the later request counts only reflect what
        // the dialogs trigger.
        QTRY_VERIFY_WITH_TIMEOUT(!state->ordersLoading && state->reports().dashboard && state->lock().lockStateLoaded, 5000);
        state->clock = [] { return at(u"2024-05-10 12:00:00"_s); };
        state->serviceTime = u"04:00:00"_s;
        QWidget window;
        window.resize(900, 700);
        window.show();
        state->dialogContext = &window;

        // Closed without applying: nothing changes, nothing is asked.
        bool done = false;
        // The flag is set when the modal's task finishes, however the dialog was closed.
        QCoro::connect(state->openOrdersPeriodModal(), this, [&] { done = true; });
        QTRY_VERIFY(body());
        const int ordersAsked = f.backend->countTo(FakeBackend::api(u"/orders.php"_s));
        // Popping the route closes the dialog without applying it.
        DialogRoute::current()->pop();
        QTRY_VERIFY(done);
        QVERIFY(!state->ordersPeriodApplied);
        QVERIFY(!state->topBarDialogOpen);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/orders.php"_s)), ordersAsked);

        // "7 jours", then "Appliquer": the bounds, the preset, the refreshes.
        done = false;
        // The menu is opened first so that applying can be seen to close it.
        state->mobileMenuOpen = true;
        QCoro::connect(state->openOrdersPeriodModal(), this, [&] { done = true; });
        QTRY_VERIFY(body());
        tapInDialog(u"periodLast7"_s);
        QCOMPARE(body()->selection().first, day(u"2024-05-04"_s));
        tapInDialog(u"periodApply"_s);
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(state->ordersPeriodApplied);
        QCOMPARE(state->ordersPeriodPreset, u"last7"_s);
        // Business day 05-10 ends one second before the next day's 04:00 start, so the end bound
        // is 05-11 03:59:59.
        QCOMPARE(state->ordersStartSql, u"2024-05-04 04:00:00"_s);
        QCOMPARE(state->ordersEndSql, u"2024-05-11 03:59:59"_s);
        QCOMPARE(state->ordersPeriodLabel(), u"7 derniers jours"_s);
        QVERIFY(!state->mobileMenuOpen);
        // Both the orders and the dashboard requests are re-sent with the new bounds.
        const FakeRequest orders = f.backend->requestsTo(FakeBackend::api(u"/orders.php"_s)).last();
        QCOMPARE(orders.queryValue(u"start_sql"_s), u"2024-05-04 04:00:00"_s);
        const FakeRequest dashboard = f.backend->requestsTo(FakeBackend::api(u"/dashboard.php"_s)).last();
        QCOMPARE(dashboard.queryValue(u"end_sql"_s), u"2024-05-11 03:59:59"_s);

        // On the losses page the calendar opens the loss period; a picked day makes it custom.
        qvtPeriodDatePicker() = [](QWidget *, QDate) -> QCoro::Task<std::optional<QDate>> {
            co_return QDate(2024, 5, 12);
        };
        state->page = ShellPage::Perte;
        done = false;
        QCoro::connect(state->openActivePeriodModal(), this, [&] { done = true; });
        QTRY_VERIFY(body());
        // A first day after the current last day moves both ends, so the selection becomes 05-12
        // to 05-12 and custom.
        tapInDialog(u"periodFirstDay"_s);
        QTRY_COMPARE(body()->selection().preset, u"custom"_s);
        QCOMPARE(body()->selection().last, day(u"2024-05-12"_s));
        tapInDialog(u"periodApply"_s);
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(state->reports().pertePeriodPreset, u"custom"_s);
        QCOMPARE(state->reports().perteStart, u"2024-05-12"_s);
        QCOMPARE(state->reports().perteEnd, u"2024-05-12"_s);
        // Applying the loss period leaves the orders bounds untouched.
        QCOMPARE(state->ordersStartSql, u"2024-05-04 04:00:00"_s);

        // On the multi-restaurant page: the page's own period, nothing refreshed.
        state->page = ShellPage::MultiRestaurant;
        // This count is taken before the dialog opens, to show afterwards that nothing was
        // refreshed.
        const int asked = f.backend->countTo(FakeBackend::api(u"/orders.php"_s));
        done = false;
        QCoro::connect(state->openActivePeriodModal(), this, [&] { done = true; });
        QTRY_VERIFY(body());
        tapInDialog(u"periodLast30"_s);
        tapInDialog(u"periodApply"_s);
        QTRY_VERIFY(done);
        QVERIFY(state->multiRestaurantPeriod);
        // last30 from 05-10 is stored as plain date strings, 2024-04-11 to 2024-05-10.
        QCOMPARE(state->multiRestaurantPeriod->start, u"2024-04-11"_s);
        QCOMPARE(state->multiRestaurantPeriod->end, u"2024-05-10"_s);
        QCOMPARE(state->multiRestaurantPeriodPreset, u"last30"_s);
        // The orders preset keeps last7 from earlier; the multi-restaurant period has its own
        // preset.
        QCOMPARE(state->ordersPeriodPreset, u"last7"_s);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/orders.php"_s)), asked);
    }
};

QTEST_MAIN(TestPeriodDialogs)
#include "tst_period_dialogs.moc"
