// The reports page: its states, rules, cards, tables, option picker and the
// breakdowns view (section tables, activity grid, losses chart), drawn
// offscreen at the two layouts.

#include "frame/white_site_dialog.h"
#include "reports/report_breakdowns_view.h"
#include "reports/report_table_kit.h"
#include "reports/reports_tab.h"
#include "reports_fixture.h"
#include "test_support.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// A page on a state that is never started: its figures are stored by hand.
struct ReportsPageHarness
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ReportsTab *page = nullptr;
    ReportsTabState *state = nullptr;

    // The page is resized along with the window because the window has no layout, so resizing the
    // window alone would leave the page at its own size. Height is always 800; only the width
    // varies between tests.
    explicit ReportsPageHarness(int width = 1280)
    {
        ReportsTabInputs in;
        // An empty label makes the header fall back to the figures' date range, which is what
        // loadedPage expects to see.
        in.periodLabel = QString();
        // This state is never started, so nothing is fetched. Each test pushes figures, failures
        // or breakdowns into it by hand through its store methods.
        state = new ReportsTabState(in);
        // The window is the page's parent, so the page is deleted along with the harness. The
        // state is handed to the page and given no parent here.
        page = new ReportsTab(in, state, window.get());
        window->resize(width, 800);
        page->resize(width, 800);
        window->show();
    }

    // This helper searches one named container for its descendants of type T, optionally filtered
    // by object name. A missing container gives an empty list, so a count check fails with 0
    // instead of dereferencing null.
    template<typename T>
    QList<T *> in(const QString &containerName, const QString &name = {}) const
    {
        auto *container = page->findChild<QWidget *>(containerName);
        return container ? container->findChildren<T *>(name) : QList<T *>{};
    }
};

// This collects the text of every QLabel below root, at any depth. Tests use it to find column
// headers and empty-state messages without knowing the widget tree.
QStringList reportsPageTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// The names the cells of an activity column are announced by, in order.
QStringList reportsActivityCellNames(QWidget *column)
{
    QStringList names;
    // A column's cells have no widgets of their own. They appear only as accessible children whose
    // object() is null, which is why widget children are skipped below.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(column);
    for (int i = 0; a && i < a->childCount(); ++i) {
        QAccessibleInterface *child = a->child(i);
        if (child && !child->object()) {
            names << child->text(QAccessible::Name);
            // Each cell must report its own position back through indexOfChild. A mismatch appends
            // a marker so that the list comparison in the test fails.
            if (a->indexOfChild(child) != i)
                names << u"(misplaced)"_s;
        }
    }
    return names;
}

// This reads the "badgeColor" property of the first descendant named reportBadge. A missing
// container or badge gives an invalid QColor, which matches none of the kit colours.
QColor reportsPageBadgeColor(const QWidget *container)
{
    const auto *badge = container ? container->findChild<QWidget *>(u"reportBadge"_s) : nullptr;
    return badge ? badge->property("badgeColor").value<QColor>() : QColor();
}

} // namespace

