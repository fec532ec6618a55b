// The address suggestions overlay: the panel sits on the window under its
// field, follows it when it moves or scrolls, hides while the field is off
// screen, reports a pick and goes when there is nothing to show or with its
// page.

#include "frame/address_suggestions.h"
#include "frame/tap_widget.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<QVTGooglePlaceSuggestion> twoSuggestions()
{
    return {{u"p1"_s, u"1 rue A, Lyon"_s, u"1 rue A"_s, u"Lyon"_s}, {u"p2"_s, u"2 rue B, Lyon"_s, u"2 rue B"_s, {}}};
}

} // namespace

class TestAddressSuggestions : public QObject
{
    Q_OBJECT

    // A window whose page scrolls a tall content with the field near its top.
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    QScrollArea *scroll = nullptr;
    QLineEdit *field = nullptr;

    QPoint expectedPos(int drop) const { return field->mapTo(window.get(), QPoint(0, drop)); }

private Q_SLOTS:
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(500, 400);
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(window.get());
        outer->addWidget(page);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(page);
        column->addWidget(scroll);
        auto *content = new QWidget;
        content->setFixedSize(460, 1600);
        field = new QLineEdit(content);
        field->setGeometry(20, 80, 300, 36);
        scroll->setWidget(content);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void followsTheField_data()
    {
        QTest::addColumn<int>("drop"); // -1: none given
        QTest::addColumn<int>("expectedDrop");
        QTest::newRow("under the field's bottom") << -1 << 36 + 6;
        QTest::newRow("a drop of the page's own") << 59 << 59;
    }
    void followsTheField()
    {
        QFETCH(int, drop);
        QFETCH(int, expectedDrop);
        AddressSuggestionsOverlay::Look look;
        if (drop >= 0)
            look.drop = drop;
        auto *overlay = new AddressSuggestionsOverlay(page, look);
        // No field yet: nothing is shown.
        overlay->sync(true, false, {}, twoSuggestions());
        QVERIFY(!overlay->panel());
        overlay->setField(field);
        overlay->followScroll(scroll);

        overlay->sync(true, false, {}, twoSuggestions());
        AddressSuggestionsPanel *panel = overlay->panel();
        QVERIFY(panel);
        QCOMPARE(panel->parentWidget(), window.get());
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->rows().size(), 2);
        QCOMPARE(panel->width(), field->width());
        QCOMPARE(panel->pos(), expectedPos(expectedDrop));

        // Scrolled: placed again at once.
        scroll->verticalScrollBar()->setValue(30);
        QCOMPARE(panel->pos(), expectedPos(expectedDrop));
        // Scrolled away: hidden; back: shown again.
        scroll->verticalScrollBar()->setValue(900);
        QVERIFY(!panel->isVisible());
        scroll->verticalScrollBar()->setValue(0);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->pos(), expectedPos(expectedDrop));

        // The field moves and widens: the panel follows after the event.
        field->setGeometry(40, 120, 360, 36);
        QTRY_COMPARE(panel->pos(), expectedPos(expectedDrop));
        QCOMPARE(panel->width(), 360);

        // The same panel shows the next content; nothing wanted: it goes.
        overlay->sync(true, true, {}, {});
        QCOMPARE(overlay->panel(), panel);
        QCOMPARE(panel->message(), u"Recherche..."_s);
        overlay->sync(false, false, {}, {});
        QVERIFY(!overlay->panel());
        QTRY_VERIFY(!window->findChild<AddressSuggestionsPanel *>());
    }

    void pickAndTeardown()
    {
        AddressSuggestionsOverlay::Look look;
        look.objectName = u"formSuggestions"_s;
        look.heightLimit = 80;
        auto *overlay = new AddressSuggestionsOverlay(page, look);
        overlay->setField(field);
        QSignalSpy picked(overlay, &AddressSuggestionsOverlay::picked);
        overlay->sync(true, false, {}, twoSuggestions());
        QPointer<AddressSuggestionsPanel> panel = overlay->panel();
        QCOMPARE(panel->objectName(), u"formSuggestions"_s);
        QCOMPARE(panel->height(), 80);
        static_cast<TapWidget *>(panel->rows().at(1))->tap();
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().value<QVTGooglePlaceSuggestion>(), twoSuggestions().at(1));

        // The page goes: its panel leaves the window with it.
        delete page;
        page = nullptr;
        QVERIFY(!panel || !panel->isVisible());
        QTRY_VERIFY(!panel);
    }
};

QTEST_MAIN(TestAddressSuggestions)
#include "tst_address_suggestions.moc"
