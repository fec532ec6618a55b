// The dashboard's indicators and revenue chart: the badge and trend texts,
// the money texts, the mini cards, the business-day number (under
// TZ=Europe/Paris, across the spring clock change), the dimming rule, the
// loss lines, and the chart card painted offscreen, saved as PNG under the
// build tree (dashboard-renders/) and checked pixel by pixel.

#include "client/figure_text.h"
#include "client/order_display.h"
#include "frame/theme.h"
#include "reports/dashboard_indicators.h"
#include "reports/dashboard_kit.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace DashboardIndicators;

class TestDashboardIndicators : public QObject
{
    Q_OBJECT

    QDir out;

    static QVTDashboardChartBar indicatorBar(qint64 day, double value, bool future = false, double t = 7000,
                                             double o = 5200)
    {
        QVTDashboardChartBar bar;
        bar.day = day;
        bar.value = value;
        bar.is_future = future;
        bar.tick = QString::number(day);
        bar.threshold_pct = t;
        bar.orange_pct = o;
        return bar;
    }

    // The sum of the channel differences of two colours.
    static int distance(QRgb a, const QColor &b)
    {
        return qAbs(qRed(a) - b.red()) + qAbs(qGreen(a) - b.green()) + qAbs(qBlue(a) - b.blue());
    }

    // A colour covered by another at an opacity.
    static QColor over(const QColor &below, const QColor &above)
    {
        const qreal a = above.alphaF();
        return QColor::fromRgbF(float(below.redF() * (1 - a) + above.redF() * a),
                                float(below.greenF() * (1 - a) + above.greenF() * a),
                                float(below.blueF() * (1 - a) + above.blueF() * a));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The business-day checks run on the Paris calendar.
        qputenv("TZ", "Europe/Paris");
        tzset();
        out = QDir(QCoreApplication::applicationDirPath());
        out.cdUp();
        out.mkpath(u"dashboard-renders"_s);
        QVERIFY(out.cd(u"dashboard-renders"_s));
    }

    void unpaidBadge()
    {
        QCOMPARE(unpaidBadgeText(0), u"0 commande non validée"_s);
        QCOMPARE(unpaidBadgeText(1), u"1 commande non validée"_s);
        QCOMPARE(unpaidBadgeText(2), u"2 commandes non validées"_s);
        QCOMPARE(unpaidBadgeText(3), u"3 commandes non validées"_s);

        // The warning pill is drawn for a count of 0 too.
        QVTDashboardKpis kpis;
        kpis.unpaid_amount = 12.5;
        std::unique_ptr<QWidget> block(topKpiCards(kpis, 1280, {}));
        auto *unpaid = block->findChild<FigureCard *>(u"dashboardKpiUnpaid"_s);
        QVERIFY(unpaid);
        QCOMPARE(unpaid->props().badge, u"0 commande non validée"_s);
        QVERIFY(unpaid->props().warningBadge);
        QCOMPARE(unpaid->badgeColor(), KitColor::amber);
        QCOMPARE(unpaid->props().value, u"12.50€"_s);
        QCOMPARE(unpaid->props().label, u"à encaisser"_s);
        QVERIFY(!unpaid->hasTapAction());
    }

