// The reports page, drawn from its state.

#include "client/figure_text.h"
#include "reports/reports_tab.h"

#include "client/date_time_text.h"
#include "client/order_display.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/scroll_place.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "reports/dashboard_kit.h"
#include "reports/report_breakdowns_view.h"
#include "reports/report_table_kit.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Cap on the rows of each product table and of the option list: both sort by amount, largest
// first, and keep only the first 40. The sorts are stable, so equal amounts keep the order of the
// aggregate.
constexpr int kReportsTabMaxRows = 40;

// A square outlined header button with a centred icon; inert without an action.
class ReportsTabHeaderButton : public TapWidget
{
public:
    // An empty onTap leaves the button disabled with no tap action, so it is drawn but ignores
    // taps. The header passes an empty refresh while a refresh runs, and an empty period action
    // when the shell gives none.
    ReportsTabHeaderButton(const QString &icon, std::function<void()> onTap, QWidget *parent)
        : TapWidget(parent)
    {
        setFixedSize(38, 38);
        setRippleRadius(10);
        setEnabled(bool(onTap));
        if (onTap)
            setTapAction(std::move(onTap));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DashboardIcon(icon, qvtThemeAt(this).textMuted, 18, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(qvtThemeAt(this).border, 1.5));
        // The 1.5 px pen is centred on the path, so an inset of half its width (0.75) keeps the
        // whole stroke inside the 38 px square. Without it the outer half would be clipped. The
        // ripple is clipped to the same rounded box.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(box, 10, 10);
        paintRipple(p, box);
    }
};

// The option-group selector: the group's name and a chevron in an outlined box.
class ReportsTabGroupSelector : public TapWidget
{
public:
    ReportsTabGroupSelector(const QString &text, QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"reportOptionGroupSelector"_s);
        setFixedHeight(36);
        // The selector's width is capped lower on a phone (148 px against 190 px), so the card's
        // title keeps room on a narrow screen.
        setMaximumWidth(qvtIsPhone(parent) ? 148 : 190);
        setRippleRadius(6);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 0, 8, 0);
        layout->setSpacing(6);
        QLabel *label = reportElidedLabel(text, qvtFontIn(parent, 13, 500), qvtThemeAt(parent).text, this);
        label->setObjectName(u"reportOptionGroupText"_s);
        const int textWidth = label->fontMetrics().horizontalAdvance(text);
        // The minimum is the text's width but at most 60 px. A short name is never cut, and a long
        // one may shrink to 60 px and end with "…".
        label->setMinimumWidth(qMin(textWidth, 60));
        layout->addWidget(label, 1);
        auto *chevron = new DashboardIcon(u"chevron-down"_s, qvtThemeAt(this).textMuted, 15, this);
        layout->addWidget(chevron);
        // The whole name where the title leaves room (the title gives way
        // first), down to the minimum on a narrow card.
        const QMargins margins = layout->contentsMargins();
        // m_wanted is the width that shows the whole name: both margins, the text, one extra
        // pixel, the spacing and the chevron. For example 8 + 100 + 1 + 6 + chevron + 8 for a 100
        // px name.
        m_wanted = margins.left() + textWidth + 1 + layout->spacing() + chevron->minimumWidth() + margins.right();
    }

    // The hint asks for the whole name but never more than the maximum width. A wanted 230 px on a
    // wide screen gives 190 px, and the label then elides.
    QSize sizeHint() const override { return QSize(qMin(m_wanted, maximumWidth()), 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(qvtThemeAt(this).border, 1));
        // The 1 px pen is inset by half a pixel on each side, so its stroke stays inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, 6, 6);
        paintRipple(p, box);
    }

private:
    // Set only in the constructor, from the text and fonts it was given.
    int m_wanted = 0;
};

// Builds a list card: 12 px inner margins except at the bottom, then the section title with no
// space below it. The optional trailing widget (the group selector) sits beside the title. Callers
// append their rows to the card's layout.
QWidget *reportsTabListCard(const QString &title, const QString &objectName, QWidget *trailing,
                            QWidget *parent)
{
    auto *card = new ReportCard(QMargins(12, 12, 12, 0), parent);
    card->setObjectName(objectName);
    card->layout()->addWidget(reportSectionTitle(title, 0, card, 8, trailing));
    return card;
}

