#pragma once

// The end of the reports page: what the backend's breakdowns endpoint
// computed for the period — three tables of the catalogue sections, the
// paid orders per day and two-hour slot, and the losses of the last 14 days
// against the 14 before. Day columns of the activity grid and the day pairs
// of the wide losses strip are made only as they scroll into view.

#include "reports/report_data.h"
#include "reports/reports_tab.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class ReportsTabState;

// The shapes of the activity grid, read defensively: the payload is
// trusted for nothing.
struct ReportActivityModel
{
    int firstDay = 0;     // grid_start clamped into the days
    int dayCount = 0;     // the shown days
    qint64 gridMax = 1;   // above 0: grid_max, else the largest shown count (at least 1)

    static ReportActivityModel of(const ReportBreakdowns &b);
    // The count of shown day k and slot s; 0 when missing.
    static qint64 count(const ReportBreakdowns &b, int dayIndex, int slot);
    // 0 for no order, else ceil(4 × count ÷ max), kept within 1..4.
    static int level(qint64 count, qint64 gridMax);
    // max(32, (cardWidth − 24 − 90) ÷ n).
    static double columnWidth(double cardWidth, int dayCount);
    // "10/03/2025, 12h-14h, 3 commandes".
    static QString cellName(const QDate &day, const QString &slot, qint64 count);
    // The same with the day already written ("10/03/2025").
    static QString cellName(const QString &dayText, const QString &slot, qint64 count);
    // "Lun." … "Dim."
    static QString weekday(const QDate &day);
};

// The losses chart's figures: usable with at least 28 values, as many as the days.
struct ReportLossesModel
{
    bool usable = false;
    QList<double> before; // the 14 days before the shown ones
    QList<double> shown;  // the last 14 days
    QList<QDate> beforeDays;
    QList<QDate> shownDays;
    double max = 0;       // the largest of the 28 values, at least 0
    double total = 0;     // the sum of the shown days

    static ReportLossesModel of(const ReportBreakdowns &b);
    // barHeight × max(value ÷ max, 0.12) above 0; else min(barHeight, 5).
    static double barHeight(double value, double max, double barArea);
    // "10/03/2025 · 12.50€"
    static QString tooltip(const QDate &day, double value);
};

class ReportBreakdownsView : public QWidget
{
    Q_OBJECT
public:
    ReportBreakdownsView(ReportsTabState *state, QWidget *parent = nullptr);

    // One cell of a section table: money for "sales", "N%" for "share",
    // a rounded number otherwise; the server's trend.
    static ReportTableCell rayonMetricCell(const QString &metric, const QJsonObject &cell);
    static bool isWide(int width) { return width > 768; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *rayonCard(const ReportBreakdowns &b, const QString &metric, const QString &title,
                       std::optional<int> cardWidth, QWidget *parent);

    QPointer<ReportsTabState> m_state;
    QPointer<QWidget> m_content;
    int m_builtForWidth = -1;
};

// The activity grid's card; the day columns are made as they scroll into view.
class ReportActivityCard : public QWidget
{
    Q_OBJECT
public:
    ReportActivityCard(const ReportBreakdowns &b, int cardWidth, QWidget *parent = nullptr);
    // How many day columns have been made so far.
    int builtColumns() const;
    int dayCount() const { return m_model.dayCount; }
    QScrollArea *strip() const { return m_scroll; }

private:
    ReportBreakdowns m_breakdowns;
    ReportActivityModel m_model;
    QScrollArea *m_scroll = nullptr;
};

// The losses card.
class ReportLossesCard : public QWidget
{
    Q_OBJECT
public:
    ReportLossesCard(const ReportBreakdowns &b, bool wide, QWidget *parent = nullptr);
    const ReportLossesModel &model() const { return m_model; }

private:
    ReportLossesModel m_model;
};
