// The table plan's records read from backend JSON, and its five exchanges with
// the back office's gateway against a loopback backend: what goes out, what
// comes back, and the refusals made before anything is sent.

#include "callscreens/mobile_api_client_table_plan.h"
#include "callscreens/table_plan_records.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

// Checks how table plan records are read from backend JSON and how the five gateway calls behave
// against a FakeBackend on loopback. Each test gets a fresh backend and a client holding the token
// tok and entreprise 7, so every request can be checked for those values. The data-driven pairs
// pass single-quoted JSON through qvtQuotedJson into the fromApiJson readers and compare the
// fields that come out. The exchange tests register one reply per endpoint, await the call, then
// inspect the requests the backend recorded, or confirm that a refused call recorded none.
class TestTablePlanRecords : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;

    // Keeps the query keys in the order they were sent, so comparing the result checks the
    // parameter order as well as the names.
    static QStringList keys(const QList<QPair<QString, QString>> &items)
    {
        QStringList out;
        for (const auto &item : items)
            out << item.first;
        return out;
    }

    // Every gateway call goes to this one path and is told apart by its f query value, so tests
    // take the recorded requests from here and then inspect f.
    QList<FakeRequest> ajaxRequests() const { return m_server->requestsTo(u"/admin/ajax.php"_s); }

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        // Answers GETs to this API path with an empty object in every test, so any such request
        // made by the client gets a reply.
        m_server->on("GET", FakeBackend::api(u"/ticket_x_print_view.php"_s), FakeReply::json(QJsonObject{}));
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        // The token and entreprise set here come back as the Bearer header and the entreprise=7
        // query value checked in liveRead and posts.
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    void snapshot_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QString>("zones");
        QTest::addColumn<qint64>("revision");
        // With no usable zones the result still holds one zone, id 0 named Salle principale, and
        // revision 0.
        QTest::newRow("empty object") << u"{}"_s << 0 << u"0:Salle principale"_s << qint64(0);
        QTest::newRow("empty zones") << u"{'zones':[],'tables':[{'id':1}]}"_s << 1 << u"0:Salle principale"_s
                                     << qint64(0);
        // Zone entries that are not objects are skipped, which leaves the default zone; a revision
        // given as the text '4' is read as 4.
        QTest::newRow("zones without object") << u"{'zones':[1,'x',null],'revision':'4'}"_s << 0
                                              << u"0:Salle principale"_s << qint64(4);
        QTest::newRow("one zone of id 3") << u"{'zones':[{'id':3,'name':'Terrasse'}],'revision':9}"_s << 0
                                          << u"3:Terrasse"_s << qint64(9);
        // tables given as an object rather than a list yields no tables.
        QTest::newRow("tables not a list") << u"{'tables':{'id':1}}"_s << 0 << u"0:Salle principale"_s << qint64(0);
        // Only the two object entries become tables; the number and the null are dropped.
        QTest::newRow("mixed tables") << u"{'tables':[{'id':1},2,null,{'id':3}]}"_s << 2 << u"0:Salle principale"_s
                                      << qint64(0);
    }

    void snapshot()
    {
        QFETCH(QString, json);
        QFETCH(int, tables);
        QFETCH(QString, zones);
        QFETCH(qint64, revision);
        const QVTTablePlanResult result = QVTTablePlanResult::fromApiJson(qvtQuotedJson(json.toUtf8().constData()));
        QCOMPARE(result.tables.size(), tables);
        QStringList names;
        for (const QVTTablePlanZone &zone : result.zones)
            names << QString::number(zone.id) + u':' + zone.name;
        QCOMPARE(names.join(u','), zones);
        QCOMPARE(result.revision, revision);
    }

    void table_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("covers");
        QTest::addColumn<QSize>("size");      // widthPx × heightPx
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSizeF>("rendered");
        // With nothing given a table seats 2, is 80 by 100 pixels and is unrotated.
        QTest::newRow("defaults") << u"{}"_s << 2 << QSize(80, 100) << 0 << QSizeF(80, 100);
        // covers as the text '6' is read as 6 and the height grows to 130; 4 covers give 115 and
        // 10 give 163.
        QTest::newRow("covers as text 6") << u"{'covers':'6'}"_s << 6 << QSize(80, 130) << 0 << QSizeF(80, 130);
        // A count of 3 is not kept: the table falls back to 2 covers and the 100-pixel height.
        QTest::newRow("covers 3") << u"{'covers':3}"_s << 2 << QSize(80, 100) << 0 << QSizeF(80, 100);
        QTest::newRow("covers 10") << u"{'covers':10}"_s << 10 << QSize(80, 163) << 0 << QSizeF(80, 163);
        QTest::newRow("width 120, covers 4") << u"{'covers':4,'width_px':120}"_s << 4 << QSize(120, 115) << 0
                                             << QSizeF(120, 115);
        // Rotation is brought into 0 to 359, so -90 becomes 270, 720 becomes 0 and 450 becomes 90;
        // at 90 or 270 the rendered size swaps width and height, so 80 by 130 renders as 130 by
        // 80.
        QTest::newRow("rotation -90") << u"{'rotation_deg':-90,'covers':6}"_s << 6 << QSize(80, 130) << 270
                                      << QSizeF(130, 80);
        QTest::newRow("rotation 720") << u"{'rotation_deg':720}"_s << 2 << QSize(80, 100) << 0 << QSizeF(80, 100);
        QTest::newRow("rotation 450") << u"{'rotation_deg':450}"_s << 2 << QSize(80, 100) << 90 << QSizeF(100, 80);
        // A rotation that is not a quarter turn keeps the unrotated box as the rendered size.
        QTest::newRow("rotation 45 keeps the box") << u"{'rotation_deg':45,'covers':6}"_s << 6 << QSize(80, 130) << 45
                                                   << QSizeF(80, 130);
        // Width and height are stored as given, 0 and -5, but the rendered size is held at no less
        // than 1 by 1.
        QTest::newRow("width 0") << u"{'width_px':0,'height_px':-5}"_s << 2 << QSize(0, -5) << 0 << QSizeF(1, 1);
    }

    void table()
    {
        QFETCH(QString, json);
        QFETCH(int, covers);
        QFETCH(QSize, size);
        QFETCH(int, rotation);
        QFETCH(QSizeF, rendered);
        const QVTTablePlanTable t = QVTTablePlanTable::fromApiJson(qvtQuotedJson(json.toUtf8().constData()));
        QCOMPARE(t.covers, covers);
        QCOMPARE(QSize(t.widthPx, t.heightPx), size);
        QCOMPARE(t.rotationDeg, rotation);
        QCOMPARE(t.renderedSize(), rendered);
    }

    void tableFields()
    {
        // Several values arrive as text: the reader turns '5' into 5, '10.5' into 10.5 and '1'
        // into 1, and trims ' 12 ' to 12.
        const QVTTablePlanTable t = QVTTablePlanTable::fromApiJson(qvtQuotedJson(
            "{'id':'5','zone_id':2,'table_number':' 12 ','pos_x':'10.5','pos_y':20,'order_index':3,"
            "'status':{'label':'','tone':' Success '},'order':{'id':9,'reference':'R9','status_preparation':2,"
            "'status_paiement':'1','badge_label':'4','badge_has_covers':true}}"));
        QCOMPARE(t.id, qint64(5));
        QCOMPARE(t.zoneId, qint64(2));
        QCOMPARE(t.tableNumber, u"12"_s);
        QCOMPARE(t.posX, 10.5);
        QCOMPARE(t.posY, 20.0);
        QCOMPARE(t.orderIndex, qint64(3));
        // An empty status label is replaced by disponible, and the tone is trimmed and lowercased.
        QCOMPARE(t.status.label, u"disponible"_s);
        QCOMPARE(t.status.tone, u"success"_s);
        QVERIFY(t.hasOrder());
        QCOMPARE(t.order->status_paiement, qint64(1));
        QVERIFY(t.order->badge_has_covers);

        // copyWith changes only the named fields: posX becomes 40 while id and posY stay, and
        // clearOrder drops the order.
        const QVTTablePlanTable copy = t.copyWith({.posX = 40.0, .clearOrder = true});
        QCOMPARE(copy.id, t.id);
        QCOMPARE(copy.posX, 40.0);
        QCOMPARE(copy.posY, 20.0);
        QVERIFY(!copy.order);
        // Without clearOrder the order is carried over even when other fields change.
        QVERIFY(t.copyWith({.covers = 8}).order);
        // An order given as something other than an object leaves the table with no order.
        QVERIFY(!QVTTablePlanTable::fromApiJson(qvtQuotedJson("{'order':'x'}")).order);
        QCOMPARE((QVTTablePlanZone{3, u"Terrasse"_s}.toApiJson()), qvtQuotedJson("{'id':3,'name':'Terrasse'}"));
    }

    void waitingRule_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tone");
        // An order with a nonzero id and nothing showing progress relabels the table en attente
        // with the danger tone, whatever the backend sent.
        QTest::newRow("untaken order waits")
            << u"{'status':{'label':'Occupée','tone':'warning'},'order':{'id':4}}"_s << u"en attente"_s << u"danger"_s;
        QTest::newRow("in preparation stands")
            << u"{'status':{'label':'en préparation','tone':'warning'},'order':{'id':4,'status_preparation':1}}"_s
            << u"en préparation"_s << u"warning"_s;
        QTest::newRow("label prete stands") << u"{'status':{'label':'Prête','tone':'warning'},'order':{'id':4}}"_s
                                            << u"Prête"_s << u"warning"_s;
        // An order status of 10 keeps the label, and the missing tone comes out as second.
        QTest::newRow("served order stands") << u"{'status':{'label':'x'},'order':{'id':4,'status':10}}"_s << u"x"_s
                                             << u"second"_s;
        // Order id 0 counts as no order, so the label stays and the tone defaults to second.
        QTest::newRow("order id 0 never waits") << u"{'status':{'label':'Occupée'},'order':{'id':0}}"_s
                                                << u"Occupée"_s << u"second"_s;
        QTest::newRow("Livrée stands") << u"{'status':{'label':'LIVRÉE'},'order':{'id':2}}"_s << u"LIVRÉE"_s
                                       << u"second"_s;
    }

    void waitingRule()
    {
        QFETCH(QString, json);
        QFETCH(QString, label);
        QFETCH(QString, tone);
        const QVTTablePlanTable t = QVTTablePlanTable::fromApiJson(qvtQuotedJson(json.toUtf8().constData()));
        QCOMPARE(t.status.label, label);
        QCOMPARE(t.status.tone, tone);
    }

    void labelOnPlan_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        // A badge label takes precedence and is returned untrimmed.
        QTest::newRow("badge label as is") << u" 4 "_s << u"#12"_s << u"R"_s << u" 4 "_s;
        // Without a badge, a display reference starting with table and a space, in any case,
        // becomes # plus the trimmed reference: tAbLe 7 with reference ' R-7 ' gives #R-7.
        QTest::newRow("display naming the table") << QString() << u"tAbLe 7"_s << u" R-7 "_s << u"#R-7"_s;
        QTest::newRow("display trimmed") << QString() << u"  # 42 "_s << u"R"_s << u"# 42"_s;
        // TABLEAU has no space after TABLE, so it is kept as the display text.
        QTest::newRow("TABLE without space is a reference") << QString() << u"TABLEAU"_s << QString() << u"TABLEAU"_s;
        // A blank display with no badge and no reference gives a null string.
        QTest::newRow("all empty") << QString() << u"  "_s << QString() << QString();
    }

    void labelOnPlan()
    {
        QFETCH(QString, badge);
        QFETCH(QString, display);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        QVTTablePlanOrder order;
        order.badge_label = badge;
        order.display_reference = display;
        order.reference = reference;
        QCOMPARE(order.labelOnPlan(), expected);
    }

    void liveRead()
    {
        m_server->onAjax("GET", u"ajax_table_plan_get.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':true,'revision':3,'tables':[{'id':1,'zone_id':2}],"
                                                       "'zones':[{'id':2,'name':'Salle'}]}")));
        // Taken before the call so the _ts value can be checked as a millisecond timestamp no
        // earlier than this.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto r = await(fetchTablePlanLive(*m_client));
        QVERIFY(r.ok());
        QCOMPARE(r.value->revision, qint64(3));
        QCOMPARE(r.value->tables.size(), 1);
        const QList<FakeRequest> sent = ajaxRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(keys(sent[0].query), (QStringList{u"f"_s, u"with_zones"_s, u"_ts"_s, u"entreprise"_s}));
        QCOMPARE(sent[0].queryValue(u"f"_s), u"ajax_table_plan_get.php"_s);
        QCOMPARE(sent[0].queryValue(u"with_zones"_s), u"1"_s);
        QVERIFY(sent[0].queryValue(u"_ts"_s).toLongLong() >= before);
        QCOMPARE(sent[0].queryValue(u"entreprise"_s), u"7"_s);
        QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer tok"));
    }

    void posts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        // Marking ready uses the mark_served endpoint and adds target=ready to the form body.
        QTest::newRow("ready") << 0 << u"ajax_table_plan_mark_served.php"_s << QByteArray("order_id=42&target=ready");
        QTest::newRow("served") << 1 << u"ajax_table_plan_mark_served.php"_s << QByteArray("order_id=42");
        QTest::newRow("available") << 2 << u"ajax_table_plan_mark_available.php"_s << QByteArray("order_id=42");
        QTest::newRow("open order") << 3 << u"ajax_table_plan_open_order.php"_s << QByteArray("table_id=42");
        // The table number is trimmed before sending, so '  T 12 ' goes out as T 12, form-encoded
        // with + for the space.
        QTest::newRow("assign") << 4 << u"ajax_order_assign_table.php"_s
                                << QByteArray("order_id=42&table_number=T+12");
    }

    void posts()
    {
        QFETCH(int, kind);
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        // Every endpoint gets the same reply; only open order reads its order_id, sent as the text
        // '77', which must come back as 77.
        m_server->onAjax("POST", endpoint, FakeReply::json(qvtQuotedJson("{'ok':true,'order_id':'77'}")));
        bool ok = false;
        switch (kind) {
        case 0: ok = await(markTablePlanOrderReady(*m_client, 42)).ok(); break;
        case 1: ok = await(markTablePlanOrderServed(*m_client, 42)).ok(); break;
        case 2: ok = await(markTablePlanOrderAvailable(*m_client, 42)).ok(); break;
        case 3: {
            const auto r = await(openTablePlanOrder(*m_client, 42));
            ok = r.ok() && *r.value == 77;
            break;
        }
        default: ok = await(assignOrderToTable(*m_client, 42, u"  T 12 "_s)).ok(); break;
        }
        QVERIFY(ok);
        const QList<FakeRequest> sent = ajaxRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].queryValue(u"f"_s), endpoint);
        QCOMPARE(sent[0].queryValue(u"entreprise"_s), u"7"_s);
        QCOMPARE(sent[0].body, body);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("served with order 0") << 1 << u"Commande invalide."_s;
        QTest::newRow("ready with order -1") << 0 << u"Commande invalide."_s;
        QTest::newRow("available with order 0") << 2 << u"Commande invalide."_s;
        QTest::newRow("assign a blank number") << 4 << u"Paramètres invalides."_s;
        // Kind 5 is handled by the default branch, assigning order 0.
        QTest::newRow("assign order 0") << 5 << u"Paramètres invalides."_s;
    }

    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        std::optional<QVTApiException> error;
        switch (kind) {
        case 0: error = await(markTablePlanOrderReady(*m_client, -1)).error; break;
        case 1: error = await(markTablePlanOrderServed(*m_client, 0)).error; break;
        case 2: error = await(markTablePlanOrderAvailable(*m_client, 0)).error; break;
        case 4: error = await(assignOrderToTable(*m_client, 3, u"   "_s)).error; break;
        default: error = await(assignOrderToTable(*m_client, 0, u"12"_s)).error; break;
        }
        QVERIFY(error);
        QCOMPARE(error->message, message);
        // No status code and an empty status show the error was raised by the client before
        // sending, not taken from a reply.
        QVERIFY(!error->statusCode);
        QCOMPARE(error->status, QString());
        QVERIFY(m_server->requests().isEmpty());
    }

    void openWithoutOrder_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // A successful reply without order_id, or with order_id '0', still fails with Commande
        // introuvable.
        QTest::newRow("no order_id") << QByteArray(R"({"ok":true})") << u"Commande introuvable."_s;
        QTest::newRow("order_id 0") << QByteArray(R"({"ok":true,"order_id":"0"})") << u"Commande introuvable."_s;
        // When ok is false the backend's own message is passed on.
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"message":"Table inconnue."})") << u"Table inconnue."_s;
    }

    void openWithoutOrder()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        m_server->onAjax("POST", u"ajax_table_plan_open_order.php"_s,
                         FakeReply::text(reply, 200, "application/json"));
        const auto r = await(openTablePlanOrder(*m_client, 5));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, message);
    }
};

QTEST_MAIN(TestTablePlanRecords)
#include "tst_table_plan_records.moc"
