// Merging copies of an order and the verdict on its preparation time.

#include "client/order.h"
#include "client/order_rules.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Test replies are written with ' for " to keep them readable.
Order rulesOrder(const char *json)
{
    // Parses through Order::fromApiJson, the same reader used for API replies, so every row also
    // exercises the real field parsing and not only the rule under test.
    return Order::fromApiJson(qvtQuotedJson(json));
}

// A finished order whose preparation went from 12:00:00 to `prepared`.
Order finished(const QString &prepared, qint64 status = 1)
{
    // Only id, the two statuses and the two dates are set; preparation_duration and
    // preparation_state keep Order's defaults, so the rules under test have to derive any verdict
    // themselves.
    Order o;
    o.id = 1;
    // Status defaults to 1, one of the values (with 4, 5 and 10 below) under which a verdict is
    // kept; status 2 makes qvtEnsureFixedPreparationDuration clear it.
    o.status = status;
    // A status_preparation of 2 with both dates readable is what qvtHasCompletedPreparation counts
    // as completed (see completedPreparation), so orders built here are finished preparations
    // unless a date is made unusable.
    o.status_preparation = 2;
    o.date_envoi = u"2024-05-14 12:00:00"_s;
    o.date_preparation = prepared;
    return o;
}

} // namespace

// Table-driven checks of the order rules: order identity, completion of a preparation, the verdict
// state read from text or derived from the two dates, and the two ways of merging a stored copy
// with a fresh one.
class TestOrderRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameOrder_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        // Each row pairs two quoted-JSON replies with the result expected from qvtIsSameOrder.
        const auto row = [](const char *tag, const char *a, const char *b, bool same) {
            QTest::newRow(tag) << QByteArray(a) << QByteArray(b) << same;
        };
        // Ids decide alone when both copies carry one: 5 against 6 differ despite the shared uuid,
        // and 5 against 5 match despite different uuids.
        row("ids differ, uuid same", "{'id':5,'uuid':'u'}", "{'id':6,'uuid':'u'}", false);
        row("ids equal, uuids differ", "{'id':5,'uuid':'u'}", "{'id':5,'uuid':'v'}", true);
        // Without ids on both sides, equal uuids match even with different references, and a uuid
        // on one side only leaves the decision to the references.
        row("no ids, uuids equal", "{'uuid':'u','reference':'A'}", "{'uuid':'u','reference':'B'}", true);
        row("one id only, uuids differ", "{'id':5,'uuid':'u'}", "{'uuid':'v'}", false);
        row("no ids, references equal", "{'reference':'C-1'}", "{'reference':'C-1'}", true);
        row("one uuid, references equal", "{'uuid':'u','reference':'C-1'}", "{'reference':'C-1'}", true);
        row("no ids, references differ", "{'reference':'C-1'}", "{'reference':'C-2'}", false);
        // Two copies with nothing to compare never match, even each other, so missing references
        // are never treated as equal.
        row("nothing to compare", "{}", "{}", false);
        row("a without reference", "{}", "{'reference':'C-1'}", false);
    }

    void sameOrder()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(qvtIsSameOrder(rulesOrder(a.constData()), rulesOrder(b.constData())), same);
    }

    void completedPreparation_data()
    {
        QTest::addColumn<qint64>("statusPreparation");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<bool>("completed");
        // Sent and prepared share one timestamp: completion depends only on both dates being
        // present, not on the time between them.
        const QString t = u"2024-05-14 12:00:00"_s;
        QTest::newRow("both dates") << qint64(2) << t << t << true;
        QTest::newRow("still in preparation") << qint64(1) << t << t << false;
        // The all-zero date text counts as no date, with or without surrounding blanks, just like
        // a blank string; either date missing makes the preparation incomplete.
        QTest::newRow("no-date text") << qint64(2) << t << u"0000-00-00 00:00:00"_s << false;
        QTest::newRow("no-date text with blanks") << qint64(2) << u" 0000-00-00 00:00:00 "_s << t << false;
        QTest::newRow("blank date") << qint64(2) << u"  "_s << t << false;
    }

    void completedPreparation()
    {
        QFETCH(qint64, statusPreparation);
        QFETCH(QString, sent);
        QFETCH(QString, prepared);
        Order o;
        o.status_preparation = statusPreparation;
        o.date_envoi = sent;
        o.date_preparation = prepared;
        // A stored state of 2 lets the last check show that qvtResolvePreparationState returns the
        // stored state only for a completed preparation and 0 otherwise.
        o.preparation_state = 2;
        QTEST(qvtHasCompletedPreparation(o), "completed");
        QCOMPARE(qvtResolvePreparationState(o), qvtHasCompletedPreparation(o) ? 2 : 0);
    }

    void resolveState_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<qint64>("state");
        // A nonzero stored state is returned as is, although this text alone would resolve to 3.
        QTest::newRow("stored wins") << qint64(2) << u"Temps de préparation trop élevé : 09:00"_s << qint64(2);
        // With no stored state the text decides, ignoring case and outer blanks: "trop élevé" or
        // "En retard" give 3, "élevé" alone gives 2, "dans les temps" gives 1, and anything else
        // or empty gives 0. "trop élevé" must win over the "élevé" it contains.
        QTest::newRow("too long") << qint64(0) << u"Temps de préparation TROP ÉLEVÉ : 09:00"_s << qint64(3);
        QTest::newRow("late") << qint64(0) << u"En retard"_s << qint64(3);
        QTest::newRow("long") << qint64(0) << u" Temps de préparation élevé : 06:40 "_s << qint64(2);
        QTest::newRow("in time") << qint64(0) << u"Commande préparée dans les temps : 05:00"_s << qint64(1);
        QTest::newRow("other text") << qint64(0) << u"ok"_s << qint64(0);
        QTest::newRow("empty") << qint64(0) << u""_s << qint64(0);
    }

    void resolveState()
    {
        QFETCH(qint64, stored);
        QFETCH(QString, duration);
        // The order's preparation is completed; for an incomplete one the state resolves to 0
        // whatever is stored or written.
        Order o = finished(u"2024-05-14 12:05:00"_s);
        o.preparation_state = stored;
        o.preparation_duration = duration;
        QTEST(qvtResolvePreparationState(o), "state");
    }

    void verdictFromDates_data()
    {
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("state");
        // Elapsed time runs from 12:00:00 to the prepared date. Below 400 s is in time, from 400 s
        // it is "élevé" (state 2), and from 500 s "trop élevé" (state 3); the statuses 1, 4, 5 and
        // 10 all count as finished.
        QTest::newRow("399 s") << u"2024-05-14 12:06:39"_s << qint64(1)
                               << u"Commande préparée dans les temps : 06:39"_s << qint64(1);
        QTest::newRow("400 s") << u"2024-05-14 12:06:40"_s << qint64(4) << u"Temps de préparation élevé : 06:40"_s
                               << qint64(2);
        QTest::newRow("499 s") << u"2024-05-14 12:08:19"_s << qint64(5) << u"Temps de préparation élevé : 08:19"_s
                               << qint64(2);
        QTest::newRow("500 s") << u"2024-05-14 12:08:20"_s << qint64(10)
                               << u"Temps de préparation trop élevé : 08:20"_s << qint64(3);
        // Under an hour the time is written mm:ss; 3600 s switches to hh:mm:ss, giving 01:00:00.
        QTest::newRow("one hour") << u"2024-05-14 13:00:00"_s << qint64(1)
                                  << u"Temps de préparation trop élevé : 01:00:00"_s << qint64(3);
        QTest::newRow("0 s") << u"2024-05-14 12:00:00"_s << qint64(1)
                             << u"Commande préparée dans les temps : 00:00"_s << qint64(1);
        // A prepared date before the sent one, or a date with a T separator that is not read,
        // gives no message and state 0.
        QTest::newRow("prepared before sent") << u"2024-05-14 11:59:59"_s << qint64(1) << QString() << qint64(0);
        QTest::newRow("unreadable date") << u"2024-05-14T12:05:00"_s << qint64(1) << QString() << qint64(0);
    }

    void verdictFromDates()
    {
        QFETCH(QString, prepared);
        QFETCH(qint64, status);
        const Order o = finished(prepared, status);
        // Passing the order as its own other copy leaves the dates as the only source, since its
        // duration is empty.
        const Order fixed = qvtEnsureFixedPreparationDuration(o, o);
        QTEST(fixed.preparation_duration, "message");
        QTEST(fixed.preparation_state, "state");
        // Clearing the two verdict fields must give back the input, so nothing else on the order
        // is touched.
        QCOMPARE(fixed.copyWith({.preparationDuration = QString(), .preparationState = 0}), o);
    }

    void messageThresholds()
    {
        // The same bands from raw seconds: 399 s is 06:39 and in time, while 400 s and 500 s are
        // the first seconds of the two higher bands.
        QCOMPARE(qvtPreparationMessageFromElapsed(399), u"Commande préparée dans les temps : 06:39"_s);
        QCOMPARE(qvtPreparationMessageFromElapsed(400), u"Temps de préparation élevé : 06:40"_s);
        QCOMPARE(qvtPreparationMessageFromElapsed(500), u"Temps de préparation trop élevé : 08:20"_s);
    }

    void verdictClearedOutsideFinishedPreparations()
    {
        // In preparation (status 2) with a stale verdict: cleared.
        Order inPreparation = finished(u"2024-05-14 12:05:00"_s, 2);
        // The stale text and state are set together so the test shows that both are cleared.
        inPreparation.preparation_duration = u"Temps de préparation élevé : 06:40"_s;
        inPreparation.preparation_state = 2;
        const Order cleared = qvtEnsureFixedPreparationDuration(inPreparation, inPreparation);
        QCOMPARE(cleared.preparation_duration, QString());
        QCOMPARE(cleared.preparation_state, 0);

        // Finished but the preparation was never completed: cleared too.
        Order notCompleted = finished(u"0000-00-00 00:00:00"_s, 1);
        // Even a state with no text behind it is cleared when the prepared date is the zero date.
        notCompleted.preparation_state = 1;
        QCOMPARE(qvtEnsureFixedPreparationDuration(notCompleted, notCompleted).preparation_state, 0);

        // Nothing to clear: the same order.
        const Order plain = finished(u"0000-00-00 00:00:00"_s, 1);
        QCOMPARE(qvtEnsureFixedPreparationDuration(plain, plain), plain);
    }

    void verdictFromTheOtherCopy()
    {
        // A stored duration is kept even when the other copy says otherwise.
        Order stored = finished(u"2024-05-14 12:09:00"_s);
        // The dates give 540 s, which is "trop élevé", yet the stored "dans les temps" text is
        // kept.
        stored.preparation_duration = u"Commande préparée dans les temps : 04:00"_s;
        Order other = finished(u"2024-05-14 12:09:00"_s);
        other.preparation_duration = u"Temps de préparation trop élevé : 09:00"_s;
        // Equality with the whole input shows that neither the text nor the state is recomputed.
        QCOMPARE(qvtEnsureFixedPreparationDuration(stored, other), stored);

        // An empty duration takes the other copy's, with its state resolved.
        const Order empty = finished(u"2024-05-14 12:02:00"_s);
        // Its own dates (120 s) would say in time, but the other copy's text wins, and state 3 is
        // resolved from that text.
        const Order taken = qvtEnsureFixedPreparationDuration(empty, other);
        QCOMPARE(taken.preparation_duration, other.preparation_duration);
        QCOMPARE(taken.preparation_state, 3);
        // ... or the other copy's stored state, or the order's own.
        other.preparation_state = 2;
        // The other copy's stored state now beats the state resolved from its text.
        QCOMPARE(qvtEnsureFixedPreparationDuration(empty, other).preparation_state, 2);
        Order ownState = empty;
        ownState.preparation_state = 1;
        // The order's own stored state beats both the other copy's state and its text.
        QCOMPARE(qvtEnsureFixedPreparationDuration(ownState, other).preparation_state, 1);

        // An other copy without a finished preparation is no source: dates decide.
        Order otherInPreparation = other;
        // With status 2 the other copy no longer has a finished preparation, so the verdict falls
        // back to the dates: 12:00 to 12:02 gives 02:00, in time, state 1.
        otherInPreparation.status = 2;
        const Order fromDates = qvtEnsureFixedPreparationDuration(empty, otherInPreparation);
        QCOMPARE(fromDates.preparation_duration, u"Commande préparée dans les temps : 02:00"_s);
        QCOMPARE(fromDates.preparation_state, 1);
    }

    void mergeAfterItemMutation()
    {
        // The current copy fills nearly every field, while the reply carries only a few, with
        // conflicting statuses and different lines, so each assertion below shows which side each
        // field comes from.
        const Order current = rulesOrder(
            "{'id':9,'uuid':'u9','reference':'C-9','status':2,'status_preparation':1,'payment_status':1,"
            "'note':'allergie','phone':'0600','adresse':'1 rue A','zip':'69002','city':'Lyon','pin_code':'4821',"
            "'preparation_duration':'x','preparation_state':1,'date_envoi':'2024-05-14 12:00:00',"
            "'cover_count':2,'table_number':'4','paid_product_ids':[1],'logo_url':'l.png','client_short':'Marie',"
            "'vat_lines':[{'rate':10,'amount':1}],'payment_lines':[{'amount':5}],'created_at':'2024-05-14 11:59:00',"
            "'article_display_mode':'simple','integrator_id':3,'prepare_priority':1,'driver_name':'Karim',"
            "'items':[{'product_id':1,'name':'A'}],'amount':5,'catalog_rayons':[{'id':1}]}");
        const Order reply = rulesOrder(
            "{'id':9,'reference':'C-9','status':0,'payment_status':0,'amount':12.5,'customer':'Marie Dupont',"
            "'items':[{'product_id':1,'name':'A'},{'product_id':2,'name':'B'}],'mode':'ae','address':'x'}");
        // qvtMergeOrderAfterItemMutation(current, reply): the reply is the server's answer after
        // the order's lines were changed.
        const Order merged = qvtMergeOrderAfterItemMutation(current, reply);
        // From the reply.
        QCOMPARE(merged.amount, 12.5);
        QCOMPARE(merged.items, reply.items);
        QCOMPARE(merged.mode, u"ae"_s);
        QCOMPARE(merged.customer, u"Marie Dupont"_s);
        QCOMPARE(merged.address, u"x"_s);
        // The reply's when it has one, else the current order's.
        QCOMPARE(merged.cover_count, 2);
        QCOMPARE(merged.table_number, u"4"_s);
        QCOMPARE(merged.paid_product_ids, (QList<qint64>{1}));
        QCOMPARE(merged.logo_url, u"l.png"_s);
        QCOMPARE(merged.client_short, u"Marie"_s);
        QCOMPARE(merged.vat_lines, current.vat_lines);
        QCOMPARE(merged.payment_lines, current.payment_lines);
        QCOMPARE(merged.created_at, current.created_at);
        QCOMPARE(merged.article_display_mode, u"simple"_s);
        QCOMPARE(merged.catalog_rayons, current.catalog_rayons);
        QCOMPARE(merged.uuid, u"u9"_s);
        QCOMPARE(merged.integrator_id, 3);
        QCOMPARE(merged.prepare_priority, 1);
        QCOMPARE(merged.driver_name, u"Karim"_s);
        // The current order's, whatever the reply says.
        QCOMPARE(merged.status, 2);
        QCOMPARE(merged.status_preparation, 1);
        QCOMPARE(merged.payment_status, 1);
        QCOMPARE(merged.note, u"allergie"_s);
        QCOMPARE(merged.phone, u"0600"_s);
        QCOMPARE(merged.adresse, u"1 rue A"_s);
        QCOMPARE(merged.zip, u"69002"_s);
        QCOMPARE(merged.pin_code, u"4821"_s);
        QCOMPARE(merged.preparation_duration, u"x"_s);
        QCOMPARE(merged.preparation_state, 1);
        QCOMPARE(merged.date_envoi, current.date_envoi);

        // A reply without lines empties the order; its own VAT lines replace the current ones.
        const Order emptied = qvtMergeOrderAfterItemMutation(
            current, rulesOrder("{'id':9,'items':[],'vat_lines':[{'rate':5.5,'amount':0.5}],'cover_count':0}"));
        // An empty items list is taken as it stands, unlike a cover_count of 0, which counts as
        // absent and keeps the current 2.
        QVERIFY(emptied.items.isEmpty());
        QCOMPARE(emptied.vat_lines, (QList<OrderVatLine>{{5.5, 0.5}}));
        QCOMPARE(emptied.cover_count, 2);
    }

    void realtimeMerge()
    {
        const Order current = rulesOrder(
            "{'id':9,'status':2,'status_preparation':1,'payment_status':0,'phone':'0600','adresse':'1 rue A',"
            "'date_envoi':'2024-05-14 12:00:00','cover_count':2,'table_number':'4','paid_product_ids':[1],"
            "'rayon_display_mode':'list','article_display_mode':'simple','items':[{'name':'A'}],'amount':5}");

        // Same statuses: lines and amounts from fresh, contact and dates kept.
        const Order sameStatus = rulesOrder(
            "{'id':9,'status':2,'status_preparation':1,'payment_status':0,'phone':'','items':[{'name':'A'},{'name':'B'}],"
            "'amount':9}");
        // Statuses 2, 1 and 0 match on both copies, which keeps this merge in its conservative
        // mode.
        const Order a = qvtMergeOrderForRealtimeSync(current, sameStatus);
        QCOMPARE(a.items.size(), 2);
        QCOMPARE(a.amount, 9.0);
        // The current phone survives even though the fresh copy sends an empty one.
        QCOMPARE(a.phone, u"0600"_s);
        QCOMPARE(a.adresse, u"1 rue A"_s);
        QCOMPARE(a.date_envoi, current.date_envoi);

        // Status changed 2 → 4: fresh replaces current except covers, table, paid ids, empty display modes.
        const Order prepared = rulesOrder(
            "{'id':9,'status':4,'status_preparation':2,'payment_status':0,'phone':'0700',"
            "'date_envoi':'2024-05-14 12:00:00','date_preparation':'2024-05-14 12:06:40','items':[],"
            "'amount':9,'article_display_mode':'image'}");
        // The status moves from 2 to 4, so most fields come from the fresh copy, including its
        // empty items list and its new phone.
        const Order b = qvtMergeOrderForRealtimeSync(current, prepared);
        QCOMPARE(b.status, 4);
        QCOMPARE(b.phone, u"0700"_s);
        QVERIFY(b.items.isEmpty());
        QCOMPARE(b.cover_count, 2);
        QCOMPARE(b.table_number, u"4"_s);
        QCOMPARE(b.paid_product_ids, (QList<qint64>{1}));
        // An empty fresh display mode keeps the current "list", while a non-empty one ("image")
        // replaces "simple".
        QCOMPARE(b.rayon_display_mode, u"list"_s);
        QCOMPARE(b.article_display_mode, u"image"_s);
        // The verdict is derived from the fresh dates: 12:00:00 to 12:06:40 is 400 s, the first
        // second of the "élevé" band, so state 2.
        QCOMPARE(b.preparation_duration, u"Temps de préparation élevé : 06:40"_s);
        QCOMPARE(b.preparation_state, 2);

        // Another order: taken as it is, apart from its verdict.
        const Order other = rulesOrder("{'id':10,'status':2,'preparation_duration':'stale','preparation_state':3}");
        // Id 10 against the current 9: no merge, only the verdict fields are cleared.
        const Order c = qvtMergeOrderForRealtimeSync(current, other);
        QCOMPARE(c, other.copyWith({.preparationDuration = QString(), .preparationState = 0}));
        // Covers are not borrowed from the current order when the ids differ.
        QVERIFY(!c.cover_count);
        // A fresh copy without an id is not merged either.
        const Order noId = rulesOrder("{'status':1,'phone':'x'}");
        // Without an id the fresh copy comes back unchanged, verdict fields included.
        QCOMPARE(qvtMergeOrderForRealtimeSync(current, noId), noId);
    }
};

QTEST_GUILESS_MAIN(TestOrderRules)
#include "tst_order_rules.moc"