// A muted line with 8 px above and below, shown in place of a list that has no row.
QWidget *reportsTabNoData(const QString &text, QWidget *parent)
{
    QLabel *label = reportLabel(text, qvtFontIn(parent, 14, 500), reportMutedColor(parent), parent);
    label->setObjectName(u"reportNoData"_s);
    label->setContentsMargins(0, 8, 0, 8);
    return label;
}

// Lays the page out at once. New widgets hand their sizes up one level per
// turn of the event loop (a table's height to its card, the card to the
// column, the column to its scroll area); handled here in turn, the first
// frame shows the page at rest instead of a passing layout repainted whole
// on the next turn.
void reportsTabSettleLayouts()
{
    // The filter sees every event of the application, counts each LayoutRequest that is delivered,
    // and returns false so the event still reaches its widget. It lives on the stack, so it is
    // removed before the function returns.
    struct Requests : QObject
    {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::LayoutRequest)
                ++seen;
            return false;
        }
    } requests;
    QCoreApplication::instance()->installEventFilter(&requests);
    // Each pass delivers the layout requests already posted. Handling them may post new ones for
    // the parents, and the next pass delivers those. The loop ends after a pass that delivers
    // none, or after 16 passes. A table, its card, the column and the scroll area take four passes
    // with requests, then a fifth that finds none.
    for (int pass = 0; pass < 16; ++pass) {
        const int before = requests.seen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (requests.seen == before)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&requests);
}

// Whole numbers as plain decimal digits, with no grouping of thousands.
QString reportsTabWhole(qint64 value)
{
    return QString::number(value);
}

// A product missing from an aggregate (often the previous period) counts as 0 in any bucket.
qint64 reportsTabBucketAmount(const ReportProductAgg *product, const QString &bucket)
{
    return product ? product->bucketAmount(bucket) : 0;
}

} // namespace

// ---- rules -----------------------------------------------------------------------------------

QString ReportsTab::rangeLabel(const ReportRangeSql &range)
{
    // Both ends must parse. Otherwise the result is empty, which headerLabel treats as having no
    // range.
    const auto start = qvtParseSqlDateTime(range.startSql);
    const auto end = qvtParseSqlDateTime(range.endSql);
    if (!start || !end)
        return {};
    return qvtDisplayDay(*start) + u" → "_s + qvtDisplayDay(*end);
}

// The order of fallbacks is the trimmed period label, then the range's days, then "Aujourd’hui". A
// label of spaces with an unparsable range gives "Aujourd’hui".
QString ReportsTab::headerLabel(const QString &periodLabel, const ReportRangeSql &range)
{
    if (const QString label = periodLabel.trimmed(); !label.isEmpty())
        return label;
    if (const QString label = rangeLabel(range); !label.isEmpty())
        return label;
    return u"Aujourd’hui"_s;
}

