// The demo backend of tools/run, as a program: its drawn pictures never stop
// it (it has no GUI application, so no font), and its records tell one story
// (what the dashboard counts is what the pages list).

#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "reports/mobile_api_client_compta.h"
#include "reports/mobile_api_client_dashboard.h"
#include "reports/mobile_api_client_perte.h"
#include "reports/mobile_api_client_reports.h"
#include "reports/report_data.h"
#include "reports/reports_tab_state.h"
#include "test_support.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 demoTestCents(double euros)
{
    return std::llround(euros * 100);
}

// "12.34€" → 1234.
qint64 demoTestCents(const QString &text)
{
    QString t = text;
    t.remove(u'€').remove(u' ');
    return demoTestCents(t.toDouble());
}

QDate demoTestBusinessDay()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.time() < QTime(4, 0) ? now.date().addDays(-1) : now.date();
}

} // namespace

class TestDemoBackend : public QObject
{
    Q_OBJECT
    QProcess m_demo;
    QNetworkAccessManager m_net;
    QString m_origin;

    struct Got
    {
        int status = 0;
        QByteArray body;
    };
    Got send(const QByteArray &verb, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(m_origin + path));
        request.setRawHeader("authorization", "Bearer demo-token");
        if (!body.isEmpty())
            request.setRawHeader("content-type", "application/json");
        QNetworkReply *reply = m_net.sendCustomRequest(request, verb, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        Got got{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return got;
    }
    QJsonObject json(const QString &path)
    {
        return QJsonDocument::fromJson(send("GET", u"/admin/mobile_api"_s + path).body).object();
    }
    bool demoAlive() const { return m_demo.state() == QProcess::Running; }

private Q_SLOTS:
    void initTestCase()
    {
        QTcpServer probe; // a free port on this machine
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        m_origin = u"http://127.0.0.1:%1"_s.arg(port);
        m_demo.setProgram(QStringLiteral(QVT_DEMO_BACKEND));
        m_demo.setArguments({u"--port"_s, QString::number(port)});
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The sample orders hold still while the pages are compared.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QVT_DEMO_ORDER_PERIOD_MS"_s, u"3600000"_s);
        m_demo.setProcessEnvironment(environment);
        m_demo.start();
        QVERIFY(m_demo.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(send("GET", u"/admin/mobile_api/dashboard.php"_s).status == 200 || !demoAlive(),
                                 10000);
        QVERIFY(demoAlive());
    }
    void cleanupTestCase()
    {
        m_demo.kill();
        m_demo.waitForFinished(5000);
    }

    void picturesNeverStopIt_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("map tile, day") << QByteArray("GET") << u"/styles/v1/mapbox/streets-v12/tiles/256/14/8420/5846@2x"_s
                                       << QByteArray();
        QTest::newRow("map tile, night")
            << QByteArray("GET") << u"/styles/v1/mapbox/navigation-night-v1/tiles/256/13/4210/2923@2x"_s << QByteArray();
        QTest::newRow("traceability photo") << QByteArray("GET") << u"/uploads/tracabilite/saumon.png"_s << QByteArray();
        QTest::newRow("log photo") << QByteArray("POST") << u"/admin/mobile_api/dashboard_hygiene.php"_s
                                   << QByteArray(R"({"action":"log_photo","log_id":7})");
        QTest::newRow("default product picture") << QByteArray("GET") << u"/shared_restaurants/images/product.png"_s
                                                 << QByteArray();
        QTest::newRow("employee portrait") << QByteArray("GET") << u"/demo/employee_2.png"_s << QByteArray();
    }
    void picturesNeverStopIt()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const Got got = send(verb, path, body);
        QVERIFY(demoAlive());
        QCOMPARE(got.status, 200);
        QByteArray png = got.body;
        const QJsonObject asJson = QJsonDocument::fromJson(got.body).object();
        if (asJson.contains(u"photo_base64"_s))
            png = QByteArray::fromBase64(asJson.value(u"photo_base64"_s).toString().toLatin1());
        QImage image;
        QVERIFY(image.loadFromData(png, "PNG"));
        QVERIFY(!image.isNull());
    }

