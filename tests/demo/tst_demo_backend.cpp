// The demo backend of tools/run, as a program: its drawn pictures never stop
// it (it has no GUI application, so no font), and its records tell one story
// (what the dashboard counts is what the pages list).

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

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
};

QTEST_GUILESS_MAIN(TestDemoBackend)
#include "tst_demo_backend.moc"