// Minutes are not folded into hours and seconds are padded to two digits. 125 gives "2m05s", 3725
// gives "62m05s", and 0 or any negative gives "0m00s".
QString ReportsTab::formatDuration(qint64 seconds)
{
    if (seconds < 1)
        return u"0m00s"_s;
    return u"%1m%2s"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The text is empty for the "vide" direction or a zero percent, and callers show no badge then.
// Any direction other than "up" gets the down arrow, so {up, 12} gives "↑12%" and {down, 5} gives
// "↓5%".
QString ReportsTab::trendText(const ReportTrend &trend)
{
    if (trend.direction == "vide"_L1 || trend.percent == 0)
        return {};
    return (trend.direction == "up"_L1 ? u"↑"_s : u"↓"_s) + QString::number(trend.percent) + u"%"_s;
}

QColor ReportsTab::trendTone(const ReportTrend &trend)
{
    if (trend.direction == "up"_L1)
        return KitColor::green;
    if (trend.direction == "down"_L1)
        return KitColor::red;
    return qvtAlpha(KitColor::navy, 0.7);
}

// The sign comes from the delta and the duration from its magnitude. -75 gives "-1m15s", and 0
// gives "+0m00s".
QString ReportsTab::prepDeltaText(qint64 deltaSeconds)
{
    return (deltaSeconds < 0 ? u"-"_s : u"+"_s) + formatDuration(deltaSeconds < 0 ? -deltaSeconds : deltaSeconds);
}

int ReportsTab::tableWidth(std::optional<int> cardWidth, int availableInside, int metricColumns)
{
    // The card's inner spacing (24) and its outer margin (4 each side).
    const int w = cardWidth ? *cardWidth - 24 - 8 : availableInside;
    // The label column weighs 30 and each metric column 17. With four metric columns the weight is
    // 98, the full row.
    const int weight = 30 + 17 * metricColumns;
    // The inner width never goes below 740, and it is scaled by the columns' share of 98. A 500 px
    // card gives w = 468, so 740 px with four columns (a sideways scroll). With two columns and w
    // = 1000 it gives 1000 × 64 / 98 = 653. The qint64 keeps the product from overflowing.
    return int(qint64(std::max(740, w)) * weight / 98);
}

ReportIndicators ReportsTab::indicators(const ReportsData &data)
{
    const ReportAggregate &cur = data.currentAgg;
    const ReportAggregate &prev = data.previousAgg;
    const ReportTrends &t = data.trends;
    ReportIndicators out;
    // Sales and losses take the trend and the value given with the data when present, and
    // otherwise derive them from the current and previous aggregates. Orders and items are always
    // derived.
    out.salesTrend = t.hasSalesTrend ? t.salesTrend : trend(cur.salesTotal, prev.salesTotal);
    out.ordersTrend = trend(cur.orderCount, prev.orderCount);
    out.itemsTrend = trend(cur.itemCount, prev.itemCount);
    out.lossesTrend = t.hasLossesTrend ? t.lossesTrend : trend(cur.unpaidAmount, prev.unpaidAmount);
    out.salesText = t.salesValue ? qvtFigureMoneyText(*t.salesValue) : reportMoney(cur.salesTotal);
    out.ordersText = reportsTabWhole(cur.orderCount);
    out.itemsText = reportsTabWhole(cur.itemCount);
    out.lossesText = t.lossesValue ? qvtFigureMoneyText(*t.lossesValue) : reportMoney(cur.unpaidAmount);
    return out;
}

QList<ReportProductTableRow> ReportsTab::productTable(const ReportAggregate &current, const ReportAggregate &previous,
                                                      ReportProductMetric metric)
{
    QList<const std::pair<QString, ReportProductAgg> *> order;
    for (const auto &entry : current.products)
        order.append(&entry);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto *a, const auto *b) { return a->second.amount > b->second.amount; });
    if (order.size() > kReportsTabMaxRows)
        order.resize(kReportsTabMaxRows);
    // "web" and "external" count in the total but have no column.
    static const QStringList buckets{u"caisse"_s, u"uber"_s, u"deliveroo"_s};
    // The product's percentages: of all items, then of its three columns.
    const auto percentages = [](const ReportProductAgg *product, const ReportAggregate &agg) {
        // The first value is the product's share of all items sold. The next three are each
        // bucket's share of the sum of those three buckets only, so "web" and "external" do not
        // shrink them. With caisse 30, uber 10 and deliveroo 10 the base is 50, and the shares are
        // those of 30/50, 10/50 and 10/50. A null product, or a zero base, gives zeros.
        QList<qint64> values;
        const ReportUnits amount = product ? product->amount : 0;
        values.append(agg.itemsAmount > 0 ? reportRoundedPercent(amount, agg.itemsAmount) : 0);
        ReportUnits base = 0;
        for (const QString &bucket : buckets)
            base += reportsTabBucketAmount(product, bucket);
        for (const QString &bucket : buckets)
            values.append(base > 0 ? reportRoundedPercent(reportsTabBucketAmount(product, bucket), base) : 0);
        return values;
    };
    QList<ReportProductTableRow> rows;
    for (const auto *entry : std::as_const(order)) {
        const ReportProductAgg &cur = entry->second;
        // The previous period's product is found by name. When it is absent, every trend of the
        // row compares against 0.
        const ReportProductAgg *prev = previous.product(entry->first);
        ReportProductTableRow row;
        row.name = entry->first;
        row.imageUrl = cur.imageUrl;
        // Each metric gives four cells: the product's total, then caisse, uber and deliveroo. This
        // is the same order as the header built in productTableCard. Each cell pairs its text with
        // the trend against the previous period.
        switch (metric) {
        case ReportProductMetric::Amounts:
            row.cells.append({reportMoney(cur.amount), trend(cur.amount, prev ? prev->amount : 0)});
            for (const QString &bucket : buckets) {
                const ReportUnits now = cur.bucketAmount(bucket);
                row.cells.append({reportMoney(now), trend(now, reportsTabBucketAmount(prev, bucket))});
            }
            break;
        case ReportProductMetric::Quantities:
            row.cells.append({reportsTabWhole(cur.quantity), trend(cur.quantity, prev ? prev->quantity : 0)});
            for (const QString &bucket : buckets) {
                const qint64 now = cur.bucketQuantity(bucket);
                row.cells.append({reportsTabWhole(now), trend(now, prev ? prev->bucketQuantity(bucket) : 0)});
            }
            break;
        // Both lists hold four values in the same order, so index i compares like with like. The
        // previous values use the previous aggregate's totals.
        case ReportProductMetric::Percentages: {
            const QList<qint64> now = percentages(&cur, current);
            const QList<qint64> before = percentages(prev, previous);
            for (qsizetype i = 0; i < now.size(); ++i)
                row.cells.append({QString::number(now.at(i)) + u"%"_s, trend(now.at(i), before.at(i))});
            break;
        }
        }
        rows.append(row);
    }
    return rows;
}

