/*
 * Builds the dashboard's indicator cards: figure cards with a trend pill, the revenue bar chart,
 * the loss-alert list, and the builders that lay them out by page width. Small rule functions
 * (texts, colours, gradient stops, bar heights, dimming) are kept apart from the widgets, and the
 * widgets call them from their paint and size code. The chart card turns the service time and a
 * clock into the current business day, dims the bars after that day, and animates from the heights
 * it draws now to the new ones when setChart gets a different chart. The builders stack the cards
 * at widths up to 768 and otherwise give each one a fixed slot; chartAndLossBlock reuses the
 * page's existing chart card when it is given one, so its bars animate instead of being rebuilt.
 */
#include "dashboard_indicators.h"

#include "client/figure_text.h"
#include "reports/dashboard_kit.h"

#include "client/money.h"
#include "client/order_display.h"
#include "client/palette.h"
#include "frame/badges.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimeZone>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// ---- business day ------------------------------------------------------------------------

namespace dashboard_indicators_impl {

// A date and wall-clock time in the same time representation as like.
QDateTime sameZone(const QDate &date, const QTime &time, const QDateTime &like)
{
    // Each explicit spec is copied (zone, UTC or fixed offset), so the result compares against
    // like in the same frame; LocalTime drops to the two-argument constructor, which is local
    // time.
    switch (like.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime(date, time, like.timeZone());
    case Qt::UTC:
        return QDateTime(date, time, Qt::UTC);
    case Qt::OffsetFromUTC:
        return QDateTime(date, time, Qt::OffsetFromUTC, like.offsetFromUtc());
    case Qt::LocalTime:
        break;
    }
    return QDateTime(date, time);
}

// Sizes: compact first, regular second.
qreal cr(const QWidget *context, qreal compact, qreal regular)
{
    // Compact means desktop controls or a phone; see compactType below.
    return DashboardIndicators::compactType(context) ? compact : regular;
}

// The card frame of the page: a surface box with corner radius 8 / 10.
void paintCardShell(QPainter &p, const QWidget *w)
{
    // A radius of 8 when compact, 10 otherwise, over the whole widget rect in the theme's surface
    // colour.
    const qreal radius = cr(w, 8, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(qvtThemeAt(w).surface);
    p.drawRoundedRect(QRectF(w->rect()), radius, radius);
}

QFont statFont(const QWidget *w, qreal size, qreal letterSpacing)
{
    // Weight 800 in the Stat role, scaled through desktopTextScaler; the letter spacing is in
    // absolute pixels, so negative values pull the digits together.
    QFont font = qvtFontScaled(desktopTextScaler(w, 2), size, 800, FontRole::Stat);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// The trend pill: its text with a leading arrow turned into the Feather icon.
struct Pill {
    QString icon;
    QString text;
};
Pill pillOf(const QString &badge)
{
    // The badge is trimmed first so leading spaces cannot hide the arrow; for example "↑12%" gives
    // icon "arrow-up" and text "12%", while a badge with no arrow keeps an empty icon and its
    // whole text.
    Pill pill{QString(), badge.trimmed()};
    if (pill.text.startsWith(u"↑"_s)) {
        pill.icon = u"arrow-up"_s;
        pill.text = pill.text.mid(1);
    } else if (pill.text.startsWith(u"↓"_s)) {
        pill.icon = u"arrow-down"_s;
        pill.text = pill.text.mid(1);
    }
    return pill;
}

} // namespace dashboard_indicators_impl

namespace dii = dashboard_indicators_impl;

int qvtServiceBusinessDayNumber(const QString &serviceTime, const QDateTime &now)
{
    // Compiled once; it accepts H:M or H:M:S with one or two digits each. Any other text, an empty
    // one included, keeps the default of 04:00:00 set below.
    static const QRegularExpression pattern(u"^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"_s);
    qint64 hour = 4;
    qint64 minute = 0;
    qint64 second = 0;
    const QRegularExpressionMatch match = pattern.match(serviceTime.trimmed());
    if (match.hasMatch()) {
        hour = match.captured(1).toLongLong();
        minute = match.captured(2).toLongLong();
        second = match.hasCaptured(3) ? match.captured(3).toLongLong() : 0;
    }
    // Out-of-range values carry over onto the following days (at most 99:99:99).
    const qint64 total = hour * 3600 + minute * 60 + second;
    // For example "25:30" gives total 91800, so one day is carried over and the remainder 5400
    // gives 01:30 tomorrow; now is then always before start and the business day is yesterday.
    const QDate today = now.date();
    // The remainder is below 86400, so the time passed to fromMSecsSinceStartOfDay is always a
    // valid time of day.
    const QDateTime start = dii::sameZone(today.addDays(total / 86400),
                                          QTime::fromMSecsSinceStartOfDay(int((total % 86400) * 1000)), now);
    // One calendar date back, never 24 hours back: on the day after the
    // spring clock change, 24 hours before 00:30 is 23:30 two dates back.
    const QDate businessDay = now < start ? today.addDays(-1) : today;
    // Only the day of the month comes back, which is what chart bars are matched on; with the
    // default 04:00, 02:00 on the 5th gives 4 and 09:00 on the 5th gives 5.
    return businessDay.day();
}

int qvtServiceBusinessDayNumber(const QString &serviceTime)
{
    // Same rule, measured against the current local date and time.
    return qvtServiceBusinessDayNumber(serviceTime, QDateTime::currentDateTime());
}

namespace DashboardIndicators {

// ---- rules -------------------------------------------------------------------------------

QString moneyNoRound(double amount)
{
    // The amount is taken as whole cents from truncatedCents and only then formatted, so the text
    // does not go through a rounding step.
    return qvtMoneyText(QVTMoney::fromCents(qvtMoney(amount).truncatedCents()));
}

QString unpaidBadgeText(qint64 count)
{
    // Both words take the plural suffix only from 2 on: 3 gives "3 commandes non validées", while
    // 1 and 0 stay singular, as in "0 commande non validée".
    const QString s = count >= 2 ? u"s"_s : QString();
    return QString::number(count) + u" commande"_s + s + u" non validée"_s + s;
}

QString miniCardValueText(const QVTDashboardMiniCard &card)
{
    // Only the "sales" and "losses" keys are money; any other value is rounded to a whole number,
    // with NaN or infinity shown as 0 and 12.5 shown as 13 (llround rounds halves away from zero).
    if (card.key == u"sales" || card.key == u"losses")
        return qvtFigureMoneyText(card.value);
    const double v = std::isfinite(card.value) ? card.value : 0.0;
    return QString::number(std::llround(v));
}

QColor miniCardColor(const QVTDashboardMiniCard &card)
{
    // The losses card reads its trend class through the inverted colour mapping; every other card
    // uses the normal one.
    return card.key == u"losses" ? qvtTrendColorInverted(card.trend_class) : qvtTrendColor(card.trend_class);
}

bool miniCardOpensLosses(const QVTDashboardMiniCard &card)
{
    // Either test is enough: the key compared after trimming and lowering case, or the label
    // containing "perte" in any case.
    return card.key.trimmed().toLower() == u"losses" || card.label.toLower().contains(u"perte"_s);
}

QString lossLineAmountText(const QVTDashboardLossAlert &alert)
{
    // An empty prefix together with a zero amount gives no text at all, so the row draws no amount
    // and its accessible name leaves it out; a non-empty prefix still shows a zero amount.
    if (alert.prefix.trimmed().isEmpty() && alert.amount == 0.0)
        return {};
    return alert.prefix + qvtFigureMoneyText(alert.amount);
}

qreal lossIconSize(const QString &icon, bool compact)
{
    // The three circled icons are drawn larger (18 compact, 22 regular); every other icon gets 12
    // or 14.
    const bool big = icon == u"alert-circle" || icon == u"x-circle" || icon == u"check-circle";
    if (big)
        return compact ? 18 : 22;
    return compact ? 12 : 14;
}

QGradientStops chartBarGradient(const QVTDashboardChartBar &bar)
{
    const QColor red = KitColor::red;
    const QColor amber = KitColor::amber;
    const QColor green = KitColor::green;
    // Zero, negative and NaN values all fail this test and give a solid red bar.
    if (!(bar.value > 0))
        return {{0.0, red}, {1.0, red}};
    const double t = std::isfinite(bar.threshold_pct) ? bar.threshold_pct : 0.0;
    const double o = std::isfinite(bar.orange_pct) ? bar.orange_pct : 0.0;
    // With both thresholds above 100% the bar never reaches amber; its top is red moved toward
    // amber by k = 100 / o, so o = 200 gives k = 0.5, a colour halfway between. The clamp keeps k
    // between 0.0001 and 1.
    if (t > 100 && o > 100) {
        const double k = 1.0 / std::clamp(o / 100.0, 1.0, 10000.0);
        const QColor top = QColor::fromRgbF(float(red.redF() + (amber.redF() - red.redF()) * k),
                                            float(red.greenF() + (amber.greenF() - red.greenF()) * k),
                                            float(red.blueF() + (amber.blueF() - red.blueF()) * k));
        return {{0.0, red}, {1.0, top}};
    }
    if (t > 100) {
        // Only the green threshold is out of reach: red at the bottom, amber from o%, amber to the
        // top; o = 40 gives stops 0 red, 0.4 amber, 1 amber.
        const double a = std::clamp(o / 100.0, 0.0, 1.0);
        return {{0.0, red}, {a, amber}, {1.0, amber}};
    }
    const double tt = std::clamp(t / 100.0, 0.0, 1.0);
    // The amber stop is clamped so it never lies above the green one: t = 80, o = 50 gives 0 red,
    // 0.5 amber, 0.8 green, 1 green, while t = 60, o = 90 puts both amber and green at 0.6.
    const double a = std::clamp(o / 100.0, 0.0, tt);
    return {{0.0, red}, {a, amber}, {tt, green}, {1.0, green}};
}

int chartCurrentBar(const QList<QVTDashboardChartBar> &bars, int currentDay)
{
    // The first bar whose day equals currentDay wins if days repeat; -1 means no bar is today.
    for (int i = 0; i < bars.size(); ++i) {
        if (bars.at(i).day == currentDay)
            return i;
    }
    return -1;
}

QList<bool> chartDimmedBars(const QList<QVTDashboardChartBar> &bars, int currentDay)
{
    const int current = chartCurrentBar(bars, currentDay);
    QList<bool> out;
    out.reserve(bars.size());
    for (int i = 0; i < bars.size(); ++i)
        out.append(current >= 0 ? i > current : bars.at(i).is_future);
    return out;
}

static double chartScale(double scaleMax)
{
    // The scale is never below 1 and a non-finite one becomes 1, so the height divisions below
    // never divide by zero or by a tiny number.
    return std::isfinite(scaleMax) ? std::max(scaleMax, 1.0) : 1.0;
}

qreal chartBarHeight(double value, double scale, qreal rowHeight)
{
    // A negative row height is treated as 0, so every height returned stays within 0 and the row.
    const qreal h = std::max<qreal>(rowHeight, 0);
    if (!(value > 0))
        return std::min<qreal>(5, h);
    const double f = std::clamp(value / chartScale(scale), 0.0, 1.0);
    // Positive values never drop below 12% of the row or 12 px, and never exceed the row: with a
    // 120 px row and scale 1000, value 50 gives 14.4 px and value 500 gives 60 px; with an 80 px
    // row, value 50 gives 9.6 px, raised to 12.
    const double p = std::clamp(100.0 * f, 12.0, 100.0);
    return std::min<qreal>(std::max<qreal>(h * p / 100.0, 12), h);
}

qreal chartProfitabilityHeight(double rentabiliteBase, double scale, qreal rowHeight)
{
    const qreal h = std::max<qreal>(rowHeight, 0);
    const double base = std::isfinite(rentabiliteBase) ? rentabiliteBase : 0.0;
    // Unlike bars, the profitability line has no minimum: a zero or non-finite base puts it on the
    // bar row's bottom edge, and a base above the scale puts it at the top.
    const double f = std::clamp(base / chartScale(scale), 0.0, 1.0);
    return std::clamp<qreal>(h * f, 0, h);
}

bool compactType(const QWidget *context)
{
    return qvtUsesDesktopControls() || qvtIsPhone(context);
}

QColor chartDimColor()
{
    // Painted over the dimmed bars' gradients, not instead of them.
    return qvtAlpha(KitColor::ink, 0.55);
}

// ---- figure card -------------------------------------------------------------------------

static constexpr int kCardInset = 14;

FigureCard::FigureCard(Props props, QWidget *parent) : TapWidget(parent), m_props(std::move(props))
{
    setObjectName(u"dashboardFigureCard"_s);
    // The card shell with statistics: texts one unit smaller on the desktop.
    desktopTextReduction(this, 1);
    setRippleRadius(8);
    setAccessibleName(m_props.label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without onTap the card gets no tap action and keeps the default cursor.
    if (m_props.onTap) {
        setTapAction(m_props.onTap);
        setCursor(Qt::PointingHandCursor);
    }
}

QColor FigureCard::badgeColor() const
{
    // Used only for the trend pill: a warning badge is always amber whatever the card's own
    // colour.
    return m_props.warningBadge ? KitColor::amber : m_props.color;
}

const FigureCard::Fonts &FigureCard::fonts() const
{
    // The card marks its own text reduction: its fonts are the same for its whole life.
    if (!m_fonts) {
        // Compact sizes use valueSize itself; regular ones add 10 from 34 up and 12 below, so 34
        // gives 44 and 30 gives 42.
        const qreal regular = m_props.valueSize + (m_props.valueSize >= 34 ? 10 : 12);
        m_fonts = Fonts{dii::statFont(this, dii::cr(this, m_props.valueSize, regular), m_props.letterSpacing),
                        qvtFontIn(this, dii::cr(this, 14, 17), 500), qvtFontIn(this, dii::cr(this, 12, 14), 500)};
    }
    return *m_fonts;
}

QSize FigureCard::sizeHint() const
{
    const QFontMetricsF vm(fonts().value);
    const QFontMetricsF lm(fonts().label);
    // Insets, then 95% of the value font's height, a 4 px gap and one label line; the 200 width is
    // only a starting hint.
    const qreal h = kCardInset + vm.height() * 0.95 + 4 + lm.height() + kCardInset;
    return QSize(200, int(std::ceil(h)));
}

QSize FigureCard::minimumSizeHint() const
{
    // The minimum keeps the full hinted height, so layouts can narrow the card to 80 px but never
    // squeeze it vertically.
    return QSize(80, sizeHint().height());
}

void FigureCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    dii::paintCardShell(p, this);
    const ThemePalette &palette = qvtThemeAt(this);
    const QRectF inner = QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);

    const QFont &vf = fonts().value;
    const QFontMetricsF vm(vf);
    const QFont &lf = fonts().label;
    const QFontMetricsF lm(lf);
    // The value line is 95% of the font height; the value's draw rect is shifted up by half the
    // difference so its text stays centred on that tighter line.
    const qreal valueLine = vm.height() * 0.95;
    const qreal content = valueLine + 4 + lm.height();
    // The content sits in the middle of a card taller than it.
    const qreal top = inner.top() + std::max<qreal>(0, (inner.height() - content) / 2);

    const dii::Pill pill = dii::pillOf(m_props.badge);
    const QFont &bf = fonts().badge;
    const QFontMetricsF bm(bf);
    const qreal iconSize = bm.height() * 0.8;
    qreal pillWidth = 0;
    // 8 px padding on each side, plus the icon and a 2 px gap when there is one; a text 30 px wide
    // with an icon of 12 gives 60. With no text and no icon the width stays 0 and no pill is
    // drawn.
    if (!pill.text.isEmpty() || !pill.icon.isEmpty())
        pillWidth = 8 + (pill.icon.isEmpty() ? 0 : iconSize + 2) + bm.horizontalAdvance(pill.text) + 8;

    // The value gets what the pill and its 8 px gap leave and is elided to fit; the pill is then
    // placed right after the value's real width, so it follows the number instead of the card's
    // right edge.
    const qreal valueRoom = std::max<qreal>(0, inner.width() - (pillWidth > 0 ? pillWidth + 8 : 0));
    const QString value = vm.elidedText(m_props.value, Qt::ElideRight, valueRoom);
    const qreal valueWidth = std::min(valueRoom, vm.horizontalAdvance(value));
    const QRectF valueRect(inner.left(), top - (vm.height() - valueLine) / 2, valueWidth + 2, vm.height());
    p.setFont(vf);
    p.setPen(palette.text);
    p.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, value);

    if (pillWidth > 0) {
        const QColor color = badgeColor();
        const qreal h = bm.height() + 6;
        // The pill is the badge font's height plus 6, centred on the value line, with half-height
        // radii for round ends.
        const QRectF box(inner.left() + valueWidth + 8, top + valueLine / 2 - h / 2, pillWidth, h);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtBadgeBackground(color));
        p.drawRoundedRect(box, h / 2, h / 2);
        qreal x = box.left() + 8;
        if (!pill.icon.isEmpty()) {
            qvtPaintIcon(p, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize), pill.icon, color);
            x += iconSize + 2;
        }
        p.setPen(color);
        p.setFont(bf);
        p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, pill.text);
    }

    p.setFont(lf);
    p.setPen(palette.textMuted);
    p.drawText(QRectF(inner.left(), top + valueLine + 4, inner.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(m_props.label, Qt::ElideRight, inner.width()));
    // Last, so the tap ripple lies over everything drawn before it.
    paintRipple(p, QRectF(rect()));
}

