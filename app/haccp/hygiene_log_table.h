#pragma once

// The table of a HACCP log page, drawn in one widget: a month of readings is
// thousands of rows, so cells are painted, not built as widgets. Columns
// share the table's width by weight; a photo column may be fixed at 56.
// Cells are texts (plain or strong, an optional hover tooltip), status
// badges or small outlined buttons (photo, print) whose tap runs an action.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

struct HygieneTableColumn
{
    QString header;
    qreal weight = 0;         // share of the width
    bool fixedPhoto = false;  // the fixed 56-wide photo column (weight unused)
    bool alignRight = false;  // the header of the last column
};

// Width of the table and of each column for an offered card width.
struct HygieneTableGeometry
{
    qreal width = 0;     // W: the table's width
    qreal unit = 0;      // U: width of one weight unit
    QList<qreal> columns;
    bool scrolls = false; // wider than the card's inner width
};

inline constexpr qreal hygieneFixedPhotoWidth = 56;
inline constexpr qreal hygieneCardPadding = 12;

// The sum of the weights, plus 56 when a fixed photo column is there.
qreal qvtHygieneTableMinimumWidth(const QList<HygieneTableColumn> &columns);
// W = offered − 24 (at least 1), raised to the minimum width when compact.
HygieneTableGeometry qvtHygieneTableGeometry(const QList<HygieneTableColumn> &columns, qreal offeredWidth,
                                             bool compact);

struct HygieneTableCell
{
    enum class Kind { Empty, Text, Strong, Badge, Button };
    Kind kind = Kind::Empty;
    QString text;     // texts: shown ("-" when blank); badges: the label ("OK" when blank)
    QString tooltip;  // hover text (operator's full name, "Voir la photo")
    QString tone;     // badges: "danger", "warning", anything else green
    qreal badgeRadius = 6;
    QString icon;     // buttons: Feather name
    std::function<void()> onTap;

    static HygieneTableCell plain(const QString &text);
    static HygieneTableCell strong(const QString &text);
    static HygieneTableCell operatorName(const QString &shortName, const QString &fullName);
    static HygieneTableCell badge(const QString &label, const QString &tone, qreal radius);
    // None: an empty cell.
    static HygieneTableCell button(const QString &icon, std::function<void()> onTap, const QString &tooltip = {});
};

using HygieneTableRow = QList<HygieneTableCell>;

// The hygiene pages' colours: primary text, muted text at 70 % of it and
// rules at 8 %.
struct HygieneInk
{
    QColor primary;
    QColor muted;
    QColor border;
};
HygieneInk qvtHygieneInk(const QColor &primary);
// The ink of a widget's theme: white text in a dark theme, navy otherwise.
HygieneInk qvtHygieneInkAt(const QWidget *widget);

// A hygiene card's background: the surface in a rounded box with a 1-wide
// border, over the whole widget.
void qvtPaintHygieneCard(QWidget *card, const QColor &surface, const QColor &border);

// The text a column shows: the field trimmed, or "-" when blank.
QString qvtHygieneCellText(const QString &text);
// The badge colour of a tone (trimmed, lower-cased): red, amber or green.
QColor qvtHygieneToneColor(const QString &tone);

class HygieneLogTable : public QWidget
{
    Q_OBJECT
public:
    explicit HygieneLogTable(QWidget *parent = nullptr);

    void setColumns(QList<HygieneTableColumn> columns);
    void setRows(QList<HygieneTableRow> rows);
    void setEmptyText(const QString &text);
    void setColors(const QColor &primary, const QColor &muted, const QColor &border);
    // Lays the table out at width W with these column widths.
    void setGeometryFor(const HygieneTableGeometry &geometry);

    const QList<HygieneTableColumn> &columns() const { return m_columns; }
    const QList<HygieneTableRow> &rows() const { return m_rows; }
    const HygieneTableGeometry &tableGeometry() const { return m_geometry; }
    QString emptyText() const { return m_emptyText; }
    int rowCount() const { return int(m_rows.size()); }
    const HygieneTableCell &cell(int row, int column) const { return m_rows.at(row).at(column); }
    // The text drawn in a cell (badges: their label; buttons: "").
    QString cellText(int row, int column) const;
    // Where a cell lies in the widget; its button's rectangle for button cells.
    QRectF cellRect(int row, int column) const;
    QRectF buttonRect(int row, int column) const;
    int headerHeight() const { return m_headerHeight; }
    int rowHeight() const { return m_rowHeight; }
    int tableHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The cell under a point: (row, column) or (-1, -1).
    std::pair<int, int> cellAt(const QPointF &point) const;
    qreal columnLeft(int column) const;
    void relayout();

    QList<HygieneTableColumn> m_columns;
    QList<HygieneTableRow> m_rows;
    QString m_emptyText;
    HygieneTableGeometry m_geometry;
    QColor m_primary{0x1F, 0x30, 0x4F};
    QColor m_muted;
    QColor m_border;
    int m_headerHeight = 36;
    int m_rowHeight = 36;
    int m_emptyHeight = 44;
    std::pair<int, int> m_pressed{-1, -1};
};
