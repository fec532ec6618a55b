// The order-to-table dialog on a loopback backend: the zone and table it
// opens on, a tap seating the order (the backend's number, refusals), a
// failed manual refresh, and closing without a result.

#include "callscreens/order_table_plan_assign_dialog.h"
#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_drawing.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds one table record for the plan reply. pos_x spreads tables by id modulo 4 (id 12 gives 30,
// id 5 gives 130, id 6 gives 230). An orderId above 0 attaches an order object, which seats that
// order at the table.
QJsonObject orderAssignTable(qint64 id, qint64 zone, const QString &number, qint64 orderId = 0)
{
    QJsonObject t{{u"id"_s, id}, {u"zone_id"_s, zone}, {u"table_number"_s, number}, {u"pos_x"_s, 30 + 100 * (id % 4)},
                  {u"pos_y"_s, 30}};
    if (orderId > 0)
        t.insert(u"order"_s, QJsonObject{{u"id"_s, orderId}, {u"status_preparation"_s, 1}});
    return t;
}

// Wraps the tables in a successful plan with two zones, ids 1 and 3; zone 3 comes second, which is
// why buttons()[1] stands for it below.
QJsonObject orderAssignPlan(const QJsonArray &tables)
{
    return QJsonObject{{u"ok"_s, true},
                       {u"tables"_s, tables},
                       {u"zones"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Salle"_s}},
                                               QJsonObject{{u"id"_s, 3}, {u"name"_s, u"Terrasse"_s}}}}};
}

} // namespace