// ---- chart card ----------------------------------------------------------------------------

ChartCard::ChartCard(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setObjectName(u"dashboardChartCard"_s);
    desktopTextReduction(this, 1);
    // A chart whose plot sits at the bottom can grow to fill its row; otherwise its height is
    // fixed at the hint.
    setSizePolicy(QSizePolicy::Preferred, m_props.plotAtBottom ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // A child of the card running linearly from 0 to 1; its duration is only set in setChart. Each
    // step stores the progress that animatedHeight reads.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // On finishing, the start heights are dropped, so animatedHeight returns the target
        // heights from then on.
        m_progress = 1;
        m_fromValues.clear();
        update();
    });
    // The current bar and the dimming are ready before the first paint.
    recompute();
}

// The animation is a child: it stops and goes with the card.
ChartCard::~ChartCard() = default;

void ChartCard::recompute()
{
    m_scale = chartScale(m_props.chart.scale_max);
    // An injected clock takes the place of the system time for the current business day.
    const QDateTime now = m_props.clock ? m_props.clock() : QDateTime::currentDateTime();
    const int day = qvtServiceBusinessDayNumber(m_props.serviceTime, now);
    m_current = chartCurrentBar(m_props.chart.bars, day);
    m_dimmed = chartDimmedBars(m_props.chart.bars, day);
}