    void topCards()
    {
        QVTDashboardKpis kpis;
        kpis.rent_score = 72;
        kpis.rent_trend_class = u"up"_s;
        kpis.rent_trend_pct = u"+12,6 %"_s;
        kpis.loss_score = 4;
        kpis.loss_trend_class = u"up"_s;
        kpis.loss_trend_pct = u"3"_s;
        int losses = 0;
        std::unique_ptr<QWidget> wide(topKpiCards(kpis, 1280, [&losses] { ++losses; }));
        auto *rent = wide->findChild<FigureCard *>(u"dashboardKpiRent"_s);
        auto *loss = wide->findChild<FigureCard *>(u"dashboardKpiLoss"_s);
        QVERIFY(rent && loss);
        QCOMPARE(rent->props().value, u"72%"_s);
        QCOMPARE(rent->props().badge, u"↑13%"_s);
        QCOMPARE(rent->props().color, KitColor::green);
        QVERIFY(!rent->hasTapAction());
        QCOMPARE(loss->props().value, u"4%"_s);
        QCOMPARE(loss->props().color, KitColor::red); // a loss going up is bad news
        loss->tap();
        QCOMPARE(losses, 1);
        // Wide: three slots of three columns, 111 high.
        const int slot = int(qvtGridSlotWidth(1280, 100.0 / 3));
        QCOMPARE(rent->size(), QSize(slot, 111));

        // Narrow: "à encaisser" over the whole width, the scores in two halves.
        std::unique_ptr<QWidget> narrow(topKpiCards(kpis, 768, {}));
        narrow->resize(768, narrow->sizeHint().height());
        narrow->show();
        QCoreApplication::processEvents();
        auto *unpaid = narrow->findChild<FigureCard *>(u"dashboardKpiUnpaid"_s);
        auto *rentNarrow = narrow->findChild<FigureCard *>(u"dashboardKpiRent"_s);
        auto *lossNarrow = narrow->findChild<FigureCard *>(u"dashboardKpiLoss"_s);
        QCOMPARE(unpaid->width(), 768);
        QVERIFY(qAbs(rentNarrow->width() - lossNarrow->width()) <= 1);
        QCOMPARE(rentNarrow->y(), lossNarrow->y());
        QCOMPARE(rentNarrow->y(), unpaid->height() + 10);
    }

