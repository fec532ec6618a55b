#pragma once

// The one drawing of a table of the plan: frame, number, covers with the
// people icon, payment dot, status strip and order badge. The live plan, the
// editor and the order-to-table dialog all paint through
// qvtPaintTablePlanTable; QVTTablePlanPreviewTable is the widget form that
// fills the box its parent gives it.

#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_records.h"

#include <QColor>
#include <QElapsedTimer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPainter;
class QVariantAnimation;
struct TextStyle;

// Values derived from a table for its drawing.
struct TablePlanTableLook
{
    bool horizontal = false; // rotation 90 or 270
    bool hasOrder = false;
    bool isReady = false;    // status key "prete"
    bool isWaiting = false;  // status key "en attente"
    QString label;           // "disponible" when blank
    QColor accent;
    QString badgeText;       // empty: no badge
    std::optional<QColor> paymentDot;
    QColor stripFill;        // the fill the strip moves to
    QColor stripText;
};

// liveTones: the live page's tone table, which also knows "defaut"
// (on-surface text on the card colour).
TablePlanTableLook tablePlanTableLook(const QVTTablePlanTable &table, const TablePlanColors &colors, bool blinkOn,
                                      bool liveTones = false);

struct TablePlanPaintOptions
{
    bool selected = false;
    bool blinkOn = false;
    bool liveTones = false;
    std::optional<QColor> stripFill; // the strip's fill during a fade (none: the target fill)
    bool busy = false;               // a progress ring in place of the label
    qreal busyAngle = 0;
    qreal opacity = 1;
};

namespace TablePlanDrawing {
inline constexpr qreal stripHeight = 34;
inline constexpr qreal coversRowHeight = 28;
inline constexpr qreal radius = 8;
inline constexpr qreal stripRadius = 7;
inline constexpr qreal dotSize = 7;
inline constexpr qreal iconSize = 16;
// The length of a strip's colour change; tests set 0.
extern int fadeMs;
} // namespace TablePlanDrawing

// Paints the table into box (its drawn size); the badge goes above box's top
// edge, outside the table's clip.
void qvtPaintTablePlanTable(QPainter &painter, const QRectF &box, const QVTTablePlanTable &table,
                            const TablePlanColors &colors, const TablePlanPaintOptions &options,
                            const QWidget *fontContext = nullptr);
// The two layers of that drawing: the body (frame, content, badge; the strip's
// place left in the surface colour) and the status strip over it, which alone
// changes while the plan blinks.
void qvtPaintTablePlanTableBody(QPainter &painter, const QRectF &box, const QVTTablePlanTable &table,
                                const TablePlanColors &colors, const TablePlanPaintOptions &options,
                                const QWidget *fontContext = nullptr);
void qvtPaintTablePlanTableStrip(QPainter &painter, const QRectF &box, const QVTTablePlanTable &table,
                                 const TablePlanColors &colors, const TablePlanPaintOptions &options,
                                 const QWidget *fontContext = nullptr);
// Where the badge goes for a table drawn in box (empty when it has none).
QRectF tablePlanBadgeRect(const QRectF &box, const QVTTablePlanTable &table, const QWidget *fontContext = nullptr);
// Where the status strip of a table drawn in box lies.
QRectF tablePlanStripRect(const QRectF &box);
// A fill between two colours, t in 0..1 eased in and out.
QColor tablePlanFadeColor(const QColor &from, const QColor &to, qreal t);

// One table as a widget: the table, a selection flag and the blink phase,
// given by the parent, which places it and handles every press. Its top
// badgeBand pixels hold the badge; the table fills the rest. The strip's fill
// changes by a fade.
class QVTTablePlanPreviewTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int badgeBand = 10;

    QVTTablePlanPreviewTable(QVTTablePlanTable table, bool selected, bool blinkOn, QWidget *parent = nullptr);
    // The table's box inside the widget.
    QRectF tableBox() const;
    void setTable(QVTTablePlanTable table);
    void setSelected(bool selected);
    void setBlinkOn(bool blinkOn);
    void setOpacity(qreal opacity);
    const QVTTablePlanTable &table() const { return m_table; }
    bool isSelected() const { return m_selected; }
    bool blinkOn() const { return m_blinkOn; }
    // The strip's fill drawn now.
    QColor stripFillNow() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void retarget();
    QVTTablePlanTable m_table;
    bool m_selected = false;
    bool m_blinkOn = false;
    qreal m_opacity = 1;
    QColor m_from;
    QColor m_to;
    QElapsedTimer m_fadeClock;
    QVariantAnimation *m_fade = nullptr;
};

// Pieces the live plan page and the order's table dialog both build.
// The header's two lines, added to row with stretch 1: "Plan de tables" in
// titleStyle over subtitle in the muted colour at subtitleSize. Returns the
// subtitle's label.
QLabel *qvtTablePlanTitles(QHBoxLayout *row, QWidget *header, const TextStyle &titleStyle, const QString &subtitle,
                           qreal subtitleSize);
// A holder of child, side px from its sides and 10 above.
QWidget *qvtTablePlanRow(QWidget *child, int side, QWidget *parent);
// The orange notice of the plan (word-wrapped, in a rounded tinted box).
QLabel *qvtTablePlanBanner(const TablePlanColors &colors, QWidget *parent);
