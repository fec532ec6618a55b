#pragma once

// The reports page: the period's indicators, the sales and preparation times
// per platform, the options of one group, three product tables, then the
// breakdowns view. It owns its state (reports_tab_state.h) and rebuilds from
// it whenever it changes.

#include "reports/report_data.h"
#include "reports/reports_tab_state.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QTimer;

// One cell of a table: its text and its trend.
struct ReportTableCell
{
    QString text;
    ReportTrend trend;
};

// One product line of a product table: the name, the picture, then the
// total, "caisse", "uber" and "deliveroo" cells.
struct ReportProductTableRow
{
    QString name;
    QString imageUrl;
    QList<ReportTableCell> cells;
};

// One option line of the options card.
struct ReportOptionRow
{
    QString label;      // "x3 Frites"
    QString amountText; // the current amount
    QString shareText;  // "40%"
    ReportTrend trend;
};

// The four indicator cards' values and trends.
struct ReportIndicators
{
    QString salesText;
    ReportTrend salesTrend;
    QString ordersText;
    ReportTrend ordersTrend;
    QString itemsText;
    ReportTrend itemsTrend;
    QString lossesText;
    ReportTrend lossesTrend;
};

enum class ReportProductMetric { Amounts, Quantities, Percentages };

class ReportsTab : public QWidget
{
    Q_OBJECT
public:
    // The state starts (breakdowns and first refresh) with the page.
    explicit ReportsTab(ReportsTabInputs inputs, QWidget *parent = nullptr);
    // A state made beforehand, not yet started (tests shorten its limits).
    ReportsTab(ReportsTabInputs inputs, ReportsTabState *state, QWidget *parent = nullptr);

    void setInputs(ReportsTabInputs inputs);
    ReportsTabState *state() const { return m_state; }

    // The header's refresh: new breakdowns, the shell's orders, then the figures.
    QCoro::Task<> manualRefreshReports();
    // The option-group choice through the modal select picker.
    QCoro::Task<> openOptionGroupPicker();
    // Builds what the page shows again from its state (the option group
    // chosen, the figures held, the place scrolled to), in the palette of now.
    void rebuild();

    // ---- rules -------------------------------------------------------------------------------
    // "DD/MM/YYYY → DD/MM/YYYY"; empty when a bound does not parse.
    static QString rangeLabel(const ReportRangeSql &range);
    // The period label trimmed, else the range's, else "Aujourd’hui".
    static QString headerLabel(const QString &periodLabel, const ReportRangeSql &range);
    // "0m00s", "1m05s", "62m05s".
    static QString formatDuration(qint64 seconds);
    // "↑12%", "↓7%"; empty for no trend or 0 %.
    static QString trendText(const ReportTrend &trend);
    // Up green, down red, anything else navy at 70 %.
    static QColor trendTone(const ReportTrend &trend);
    // The preparation change's badge: "+1m05s", "-1m15s", "+0m00s".
    static QString prepDeltaText(qint64 deltaSeconds);
    static bool isWide(int width) { return width > 768; }

    static ReportIndicators indicators(const ReportsData &data);
    // The 40 best-selling products of the current range as one table's rows:
    // the total, then the "caisse", "uber" and "deliveroo" cells.
    static QList<ReportProductTableRow> productTable(const ReportAggregate &current, const ReportAggregate &previous,
                                                     ReportProductMetric metric);
    // The selected group's options (at most 40, by amount) with their shares
    // of the whole group.
    static QList<ReportOptionRow> optionRows(const ReportAggregate &current, const ReportAggregate &previous,
                                             const QString &group);
    // The option group the selector shows.
    static QString shownOptionGroup(const QString &selected, const QStringList &groups);
    // The width of a table of that many value columns in a card of that
    // width (none: the width inside the page): never below 740 for four.
    static int tableWidth(std::optional<int> cardWidth, int availableInside, int metricColumns = 4);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLoaded();
    QWidget *headerCard(QWidget *parent);
    QWidget *indicatorCards(QWidget *parent);
    QWidget *listCards(QWidget *parent);
    QWidget *optionsCard(QWidget *parent);
    QWidget *productTableCard(ReportProductMetric metric, QWidget *parent);

    ReportsTabState *m_state = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    QTimer *m_rebuildTimer = nullptr;
    bool m_wide = false;
};