QList<ReportOptionRow> ReportsTab::optionRows(const ReportAggregate &current, const ReportAggregate &previous,
                                              const QString &group)
{
    // There are no rows for a blank group name or a group absent from the current period.
    if (group.isEmpty())
        return {};
    const auto *cur = current.optionGroup(group);
    if (!cur)
        return {};
    const auto *prev = previous.optionGroup(group);
    // The total covers every option of the group before the cap to 40, so shares stay relative to
    // the whole group.
    ReportUnits total = 0;
    for (const auto &entry : *cur)
        total += entry.second.amount;
    QList<const std::pair<QString, ReportOptionAgg> *> order;
    for (const auto &entry : *cur)
        order.append(&entry);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto *a, const auto *b) { return a->second.amount > b->second.amount; });
    if (order.size() > kReportsTabMaxRows)
        order.resize(kReportsTabMaxRows);
    QList<ReportOptionRow> rows;
    for (const auto *entry : std::as_const(order)) {
        const ReportOptionAgg &option = entry->second;
        // The previous amount is found by a linear scan on the option's key. It stays 0 when the
        // option is new, and a later duplicate key would overwrite an earlier one.
        ReportUnits before = 0;
        if (prev) {
            for (const auto &p : *prev) {
                if (p.first == entry->first)
                    before = p.second.amount;
            }
        }
        // A blank label is shown as "Option".
        const QString label = option.label.trimmed().isEmpty() ? u"Option"_s : option.label.trimmed();
        ReportOptionRow row;
        // For example quantity 3 with label "Sauce" gives "x3 Sauce".
        row.label = u"x"_s + QString::number(option.quantity) + u" "_s + label;
        row.amountText = reportMoney(option.amount);
        row.shareText = QString::number(total > 0 ? reportRoundedPercent(option.amount, total) : 0) + u"%"_s;
        row.trend = trend(option.amount, before);
        rows.append(row);
    }
    return rows;
}

// A non-blank selection is shown trimmed. Otherwise the first group is shown, or nothing when
// there are no groups.
QString ReportsTab::shownOptionGroup(const QString &selected, const QStringList &groups)
{
    const QString trimmed = selected.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return groups.isEmpty() ? QString() : groups.first();
}

// ---- the page --------------------------------------------------------------------------------

ReportsTab::ReportsTab(ReportsTabInputs inputs, QWidget *parent)
    : ReportsTab(inputs, new ReportsTabState(inputs), parent)
{
    // The state is started only after the delegated constructor has connected its changed signal,
    // so changes made while it starts schedule a rebuild.
    m_state->initState();
}

