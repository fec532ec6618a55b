// The Options page on screen: its panels, and rows reordered by a long
// press over a loopback backend (one reorder per drop, none across tables).

#include "catalogue/inventory_options_tab.h"
#include "catalogue/inventory_palette.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/long_press_drag.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {

QString pageOptionRow(int id, int group)
{
    return u"<tr data-option-id=\"%1\" data-group-id=\"%2\"><td>Option %1</td><td>1,00 €</td><td></td><td>disponible</td></tr>"_s
        .arg(id)
        .arg(group);
}

} // namespace

class TestOptionsPage : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;

    int reorders(const QString &endpoint) const
    {
        return int(qvtAjaxRequests(*m_server, endpoint).size());
    }

    QString lastOrder(const QString &endpoint) const
    {
        const QList<FakeRequest> sent = qvtAjaxRequests(*m_server, endpoint);
        return sent.isEmpty() ? QString() : sent.last().formValue(u"order_json"_s);
    }

    // Long press on a handle, move over a row, release there.
    static void dragOnto(InventoryOptionsTab &page, QWidget *handle, QWidget *row)
    {
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTRY_VERIFY(page.drag()->dragging());
        const QPoint over = handle->mapFromGlobal(row->mapToGlobal(row->rect().center()));
        QTest::mouseMove(handle, over);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, over);
    }

private Q_SLOTS:
    void init()
    {
        DialogRoute::transitionMs = 0;
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_server->onAjax("GET", u"ajax_option_groups_values.php"_s,
                         FakeReply::json(qvtQuotedJson("{'groups':[{'id':5,'nom':'Sauces','nom_interne':'S1'},"
                                                       "{'id':6,'nom':'Cuissons','type':2,'obligatoire':1}]}")));
        m_server->onAjax("GET", u"ajax_options_list.php"_s, [](const FakeRequest &req) {
            QString html;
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

    void showsBothPanels()
    {
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(page.findChild<QWidget *>(u"inventory-group-6"_s));
        QVERIFY(page.findChild<QWidget *>(u"inventory-option-4"_s));
        bool typed = false;
        for (QLabel *l : page.findChildren<QLabel *>())
            typed = typed || l->text() == u"Choix multiples avec quantités · Obligatoire"_s;
        QVERIFY(typed);
        // Both "ajouter" read as live buttons in the page's tones, not in the
        // white dialogs' navy.
        for (const QString name : {u"inventory-add-group"_s, u"inventory-add-option"_s}) {
            auto *add = page.findChild<QVTCardActionButton *>(name);
            QVERIFY(add);
            QCOMPARE(add->props().style.foreground, inventoryTextPrimary(inventoryDarkAt(&page)));
            QCOMPARE(add->props().style.border, inventoryCardBorder(inventoryDarkAt(&page)));
        }
    }

    void reorderByLongPress()
    {
        InventoryOptionsTab page(m_client);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        page.drag()->pressMs = 40;

        dragOnto(page, page.findChild<QWidget *>(u"option-drag-1"_s), page.findChild<QWidget *>(u"inventory-option-3"_s));
        QTRY_COMPARE(reorders(u"ajax_option_reorder.php"_s), 1);
        QCOMPARE(lastOrder(u"ajax_option_reorder.php"_s), u"[2,3,1,4]"_s);
        QTRY_VERIFY(!page.state()->savingOrder);

        // An option let go over a group row: refused, nothing sent.
        QSignalSpy ended(page.drag(), &QVTLongPressDragController::ended);
        dragOnto(page, page.findChild<QWidget *>(u"option-drag-4"_s), page.findChild<QWidget *>(u"inventory-group-5"_s));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(reorders(u"ajax_option_reorder.php"_s), 1);
        QCOMPARE(reorders(u"ajax_option_group_reorder.php"_s), 0);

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
        page.drag()->pressMs = 10000;
        QWidget *handle = page.findChild<QWidget *>(u"option-drag-1"_s);
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
        QVERIFY(!page.drag()->dragging());
        QCOMPARE(reorders(u"ajax_option_reorder.php"_s), 0);
    }
};

QTEST_MAIN(TestOptionsPage)
#include "tst_options_page.moc"
