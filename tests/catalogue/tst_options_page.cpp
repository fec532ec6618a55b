// The Options page on screen: the spinner of the first load, its panels and
// their tables (header rows, sideways scrolling when narrow, side by side or
// stacked with the window's width), a group row's "show options", and rows
// reordered by a long press over a loopback backend (one reorder per drop,
// none across tables; the dragged row's place faded).

#include "catalogue/inventory_options_tab.h"
#include "catalogue/inventory_palette.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/long_press_drag.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one table row of the fake options-list reply; %1 fills both data-option-id and the label,
// so pageOptionRow(3, 5) gives data-option-id="3", data-group-id="5" and the text "Option 3",
// followed by a price, an empty cell and a stock cell.
QString pageOptionRow(int id, int group)
{
    return u"<tr data-option-id=\"%1\" data-group-id=\"%2\"><td>Option %1</td><td>1,00 €</td><td></td><td>disponible</td></tr>"_s
        .arg(id)
        .arg(group);
}

} // namespace

// Each test builds its own InventoryOptionsTab against the FakeBackend and client that init
// creates and cleanup deletes, so no request history or route carries over between tests.
class TestOptionsPage : public QObject
{
    Q_OBJECT

private:
    // Records every request it receives; reorders and lastOrder read that history, which grows for
    // the whole test.
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;

    // Counts all AJAX requests sent to the endpoint since init; tests compare it after each drop
    // to show that exactly one request, or none, went out.
    int reorders(const QString &endpoint) const
    {
        return int(qvtAjaxRequests(*m_server, endpoint).size());
    }

    // Returns the order_json form field of the latest request to the endpoint, or an empty string
    // when none was sent, so a missing request fails the comparison instead of calling last() on
    // an empty list.
    QString lastOrder(const QString &endpoint) const
    {
        const QList<FakeRequest> sent = qvtAjaxRequests(*m_server, endpoint);
        return sent.isEmpty() ? QString() : sent.last().formValue(u"order_json"_s);
    }

    // Long press on a handle, move over a row, release there.
    static void dragOnto(InventoryOptionsTab &page, QWidget *handle, QWidget *row)
    {
        // The press turns into a drag only after the controller's pressMs, so QTRY_VERIFY polls
        // until dragging() is true before the pointer moves.
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTRY_VERIFY(page.drag()->dragging());
        // The move and the release are both sent to the handle, so the target row's centre is
        // mapped through global coordinates into the handle's own coordinates.
        const QPoint over = handle->mapFromGlobal(row->mapToGlobal(row->rect().center()));
        QTest::mouseMove(handle, over);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, over);
    }

