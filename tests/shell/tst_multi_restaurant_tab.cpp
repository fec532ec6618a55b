// The multi-restaurant page: figures and badges, cards, the streams and the
// tick, the coalesced reloads, authorisation failures, switching, the e-mail
// verification and the program's lifecycle.

#include "shell_fixture.h"

#include "client/establishment_watch.h"
#include "frame/sign_in_kit.h"
#include "frame/white_field.h"
#include "shell/establishment_identity.h"
#include "shell/multi_restaurant_tab.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one metric object whose label is the key in upper case. `trend_class` is added only when
// `trend` is non-empty. `trend_pct` is added only when `pct` is neither undefined nor null. So
// `metricJson("rate", -12.5, "percent")` carries no trend members at all, and the rows can test
// their absence.
QJsonObject metricJson(const QString &key, const QJsonValue &value, const QString &format,
                       const QString &trend = {}, const QJsonValue &pct = QJsonValue())
{
    QJsonObject m{{u"key"_s, key}, {u"label"_s, key.toUpper()}, {u"value"_s, value}, {u"format"_s, format}};
    if (!trend.isEmpty())
        m.insert(u"trend_class"_s, trend);
    if (!pct.isUndefined() && !pct.isNull())
        m.insert(u"trend_pct"_s, pct);
    return m;
}

// Builds one establishment summary; `caisse_open` is true only for id 1, so the first card shows
// the open badge and any other the closed one, and the address is padded with spaces so trimming
// can be checked.
QJsonObject summaryJson(qint64 id, QJsonValue realtime = QJsonValue::Undefined, int metrics = 0)
{
    QJsonObject s{{u"id"_s, id},
                  {u"name"_s, u"Resto %1"_s.arg(id)},
                  {u"address"_s, u" %1 rue Haute "_s.arg(id)},
                  {u"caisse_open"_s, id == 1}};
    // Left undefined, the `realtime` key is omitted altogether; streamsAndTick passes `false` to
    // get an establishment without it.
    if (!realtime.isUndefined())
        s.insert(u"realtime"_s, realtime);
    QJsonArray list;
    // Metric i is keyed "m<i>", has value i and the count format, so `metrics` sets only how many
    // boxes a card gets.
    for (int i = 0; i < metrics; ++i)
        list.append(metricJson(u"m%1"_s.arg(i), i, u"count"_s));
    s.insert(u"metrics"_s, list);
    return s;
}

// Wraps the summaries in a successful envelope; `verification` fills `verification_required`,
// which emailVerification sets to show the verification card.
FakeReply summaryReply(const QList<QJsonObject> &summaries, bool verification = false)
{
    QJsonArray list;
    for (const QJsonObject &s : summaries)
        list.append(s);
    return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                       {u"establishments"_s, list},
                                       {u"verification_required"_s, verification}});
}

// An unsuccessful envelope with its message and HTTP status; the tests use 403 for a refusal and
// other statuses (500, 409, 400) for ordinary failures.
FakeReply failure(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, message}}, status);
}

} // namespace

// The handlers installed in init return whatever `summary`, `switchReply` and `verifyReply` hold
// at request time, so a test changes the backend's next answer just by assigning one of them.
class TestMultiRestaurantTab : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Created in init after the fixture and deleted in cleanup before the fixture is torn down.
    FakeWebSocketChannel *ws = nullptr;
    FakeReply summary;
    FakeReply switchReply;
    FakeReply verifyReply;
    // Each GET of the summary is appended by the handler, so `summaryCount()` counts reloads.
    QList<FakeRequest> summaries; // summary requests, in order
    QList<QElapsedTimer> summaryTimes;
    QVTMobileApiClient *client = nullptr;
    // Sessions handed to the open callback, which is called once a switch succeeds.
    QList<QVTMobileSession> opened;
    // Returned by the state's clock; tests move it forward to cross the 30 s reload age without
    // waiting.
    QDateTime now;

    // The open callback only records the session. The tick period is an hour so its timer never
    // fires during a test, and ticks are called by hand. The 150 ms queue delay is what
    // changesAreCoalesced measures. `start()` comes after all the overrides so the first load
    // already sees them.
    MultiRestaurantTab *makeTab(std::optional<QVTEstablishmentsPeriod> period = std::nullopt)
    {
        auto open = [this](QVTMobileSession session) -> QCoro::Task<> {
            opened.append(session);
            co_return;
        };
        auto *tab = new MultiRestaurantTab(client, open, period, nullptr, false);
        MultiRestaurantTabState *state = tab->state();
        state->tickPeriod = 1h; // ticks are run by hand
        state->reloadAge = 30s;
        state->queuedRefreshDelay = 150ms;
        state->clock = [this] { return now; };
        state->start();
        return tab;
    }

    int summaryCount() const { return int(summaries.size()); }

    QList<qint64> upgradedIds() const
    {
        QList<qint64> out;
        for (const FakeRequest &r : ws->upgrades())
            out.append(r.queryValue(u"entreprise"_s).toLongLong());
        return out;
    }

