// The dashboard record: defaults, the chart scale, the loss-message gate, the
// unpaid line of the loss alerts, the French wording fix, lenient lists, and
// the period bounds of the request.

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "platform/preferences_store.h"
#include "reports/dashboard_record.h"
#include "reports/mobile_api_client_dashboard.h"
#include "test_support.h"

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one loss-alert line field by field so the data rows can state inputs and expected results
// compactly. The prefix defaults to an empty string, so a line built without one compares equal
// only to a parsed line whose prefix is also empty.
QVTDashboardLossAlert lossLine(const QString &tone, const QString &icon, const QString &label, double amount,
                               const QString &prefix = {})
{
    QVTDashboardLossAlert a;
    a.tone = tone;
    a.icon = icon;
    a.label = label;
    a.amount = amount;
    a.prefix = prefix;
    return a;
}

// Turns lines back into the reply shape that fromApiJson reads, one object per line with the same
// five keys. This lets one list feed both the direct normalizer call and the reader in unpaidLine.
QJsonArray lossLinesJson(const QList<QVTDashboardLossAlert> &lines)
{
    QJsonArray out;
    for (const QVTDashboardLossAlert &a : lines)
        out.append(QJsonObject{{u"tone"_s, a.tone}, {u"icon"_s, a.icon}, {u"label"_s, a.label},
                               {u"amount"_s, a.amount}, {u"prefix"_s, a.prefix}});
    return out;
}

} // namespace