void ChartCard::setChart(const QVTDashboardChart &chart, const QString &serviceTime)
{
    // The same chart again (the page laid out anew for a busy flag or a
    // width): nothing moves, a running animation goes on.
    if (chart == m_props.chart) {
        m_props.serviceTime = serviceTime;
        recompute();
        update();
        return;
    }
    // The bars start from the heights they are drawn at now (pixels).
    const qreal h = barRowRect().height();
    QList<double> from;
    // Start heights are taken before the chart is swapped, at the current progress, so a chart
    // arriving mid-animation starts from where the bars are drawn and does not jump back.
    for (int i = 0; i < m_props.chart.bars.size(); ++i)
        from.append(animatedHeight(i, h));
    m_animation->stop();
    m_props.chart = chart;
    m_props.serviceTime = serviceTime;
    recompute();
    // With no duration, or no old bars to start from, the new heights are drawn at once; new bars
    // past the old count always start at their targets in animatedHeight.
    if (animationMs > 0 && !from.isEmpty()) {
        m_fromValues = from;
        m_progress = 0;
        m_animation->setDuration(animationMs);
        m_animation->start();
    } else {
        m_fromValues.clear();
        m_progress = 1;
    }
    updateGeometry();
    update();
}

void ChartCard::setPlotAtBottom(bool atBottom)
{
    if (m_props.plotAtBottom == atBottom)
        return;
    m_props.plotAtBottom = atBottom;
    setSizePolicy(QSizePolicy::Preferred, atBottom ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    updateGeometry();
    update();
}

bool ChartCard::animating() const
{
    // True only while the animation is running; it goes false again when finished has cleared the
    // start heights.
    return m_animation->state() == QAbstractAnimation::Running;
}

qreal ChartCard::plotHeight() const
{
    // 150 px compact, 170 regular, ticks included.
    return dii::cr(this, 150, 170);
}

qreal ChartCard::tickRowHeight() const
{
    // Rounded up so the bar row above it ends on a whole pixel.
    return std::ceil(QFontMetricsF(qvtFontIn(this, 9, 500)).height());
}

QString ChartCard::totalText() const
{
    return moneyNoRound(m_props.chart.total_value);
}

QSize ChartCard::sizeHint() const
{
    const QFontMetricsF tm(qvtFontIn(this, dii::cr(this, 14, 16), 500));
    const QFontMetricsF vm(dii::statFont(this, dii::cr(this, 36, 46), -0.8));
    // Matches the plot's top when it is not at the bottom: title line, value line at 95%, a 6 or 8
    // px gap, then the plot.
    const qreal h = kCardInset + tm.height() + vm.height() * 0.95 + dii::cr(this, 6, 8) + plotHeight() + kCardInset;
    return QSize(300, int(std::ceil(h)));
}

QSize ChartCard::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

QRectF ChartCard::plotRect() const
{
    const qreal plot = plotHeight();
    const QRectF inner = QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
    qreal top;
    if (m_props.plotAtBottom) {
        // At the bottom, the plot is anchored to the inner bottom edge and any extra card height
        // goes between the value and the plot.
        top = inner.bottom() - plot;
    } else {
        const QFontMetricsF tm(qvtFontIn(this, dii::cr(this, 14, 16), 500));
        const QFontMetricsF vm(dii::statFont(this, dii::cr(this, 36, 46), -0.8));
        top = inner.top() + tm.height() + vm.height() * 0.95 + dii::cr(this, 6, 8);
    }
    // Whole pixels, so that the bars stand on a pixel row.
    return QRectF(inner.left(), std::round(top), inner.width(), plot);
}

QRectF ChartCard::barRowRect() const
{
    const QRectF plot = plotRect();
    // The plot less the tick row and a 6 px gap, floored and never negative: a 170 px plot with a
    // 12 px tick row gives a 152 px bar row.
    const qreal h = std::max<qreal>(0, std::floor(plot.height() - 6 - tickRowHeight()));
    return QRectF(plot.left(), plot.top(), plot.width(), h);
}

qreal ChartCard::animatedHeight(int index, qreal rowHeight) const
{
    const QVTDashboardChartBar &bar = m_props.chart.bars.at(index);
    const qreal target = chartBarHeight(bar.value, m_scale, rowHeight);
    // Once finished, or for a bar with no start height, the target height is used.
    if (m_progress >= 1 || index >= m_fromValues.size())
        return target;
    const qreal from = m_fromValues.at(index);
    // A straight blend: from 40 px toward a target of 100 px at progress 0.5 draws 70 px.
    return from + (target - from) * m_progress;
}

QRectF ChartCard::barRect(int index) const
{
    const QList<QVTDashboardChartBar> &bars = m_props.chart.bars;
    // Out-of-range indexes give an empty rect; the rect uses the final height, not the animated
    // one.
    if (index < 0 || index >= bars.size())
        return {};
    const QRectF row = barRowRect();
    const qsizetype n = bars.size();
    // n bars share the row with 6 px gaps between them: a 300 px row with 7 bars gives (300 − 36)
    // / 7, about 37.7 px per bar.
    const qreal w = std::max<qreal>(0, (row.width() - 6.0 * qreal(n - 1)) / qreal(n));
    const qreal h = chartBarHeight(bars.at(index).value, m_scale, row.height());
    return QRectF(row.left() + index * (w + 6), row.bottom() - h, w, h);
}

void ChartCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    dii::paintCardShell(p, this);
    const ThemePalette &palette = qvtThemeAt(this);
    const QRectF inner = QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);

    // Title and the period's revenue.
    const QFont tf = qvtFontIn(this, dii::cr(this, 14, 16), 500);
    const QFontMetricsF tm(tf);
    p.setFont(tf);
    p.setPen(palette.textMuted);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               u"Chiffres d'affaire"_s);
    const QFont vf = dii::statFont(this, dii::cr(this, 36, 46), -0.8);
    const QFontMetricsF vm(vf);
    p.setFont(vf);
    p.setPen(palette.text);
    const qreal valueLine = vm.height() * 0.95;
    p.drawText(QRectF(inner.left(), inner.top() + tm.height() - (vm.height() - valueLine) / 2, inner.width(),
                      vm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, vm.elidedText(totalText(), Qt::ElideRight, inner.width()));

    const QRectF plot = plotRect();
    const QList<QVTDashboardChartBar> &bars = m_props.chart.bars;
    // With no bars the plot shows only "Aucune donnée"; neither bars nor the profitability line
    // are drawn.
    if (bars.isEmpty()) {
        p.setFont(qvtFontIn(this, 12, 500));
        p.setPen(palette.textMuted);
        p.drawText(plot, Qt::AlignCenter, u"Aucune donnée"_s);
        return;
    }

    const QRectF row = barRowRect();
    const qsizetype n = bars.size();
    const qreal w = std::max<qreal>(0, (row.width() - 6.0 * qreal(n - 1)) / qreal(n));
    const QColor dim = chartDimColor();
    const QFont tickFont = qvtFontIn(this, 9, 500);
    const qreal tickTop = row.bottom() + 6;
    const qreal tickHeight = tickRowHeight();
    for (int i = 0; i < n; ++i) {
        const QVTDashboardChartBar &bar = bars.at(i);
        const qreal x = row.left() + i * (w + 6);
        const qreal h = animatedHeight(i, row.height());
        const QRectF box(x, row.bottom() - h, w, h);
        // The radius is held to half the bar's width and height, so short or thin bars still form
        // a valid rounded shape.
        const qreal radius = std::min<qreal>({6, w / 2, h / 2});
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        // The gradient runs from each bar's bottom to its own top, so its stops are fractions of
        // that bar's height, not of the row.
        QLinearGradient gradient(box.bottomLeft(), box.topLeft());
        gradient.setStops(chartBarGradient(bar));
        p.fillPath(shape, gradient);
        if (dimmed(i))
            p.fillPath(shape, dim);
        if (!bar.tick.isEmpty()) {
            // Centred under its bar, one line, free to overflow its column.
            p.setFont(tickFont);
            // The tick colour keeps 70% of the muted colour's own alpha.
            p.setPen(qvtAlpha(palette.textMuted, 0.7 * palette.textMuted.alphaF()));
            // At least 60 px wide, so short labels under thin bars are not cut.
            const qreal spread = std::max<qreal>(w, 60);
            p.drawText(QRectF(x + w / 2 - spread / 2, tickTop, spread, tickHeight), Qt::AlignHCenter | Qt::AlignTop,
                       bar.tick);
        }
    }

    // The profitability line over the bars, with its word at the right edge.
    const qreal lineY = row.bottom() - chartProfitabilityHeight(m_props.chart.rentabilite_base, m_scale, row.height());
    p.save();
    // The 2 px reference line is drawn centred on lineY.
    p.translate(row.left(), lineY - 1);
    kQvtReferenceLine.paint(p, QSizeF(row.width(), 2));
    p.restore();
    const QFont lf = qvtFontIn(this, 12, 500);
    const QFontMetricsF lm(lf);
    p.setFont(lf);
    p.setPen(KitColor::green);
    // The word sits 5 px above the line, right-aligned across the bar row.
    p.drawText(QRectF(row.left(), lineY - 5 - lm.height(), row.width(), lm.height()), Qt::AlignRight | Qt::AlignBottom,
               u"rentabilité"_s);
}