    void trendTexts_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("pct");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up +12,6 %") << u"up"_s << u"+12,6 %"_s << u"↑13%"_s;
        QTest::newRow("down −3") << u"down"_s << u"−3"_s << u"↓3%"_s;
        QTest::newRow("flat 0") << u"flat"_s << u"0"_s << QString();
        QTest::newRow("flat abc") << u"flat"_s << u"abc"_s << u"abc%"_s;
        QTest::newRow("up 0.00004") << u"up"_s << u"0.00004"_s << QString();
        QTest::newRow("down 0%") << u"down"_s << u"0%"_s << QString();
        QTest::newRow("empty") << u"up"_s << QString() << QString();
        QTest::newRow("0.0") << u"up"_s << u"0.0"_s << QString();
        QTest::newRow("half away from zero") << u" UP "_s << u"2.5"_s << u"↑3%"_s;
        QTest::newRow("negative half") << u"down"_s << u"-2.5%"_s << u"↓3%"_s;
        QTest::newRow("minus signs gone") << u"other"_s << u"a-b"_s << u"ab%"_s;
        QTest::newRow("vide 12") << u"vide"_s << u"12"_s << u"12%"_s;
    }

    void trendTexts()
    {
        QFETCH(QString, cls);
        QFETCH(QString, pct);
        QFETCH(QString, expected);
        QCOMPARE(qvtDashboardTrendText(cls, pct), expected);
        // A mini card's badge follows the same rule.
        QVTDashboardMiniCard card;
        card.trend_class = cls;
        card.trend_pct = pct;
        std::unique_ptr<FigureCard> shown(miniCard(card, {}));
        QCOMPARE(shown->props().badge, expected);
    }

    void trendColours()
    {
        QCOMPARE(qvtTrendColor(u" Up"_s), KitColor::green);
        QCOMPARE(qvtTrendColor(u"down"_s), KitColor::red);
        QCOMPARE(qvtTrendColor(u"flat"_s), qvtAlpha(KitColor::navy, 0.7));
        QCOMPARE(qvtTrendColorInverted(u"UP "_s), KitColor::red);
        QCOMPARE(qvtTrendColorInverted(u"down"_s), KitColor::green);
        QCOMPARE(qvtTrendColorInverted(QString()), qvtAlpha(KitColor::navy, 0.7));
    }

    void moneyTexts()
    {
        QCOMPARE(moneyNoRound(0.999), u"0.99€"_s);
        QCOMPARE(qvtFigureMoneyText(0.999), u"1.00€"_s);
        QCOMPARE(moneyNoRound(0.29), u"0.29€"_s);
        QCOMPARE(moneyNoRound(1.15), u"1.15€"_s);
        QCOMPARE(moneyNoRound(-12.349), u"-12.34€"_s);
        QCOMPARE(moneyNoRound(12.349), u"12.34€"_s);
    }

    void miniCardsValuesColoursAndTaps()
    {
        QVTDashboardMiniCard sales;
        sales.key = u"sales"_s;
        sales.label = u"Ventes"_s;
        sales.value = 1234.5;
        QCOMPARE(miniCardValueText(sales), u"1234.50€"_s);
        QVTDashboardMiniCard other;
        other.key = u"covers"_s;
        other.label = u"Couverts"_s;
        other.value = 12.6;
        other.trend_class = u"up"_s;
        QCOMPARE(miniCardValueText(other), u"13"_s);
        QCOMPARE(miniCardColor(other), KitColor::green);
        QVTDashboardMiniCard losses;
        losses.key = u"losses"_s;
        losses.value = 3;
        losses.trend_class = u"up"_s;
        QCOMPARE(miniCardValueText(losses), u"3.00€"_s);
        QCOMPARE(miniCardColor(losses), KitColor::red);
        QVTDashboardMiniCard labelled;
        labelled.key = u"waste"_s;
        labelled.label = u"Taux de PERTE"_s;

        int taps = 0;
        const auto open = [&taps] { ++taps; };
        std::unique_ptr<FigureCard> salesCard(miniCard(sales, open));
        QVERIFY(!salesCard->hasTapAction());
        std::unique_ptr<FigureCard> lossCard(miniCard(losses, open));
        std::unique_ptr<FigureCard> labelCard(miniCard(labelled, open));
        lossCard->tap();
        labelCard->tap();
        QCOMPARE(taps, 2);

        // Wide: four slots per row; narrow: two columns.
        const QList<QVTDashboardMiniCard> six{sales, other, losses, labelled, sales, other};
        std::unique_ptr<QWidget> wide(miniCards(six, 1280, {}));
        const QList<FigureCard *> wideCards = wide->findChildren<FigureCard *>();
        QCOMPARE(wideCards.size(), 6);
        QCOMPARE(wideCards.first()->width(), int(qvtGridSlotWidth(1280, 25)));
        QVERIFY(!miniCards({}, 1280, {}));
    }

    void businessDayNumber()
    {
        const auto at = [](int y, int m, int d, int h, int min, int s) { return QDateTime(QDate(y, m, d), QTime(h, min, s)); };
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, at(2024, 3, 12, 3, 59, 59)), 11);
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, at(2024, 3, 12, 4, 0, 0)), 12);
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, at(2024, 3, 12, 2, 30, 0)), 11);
        // An unreadable time counts as 04:00:00; "5:3" as 05:03:00.
        QCOMPARE(qvtServiceBusinessDayNumber(u"abc"_s, at(2024, 3, 12, 3, 59, 59)), 11);
        QCOMPARE(qvtServiceBusinessDayNumber(u"abc"_s, at(2024, 3, 12, 4, 0, 0)), 12);
        QCOMPARE(qvtServiceBusinessDayNumber(u" 5:3 "_s, at(2024, 3, 12, 5, 2, 59)), 11);
        QCOMPARE(qvtServiceBusinessDayNumber(u"5:3"_s, at(2024, 3, 12, 5, 3, 0)), 12);
        // The first of the month before its service start is the last day of the previous one.
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, at(2024, 3, 1, 1, 0, 0)), 29);
        // Out-of-range values carry over: "25:00" starts the next day at 01:00.
        QCOMPARE(qvtServiceBusinessDayNumber(u"25:00"_s, at(2024, 3, 12, 23, 0, 0)), 11);

        // The day after the spring clock change (31 March 2024 in Paris):
        // 24 hours before 00:30 on 1 April is 23:30 on 30 March, so
        // subtracting 24 hours would give 30; one calendar date back gives 31.
        const QDateTime afterChange = at(2024, 4, 1, 0, 30, 0);
        QCOMPARE(afterChange.addSecs(-24 * 3600).date().day(), 30); // the Paris calendar is in force
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, afterChange), 31);
        // The same with a zoned instant, whatever the machine's zone.
        const QDateTime zoned(QDate(2024, 4, 1), QTime(0, 30), QTimeZone("Europe/Paris"));
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, zoned), 31);
        // And on the day after the autumn change.
        QCOMPARE(qvtServiceBusinessDayNumber(u"04:00:00"_s, at(2024, 10, 28, 0, 30, 0)), 27);
    }

    void dimming()
    {
        const QList<QVTDashboardChartBar> bars{indicatorBar(10, 5), indicatorBar(11, 5, true), indicatorBar(12, 5, false),
                                               indicatorBar(13, 5, true), indicatorBar(14, 0, false)};
        // The current day found: every bar after it, whatever is_future says.
        QCOMPARE(chartCurrentBar(bars, 12), 2);
        QCOMPARE(chartDimmedBars(bars, 12), (QList<bool>{false, false, false, true, true}));
        // The first bar current: all others dimmed.
        QCOMPARE(chartDimmedBars(bars, 10), (QList<bool>{false, true, true, true, true}));
        // No bar of that day: is_future decides.
        QCOMPARE(chartCurrentBar(bars, 20), -1);
        QCOMPARE(chartDimmedBars(bars, 20), (QList<bool>{false, true, false, true, false}));

        // The card reads the day from its clock and the service time.
        QVTDashboardChart chart;
        chart.bars = bars;
        const auto clock = [] { return QDateTime(QDate(2024, 3, 13), QTime(3, 0)); }; // business day 12
        ChartCard card({chart, u"04:00:00"_s, false, clock});
        QCOMPARE(card.currentBar(), 2);
        QVERIFY(card.dimmed(3) && card.dimmed(4) && !card.dimmed(1));
    }

    void barHeightsAndGradients()
    {
        // The 12 % floor, the 12-pixel floor, zero bars 5 high, scale at least 1.
        QCOMPARE(chartBarHeight(1, 10000, 100), 12.0);
        QCOMPARE(chartBarHeight(1, 10000, 200), 24.0);
        QCOMPARE(chartBarHeight(1, 10000, 50), 12.0);
        QCOMPARE(chartBarHeight(0, 10000, 200), 5.0);
        QCOMPARE(chartBarHeight(-3, 10000, 200), 5.0);
        QCOMPARE(chartBarHeight(0.5, 0, 200), 100.0);   // scale 0 counts as 1
        QCOMPARE(chartBarHeight(0.5, 0.5, 200), 100.0); // and 0.5 too
        QCOMPARE(chartBarHeight(5, 1, 200), 200.0);
        QCOMPARE(chartProfitabilityHeight(500, 1000, 200), 100.0);
        QCOMPARE(chartProfitabilityHeight(5000, 1000, 200), 200.0);
        QCOMPARE(chartProfitabilityHeight(-1, 1000, 200), 0.0);

        // Plain red for value 0 or below.
        const QGradientStops zero = chartBarGradient(indicatorBar(1, 0));
        QCOMPARE(zero.first().second, KitColor::red);
        QCOMPARE(zero.last().second, KitColor::red);
        // T and O above 100: red to 1/(O/100) of the way to amber.
        const QGradientStops high = chartBarGradient(indicatorBar(1, 5, false, 400, 200));
        QCOMPARE(high.size(), 2);
        QVERIFY(qAbs(high.last().second.greenF() - (KitColor::red.greenF() + (KitColor::amber.greenF() - KitColor::red.greenF()) * 0.5)) < 0.01);
        // O/100 clamped to [1, 10000]: a huge O leaves the top red.
        QVERIFY(distance(chartBarGradient(indicatorBar(1, 5, false, 1e12, 1e12)).last().second.rgb(), KitColor::red) <= 3);
        // T above 100, O at most 100: amber from O/100 up.
        const QGradientStops amber = chartBarGradient(indicatorBar(1, 5, false, 400, 40));
        QCOMPARE(amber, (QGradientStops{{0.0, KitColor::red}, {0.4, KitColor::amber}, {1.0, KitColor::amber}}));
        // T at most 100: amber at O/100 clamped to [0, t], green from t.
        const QGradientStops green = chartBarGradient(indicatorBar(1, 5, false, 60, 80));
        QCOMPARE(green, (QGradientStops{{0.0, KitColor::red}, {0.6, KitColor::amber}, {0.6, KitColor::green}, {1.0, KitColor::green}}));
    }

    void chartPixels()
    {
        qvtApplyTheme(ThemeMode::Dark);
        QVTDashboardChart chart;
        chart.scale_max = 10000;
        chart.rentabilite_base = 2500; // a quarter of the bar row
        chart.total_value = 0.999;
        chart.bars = {indicatorBar(10, 1),                       // 12 % of H
                      indicatorBar(11, 0),                       // 5 px of plain red
                      indicatorBar(12, 5000, false, 50, 20),     // the current day: green at its top
                      indicatorBar(13, 5000, false, 50, 20),     // dimmed
                      indicatorBar(14, 5000, true, 50, 20)};     // dimmed
        const auto clock = [] { return QDateTime(QDate(2024, 3, 12), QTime(12, 0)); };
        ChartCard card({chart, u"04:00:00"_s, false, clock});
        card.animationMs = 0;
        QCOMPARE(card.totalText(), u"0.99€"_s);
        card.resize(652, card.sizeHint().height());
        card.show();
        QCoreApplication::processEvents();
        const QImage shot = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(shot.save(out.filePath(u"chart-card.png"_s)));
        const QColor surface = qvtTheme().surface;

        const QRectF row = card.barRowRect();
        const qreal H = row.height();
        QVERIFY(H > 50);
        const int bottom = int(row.bottom()); // bars stand on this pixel row's top edge

        // How many pixels of a bar's column, from the bottom up, are not the card's surface.
        const auto paintedHeight = [&](int index) {
            const int x = int(card.barRect(index).center().x());
            int h = 0;
            while (bottom - 1 - h >= 0 && distance(shot.pixel(x, bottom - 1 - h), surface) > 30)
                ++h;
            return h;
        };

        // A value-1 bar at scale 10,000: 12 % of H.
        QVERIFY2(qAbs(paintedHeight(0) - 0.12 * H) <= 1.5,
                 qPrintable(u"%1 vs %2"_s.arg(paintedHeight(0)).arg(0.12 * H)));
        // A zero bar: 5 pixels of plain red.
        QCOMPARE(paintedHeight(1), 5);
        const int zx = int(card.barRect(1).center().x());
        for (int y = bottom - 5; y < bottom; ++y)
            QVERIFY2(distance(shot.pixel(zx, y), KitColor::red) <= 6, qPrintable(QString::number(y)));
        // T ≤ 100: green at the top of the bar (under the rounded corners' reach).
        const QRectF current = card.barRect(2);
        const QRgb top = shot.pixel(int(current.center().x()), int(current.top()) + 3);
        QVERIFY2(distance(top, KitColor::green) <= 10, qPrintable(QColor(top).name()));
        // Dimmed bars: the same green under 0xFF111929 at 55 %.
        const QColor dimmedGreen = over(KitColor::green, chartDimColor());
        for (int i : {3, 4}) {
            QVERIFY(card.dimmed(i));
            const QRectF bar = card.barRect(i);
            const QRgb pixel = shot.pixel(int(bar.center().x()), int(bar.top()) + 3);
            QVERIFY2(distance(pixel, dimmedGreen) <= 10, qPrintable(QColor(pixel).name() + u" vs "_s + dimmedGreen.name()));
        }
        QVERIFY(!card.dimmed(2));

        // The dashed line at the profitability row, over the plot's whole width:
        // green in a dash (first dash: 0..6 from the left), nothing 5 pixels away.
        const qreal lineY = row.bottom() - 0.25 * H;
        const int dashX = int(row.left()) + 3;
        bool green = false;
        for (int y = int(std::floor(lineY)) - 1; y <= int(std::ceil(lineY)); ++y)
            green = green || distance(shot.pixel(dashX, y), KitColor::green) <= 60;
        QVERIFY2(green, qPrintable(u"no dash at %1"_s.arg(lineY)));
        QVERIFY(distance(shot.pixel(dashX, int(lineY) + 5), surface) <= 8);
        // Between two dashes (6..10), the surface.
        QVERIFY(distance(shot.pixel(int(row.left()) + 8, int(std::round(lineY))), surface) <= 30);
    }

    void chartWithoutBarsAndAnimation()
    {
        QVTDashboardChart empty;
        ChartCard card({empty, u"04:00:00"_s, false, {}});
        card.resize(500, card.sizeHint().height());
        card.show();
        QCoreApplication::processEvents();
        QVERIFY(card.grab().toImage().save(out.filePath(u"chart-empty.png"_s)));
        QCOMPARE(card.barRect(0), QRectF());

        // A new chart animates over 240 ms (a member; 0 in tests jumps at once).
        QVTDashboardChart chart;
        chart.scale_max = 100;
        chart.bars = {indicatorBar(1, 50)};
        ChartCard animated({chart, u"04:00:00"_s, false, {}});
        QCOMPARE(animated.animationMs, 240);
                chart.bars[0].value = 100;
        animated.setChart(chart, u"04:00:00"_s);
        QVERIFY(animated.animating());
        // A new chart while animating: the bars start over from where they are; 0 jumps at once.
        animated.animationMs = 0;
        chart.bars[0].value = 10;
        animated.setChart(chart, u"04:00:00"_s);
        QVERIFY(!animated.animating());
    }

    void lossLines()
    {
        QVTDashboardLossAlert plain;
        plain.label = u"Aucune perte"_s;
        plain.icon = u"check-circle"_s;
        plain.tone = u"success"_s;
        QCOMPARE(lossLineAmountText(plain), QString());
        QVTDashboardLossAlert minus;
        minus.label = u"Articles jetés"_s;
        minus.prefix = u"-"_s;
        minus.amount = 12;
        minus.icon = u"trending-down"_s;
        minus.tone = u"danger"_s;
        QCOMPARE(lossLineAmountText(minus), u"-12.00€"_s);
        QVTDashboardLossAlert zeroWithPrefix = minus;
        zeroWithPrefix.amount = 0;
        QCOMPARE(lossLineAmountText(zeroWithPrefix), u"-0.00€"_s);
        QVTDashboardLossAlert amountNoPrefix = plain;
        amountNoPrefix.amount = 4.5;
        QCOMPARE(lossLineAmountText(amountNoPrefix), u"4.50€"_s);

        // Icon sizes: the three circles 18, others 12 (compact type).
        QCOMPARE(lossIconSize(u"alert-circle"_s, true), 18.0);
        QCOMPARE(lossIconSize(u"x-circle"_s, false), 22.0);
        QCOMPARE(lossIconSize(u"trending-down"_s, true), 12.0);
        QCOMPARE(lossIconSize(u"tag"_s, false), 14.0);

        int taps = 0;
        std::unique_ptr<LossAlertsCard> card(lossAlertsCard({plain, minus}, [&taps] { ++taps; }));
        QCOMPARE(card->rows().size(), 2);
        auto *first = static_cast<LossAlertRow *>(card->rows().first());
        auto *second = static_cast<LossAlertRow *>(card->rows().last());
        QCOMPARE(first->amountText(), QString());
        QCOMPARE(second->amountText(), u"-12.00€"_s);
        QCOMPARE(first->iconSize(), 18.0);
        QCOMPARE(second->iconSize(), 12.0);
        card->resize(420, card->sizeHint().height());
        card->show();
        QCoreApplication::processEvents();
        QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(40, 20));
        QCOMPARE(taps, 1);
        QVERIFY(card->grab().toImage().save(out.filePath(u"loss-card.png"_s)));
        // Without rows: an empty card without action.
        std::unique_ptr<LossAlertsCard> empty(lossAlertsCard({}, [&taps] { ++taps; }));
        QVERIFY(!empty->hasTapAction());
    }

    void chartAndLossArrangements()
    {
        QVTDashboardResult record = QVTDashboardResult::empty();
        record.chart.bars = {indicatorBar(1, 5)};
        QVTDashboardLossAlert alert;
        alert.label = u"Pertes"_s;
        record.loss_alerts = {alert, alert, alert};
        const auto block = [&](double width, bool stats, bool gate) {
            return std::unique_ptr<QWidget>(chartAndLossBlock({&record, width, stats, gate, {}, {}, 0}));
        };
        QVERIFY(!block(1280, false, false));
        auto chartOnly = block(1280, true, false);
        QVERIFY(qobject_cast<ChartCard *>(chartOnly.get()));
        auto lossOnly = block(1280, false, true);
        QVERIFY(qobject_cast<LossAlertsCard *>(lossOnly.get()));
        QVERIFY(!lossOnly->findChild<QWidget *>(u"dashboardLossScroll"_s));

        // Both, wide: 60/40, 305 high, the loss lines scrolling inside.
        auto wide = block(1000, true, true);
        auto *chart = wide->findChild<ChartCard *>();
        auto *loss = wide->findChild<LossAlertsCard *>();
        QVERIFY(chart && loss);
        QCOMPARE(chart->size(), QSize(594, 305));
        QCOMPARE(loss->size(), QSize(396, 305));
        QVERIFY(chart->props().plotAtBottom);
        QVERIFY(loss->findChild<QWidget *>(u"dashboardLossScroll"_s));
        // Both, narrow: the chart over the loss card.
        auto narrow = block(768, true, true);
        narrow->resize(768, narrow->sizeHint().height());
        narrow->show();
        QCoreApplication::processEvents();
        auto *nChart = narrow->findChild<ChartCard *>();
        auto *nLoss = narrow->findChild<LossAlertsCard *>();
        QVERIFY(!nChart->props().plotAtBottom);
        QCOMPARE(nLoss->y(), nChart->height() + 10);
        QCOMPARE(nChart->width(), 768);
    }

    void wideBlockRender()
    {
        // The indicator block as the page lays it out at 1280: a picture to look at.
        QVTDashboardResult record = QVTDashboardResult::empty();
        record.kpis.unpaid_amount = 184.5;
        record.kpis.unpaid_count = 3;
        record.kpis.rent_score = 68;
        record.kpis.rent_trend_class = u"up"_s;
        record.kpis.rent_trend_pct = u"+12,6"_s;
        record.kpis.loss_score = 4;
        record.kpis.loss_trend_class = u"down"_s;
        record.kpis.loss_trend_pct = u"−3"_s;
        record.chart.scale_max = 2000;
        record.chart.rentabilite_base = 900;
        record.chart.total_value = 23456.789;
        for (int d = 1; d <= 31; ++d)
            record.chart.bars.append(indicatorBar(d, d > 20 ? 0 : 400 + (d * 137) % 1500, d > 20, 900.0 / (400 + (d * 137) % 1500) * 100,
                                                  600.0 / (400 + (d * 137) % 1500) * 100));
        for (int i = 0; i < 8; ++i) {
            QVTDashboardLossAlert a;
            a.label = u"Perte n°%1"_s.arg(i + 1);
            a.prefix = u"-"_s;
            a.amount = 3.5 * (i + 1);
            a.icon = i % 2 ? u"trending-down"_s : u"alert-circle"_s;
            a.tone = i % 3 ? u"danger"_s : u"warning"_s;
            record.loss_alerts.append(a);
        }
        const auto clock = [] { return QDateTime(QDate(2024, 3, 20), QTime(12, 0)); };
        QWidget page;
        page.setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);
        column->addWidget(topKpiCards(record.kpis, 1260, {}, &page));
        column->addWidget(chartAndLossBlock({&record, 1260, true, true, {}, clock, 0}, &page));
        column->addStretch(1);
        page.resize(1280, 520);
        page.show();
        QCoreApplication::processEvents();
        QVERIFY(page.grab().toImage().save(out.filePath(u"indicators-1280.png"_s)));
    }
};

QTEST_MAIN(TestDashboardIndicators)
#include "tst_dashboard_indicators.moc"