    // The dashboard's figures are those of the pages.
    void figuresAgree()
    {
        const QJsonObject dashboard = json(u"/dashboard.php"_s);
        double sales = -1, losses = -1;
        for (const QJsonValue &v : dashboard.value(u"mini_cards"_s).toArray()) {
            const QJsonObject card = v.toObject();
            if (card.value(u"key"_s) == u"sales"_s)
                sales = card.value(u"value"_s).toDouble();
            if (card.value(u"key"_s) == u"losses"_s)
                losses = card.value(u"value"_s).toDouble();
        }
        // Losses: the dashboard's is the losses page's figure of the day.
        const QJsonObject perte = json(u"/perte.php"_s);
        QCOMPARE(perte.value(u"cards"_s).toArray().first().toObject().value(u"amount"_s).toDouble(), losses);
        double unpaid = 0;
        for (const QJsonValue &v : perte.value(u"orders"_s).toArray())
            unpaid += v.toObject().value(u"amount"_s).toDouble();
        QVERIFY(qAbs(dashboard.value(u"kpis"_s).toObject().value(u"unpaid_amount"_s).toDouble() - unpaid) < 0.005);

        // Payments: the paid orders' payments reach the accounting, whose
        // total is the day's sales.
        const QJsonObject compta = json(u"/comptabilite.php"_s);
        QVERIFY(compta.value(u"payments"_s).toArray().size() > 5);
        const QJsonObject orders = json(u"/orders.php?limit=200"_s);
        QCOMPARE(orders.value(u"stats"_s).toObject().value(u"sales"_s).toObject().value(u"value"_s).toDouble(), sales);
        QVERIFY(sales > 0);
        // The trend texts are text (a minus sign, not its UTF-8 bytes read as Latin-1).
        for (const QJsonValue &v : orders.value(u"stats"_s).toObject())
            QVERIFY(!v.toObject().value(u"trend_pct"_s).toString().contains(QChar(0xE2)));
        // Prepared orders of the day say when they went to the kitchen and were ready.
        int prepared = 0;
        for (const QJsonValue &v : orders.value(u"orders"_s).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(u"status_preparation"_s).toInt() != 2 || o.value(u"demo_kitchen"_s).toBool())
                continue;
            ++prepared;
            QVERIFY(o.value(u"date_preparation"_s).toString() > o.value(u"date_envoi"_s).toString());
        }
        QVERIFY(prepared > 0);
    }

    // For one period, asked as the pages ask it, every page counts the same
    // orders the same way: the sales of the dashboard, the orders list, the
    // reports and the accounting; the paid orders of the orders list and of
    // the reports; the losses of the dashboard, the losses page and the
    // reports; the unpaid orders of the dashboard and of the losses page,
    // each of them served and unpaid in the orders and absent from the
    // accounting; the sections and activity of the reports against the
    // orders; the VAT of each cash ticket against its order.
    void crossPageSumsAgree_data()
    {
        QTest::addColumn<int>("firstBack");
        QTest::addColumn<int>("lastBack");
        QTest::newRow("today") << 0 << 0;
        QTest::newRow("yesterday") << 1 << 1;
        QTest::newRow("7 days") << 6 << 0;
        QTest::newRow("30 days") << 29 << 0;
    }
    void crossPageSumsAgree()
    {
        QFETCH(int, firstBack);
        QFETCH(int, lastBack);
        const QDate first = demoTestBusinessDay().addDays(-firstBack);
        const QDate last = demoTestBusinessDay().addDays(-lastBack);
        const QString startSql = first.toString(Qt::ISODate) + u" 04:00:00"_s;
        const QString endSql = last.addDays(1).toString(Qt::ISODate) + u" 03:59:59"_s;
        const QString firstYmd = first.toString(Qt::ISODate);
        const QString lastYmd = last.toString(Qt::ISODate);
        QVTMobileApiClient client(m_origin + u"/admin/mobile_api"_s);
        client.restoreToken(u"demo-token"_s);

        // The reports: every order of the period, page by page, aggregated.
        const auto collected = await(fetchAllOrdersInRange(&client, ReportRangeSql{startSql, endSql}, {}));
        QVERIFY(collected.ok());
        const QList<Order> orders = collected.value->orders;
        const ReportAggregate reports = buildAggregate(orders);
        QVERIFY(reports.orderCount > 0);
        const auto trends = await(fetchReportTrends(&client, ReportRangeSql{startSql, endSql}));
        QVERIFY(trends.ok());
        // The orders list, the dashboard, the losses page and the accounting.
        const auto list = await(fetchOrders(client, 300, startSql, endSql));
        QVERIFY(list.ok());
        const auto dashboard = await(fetchDashboard(client, startSql, endSql));
        QVERIFY(dashboard.ok());
        const auto perte = await(fetchPerte(client, firstYmd, lastYmd));
        QVERIFY(perte.ok());
        const auto compta = await(fetchComptabilite(client, firstYmd, lastYmd));
        QVERIFY(compta.ok());
        const auto breakdowns = await(fetchReportBreakdowns(client, firstYmd, lastYmd));
        QVERIFY(breakdowns.ok());
        const auto establishments = await(client.fetchEstablishments(QVTEstablishmentsPeriod{firstYmd, lastYmd}, true));
        QVERIFY(establishments.ok());

        // Sales.
        qint64 dashboardSales = -1, dashboardLosses = -1;
        for (const QVTDashboardMiniCard &card : dashboard.value->mini_cards) {
            if (card.key == u"sales"_s)
                dashboardSales = demoTestCents(card.value);
            if (card.key == u"losses"_s)
                dashboardLosses = demoTestCents(card.value);
        }
        const qint64 reportSales = reportCents(reports.salesTotal);
        QCOMPARE(demoTestCents(list.value->stats.sales.value), reportSales);
        QCOMPARE(dashboardSales, reportSales);
        QCOMPARE(demoTestCents(compta.value->summary.sum_paid), reportSales);
        QVERIFY(trends.value->salesValue.has_value());
        QCOMPARE(demoTestCents(*trends.value->salesValue), reportSales);
        // The multi-restaurant page's figures of this establishment.
        QJsonObject metrics;
        for (const QJsonValue &e : establishments.value->value(u"establishments"_s).toArray()) {
            if (e.toObject().value(u"id"_s).toInteger() != 1)
                continue;
            for (const QJsonValue &m : e.toObject().value(u"metrics"_s).toArray())
                metrics.insert(m.toObject().value(u"key"_s).toString(), m.toObject().value(u"value"_s));
        }
        QCOMPARE(demoTestCents(metrics.value(u"revenue"_s).toDouble()), reportSales);
        QCOMPARE(metrics.value(u"orders"_s).toInteger(), reports.orderCount);
        // Paid orders.
        QCOMPARE(qint64(list.value->stats.orders.value), reports.orderCount);
        QCOMPARE(qint64(compta.value->tickets_caisse.size()), reports.orderCount);

        // Losses.
        QVERIFY(!perte.value->cards.isEmpty());
        const qint64 lost = demoTestCents(perte.value->cards.first().amount);
        QCOMPARE(dashboardLosses, lost);
        QVERIFY(trends.value->lossesValue.has_value());
        QCOMPARE(demoTestCents(*trends.value->lossesValue), lost);
        qint64 unpaid = 0;
        QSet<QString> paidReferences;
        for (const QVTComptaPaymentRow &payment : compta.value->payments)
            paidReferences.insert(payment.reference);
        for (const QVTPerteLine &line : perte.value->orders) {
            unpaid += demoTestCents(line.amount);
            // "Commande C1035 – Table 7": served or delivered, not paid, no payment.
            const QString reference = line.label.section(u' ', 1, 1);
            const auto order = std::find_if(orders.cbegin(), orders.cend(),
                                            [&](const Order &o) { return o.reference == reference; });
            QVERIFY2(order != orders.cend(), qPrintable(reference));
            QVERIFY2(QList<qint64>({1, 5, 10}).contains(order->status), qPrintable(reference));
            QCOMPARE(order->payment_status, 0);
            QVERIFY2(!paidReferences.contains(reference), qPrintable(reference));
        }
        QCOMPARE(demoTestCents(dashboard.value->kpis.unpaid_amount), unpaid);
        QCOMPARE(qsizetype(dashboard.value->kpis.unpaid_count), perte.value->orders.size());
        // The loss score is the losses' share of what the period could have
        // taken; the profitability score follows the sales against the break-even.
        const qint64 couldTake = reportSales + lost;
        QCOMPARE(dashboard.value->kpis.loss_score, couldTake > 0 ? std::llround(100.0 * double(lost) / double(couldTake)) : 0);
        const qint64 days = first.daysTo(last) + 1;
        QCOMPARE(dashboard.value->kpis.rent_score,
                 std::min<qint64>(100, std::llround(100.0 * double(reportSales) / (500.0 * 100 * double(days)))));

        // The sections sum up to the products, column by column; the activity
        // counts the paid orders; the daily losses add up to the period's.
        const QStringList buckets{u"caisse"_s, u"uber"_s, u"deliveroo"_s, u"web"_s};
        QCOMPARE(breakdowns.value->columns.size(), buckets.size());
        for (qsizetype c = 0; c < buckets.size(); ++c) {
            qint64 sections = 0;
            for (const QJsonObject &rayon : breakdowns.value->rayons)
                sections += demoTestCents(rayon.value(u"sales"_s).toArray().at(c).toObject().value(u"value"_s).toDouble());
            qint64 products = 0;
            for (const auto &[name, product] : reports.products)
                products += reportCents(product.bucketAmount(buckets.at(c)));
            QCOMPARE(sections, products);
        }
        qint64 counted = 0;
        for (qsizetype d = breakdowns.value->grid_start; d < breakdowns.value->counts.size(); ++d)
            for (qint64 n : breakdowns.value->counts.at(d))
                counted += n;
        QCOMPARE(counted, reports.orderCount);
        QVERIFY(breakdowns.value->losses.has_value());
        const QList<double> daily = *breakdowns.value->losses;
        qint64 dailyLost = 0;
        for (qsizetype d = breakdowns.value->grid_start; d < daily.size(); ++d)
            dailyLost += demoTestCents(daily.at(d));
        QCOMPARE(dailyLost, lost);

        // Each cash ticket: net and VAT make up its total, the VAT being that
        // of its order's rate on what was paid (6.00€ at 10 % is 5.45 + 0.55).
        for (const QVTComptaTicketCaisseRow &ticket : compta.value->tickets_caisse) {
            const qint64 ttc = demoTestCents(ticket.total_ttc_display);
            const qint64 tva = demoTestCents(ticket.total_tva_display);
            QCOMPARE(demoTestCents(ticket.total_ht_display) + tva, ttc);
            const auto order = std::find_if(orders.cbegin(), orders.cend(),
                                            [&](const Order &o) { return o.id == ticket.order_id; });
            QVERIFY(order != orders.cend());
            if (order->vat_lines.size() == 1 && order->payment_status == 1) {
                const double rate = order->vat_lines.first().rate;
                QCOMPARE(tva, std::llround(double(ttc) * rate / (100 + rate)));
            }
        }
    }

    // One story beyond the sums: the call board shows the orders the orders
    // list calls "en préparation" and "préparée"; cash handed over above the
    // amount gives change; the dashboard follows the settings (automatic
    // closing, idle lock) and the orders follow the preparation times; the
    // hygiene overview counts what the record lists hold for the day.
    void pagesTellOneStory()
    {
        const QDate today = demoTestBusinessDay();
        const QString startSql = today.toString(Qt::ISODate) + u" 04:00:00"_s;
        const QString endSql = today.addDays(1).toString(Qt::ISODate) + u" 03:59:59"_s;
        const QString bounds = u"start_sql="_s + QString::fromLatin1(QUrl::toPercentEncoding(startSql))
                               + u"&end_sql="_s + QString::fromLatin1(QUrl::toPercentEncoding(endSql));
        const QJsonObject orders = json(u"/orders.php?limit=300&offset=0&"_s + bounds);
        QSet<qint64> preparing, prepared;
        for (const QJsonValue &v : orders.value(u"orders"_s).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(u"status_code"_s).toInt() == 2)
                preparing.insert(o.value(u"id"_s).toInteger());
            if (o.value(u"status_code"_s).toInt() == 4)
                prepared.insert(o.value(u"id"_s).toInteger());
        }
        const QJsonObject board = QJsonDocument::fromJson(
            send("GET", u"/admin/ajax.php?f=ajax_orders_call_board.php&ecran_id=1&"_s + bounds).body).object();
        const auto ids = [&](const QString &key) {
            QSet<qint64> out;
            for (const QJsonValue &v : board.value(key).toArray())
                out.insert(v.toObject().value(u"id"_s).toInteger());
            return out;
        };
        QVERIFY(!preparing.isEmpty());
        QCOMPARE(ids(u"prepa"_s), preparing);
        QCOMPARE(ids(u"ready"_s), prepared);
        // The table plan seats orders in their own status and payment.
        QHash<qint64, QJsonObject> byId;
        for (const QJsonValue &v : orders.value(u"orders"_s).toArray())
            byId.insert(v.toObject().value(u"id"_s).toInteger(), v.toObject());
        const QJsonObject plan =
            QJsonDocument::fromJson(send("GET", u"/admin/ajax.php?f=ajax_table_plan_get.php"_s).body).object();
        int seated = 0;
        for (const QJsonValue &v : plan.value(u"tables"_s).toArray()) {
            const QJsonObject seat = v.toObject().value(u"order"_s).toObject();
            if (seat.isEmpty())
                continue;
            ++seated;
            const QJsonObject order = byId.value(seat.value(u"id"_s).toInteger());
            QCOMPARE(seat.value(u"status"_s).toInt(), order.value(u"status_code"_s).toInt());
            QCOMPARE(seat.value(u"status_paiement"_s).toInt(), order.value(u"payment_status"_s).toInt());
        }
        QVERIFY(seated > 0);
        // The delivery map shows the deliveries the delivery tab lists, in their status.
        QSet<qint64> toDeliver;
        for (const QJsonValue &v : json(u"/livraison.php"_s).value(u"orders"_s).toArray())
            toDeliver.insert(v.toObject().value(u"id"_s).toInteger());
        const QJsonObject map =
            QJsonDocument::fromJson(send("GET", u"/admin/ajax.php?f=ajax_livraison_carte_live.php"_s).body).object();
        QSet<qint64> mapped;
        for (const QJsonValue &v : map.value(u"orders"_s).toArray()) {
            const qint64 id = v.toObject().value(u"order_id"_s).toInteger();
            mapped.insert(id);
            QCOMPARE(v.toObject().value(u"status"_s).toInt(), byId.value(id).value(u"status_code"_s).toInt());
        }
        QVERIFY(!mapped.isEmpty());
        QCOMPARE(mapped, toDeliver);

        const QJsonObject compta = json(u"/comptabilite.php?start=%1&end=%2"_s.arg(today.addDays(-6).toString(Qt::ISODate),
                                                                                      today.toString(Qt::ISODate)));
        int change = 0;
        for (const QJsonValue &v : compta.value(u"payments"_s).toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value(u"mode"_s).toString() != u"esp"_s)
                QCOMPARE(p.value(u"change_due_display"_s).toString(), u"0.00€"_s);
            else if (p.value(u"change_due_display"_s).toString() != u"0.00€"_s)
                ++change;
        }
        QVERIFY(change > 0);

        const QJsonObject business = json(u"/settings.php?action=business_get"_s).value(u"business"_s).toObject();
        const QJsonObject dashboard = json(u"/dashboard.php"_s);
        const QString automatic = dashboard.value(u"caisse"_s).toObject().value(u"auto_message"_s).toString();
        QCOMPARE(!automatic.isEmpty(), business.value(u"cloture"_s).toVariant().toInt() == 1);
        QCOMPARE(dashboard.value(u"lock_value"_s).toString(), business.value(u"verouillage"_s).toString());
        QCOMPARE(orders.value(u"prep_normal_seconds"_s).toInt(),
                 business.value(u"duree_preparation_normal"_s).toVariant().toInt());
        // The average preparation shown with the delivery zones is that of the orders.
        qint64 total = 0, count = 0;
        const QString monthBack = today.addDays(-29).toString(Qt::ISODate) + u" 04:00:00"_s;
        for (int offset = 0;; offset += 300) {
            const QJsonArray page = json(u"/orders.php?limit=300&offset=%1&start_sql=%2&end_sql=%3"_s.arg(offset)
                                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(monthBack)),
                                                  QString::fromLatin1(QUrl::toPercentEncoding(endSql))))
                                        .value(u"orders"_s)
                                        .toArray();
            for (const QJsonValue &v : page) {
                const QDateTime sent = QDateTime::fromString(v.toObject().value(u"date_envoi"_s).toString(),
                                                             u"yyyy-MM-dd HH:mm:ss"_s);
                const QDateTime ready = QDateTime::fromString(v.toObject().value(u"date_preparation"_s).toString(),
                                                              u"yyyy-MM-dd HH:mm:ss"_s);
                if (sent.isValid() && ready.isValid()) {
                    total += sent.secsTo(ready);
                    ++count;
                }
            }
            if (page.size() < 300)
                break;
        }
        QVERIFY(count > 0);
        QCOMPARE(business.value(u"delivery_prep_average"_s).toInteger(), (total / count + 30) / 60);

        // Hygiene: each module's count of the day is the day's entries of its
        // list; the anomalies are the day's non-conforming entries.
        const QString day = today.toString(u"dd/MM/yyyy"_s);
        const auto todays = [&](const QString &endpoint) {
            int n = 0;
            const QJsonObject list = QJsonDocument::fromJson(send("GET", u"/admin/ajax.php?f="_s + endpoint).body).object();
            for (const QJsonValue &v : list.value(u"items"_s).toArray()) {
                const QJsonObject row = v.toObject();
                const QString at = row.value(row.contains(u"observed_at"_s) ? u"observed_at"_s : u"started_at"_s).toString();
                n += at.startsWith(day) ? 1 : 0;
            }
            return n;
        };
        const QJsonObject overview =
            dashboard.value(u"hygiene"_s).toObject().value(u"overview"_s).toObject();
        QMap<QString, int> counts;
        for (const QJsonValue &v : overview.value(u"modules"_s).toArray())
            counts.insert(v.toObject().value(u"module_key"_s).toString(), v.toObject().value(u"count_today"_s).toInt());
        QCOMPARE(counts.value(u"temperatures"_s), todays(u"ajax_hygiene_temperatures_list.php"_s));
        QCOMPARE(counts.value(u"tracabilite"_s), todays(u"ajax_tracabilite_list.php"_s));
        QCOMPARE(counts.value(u"nettoyage"_s), todays(u"ajax_hygiene_cleaning_list.php"_s));
        QCOMPARE(counts.value(u"refroidissement"_s), todays(u"ajax_hygiene_thermal_list.php&kind=refroidissement"_s));
        for (const QJsonValue &v : overview.value(u"recent_anomalies"_s).toArray())
            QVERIFY(v.toObject().value(u"observed_display"_s).toString().startsWith(u"Aujourd'hui"_s));
    }

    // The table plan and the orders agree: a seated order is at the table it
    // names ("Table 9" sits at table 9, which is then not free).
    void tablesFollowTheirOrders()
    {
        const QDate today = demoTestBusinessDay();
        const auto sql = [](const QDate &day, QLatin1String time) {
            return QString::fromLatin1(QUrl::toPercentEncoding(day.toString(Qt::ISODate) + time));
        };
        const QString bounds =
            u"start_sql="_s + sql(today, " 04:00:00"_L1) + u"&end_sql="_s + sql(today.addDays(1), " 03:59:59"_L1);
        QHash<qint64, QJsonObject> byId;
        for (const QJsonValue &v : json(u"/orders.php?limit=300&offset=0&"_s + bounds).value(u"orders"_s).toArray())
            byId.insert(v.toObject().value(u"id"_s).toInteger(), v.toObject());
        const QJsonObject plan =
            QJsonDocument::fromJson(send("GET", u"/admin/ajax.php?f=ajax_table_plan_get.php"_s).body).object();
        const QRegularExpression named(u"^Table (\\S+)$"_s);
        QSet<QString> namedSeated;
        for (const QJsonValue &v : plan.value(u"tables"_s).toArray()) {
            const QString number = v.toObject().value(u"table_number"_s).toString();
            const qint64 id = v.toObject().value(u"order"_s).toObject().value(u"id"_s).toInteger();
            if (id <= 0)
                continue;
            const QJsonObject order = byId.value(id);
            QCOMPARE(order.value(u"table_number"_s).toVariant().toString(), number);
            const QRegularExpressionMatch m = named.match(order.value(u"customer"_s).toString());
            if (m.hasMatch()) {
                QCOMPARE(m.captured(1), number);
                namedSeated.insert(number);
            }
        }
        QVERIFY(namedSeated.contains(u"9"_s));
    }

    // Staff who clocked in (and out) today have today's line in their history.
    void todaysShiftsInTheHistory()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate day = now.time() < QTime(4, 0) ? now.date().addDays(-1) : now.date();
        const QString ymd = day.toString(Qt::ISODate);
        const auto history = [&](int user) {
            return json(u"/pointage_page.php?action=history&user_key=%1&start=%2&end=%2"_s.arg(user).arg(ymd))
                .value(u"history"_s)
                .toArray();
        };
        QVERIFY(!history(4).isEmpty()); // in and out
        const QJsonObject out = history(4).first().toObject();
        QCOMPARE(out.value(u"date"_s).toString(), day.toString(u"dd/MM/yyyy"_s));
        QVERIFY(!out.value(u"end_hm"_s).toString().isEmpty());
        QVERIFY(out.value(u"duration_seconds"_s).toInt() > 0);
        QVERIFY(history(2).first().toObject().value(u"running"_s).toBool()); // still in
    }

    // The web pages the program shows are the demo's, styled, with no outside link.
    void webPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ticket appearance") << u"/admin/mobile_api/ticket_appearance_webview.php?token=demo-token&theme=dark"_s;
        QTest::newRow("integrations") << u"/admin/integrations.php?app=1"_s;
    }
    void webPages()
    {
        QFETCH(QString, path);
        const Got got = send("GET", path);
        QCOMPARE(got.status, 200);
        const QString page = QString::fromUtf8(got.body);
        QVERIFY(page.contains(u"font:"_s) || page.contains(u"font-family"_s));
        QVERIFY(!page.contains(u"example.com"_s));
        QVERIFY(!page.contains(u"Autre page"_s));
        QVERIFY(!page.contains(u"href=\"http"_s));
    }

    // The program measures the ticket appearance page after each load (the
    // "main" element, on a page marked "qvt-ticket-appearance") and takes an
    // unmarked page for a failed one, whatever height the page reports.
    void ticketAppearancePageMeasurable()
    {
        const Got got = send("GET", u"/admin/mobile_api/ticket_appearance_webview.php?token=demo-token&theme=light"_s);
        QCOMPARE(got.status, 200);
        const QString page = QString::fromUtf8(got.body);
        QVERIFY(page.contains(u"class=\"qvt-ticket-appearance\""_s));
        QVERIFY(page.contains(u"<main"_s));
    }
};

QTEST_GUILESS_MAIN(TestDemoBackend)
#include "tst_demo_backend.moc"
