// The losses: the backend call and its record, the shell's refresh and its
// period rules under a real time zone, and the losses page.

#include "../shell/shell_fixture.h"

#include "client/palette.h"
#include "client/service_day.h"
#include "frame/period_dialogs.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/white_site_dialog.h"
#include "reports/mobile_api_client_perte.h"
#include "reports/perte_tab.h"
#include "test_support.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Parses a "yyyy-MM-dd HH:mm" text as local time, which is Paris time once initTestCase has set
// TZ. A text that does not match gives an invalid QDateTime, which appliedRange guards against.
QDateTime lossesAt(const QString &text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm"_s);
}

// The amount is fixed at 4.5, so lineSigns can expect the drawn amount to be the sign followed by
// "4.50€".
QVTPerteLine lossesLine(const QString &severity, const QString &prefix)
{
    QVTPerteLine line;
    line.amount = 4.5;
    line.severity = severity;
    line.amount_prefix = prefix;
    return line;
}

} // namespace

// Covers the losses feature in four layers: the raw fetch and its query, record parsing with its
// defaults, the shell's refresh and period rules under a fixed clock, and the page widgets. Each
// layer is checked through its own objects and object names.
class TestLosses : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Counts calls to the onRetry coroutine that loaded() installs. pageStates resets it before
    // tapping the retry button, so only that one tap is counted.
    int m_retries = 0;

    // A state that is not started, on the fake backend, at a fixed instant.
    std::unique_ptr<HomeShellState> idleState(const QString &now)
    {
        // The state is built but never started, so the only requests the backend sees are the ones
        // the test triggers.
        HomeShellConfig config = f.shellConfig();
        auto state = std::make_unique<HomeShellState>(config);
        const QDateTime instant = lossesAt(now);
        // The clock is frozen so presets resolve against a known business day. For example,
        // "today" at 2024-05-10 12:00 asks start=2024-05-10&end=2024-05-10.
        state->clock = [instant] { return instant; };
        return state;
    }

    // Builds page inputs that always carry a result, even when the record is empty, so the page
    // shows data rather than the loading or error view. The period label is fixed, which is why
    // the main card's label in defaultCardsAndEmptyLists is "7 derniers jours".
    PerteTabInputs loaded(QVTPerteResult record = {})
    {
        PerteTabInputs in;
        in.result = record;
        in.periodLabel = u"7 derniers jours"_s;
        // The coroutine captures this, so it must not run after the test object is gone. It
        // finishes at once, so one tap raises the counter by exactly one.
        in.onRetry = [this]() -> QCoro::Task<> {
            ++m_retries;
            co_return;
        };
        return in;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // TZ must be set before tzset() so the C library reads the new zone. The last7 rows of
        // appliedRange then cross real spring and autumn clock changes.
        qputenv("TZ", "Europe/Paris");
        tzset();
        // With no transition time, dialogs open and close without animation, so the QTRY waits in
        // lateReplyOfAnEarlierPeriod only wait for the logic.
        DialogRoute::transitionMs = 0;
    }
    // The fixture is set up again for each test and torn down after it, so backend routes and
    // recorded requests never carry over between tests.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Bounds are trimmed before they are sent. If either bound is empty or blank, no query is sent
    // at all, not even the bound that is present.
    void fetchQuery_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("rawQuery");
        QTest::newRow("both days") << u"2024-05-01"_s << u"2024-05-07"_s << u"start=2024-05-01&end=2024-05-07"_s;
        QTest::newRow("trimmed") << u" 2024-05-01 "_s << u"2024-05-07 "_s << u"start=2024-05-01&end=2024-05-07"_s;
        QTest::newRow("empty start") << QString() << u"2024-05-07"_s << QString();
        QTest::newRow("blank end") << u"2024-05-01"_s << u"  "_s << QString();
    }

    void fetchQuery()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, rawQuery);
        const QString path = FakeBackend::api(u"/perte.php"_s);
        // The reply carries only service_time. That is enough to prove the body was parsed into
        // the returned record.
        f.backend->on("GET", path, FakeReply::json(qvtQuotedJson("{'ok': true, 'service_time': '05:00'}")));
        std::unique_ptr<QVTMobileApiClient> client(f.makeClient());
        const auto got = await(fetchPerte(*client, start, end));
        QVERIFY(got.ok());
        QCOMPARE(got.value->service_time, u"05:00"_s);
        // A single request per fetch shows the call does not retry or fetch twice.
        QCOMPARE(f.backend->countTo(path), 1);
        const FakeRequest request = f.backend->requestsTo(path).first();
        QCOMPARE(request.rawQuery, rawQuery);
        // Ties the query to the URL: when the query is empty, the target must have no '?', so a
        // blank bound does not leave a dangling separator.
        QCOMPARE(request.target.contains(u'?'), !rawQuery.isEmpty());
    }

    void recordDefaults()
    {
        // The JSON mixes wrong types. period and orders are strings, and cards and platforms
        // contain a number and a string besides objects. Non-object entries are dropped (three
        // cards become two), and wrong-typed fields fall back to their defaults.
        const QVTPerteResult r = QVTPerteResult::fromApiJson(qvtQuotedJson(
            "{'period': 'none', 'cards': [{'key': 'main', 'trend_class': ' UP ', 'trend_pct': 12.7, 'amount': '3,5'},"
            " {'key': 'last7'}, 4], 'platforms': [{'label': 'Uber', 'severity': 'DANGER', 'icon': 'X-Circle'},"
            " {'label': 'Deliveroo'}, 'x'], 'orders': 'none'}"));
        // With no service_time in the reply, the record falls back to "04:00:00".
        QCOMPARE(r.service_time, u"04:00:00"_s);
        QCOMPARE(r.period, QVTPertePeriod{});
        QCOMPARE(r.cards.size(), 2);
        QCOMPARE(r.cards.at(0).trend_class, u"up"_s);
        // Two rules are checked here. 12.7 becomes 12, so the percent is truncated, not rounded.
        // The class " UP " is trimmed and lowercased.
        QCOMPARE(r.cards.at(0).trend_pct, 12);
        // The amount arrives as the string "3,5" with a comma, yet it is read as 3.5.
        QCOMPARE(r.cards.at(0).amount, 3.5);
        // A card with no trend_class gets "vide", the class that trendBadge later treats as having
        // no badge.
        QCOMPARE(r.cards.at(1).trend_class, u"vide"_s);
        QCOMPARE(r.platforms.size(), 2);
        QCOMPARE(r.platforms.at(0).severity, u"danger"_s);
        QCOMPARE(r.platforms.at(0).icon, u"x-circle"_s);
        // A platform without severity or icon defaults to "warning" and "clock". Given values are
        // lowercased, as "DANGER" and "X-Circle" show.
        QCOMPARE(r.platforms.at(1).severity, u"warning"_s);
        QCOMPARE(r.platforms.at(1).icon, u"clock"_s);
        QVERIFY(r.orders.isEmpty());
    }

    // The request follows the stored preset and the clock; the reply's period then overwrites the
    // stored preset and days. Row 1: "today" asks 05-10 only, but the reply spans 05-04 to 05-10
    // (seven days ending today), so the preset becomes "last7". Row 3: last30 at 05-11 05:00 asks
    // 04-12 to 05-11, thirty days inclusive.
    void refresh_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("wantPreset");
        QTest::addColumn<QString>("wantStart");
        QTest::addColumn<QString>("wantEnd");
        QTest::addColumn<QString>("wantTime");
        QTest::newRow("the reply's period decides")
            << u"2024-05-10 12:00"_s << u"today"_s << QString() << QString()
            << "{'ok': true, 'period': {'start': '2024-05-04', 'end': ' 2024-05-10 '}}"_ba
            << u"start=2024-05-10&end=2024-05-10"_s << u"last7"_s << u"2024-05-04"_s << u"2024-05-10"_s
            << u"04:00:00"_s;
        // With no period in the reply, the asked custom days and preset stay, and the service time
        // keeps its "04:00:00" default.
        QTest::newRow("an empty period keeps the asked days")
            << u"2024-05-10 12:00"_s << u"custom"_s << u"2024-05-01"_s << u"2024-05-03"_s << "{'ok': true}"_ba
            << u"start=2024-05-01&end=2024-05-03"_s << u"custom"_s << u"2024-05-01"_s << u"2024-05-03"_s
            << u"04:00:00"_s;
        // The reply sets service_time to 06:00. At 05:00 on 05-11 the business day is then still
        // 05-10, which fits the one-day reply being read as "today".
        QTest::newRow("the reply's service start")
            << u"2024-05-11 05:00"_s << u"last30"_s << QString() << QString()
            << "{'ok': true, 'service_time': '06:00', 'period': {'start': '2024-05-10', 'end': '2024-05-10'}}"_ba
            << u"start=2024-04-12&end=2024-05-11"_s << u"today"_s << u"2024-05-10"_s << u"2024-05-10"_s
            << u"06:00"_s;
    }

    void refresh()
    {
        QFETCH(QString, now);
        QFETCH(QString, preset);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QByteArray, reply);
        QFETCH(QString, asked);
        QFETCH(QString, wantPreset);
        QFETCH(QString, wantStart);
        QFETCH(QString, wantEnd);
        QFETCH(QString, wantTime);
        const QString path = FakeBackend::api(u"/perte.php"_s);
        // qvtQuotedJson turns the single-quoted table text into JSON before it is served.
        f.backend->on("GET", path, FakeReply::json(qvtQuotedJson(reply.constData())));
        auto state = idleState(now);
        ShellReports &reports = state->reports();
        reports.pertePeriodPreset = preset;
        reports.perteStart = start;
        reports.perteEnd = end;
        // false means a non-silent refresh. The awaited task reports success even when the page
        // state is what changes.
        QVERIFY(await(reports.refreshPerte(false)).ok());
        // last() is the request this refresh made; the idle state made no earlier one.
        QCOMPARE(f.backend->requestsTo(path).last().rawQuery, asked);
        QVERIFY(reports.perte);
        QVERIFY(!reports.perteLoading);
        QCOMPARE(reports.pertePeriodPreset, wantPreset);
        QCOMPARE(reports.perteStart, wantStart);
        QCOMPARE(reports.perteEnd, wantEnd);
        QCOMPARE(reports.perteServiceTime, wantTime);
    }

    // Errors show except in one case: a silent refresh while a record is already held. A reply
    // that cannot be read gets a generic message instead of a server message.
    void refreshFailure_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("wantError");
        QTest::newRow("first silent load") << true << false << 500 << u"Panne du serveur"_s;
        QTest::newRow("silent with a record") << true << true << 500 << QString();
        QTest::newRow("asked with a record") << false << true << 500 << u"Panne du serveur"_s;
        QTest::newRow("unreadable reply") << false << false << 200 << u"Chargement des pertes impossible."_s;
    }

    void refreshFailure()
    {
        QFETCH(bool, silent);
        QFETCH(bool, held);
        QFETCH(int, status);
        QFETCH(QString, wantError);
        const QString path = FakeBackend::api(u"/perte.php"_s);
        // The 200 case serves a malformed body and drops the connection after the headers. The
        // other cases serve a well-formed error body with the given status.
        if (status == 200)
            f.backend->on("GET", path, FakeReply{.status = 200, .body = "{]"_ba, .dropAfterHeaders = true});
        else
            f.backend->on("GET", path, FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Panne du serveur'}"), status));
        auto state = idleState(u"2024-05-10 12:00"_s);
        ShellReports &reports = state->reports();
        // The marker service_time makes the held record easy to recognise after the failed
        // refresh.
        QVTPerteResult kept;
        kept.service_time = u"kept"_s;
        if (held) {
            reports.perte = std::make_shared<const QVTPerteResult>(kept);
            reports.perteLoading = false;
        }
        reports.pertePeriodPreset = u"last7"_s;
        QVERIFY(await(reports.refreshPerte(silent)).ok());
        QCOMPARE(f.backend->countTo(path), 1);
        QVERIFY(!reports.perteLoading);
        if (status == 200)
            QVERIFY(!reports.perteError.isEmpty());
        else
            QCOMPARE(reports.perteError, wantError);
        // A failure never drops a held record and never creates one out of nothing.
        QCOMPARE(bool(reports.perte), held);
        if (held)
            QCOMPARE(*reports.perte, kept);
        // A failed refresh leaves the chosen preset untouched, unlike a successful one, which can
        // rewrite it from the reply.
        QCOMPARE(reports.pertePeriodPreset, u"last7"_s);
    }

    // The backend's selected_label, trimmed, wins over any preset. Presets are matched after
    // trimming and lowercasing. Custom days are shown as dd/MM/yyyy with an arrow. Custom days
    // that are not zero-padded ISO dates fall back to the "today" label.
    void periodLabel_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("label");
        QTest::newRow("backend label") << u"  Mai  "_s << u"today"_s << QString() << QString() << u"Mai"_s;
        QTest::newRow("today") << QString() << u"today"_s << QString() << QString() << u"Aujourd’hui"_s;
        QTest::newRow("last7") << QString() << u" LAST7 "_s << QString() << QString() << u"7 derniers jours"_s;
        QTest::newRow("last30") << QString() << u"last30"_s << QString() << QString() << u"30 derniers jours"_s;
        QTest::newRow("days") << QString() << u"custom"_s << u"2024-05-02"_s << u"2024-05-09"_s
                              << u"02/05/2024 → 09/05/2024"_s;
        QTest::newRow("unreadable days") << QString() << u"custom"_s << u"2024-5-2"_s << u"2024-05-09"_s
                                         << u"Aujourd’hui"_s;
    }

    void periodLabel()
    {
        QFETCH(QString, selected);
        QFETCH(QString, preset);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, label);
        HomeShellState state(HomeShellConfig{});
        if (!selected.isEmpty()) {
            QVTPerteResult record;
            record.period.selected_label = selected;
            // The record only matters for its selected_label, so it is attached only in the row
            // that sets one.
            state.reports().perte = std::make_shared<const QVTPerteResult>(record);
        }
        state.reports().pertePeriodPreset = preset;
        state.reports().perteStart = start;
        state.reports().perteEnd = end;
        QCOMPARE(state.reports().pertePeriodLabel(), label);
    }

    // A day counts from the service start, by default 04:00. So 03:00 on 05-10 still belongs to
    // 05-09, and an empty preset acts as "today". last30 spans 04-11 to 05-10, thirty days
    // inclusive. Reversed custom bounds are swapped. An unreadable first bound is replaced by the
    // current business day, 05-10, so the range becomes 05-10 to 05-12. The winter row sits at
    // 02:30, before the service start, so its week ends on 10-28.
    void appliedRange_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("today") << u"2024-05-10 12:00"_s << u"today"_s << QString() << QString() << u"2024-05-10"_s
                               << u"2024-05-10"_s;
        QTest::newRow("before the service start") << u"2024-05-10 03:00"_s << QString() << QString() << QString()
                                                  << u"2024-05-09"_s << u"2024-05-09"_s;
        QTest::newRow("last30") << u"2024-05-10 12:00"_s << u"LAST30"_s << QString() << QString() << u"2024-04-11"_s
                                << u"2024-05-10"_s;
        QTest::newRow("custom crossed") << u"2024-05-10 12:00"_s << u"custom"_s << u"2024-05-09"_s << u"2024-05-02"_s
                                        << u"2024-05-02"_s << u"2024-05-09"_s;
        QTest::newRow("custom unreadable first") << u"2024-05-10 12:00"_s << u"custom"_s << u"hier"_s
                                                 << u"2024-05-12"_s << u"2024-05-10"_s << u"2024-05-12"_s;
        QTest::newRow("last7 over summer time") << u"2024-04-02 12:00"_s << u"last7"_s << QString() << QString()
                                                << u"2024-03-27"_s << u"2024-04-02"_s;
        QTest::newRow("last7 over winter time") << u"2024-10-29 02:30"_s << u"last7"_s << QString() << QString()
                                                << u"2024-10-22"_s << u"2024-10-28"_s;
    }

    void appliedRange()
    {
        QFETCH(QString, now);
        QFETCH(QString, preset);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, first);
        QFETCH(QString, last);
        HomeShellState state(HomeShellConfig{});
        const QDateTime instant = lossesAt(now);
        // Guards against a table typo: an unparsed instant would make every later comparison
        // meaningless.
        QVERIFY(instant.isValid());
        state.clock = [instant] { return instant; };
        state.reports().pertePeriodPreset = preset;
        state.reports().perteStart = start;
        state.reports().perteEnd = end;
        const auto [gotFirst, gotLast] = state.reports().perteAppliedRangeYmd();
        QCOMPARE(gotFirst, first);
        QCOMPARE(gotLast, last);
        // Seven business days whatever the clock change: the bounds span them.
        if (preset == "last7"_L1) {
            // The service start of the first day and of the day after the last must both fall at
            // 04:00 local time, seven calendar days apart. Across a clock change those seven days
            // last 167 or 169 hours, so adding a fixed 7×24 hours would drift by an hour.
            const QDateTime from = qvtServiceStartForDay(QDate::fromString(first, Qt::ISODate), u"04:00"_s);
            const QDateTime to = qvtServiceStartForDay(QDate::fromString(last, Qt::ISODate).addDays(1),
                                                                  u"04:00"_s);
            QCOMPARE(from.time(), QTime(4, 0));
            QCOMPARE(to.time(), QTime(4, 0));
            QCOMPARE(from.date().daysTo(to.date()), 7);
        }
    }

    void businessDayEdges()
    {
        HomeShellState state(HomeShellConfig{});
        // A blank service time is treated as missing and falls back to "04:00:00".
        state.serviceTime = u"  "_s;
        QCOMPARE(state.dashboardServiceTime(), u"04:00:00"_s);
        // A custom orders period without readable bounds has no label.
        state.ordersPeriodPreset = u"custom"_s;
        QCOMPARE(state.ordersPeriodLabel(), QString());
        // The last day of a month ends on the first of the next, one second
        // before its service start.
        const QDateTime end =
            qvtServiceStartForDay(QDate(2024, 5, 31).addDays(1), u"04:00:00"_s).addSecs(-1);
        QCOMPARE(end, lossesAt(u"2024-06-01 03:59"_s).addSecs(59));
    }

    void samePerteDay()
    {
        // The comparison goes by calendar date, not by business day. 23:59 and the next day's
        // 00:00 would share a 04:00 business day, yet they count as different days. The same day
        // of the month in another month does not match.
        QVERIFY(ShellReports::samePerteDay(lossesAt(u"2024-05-10 00:00"_s), lossesAt(u"2024-05-10 23:59"_s)));
        QVERIFY(!ShellReports::samePerteDay(lossesAt(u"2024-05-10 23:59"_s), lossesAt(u"2024-05-11 00:00"_s)));
        QVERIFY(!ShellReports::samePerteDay(lossesAt(u"2024-05-10 12:00"_s), lossesAt(u"2024-06-10 12:00"_s)));
    }

    // A reply asked for a period the user has since replaced stores nothing;
    // the dialog is driven through its own buttons.
    void lateReplyOfAnEarlierPeriod()
    {
        const QString path = FakeBackend::api(u"/perte.php"_s);
        // The handler echoes the asked bounds into the reply's period and into the main card's
        // label, so the stored record shows which request it answered.
        f.backend->on("GET", path, [](const FakeRequest &r) {
            const QString start = r.queryValue(u"start"_s);
            const QString end = r.queryValue(u"end"_s);
            FakeReply reply = FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"period"_s, QJsonObject{{u"start"_s, start}, {u"end"_s, end}}},
                {u"cards"_s, QJsonArray{QJsonObject{{u"key"_s, u"main"_s}, {u"label"_s, start}}}}});
            // The one-day period answers last.
            if (start == end)
                reply.withDelay(300);
            return reply;
        });
        HomeShellState *state = f.startState();
        // Waits for the start-up load so it cannot land in the middle of the scenario below.
        QTRY_VERIFY_WITH_TIMEOUT(!state->reports().perteLoading, 5000);
        // Clock, days and preset are reset so the next refresh asks exactly one day, 2024-05-10.
        state->clock = [] { return lossesAt(u"2024-05-10 12:00"_s); };
        state->reports().perteStart.clear();
        state->reports().perteEnd.clear();
        state->reports().pertePeriodPreset = u"today"_s;
        // Dialogs need a shown parent. The window lives on the stack, so every dialog must be gone
        // before the function returns, and the assertions below ensure that.
        QWidget window;
        window.resize(900, 700);
        window.show();
        state->dialogContext = &window;

        bool earlierDone = false;
        // The one-day refresh is started but not awaited, so the dialog's seven-day request is
        // sent after it yet answered before it.
        QCoro::connect(state->reports().refreshPerte(false), this, [&] { earlierDone = true; });
        bool applied = false;
        QCoro::connect(state->openPertePeriodModal(), this, [&] { applied = true; });
        // The route appears asynchronously, so the test waits for the period body before tapping
        // its buttons by object name.
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->findChild<PeriodDialogBody *>());
        DialogRoute::current()->findChild<TapWidget *>(u"periodLast7"_s)->tap();
        DialogRoute::current()->findChild<TapWidget *>(u"periodApply"_s)->tap();
        QTRY_VERIFY_WITH_TIMEOUT(applied && earlierDone, 5000);
        const QList<FakeRequest> asked = f.backend->requestsTo(path);
        // The one-day request was sent first and the seven-day request last, the reverse of the
        // order in which they were answered.
        QCOMPARE(asked.at(asked.size() - 2).rawQuery, u"start=2024-05-10&end=2024-05-10"_s);
        QCOMPARE(asked.last().rawQuery, u"start=2024-05-04&end=2024-05-10"_s);
        // The stored record, preset and days all belong to the seven-day period, so the late
        // one-day reply was discarded rather than stored over it.
        QVERIFY(state->reports().perte);
        QCOMPARE(state->reports().perte->period.start, u"2024-05-04"_s);
        QCOMPARE(state->reports().pertePeriodPreset, u"last7"_s);
        QCOMPARE(state->reports().perteStart, u"2024-05-04"_s);
        QCOMPARE(state->reports().pertePeriodLabel(), u"7 derniers jours"_s);

        // A second dialog asked while one is open, then closing that one
        // without applying: nothing changes, nothing is asked.
        applied = false;
        QCoro::connect(state->openPertePeriodModal(), this, [&] { applied = true; });
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->findChild<PeriodDialogBody *>());
        DialogRoute *first = DialogRoute::current();
        bool second = false;
        // Asking for a second dialog while one is open completes at once, without a new route.
        QCoro::connect(state->openPertePeriodModal(), this, [&] { second = true; });
        QTRY_VERIFY(second);
        QCOMPARE(DialogRoute::current(), first);
        first->findChild<TapWidget *>(u"periodLast30"_s)->tap();
        // Popping the route after choosing last30 closes the dialog without applying the choice.
        // The first modal's task still completes, which sets applied.
        first->pop();
        QTRY_VERIFY(applied);
        // No request was sent beyond those already counted, and the preset is still the applied
        // last7.
        QCOMPARE(f.backend->countTo(path), asked.size());
        QCOMPARE(state->reports().pertePeriodPreset, u"last7"_s);
    }

    void pageStates()
    {
        // While loading, the page shows a spinner and no data column.
        PerteTabInputs in = loaded();
        in.loading = true;
        PerteTab tab(in);
        QVERIFY(tab.findChild<QWidget *>(u"perteSpinner"_s));
        QVERIFY(!tab.findChild<QWidget *>(u"perteColumn"_s));

        // An error without data: the text and a retry.
        in.loading = false;
        // Resetting the result clears the data, so the error view with its retry button appears
        // instead of the column.
        in.result.reset();
        in.error = u"Panne du serveur"_s;
        tab.setInputs(in);
        QTRY_VERIFY(!tab.findChild<QWidget *>(u"perteSpinner"_s));
        auto *error = tab.findChild<QLabel *>(u"perteError"_s);
        QVERIFY(error);
        QCOMPARE(error->text(), u"Panne du serveur"_s);
        auto *retry = tab.findChild<SolidSiteBtn *>(u"perteRetry"_s);
        QVERIFY(retry);
        QCOMPARE(retry->props().label, u"Réessayer"_s);
        m_retries = 0;
        retry->tap();
        QTRY_COMPARE(m_retries, 1);

        // With data the error gives way to the data.
        in.result = QVTPerteResult{};
        tab.setInputs(in);
        QTRY_VERIFY(!tab.findChild<QLabel *>(u"perteError"_s));
        QVERIFY(tab.findChild<QWidget *>(u"perteColumn"_s));
    }

    void defaultCardsAndEmptyLists()
    {
        PerteTab tab(loaded());
        // The three top cards are checked by key. The main card takes the page's period label, and
        // the others take fixed labels. Every card shows "0.00€" when the record is empty.
        const QStringList keys{u"main"_s, u"last30"_s, u"last7"_s};
        const QStringList labels{u"7 derniers jours"_s, u"30 derniers jours"_s, u"7 derniers jours"_s};
        for (qsizetype i = 0; i < keys.size(); ++i) {
            auto *card = tab.findChild<QWidget *>(u"perteCard_"_s + keys.at(i));
            QVERIFY2(card, qPrintable(keys.at(i)));
            QCOMPARE(card->findChild<QLabel *>(u"perteCardAmount"_s)->text(), u"0.00€"_s);
            QCOMPARE(card->findChild<QLabel *>(u"perteCardLabel"_s)->text(), labels.at(i));
        }
        // An empty record yields no trend badge.
        QVERIFY(!tab.findChild<QWidget *>(u"perteTrendBadge"_s));
        QStringList empty;
        // Each list shows its own empty text when it has no lines.
        for (const QString &key : {u"platforms"_s, u"articles"_s, u"orders"_s})
            empty << tab.findChild<QWidget *>(u"perteList_"_s + key)->findChild<QLabel *>(u"perteEmptyText"_s)->text();
        QCOMPARE(empty, (QStringList{u"Aucun restaurant indisponible"_s, u"Aucun article indisponible"_s,
                                     u"Aucune commande non payée"_s}));
        // A blank period label reads "Aujourd’hui"; a card without label "Période".
        QVTPerteResult record;
        QVTPerteCard later;
        later.key = u" LAST7 "_s;
        later.amount = 12.5;
        // topCards trims and lowercases keys, so " LAST7 " fills the last7 slot. The later of the
        // two duplicates wins, giving 12.5, not 1. Slot 2 is last7 because the slots run in the
        // order main, last30, last7.
        record.cards = {QVTPerteCard{.key = u"last7"_s, .amount = 1}, later};
        const QList<QVTPerteCard> top = PerteTab::topCards(record, u"  "_s);
        // A blank period label makes the first card read "Aujourd’hui".
        QCOMPARE(top.at(0).label, u"Aujourd’hui"_s);
        QCOMPARE(top.at(2).amount, 12.5);
        PerteTabInputs in = loaded(record);
        PerteTab labelled(in);
        // A card that comes from the record without a label reads "Période", while a default card
        // keeps its fixed label.
        QCOMPARE(labelled.findChild<QWidget *>(u"perteCard_last7"_s)->findChild<QLabel *>(u"perteCardLabel"_s)->text(),
                 u"Période"_s);
    }

    // The class is trimmed and lowercased. A zero percent gives no text but keeps the color.
    // "vide" gives neither text nor color. An unknown class such as "flat" still gets the down
    // arrow but stays transparent.
    void trendBadge_data()
    {
        QTest::addColumn<QString>("trendClass");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("up") << u"up"_s << 12 << u"↑12%"_s << QColor(0xFF, 0x69, 0x61);
        QTest::newRow("down") << u" DOWN "_s << 3 << u"↓3%"_s << QColor(0x58, 0xD1, 0x41);
        QTest::newRow("up at zero") << u"up"_s << 0 << QString() << QColor(0xFF, 0x69, 0x61);
        QTest::newRow("empty class") << u"vide"_s << 40 << QString() << QColor(Qt::transparent);
        QTest::newRow("flat") << u"flat"_s << 5 << u"↓5%"_s << QColor(Qt::transparent);
    }

    void trendBadge()
    {
        QFETCH(QString, trendClass);
        QFETCH(int, percent);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QCOMPARE(PerteTab::trendText(trendClass, percent), text);
        QCOMPARE(PerteTab::trendColor(trendClass), color);
        QWidget parent;
        QWidget *badge = PerteTab::trendBadge(trendClass, percent, &parent);
        // A badge is built only when there is text to show.
        QCOMPARE(badge != nullptr, !text.isEmpty());
        if (!badge)
            return;
        QCOMPARE(badge->findChild<QLabel *>(u"perteTrendText"_s)->text(), text);
        QCOMPARE(badge->property("textColor").value<QColor>(), color);
        const QColor fill = badge->property("fill").value<QColor>();
        QCOMPARE(fill.rgb(), color.rgb());
        // The fill uses the text color's RGB. Its alpha is 0 for a transparent color; otherwise it
        // is whatever alpha qvtBadgeBackground gives.
        QCOMPARE(fill.alpha(), color.alpha() == 0 ? 0 : qvtBadgeBackground(color).alpha());
    }

    // Platform lines get "≈" for warning and "-" for danger, and a non-empty prefix, trimmed,
    // overrides both. Order lines ignore the prefix: danger gives "-" and warning gives no sign.
    // Severity is matched after trimming and lowercasing.
    void lineSigns_data()
    {
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("orderLoss");
        QTest::addColumn<QString>("sign");
        QTest::newRow("warning") << u"warning"_s << QString() << false << u"≈"_s;
        QTest::newRow("danger") << u"danger"_s << QString() << false << u"-"_s;
        QTest::newRow("prefix wins") << u"warning"_s << u" + "_s << false << u"+"_s;
        QTest::newRow("order danger") << u" Danger "_s << u"+"_s << true << u"-"_s;
        QTest::newRow("order warning") << u"warning"_s << QString() << true << QString();
    }

    void lineSigns()
    {
        QFETCH(QString, severity);
        QFETCH(QString, prefix);
        QFETCH(bool, orderLoss);
        QFETCH(QString, sign);
        const QVTPerteLine line = lossesLine(severity, prefix);
        QCOMPARE(PerteTab::lineSign(line, orderLoss), sign);
        // As drawn, in the list it belongs to.
        QVTPerteResult record;
        (orderLoss ? record.orders : record.platforms) = {line, line};
        PerteTab tab(loaded(record));
        auto *list = tab.findChild<QWidget *>(orderLoss ? u"perteList_orders"_s : u"perteList_platforms"_s);
        const QList<QLabel *> amounts = list->findChildren<QLabel *>(u"perteLineAmount"_s);
        QCOMPARE(amounts.size(), 2);
        QCOMPARE(amounts.first()->text(), QString(sign + u"4.50€"_s));
        // A list that has lines shows no empty text.
        QVERIFY(!list->findChild<QLabel *>(u"perteEmptyText"_s));
    }

    void colorsAndIcons()
    {
        // Severity is matched after trimming and lowercasing. An unknown severity such as "info"
        // gets a third color.
        QCOMPARE(PerteTab::severityColor(u" DANGER"_s), QColor(0xFF, 0x69, 0x61));
        QCOMPARE(PerteTab::severityColor(u"success"_s), QColor(0x58, 0xD1, 0x41));
        QCOMPARE(PerteTab::severityColor(u"info"_s), QColor(0xFD, 0xA6, 0x28));
        // Icon names are lowercased and underscores become hyphens. "alert" maps to
        // "alert-circle", and unknown names fall back to "clock".
        QCOMPARE(PerteTab::lineIcon(u"X-Circle"_s), u"x-circle"_s);
        QCOMPARE(PerteTab::lineIcon(u"trending_down"_s), u"trending-down"_s);
        QCOMPARE(PerteTab::lineIcon(u"alert"_s), u"alert-circle"_s);
        QCOMPARE(PerteTab::lineIcon(u"pizza"_s), u"clock"_s);
    }

    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        // 768 is the last width that stacks the lists; from 769 they sit side by side.
        QTest::newRow("768") << 768 << false;
        QTest::newRow("769") << 769 << true;
    }

    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QVTPerteResult record;
        record.platforms = {lossesLine(u"danger"_s, QString())};
        record.orders = {lossesLine(u"warning"_s, QString()), lossesLine(u"danger"_s, QString())};
        PerteTab tab(loaded(record));
        tab.resize(width, 700);
        tab.show();
        // The lists widget may be rebuilt after resizing, so it is looked up on each poll rather
        // than held.
        const auto listsLayout = [&tab] {
            QWidget *lists = tab.findChild<QWidget *>(u"perteLists"_s);
            return lists ? lists->layout() : nullptr;
        };
        QTRY_VERIFY(listsLayout());
        QTRY_COMPARE(qobject_cast<QHBoxLayout *>(listsLayout()) != nullptr, sideBySide);
        // The lists span the page; side by side the cards share one height
        // and equal widths.
        QTRY_COMPARE(tab.findChild<QWidget *>(u"perteLists"_s)->width(), width - 20);
        const QWidget *platforms = tab.findChild<QWidget *>(u"perteList_platforms"_s);
        const QWidget *orders = tab.findChild<QWidget *>(u"perteList_orders"_s);
        QTRY_VERIFY(platforms->height() > 0);
        // Side by side, both lists start at the same y. Stacked, they do not.
        QCOMPARE(platforms->y() == orders->y(), sideBySide);
        if (sideBySide) {
            QCOMPARE(platforms->height(), orders->height());
            // Equal widths allow one pixel of rounding between the two lists.
            QVERIFY(qAbs(platforms->width() - orders->width()) <= 1);
        }
        // Not on a phone: no calendar button.
        QVERIFY(!tab.findChild<QWidget *>(u"perteCalendarButton"_s));
        const QString file = QCoreApplication::applicationDirPath() + u"/losses_%1.png"_s.arg(width);
        // A grab that cannot be saved next to the test binary fails the test.
        QVERIFY(tab.grab().save(file));
    }

    void calendarButtonOnAPhone()
    {
        int taps = 0;
        PerteTabInputs in = loaded();
        // taps is captured by reference. That is only valid while it outlives the tab, which it
        // does here because both live in the same scope.
        in.onCalendarTap = [&] { ++taps; };
        PerteTab tab(in);
        tab.resize(400, 800);
        tab.setInputs(in); // laid out again at the phone's size
        auto *button = tab.findChild<TapWidget *>(u"perteCalendarButton"_s);
        QVERIFY(button);
        // On a phone the calendar button sits inside the main card.
        QVERIFY(tab.findChild<QWidget *>(u"perteCard_main"_s)->isAncestorOf(button));
        button->tap();
        QCOMPARE(taps, 1);
    }
};

// QTEST_MAIN creates the application object and runs every private slot in declaration order, with
// initTestCase first.
QTEST_MAIN(TestLosses)
#include "tst_losses.moc"
