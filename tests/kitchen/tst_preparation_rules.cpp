// The kitchen screen's rules: visibility, order, times and tones, initial
// delays, announcements, the lines and action rows of a card, the call link.

#include "kitchen/kitchen_feed.h"
#include "kitchen/preparation_tab.h"
#include "platform/host_channel_recorder.h"
#include "test_support.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the preparation screen's pure rules on PreparationTabState objects built straight from
// hand-written configs, with no backend and with the clock pinned to kRulesNow. This keeps elapsed
// times, change expiry, announcements and delay estimates reproducible. rulesOrder builds an order
// created ten minutes before that instant with status 2 and status_preparation 1, and extra fields
// override these defaults. rulesChange builds a line change whose expiry counts from the same
// instant. Each test then reads one query: filtered order list, labels and tones, initial delays,
// announcements, card model, call URL or column count.
const QDateTime kRulesNow(QDate(2026, 1, 5), QTime(12, 10, 0));

Order rulesOrder(qint64 id, const QString &extra = {})
{
    // The template uses single quotes, which qvtQuotedJson reads as JSON.
    QJsonObject json = qvtQuotedJson(
        QStringLiteral("{'id': %1, 'status': 2, 'status_preparation': 1, 'created_at': '2026-01-05 12:00:00'}")
            .arg(id)
            .toUtf8()
            .constData());
    // The extra fields parse as a second object whose keys replace the defaults, so 'status': 1
    // turns status 2 into 1. An empty extra gives "{}" and changes nothing.
    const QJsonObject more = qvtQuotedJson(QString(u"{"_s + extra + u"}"_s).toUtf8().constData());
    for (auto it = more.begin(); it != more.end(); ++it)
        json.insert(it.key(), it.value());
    return Order::fromApiJson(json);
}

// remaining_ms counts from kRulesNow; the visibility tests treat 0 and negative values as already
// expired. The line id travels in product_id.
PreparationLineChange rulesChange(qint64 id, qint64 lineId, qint64 remainingMs, bool removed = false,
                                  const QString &name = u"Ajout"_s)
{
    return qvtPreparationLineChangeFromJson(
        QJsonObject{{u"id"_s, id},
                    {u"action"_s, removed ? u"remove"_s : u"add"_s},
                    {u"remaining_ms"_s, remainingMs},
                    {u"product_id"_s, lineId},
                    {u"item"_s, QJsonObject{{u"name"_s, name}, {u"quantity"_s, 1}}}},
        kRulesNow);
}

std::unique_ptr<PreparationTabState> rulesState(PreparationTabConfig config)
{
    auto state = std::make_unique<PreparationTabState>(std::move(config));
    // Every state answers with the same instant, whatever the wall clock says.
    state->clock = [] { return kRulesNow; };
    return state;
}

QList<qint64> rulesIds(const QList<Order> &orders)
{
    QList<qint64> ids;
    for (const Order &o : orders)
        ids.append(o.id);
    return ids;
}

} // namespace

class TestPreparationRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With a zone set, order 5 is hidden only when its line-id list is present but empty, it has a
    // change list whose changes have all expired, and it has no priority. Any visible change, a
    // missing or empty change list, priority, own lines, a missing line-id entry or no zone keeps
    // it shown.
    void visibilityWithZone_data()
    {
        QTest::addColumn<QString>("lineIds");   // "none", "empty" or "line"
        QTest::addColumn<QString>("changes");   // "none", "empty", "expired", "visible"
        QTest::addColumn<int>("priority");
        QTest::addColumn<qint64>("zone");
        QTest::addColumn<bool>("shown");
        QTest::newRow("other zone, changes expired") << "empty" << "expired" << 0 << qint64(3) << false;
        QTest::newRow("other zone, a change visible") << "empty" << "visible" << 0 << qint64(3) << true;
        QTest::newRow("other zone, no change list") << "empty" << "none" << 0 << qint64(3) << true;
        QTest::newRow("other zone, empty change list") << "empty" << "empty" << 0 << qint64(3) << true;
        QTest::newRow("other zone with priority") << "empty" << "expired" << 1 << qint64(3) << true;
        QTest::newRow("own lines") << "line" << "expired" << 0 << qint64(3) << true;
        QTest::newRow("no line-id entry") << "none" << "expired" << 0 << qint64(3) << true;
        QTest::newRow("no zone") << "empty" << "expired" << 0 << qint64(0) << true;
    }
    void visibilityWithZone()
    {
        QFETCH(QString, lineIds);
        QFETCH(QString, changes);
        QFETCH(int, priority);
        QFETCH(qint64, zone);
        QFETCH(bool, shown);
        PreparationTabConfig config;
        // Order 6, with status_preparation 2, is missing from every row's expected list.
        config.orders = {rulesOrder(5, u"'prepare_priority': %1"_s.arg(priority)), rulesOrder(6, u"'status_preparation': 2"_s)};
        config.preparationZoneId = zone;
        if (lineIds == u"empty")
            config.preparationLineIds.insert(5, {});
        else if (lineIds == u"line")
            config.preparationLineIds.insert(5, {11});
        if (changes == u"empty")
            config.preparationChanges.insert(5, {});
        else if (changes == u"expired")
            config.preparationChanges.insert(5, {rulesChange(1, 11, 0), rulesChange(2, 12, -50)});
        else if (changes == u"visible")
            config.preparationChanges.insert(5, {rulesChange(1, 11, 0), rulesChange(2, 12, 5000)});
        const auto state = rulesState(config);
        QCOMPARE(rulesIds(state->filteredOrders()), shown ? QList<qint64>{5} : QList<qint64>{});
    }

    // Priority orders come first (3, although newest), then the oldest start: 2 at 11:40, 1 at
    // 11:50 and 4 at 11:55. Order 4 sorts by its date_envoi, not by its 09:00 creation time.
    void orderPriorityThenOldest()
    {
        PreparationTabConfig config;
        config.orders = {rulesOrder(1, u"'created_at': '2026-01-05 11:50:00'"_s),
                         rulesOrder(2, u"'created_at': '2026-01-05 11:40:00'"_s),
                         rulesOrder(3, u"'created_at': '2026-01-05 12:05:00', 'prepare_priority': 1"_s),
                         rulesOrder(4, u"'created_at': '2026-01-05 09:00:00', 'date_envoi': '2026-01-05 11:55:00'"_s)};
        QCOMPARE(rulesIds(rulesState(config)->filteredOrders()), (QList<qint64>{3, 2, 1, 4}));
    }

    // A time below normalSeconds is band 0, from normal up to late-1 it is band 1, and from late
    // on it is band 2: with 400 and 500, 499 gives 1 and 500 gives 2. With both set to 0 the bands
    // switch at 400 and 401 seconds. Labels read mm:ss under an hour and hh:mm:ss after it, so
    // 3725 s = 1 h 2 min 5 s gives 01:02:05.
    void labelsAndBands_data()
    {
        QTest::addColumn<qint64>("normal");
        QTest::addColumn<qint64>("late");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("band");
        QTest::newRow("399") << qint64(400) << qint64(500) << qint64(399) << u"06:39"_s << 0;
        QTest::newRow("400") << qint64(400) << qint64(500) << qint64(400) << u"06:40"_s << 1;
        QTest::newRow("499") << qint64(400) << qint64(500) << qint64(499) << u"08:19"_s << 1;
        QTest::newRow("500") << qint64(400) << qint64(500) << qint64(500) << u"08:20"_s << 2;
        QTest::newRow("3725") << qint64(400) << qint64(500) << qint64(3725) << u"01:02:05"_s << 2;
        QTest::newRow("0 and 0: 399") << qint64(0) << qint64(0) << qint64(399) << u"06:39"_s << 0;
        QTest::newRow("0 and 0: 400") << qint64(0) << qint64(0) << qint64(400) << u"06:40"_s << 1;
        QTest::newRow("0 and 0: 401") << qint64(0) << qint64(0) << qint64(401) << u"06:41"_s << 2;
    }
    void labelsAndBands()
    {
        QFETCH(qint64, normal);
        QFETCH(qint64, late);
        QFETCH(qint64, seconds);
        QFETCH(QString, label);
        QFETCH(int, band);
        PreparationTabConfig config;
        config.normalSeconds = normal;
        config.lateSeconds = late;
        const auto state = rulesState(config);
        QCOMPARE(PreparationTabState::elapsedLabel(seconds), label);
        // One colour for each band, picked by the row's band.
        const QRgb tones[] = {0xFF58D141, 0xFFFDA628, 0xFFFF6961};
        QCOMPARE(state->toneColor(seconds).rgba(), tones[band]);
        // The background is the band colour itself with 10% alpha.
        QVERIFY(qAbs(state->toneBg(seconds).alphaF() - 0.1f) < 0.001f);
        QCOMPARE(state->toneBg(seconds).rgb(), state->toneColor(seconds).rgb());
    }

    // An unreadable created_at and a blank date_envoi leave the start at now, which gives 0
    // seconds and band 0.
    void unreadableStartIsNow()
    {
        PreparationTabConfig config;
        const auto state = rulesState(config);
        const Order order = rulesOrder(1, u"'created_at': 'hier', 'date_envoi': '  '"_s);
        QCOMPARE(state->elapsedSeconds(order), 0);
        QCOMPARE(state->band(state->elapsedSeconds(order)), 0);
    }

    // platform_estimation in seconds rounds up to whole minutes: 600 gives 10 and 61 gives 2; 0,
    // text or no field gives 15. platform_ready_at counts minutes from 12:10 and accepts both a
    // blank and a T separator: 12:22 gives 12, 12:55 is capped at 30 and a past time gives 0. An
    // estimation written as a time is read as a ready time: 12:15:30 is 5.5 minutes ahead and
    // rounds up to 6.
    void initialDelay_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("minutes");
        QTest::newRow("600 seconds") << u"'platform_estimation': '600'"_s << 10;
        QTest::newRow("61 seconds") << u"'platform_estimation': '61'"_s << 2;
        QTest::newRow("0") << u"'platform_estimation': '0'"_s << 15;
        QTest::newRow("abc") << u"'platform_estimation': 'abc'"_s << 15;
        QTest::newRow("nothing") << QString() << 15;
        QTest::newRow("12 min ahead") << u"'platform_ready_at': '2026-01-05 12:22:00'"_s << 12;
        QTest::newRow("45 min ahead") << u"'platform_ready_at': '2026-01-05T12:55:00'"_s << 30;
        QTest::newRow("past") << u"'platform_ready_at': '2026-01-05 11:00:00'"_s << 0;
        QTest::newRow("estimation as a time") << u"'platform_estimation': '2026-01-05 12:15:30'"_s << 6;
    }
    void initialDelay()
    {
        QFETCH(QString, fields);
        QFETCH(int, minutes);
        const auto state = rulesState({});
        QCOMPARE(state->estimateInitialDelayMinutes(rulesOrder(1, fields)), minutes);
    }

    // A new visible change plays playCallReadySound on the audio channel once, and seeing the same
    // change again plays nothing. Two new visible changes in one feed share a single sound, and
    // the expired one is never remembered. A remembered change is dropped 60 s after its
    // visibility ends and is then announced again. When the host answers with the playback-failed
    // error, the state falls back to its beep.
    void announcements()
    {
        QVTRecordingHostChannels host;
        PreparationTabConfig config;
        config.preparationChanges.insert(1, {rulesChange(7, 11, 30000)});
        auto state = rulesState(config);
        int beeps = 0;
        // The beep is replaced by a counter so the fallback can be counted.
        state->beep = [&beeps] { ++beeps; };
        state->announceChanges();
        QCOMPARE(host.methods(u"quorvante/audio"_s), QStringList{u"playCallReadySound"_s});

        // The same change in the next feed: no sound; two new ones: one sound.
        PreparationTabConfig next = config;
        state->setConfig(next);
        state->announceChanges();
        QCOMPARE(host.methods(u"quorvante/audio"_s).size(), 1);
        next.preparationChanges.insert(2, {rulesChange(8, 12, 30000), rulesChange(9, 13, 30000), rulesChange(10, 14, 0)});
        state->setConfig(next);
        state->announceChanges();
        QCOMPARE(host.methods(u"quorvante/audio"_s).size(), 2);
        QVERIFY(!state->announcedChanges.contains(10));

        // Remembered until visibleUntil + 60 s: then announced again, and a failed call beeps.
        QCOMPARE(state->announcedChanges.value(7), kRulesNow.addMSecs(30000).addSecs(60));
        // At 12:12:00 the memory of change 7 has lapsed.
        state->clock = [] { return kRulesNow.addSecs(120); };
        PreparationTabConfig later;
        later.preparationChanges.insert(1, {qvtPreparationLineChangeFromJson(
                                               QJsonObject{{u"id"_s, 7}, {u"remaining_ms"_s, 5000}}, kRulesNow.addSecs(120))});
        host.setReply(u"quorvante/audio"_s, u"playCallReadySound"_s,
                      QVTChannelReply::error(QString::fromLatin1(kQvtAudioPlaybackFailed)));
        state->setConfig(later);
        state->announceChanges();
        QCOMPARE(host.methods(u"quorvante/audio"_s).size(), 3);
        QCOMPARE(beeps, 1);
    }

    // The card lists the zone's lines in ascending line id, A, B, C, which is also the order of
    // its line-id list, and leaves out product 40 from the other zone. A removal for product 50 is
    // added last as its own line. Prepared lines are struck and stay tappable. B's change, with -1
    // ms left, has expired. C's added change keeps C unstruck although it is prepared. A
    // status-busy order makes its lines untappable.
    void cardLines()
    {
        PreparationTabConfig config;
        Order order = Order::fromApiJson(qvtQuotedJson(
            "{'id': 5, 'status': 2, 'status_preparation': 1, 'created_at': '2026-01-05 12:00:00', 'items': ["
            "{'product_id': 30, 'name': 'C', 'is_prepared': true}, {'product_id': 10, 'name': 'A', 'is_prepared': true},"
            "{'product_id': 20, 'name': 'B'}, {'product_id': 40, 'name': 'Autre zone'}]}"));
        config.orders = {order};
        config.preparationZoneId = 2;
        config.preparationLineIds.insert(5, {10, 20, 30});
        config.preparationChanges.insert(5, {rulesChange(1, 30, 9000), rulesChange(2, 50, 9000, true, u"Retiré"_s),
                                             rulesChange(3, 20, -1)});
        auto state = rulesState(config);
        const PrepCardModel card = state->buildPrepCard(order);
        QStringList names;
        for (const PrepShownLine &l : card.lines)
            names << l.line.name;
        QCOMPARE(names, (QStringList{u"A"_s, u"B"_s, u"C"_s, u"Retiré"_s}));
        QVERIFY(card.lines[0].struck && card.lines[0].tappable);
        QVERIFY(!card.lines[1].change); // its change has expired
        // Changed (added) line: never struck, tappable; removal: shown, inert.
        QVERIFY(card.lines[2].change && !card.lines[2].struck && card.lines[2].tappable);
        QVERIFY(card.lines[3].change && card.lines[3].change->removed && !card.lines[3].tappable);
        state->statusBusyIds.insert(5);
        QVERIFY(!state->buildPrepCard(order).lines[0].tappable);
    }

    // The number of actions depends on both the status and the platform: in preparation Uber gets
    // 6, Deliveroo 5 and a counter order 3. Status 8 gives Uber 3 and Deliveroo 2, and status 5
    // gives none. Statuses 3, 9 and 7 each come with their own banner. The rows spell the type as
    // 'uber', 'uber eats' and 'ubereats'.
    void actionRows_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("banner");
        QTest::newRow("uber eats in preparation") << u"'type': 'uber'"_s << 6 << QString();
        QTest::newRow("deliveroo in preparation") << u"'type': 'deliveroo'"_s << 5 << QString();
        QTest::newRow("counter in preparation") << QString() << 3 << QString();
        QTest::newRow("counter completed") << u"'status': 1"_s << 2 << QString();
        QTest::newRow("counter cancelled") << u"'status': 3"_s << 3 << u"ANNULATION PAR LE CLIENT"_s;
        QTest::newRow("marketplace rejected") << u"'status': 9, 'type': 'uber eats'"_s << 4 << u"COMMANDE MANQUÉE / REJETÉE"_s;
        QTest::newRow("cancelled by the restaurant") << u"'status': 7"_s << 3 << u"ANNULATION PAR LE RESTAURANT"_s;
        QTest::newRow("uber eats to accept") << u"'status': 8, 'type': 'ubereats'"_s << 3 << QString();
        QTest::newRow("deliveroo to accept") << u"'status': 8, 'type': 'deliveroo'"_s << 2 << QString();
        QTest::newRow("delivered") << u"'status': 5"_s << 0 << QString();
    }
    void actionRows()
    {
        QFETCH(QString, fields);
        QFETCH(int, count);
        QFETCH(QString, banner);
        const auto state = rulesState({});
        const PrepCardModel card = state->buildPrepCard(rulesOrder(5, fields));
        QCOMPARE(card.actions.size(), count);
        QCOMPARE(card.banner, banner);
    }

    // Blanks and dashes are stripped from the number and from the code, and the code follows two
    // commas. Under FullyEncoded a '#' in the code becomes %23. A phone with no digit gives an
    // empty URL.
    void callLinks_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("url");
        QTest::newRow("blanks, dashes, code with a blank") << u"+33 6-12 34"_s << u"12 34"_s << u"tel:+3361234,,1234"_s;
        QTest::newRow("no code") << u"+33 6-12 34"_s << QString() << u"tel:+3361234"_s;
        QTest::newRow("hash in the code") << u"0612"_s << u"#12*"_s << u"tel:0612,,%2312*"_s;
        QTest::newRow("no digit") << u"abc"_s << u"12"_s << QString();
    }
    void callLinks()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, url);
        const QUrl built = PreparationTabState::callUrl(phone, code);
        QCOMPARE(built.toString(QUrl::FullyEncoded), url);
        if (!url.isEmpty())
            QCOMPARE(built.scheme(), u"tel"_s);
    }

    // Under 600 px there is 1 column, from 600 to 768 there are 2, and from 769 on there are 3.
    void columns()
    {
        QCOMPARE(PreparationTabState::columnsForWidth(599), 1);
        QCOMPARE(PreparationTabState::columnsForWidth(600), 2);
        QCOMPARE(PreparationTabState::columnsForWidth(768), 2);
        QCOMPARE(PreparationTabState::columnsForWidth(769), 3);
    }
};

QTEST_MAIN(TestPreparationRules)
#include "tst_preparation_rules.moc"