// ---- loss card -----------------------------------------------------------------------------

LossAlertRow::LossAlertRow(QVTDashboardLossAlert alert, bool last, QWidget *parent)
    : QWidget(parent), m_alert(std::move(alert)), m_amount(lossLineAmountText(m_alert)), m_last(last)
{
    setObjectName(u"dashboardLossRow"_s);
    // Mouse events pass through the rows, so a tap anywhere on the list reaches the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(m_alert.label + (m_amount.isEmpty() ? QString() : u" "_s + m_amount));
}

qreal LossAlertRow::iconSize() const
{
    // Size comes from the icon name as featherIcon returns it, so the larger circled icons follow
    // lossIconSize.
    return lossIconSize(featherIcon(m_alert.icon), compactType(this));
}

int LossAlertRow::textWidth(int width) const
{
    // The row width less the icon (rounded up) and an 8 px gap, then less the amount and another 8
    // px; 300 with a 14 px icon and a 60 px amount leaves 210. It never falls below 20.
    int free = width - int(std::ceil(iconSize())) - 8;
    if (!m_amount.isEmpty()) {
        const QFontMetrics am(qvtFontIn(this, dii::cr(this, 14, 16), 600));
        free -= 8 + am.horizontalAdvance(m_amount);
    }
    return std::max(free, 20);
}