// QtTest runs these private slots in the order they are declared. Each name_data slot supplies the
// rows for the slot of the same name, and each row is fetched with QFETCH.
class TestReportsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Pictures of the web host are never fetched from outside.
        qputenv("QVT_WEB_ORIGIN", "http://127.0.0.1:9");
        // With no transition time, the picker dialog in optionPicker is current as soon as the
        // selector is clicked.
        DialogRoute::transitionMs = 0;
    }

    // Before any figures are stored, the page shows a spinner and has no header. storeFailure must
    // swap the spinner for the error text, a retry control, and no indicators.
    void spinnerThenError()
    {
        ReportsPageHarness h;
        QVERIFY(h.page->findChild<ReportSpinner *>());
        QVERIFY(!h.page->findChild<QWidget *>(u"reportsHeader"_s));
        h.state->storeFailure(u"Serveur indisponible"_s);
        // The page updates after storeFailure returns, so the check polls. Both a deleted spinner
        // and a hidden one count as gone.
        QTRY_VERIFY(!h.page->findChild<ReportSpinner *>() || !h.page->findChild<ReportSpinner *>()->isVisible());
        auto *error = h.page->findChild<QLabel *>(u"reportsError"_s);
        QVERIFY(error);
        QCOMPARE(error->text(), u"Serveur indisponible"_s);
        QVERIFY(h.page->findChild<QWidget *>(u"reportsRetry"_s));
        QVERIFY(!h.page->findChild<QWidget *>(u"reportsIndicators"_s));
    }

    // The label is trimmed before use. A blank label falls back to the range, written as
    // dd/MM/yyyy → dd/MM/yyyy. If the start cannot be read, "Aujourd’hui" is shown instead. The
    // 04:00 start and 03:59:59 end still show the calendar dates 15 and 16.
    void headerLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank, unreadable") << u"  "_s << u"x"_s << u""_s << u"Aujourd’hui"_s;
        QTest::newRow("range") << u""_s << u"2025-03-15 04:00:00"_s << u"2025-03-16 03:59:59"_s
                               << u"15/03/2025 → 16/03/2025"_s;
        QTest::newRow("label") << u" 7 derniers jours "_s << u"2025-03-15 04:00:00"_s << u"2025-03-16 03:59:59"_s
                               << u"7 derniers jours"_s;
    }

    void headerLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, shown);
        QCOMPARE(ReportsTab::headerLabel(label, {start, end}), shown);
    }

    // Minutes never roll over into hours: 3725 s is 62 min 5 s, shown as 62m05s. A negative
    // duration is shown as 0m00s, while its delta keeps the sign: −75 s gives -1m15s. A delta of
    // zero or more always carries a plus sign.
    void formatDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delta");
        QTest::newRow("zero") << qint64(0) << u"0m00s"_s << u"+0m00s"_s;
        QTest::newRow("59") << qint64(59) << u"0m59s"_s << u"+0m59s"_s;
        QTest::newRow("60") << qint64(60) << u"1m00s"_s << u"+1m00s"_s;
        QTest::newRow("65") << qint64(65) << u"1m05s"_s << u"+1m05s"_s;
        QTest::newRow("3725") << qint64(3725) << u"62m05s"_s << u"+62m05s"_s;
        QTest::newRow("minus 75") << qint64(-75) << u"0m00s"_s << u"-1m15s"_s;
    }

    void formatDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QFETCH(QString, delta);
        QCOMPARE(ReportsTab::formatDuration(seconds), text);
        QCOMPARE(ReportsTab::prepDeltaText(seconds), delta);
    }

    // The text is an arrow plus the percentage. A 0 % change or an unknown direction such as
    // "vide" gives an empty string, so no badge is drawn.
    void trendText_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<QString>("text");
        QTest::newRow("up 12") << u"up"_s << qint64(12) << u"↑12%"_s;
        QTest::newRow("up 0") << u"up"_s << qint64(0) << QString();
        QTest::newRow("vide") << u"vide"_s << qint64(30) << QString();
        QTest::newRow("down 7") << u"down"_s << qint64(7) << u"↓7%"_s;
    }

    void trendText()
    {
        QFETCH(QString, direction);
        QFETCH(qint64, percent);
        QFETCH(QString, text);
        QCOMPARE(ReportsTab::trendText({direction, percent}), text);
    }

    void loadedPage()
    {
        ReportsPageHarness h;
        // The existing comment further down counts 41 products. The other two arguments are passed
        // through to the fixture as they are.
        ReportsData data = qvtSampleReportsData(41, 3, 0);
        // Rising losses, falling sales.
        data.trends.hasLossesTrend = true;
        data.trends.lossesTrend = {u"up"_s, 20};
        data.trends.hasSalesTrend = true;
        data.trends.salesTrend = {u"down"_s, 5};
        // On site: 300 s now, 375 s before: a change of −75 s.
        const auto prepOf = [](QList<Order> &orders, int seconds) {
            for (Order &o : orders) {
                if (o.mode == u"sp"_s)
                    o.date_preparation = u"2025-03-15 12:%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0'))
                                             .arg(seconds % 60, 2, 10, QChar(u'0'));
            }
        };
        prepOf(data.currentOrders, 300);
        prepOf(data.previousOrders, 375);
        // The page rebuilds after the store, not during it, so the header is awaited with QTRY
        // rather than checked at once.
        h.state->storeFigures(data);
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportsHeader"_s));
        // The harness label is empty, so the range from the sample figures is shown.
        QCOMPARE(h.page->findChild<QLabel *>(u"reportsPeriodLabel"_s)->text(), u"15/03/2025 → 16/03/2025"_s);
        QCOMPARE(reportsPageBadgeColor(h.page->findChild<QWidget *>(u"reportsIndicator_losses"_s)), KitColor::green);
        QCOMPARE(reportsPageBadgeColor(h.page->findChild<QWidget *>(u"reportsIndicator_sales"_s)), KitColor::red);
        // 41 products: 40 listed in each table.
        for (const QString &table : {u"reportsProducts_amounts"_s, u"reportsProducts_quantities"_s,
                                     u"reportsProducts_percentages"_s})
            QCOMPARE(h.in<QWidget>(table, u"reportProductRow"_s).size(), 40);
        // A platform row without share has no badge; the others show theirs.
        const QList<QWidget *> platformRows = h.in<QWidget>(u"reportsPlatforms"_s, u"reportRow"_s);
        // Each platform row carries its share as a "secondary" property ending in %. A share of
        // exactly "0%" must leave the inline badge empty.
        QCOMPARE(platformRows.size(), 3);
        for (QWidget *row : platformRows) {
            const QString share = row->property("secondary").toString();
            QVERIFY(share.endsWith(u'%'));
            if (share == u"0%"_s)
                QVERIFY(row->property("inlineBadge").toString().isEmpty());
        }
        // The preparation change badges are amber; on site −1m15s.
        const QList<QWidget *> prepRows = h.in<QWidget>(u"reportsPreparation"_s, u"reportRow"_s);
        // The three preparation rows each carry an amber custom badge. The on-site change of 300 −
        // 375 = −75 s must appear among them, formatted by prepDeltaText.
        QCOMPARE(prepRows.size(), 3);
        QStringList deltas;
        for (QWidget *row : prepRows) {
            QCOMPARE(row->property("customBadgeColor").value<QColor>(), KitColor::amber);
            deltas << row->property("customBadge").toString();
        }
        QVERIFY(deltas.contains(u"-1m15s"_s));
    }

    void shellChangesKeepThePage()
    {
        ReportsPageHarness h;
        h.state->storeFigures(qvtSampleReportsData(3, 1, 0));
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportsHeader"_s));
        // QPointer becomes null when the header is deleted. That lets the test tell "kept" apart
        // from "rebuilt" without touching a dangling widget.
        QPointer<QWidget> header = h.page->findChild<QWidget *>(u"reportsHeader"_s);
        // New orders only: nothing reloads, nothing is rebuilt.
        ReportsTabInputs same = h.state->inputs();
        // Only the orders change here. setInputs must neither set the state refreshing nor rebuild
        // the header.
        same.orders = {Order{}};
        h.page->setInputs(same);
        QCoreApplication::processEvents();
        QVERIFY(header);
        QVERIFY(!h.state->refreshing());
        // A new label is shown.
        ReportsTabInputs relabelled = h.state->inputs();
        // A changed period label does force a rebuild. The old header is deleted and the new one
        // shows the label as given.
        relabelled.periodLabel = u"Cette semaine"_s;
        h.page->setInputs(relabelled);
        QTRY_VERIFY(!header);
        QCOMPARE(h.page->findChild<QLabel *>(u"reportsPeriodLabel"_s)->text(), u"Cette semaine"_s);
    }

    void productCells()
    {
        // The one web order has a single Wrap at 9 and no quantity field. Web sales count in the
        // total column only, so the three channel cells read 0.00€.
        ReportAggregate current = buildAggregate({Order::fromApiJson(qvtQuotedJson(
            "{'payment_status':1,'type':'web','amount':9,'items':[{'name':'Wrap','unit_price':9}]}"))});
        const auto amounts = ReportsTab::productTable(current, {}, ReportProductMetric::Amounts);
        QCOMPARE(amounts.size(), 1);
        QStringList texts;
        for (const ReportTableCell &cell : amounts.at(0).cells)
            texts << cell.text;
        // Sold only on the ordering site: in the total, no channel column.
        QCOMPARE(texts, (QStringList{u"9.00€"_s, u"0.00€"_s, u"0.00€"_s, u"0.00€"_s}));
        const auto percents = ReportsTab::productTable(current, {}, ReportProductMetric::Percentages);
        texts.clear();
        for (const ReportTableCell &cell : percents.at(0).cells)
            texts << cell.text;
        QCOMPARE(texts, (QStringList{u"100%"_s, u"0%"_s, u"0%"_s, u"0%"_s}));
        // No item amount: every total percentage is 0 %.
        current.itemsAmount = 0;
        QCOMPARE(ReportsTab::productTable(current, {}, ReportProductMetric::Percentages).at(0).cells.at(0).text,
                 u"0%"_s);
    }

    // Every cell's trend is against the same cell of the comparison range; a
    // product sold only in the comparison range is not listed.
    void productTrendsAgainstTheComparisonRange_data()
    {
        QTest::addColumn<int>("metric");
        QTest::addColumn<QStringList>("salade");
        // Salade, now: 2 × 10 at the counter, 1 × 10 on Uber Eats; before:
        // 1 × 10 at the counter, 2 × 15 on Uber Eats, 1 × 10 on Deliveroo.
        QTest::newRow("amounts") << int(ReportProductMetric::Amounts)
                                 << QStringList{u"30.00€ ↓40%"_s, u"20.00€ ↑100%"_s, u"10.00€ ↓67%"_s,
                                                u"0.00€ ↓100%"_s};
        QTest::newRow("quantities") << int(ReportProductMetric::Quantities)
                                    << QStringList{u"3 ↓25%"_s, u"2 ↑100%"_s, u"1 ↓50%"_s, u"0 ↓100%"_s};
        // 30 of 39 now (77 %) against 50 of 80 (63 %); the channels' shares
        // 67/33/0 against 20/60/20.
        QTest::newRow("percentages") << int(ReportProductMetric::Percentages)
                                     << QStringList{u"77% ↑22%"_s, u"67% ↑235%"_s, u"33% ↓45%"_s, u"0% ↓100%"_s};
    }
    void productTrendsAgainstTheComparisonRange()
    {
        QFETCH(int, metric);
        QFETCH(QStringList, salade);
        // This builds one paid order holding a single item line. The order amount is quantity ×
        // price, so the aggregate's item amount matches the lines.
        const auto sale = [](const QString &type, const QString &name, int quantity, double price) {
            return Order::fromApiJson(QJsonObject{
                {u"payment_status"_s, 1},
                {u"type"_s, type},
                {u"amount"_s, quantity * price},
                {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, name}, {u"quantity"_s, quantity}, {u"unit_price"_s, price}}}}});
        };
        ReportsData data;
        data.currentAgg = buildAggregate({sale(u"caisse"_s, u"Salade"_s, 2, 10), sale(u"uber"_s, u"Salade"_s, 1, 10),
                                          sale(u"caisse"_s, u"Wrap"_s, 1, 9)});
        // Tarte is sold only in the comparison range. It must not appear in the rows, though its
        // 30 still counts in the earlier total of 80.
        data.previousAgg = buildAggregate({sale(u"caisse"_s, u"Salade"_s, 1, 10), sale(u"uber"_s, u"Salade"_s, 2, 15),
                                           sale(u"deliveroo"_s, u"Salade"_s, 1, 10), sale(u"caisse"_s, u"Tarte"_s, 5, 6)});
        const auto rows = ReportsTab::productTable(data.currentAgg, data.previousAgg, ReportProductMetric(metric));
        QStringList names;
        for (const ReportProductTableRow &row : rows)
            names << row.name;
        QCOMPARE(names, (QStringList{u"Salade"_s, u"Wrap"_s}));
        QStringList cells;
        for (const ReportTableCell &cell : rows.at(0).cells)
            cells << QString(cell.text + u' ' + ReportsTab::trendText(cell.trend)).trimmed();
        QCOMPARE(cells, salade);
        // The page's table lists the same two.
        ReportsPageHarness h;
        h.state->storeFigures(data);
        // The metric's int value indexes this list, so the list order must match the order of the
        // ReportProductMetric values.
        const QString table = QList<QString>{u"reportsProducts_amounts"_s, u"reportsProducts_quantities"_s,
                                             u"reportsProducts_percentages"_s}.at(metric);
        QTRY_VERIFY(h.page->findChild<QWidget *>(table));
        QCOMPARE(h.in<QWidget>(table, u"reportProductRow"_s).size(), 2);
    }

    // The tables have the counter and the two platforms as channel columns:
    // sales on the ordering site or through an integration count in the
    // total only, and the channel percentages are shares of the three.
    void productColumns_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QStringList>("quantities");
        QTest::addColumn<QStringList>("percents");
        // The counter sells three at 11 (33), and Uber Eats and Deliveroo one each (11). Channel
        // shares are out of the three channels' 55: 33/55 = 60% and 11/55 = 20%. A web or
        // integration sale lifts the total to 66 and 6 but leaves those shares unchanged.
        const QStringList three{u"caisse"_s, u"uber"_s, u"deliveroo"_s};
        QTest::newRow("counter and platforms") << three
                                               << QStringList{u"55.00€"_s, u"33.00€"_s, u"11.00€"_s, u"11.00€"_s}
                                               << QStringList{u"5"_s, u"3"_s, u"1"_s, u"1"_s}
                                               << QStringList{u"100%"_s, u"60%"_s, u"20%"_s, u"20%"_s};
        QTest::newRow("ordering site") << (three + QStringList{u"web"_s})
                                       << QStringList{u"66.00€"_s, u"33.00€"_s, u"11.00€"_s, u"11.00€"_s}
                                     << QStringList{u"6"_s, u"3"_s, u"1"_s, u"1"_s}
                                       << QStringList{u"100%"_s, u"60%"_s, u"20%"_s, u"20%"_s};
        QTest::newRow("integration") << (three + QStringList{u"integration"_s})
                                     << QStringList{u"66.00€"_s, u"33.00€"_s, u"11.00€"_s, u"11.00€"_s}
                                     << QStringList{u"6"_s, u"3"_s, u"1"_s, u"1"_s}
                                     << QStringList{u"100%"_s, u"60%"_s, u"20%"_s, u"20%"_s};
    }
    void productColumns()
    {
        QFETCH(QStringList, types);
        QFETCH(QStringList, amounts);
        QFETCH(QStringList, quantities);
        QFETCH(QStringList, percents);
        // Salade César: three at the counter, one on each other channel.
        QList<Order> orders;
        for (const QString &type : types) {
            // An integration sale arrives as type "caisse" with a non-zero integrator_id. The
            // expected cells show it kept out of the counter column.
            const bool integration = type == u"integration"_s;
            const int quantity = type == u"caisse"_s ? 3 : 1;
            orders.append(Order::fromApiJson(QJsonObject{
                {u"payment_status"_s, 1},
                {u"type"_s, integration ? u"caisse"_s : type},
                {u"integrator_id"_s, integration ? 3 : 0},
                {u"amount"_s, 11.0 * quantity},
                {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"Salade César"_s},
                                                    {u"quantity"_s, quantity},
                                                    {u"unit_price"_s, 11.0}}}}}));
        }
        ReportsData data;
        data.currentAgg = buildAggregate(orders);
        const auto cellTexts = [&data](ReportProductMetric metric) {
            QStringList texts;
            const auto rows = ReportsTab::productTable(data.currentAgg, {}, metric);
            for (const ReportTableCell &cell : rows.at(0).cells)
                texts << cell.text;
            return texts;
        };
        QCOMPARE(cellTexts(ReportProductMetric::Amounts), amounts);
        QCOMPARE(cellTexts(ReportProductMetric::Quantities), quantities);
        QCOMPARE(cellTexts(ReportProductMetric::Percentages), percents);
        // The page's tables carry the same four columns.
        ReportsPageHarness h;
        h.state->storeFigures(data);
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportsProducts_amounts"_s));
        const QStringList texts = reportsPageTexts(h.page->findChild<QWidget *>(u"reportsProducts_amounts"_s));
        for (const QString &header : {u"Total"_s, u"Caisse"_s, u"Uber Eats"_s, u"Deliveroo"_s})
            QVERIFY2(texts.contains(header), qPrintable(header));
        // Neither a web column nor an "other" column is built, even in the rows that have web or
        // integration sales.
        QVERIFY(!texts.contains(u"Site web"_s));
        QVERIFY(!texts.contains(u"Autres"_s));
    }

    void options()
    {
        ReportAggregate current = buildAggregate({Order::fromApiJson(qvtQuotedJson(
            "{'payment_status':1,'amount':9,'items':[{'name':'Menu','quantity':3,'unit_price':9,"
            "'options':[{'base':'Accomp.','value':'Frites','price':1},{'base':'Accomp.','value':'Salade','price':0.5}]}]}"))});
        // Menu × 3 with Frites at 1 and Salade at 0.5 gives amounts of 3.00€ and 1.50€. Frites'
        // share is 3 / 4.5 = 67%. With no comparison aggregate, its trend is up 100.
        const QList<ReportOptionRow> rows = ReportsTab::optionRows(current, {}, u"Accomp."_s);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).label, u"x3 Frites"_s);
        QCOMPARE(rows.at(0).amountText, u"3.00€"_s);
        QCOMPARE(rows.at(0).shareText, u"67%"_s);
        QCOMPARE(rows.at(0).trend, (ReportTrend{u"up"_s, 100}));

        // No group: no selector, "Aucune option".
        ReportsPageHarness none;
        // Empty figures still build the options card. With no group there is no selector, only the
        // "no option" label.
        none.state->storeFigures(ReportsData{});
        QTRY_VERIFY(none.page->findChild<QWidget *>(u"reportsOptions"_s));
        QVERIFY(!none.page->findChild<QWidget *>(u"reportOptionGroupSelector"_s));
        QVERIFY(none.page->findChild<QLabel *>(u"reportsNoOption"_s));

        // A group only the comparison range has.
        ReportsPageHarness before;
        ReportsData data;
        data.previousAgg = current;
        // The group exists only in the comparison range. The selector still offers it, but the
        // current range has no rows, so the "no option" label shows as well.
        data.optionGroups = reportOptionGroupNames(data.currentAgg, data.previousAgg);
        before.state->storeFigures(data);
        QTRY_VERIFY(before.page->findChild<QWidget *>(u"reportOptionGroupSelector"_s));
        QCOMPARE(before.page->findChild<QLabel *>(u"reportOptionGroupText"_s)->text(), u"Accomp."_s);
        QVERIFY(before.page->findChild<QLabel *>(u"reportsNoOption"_s));
    }

    // Where the header has room, the group's name and the card's title show whole.
    void optionGroupNameWhole()
    {
        ReportsPageHarness h;
        ReportsData data = qvtSampleReportsData(2, 2, 0);
        data.currentAgg.optionGroups = {{u"Suppléments"_s, {{u"val:bacon"_s, ReportOptionAgg{u"Bacon"_s, 2, 20000}}}}};
        data.previousAgg.optionGroups.clear();
        data.optionGroups = reportOptionGroupNames(data.currentAgg, data.previousAgg);
        h.state->storeFigures(data);
        QTRY_VERIFY(h.page->findChild<QLabel *>(u"reportOptionGroupText"_s));
        auto *name = h.page->findChild<QLabel *>(u"reportOptionGroupText"_s);
        QCOMPARE(name->text(), u"Suppléments"_s);
        auto *title = h.in<QLabel>(u"reportsOptions"_s, u"reportSectionTitle"_s).value(0);
        QVERIFY(title);
        QTRY_VERIFY(name->isVisible() && title->isVisible());
        // A width at least equal to the text's advance means the name is not elided. Layout may
        // settle after showing, so the check polls.
        QTRY_VERIFY(name->width() >= name->fontMetrics().horizontalAdvance(name->text()));
        QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(title->text()));
    }

    void optionPicker()
    {
        ReportsPageHarness h;
        ReportsData data = qvtSampleReportsData(2, 2, 0);
        // A second group.
        data.currentAgg.optionGroups.append({u"Boissons"_s, {{u"val:eau"_s, ReportOptionAgg{u"Eau"_s, 2, 20000}}}});
        data.optionGroups = reportOptionGroupNames(data.currentAgg, data.previousAgg);
        h.state->storeFigures(data);
        // Storing the figures selects "Boissons" among the groups, before any click is made.
        QCOMPARE(h.state->selectedOptionGroup(), u"Boissons"_s);
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportOptionGroupSelector"_s));
        QTest::mouseClick(h.page->findChild<QWidget *>(u"reportOptionGroupSelector"_s), Qt::LeftButton);
        QTRY_VERIFY(DialogRoute::current());
        QWidget *sauces = nullptr;
        // Picker rows are told apart only by accessible name, so the row for Sauces is found by
        // scanning them all.
        for (QWidget *row : DialogRoute::current()->findChildren<QWidget *>(u"qvtPickerRow"_s)) {
            if (row->accessibleName() == u"Sauces"_s)
                sauces = row;
        }
        QVERIFY(sauces);
        QTest::mouseClick(sauces, Qt::LeftButton);
        QTRY_COMPARE(h.state->selectedOptionGroup(), u"Sauces"_s);
        QTRY_COMPARE(h.page->findChild<QLabel *>(u"reportOptionGroupText"_s)->text(), u"Sauces"_s);
        // After the pick, the options card lists the rows of the Sauces group, two in the sample.
        QCOMPARE(h.in<QWidget>(u"reportsOptions"_s, u"reportRow"_s).size(), 2);
    }

    void tableWidth_data()
    {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("inside");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("width");
        // A 500 px card gives a 740 px table for four columns. Without a card, the inside width of
        // 1200 is used as is. Six columns widen the four-column width by 132 / 98, giving 996
        // under integer division.
        QTest::newRow("500 px card") << 500 << 0 << 4 << 740;
        QTest::newRow("wide page") << 0 << 1200 << 4 << 1200;
        QTest::newRow("more columns") << 500 << 0 << 6 << 740 * 132 / 98;
    }

    void tableWidth()
    {
        QFETCH(int, card);
        QFETCH(int, inside);
        QFETCH(int, columns);
        QFETCH(int, width);
        const std::optional<int> cardWidth = card > 0 ? std::optional<int>(card) : std::nullopt;
        QCOMPARE(ReportsTab::tableWidth(cardWidth, inside, columns), width);
    }

    void tableCardOf500()
    {
        QWidget host;
        // The table box inside the card takes the 740 px width from the 500 px card width, wider
        // than the card itself. The content's width is polled because it is set once the card is
        // shown.
        QWidget *card = reportTableCard({reportTableEmpty(u"Aucun produit"_s, &host)}, u"T"_s, &host, 500);
        card->resize(500, 200);
        host.resize(500, 300);
        host.show();
        auto *box = card->findChild<QScrollArea *>(u"reportTableBox"_s);
        QVERIFY(box);
        QTRY_COMPARE(box->widget()->width(), 740);
    }

    // ---- breakdowns ------------------------------------------------------------------------

    void lossesModel_data()
    {
        // At least 28 daily values are needed, and their count must equal the number of days. With
        // 27 values, or 30 values for 29 days, the model is unusable and the card shows its "none"
        // label.
        QTest::addColumn<int>("values");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("usable");
        QTest::newRow("27") << 27 << 27 << false;
        QTest::newRow("28") << 28 << 28 << true;
        QTest::newRow("30 for 29 days") << 30 << 29 << false;
    }

    void lossesModel()
    {
        QFETCH(int, values);
        QFETCH(int, days);
        QFETCH(bool, usable);
        ReportBreakdowns b;
        QList<double> losses;
        for (int i = 0; i < values; ++i)
            losses.append(i + 1);
        for (int i = 0; i < days; ++i)
            b.days.append(QDate(2025, 3, 1).addDays(i));
        b.losses = losses;
        const ReportLossesModel m = ReportLossesModel::of(b);
        QCOMPARE(m.usable, usable);
        ReportLossesCard card(b, false);
        QCOMPARE(bool(card.findChild<QLabel *>(u"reportLossesNone"_s)), !usable);
        if (!usable)
            return;
        // With values 1..28, the first 14 are kept as "before" and the last 14 are shown. The
        // total counts only the shown ones: (15 + 28) × 14 / 2 = 301.
        QCOMPARE(m.before.first(), 1.0);
        QCOMPARE(m.before.last(), 14.0);
        QCOMPARE(m.shown.first(), 15.0);
        QCOMPARE(m.shown.last(), 28.0);
        QCOMPARE(m.total, 301.0); // 15 + … + 28
        QCOMPARE(card.findChild<QLabel *>(u"reportLossesTotal"_s)->text(), u"301.00€"_s);
        // Index 9 from 1 March is 10 March, written as dd/MM/yyyy · amount.
        QCOMPARE(ReportLossesModel::tooltip(b.days.at(9), 12.5), u"10/03/2025 · 12.50€"_s);
    }

    void barHeights()
    {
        // Against a maximum of 100 on a 160 px chart, a small value is raised to 12% of the chart
        // (19.2). Half the maximum is proportional (80). Zero gets 5 px, but never more than the
        // chart's own height, so 3 on a 3 px chart.
        QCOMPARE(ReportLossesModel::barHeight(1, 100, 160), 160 * 0.12);
        QCOMPARE(ReportLossesModel::barHeight(50, 100, 160), 80.0);
        QCOMPARE(ReportLossesModel::barHeight(0, 100, 160), 5.0);
        QCOMPARE(ReportLossesModel::barHeight(0, 100, 3), 3.0);
    }

    void activityLevels()
    {
        QList<int> levels;
        for (const qint64 count : {0, 1, 3, 5, 6, 10})
            levels << ReportActivityModel::level(count, 10);
        // With a maximum of 10, shades run from 0 for no orders up to 4 at the maximum: 1 gives 1,
        // 3 and 5 give 2, and 6 gives 3.
        QCOMPARE(levels, (QList<int>{0, 1, 2, 2, 3, 4}));
        // A count above the maximum stays at the darkest shade.
        QCOMPARE(ReportActivityModel::level(25, 10), 4);
        // Seven days share what is left of 400 after 114, about 40.9 each. With 31 days, each
        // column is a fixed 32.
        QCOMPARE(ReportActivityModel::columnWidth(400, 7), (400.0 - 114) / 7);
        QCOMPARE(ReportActivityModel::columnWidth(400, 31), 32.0);
    }

    void brokenShapes_data()
    {
        QTest::addColumn<qint64>("gridStart");
        QTest::addColumn<qint64>("gridMax");
        QTest::addColumn<bool>("shortCounts");
        QTest::addColumn<int>("shownDays");
        QTest::addColumn<qint64>("effectiveMax");
        // A grid maximum of zero or less falls back to the largest count, 9. A start past the
        // three days shows none, with a maximum of 1. A negative start shows all three. Counts
        // that are too short leave the given maximum of 10.
        QTest::newRow("no max") << qint64(0) << qint64(0) << false << 3 << qint64(9);
        QTest::newRow("negative max") << qint64(0) << qint64(-4) << false << 3 << qint64(9);
        QTest::newRow("short counts") << qint64(0) << qint64(10) << true << 3 << qint64(10);
        QTest::newRow("start past the days") << qint64(7) << qint64(0) << false << 0 << qint64(1);
        QTest::newRow("negative start") << qint64(-2) << qint64(10) << false << 3 << qint64(10);
    }

    void brokenShapes()
    {
        QFETCH(qint64, gridStart);
        QFETCH(qint64, gridMax);
        QFETCH(bool, shortCounts);
        QFETCH(int, shownDays);
        QFETCH(qint64, effectiveMax);
        ReportBreakdowns b;
        b.columns = {u"Caisse"_s};
        // A section without any metric list: an empty row.
        b.rayons = {QJsonObject{{u"name"_s, u"Plats"_s}}};
        b.days = {QDate(2025, 3, 10), QDate(2025, 3, 11), QDate(2025, 3, 12)};
        b.slots = {u"12h-14h"_s, u"14h-16h"_s};
        b.counts = shortCounts ? QList<QList<qint64>>{{1}} : QList<QList<qint64>>{{1, 9}, {3, 0}, {2, 2}};
        b.grid_start = gridStart;
        b.grid_max = gridMax;
        const ReportActivityModel m = ReportActivityModel::of(b);
        QCOMPARE(m.dayCount, shownDays);
        QCOMPARE(m.gridMax, effectiveMax);
        // With short counts, day 2 slot 1 has no entry and reads as 0. With full counts it reads
        // 2.
        QCOMPARE(ReportActivityModel::count(b, 2, 1), shortCounts ? 0 : 2);
        // The page stays usable: the whole view builds with these shapes.
        ReportsPageHarness h(900);
        h.state->storeFigures(ReportsData{});
        h.state->storeBreakdowns(b);
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportActivityCard"_s));
        QCOMPARE(h.in<QWidget>(u"reportRayons_sales"_s, u"reportRayonRow"_s).size(), 1);
        auto *card = h.page->findChild<ReportActivityCard *>();
        QCOMPARE(card->builtColumns(), shownDays);
        // Every shown cell is there, with a count read as 0 where it is missing.
        const QList<QWidget *> columns = card->findChildren<QWidget *>(u"reportActivityColumn"_s);
        QCOMPARE(columns.size(), shownDays);
        for (int k = 0; k < shownDays; ++k) {
            QStringList expected;
            for (int s = 0; s < 2; ++s) {
                // The expected names are rebuilt from the model's own count, level and cellName
                // for each shown day and slot. They are then compared, in order, with what the
                // column announces.
                const qint64 count = ReportActivityModel::count(b, m.firstDay + k, s);
                const int level = ReportActivityModel::level(count, m.gridMax);
                QVERIFY(level >= 0 && level <= 4);
                expected << ReportActivityModel::cellName(b.days.at(m.firstDay + k), b.slots.at(s), count);
            }
            QCOMPARE(reportsActivityCellNames(columns.at(k)), expected);
        }
    }

    void activityCellAnnounced()
    {
        ReportBreakdowns b = qvtSampleBreakdowns(1, 4, 1, 1, QDate(2025, 3, 10));
        b.slots = {u"12h-14h"_s};
        b.counts = {{3}};
        ReportActivityCard card(b, 400);
        auto *column = card.findChild<QWidget *>(u"reportActivityColumn"_s);
        QVERIFY(column);
        // A cell is announced as date, slot and order count. The day header puts the short weekday
        // above dd/MM.
        QCOMPARE(reportsActivityCellNames(column), QStringList{u"10/03/2025, 12h-14h, 3 commandes"_s});
        QCOMPARE(card.findChild<QLabel *>(u"reportActivityDayHeader"_s)->text(), u"Lun.\n10/03"_s);
        QCOMPARE(card.findChild<QLabel *>(u"reportActivityMax"_s)->text(), u"Max. 10"_s);
    }

    void activityColumnsLazy()
    {
        // 35 days from the 21st: the last 14.
        ReportBreakdowns b = qvtSampleBreakdowns(2, 4, 35, 12);
        b.grid_start = 21;
        QCOMPARE(ReportActivityModel::of(b).dayCount, 14);
        // A year: only the columns in view are made, more as the strip scrolls.
        ReportBreakdowns year = qvtSampleBreakdowns(2, 4, 365, 12);
        QWidget window;
        window.resize(600, 700);
        auto *card = new ReportActivityCard(year, 600, &window);
        card->resize(600, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // (600 − 24 − 90) / 32 = 15.2, which rounds up to 16 visible columns. At most three more
        // may be built beyond those before any scroll.
        const int visible = int(std::ceil((600 - 24 - 90) / 32.0));
        QVERIFY(card->builtColumns() <= visible + 3);
        const int before = card->builtColumns();
        // Scrolling to 3200 px, around day 100, must build further columns. They must still stay
        // within twice the first bound, while dayCount keeps all 365 days.
        card->strip()->horizontalScrollBar()->setValue(32 * 100);
        QTRY_VERIFY(card->builtColumns() > before);
        QVERIFY(card->builtColumns() <= 2 * (visible + 3));
        QCOMPARE(card->dayCount(), 365);
    }

    void rayonCells_data()
    {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("badge");
        // A quantity of 12.5 is shown rounded, as 13. The "flat" direction gives no badge. A share
        // of 33.4 is shown as 33%. A sales value given as a string is still read, as 1234.50€.
        // "danger" with "-8 %" gives ↓8% in red. A missing value is shown as 0.00€.
        QTest::newRow("qty") << u"qty"_s << u"{'value':12.5,'direction':'flat','change':'9'}"_s << u"13"_s << QString();
        QTest::newRow("share") << u"share"_s << u"{'value':33.4}"_s << u"33%"_s << QString();
        QTest::newRow("sales") << u"sales"_s << u"{'value':'1234.5','direction':'danger','change':'-8 %'}"_s
                               << u"1234.50€"_s << u"↓8%"_s;
        QTest::newRow("no value") << u"sales"_s << u"{}"_s << u"0.00€"_s << QString();
    }

    void rayonCells()
    {
        QFETCH(QString, metric);
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QFETCH(QString, badge);
        const ReportTableCell got = ReportBreakdownsView::rayonMetricCell(metric, qvtQuotedJson(cell.toUtf8().constData()));
        QCOMPARE(got.text, text);
        QCOMPARE(ReportsTab::trendText(got.trend), badge);
        if (!badge.isEmpty())
            QCOMPARE(ReportsTab::trendTone(got.trend), KitColor::red);
    }

    void breakdownsStates()
    {
        ReportsPageHarness h;
        h.state->storeFigures(ReportsData{});
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportBreakdowns"_s));
        // No breakdowns means the view shows its "unavailable" state with a retry control, in
        // place of the cards.
        h.state->storeBreakdowns(std::nullopt);
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportBreakdownsUnavailable"_s));
        QVERIFY(h.page->findChild<QWidget *>(u"reportBreakdownsRetry"_s));
        // Breakdowns with no sections still build all three section cards, each with the
        // empty-sales message.
        ReportBreakdowns empty = qvtSampleBreakdowns(0, 4, 3, 2);
        h.state->storeBreakdowns(empty);
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportRayons_qty"_s));
        for (const QString &card : {u"reportRayons_sales"_s, u"reportRayons_qty"_s, u"reportRayons_share"_s})
            QVERIFY(reportsPageTexts(h.page->findChild<QWidget *>(card)).contains(u"Aucune vente sur la période"_s));
    }

    void laidOutOnceShown()
    {
        // A page built while hidden is at rest as soon as it shows: what the
        // first frame paints is what stays.
        QWidget window;
        window.resize(1280, 800);
        auto *state = new ReportsTabState(ReportsTabInputs{});
        auto *page = new ReportsTab(ReportsTabInputs{}, state, &window);
        page->resize(1280, 800);
        // Everything is stored while the window is hidden. The events are then flushed, so showing
        // the window starts from a finished layout.
        state->storeBreakdowns(qvtSampleBreakdowns(6, 4, 60, 12));
        state->storeFigures(qvtSampleReportsData(20, 10, 4));
        QCoreApplication::processEvents();
        window.show();
        auto *column = page->findChild<QWidget *>(u"reportsColumn"_s);
        QVERIFY(column && page->findChild<QWidget *>(u"reportActivityCard"_s));
        // The geometry taken right after show must survive five more event passes. The column must
        // also sit at its size hint, so nothing moves after the first frame.
        const QRect shown = column->geometry();
        const QRect breakdowns = page->findChild<QWidget *>(u"reportBreakdowns"_s)->geometry();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(column->geometry(), shown);
        QCOMPARE(page->findChild<QWidget *>(u"reportBreakdowns"_s)->geometry(), breakdowns);
        QCOMPARE(column->height(), column->sizeHint().height());
    }

    void layouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The wide layout starts at 769 px and the narrow one at 768 or below.
        QTest::newRow("768") << 768 << false;
        QTest::newRow("769") << 769 << true;
    }

    void layouts()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        ReportsPageHarness h(width);
        h.state->storeFigures(qvtSampleReportsData(6, 3, 2));
        h.state->storeBreakdowns(qvtSampleBreakdowns(3, 4, 40, 6));
        QTRY_VERIFY(h.page->findChild<QWidget *>(u"reportActivityCard"_s));
        auto *column = h.page->findChild<QWidget *>(u"reportsColumn"_s);
        column->adjustSize();
        QCoreApplication::processEvents();
        auto *platforms = h.page->findChild<QWidget *>(u"reportsPlatforms"_s);
        auto *prep = h.page->findChild<QWidget *>(u"reportsPreparation"_s);
        QTRY_VERIFY(platforms->width() > 0);
        // In the wide layout, the platforms and preparation cards share a row. In the narrow one,
        // they stack.
        QCOMPARE(platforms->y() == prep->y(), wide);
        // The breakdowns follow the width they are given themselves.
        QWidget holder;
        holder.resize(width, 2000);
        // A second, standalone view on the same state checks that the breakdowns lay out from
        // their own width, not the page's.
        auto *view = new ReportBreakdownsView(h.state, &holder);
        view->setGeometry(0, 0, width, 1800);
        holder.show();
        QTRY_COMPARE(view->width(), width);
        auto *activity = view->findChild<QWidget *>(u"reportActivityCard"_s);
        auto *losses = view->findChild<QWidget *>(u"reportLossesCard"_s);
        QTRY_VERIFY(activity && losses);
        QTRY_COMPARE(activity->mapTo(view, QPoint()).y() == losses->mapTo(view, QPoint()).y(), wide);
        auto *qty = view->findChild<QWidget *>(u"reportRayons_qty"_s);
        auto *share = view->findChild<QWidget *>(u"reportRayons_share"_s);
        QCOMPARE(qty->mapTo(view, QPoint()).y() == share->mapTo(view, QPoint()).y(), wide);
        // Side by side, the losses card matches the activity card's height. Stacked, the losses
        // chart is a fixed 184 px.
        if (wide)
            QTRY_COMPARE(losses->height(), activity->height());
        else
            QCOMPARE(view->findChild<QWidget *>(u"reportLossesChart"_s)->height(), 184);
        QCOMPARE(h.page->findChildren<QWidget *>(u"reportsIndicator_sales"_s).size(), 1);
        const int lines = wide ? 1 : 2;
        auto *sales = h.page->findChild<QWidget *>(u"reportsIndicator_sales"_s);
        auto *losses4 = h.page->findChild<QWidget *>(u"reportsIndicator_losses"_s);
        // The sales and losses indicators share a line only in the wide layout.
        QCOMPARE(sales->y() == losses4->y(), lines == 1);
        // The render, for a look.
        QImage shot(h.window->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        h.window->render(&shot);
        // The render is saved next to the test binary, one file per width. A failed save fails the
        // test.
        QVERIFY(shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(u"reports_page_%1.png"_s.arg(width))));
    }
};

// QTEST_MAIN supplies main() and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReportsPage)
#include "tst_reports_page.moc"