ReportsTab::ReportsTab(ReportsTabInputs inputs, ReportsTabState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    Q_UNUSED(inputs);
    setObjectName(u"reportsTab"_s);
    // The page owns the state from here on, and deletes it with itself.
    m_state->setParent(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_wide = isWide(width());
    // Changes that come together (figures, then breakdowns) make one rebuild.
    m_rebuildTimer = new QTimer(this);
    // A single shot with a zero interval: every changed signal in one turn of the event loop
    // restarts the same timer. They yield one rebuild on the next turn.
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(0);
    connect(m_rebuildTimer, &QTimer::timeout, this, &ReportsTab::rebuild);
    connect(m_state, &ReportsTabState::changed, m_rebuildTimer, qOverload<>(&QTimer::start));
    // The first build is made at once, so the page never shows empty.
    rebuild();
}

void ReportsTab::setInputs(ReportsTabInputs inputs)
{
    // The shell hands new inputs on each of its changes: only a new label
    // changes what is shown (a reload rebuilds through the state).
    const bool relabel = inputs.periodLabel != m_state->inputs().periodLabel;
    // Every new input is stored, but only a new period label rebuilds here.
    m_state->setInputs(std::move(inputs));
    if (relabel)
        rebuild();
}

// A page built while hidden skips settling in rebuild, and is laid out here when shown.
void ReportsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What showing built (the breakdowns at their width) is laid out now.
    reportsTabSettleLayouts();
}

void ReportsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing between wide and narrow rebuilds, because only that changes the grids. Other
    // resizes are left to the layouts.
    if (isWide(width()) != m_wide)
        rebuild();
}

QCoro::Task<> ReportsTab::manualRefreshReports()
{
    // A second tap during a refresh does nothing.
    if (m_state->refreshing())
        co_return;
    // The page may be destroyed while the shell's refresh is awaited. The guard stops before
    // m_state is touched afterwards.
    QPointer<ReportsTab> self(this);
    m_state->reloadBreakdowns();
    // Rebuilt at once so the page reflects the reload of the breakdowns before the awaits.
    rebuild();
    // The shell reloads its orders first; the figures are collected after.
    if (const auto onRefresh = m_state->inputs().onRefresh) {
        auto refreshing = onRefresh();
        co_await std::move(refreshing);
    }
    if (!self)
        co_return;
    auto pending = m_state->refreshReports();
    co_await std::move(pending);
}

QCoro::Task<> ReportsTab::openOptionGroupPicker()
{
    const QStringList groups = m_state->data().optionGroups;
    if (groups.isEmpty())
        co_return;
    QPointer<ReportsTab> self(this);
    QList<QVTModalSelectItem> items;
    for (const QString &group : groups)
        items.append({group, group, QString()});
    const QString selected = m_state->selectedOptionGroup();
    // The picker opens on the stored group when it still exists, and otherwise on the first one.
    const QString current = groups.contains(selected) ? selected : groups.first();
    auto pending = qvtOpenModalSelectPicker(this, current, items);
    const std::optional<QVariant> answer = co_await std::move(pending);
    // No answer means the picker was dismissed, and the selection is kept.
    if (!self || !answer)
        co_return;
    m_state->setSelectedOptionGroup(answer->toString());
}