int LossAlertRow::heightForWidth(int width) const
{
    // Layouts ask again and again for the same width: measure the wrapped label once.
    if (width == m_hfwWidth)
        return m_hfwHeight;
    m_hfwWidth = width;
    m_hfwHeight = measureHeight(width);
    return m_hfwHeight;
}

int LossAlertRow::measureHeight(int width) const
{
    const QFont font = qvtFontIn(this, dii::cr(this, 14, 16), 500);
    const QFontMetrics fm(font);
    // A box 10000 px tall lets the wrapped label report its full height.
    const QRect text = fm.boundingRect(QRect(0, 0, textWidth(width), 10000), Qt::TextWordWrap, m_alert.label);
    // The content is as tall as the icon, the wrapped text or one text line, whichever is largest.
    const int content = std::max(int(std::ceil(iconSize())), std::max(text.height(), fm.height()));
    const int pad = int(dii::cr(this, 8, 10));
    // Pads above and below, plus 1 px for the divider on every row but the last: compact pads of 8
    // with a 17 px line give 34.
    return pad + content + pad + (m_last ? 0 : 1);
}

QSize LossAlertRow::sizeHint() const
{
    // Before the row has a width, 300 is assumed for measuring.
    const int w = width() > 0 ? width() : 300;
    return QSize(300, heightForWidth(w));
}