private Q_SLOTS:
    // Each test starts with one establishment (id 1), a switch that answers token tok-2 for
    // entreprise 2, and a verification that succeeds.
    void init()
    {
        f.setUp();
        summaries.clear();
        opened.clear();
        // A fixed instant, so every age the state computes from its clock starts from a known
        // point.
        now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
        summary = summaryReply({summaryJson(1)});
        switchReply = FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                  {u"token"_s, u"tok-2"_s},
                                                  {u"user"_s, QJsonObject{{u"id"_s, 1}, {u"entreprise"_s, 2}}}});
        verifyReply = FakeReply::json(QJsonObject{{u"ok"_s, true}});
        // Records the request before answering, so `summaries` holds every summary GET in order.
        f.backend->on("GET", FakeBackend::api(u"/multi_restaurant.php"_s), [this](const FakeRequest &r) {
            summaries.append(r);
            return summary;
        });
        // POSTs are told apart by the `action` member of their body: "switch" gets `switchReply`,
        // any other action (sending or checking a code) gets `verifyReply`.
        f.backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s), [this](const FakeRequest &r) {
            const QString action = r.json().toObject().value(u"action"_s).toString();
            return action == u"switch" ? switchReply : verifyReply;
        });
        ws = new FakeWebSocketChannel(*f.backend);
        // The channel is given the fixture session's token, the one the client is built with just
        // below.
        ws->setExpectedToken(f.session.token);
        client = f.makeClient();
    }

    // Teardown runs in the reverse order of init: client, then the socket channel, then the
    // fixture.
    void cleanup()
    {
        delete client;
        client = nullptr;
        delete ws;
        ws = nullptr;
        f.tearDown();
    }

    // Each row gives a metric and its expected value text, trend text and tone. Halves round away
    // from zero: 2.675 gives "2.68€", 12.5 and -12.5 give "13%" and "-13%", 7.5 gives "8". A
    // non-numeric value reads as zero. An unknown or missing trend class gives no arrow, and a
    // missing percentage leaves a bare "%".
    void figures_data()
    {
        QTest::addColumn<QJsonObject>("metric");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("trend");
        QTest::addColumn<int>("tone");
        // Tones go through the table as ints because that is the column type declared above.
        const int good = int(MetricTrendTone::Good), bad = int(MetricTrendTone::Bad);
        const int neutral = int(MetricTrendTone::Neutral);
        QTest::newRow("money") << metricJson(u"revenue"_s, 12, u"money"_s, u"up"_s, u"8"_s) << u"12.00€"_s
                               << u"↑ 8%"_s << good;
        QTest::newRow("money, exact half cent") << metricJson(u"revenue"_s, 2.675, u"money"_s, u"up"_s, u"8"_s)
                                                << u"2.68€"_s << u"↑ 8%"_s << good;
        // `trend_pct` may be a number as well as a string; 3 still reads "3%".
        QTest::newRow("money half") << metricJson(u"revenue"_s, 1234.5, u"money"_s, u"down"_s, 3) << u"1234.50€"_s
                                    << u"↓ 3%"_s << bad;
        QTest::newRow("percent") << metricJson(u"rate"_s, 12.5, u"percent"_s, u"flat"_s, u"0"_s) << u"13%"_s
                                 << u"0%"_s << neutral;
        QTest::newRow("percent below") << metricJson(u"rate"_s, -12.5, u"percent"_s) << u"-13%"_s << u"%"_s << bad;
        QTest::newRow("count") << metricJson(u"orders"_s, 7.5, u"count"_s, u"weird"_s, u"2"_s) << u"8"_s << u"2%"_s
                               << bad;
        QTest::newRow("count small negative") << metricJson(u"orders"_s, -0.2, u""_s) << u"0"_s << u"%"_s << bad;
        QTest::newRow("malformed") << metricJson(u"orders"_s, u"abc"_s, u"money"_s) << u"0.00€"_s << u"%"_s << bad;
        // Tone depends on the key: for losses and loss_score a fall is good and a rise is bad, the
        // reverse of revenue.
        QTest::newRow("losses down") << metricJson(u"losses"_s, 2.4, u"percent"_s, u"down"_s, u"4"_s) << u"2%"_s
                                     << u"↓ 4%"_s << good;
        QTest::newRow("loss score up") << metricJson(u"loss_score"_s, 18, u"count"_s, u"up"_s, u"9"_s) << u"18"_s
                                       << u"↑ 9%"_s << bad;
        QTest::newRow("losses flat") << metricJson(u"losses"_s, 1, u"percent"_s, u"flat"_s, u"0"_s) << u"1%"_s
                                     << u"0%"_s << neutral;
    }

    // Good and Bad map to their own fixed colours whatever neutral colour is passed; Neutral gives
    // back the passed colour, picked here to differ from both.
    void figures()
    {
        QFETCH(QJsonObject, metric);
        QFETCH(int, tone);
        QTEST(multiRestaurantMetricText(metric), "value");
        QTEST(multiRestaurantTrendText(metric), "trend");
        QCOMPARE(int(multiRestaurantTrendTone(metric)), tone);
        const QColor neutralColour(0x12, 0x34, 0x56);
        const QColor colour = multiRestaurantTrendColor(MetricTrendTone(tone), neutralColour);
        QCOMPARE(colour.rgba(), tone == int(MetricTrendTone::Good)  ? 0xFF58D141u
                                : tone == int(MetricTrendTone::Bad) ? 0xFFFF6961u
                                                                    : neutralColour.rgba());
    }

    // Columns are 1 whenever the first argument is true, whatever the platform; otherwise 2 on
    // Android and 3 on Linux. A page period whose start carries a time of day keeps only its date
    // part, and no period gives none.
    void cardsAndLayout()
    {
        QCOMPARE(multiRestaurantColumns(true, TargetPlatform::Linux), 1);
        QCOMPARE(multiRestaurantColumns(false, TargetPlatform::Android), 2);
        QCOMPARE(multiRestaurantColumns(false, TargetPlatform::Linux), 3);
        const auto period = multiRestaurantPagePeriod(
            QVTEstablishmentsPeriod{u"2026-01-01 04:00:00"_s, u"2026-01-07"_s});
        QVERIFY(period);
        QCOMPARE(period->start, u"2026-01-01"_s);
        QCOMPARE(period->end, u"2026-01-07"_s);
        QVERIFY(!multiRestaurantPagePeriod(std::nullopt));

        // Five metrics give rows of 3 and 2 and two metrics give a single row of 2, which shows
        // the boxes are laid out three to a row.
        QJsonObject first = summaryJson(1, QJsonValue::Undefined, 5);
        QJsonObject second = summaryJson(2, QJsonValue::Undefined, 2);
        summary = summaryReply({first, second});
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        // Read right after start, before the first reply arrives; the QTRY below waits for that
        // reply.
        QVERIFY(tab->findChild<QWidget *>(u"multiRestaurantLoading"_s)->isVisibleTo(tab.get()));
        QTRY_COMPARE(tab->cards().size(), 2);
        QVERIFY(!tab->findChild<QWidget *>(u"multiRestaurantLoading"_s)->isVisibleTo(tab.get()));

        // Counts the metric boxes under each widget named multiRestaurantMetricRow, one entry per
        // row in layout order.
        const auto rowSizes = [](QWidget *card) {
            QList<int> sizes;
            for (QWidget *row : card->findChildren<QWidget *>(u"multiRestaurantMetricRow"_s))
                sizes << int(row->findChildren<MultiRestaurantMetricBox *>().size());
            return sizes;
        };
        QCOMPARE(rowSizes(tab->cards().at(0)), (QList<int>{3, 2}));
        QCOMPARE(rowSizes(tab->cards().at(1)), (QList<int>{2}));
        auto *badge = tab->cards().at(0)->findChild<MultiRestaurantBadge *>(u"caisseBadge"_s);
        QCOMPARE(badge->text(), u"Caisse ouverte"_s);
        QCOMPARE(badge->textColor().rgba(), 0xFF58D141u);
        QCOMPARE(tab->cards().at(1)->findChild<MultiRestaurantBadge *>(u"caisseBadge"_s)->text(), u"Caisse fermée"_s);
        auto *identity = tab->cards().at(1)->findChild<EstablishmentIdentity *>();
        // The address " 2 rue Haute " from summaryJson is shown trimmed.
        QCOMPARE(identity->address()->text(), u"2 rue Haute"_s);

        // An empty address shows no line; an empty list its sentence.
        EstablishmentIdentity bare(QJsonObject{{u"name"_s, u"Seul"_s}, {u"address"_s, u"  "_s}});
        // An address of blanks counts as empty, so no address label exists and `address()` returns
        // null.
        QVERIFY(!bare.address());
        summary = summaryReply({});
        // Awaiting `refresh()` runs a whole reload without polling; an empty list clears the cards
        // and shows the empty sentence.
        QVERIFY(await(tab->state()->refresh()).ok());
        QVERIFY(tab->cards().isEmpty());
        QVERIFY(tab->findChild<QLabel *>(u"multiRestaurantEmpty"_s)->isVisibleTo(tab.get()));
    }

    // An absent `realtime` key counts as live: both establishments get a stream and a tick right
    // after a load does nothing. With `realtime` false on the second, only id 1 is streamed and
    // every tick reloads.
    void streamsAndTick_data()
    {
        QTest::addColumn<QJsonValue>("secondRealtime");
        QTest::addColumn<QList<qint64>>("streams");
        QTest::addColumn<bool>("tickReloads");
        QTest::newRow("both live") << QJsonValue(QJsonValue::Undefined) << QList<qint64>{1, 2} << false;
        QTest::newRow("one without realtime") << QJsonValue(false) << QList<qint64>{1} << true;
    }

    void streamsAndTick()
    {
        QFETCH(QJsonValue, secondRealtime);
        QFETCH(QList<qint64>, streams);
        QFETCH(bool, tickReloads);
        summary = summaryReply({summaryJson(1), summaryJson(2, secondRealtime)});
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        MultiRestaurantTabState *state = tab->state();
        // One socket client per subscribed establishment.
        QTRY_COMPARE(ws->clientCount(), int(streams.size()));
        QCOMPARE(state->subscribedIds(), streams);
        QTRY_VERIFY(!state->loading());
        QVERIFY(!state->refreshQueued());
        QTRY_VERIFY(state->subscription(1)->isActive());
        const int before = summaryCount();

        // At the same clock time as the load, so the load's age plays no part here; whether the
        // tick reloads depends only on an establishment being without a stream. `loading()` is set
        // before the tick returns.
        state->tick();
        QCOMPARE(state->loading(), tickReloads);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(summaryCount(), before + (tickReloads ? 1 : 0));

        // At 30 s from the last load the tick reloads anyway.
        now = now.addSecs(30);
        // Exactly 30 s, equal to `reloadAge`, already counts as old enough, so even the all-live
        // case reloads (before + 1, or before + 2 where every tick reloads).
        state->tick();
        QVERIFY(state->loading());
        QTRY_COMPARE(summaryCount(), before + (tickReloads ? 2 : 1));

        // A stream that ends leaves its place; the next tick reloads and resubscribes.
        QTRY_VERIFY(!state->loading());
        // Ending every stream empties `subscribedIds()`. The next tick reloads at once although
        // the last load is fresh, and it opens one new upgrade per establishment to stream.
        ws->closeAll();
        QTRY_VERIFY(state->subscribedIds().isEmpty());
        const int upgrades = int(ws->upgrades().size());
        state->tick();
        QVERIFY(state->loading());
        QTRY_COMPARE(int(ws->upgrades().size()), upgrades + int(streams.size()));
        QTRY_COMPARE(state->subscribedIds(), streams);
    }

    // Two change events with a hello between them must produce exactly one summary request, and no
    // earlier than the queued delay.
    void changesAreCoalesced()
    {
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        MultiRestaurantTabState *state = tab->state();
        QTRY_COMPARE(ws->clientCount(), 1);
        QTRY_VERIFY(state->subscription(1)->isActive());
        QTRY_VERIFY(!state->loading());
        const int before = summaryCount();
        QElapsedTimer clock;
        clock.start();
        qint64 askedAfter = -1;
        // Stamps the first summary request seen after the clock starts; the tab is the
        // connection's context, so the lambda is dropped with it.
        connect(f.backend.get(), &FakeBackend::requestReceived, tab.get(), [&](const FakeRequest &r) {
            if (r.path.endsWith(u"/multi_restaurant.php"_s) && askedAfter < 0)
                askedAfter = clock.elapsed();
        });
        ws->sendText(u"{\"type\":\"orders_changed\"}"_s);
        ws->sendText(u"{\"type\":\"hello\"}"_s);
        ws->sendText(u"{\"type\":\"orders_changed\"}"_s);
        QTRY_COMPARE(summaryCount(), before + 1);
        QTRY_VERIFY(!state->loading());
        QVERIFY(!state->refreshQueued());
        QCOMPARE(summaryCount(), before + 1);
        // 140 rather than 150 leaves 10 ms of slack against the 150 ms `queuedRefreshDelay` set in
        // makeTab.
        QVERIFY2(askedAfter >= 140, qPrintable(QString::number(askedAfter)));

        // A reload asked while one runs gives one more, after it.
        summary.delayMs = 150;
        state->launchRefresh();
        QVERIFY(state->loading());
        state->launchRefresh();
        state->launchRefresh();
        QVERIFY(state->refreshPending());
        QTRY_COMPARE(summaryCount(), before + 2);
        QTRY_COMPARE(summaryCount(), before + 3);
        QTRY_VERIFY(!state->loading() && !state->refreshQueued());
        QCOMPARE(summaryCount(), before + 3);
    }

    // A 500 only records its message and keeps the cards and the stream. A 403 drops the
    // summaries, the subscriptions, the socket clients and the cards, and shows its message in
    // place of the loading indicator. The tick timer keeps running, so a later successful tick
    // rebuilds everything and clears the error.
    void authorisationFailureEmptiesThePage()
    {
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        MultiRestaurantTabState *state = tab->state();
        QTRY_COMPARE(ws->clientCount(), 1);
        QTRY_VERIFY(!state->loading());
        auto *error = tab->findChild<QLabel *>(u"multiRestaurantLoadError"_s);

        // Another failure keeps the cards and the stream.
        summary = failure(u"Base indisponible."_s, 500);
        // `refresh()` completes with ok() even when the backend fails; the failure shows only in
        // the state.
        QVERIFY(await(state->refresh()).ok());
        QCOMPARE(state->loadError(), u"Base indisponible."_s);
        QCOMPARE(tab->cards().size(), 1);
        QCOMPARE(state->subscribedIds(), QList<qint64>{1});

        summary = failure(u"Accès refusé."_s, 403);
        QVERIFY(await(state->refresh()).ok());
        QVERIFY(!state->summaries());
        QVERIFY(state->subscribedIds().isEmpty());
        QTRY_COMPARE(ws->clientCount(), 0);
        QVERIFY(tab->cards().isEmpty());
        QVERIFY(error->isVisibleTo(tab.get()));
        QCOMPARE(error->text(), u"Accès refusé."_s);
        QVERIFY(!tab->findChild<QWidget *>(u"multiRestaurantLoading"_s)->isVisibleTo(tab.get()));
        QVERIFY(state->pollTimerRunning()); // the tick stays

        summary = summaryReply({summaryJson(1)});
        // Moves the clock past the 30 s reload age before ticking; the reload that follows
        // resubscribes and hides the error label.
        now = now.addSecs(31);
        state->tick();
        QTRY_COMPARE(ws->clientCount(), 1);
        QCOMPARE(tab->cards().size(), 1);
        QVERIFY(state->loadError().isEmpty());
        QVERIFY(!error->isVisibleTo(tab.get()));
    }

    // The shell's refresh once the backend answers again after an outage:
    // new figures are shown; a failure keeps the cards with no error, except
    // a refusal of the session, which empties the page as any refusal does.
    void silentRefresh_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("error");
        QTest::newRow("new figures") << 200 << 2 << QString();
        QTest::newRow("failure") << 500 << 1 << QString();
        QTest::newRow("session refused") << 403 << 0 << u"Accès refusé."_s;
    }

    void silentRefresh()
    {
        QFETCH(int, status);
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        MultiRestaurantTabState *state = tab->state();
        QTRY_COMPARE(ws->clientCount(), 1);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(tab->cards().size(), 1);

        if (status == 200)
            summary = summaryReply({summaryJson(1), summaryJson(2)});
        else
            summary = failure(status == 403 ? u"Accès refusé."_s : u"Base indisponible."_s, status);
        QVERIFY(await(tab->refreshSilently()).ok());
        QTEST(int(tab->cards().size()), "cards");
        QTEST(state->loadError(), "error");
    }

    // While a switch is in flight, further taps on either card and a requested reload are ignored.
    // A successful switch opens exactly one session, built from the token and entreprise in the
    // reply. A refused switch raises one notice with the backend's message, opens nothing and
    // reloads the page.
    void switching()
    {
        summary = summaryReply({summaryJson(1), summaryJson(2)});
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        MultiRestaurantTabState *state = tab->state();
        QTRY_COMPARE(tab->cards().size(), 2);
        QTRY_VERIFY(!state->loading());
        // Counts POSTs to the summary endpoint, which here are only switches.
        const auto switchCount = [this] {
            int n = 0;
            for (const FakeRequest &r : f.backend->requestsTo(FakeBackend::api(u"/multi_restaurant.php"_s)))
                n += r.method == "POST";
            return n;
        };

        // A second tap while the first runs does nothing; reloads wait.
        switchReply.delayMs = 200;
        // The card widgets are TapWidget instances, which the static_cast relies on.
        auto *card = static_cast<TapWidget *>(tab->cards().at(1));
        card->tap();
        QVERIFY(state->switching());
        card->tap();
        static_cast<TapWidget *>(tab->cards().at(0))->tap();
        state->launchRefresh();
        QVERIFY(!state->loading());
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(switchCount(), 1);
        QCOMPARE(opened.first().entreprise, 2);
        QCOMPARE(opened.first().token, u"tok-2"_s);
        // The last request to the endpoint is the switch POST, since the reload asked during the
        // switch never ran.
        const QJsonObject body = f.backend->requestsTo(FakeBackend::api(u"/multi_restaurant.php"_s)).last().json().toObject();
        QCOMPARE(body.value(u"action"_s).toString(), u"switch"_s);
        QCOMPARE(body.value(u"entreprise"_s).toInteger(), 2);
        QTRY_VERIFY(!state->switching());

        // A refused switch: a danger notice; the page stays and reloads.
        QTRY_VERIFY(!state->loading() && !state->refreshQueued());
        switchReply = failure(u"Établissement indisponible."_s, 409);
        QSignalSpy notices(state, &MultiRestaurantTabState::notice);
        const int before = summaryCount();
        // Called directly on the state with the id of the second establishment and awaited, so the
        // notice is already emitted on return.
        QVERIFY(await(state->switchTo(2)).ok());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"Établissement indisponible."_s);
        QVERIFY(!state->switching());
        QTRY_COMPARE(summaryCount(), before + 1);
        QCOMPARE(opened.size(), 1);
    }

    // With `verification_required` and no establishments, the verification card replaces the empty
    // sentence. The main button sends a code, then turns into "Confirmer" with the field and the
    // resend link shown. A refused code keeps the typed text and shows the message; an accepted
    // one clears the field and reloads the page once.
    void emailVerification()
    {
        summary = summaryReply({}, true);
        std::unique_ptr<MultiRestaurantTab> tab(makeTab());
        MultiRestaurantTabState *state = tab->state();
        QTRY_VERIFY(state->verificationRequired());
        auto *card = tab->findChild<QWidget *>(u"multiRestaurantVerification"_s);
        QVERIFY(card->isVisibleTo(tab.get()));
        QVERIFY(!tab->findChild<QLabel *>(u"multiRestaurantEmpty"_s)->isVisibleTo(tab.get()));
        auto *field = tab->findChild<SignInField *>(u"verificationCode"_s);
        auto *main = tab->findChild<SignInButton *>(u"verificationMain"_s);
        auto *resend = tab->findChild<QWidget *>(u"verificationResend"_s);
        auto *error = tab->findChild<SignInErrorBox *>(u"verificationError"_s);
        QVERIFY(!field->isVisibleTo(tab.get()));
        QVERIFY(!resend->isVisibleTo(tab.get()));
        QCOMPARE(main->label(), u"Envoyer un code"_s);

        // Send: the field, "Confirmer" and the resend link appear.
        verifyReply.delayMs = 100;
        main->tap();
        QVERIFY(state->verifying());
        QVERIFY(!main->isEnabled());
        main->tap(); // single flight
        QTRY_VERIFY(state->codeSent());
        QTRY_VERIFY(!state->verifying());
        QVERIFY(field->isVisibleTo(tab.get()));
        QVERIFY(resend->isVisibleTo(tab.get()));
        QCOMPARE(main->label(), u"Confirmer"_s);
        QCOMPARE(tab->findChild<QLabel *>(u"verificationSubtitle"_s)->text(),
                 u"Un code à 6 chiffres vous a été envoyé par e-mail."_s);

        // A refused code: the message in the card, the typed code stays.
        tab->show();
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), u"12a34567"_s);
        // Non-digits are dropped and input stops at six digits: "12a34567" keeps "123456".
        QCOMPARE(field->text(), u"123456"_s);
        verifyReply = failure(u"Code incorrect."_s, 400);
        verifyReply.delayMs = 0;
        main->tap();
        QTRY_VERIFY(!state->verifying());
        QCOMPARE(error->text(), u"Code incorrect."_s);
        QCOMPARE(field->text(), u"123456"_s);

        // Accepted: the field empties and the page reloads without the card.
        verifyReply = FakeReply::json(QJsonObject{{u"ok"_s, true}});
        summary = summaryReply({summaryJson(1)});
        const int before = summaryCount();
        // Return in the editor submits the code just as tapping the main button does.
        QTest::keyClick(field->editor(), Qt::Key_Return);
        QTRY_VERIFY(!state->verifying());
        QCOMPARE(summaryCount(), before + 1);
        QVERIFY(field->text().isEmpty());
        QVERIFY(!card->isVisibleTo(tab.get()));
        QCOMPARE(tab->cards().size(), 1);
        QVERIFY(error->text().isEmpty());

        QList<QJsonObject> bodies;
        for (const FakeRequest &r : f.backend->requestsTo(FakeBackend::api(u"/multi_restaurant.php"_s)))
            if (r.method == "POST")
                bodies << r.json().toObject();
        // Exactly three POSTs (send, refused check, accepted check) prove the tap made during the
        // first send sent nothing.
        QCOMPARE(bodies.size(), 3);
        QCOMPARE(bodies.at(0), (QJsonObject{{u"action"_s, u"send_verification"_s}}));
        QCOMPARE(bodies.at(2), (QJsonObject{{u"action"_s, u"verify_email"_s}, {u"code"_s, u"123456"_s}}));
    }

    // The given period reaches the summary query as start and end. An Inactive report keeps the
    // page active. Paused stops the tick timer, closes the streams and ignores queued reloads.
    // Resumed restarts the timer, reloads once and reopens the stream. Destroying the tab closes
    // its streams.
    void lifecycleAndDisposal()
    {
        std::unique_ptr<MultiRestaurantTab> tab(makeTab(QVTEstablishmentsPeriod{u"2026-01-01"_s, u"2026-01-31"_s}));
        MultiRestaurantTabState *state = tab->state();
        QTRY_COMPARE(ws->clientCount(), 1);
        // The first summary request carries the view and both ends of the period passed to
        // makeTab.
        QCOMPARE(summaries.first().rawQuery, u"view=summary&start=2026-01-01&end=2026-01-31"_s);
        QTRY_VERIFY(!state->loading());

        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Inactive);
        QVERIFY(state->active());
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Paused);
        QVERIFY(!state->active());
        QVERIFY(!state->pollTimerRunning());
        QTRY_COMPARE(ws->clientCount(), 0);
        const int before = summaryCount();
        // Ignored while paused: nothing is queued, and the only reload that follows comes from
        // resuming.
        state->queueRefresh();
        QVERIFY(!state->refreshQueued());

        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QVERIFY(state->active());
        QVERIFY(state->pollTimerRunning());
        QTRY_COMPARE(summaryCount(), before + 1);
        QTRY_COMPARE(ws->clientCount(), 1);

        // The page goes: its streams close.
        tab.reset();
        QTRY_COMPARE(ws->clientCount(), 0);
    }
};

QTEST_MAIN(TestMultiRestaurantTab)
#include "tst_multi_restaurant_tab.moc"