void ReportsTab::rebuild()
{
    // A pending scheduled rebuild is cancelled, since this one covers it.
    m_rebuildTimer->stop();
    m_wide = isWide(width());
    const int scrollPosition = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // m_scroll is set again only by buildLoaded. The spinner and the error page leave it null.
    m_scroll = nullptr;
    if (m_content) {
        // The old content is hidden and unparented at once, so it leaves the layout and stops
        // painting. Its deletion waits for the event loop, because a rebuild can start from a tap
        // inside that content (the refresh button).
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    QWidget *content = nullptr;
    // Loading takes priority over an error, and an error over the loaded page.
    if (m_state->loading()) {
        content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addStretch(1);
        layout->addWidget(new ReportSpinner(content), 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else if (!m_state->error().isEmpty()) {
        content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addStretch(1);
        QLabel *text = reportLabel(m_state->error(), qvtFontIn(this, 16, 500), qvtThemeAt(this).text, content);
        text->setObjectName(u"reportsError"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addSpacing(10);
        SolidSiteBtn::Props props;
        props.label = u"Réessayer"_s;
        props.background = qvtThemeAt(this).primary;
        props.textColor = qvtThemeAt(this).onPrimary;
        props.fontSize = 16;
        // The retry holds a guarded pointer, so a tap after the state is gone does nothing.
        QPointer<ReportsTabState> state(m_state);
        props.onTap = [state] {
            if (state)
                qvtLaunch(state->refreshReports(), "Rapports");
        };
        auto *retry = new SolidSiteBtn(props, content);
        retry->setObjectName(u"reportsRetry"_s);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else {
        content = buildLoaded();
    }
    // The content is sized to the whole page before it is shown, so it is laid out once at the
    // right size instead of first at a passing one.
    content->setParent(this);
    m_content = content;
    layout()->addWidget(content);
    // At the page's size from the start: what it holds is laid out once,
    // not first at a passing size.
    content->setGeometry(rect());
    content->show();
    // A hidden page is settled later, in showEvent.
    if (isVisible())
        reportsTabSettleLayouts();
    // The new content keeps the place the reader had reached, once laid out.
    qvtRestoreScrollPlace(m_scroll, scrollPosition);
}

QWidget *ReportsTab::buildLoaded()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"reportsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column never scrolls sideways: wide tables scroll inside their own boxes.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reportTransparentScroll(scroll);
    m_scroll = scroll;
    auto *column = new QWidget;
    column->setObjectName(u"reportsColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The sections are stacked in page order: the header, the four indicators, the three list
    // cards, the three product tables, then the breakdowns.
    layout->addWidget(headerCard(column));
    layout->addWidget(indicatorCards(column));
    layout->addWidget(listCards(column));
    layout->addWidget(productTableCard(ReportProductMetric::Amounts, column));
    layout->addWidget(productTableCard(ReportProductMetric::Quantities, column));
    layout->addWidget(productTableCard(ReportProductMetric::Percentages, column));
    auto *breakdowns = new ReportBreakdownsView(m_state, column);
    layout->addWidget(breakdowns);
    // The trailing stretch keeps a short page at the top.
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

QWidget *ReportsTab::headerCard(QWidget *parent)
{
    auto *card = new ReportCard(QMargins(12, 12, 12, 12), parent);
    card->setObjectName(u"reportsHeader"_s);
    auto *line = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = reportLabel(u"Rapports"_s, qvtFontIn(this, 24, 700), qvtThemeAt(this).text, card);
    texts->addWidget(title);
    QLabel *period = reportLabel(headerLabel(m_state->inputs().periodLabel, m_state->data().currentRange),
                                 qvtFontIn(this, 14, 500), reportMutedColor(this), card);
    period->setObjectName(u"reportsPeriodLabel"_s);
    texts->addWidget(period);
    line->addLayout(texts, 1);
    QPointer<ReportsTab> self(this);
    std::function<void()> refresh;
    // While a refresh runs, refresh stays empty and the button is built disabled.
    if (!m_state->refreshing())
        refresh = [self] {
            if (self)
                qvtLaunch(self->manualRefreshReports(), "Rapports");
        };
    auto *refreshButton = new ReportsTabHeaderButton(u"refresh-cw"_s, refresh, card);
    refreshButton->setObjectName(u"reportsRefresh"_s);
    line->addWidget(refreshButton, 0, Qt::AlignVCenter);
    line->addSpacing(8);
    // Without an onOpenPeriod from the shell, the calendar button is disabled.
    std::function<void()> openPeriod = m_state->inputs().onOpenPeriod;
    auto *calendar = new ReportsTabHeaderButton(u"calendar"_s, openPeriod, card);
    calendar->setObjectName(u"reportsCalendar"_s);
    line->addWidget(calendar, 0, Qt::AlignVCenter);
    // The card's layout is a QVBoxLayout, and the cast reaches addLayout, which plain QLayout
    // lacks.
    static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
    return card;
}

QWidget *ReportsTab::indicatorCards(QWidget *parent)
{
    const ReportIndicators values = indicators(m_state->data());
    auto *box = new QWidget(parent);
    box->setObjectName(u"reportsIndicators"_s);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    struct Spec
    {
        QString key;
        QString title;
        QString value;
        ReportTrend trend;
    };
    const Spec specs[] = {{u"sales"_s, u"ventes totales"_s, values.salesText, values.salesTrend},
                          {u"orders"_s, u"commandes totales"_s, values.ordersText, values.ordersTrend},
                          {u"items"_s, u"articles vendus"_s, values.itemsText, values.itemsTrend},
                          {u"losses"_s, u"pertes estimées"_s, values.lossesText, values.lossesTrend}};
    // Four cards in one row when wide, otherwise two per row. Narrow, indices 0 to 3 land at
    // (0,0), (0,1), (1,0), (1,1).
    const int perLine = m_wide ? 4 : 2;
    int index = 0;
    for (const Spec &spec : specs) {
        auto *card = new ReportCard(QMargins(12, 10, 12, 10), box);
        card->setObjectName(u"reportsIndicator_"_s + spec.key);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        QLabel *value = reportLabel(spec.value, qvtFontIn(this, 26, 700, FontRole::Stat), qvtThemeAt(this).text, card);
        value->setObjectName(u"reportsIndicatorValue"_s);
        first->addWidget(value);
        const QString badge = trendText(spec.trend);
        // No badge when the trend has no text.
        if (!badge.isEmpty())
            first->addWidget(reportBadge(badge, trendTone(spec.trend), card));
        first->addStretch(1);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(first);
        card->layout()->addItem(new QSpacerItem(0, 2));
        card->layout()->addWidget(reportLabel(spec.title, qvtFontIn(this, 14, 500), reportMutedColor(this), card));
        grid->addWidget(card, index / perLine, index % perLine);
        ++index;
    }
    // Equal stretches give every indicator card the same width.
    for (int c = 0; c < perLine; ++c)
        grid->setColumnStretch(c, 1);
    return box;
}

QWidget *ReportsTab::listCards(QWidget *parent)
{
    const ReportPlatformAndPrepRows rows = m_state->buildPlatformAndPrepRows();
    auto *box = new QWidget(parent);
    box->setObjectName(u"reportsLists"_s);
    // The three list cards sit side by side when wide and are stacked otherwise.
    QBoxLayout *layout = m_wide ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                : static_cast<QBoxLayout *>(new QVBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    QWidget *platforms = reportsTabListCard(u"Plateformes"_s, u"reportsPlatforms"_s, nullptr, box);
    if (rows.platforms.isEmpty())
        platforms->layout()->addWidget(reportsTabNoData(u"Aucune donnée"_s, platforms));
    for (qsizetype i = 0; i < rows.platforms.size(); ++i) {
        const ReportPlatformCardRow &row = rows.platforms.at(i);
        ReportListRowSpec spec;
        // A divider under every row but the last.
        spec.divider = i + 1 < rows.platforms.size();
        spec.label = row.meta.label;
        spec.mainValue = reportMoney(row.sales);
        spec.picture = true;
        spec.pictureAsset = row.meta.asset;
        spec.pictureUrl = row.meta.imageUrl;
        spec.mainColor = reportMutedColor(this);
        spec.mainWeight = 500;
        spec.secondary = QString::number(row.sharePercent) + u"%"_s;
        // A platform with a 0 % share shows no trend badge, whatever its trend.
        if (row.sharePercent > 0) {
            spec.inlineBadgeText = trendText(row.trend);
            spec.inlineBadgeColor = trendTone(row.trend);
        }
        platforms->layout()->addWidget(reportListRow(spec, platforms));
    }

    QWidget *prep = reportsTabListCard(u"Temps de préparation"_s, u"reportsPreparation"_s, nullptr, box);
    if (rows.preparations.isEmpty())
        prep->layout()->addWidget(reportsTabNoData(u"Aucune donnée"_s, prep));
    for (qsizetype i = 0; i < rows.preparations.size(); ++i) {
        const ReportPrepCardRow &row = rows.preparations.at(i);
        ReportListRowSpec spec;
        spec.divider = i + 1 < rows.preparations.size();
        spec.label = row.meta.label;
        spec.mainValue = formatDuration(row.averageSeconds);
        spec.picture = true;
        spec.pictureAsset = row.meta.asset;
        spec.pictureUrl = row.meta.imageUrl;
        spec.customBadge = prepDeltaText(row.deltaSeconds);
        spec.customBadgeColor = KitColor::amber;
        prep->layout()->addWidget(reportListRow(spec, prep));
    }

    QWidget *options = optionsCard(box);
    for (QWidget *card : {platforms, prep, options}) {
        // A trailing stretch in each card keeps its rows at the top when cards side by side share
        // the tallest one's height.
        static_cast<QVBoxLayout *>(card->layout())->addStretch(1);
        layout->addWidget(card, 1);
    }
    return box;
}

QWidget *ReportsTab::optionsCard(QWidget *parent)
{
    const ReportsData &data = m_state->data();
    QWidget *selector = nullptr;
    // The group selector exists only when there are groups. It is placed beside the title.
    if (!data.optionGroups.isEmpty()) {
        auto *tap = new ReportsTabGroupSelector(shownOptionGroup(m_state->selectedOptionGroup(), data.optionGroups),
                                                parent);
        QPointer<ReportsTab> self(this);
        tap->setTapAction([self] {
            if (self)
                qvtLaunch(self->openOptionGroupPicker(), "Options par groupe");
        });
        selector = tap;
    }
    QWidget *card = reportsTabListCard(u"Options par groupe"_s, u"reportsOptions"_s, selector, parent);
    const QList<ReportOptionRow> rows = optionRows(data.currentAgg, data.previousAgg, m_state->selectedOptionGroup());
    if (rows.isEmpty()) {
        QLabel *none = reportLabel(u"Aucune option"_s, qvtFontIn(this, 14, 700), qvtThemeAt(this).text, card);
        none->setObjectName(u"reportsNoOption"_s);
        none->setContentsMargins(0, 8, 0, 10);
        card->layout()->addWidget(none);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReportOptionRow &row = rows.at(i);
        ReportListRowSpec spec;
        spec.divider = i + 1 < rows.size();
        spec.label = row.label;
        spec.mainValue = row.amountText;
        spec.mainColor = reportMutedColor(this);
        spec.mainWeight = 500;
        spec.secondary = row.shareText;
        spec.inlineBadgeText = trendText(row.trend);
        spec.inlineBadgeColor = trendTone(row.trend);
        card->layout()->addWidget(reportListRow(spec, card));
    }
    return card;
}

QWidget *ReportsTab::productTableCard(ReportProductMetric metric, QWidget *parent)
{
    const ReportsData &data = m_state->data();
    QString title, first, second, key;
    switch (metric) {
    case ReportProductMetric::Amounts:
        title = u"Totaux par produit"_s, first = u"Produits"_s, second = u"Total"_s, key = u"amounts"_s;
        break;
    case ReportProductMetric::Quantities:
        title = u"Quantités par produit"_s, first = u"Produits"_s, second = u"Quantité"_s, key = u"quantities"_s;
        break;
    case ReportProductMetric::Percentages:
        title = u"Pourcentages par produit"_s, first = u"Pourcentages"_s, second = u"Total"_s, key = u"percentages"_s;
        break;
    }
    // The holder only parents the header cells and rows while they are built. It is scheduled for
    // deletion once the card is made.
    auto *holder = new QWidget(parent);
    QList<QWidget *> headerCells;
    // The header's value columns follow the order of productTable's cells: the metric's total,
    // then caisse, Uber Eats and Deliveroo.
    for (const QString &text : {second, u"Caisse"_s, u"Uber Eats"_s, u"Deliveroo"_s})
        headerCells.append(reportTableValueHeaderCell(text, holder));
    QList<QWidget *> rows{
        reportTableHeader(reportTableRowCells(headerCells, reportTableProductHeaderCell(first, holder), holder), holder)};
    const QList<ReportProductTableRow> products = productTable(data.currentAgg, data.previousAgg, metric);
    if (products.isEmpty())
        rows.append(reportTableEmpty(u"Aucun produit"_s, holder));
    for (qsizetype i = 0; i < products.size(); ++i) {
        const ReportProductTableRow &product = products.at(i);
        ReportTableRowLeading leading;
        leading.kind = ReportTableRowLeading::Kind::Picture;
        // The bundled logo is the picture box's fallback for a product without a usable image
        // address.
        leading.asset = u"assets/images/logo-quorvante.png"_s;
        leading.url = product.imageUrl;
        ReportTableRowLayout layout;
        // A rule under every product row but the last.
        layout.ruleBelow = i + 1 < products.size();
        // Four metric columns, the same as the four cells of each row and reportTableCard's
        // default width.
        QWidget *row = reportTableBodyRow(product.name, leading, product.cells, 4, holder, layout);
        row->setObjectName(u"reportProductRow"_s);
        rows.append(row);
    }
    QWidget *card = reportTableCard(rows, title, parent);
    card->setObjectName(u"reportsProducts_"_s + key);
    holder->deleteLater();
    return card;
}