QSize LossAlertRow::minimumSizeHint() const
{
    return QSize(60, heightForWidth(width() > 0 ? width() : 300));
}

void LossAlertRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    const QColor tone = toneColor(m_alert.tone);
    const int pad = int(dii::cr(this, 8, 10));
    const qreal icon = iconSize();
    // Pads and the divider are left out, so the icon, label and amount are centred in the same
    // band.
    const QRectF content(0, pad, width(), height() - 2 * pad - (m_last ? 0 : 1));
    qvtPaintIcon(p, QRectF(0, content.center().y() - icon / 2, icon, icon), featherIcon(m_alert.icon), tone);

    const QFont lf = qvtFontIn(this, dii::cr(this, 14, 16), 500);
    p.setFont(lf);
    p.setPen(palette.textMuted);
    const qreal textLeft = icon + 8;
    p.drawText(QRectF(textLeft, content.top(), textWidth(width()), content.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_alert.label);
    if (!m_amount.isEmpty()) {
        p.setFont(qvtFontIn(this, dii::cr(this, 14, 16), 600));
        p.setPen(tone);
        // The amount is right-aligned over the whole content band; the label's rect is narrowed by
        // textWidth, which leaves room for it.
        p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, m_amount);
    }
    if (!m_last)
        p.fillRect(QRectF(0, height() - 1, width(), 1), palette.border);
}

