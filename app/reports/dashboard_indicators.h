#pragma once

// The dashboard's indicator block: the three top
// cards, the revenue chart with its profitability line and current business
// day, the loss card beside it and the small indicator cards. Everything is
// painted here (QPainter, no chart library). The dashboard page calls the
// builders with the record, its width W and its
// navigation callbacks; the rules behind the texts and colours are free
// functions, tested without painting.

#include "frame/tap_widget.h"
#include "reports/dashboard_record.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QGradient>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

// The day of the month (1–31) of the current business day under a service
// start time "H:M[:S]" (one or two digits each; anything else counts as
// 04:00:00; out-of-range values carry over as the calendar does). Before
// today's service start the business day is the previous calendar date: one
// date back, not 24 hours back, so the days after a clock change are right.
// The start is built in the same time representation as now.
int qvtServiceBusinessDayNumber(const QString &serviceTime, const QDateTime &now);
int qvtServiceBusinessDayNumber(const QString &serviceTime);

namespace DashboardIndicators {

using Clock = std::function<QDateTime()>;

// ---- rules -----------------------------------------------------------------------------

// The money text with the amount cut towards zero to whole cents: 0.999 →
// "0.99€", -12.349 → "-12.34€", 1.15 → "1.15€".
QString moneyNoRound(double amount);
// "0 commande non validée", "1 commande non validée", "3 commandes non validées".
QString unpaidBadgeText(qint64 count);
// A mini card's value: money for "sales" and "losses", else the value rounded.
QString miniCardValueText(const QVTDashboardMiniCard &card);
// The inverted colour for "losses", qvtTrendColor otherwise.
QColor miniCardColor(const QVTDashboardMiniCard &card);
// "losses" (trimmed, any case) or a label containing "perte".
bool miniCardOpensLosses(const QVTDashboardMiniCard &card);
// The amount text at the end of a loss line: prefix + money, or "" when the
// prefix (trimmed) is empty and the amount is exactly 0.
QString lossLineAmountText(const QVTDashboardLossAlert &alert);
// 18 / 22 for "alert-circle", "x-circle", "check-circle"; 12 / 14 otherwise.
qreal lossIconSize(const QString &icon, bool compact);

// The bar's vertical gradient, 0 at its bottom and 1 at its top.
QGradientStops chartBarGradient(const QVTDashboardChartBar &bar);
// The first bar whose day is currentDay, or -1.
int chartCurrentBar(const QList<QVTDashboardChartBar> &bars, int currentDay);
// Which bars are dimmed: every one after the current bar when there is one,
// else those flagged "is_future".
QList<bool> chartDimmedBars(const QList<QVTDashboardChartBar> &bars, int currentDay);
// The height of a bar in a bar row H high against a scale (≥ 1).
qreal chartBarHeight(double value, double scale, qreal rowHeight);
// The profitability line's height above the bar row's bottom.
qreal chartProfitabilityHeight(double rentabiliteBase, double scale, qreal rowHeight);

// Compact type: desktop controls (always on the desktop) or a phone window.
bool compactType(const QWidget *context);

// The colour dimmed bars are covered with: 0xFF111929 at 55 %.
QColor chartDimColor();

// ---- widgets ---------------------------------------------------------------------------

// A figure card: the value in large bold figures, the trend pill beside it,
// the label under; the whole card taps through when it has an action.
class FigureCard : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString value;
        QString badge;        // trimmed empty: no pill
        QString label;
        QColor color;         // the pill's text and (at 10 %) background
        bool warningBadge = false; // amber text on amber at 10 %
        std::function<void()> onTap;
        qreal valueSize = 34; // compact size; the regular one is valueSize + 10 (34/44) or + 12 (30/42)
        qreal letterSpacing = -0.8;
    };
    explicit FigureCard(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }
    QColor badgeColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Fonts {
        QFont value;
        QFont label;
        QFont badge;
    };
    const Fonts &fonts() const;
    Props m_props;
    mutable std::optional<Fonts> m_fonts;
};

