// The shared support elements: the grid's columns and rows, the tone rules
// and the select.

#include "assistance_test_support.h"
#include "backoffice/assistance_elements.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps a plain widget of fixed height in a card, so each grid test sets the height a card asks
// for; span defaults to one column.
AssistanceCard *elementsCard(int height, int span = 1)
{
    auto *content = new QWidget;
    content->setFixedHeight(height);
    return new AssistanceCard(content, span);
}

} // namespace

class TestAssistanceElements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Route transitions take no time in every test, so the select's dialog opens and closes
    // without a wait.
    void init() { DialogRoute::transitionMs = 0; }

    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Rows sit on each side of the two thresholds, 620 and 1060, where the count steps from
        // one to two and from two to three columns.
        QTest::newRow("619") << 619 << 1;
        QTest::newRow("620") << 620 << 2;
        QTest::newRow("1059") << 1059 << 2;
        QTest::newRow("1060") << 1060 << 3;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(qvtAssistanceGridColumns(width), columns);
    }

    // At 1100 five single-span cards fill one row of three and two slots of the next; the third
    // slot of that row gets a filler.
    void fiveCardsInThreeColumns()
    {
        const QList<int> heights{40, 90, 60, 30, 50};
        const AssistanceGridPlacement p = qvtAssistanceGridPlace(
            1100, {1, 1, 1, 1, 1}, [&heights](int i, int) { return heights.at(i); });
        QCOMPARE(p.columns, 3);
        QVERIFY(!p.flow);
        QCOMPARE(p.cards.size(), 5);
        QCOMPARE(p.fillers.size(), 1);
        // Two 14-pixel gaps come off the width before it is split: (1100 - 28) / 3 gives 357.
        const int w = (1100 - 2 * 14) / 3;
        for (const QRect &r : p.cards)
            QCOMPARE(r.width(), w);
        // Rows share their tallest card's height and stand 14 apart.
        QCOMPARE(p.cards.at(0).height(), 90);
        // The third card asked for 60 but takes its row's 90.
        QCOMPARE(p.cards.at(2).height(), 90);
        // The second row starts below the first row's 90 plus the gap, at 104.
        QCOMPARE(p.cards.at(3).top(), 90 + 14);
        QCOMPARE(p.cards.at(3).height(), 50);
        QCOMPARE(p.cards.at(3).left(), p.cards.at(0).left());
        QCOMPARE(p.cards.at(4).left(), p.cards.at(1).left());
        QCOMPARE(p.fillers.at(0).left(), p.cards.at(2).left());
        QCOMPARE(p.fillers.at(0).width(), w);
        // Total height: 90 + 14 + 50 = 154.
        QCOMPARE(p.height, 90 + 14 + 50);
    }

    // Any span other than one switches to the flow, which has no fillers and wraps a card that
    // does not fit in what is left of the row.
    void aWideCardSwitchesToTheFlow()
    {
        const AssistanceGridPlacement p =
            qvtAssistanceGridPlace(1100, {1, 2, 1, 0}, [](int, int) { return 40; });
        QVERIFY(p.flow);
        QVERIFY(p.fillers.isEmpty());
        const qreal column = (1100 - 2 * 14) / 3.0;
        // A two-column card covers two columns and the gap between them: 2 × 357.33 + 14 truncates
        // to 728.
        QCOMPARE(p.cards.at(1).width(), int(2 * column + 14));
        QCOMPARE(p.cards.at(1).top(), 0);
        QCOMPARE(p.cards.at(2).top(), 40 + 14); // wrapped
        QCOMPARE(p.cards.at(3).width(), int(column)); // span 0 counts as 1
        // One column: every card takes the whole width.
        const AssistanceGridPlacement one = qvtAssistanceGridPlace(500, {1, 3}, [](int, int) { return 20; });
        QVERIFY(one.flow);
        // A span of 3 in one column is held to the full 500; the second card starts at 20 + 14 =
        // 34.
        QCOMPARE(one.cards.at(1).width(), 500);
        QCOMPARE(one.cards.at(1).top(), 34);
    }

    void gridWidgetPlacesItsCards()
    {
        QList<AssistanceCard *> cards;
        for (int h : {40, 90, 60, 30, 50})
            cards.append(elementsCard(h));
        AssistanceResponsiveGrid grid(cards);
        grid.resize(1100, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Placement happens after the grid is shown, hence the wait; one filler means the
        // three-column grid was used.
        QTRY_COMPARE(grid.placement().fillers.size(), 1);
        QCOMPARE(cards.at(0)->height(), cards.at(1)->height());
        QCOMPARE(cards.at(3)->y(), cards.at(0)->height() + 14);
        // heightForWidth gives the placement's height, so a layout asking the grid reserves what
        // it draws.
        QCOMPARE(grid.heightForWidth(1100), grid.placement().height);
        grid.resize(600, 400);
        // At 600, under 620, there is one column, so each card takes the full width.
        QTRY_COMPARE(grid.placement().columns, 1);
        QCOMPARE(cards.at(4)->width(), 600);
    }

    // Statuses: closed is success, either waiting state is warning, anything else danger.
    // Priorities: urgent and high are danger, low success, anything else warning.
    void tones_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("tone");
        QTest::newRow("status closed") << u"status"_s << u"closed"_s << int(QVTNoticeTone::success);
        QTest::newRow("status waiting client") << u"status"_s << u"waiting_client"_s << int(QVTNoticeTone::warning);
        QTest::newRow("status waiting support") << u"status"_s << u"waiting_support"_s << int(QVTNoticeTone::warning);
        QTest::newRow("status open") << u"status"_s << u"open"_s << int(QVTNoticeTone::danger);
        QTest::newRow("status unlisted") << u"status"_s << u"archived"_s << int(QVTNoticeTone::danger);
        QTest::newRow("priority urgent") << u"priority"_s << u"urgent"_s << int(QVTNoticeTone::danger);
        QTest::newRow("priority high") << u"priority"_s << u"high"_s << int(QVTNoticeTone::danger);
        QTest::newRow("priority low") << u"priority"_s << u"low"_s << int(QVTNoticeTone::success);
        QTest::newRow("priority normal") << u"priority"_s << u"normal"_s << int(QVTNoticeTone::warning);
        QTest::newRow("priority unlisted") << u"priority"_s << u"critique"_s << int(QVTNoticeTone::warning);
    }
    void tones()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(int, tone);
        const QVTNoticeTone got =
            kind == u"status"_s ? qvtAssistanceStatusTone(key) : qvtAssistancePriorityTone(key);
        QCOMPARE(int(got), tone);
        const AssistanceBadge *badge = AssistanceBadge::toned(u"X"_s, got);
        QCOMPARE(badge->color(), qvtAssistanceToneColor(got));
        // The badge's colour is the tone colour and its background that colour at 0.12 alpha.
        QCOMPARE(badge->background(), qvtAlpha(qvtAssistanceToneColor(got), 0.12));
        delete badge;
    }

    void selectGivesTheChoiceAndNothingWhenDismissed()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList chosen;
        const QVTSupportLabels options{{u"open"_s, u"Ouvert"_s}, {u"closed"_s, u"Fermé"_s}};
        auto run = assistStart(
            qvtOpenAssistanceSelect(&window, options, u"open"_s, [&chosen](const QString &v) { chosen << v; }));
        // The select opens as the current route, with one qvtPickerRow per option.
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        QCOMPARE(route->findChildren<QWidget *>(u"qvtPickerRow"_s).size(), 2);
        // A click at (3, 3) of the route, away from the rows, dismisses it: the task ends and the
        // callback is never called.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(run->done);
        QVERIFY(chosen.isEmpty());

        auto second = assistStart(
            qvtOpenAssistanceSelect(&window, options, u"open"_s, [&chosen](const QString &v) { chosen << v; }));
        route = DialogRoute::current();
        QVERIFY(route);
        QWidget *closed = nullptr;
        // Rows are told apart by accessible name, which carries the label, not the key.
        for (QWidget *row : route->findChildren<QWidget *>(u"qvtPickerRow"_s)) {
            if (row->accessibleName().contains(u"Fermé"_s))
                closed = row;
        }
        QVERIFY(closed);
        QTest::mouseClick(closed, Qt::LeftButton);
        QTRY_VERIFY(second->done);
        // The callback receives the option's key, not its label.
        QCOMPARE(chosen, QStringList{u"closed"_s});
    }
};

QTEST_MAIN(TestAssistanceElements)
#include "tst_assistance_elements.moc"
