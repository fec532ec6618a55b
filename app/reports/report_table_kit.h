#pragma once

// The reports page's building blocks: cards, section titles, badges, the
// picture box, and the table kit (rows of a 30-weight label and 17-weight
// value columns, in a box that scrolls sideways below 740 px).

#include "frame/sign_in_kit.h"
#include "reports/report_data.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStaticText>
#include <QList>
#include <QString>
#include <QWidget>

class QScrollArea;
struct ReportTableCell;

#include <optional>

// A card: the surface colour, rounded corners; its layout is a QVBoxLayout
// with the given inner spacing.
class ReportCard : public QWidget
{
    Q_OBJECT
public:
    explicit ReportCard(QMargins inset, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A filled rounded box (badges, rules, discs).
class ReportFilledBox : public QWidget
{
    Q_OBJECT
public:
    ReportFilledBox(const QColor &fill, qreal radius, QWidget *parent = nullptr);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// The busy ring of the report pages.
class ReportSpinner : public ProgressRing
{
    Q_OBJECT
public:
    explicit ReportSpinner(QWidget *parent = nullptr);
};

// A label of plain text: one line is laid out once and drawn from that
// (a label repaints often: scrolling, hovering); others as QLabel draws them.
class ReportTextLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool oneLine() const;
    mutable QSize m_textSize;
    mutable QString m_sizeFor;
    mutable QFont m_sizeFont;
    QStaticText m_line;
    QString m_lineFor;
    QFont m_lineFont;
};

// A one-line text that shrinks with its room and ends with "…" when cut.
class ReportElidedLabel : public ReportTextLabel
{
    Q_OBJECT
public:
    using ReportTextLabel::ReportTextLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The line as last drawn, laid out once for its text, width and font.
    QStaticText m_shown;
    QString m_shownFor;
    int m_shownWidth = -1;
    QFont m_shownFont;
};

QLabel *reportLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// The same as a ReportElidedLabel.
QLabel *reportElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// A scroll area and its content drawn over what lies behind them.
void reportTransparentScroll(QScrollArea *scroll);
QColor reportMutedColor(const QWidget *context);
QWidget *reportRule(int thickness, QWidget *parent);
// The title line, bottomPadding px, a 2 px rule, spaceBelow px.
QWidget *reportSectionTitle(const QString &title, int spaceBelow, QWidget *parent, int bottomPadding = 8,
                            QWidget *trailing = nullptr);
// A badge: the text in the colour on its 10 % background; objectName "reportBadge".
QWidget *reportBadge(const QString &text, const QColor &color, QWidget *parent);
// A line of a list card: the 45 × 45 picture box (when a picture is
// given), the label (muted, cut with "…"), an inline badge, a custom badge,
// the main value and a secondary value, 8 px above and below, a 1 px rule
// under it with the divider.
struct ReportListRowSpec
{
    bool divider = false;
    QString label;
    QString mainValue;
    bool picture = false;
    QString pictureAsset;
    QString pictureUrl;
    QString inlineBadgeText;
    QColor inlineBadgeColor;
    QString customBadge;
    QColor customBadgeColor;
    QColor mainColor;
    int mainWeight = 700;
    QString secondary;
};

// The row painted in one widget (objectName "reportRow"); its properties
// "inlineBadge", "customBadge", "customBadgeColor" and "secondary" tell what
// it shows (a blank badge is not shown).
QWidget *reportListRow(const ReportListRowSpec &spec, QWidget *parent);

// ---- table kit ---------------------------------------------------------------------------------

// A row of the label (weight 30) and the cells (weight 17 each).
QWidget *reportTableRowCells(const QList<QWidget *> &cells, QWidget *label, QWidget *parent);
QWidget *reportTableProductHeaderCell(const QString &text, QWidget *parent);
QWidget *reportTableValueHeaderCell(const QString &text, QWidget *parent);
// The header row over its 2 px rule.
QWidget *reportTableHeader(QWidget *headerRow, QWidget *parent);

// What leads the label of a body row: the 45 × 45 picture box (the asset it
// falls back to and the address), a 10 px disc, or nothing.
struct ReportTableRowLeading
{
    enum class Kind { None, Picture, Disc };
    Kind kind = Kind::None;
    QString asset;
    QString url;
    QColor disc;
};

struct ReportTableRowLayout
{
    bool wrap = false;     // the trend badges over the texts
    int minHeight = 0;     // of the row without its padding
    bool ruleBelow = true; // a 1 px rule under the row (all rows but the last)
};

// A body row of a table, painted in one widget: the label (at most two
// lines) after its leading, then the cells (their trend badge and text at the
// right of each column), 5 px above and below, the rule under it.
QWidget *reportTableBodyRow(const QString &label, const ReportTableRowLeading &leading,
                            const QList<ReportTableCell> &cells, int columns, QWidget *parent,
                            const ReportTableRowLayout &layout = {});
// The card: the title and the rows in a sideways-scrolling box of
// ReportsTab::tableWidth(cardWidth, …) px. objectName of the box: "reportTableBox".
QWidget *reportTableCard(const QList<QWidget *> &rows, const QString &title, QWidget *parent,
                         std::optional<int> cardWidth = std::nullopt, int metricColumns = 4);
// The text shown when a table has no row.
QWidget *reportTableEmpty(const QString &text, QWidget *parent);
