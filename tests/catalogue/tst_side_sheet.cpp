// The catalogue side sheet and its kit: the sheet's box, the scrim, the
// delete confirmation's answers, the copy action and the photo tile.

#include "catalogue/inventory_sheet.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

class TestSideSheet : public QObject
{
    Q_OBJECT

private:
    QWidget *m_window = nullptr;

private Q_SLOTS:
    void init()
    {
        DialogRoute::transitionMs = 0;
        m_window = new QWidget;
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup() { delete m_window; }

    void geometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<bool>("fullWidth");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QRect>("box");
        QTest::newRow("narrow desktop") << QSize(500, 700) << false << QSize(300, 200) << true << false
                                        << QRect(0, 0, 500, 700);
        QTest::newRow("wide desktop") << QSize(1200, 800) << false << QSize(300, 200) << true << false
                                      << QRect(640, 0, 560, 800);
        QTest::newRow("phone fitted, 1000 high") << QSize(400, 1000) << true << QSize(300, 5000) << true << true
                                                 << QRect(0, 180, 400, 820);
        QTest::newRow("phone fitted, 800 high") << QSize(400, 800) << true << QSize(300, 5000) << true << true
                                                << QRect(0, 64, 400, 736);
        QTest::newRow("phone, whole height") << QSize(400, 800) << true << QSize(300, 5000) << true << false
                                             << QRect(0, 0, 400, 800);
        QTest::newRow("phone, content width") << QSize(400, 800) << true << QSize(300, 200) << false << false
                                              << QRect(50, 600, 300, 200);
    }

    void geometry()
    {
        QFETCH(QSize, window);
        QFETCH(bool, phone);
        QFETCH(QSize, content);
        QFETCH(bool, fullWidth);
        QFETCH(bool, fit);
        QTEST(inventorySideSheetGeometry(window, phone, content, fullWidth, fit), "box");
    }

    void sheetAtTheRightEdgeAndScrimGivesNothing()
    {
        auto shown = showInventorySideModal([](DialogRoute *) { return new QWidget; }, m_window);
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        DialogRoute *route = DialogRoute::current();
        QCOMPARE(route->content()->geometry(), QRect(640, 0, 560, 800));
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(20, 400));
        const auto result = await(std::move(shown));
        QVERIFY(result.ok());
        QVERIFY(!result.value->has_value());
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Supprimer") << "Supprimer" << true;
        QTest::newRow("Annuler") << "Annuler" << false;
        QTest::newRow("header close") << "inventory-modal-close" << false;
    }

    void confirmation()
    {
        QFETCH(QString, button);
        auto asked = confirmInventoryDelete(m_window, u"L’option \"Sel\" sera supprimée."_s, u"Supprimer cette option ?"_s);
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        QPushButton *target = nullptr;
        for (QPushButton *b : DialogRoute::current()->findChildren<QPushButton *>()) {
            if (b->text() == button || b->objectName() == button)
                target = b;
        }
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        const auto result = await(std::move(asked));
        QVERIFY(result.ok());
        QTEST(*result.value, "answer");
    }

    void copyTrimsAndIgnoresBlanks()
    {
        QApplication::clipboard()->setText(u"avant"_s);
        QVERIFY(await(copyInventoryValue(m_window, u"   "_s)).ok());
        QCOMPARE(QApplication::clipboard()->text(), u"avant"_s);
        QVERIFY(await(copyInventoryValue(m_window, u"  3f2a-uuid "_s)).ok());
        QCOMPARE(QApplication::clipboard()->text(), u"3f2a-uuid"_s);
    }

    void photoTile()
    {
        int taps = 0;
        InventoryPhotoPicker empty(96, nullptr, [&taps] { ++taps; });
        QCOMPARE(empty.accessibleName(), u"Choisir une photo"_s);
        QVERIFY(qobject_cast<InventoryPhotoPlaceholder *>(empty.content()));
        QCOMPARE(empty.size(), QSize(96, 96));
        empty.tap();
        QCOMPARE(taps, 1);
        auto *preview = new QWidget;
        InventoryPhotoPicker withPhoto(80, preview, {});
        QCOMPARE(withPhoto.content(), preview);
    }
};

QTEST_MAIN(TestSideSheet)
#include "tst_side_sheet.moc"