private Q_SLOTS:
    void init()
    {
        // A static setting, reset in every test so that dialog transitions finish at once.
        DialogRoute::transitionMs = 0;
        m_server = new FakeBackend(this);
        // The server must be listening before baseUrl() is read for the client.
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        // Two groups: 5 is listed first and has no type, while 6 has type 2 and is obligatoire;
        // the options list and both reorder endpoints are routed below.
        m_server->onAjax("GET", u"ajax_option_groups_values.php"_s,
                         FakeReply::json(qvtQuotedJson("{'groups':[{'id':5,'nom':'Sauces','nom_interne':'S1'},"
                                                       "{'id':6,'nom':'Cuissons','type':2,'obligatoire':1}]}")));
        // Echoes the requested group_id into every row, so the rows always belong to the group
        // that was asked for, whichever group that is.
        m_server->onAjax("GET", u"ajax_options_list.php"_s, [](const FakeRequest &req) {
            QString html;
            // Options 1 to 4 in this order; moving 1 onto 3 later gives the order [2,3,1,4].
            for (int i = 1; i <= 4; ++i)
                html += pageOptionRow(i, req.queryValue(u"group_id"_s).toInt());
            return FakeReply::json(QJsonObject{{u"html"_s, html}});
        });
        m_server->onAjax("POST", u"ajax_option_reorder.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        m_server->onAjax("POST", u"ajax_option_group_reorder.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
    }

    void cleanup()
    {
        delete m_client;
        delete m_server;
    }

    // Group-table column minimums sum to 130+90+150+115 = 485. Below that width every column stays
    // at its minimum. At 585 the extra 100 splits +40/+25/+35/+0, so the last column never grows.
    // At 488 the 3 extra pixels give +2/+0/+1, which puts the rounding remainder on the first
    // column.
    void tableColumns_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("narrower than the minimums") << 300 << QList<int>{130, 90, 150, 115};
        QTest::newRow("exactly the minimums") << 485 << QList<int>{130, 90, 150, 115};
        QTest::newRow("wider: the extra shared") << 585 << QList<int>{170, 115, 185, 115};
        QTest::newRow("rounding goes to the first") << 488 << QList<int>{132, 90, 151, 115};
    }

    void tableColumns()
    {
        QFETCH(int, available);
        QFETCH(QList<int>, widths);
        QCOMPARE(inventoryTableColumns(available, inventoryGroupColumnMinimums, inventoryGroupColumnWeights), widths);
    }

    // The first load shows the spinner over both panels, then the tables.
    void showsBothPanels()
    {
        // Registered over the groups route from init, with a 150 ms delay, so the spinner can
        // still be seen right after show().
        m_server->onAjax("GET", u"ajax_option_groups_values.php"_s, [](const FakeRequest &) {
            FakeReply reply = FakeReply::json(qvtQuotedJson("{'groups':[{'id':5,'nom':'Sauces','nom_interne':'S1'},"
                                                            "{'id':6,'nom':'Cuissons','type':2,'obligatoire':1}]}"));
            reply.delayMs = 150;
            return reply;
        });
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        // The reply has not arrived yet: the spinner shows and the groups panel has not been
        // built.
        QVERIFY(page.showsSpinner());
        QVERIFY(!page.findChild<QWidget *>(u"inventory-groups-panel"_s));
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(!page.showsSpinner());
        QVERIFY(page.findChild<QWidget *>(u"inventory-group-6"_s));
        QVERIFY(page.findChild<QWidget *>(u"inventory-option-4"_s));
        QStringList texts;
        for (QLabel *l : page.findChildren<QLabel *>())
            texts << l->text();
        // Group 6 (type 2, obligatoire 1) is described by this one combined label.
        QVERIFY(texts.contains(u"Choix multiples avec quantités · Obligatoire"_s));
        for (const QString &column : {u"Groupe"_s, u"Nom interne"_s, u"Type"_s, u"Option"_s, u"Prix"_s, u"Stock"_s})
            QVERIFY2(texts.contains(column), qPrintable(column));
        // One "Actions" header for each of the two tables.
        QCOMPARE(texts.count(u"Actions"_s), 2);
        // Each group row has its three buttons, delete last.
        QWidget *row = page.findChild<QWidget *>(u"inventory-group-5"_s);
        QList<QPushButton *> buttons;
        for (QPushButton *b : row->findChildren<QPushButton *>()) {
            // The 33×30 size picks out the row's action buttons from every other push button
            // inside the row.
            if (b->size() == QSize(33, 30))
                buttons << b;
        }
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons.last()->accessibleName(), u"Supprimer"_s);
        // Both "ajouter" read as live buttons in the page's tones, not in the
        // white dialogs' navy.
        for (const QString name : {u"inventory-add-group"_s, u"inventory-add-option"_s}) {
            auto *add = page.findChild<QVTCardActionButton *>(name);
            QVERIFY(add);
            // The expected colours come from the palette for the page's current dark or light
            // mode, not from fixed values.
            QCOMPARE(add->props().style.foreground, inventoryTextPrimary(inventoryDarkAt(&page)));
            QCOMPARE(add->props().style.border, inventoryCardBorder(inventoryDarkAt(&page)));
        }
    }

    // "Voir les options" of a group row selects that group and loads its options.
    void showOptionsSelectsTheGroup()
    {
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        // Group 5 is selected because it is first in the groups reply.
        QCOMPARE(page.state()->selectedGroupId, 5);
        auto *show = page.findChild<QPushButton *>(u"inventory-group-show-6"_s);
        QVERIFY(show);
        QTest::mouseClick(show, Qt::LeftButton);
        QTRY_COMPARE(page.state()->selectedGroupId, 6);
        QTRY_VERIFY(!page.state()->loading);
        // The latest options-list read must carry group_id 6, not only the one made by the first
        // load.
        const QList<FakeRequest> reads = qvtAjaxRequests(*m_server, u"ajax_options_list.php"_s);
        QCOMPARE(reads.last().queryValue(u"group_id"_s), u"6"_s);
        auto *name = page.findChild<QPushButton *>(u"inventory-group-name-6"_s);
        // The selected group's name is drawn in DemiBold.
        QCOMPARE(name->font().weight(), QFont::DemiBold);
    }

    // Narrow: the panels stack and the tables keep their columns, scrolling
    // sideways; widening the window puts them side by side again.
    void narrowWindowStacksAndScrolls()
    {
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        auto *groups = page.findChild<QWidget *>(u"inventory-groups-panel"_s);
        auto *options = page.findChild<QWidget *>(u"inventory-options-panel"_s);
        // At 1000 px the panels sit on one row, with options to the right of groups.
        QVERIFY(page.sideBySide());
        QTRY_VERIFY(options->y() == groups->y() && options->x() > groups->x());

        // 480 px is narrower than the 485 px table minimum, so the panels stack and the table must
        // scroll sideways.
        page.resize(480, 700);
        QTRY_VERIFY(!page.sideBySide());
        QTRY_VERIFY(options->y() > groups->y());
        auto *table = page.findChild<QScrollArea *>(u"inventory-groups-table"_s);
        QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
        // The table keeps the sum of its column minimums instead of squeezing its columns.
        QCOMPARE(table->widget()->width(), 485);
        // The whole table shows in height, its scroll bar under it.
        QVERIFY(table->viewport()->height() >= table->widget()->height());

        // At 1400 px the panels are side by side again and the sideways range drops back to 0.
        page.resize(1400, 700);
        QTRY_VERIFY(options->y() == groups->y() && options->x() > groups->x());
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
    }

    void reorderByLongPress()
    {
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        // Waits until the window is on screen so that the mouse events reach widgets that are
        // mapped.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        // Shortens the long-press delay so the drag starts within the test's waits.
        page.drag()->pressMs = 40;

        // While dragged, the row left in place is at 55 % and its handle dimmed.
        QWidget *handle = page.findChild<QWidget *>(u"option-drag-1"_s);
        QWidget *row = page.findChild<QWidget *>(u"inventory-option-1"_s);
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTRY_VERIFY(page.drag()->dragging());
        // While the drag runs, the row left in place carries an opacity effect.
        auto *faded = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        QVERIFY(faded);
        QCOMPARE(faded->opacity(), 0.55);
        QVERIFY(handle->property("dimmed").toBool());
        // Escape cancels the drag, and the effect and the dimmed property are cleared at once,
        // with no waiting.
        QTest::keyClick(handle, Qt::Key_Escape);
        QVERIFY(!page.drag()->dragging());
        QVERIFY(!row->graphicsEffect());
        QVERIFY(!handle->property("dimmed").toBool());
        // The button is still held after the cancel, so it is released before a fresh drag starts.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());

        // The handles are looked up again, and option 1 dropped on option 3 turns [1,2,3,4] into
        // [2,3,1,4].
        dragOnto(page, page.findChild<QWidget *>(u"option-drag-1"_s), page.findChild<QWidget *>(u"inventory-option-3"_s));
        QTRY_COMPARE(reorders(u"ajax_option_reorder.php"_s), 1);
        QCOMPARE(lastOrder(u"ajax_option_reorder.php"_s), u"[2,3,1,4]"_s);
        // Waits for the save of the order to finish before the next drag.
        QTRY_VERIFY(!page.state()->savingOrder);

        // An option let go over a group row: refused, nothing sent.
        QSignalSpy ended(page.drag(), &QVTLongPressDragController::ended);
        // Option 4 dropped on a group row: the drag ends once, and neither reorder endpoint gets a
        // request.
        dragOnto(page, page.findChild<QWidget *>(u"option-drag-4"_s), page.findChild<QWidget *>(u"inventory-group-5"_s));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(reorders(u"ajax_option_reorder.php"_s), 1);
        QCOMPARE(reorders(u"ajax_option_group_reorder.php"_s), 0);

        // Group 6 dropped on group 5 sends the group order [6,5].
        dragOnto(page, page.findChild<QWidget *>(u"group-drag-6"_s), page.findChild<QWidget *>(u"inventory-group-5"_s));
        QTRY_COMPARE(reorders(u"ajax_option_group_reorder.php"_s), 1);
        QCOMPARE(lastOrder(u"ajax_option_group_reorder.php"_s), u"[6,5]"_s);
    }

    void shortPressStartsNothing()
    {
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        // A delay far longer than the press, so the release arrives before any drag can start.
        page.drag()->pressMs = 10000;
        QWidget *handle = page.findChild<QWidget *>(u"option-drag-1"_s);
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
        QVERIFY(!page.drag()->dragging());
        // No drag means no order is sent.
        QCOMPARE(reorders(u"ajax_option_reorder.php"_s), 0);
    }
};

// Runs every private slot in turn, with init before each and cleanup after each.
QTEST_MAIN(TestOptionsPage)
#include "tst_options_page.moc"