// Most slots parse a hand-built JSON object through QVTDashboardResult::fromApiJson, or call a
// normalizer directly. Only fetchDashboardBounds sends a request, and it goes to a local
// FakeBackend.
class TestDashboardRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty object must give the default record: every list empty and no app update. It must
    // also keep the non-zero defaults checked below, such as the 600-second lock next to its "10m"
    // text, a chart scale of 1, and the French labels of the empty hygiene and cash-register
    // states.
    void emptyObjectGivesTheEmptyRecord()
    {
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson({});
        QCOMPARE(r.service_time, u"04:00:00"_s);
        QCOMPARE(r.lock_value, u"10m"_s);
        QCOMPARE(r.lock_seconds, 600);
        QVERIFY(r.start_sql.isEmpty() && r.end_sql.isEmpty() && r.period_label.isEmpty());
        QVERIFY(r.alerts.isEmpty());
        QVERIFY(r.marketplace_orders.isEmpty());
        // Comparing whole sub-structs with default-constructed ones catches any field whose
        // default the reader changes, not only the fields checked by name afterwards.
        QCOMPARE(r.kpis, QVTDashboardKpis{});
        QCOMPARE(r.kpis.rent_trend_class, u"flat"_s);
        QCOMPARE(r.kpis.loss_trend_pct, u"0"_s);
        QCOMPARE(r.chart.scale_max, 1.0);
        QCOMPARE(r.chart.rentabilite_base, 500.0);
        QVERIFY(r.chart.bars.isEmpty());
        QVERIFY(r.loss_alerts.isEmpty());
        QVERIFY(!r.has_loss_alerts);
        QVERIFY(r.module_permissions.isEmpty());
        QVERIFY(!r.pointage_qr_available);
        QVERIFY(r.mini_cards.isEmpty());
        QCOMPARE(r.reports, QVTDashboardReportsSummary{});
        QCOMPARE(r.reports.losses_trend_class, u"flat"_s);
        QCOMPARE(r.hygiene, QVTDashboardHygiene{});
        QCOMPARE(r.hygiene.todo_level, u"success"_s);
        QCOMPARE(r.hygiene.overview.tasks_display, u"0 tâche"_s);
        QCOMPARE(r.hygiene.overview.tasks_level, u"success"_s);
        QVERIFY(r.pointage_users.isEmpty());
        QCOMPARE(r.caisse.action_label, u"Ouvrir la caisse"_s);
        QCOMPARE(r.start_prompts, QVTStartPrompts{});
        QVERIFY(!r.app_update.has_value());
    }

    // Sections given as something other than an object take their defaults;
    // defaults of the list elements hold too.
    void partsAndElementsTakeTheirDefaults()
    {
        // kpis arrives as an array and reports as a string, so both sections take their defaults.
        // Inside lists, elements that are not objects, such as the bare 3 among the modules, are
        // skipped, while object elements fill missing fields with defaults.
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(qvtQuotedJson(R"({
            'kpis': [1, 2], 'chart': {'bars': [{'day': '12', 'value': '8,5'}]}, 'reports': 'x',
            'hygiene': {'enabled': 'yes', 'overview': {'modules': [
                {'module_key': ' Temperatures ', 'button_tone': 'DANGER', 'refresh_at_ms': '1700000000000'}, 3],
                'recent_anomalies': [{'operator_short': 'ana@example.org', 'status_tone': 'WARNING'}]}},
            'mini_cards': [{'key': 'sales', 'value': '12.5'}],
            'pointage_users': [{'id': 3}], 'app_update': {'available': false}})"));
        QCOMPARE(r.kpis, QVTDashboardKpis{});
        QCOMPARE(r.reports, QVTDashboardReportsSummary{});
        QCOMPARE(r.chart.bars.size(), 1);
        const QVTDashboardChartBar &bar = r.chart.bars.first();
        // Day and value arrive as strings, and "8,5" reads as 8.5, so a comma works as the decimal
        // separator.
        QCOMPARE(bar.day, 12);
        QCOMPARE(bar.value, 8.5);
        // Neither percentage is in the input; these are the values a bar gets when only day and
        // value are given.
        QCOMPARE(bar.threshold_pct, 7000.0);
        QCOMPARE(bar.orange_pct, 5200.0);
        QVERIFY(r.hygiene.enabled);
        QCOMPARE(r.hygiene.overview.modules.size(), 1);
        const QVTHygieneOverviewModule &module = r.hygiene.overview.modules.first();
        // Module keys are trimmed and lower-cased, and tones are lower-cased. A missing button
        // label becomes "Ouvrir", and refresh_at_ms is read from a string into a 64-bit integer.
        QCOMPARE(module.module_key, u"temperatures"_s);
        QCOMPARE(module.button_label, u"Ouvrir"_s);
        QCOMPARE(module.button_tone, u"danger"_s);
        QCOMPARE(module.refresh_at_ms, Q_INT64_C(1700000000000));
        QCOMPARE(r.hygiene.overview.recent_anomalies.size(), 1);
        // The operator_short given for the anomaly does not survive reading, so the field ends up
        // empty while the tone is still lower-cased.
        QVERIFY(r.hygiene.overview.recent_anomalies.first().operator_short.isEmpty());
        QCOMPARE(r.hygiene.overview.recent_anomalies.first().status_tone, u"warning"_s);
        QCOMPARE(r.mini_cards.size(), 1);
        QCOMPARE(r.mini_cards.first().value, 12.5);
        QCOMPARE(r.mini_cards.first().trend_pct, u"0"_s);
        QCOMPARE(r.pointage_users.size(), 1);
        // A pointage user given only an id gets no_work_today set.
        QVERIFY(r.pointage_users.first().no_work_today);
        // An app_update object whose available is false leaves the optional unset rather than
        // holding a record.
        QVERIFY(!r.app_update.has_value());
    }

    // Scale values under one, negative numbers, non-numeric text and a missing key all give 1.0.
    // Larger numbers and comma-decimal text are kept; for example, "12,5" reads as 12.5.
    void chartScale_data()
    {
        QTest::addColumn<QJsonValue>("scale");
        QTest::addColumn<double>("expected");
        QTest::newRow("below one") << QJsonValue(0.4) << 1.0;
        QTest::newRow("kept") << QJsonValue(250) << 250.0;
        QTest::newRow("negative") << QJsonValue(-3) << 1.0;
        QTest::newRow("text with comma") << QJsonValue(u"12,5"_s) << 12.5;
        QTest::newRow("not a number") << QJsonValue(u"abc"_s) << 1.0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 1.0;
    }

    void chartScale()
    {
        QFETCH(QJsonValue, scale);
        QFETCH(double, expected);
        QJsonObject chart;
        // The missing row leaves scale_max out of the chart object entirely rather than inserting
        // an undefined value.
        if (!scale.isUndefined())
            chart.insert(u"scale_max"_s, scale);
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(QJsonObject{{u"chart"_s, chart}});
        QCOMPARE(r.chart.scale_max, expected);
    }

    // module_home_loss_messages closes the gate only when it is false or the text "no". Any other
    // text, an absent key, or a permissions value that is not an object lets both lines through.
    // When the gate is closed, every line is dropped.
    void lossMessageGate_data()
    {
        QTest::addColumn<QJsonValue>("permissions");
        QTest::addColumn<bool>("hasLossAlertsKey");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("hasLossAlerts");
        const QJsonObject refused{{u"module_home_loss_messages"_s, false}};
        const QJsonObject maybe{{u"module_home_loss_messages"_s, u"maybe"_s}};
        const QJsonObject other{{u"page_orders"_s, false}};
        QTest::newRow("refused") << QJsonValue(refused) << true << 0 << false;
        QTest::newRow("refused as text") << QJsonValue(QJsonObject{{u"module_home_loss_messages"_s, u"no"_s}})
                                         << true << 0 << false;
        QTest::newRow("maybe counts as open") << QJsonValue(maybe) << false << 2 << true;
        QTest::newRow("absent key") << QJsonValue(other) << false << 2 << true;
        QTest::newRow("no map") << QJsonValue(u"x"_s) << false << 2 << true;
    }

    void lossMessageGate()
    {
        QFETCH(QJsonValue, permissions);
        QFETCH(bool, hasLossAlertsKey);
        QFETCH(int, lines);
        QFETCH(bool, hasLossAlerts);
        QJsonObject json{{u"module_permissions"_s, permissions},
                         {u"loss_alerts"_s,
                          lossLinesJson({lossLine(u"danger"_s, u"trash"_s, u"Pertes du jour"_s, 20),
                                         lossLine(u"warning"_s, u"box"_s, u"Stock"_s, 5)})}};
        // has_loss_alerts is set true only in the refused rows, so a false result shows that the
        // closed gate overrides the reply's own flag.
        if (hasLossAlertsKey)
            json.insert(u"has_loss_alerts"_s, true);
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(json);
        QCOMPARE(r.loss_alerts.size(), lines);
        QCOMPARE(r.has_loss_alerts, hasLossAlerts);
    }

    // With the gate open and no line left, the flag comes from the reply.
    void hasLossAlertsFromReplyWhenNoLine_data()
    {
        // The text "yes" reads as true, while a missing key and the number 0 both read as false.
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes") << QJsonValue(u"yes"_s) << true;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("zero") << QJsonValue(0) << false;
    }

    void hasLossAlertsFromReplyWhenNoLine()
    {
        QFETCH(QJsonValue, flag);
        QFETCH(bool, expected);
        // Neither array element is an object, so no line survives and has_loss_alerts falls back
        // to the reply's own value.
        QJsonObject json{{u"loss_alerts"_s, QJsonArray{1, u"x"_s}}};
        if (!flag.isUndefined())
            json.insert(u"has_loss_alerts"_s, flag);
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(json);
        QVERIFY(r.loss_alerts.isEmpty());
        QCOMPARE(r.has_loss_alerts, expected);
    }

    // A line counts as the unpaid line when its label holds "non", then whitespace, then
    // "encaiss", in any letter case. The double-space and tab rows show that the whitespace
    // between the words can vary.
    void unpaidLine_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QList<QVTDashboardLossAlert>>("alerts");
        QTest::addColumn<QList<QVTDashboardLossAlert>>("expected");

        // The stock line, with amount 7 and prefix "-", is never the unpaid line and must come out
        // untouched in every row.
        const QVTDashboardLossAlert stock = lossLine(u"danger"_s, u"box"_s, u"Stock perdu"_s, 7, u"-"_s);
        const QVTDashboardLossAlert unpaid =
            lossLine(u"danger"_s, u"credit-card"_s, u"2 commandes non  encaissées"_s, 10, u"~"_s);
        // With a count of 1 and amount 12.5, the unpaid line is rewritten at its own position. It
        // keeps tone danger and icon credit-card, drops its "~" prefix, takes the kpi amount and
        // uses the singular wording. The stock lines around it stay where they were.
        QTest::newRow("replaced in place keeping tone and icon")
            << qint64(1) << 12.5 << QList{stock, unpaid, stock}
            << QList{stock, lossLine(u"danger"_s, u"credit-card"_s, u"1 commande non encaissée"_s, 12.5), stock};
        QTest::newRow("any case, tab between the words")
            << qint64(3) << 30.0 << QList{lossLine(u"info"_s, u"x"_s, u"Commandes NON\tENCAISSÉES"_s, 1)}
            << QList{lossLine(u"info"_s, u"x"_s, u"3 commandes non encaissées"_s, 30)};
        // A count of 0 removes the reply's existing unpaid line instead of keeping it. An amount
        // of 0.0001 does the same, so a tiny amount counts as none.
        QTest::newRow("dropped for count 0") << qint64(0) << 12.5 << QList{unpaid, stock} << QList{stock};
        QTest::newRow("dropped for a tiny amount") << qint64(2) << 0.0001 << QList{unpaid} << QList<QVTDashboardLossAlert>{};
        // When no unpaid line exists, a new one goes first with tone warning and icon
        // alert-circle, and a count of 4 takes the plural wording.
        QTest::newRow("prepended when absent")
            << qint64(4) << 30.0 << QList{stock}
            << QList{lossLine(u"warning"_s, u"alert-circle"_s, u"4 commandes non encaissées"_s, 30), stock};
        QTest::newRow("prepended to an empty list")
            << qint64(1) << 2.0 << QList<QVTDashboardLossAlert>{}
            << QList{lossLine(u"warning"_s, u"alert-circle"_s, u"1 commande non encaissée"_s, 2)};
        // An amount of 0.00005, or a negative count, adds nothing to a list that has no unpaid
        // line.
        QTest::newRow("0.00005 adds nothing") << qint64(4) << 0.00005 << QList{stock} << QList{stock};
        QTest::newRow("negative count adds nothing") << qint64(-1) << 30.0 << QList{stock} << QList{stock};
        // "Produits non vendus" holds "non" but not "encaiss", so it is not taken as the unpaid
        // line and survives even with a count of 0.
        QTest::newRow("'non' without 'encaiss' stays")
            << qint64(0) << 0.0 << QList{lossLine(u"warning"_s, u"x"_s, u"Produits non vendus"_s, 3)}
            << QList{lossLine(u"warning"_s, u"x"_s, u"Produits non vendus"_s, 3)};
    }

    void unpaidLine()
    {
        QFETCH(qint64, count);
        QFETCH(double, amount);
        QFETCH(QList<QVTDashboardLossAlert>, alerts);
        QFETCH(QList<QVTDashboardLossAlert>, expected);
        QVTDashboardKpis kpis;
        kpis.unpaid_count = count;
        kpis.unpaid_amount = amount;
        QCOMPARE(normalizeLossAlertsWithKpis(kpis, alerts), expected);

        // The record's reader applies it to the reply's lines with its own kpis.
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(
            {{u"kpis"_s, QJsonObject{{u"unpaid_count"_s, count}, {u"unpaid_amount"_s, amount}}},
             {u"loss_alerts"_s, lossLinesJson(alerts)}});
        // The reader normalizes with the kpis parsed from the same reply, so lines serialized by
        // lossLinesJson must give the same result as the direct call.
        QCOMPARE(r.loss_alerts, expected);
        // No permissions are sent, so the gate is open and has_loss_alerts follows whether any
        // line is left after normalizing.
        QCOMPARE(r.has_loss_alerts, !expected.isEmpty());
    }

    // Only the whole word "momentanement", in any letter case, becomes "momentanément", and the
    // replacement is always lower-case. Inside a longer word, or right before an accented letter,
    // it stays, so accented letters count as word characters.
    void frenchLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word") << u"Service momentanement indisponible"_s << u"Service momentanément indisponible"_s;
        QTest::newRow("any case") << u"MOMENTANEMENT, puis Momentanement."_s
                                  << u"momentanément, puis momentanément."_s;
        QTest::newRow("inside a word") << u"momentanementx xmomentanement"_s << u"momentanementx xmomentanement"_s;
        QTest::newRow("before an accented letter") << u"momentanementé"_s << u"momentanementé"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("already right") << u"momentanément"_s << u"momentanément"_s;
    }

    void frenchLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(normalizeFrenchDashboardLabel(text), expected);
    }

    // Alert texts and loss labels go through the same wording fix.
    void readersFixTheWording()
    {
        // The leading and trailing spaces of the alert text are removed as well as the wording
        // being fixed.
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(qvtQuotedJson(R"({
            'alerts': [{'text': ' Service momentanement indisponible '}],
            'loss_alerts': [{'label': 'Caisse momentanement fermée'}]})"));
        QCOMPARE(r.alerts.first().text, u"Service momentanément indisponible"_s);
        QCOMPARE(r.loss_alerts.first().label, u"Caisse momentanément fermée"_s);
    }

    // Only object elements become alerts, so [3, {...}] gives one alert. A section that is an
    // object rather than an array, or null, gives an empty list.
    void listsKeepOnlyObjects_data()
    {
        QTest::addColumn<QJsonValue>("alerts");
        QTest::addColumn<int>("count");
        QTest::newRow("a number and an object")
            << QJsonValue(QJsonArray{3, QJsonObject{{u"action"_s, u"temperature_due"_s}, {u"slot_key"_s, u"midi"_s}}})
            << 1;
        QTest::newRow("not an array") << QJsonValue(QJsonObject{{u"text"_s, u"x"_s}}) << 0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0;
    }

    void listsKeepOnlyObjects()
    {
        QFETCH(QJsonValue, alerts);
        QFETCH(int, count);
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson({{u"alerts"_s, alerts}});
        QCOMPARE(r.alerts.size(), count);
        if (count) {
            const QVTDashboardAlert &alert = r.alerts.first();
            // An alert given only action and slot_key gets tone warning and icon alert-circle.
            QCOMPARE(alert.tone, u"warning"_s);
            QCOMPARE(alert.icon, u"alert-circle"_s);
            QCOMPARE(alert.action, u"temperature_due"_s);
            QCOMPARE(alert.slot_key, u"midi"_s);
        }
    }

    void marketplaceOrders()
    {
        // The string element is skipped. The order comes from Order::fromApiJson on the same
        // element, while type_label is trimmed and expires_at_ms is read from a string.
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(qvtQuotedJson(R"({
            'marketplace_orders': ['x', {'id': 41, 'type_label': ' Uber Eats ', 'expires_at_ms': '1700000000000'}]})"));
        QCOMPARE(r.marketplace_orders.size(), 1);
        const QVTDashboardMarketplaceOrder &m = r.marketplace_orders.first();
        QCOMPARE(m.order, Order::fromApiJson(qvtQuotedJson(
                               "{'id': 41, 'type_label': ' Uber Eats ', 'expires_at_ms': '1700000000000'}")));
        QCOMPARE(m.type_label, u"Uber Eats"_s);
        QCOMPARE(m.expires_at_ms, Q_INT64_C(1700000000000));
    }

    void appUpdateIsRead()
    {
        // The store_url value is built from the test-support host and package helpers. Only
        // platform and required are checked after reading.
        const QString store = u"https://"_s + qvtPlayStoreHost() + u"/store/apps/details?id="_s + qvtAndroidPackageId();
        const QVTDashboardResult r = QVTDashboardResult::fromApiJson(
            {{u"app_update"_s, QJsonObject{{u"available"_s, true}, {u"platform"_s, u"android"_s},
                                           {u"store_url"_s, store}, {u"required"_s, true}}}});
        QVERIFY(r.app_update.has_value());
        QCOMPARE(r.app_update->platform, u"android"_s);
        QVERIFY(r.app_update->required);
    }

    // The bounds are trimmed, and a query is sent only when both are non-blank. A lone start, a
    // blank end or a lone end sends the path with no query at all. With both present, start_sql
    // comes first and the values are form-encoded, with spaces as '+' and colons as %3A.
    void fetchDashboardBounds_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("rawQuery");
        QTest::newRow("only a start") << u"2026-01-01 04:00:00"_s << QString() << QString();
        QTest::newRow("blank end") << u"2026-01-01 04:00:00"_s << u"  "_s << QString();
        QTest::newRow("only an end") << QString() << u"2026-01-02 04:00:00"_s << QString();
        QTest::newRow("both, trimmed")
            << u" 2026-01-01 04:00:00"_s << u"2026-01-02 04:00:00 "_s
            << u"start_sql=2026-01-01+04%3A00%3A00&end_sql=2026-01-02+04%3A00%3A00"_s;
    }

    void fetchDashboardBounds()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, rawQuery);
        // Preferences go to a file in a temporary directory for this row. useFile is called with
        // an empty path only after the client's inner scope has ended.
        QTemporaryDir dir;
        QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_s));
        FakeBackend server;
        QVERIFY(server.listen());
        const QString path = FakeBackend::api(u"/dashboard.php"_s);
        // The reply carries only ok and lock_seconds. Reading 90 back shows that the fetched body
        // reaches the record's fields.
        server.on("GET", path, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"lock_seconds"_s, 90}}));
        {
            QVTMobileApiClient client(server.baseUrl());
            // The client gets a token before the call, so the request is sent with one.
            client.restoreToken(u"tok"_s);
            const auto got = await(fetchDashboard(client, start, end));
            QVERIFY(got.ok());
            QCOMPARE(got.value->lock_seconds, 90);
        }
        QVTPreferencesStore::useFile({});
        // Exactly one request must reach the dashboard path, whatever the bounds.
        QCOMPARE(server.countTo(path), 1);
        const FakeRequest request = server.requestsTo(path).first();
        QCOMPARE(request.rawQuery, rawQuery);
        // The target contains '?' exactly when a query is expected, so an empty query never leaves
        // a trailing '?'.
        QVERIFY(request.target.contains(u'?') == !rawQuery.isEmpty());
    }
};

// QTEST_MAIN supplies main, which runs every private slot with its _data rows. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDashboardRecord)
#include "tst_dashboard_record.moc"