class TestOrderTableAssign : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    QList<FakeReply> m_plans; // in turn; the last one stays
    // Reply to every assign POST; a test replaces it before opening the dialog so the first tap
    // already gets it.
    FakeReply m_assign;
    // Parent of the dialog; dialog() finds it among this window's children, so only one dialog may
    // be open at a time.
    QWidget *m_window = nullptr;

    // Scans every request to the shared ajax endpoint and adds 1 for each whose f parameter names
    // the assign script.
    int assigns() const
    {
        int n = 0;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s))
            n += r.queryValue(u"f"_s) == u"ajax_order_assign_table.php";
        return n;
    }

    OrderTablePlanAssignDialog *dialog() const { return m_window->findChild<OrderTablePlanAssignDialog *>(); }

    // Matches on the trimmed number, so shown("") finds table 6, whose number is two spaces; a
    // default table comes back when no tile matches.
    QVTTablePlanTable shown(const QString &number) const
    {
        for (QVTTablePlanPreviewTable *tile : dialog()->tiles()) {
            if (tile->table().tableNumber.trimmed() == number)
                return tile->table();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Zero transitions and fades let dialogs open and close without waiting for animations.
        DialogRoute::transitionMs = 0;
        TablePlanDrawing::fadeMs = 0;
    }

    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_server->on("GET", FakeBackend::api(u"/ticket_x_print_view.php"_s), FakeReply::json(QJsonObject{}));
        // The order event stream always answers 503.
        m_server->on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::text("indisponible", 503));
        // Order 55 sits at table 12 in zone 3. Zone 1 holds only the free table 1. Zone 3 also
        // holds table 5 and table 6, whose number is blank.
        m_plans = {FakeReply::json(orderAssignPlan({orderAssignTable(1, 1, u"1"_s), orderAssignTable(12, 3, u"12"_s, 55),
                                                    orderAssignTable(5, 3, u"5"_s), orderAssignTable(6, 3, u"  "_s)}))};
        m_assign = FakeReply::json(qvtQuotedJson("{'ok':true}"));
        m_server->onAjax("GET", u"ajax_table_plan_get.php"_s, [this](const FakeRequest &) {
            // Pops queued plans while more than one is left, then repeats the last; appending a
            // reply therefore affects only the load after the first.
            return m_plans.size() > 1 ? m_plans.takeFirst() : m_plans.first();
        });
        m_server->onAjax("POST", u"ajax_order_assign_table.php"_s, [this](const FakeRequest &) { return m_assign; });
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
        m_client->realtimeSecond = 10ms;
        m_client->eventStreamMargin = 300ms;
        m_client->connectLimit = 2s;
        m_window = new QWidget;
        m_window->resize(1280, 800);
        m_window->show();
    }

    // The window goes first, taking the dialog that uses the client, then the client, then the
    // backend it talks to.
    void cleanup()
    {
        delete m_window;
        delete m_client;
        delete m_server;
    }

    // Order 55 is at table 12, so the dialog opens on zone 3 with only that tile selected. Zone 3
    // has three tables (12, 5, 6), hence three tiles.
    void opensOnTheOrdersTable()
    {
        auto result = settle(qvtOpenOrderTablePlanAssignDialog(m_window, m_client, 55, u"#42"_s));
        QTRY_VERIFY(dialog());
        OrderTablePlanAssignDialog *d = dialog();
        QCOMPARE(d->subtitle(), u"Choisissez une table pour la commande #42"_s);
        QTRY_VERIFY(!d->state()->firstLoad);
        QCOMPARE(d->state()->selectedZoneId, std::optional<qint64>(3));
        QCOMPARE(d->state()->currentTableNumber, u"12"_s);
        QCOMPARE(d->tiles().size(), 3);
        for (QVTTablePlanPreviewTable *tile : d->tiles())
            QCOMPARE(tile->isSelected(), tile->table().tableNumber == u"12");
        QVERIFY(d->zoneButtons()->isVisible());
        QVERIFY(d->zoneButtons()->buttons()[1]->isChecked());

        // Another zone chosen stays chosen through a reload that still has it.
        QTest::mouseClick(d->zoneButtons()->buttons()[0], Qt::LeftButton);
        QCOMPARE(d->state()->selectedZoneId, std::optional<qint64>(1));
        // The reloaded plan still contains zone 1, so the user's choice survives instead of
        // returning to the order's zone.
        QVERIFY(await(d->state()->refresh(true)).ok());
        QCOMPARE(d->state()->selectedZoneId, std::optional<qint64>(1));

        d->closeButton()->tap();
        // The result holds an optional table number; closing gives none and posts no assignment.
        const auto closed = QCoro::waitFor(std::move(result));
        QVERIFY(closed.ok());
        QVERIFY(!*closed.value);
        QCOMPARE(assigns(), 0);
    }

    // Order 99 is at no table, so the dialog falls back to zone 1, the first zone, with no current
    // number and no tile selected.
    void orderAtNoTable()
    {
        auto result = settle(qvtOpenOrderTablePlanAssignDialog(m_window, m_client, 99, u"#1"_s));
        QTRY_VERIFY(dialog() && !dialog()->state()->firstLoad);
        QCOMPARE(dialog()->state()->selectedZoneId, std::optional<qint64>(1));
        QCOMPARE(dialog()->state()->currentTableNumber, QString());
        QVERIFY(!dialog()->tiles().first()->isSelected());
        qvtPopDialog(dialog());
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    // A number in the reply wins once trimmed (" T5 " gives "T5"); without one the tapped table's
    // number "5" is the result.
    void seating_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("number");
        QTest::newRow("the backend's number") << QByteArray(R"({"ok":true,"table_number":" T5 "})") << u"T5"_s;
        QTest::newRow("no number: the tapped one") << QByteArray(R"({"ok":true})") << u"5"_s;
    }

    void seating()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, number);
        m_assign = FakeReply::text(reply, 200, "application/json");
        auto result = settle(qvtOpenOrderTablePlanAssignDialog(m_window, m_client, 55, u"#42"_s));
        QTRY_VERIFY(dialog() && !dialog()->state()->firstLoad);
        // Table 6 has a blank number, so tapping it starts no assignment.
        dialog()->tapTable(shown(u""_s)); // a blank number: nothing
        QCOMPARE(dialog()->state()->assigning, false);
        dialog()->tapTable(shown(u"5"_s));
        const auto seated = QCoro::waitFor(std::move(result));
        QVERIFY(seated.ok());
        QCOMPARE(seated.value->value_or(QString()), number);
        QCOMPARE(assigns(), 1);
        const FakeRequest post = m_server->requestsTo(u"/admin/ajax.php"_s).last();
        // The POST carries the tapped number, even when the reply names another one.
        QCOMPARE(post.body, QByteArray("order_id=55&table_number=5"));
    }

    void refusedSeating()
    {
        m_assign = FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Table occupée.'}"));
        auto result = settle(qvtOpenOrderTablePlanAssignDialog(m_window, m_client, 55, u"#42"_s));
        QTRY_VERIFY(dialog() && !dialog()->state()->firstLoad);
        OrderTablePlanAssignDialog *d = dialog();
        d->tapTable(shown(u"5"_s));
        // Assigning is set at once by the tap, before the reply arrives.
        QVERIFY(d->state()->assigning);
        QTRY_VERIFY(!d->state()->assigning);
        // The refusal's message goes to both the state and the banner, and the dialog stays open
        // for another choice.
        QCOMPARE(d->state()->assignMessage, u"Table occupée."_s);
        QVERIFY(d->banner()->isVisible());
        QCOMPARE(d->banner()->text(), u"Table occupée."_s);
        QCOMPARE(d->state()->currentTableNumber, u"5"_s); // until the next load
        QVERIFY(dialog()); // still open
        qvtPopDialog(d);
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    void failedManualRefresh()
    {
        // The first load takes the good plan; the appended 500 reply answers only the manual
        // refresh.
        m_plans.append(FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Plan indisponible.'}"), 500));
        auto result = settle(qvtOpenOrderTablePlanAssignDialog(m_window, m_client, 55, u"#42"_s));
        QTRY_VERIFY(dialog() && !dialog()->state()->firstLoad);
        OrderTablePlanAssignDialog *d = dialog();
        QVERIFY(!d->tiles().isEmpty());
        d->refreshButton()->tap();
        // The error comes from the reply's message, not from its status code.
        QTRY_COMPARE(d->state()->error, u"Plan indisponible."_s);
        QVERIFY(d->message()->isVisible());
        QCOMPARE(d->message()->text(), u"Plan indisponible."_s);
        qvtPopDialog(d);
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    // Compact: on the bottom centre, 34 free above, full width up to 980;
    // wide: centred within 12 / 18 of the edges, at most 1180 wide.
    void dialogGeometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("box");
        // Wide, 1440 by 900: width capped at 1180, so x = (1440 - 1180) / 2 = 130; vertically 63 +
        // 774 + 63 = 900.
        QTest::newRow("wide") << QSize(1440, 900) << QRect(130, 63, 1180, 774);
        // 1024 wide leaves 1000 after 12 on each side; vertically 49 + 602 + 49 = 700.
        QTest::newRow("wide, narrow") << QSize(1024, 700) << QRect(12, 49, 1000, 602);
        QTest::newRow("compact") << QSize(420, 800) << QRect(0, 128, 420, 672);
        // Width is capped at 980 and centred, x = (1100 - 980) / 2 = 60; 34 free above leaves 166
        // down to the bottom.
        QTest::newRow("compact, short") << QSize(1100, 200) << QRect(60, 34, 980, 166);
    }

    void dialogGeometry()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, box);
        QCOMPARE(qvtOrderTablePlanAssignDialogGeometry(window), box);
    }

    // The real dialog on a 420 by 800 window takes the same rectangle as the compact row of the
    // geometry function.
    void compactSitsOnTheBottom()
    {
        m_window->resize(420, 800);
        auto result = settle(qvtOpenOrderTablePlanAssignDialog(m_window, m_client, 77, u"#77"_s));
        QTRY_VERIFY(dialog());
        QTRY_COMPARE(dialog()->geometry(), QRect(0, 128, 420, 672));
        qvtPopDialog(dialog());
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    void boardLayout()
    {
        QVTTablePlanTable t;
        t.zoneId = 2;
        t.posX = 900;
        t.posY = 400;
        const OrderTablePlanAssignLayout l = orderTablePlanAssignLayout({t}, 2, 600);
        // The board reaches the furthest table plus 80 + 32 across and 100 + 42 down.
        QCOMPARE(l.size, QSizeF(900 + 80 + 32, 400 + 100 + 42));
        // Zone 1 has no table here, so the size falls back to the given width 600 and a height of
        // 320.
        QCOMPARE(orderTablePlanAssignLayout({t}, 1, 600).size, QSizeF(600, 320));
    }
};

QTEST_MAIN(TestOrderTableAssign)
#include "tst_order_table_assign.moc"