// The revenue chart card.
class ChartCard : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QVTDashboardChart chart;
        QString serviceTime = QStringLiteral("04:00:00");
        bool plotAtBottom = false; // in the 305-high box: the plot pushed to the card's bottom
        Clock clock;              // none: the current time
    };
    explicit ChartCard(Props props, QWidget *parent = nullptr);
    ~ChartCard() override;

    // The bars' height animation; tests set 0.
    int animationMs = 240;
    // A new chart: bars animate from their drawn heights to the new ones
    // (the same chart again changes nothing).
    void setChart(const QVTDashboardChart &chart, const QString &serviceTime);
    // In the 305-high box the plot stands at the card's bottom.
    void setPlotAtBottom(bool atBottom);
    const Props &props() const { return m_props; }
    bool animating() const;

    // Geometry of the last layout, in the card's coordinates.
    QRectF plotRect() const;   // the plotting area (bar row, 6, tick row)
    QRectF barRowRect() const; // the bars' row, H high
    QRectF barRect(int index) const; // as drawn at the end of the animation
    int currentBar() const { return m_current; }
    bool dimmed(int index) const { return index >= 0 && index < m_dimmed.size() && m_dimmed.at(index); }
    QString totalText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void recompute();
    qreal plotHeight() const;
    qreal tickRowHeight() const;
    qreal animatedHeight(int index, qreal rowHeight) const;

    Props m_props;
    QList<double> m_fromValues; // values the bars animate from (none: at rest)
    QList<bool> m_dimmed;
    int m_current = -1;
    double m_scale = 1;
    qreal m_progress = 1;
    QVariantAnimation *m_animation = nullptr;
};

// The loss card: one line per loss alert; taps through to the losses page
// when it has lines.
class LossAlertsCard : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QList<QVTDashboardLossAlert> alerts;
        std::function<void()> onOpenLosses;
        bool scrolling = false; // in the 305-high box: the lines scroll inside
    };
    explicit LossAlertsCard(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }
    // The lines' widgets, in order.
    QList<QWidget *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
    QList<QWidget *> m_rows;
};

// One line of the loss card: icon, label, amount text.
class LossAlertRow : public QWidget
{
    Q_OBJECT
public:
    LossAlertRow(QVTDashboardLossAlert alert, bool last, QWidget *parent = nullptr);
    const QVTDashboardLossAlert &alert() const { return m_alert; }
    QString labelText() const { return m_alert.label; }
    QString amountText() const { return m_amount; }
    qreal iconSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int textWidth(int width) const;
    int measureHeight(int width) const;
    QVTDashboardLossAlert m_alert;
    mutable int m_hfwWidth = -1;
    mutable int m_hfwHeight = 0;
    QString m_amount;
    bool m_last = false;
};

// ---- builders (the page's indicator steps) -------------------------------------------------

// One top card.
FigureCard *topKpiCard(const QColor &color, const QString &badge, const QString &label, const QString &value,
                       std::function<void()> onTap, bool warningBadge, QWidget *parent = nullptr);
// The three top cards for a page W wide: narrow (W ≤ 768) "à encaisser" over
// the two scores; wide one row of three slots 111 high.
QWidget *topKpiCards(const QVTDashboardKpis &kpis, double width, std::function<void()> onOpenLosses,
                     QWidget *parent = nullptr);
// One mini card.
FigureCard *miniCard(const QVTDashboardMiniCard &card, std::function<void()> onOpenLosses, QWidget *parent = nullptr);
// The mini cards: narrow two columns; wide a wrapping row of four slots.
QWidget *miniCards(const QList<QVTDashboardMiniCard> &cards, double width, std::function<void()> onOpenLosses,
                   QWidget *parent = nullptr);
// The chart card.
ChartCard *chartCard(const QVTDashboardChart &chart, const QString &serviceTime, bool plotAtBottom, Clock clock = {},
                     QWidget *parent = nullptr);
// The loss card.
LossAlertsCard *lossAlertsCard(const QList<QVTDashboardLossAlert> &alerts, std::function<void()> onOpenLosses,
                               bool scrolling = false, QWidget *parent = nullptr);

// The chart and loss block: only the chart when the loss gate is
// closed, only the loss card when canSeeStats is false, else both: wide
// 60/40 side by side, 305 high; narrow the chart over the loss card. Null
// when neither is shown.
struct ChartAndLossInputs {
    const QVTDashboardResult *record = nullptr;
    double width = 0;
    bool canSeeStats = true;
    bool lossGate = true;
    std::function<void()> onOpenLosses;
    Clock clock;
    int animationMs = 240;
    // The page's chart card from its last layout, given the new record so
    // that its bars animate; none: a new card.
    ChartCard *chart = nullptr;
    // The page's arrangement; none: narrow when width is at most 768.
    std::optional<bool> narrow;
};
QWidget *chartAndLossBlock(const ChartAndLossInputs &inputs, QWidget *parent = nullptr);

} // namespace DashboardIndicators