LossAlertsCard::LossAlertsCard(Props props, QWidget *parent) : TapWidget(parent), m_props(std::move(props))
{
    setObjectName(u"dashboardLossCard"_s);
    setRippleRadius(8);
    // Inset 10 px compact, 14 regular, on all four sides.
    const int inset = int(dii::cr(this, 10, 14));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(inset, inset, inset, inset);
    outer->setSpacing(0);

    QWidget *host = this;
    QVBoxLayout *column = outer;
    // When scrolling, the rows go into a host widget inside a frameless, transparent scroll area
    // with no horizontal bar; otherwise they go straight into the card's layout.
    if (m_props.scrolling) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(u"dashboardLossScroll"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        scroll->viewport()->setAutoFillBackground(false);
        host = new QWidget(scroll);
        host->setAutoFillBackground(false);
        column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        scroll->setWidget(host);
        // The scroll area paints its widget's background: the card's shows through instead.
        host->setAutoFillBackground(false);
        outer->addWidget(scroll);
    }
    for (int i = 0; i < m_props.alerts.size(); ++i) {
        // Only the final row is marked last, so it alone draws no divider.
        auto *row = new LossAlertRow(m_props.alerts.at(i), i == m_props.alerts.size() - 1, host);
        column->addWidget(row);
        m_rows.append(row);
    }
    // The stretch keeps the rows at the top when the card is taller than they are.
    column->addStretch(1);
    // A tap action is set only when there are alerts and a callback; an empty card does nothing
    // when tapped.
    if (!m_props.alerts.isEmpty() && m_props.onOpenLosses) {
        setTapAction(m_props.onOpenLosses);
        setCursor(Qt::PointingHandCursor);
    }
}

void LossAlertsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    dii::paintCardShell(p, this);
    paintRipple(p, QRectF(rect()));
}

// ---- builders ------------------------------------------------------------------------------

static bool dashboardNarrow(double width)
{
    // 768 px and less counts as narrow.
    return width <= 768;
}

FigureCard *topKpiCard(const QColor &color, const QString &badge, const QString &label, const QString &value,
                       std::function<void()> onTap, bool warningBadge, QWidget *parent)
{
    FigureCard::Props props;
    props.color = color;
    props.badge = badge;
    props.label = label;
    props.value = value;
    props.onTap = std::move(onTap);
    props.warningBadge = warningBadge;
    // Top cards share one value size and spacing; miniCard uses smaller ones.
    props.valueSize = 34;
    props.letterSpacing = -0.8;
    return new FigureCard(std::move(props), parent);
}

QWidget *topKpiCards(const QVTDashboardKpis &kpis, double width, std::function<void()> onOpenLosses, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(u"dashboardTopCards"_s);
    // The unpaid card has a warning badge, so its pill is always amber, and no tap; only the loss
    // card gets the losses callback.
    FigureCard *unpaid = topKpiCard(KitColor::amber, unpaidBadgeText(kpis.unpaid_count), u"à encaisser"_s,
                                    qvtFigureMoneyText(kpis.unpaid_amount), {}, true, block);
    unpaid->setObjectName(u"dashboardKpiUnpaid"_s);
    FigureCard *rent = topKpiCard(qvtTrendColor(kpis.rent_trend_class),
                                  qvtDashboardTrendText(kpis.rent_trend_class, kpis.rent_trend_pct),
                                  u"score de rentabilité"_s, QString::number(kpis.rent_score) + u"%"_s, {}, false, block);
    rent->setObjectName(u"dashboardKpiRent"_s);
    FigureCard *loss = topKpiCard(qvtTrendColorInverted(kpis.loss_trend_class),
                                  qvtDashboardTrendText(kpis.loss_trend_class, kpis.loss_trend_pct), u"score de perte"_s,
                                  QString::number(kpis.loss_score) + u"%"_s, std::move(onOpenLosses), false, block);
    loss->setObjectName(u"dashboardKpiLoss"_s);

    if (dashboardNarrow(width)) {
        // Narrow: the unpaid card on its own line, then rent and loss sharing the next line
        // equally.
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(unpaid);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(rent, 1);
        row->addWidget(loss, 1);
        column->addLayout(row);
        return block;
    }
    // Wide: each card takes the slot width given for a third of the page and a fixed 111 px
    // height; the trailing stretch packs them to the left.
    const int slot = int(qvtGridSlotWidth(width, 100.0 / 3));
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (FigureCard *card : {unpaid, rent, loss}) {
        card->setFixedSize(slot, 111);
        row->addWidget(card);
    }
    row->addStretch(1);
    return block;
}

FigureCard *miniCard(const QVTDashboardMiniCard &card, std::function<void()> onOpenLosses, QWidget *parent)
{
    FigureCard::Props props;
    props.value = miniCardValueText(card);
    props.badge = qvtDashboardTrendText(card.trend_class, card.trend_pct);
    props.label = card.label;
    props.color = miniCardColor(card);
    props.valueSize = 30;
    props.letterSpacing = -0.6;
    // Only a card that opens losses gets the callback; every other mini card has no tap.
    if (miniCardOpensLosses(card))
        props.onTap = std::move(onOpenLosses);
    auto *out = new FigureCard(std::move(props), parent);
    out->setObjectName(u"dashboardMiniCard"_s);
    return out;
}

QWidget *miniCards(const QList<QVTDashboardMiniCard> &cards, double width, std::function<void()> onOpenLosses,
                   QWidget *parent)
{
    // No cards means no block at all, so callers must handle a null result.
    if (cards.isEmpty())
        return nullptr;
    auto *block = new QWidget(parent);
    block->setObjectName(u"dashboardMiniCards"_s);
    auto *grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    if (dashboardNarrow(width)) {
        // Two equal columns; an odd last card keeps an empty right cell.
        for (int i = 0; i < cards.size(); ++i)
            grid->addWidget(miniCard(cards.at(i), onOpenLosses, block), i / 2, i % 2, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        grid->setAlignment(Qt::AlignTop);
        return block;
    }
    // Wide: four per row in quarter slots, so the fifth card starts row 1 at column 0.
    const int slot = int(qvtGridSlotWidth(width, 25));
    for (int i = 0; i < cards.size(); ++i) {
        FigureCard *card = miniCard(cards.at(i), onOpenLosses, block);
        card->setFixedWidth(slot);
        // 88 high; with desktop controls the content decides.
        if (!qvtUsesDesktopControls())
            card->setFixedHeight(88);
        grid->addWidget(card, i / 4, i % 4, Qt::AlignTop);
    }
    return block;
}

ChartCard *chartCard(const QVTDashboardChart &chart, const QString &serviceTime, bool plotAtBottom, Clock clock,
                     QWidget *parent)
{
    // Fields in Props order: chart, service time, plot flag, then clock.
    return new ChartCard({chart, serviceTime, plotAtBottom, std::move(clock)}, parent);
}

LossAlertsCard *lossAlertsCard(const QList<QVTDashboardLossAlert> &alerts, std::function<void()> onOpenLosses,
                               bool scrolling, QWidget *parent)
{
    return new LossAlertsCard({alerts, std::move(onOpenLosses), scrolling}, parent);
}

namespace {

// The chart card of the block: the page's own card given a new record (its
// bars then animate to their new heights), or a new one.
ChartCard *blockChart(const ChartAndLossInputs &inputs, bool plotAtBottom, QWidget *parent)
{
    // Only chartAndLossBlock calls this, after checking that the record is set.
    const QVTDashboardResult &record = *inputs.record;
    ChartCard *chart = inputs.chart;
    if (chart) {
        // setParent hides a widget, so show() is needed; the size limits from an earlier fixed
        // size are cleared before the new layout sets its own.
        chart->setParent(parent);
        chart->setMinimumSize(0, 0);
        chart->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        chart->setPlotAtBottom(plotAtBottom);
        chart->animationMs = inputs.animationMs;
        // This is where the bars animate: an equal chart only refreshes the service time and the
        // dimming.
        chart->setChart(record.chart, record.service_time);
        chart->show();
        return chart;
    }
    // A fresh card draws its bars at once; the duration is kept for later setChart calls.
    chart = chartCard(record.chart, record.service_time, plotAtBottom, inputs.clock, parent);
    chart->animationMs = inputs.animationMs;
    return chart;
}

} // namespace

QWidget *chartAndLossBlock(const ChartAndLossInputs &inputs, QWidget *parent)
{
    // Three outcomes: the chart alone without the loss gate, the loss list alone without stats, or
    // both side by side or stacked.
    if (!inputs.record || (!inputs.canSeeStats && !inputs.lossGate))
        return nullptr;
    const QVTDashboardResult &record = *inputs.record;
    if (!inputs.lossGate)
        return blockChart(inputs, false, parent);
    if (!inputs.canSeeStats)
        return lossAlertsCard(record.loss_alerts, inputs.onOpenLosses, false, parent);

    auto *block = new QWidget(parent);
    block->setObjectName(u"dashboardChartAndLoss"_s);
    // An explicit narrow flag wins over the width test.
    const bool narrow = inputs.narrow.value_or(dashboardNarrow(inputs.width));
    if (narrow) {
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(blockChart(inputs, false, block));
        column->addWidget(lossAlertsCard(record.loss_alerts, inputs.onOpenLosses, false, block));
        return block;
    }
    // 60 and 40 parts of the width, 10 apart, both 305 high.
    const int free = std::max(0, int(inputs.width) - 10);
    // A 1000 px width leaves 990, giving the chart 594 px and the loss list 396.
    const int chartWidth = int(std::lround(free * 0.6));
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    ChartCard *chart = blockChart(inputs, true, block);
    chart->setFixedSize(chartWidth, 305);
    LossAlertsCard *loss = lossAlertsCard(record.loss_alerts, inputs.onOpenLosses, true, block);
    loss->setFixedSize(free - chartWidth, 305);
    row->addWidget(chart);
    row->addWidget(loss);
    row->addStretch(1);
    // The block is fixed at the cards' 305 px, so the row's layout cannot make it taller.
    block->setFixedHeight(305);
    return block;
}

} // namespace DashboardIndicators
