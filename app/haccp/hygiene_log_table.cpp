/*
 * Lays out and paints a log table inside one widget. qvtHygieneTableGeometry turns column weights
 * and an offered card width into a table width and per-column widths, which the caller passes to
 * setGeometryFor. relayout then derives the header, row and empty-state heights from the fonts and
 * fixes the widget's size. paintEvent draws only the rows that cross the dirty rectangle, and
 * cellAt maps a point back to (row, column) for tooltips, the hover cursor and taps. A tap runs a
 * button cell's onTap only when press and release land on the same button, tracked in m_pressed,
 * which setRows clears.
 */
#include "haccp/hygiene_log_table.h"

#include "frame/icons.h"
#include "frame/theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal logTableCellPad = 8;    // above and below text cells
// Button cells are a box of this size, right-aligned and vertically centred in their cell by
// buttonRect. relayout grows the row height to fit it plus logTableButtonPad on each side.
constexpr qreal logTableButtonW = 32;
constexpr qreal logTableButtonH = 28;
constexpr qreal logTableButtonPad = 6;  // above and below buttons

} // namespace

// Treats each weight as pixels at one unit per weight, and counts a fixed photo column as
// hygieneFixedPhotoWidth instead of its weight. For example, weights 2 and 3 plus a photo column
// give 61.
qreal qvtHygieneTableMinimumWidth(const QList<HygieneTableColumn> &columns)
{
    qreal sum = 0;
    for (const HygieneTableColumn &c : columns)
        sum += c.fixedPhoto ? hygieneFixedPhotoWidth : c.weight;
    return sum;
}

HygieneTableGeometry qvtHygieneTableGeometry(const QList<HygieneTableColumn> &columns, qreal offeredWidth,
                                             bool compact)
{
    HygieneTableGeometry g;
    // The card padding comes off both sides. The clamp to 1 keeps a tiny or negative offered width
    // from producing a zero or negative table.
    const qreal inner = std::max<qreal>(offeredWidth - 2 * hygieneCardPadding, 1);
    qreal weights = 0;
    bool fixed = false;
    for (const HygieneTableColumn &c : columns) {
        if (c.fixedPhoto)
            fixed = true;
        else
            weights += c.weight;
    }
    g.width = inner;
    // In compact mode the table never shrinks below its minimum width, where one weight unit is
    // one pixel. scrolls then tells the caller that the table is wider than the card's inner
    // width.
    if (compact)
        g.width = std::max(inner, qvtHygieneTableMinimumWidth(columns));
    g.scrolls = g.width > inner;
    // The photo column's width is taken out first, and the clamp keeps the shared width positive.
    // Example: offered 424, weights 2 and 3 plus a photo column, not compact, gives inner 400,
    // shared 344, unit 68.8 and columns 137.6, 206.4 and 56.
    const qreal shared = fixed ? std::max<qreal>(g.width - hygieneFixedPhotoWidth, 1) : g.width;
    // With no weighted columns the unit is 0, so weighted columns get width 0 instead of dividing
    // by zero.
    g.unit = weights > 0 ? shared / weights : 0;
    for (const HygieneTableColumn &c : columns)
        g.columns.append(c.fixedPhoto ? hygieneFixedPhotoWidth : c.weight * g.unit);
    return g;
}

HygieneTableCell HygieneTableCell::plain(const QString &text)
{
    HygieneTableCell c;
    c.kind = Kind::Text;
    c.text = qvtHygieneCellText(text);
    return c;
}

HygieneTableCell HygieneTableCell::strong(const QString &text)
{
    HygieneTableCell c = plain(text);
    c.kind = Kind::Strong;
    return c;
}

HygieneTableCell HygieneTableCell::operatorName(const QString &shortName, const QString &fullName)
{
    HygieneTableCell c = plain(shortName);
    // The cell shows the short name, or "-" when it is blank; the full name is used only as hover
    // text.
    c.tooltip = fullName.trimmed();
    return c;
}

HygieneTableCell HygieneTableCell::badge(const QString &label, const QString &tone, qreal radius)
{
    HygieneTableCell c;
    c.kind = Kind::Badge;
    // The radius is stored as given; paintEvent caps it at half the pill's height.
    c.text = label.trimmed().isEmpty() ? u"OK"_s : label.trimmed();
    c.tone = tone.trimmed().toLower();
    c.badgeRadius = radius;
    return c;
}

HygieneTableCell HygieneTableCell::button(const QString &icon, std::function<void()> onTap, const QString &tooltip)
{
    HygieneTableCell c;
    // Without an action the cell stays Empty. Nothing is drawn for it, and the mouse handlers pass
    // over it because its kind is not Button.
    if (!onTap)
        return c;
    c.kind = Kind::Button;
    c.icon = icon;
    c.onTap = std::move(onTap);
    c.tooltip = tooltip;
    return c;
}

QString qvtHygieneCellText(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? u"-"_s : t;
}

QColor qvtHygieneToneColor(const QString &tone)
{
    const QString t = tone.trimmed().toLower();
    if (t == "danger"_L1)
        return KitColor::red;
    if (t == "warning"_L1)
        return KitColor::amber;
    return KitColor::green;
}

HygieneInk qvtHygieneInk(const QColor &primary)
{
    return {primary, qvtAlpha(primary, 0.7), qvtAlpha(primary, 0.08)};
}

HygieneInk qvtHygieneInkAt(const QWidget *widget)
{
    return qvtHygieneInk(qvtThemeAt(widget).isDark() ? QColor(Qt::white) : KitColor::navy);
}

void qvtPaintHygieneCard(QWidget *card, const QColor &surface, const QColor &border)
{
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-wide antialiased border inside the widget, so it is not
    // clipped at the edges.
    path.addRoundedRect(QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::radius,
                        ThemeMetrics::radius);
    p.fillPath(path, surface);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// ---- the table -------------------------------------------------------------------------------

HygieneLogTable::HygieneLogTable(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"hygieneLogTable"_s);
    setMouseTracking(true);
    // The widget is not opaque because paintEvent fills no background, so the parent shows through
    // behind the cells.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The muted and border colours start out derived from the default primary colour; setColors
    // later replaces all three.
    const HygieneInk ink = qvtHygieneInk(m_primary);
    m_muted = ink.muted;
    m_border = ink.border;
    // Runs before any columns or rows exist so the empty state already has a height. The width
    // stays 1 until a geometry arrives.
    relayout();
}

void HygieneLogTable::setColumns(QList<HygieneTableColumn> columns)
{
    m_columns = std::move(columns);
    relayout();
}

void HygieneLogTable::setRows(QList<HygieneTableRow> rows)
{
    m_rows = std::move(rows);
    // New rows change what each index refers to, so a press in progress must not complete on
    // whatever cell now sits at that position.
    m_pressed = {-1, -1};
    relayout();
}

void HygieneLogTable::setEmptyText(const QString &text)
{
    m_emptyText = text;
    // Only a repaint is needed, because the empty-state height depends on the font, not on the
    // text.
    update();
}

void HygieneLogTable::setColors(const QColor &primary, const QColor &muted, const QColor &border)
{
    m_primary = primary;
    m_muted = muted;
    m_border = border;
    // Colours affect no size, so no relayout is needed.
    update();
}

void HygieneLogTable::setGeometryFor(const HygieneTableGeometry &geometry)
{
    m_geometry = geometry;
    relayout();
}

void HygieneLogTable::relayout()
{
    const QFontMetricsF text(qvtFontIn(this, 14, 400));
    const QFontMetricsF badge(qvtFontIn(this, 12, 600));
    // The header height is the bold font's height plus padding above and below, plus 2 for the
    // rule painted under it. With a font 17 high that is 17 + 16 + 2 = 35.
    m_headerHeight = int(std::ceil(QFontMetricsF(qvtFontIn(this, 14, 600)).height() + 2 * logTableCellPad)) + 2;
    qreal row = text.height() + 2 * logTableCellPad;
    // Only the first row is scanned for badges. Taking at most one row means an empty list gives
    // no iterations, and badges in later rows do not raise the height.
    for (const HygieneTableRow &r : std::as_const(m_rows).first(std::min<qsizetype>(m_rows.size(), 1))) {
        for (const HygieneTableCell &c : r) {
            if (c.kind == HygieneTableCell::Kind::Badge)
                row = std::max(row, badge.height() + 4 + 2 * logTableCellPad);
        }
    }
    for (const HygieneTableColumn &c : m_columns) {
        // Fixed photo columns and columns headed "Photo" or "Action" are taken to hold buttons.
        // Every row then grows to at least 28 + 2 × 6 = 40, whether or not a cell actually holds a
        // button.
        if (c.fixedPhoto || c.header == "Photo"_L1 || c.header == "Action"_L1)
            row = std::max(row, logTableButtonH + 2 * logTableButtonPad);
    }
    m_rowHeight = int(std::ceil(row));
    // The empty state is one text line with 12 above and below, matching the rectangle in which
    // paintEvent draws the empty text.
    m_emptyHeight = int(std::ceil(text.height() + 24));
    const int w = std::max(1, int(std::ceil(m_geometry.width)));
    // The widget's size is fixed to the whole table, so an enclosing scroll area does the
    // scrolling while paintEvent uses the dirty rectangle to skip rows outside the view.
    setFixedSize(w, tableHeight());
    update();
}

int HygieneLogTable::tableHeight() const
{
    // With no rows the body takes the empty-state height instead of zero.
    const int body = m_rows.isEmpty() ? m_emptyHeight : int(m_rows.size()) * m_rowHeight;
    return m_headerHeight + body;
}

QSize HygieneLogTable::sizeHint() const
{
    return {std::max(1, int(std::ceil(m_geometry.width))), tableHeight()};
}

qreal HygieneLogTable::columnLeft(int column) const
{
    qreal x = 0;
    // Sums the widths of the columns before this one. An index past the geometry gets the total
    // width of all columns.
    for (int i = 0; i < column && i < m_geometry.columns.size(); ++i)
        x += m_geometry.columns.at(i);
    return x;
}

QRectF HygieneLogTable::cellRect(int row, int column) const
{
    // Only the column index is checked, and a bad column gives a null rectangle that buttonRect
    // tests for. Any row index maps arithmetically below the header.
    if (column < 0 || column >= m_geometry.columns.size())
        return {};
    return QRectF(columnLeft(column), m_headerHeight + row * m_rowHeight, m_geometry.columns.at(column), m_rowHeight);
}

QRectF HygieneLogTable::buttonRect(int row, int column) const
{
    const QRectF cell = cellRect(row, column);
    if (cell.isNull())
        return {};
    // Aligned right, centred vertically.
    return QRectF(cell.right() - logTableButtonW, cell.center().y() - logTableButtonH / 2, logTableButtonW,
                  logTableButtonH);
}

QString HygieneLogTable::cellText(int row, int column) const
{
    const HygieneTableCell &c = cell(row, column);
    switch (c.kind) {
    case HygieneTableCell::Kind::Text:
    case HygieneTableCell::Kind::Strong:
    case HygieneTableCell::Kind::Badge:
        return c.text;
    // Empty and Button cells have no text.
    default:
        return {};
    }
}

std::pair<int, int> HygieneLogTable::cellAt(const QPointF &point) const
{
    // Points over the header hit no cell, and neither does any point when there are no rows.
    if (point.y() < m_headerHeight || m_rows.isEmpty())
        return {-1, -1};
    // Example: header 35, row height 40 and y 120 give (120 − 35) / 40 = 2.1, so row 2. The header
    // check above keeps the offset from being negative.
    const int row = int((point.y() - m_headerHeight) / m_rowHeight);
    if (row < 0 || row >= m_rows.size())
        return {-1, -1};
    qreal x = 0;
    for (int i = 0; i < m_geometry.columns.size(); ++i) {
        const qreal w = m_geometry.columns.at(i);
        if (point.x() >= x && point.x() < x + w)
            return {row, i < m_rows.at(row).size() ? i : -1};
        x += w;
    }
    return {-1, -1};
}

void HygieneLogTable::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the dirty rectangle is repainted; the header and any rows outside it are skipped.
    const QRect dirty = event->rect();
    const qreal width = m_geometry.width;
    const QFont headFont = qvtFontIn(this, 14, 600);
    const QFont textFont = qvtFontIn(this, 14, 400);
    const QFont strongFont = qvtFontIn(this, 14, 600);
    const QFont badgeFont = qvtFontIn(this, 12, 600);

    // Header row and its 2-wide rule.
    if (dirty.top() < m_headerHeight) {
        p.setFont(headFont);
        p.setPen(m_primary);
        const QFontMetricsF fm(headFont);
        for (int i = 0; i < m_columns.size() && i < m_geometry.columns.size(); ++i) {
            const QRectF box(columnLeft(i), 0, m_geometry.columns.at(i), m_headerHeight - 2);
            const QString label = fm.elidedText(m_columns.at(i).header, Qt::ElideRight, box.width());
            p.drawText(box, Qt::AlignVCenter | (m_columns.at(i).alignRight ? Qt::AlignRight : Qt::AlignLeft), label);
        }
        // The rule fills the bottom 2 pixels that relayout added to the header height.
        p.fillRect(QRectF(0, m_headerHeight - 2, width, 2), m_border);
    }

    if (m_rows.isEmpty()) {
        p.setFont(textFont);
        p.setPen(m_muted);
        // The text is drawn inside the 12-pixel margins that relayout added to the empty height.
        p.drawText(QRectF(0, m_headerHeight + 12, width, m_emptyHeight - 24), Qt::AlignLeft | Qt::AlignVCenter,
                   m_emptyText);
        return;
    }

    // These are the first and last rows touching the dirty area. Example: header 35, row height
    // 40, dirty y from 100 to 219 gives rows 65/40 = 1 to 184/40 = 4. last is clamped to the final
    // row, and first is clamped to 0 when the dirty area starts in the header.
    const int first = std::max(0, (dirty.top() - m_headerHeight) / m_rowHeight);
    const int last = std::min(int(m_rows.size()) - 1, (dirty.bottom() - m_headerHeight) / m_rowHeight);
    const QFontMetricsF textMetrics(textFont);
    const QFontMetricsF strongMetrics(strongFont);
    const QFontMetricsF badgeMetrics(badgeFont);
    for (int r = first; r <= last; ++r) {
        const HygieneTableRow &row = m_rows.at(r);
        const qreal top = m_headerHeight + r * m_rowHeight;
        for (int c = 0; c < row.size() && c < m_geometry.columns.size(); ++c) {
            const HygieneTableCell &cell = row.at(c);
            const QRectF box(columnLeft(c), top, m_geometry.columns.at(c), m_rowHeight);
            switch (cell.kind) {
            case HygieneTableCell::Kind::Empty:
                break;
            case HygieneTableCell::Kind::Text:
            case HygieneTableCell::Kind::Strong: {
                const bool strong = cell.kind == HygieneTableCell::Kind::Strong;
                p.setFont(strong ? strongFont : textFont);
                p.setPen(strong ? m_primary : m_muted);
                // Text is elided to the cell width minus 4, so neighbouring columns keep a gap.
                // Strong cells use the bold metrics and the primary colour; plain cells use the
                // muted colour.
                const QString shown = (strong ? strongMetrics : textMetrics)
                                          .elidedText(cell.text, Qt::ElideRight, std::max<qreal>(box.width() - 4, 0));
                p.drawText(box.adjusted(0, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
                break;
            }
            case HygieneTableCell::Kind::Badge: {
                const QColor tone = qvtHygieneToneColor(cell.tone);
                // The label leaves 16 for the pill's side padding and 4 as a gap. The pill is as
                // wide as its elided label plus 16 and sits at the cell's left edge.
                const qreal maxText = std::max<qreal>(box.width() - 16 - 4, 0);
                const QString label = badgeMetrics.elidedText(cell.text, Qt::ElideRight, maxText);
                const qreal w = badgeMetrics.horizontalAdvance(label) + 16;
                const qreal h = badgeMetrics.height() + 4;
                const QRectF pill(box.left(), box.center().y() - h / 2, w, h);
                QPainterPath path;
                // Capping the radius at half the height turns a large radius into a full capsule
                // instead of a distorted path.
                path.addRoundedRect(pill, std::min(cell.badgeRadius, h / 2), std::min(cell.badgeRadius, h / 2));
                p.fillPath(path, qvtAlpha(tone, 0.10));
                p.setFont(badgeFont);
                p.setPen(tone);
                p.drawText(pill, Qt::AlignCenter, label);
                break;
            }
            case HygieneTableCell::Kind::Button: {
                // The button is inset half a pixel so the 1-wide outline stays crisp, and the
                // 15×15 icon is centred in it.
                const QRectF b = buttonRect(r, c).adjusted(0.5, 0.5, -0.5, -0.5);
                QPainterPath path;
                path.addRoundedRect(b, 6, 6);
                p.setPen(QPen(m_border, 1));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
                const QRectF icon(b.center().x() - 7.5, b.center().y() - 7.5, 15, 15);
                qvtPaintIcon(p, icon, cell.icon, m_muted);
                break;
            }
            }
        }
        // A separator is drawn in the bottom pixel of every row except the last.
        if (r < m_rows.size() - 1)
            p.fillRect(QRectF(0, top + m_rowHeight - 1, width, 1), m_border);
    }
}

bool HygieneLogTable::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto [row, column] = cellAt(help->pos());
        QString tip;
        if (row >= 0 && column >= 0) {
            const HygieneTableCell &c = cell(row, column);
            // Button cells show their tooltip only over the button rectangle; other cells show
            // theirs anywhere in the cell.
            if (c.kind != HygieneTableCell::Kind::Button || buttonRect(row, column).contains(help->pos()))
                tip = c.tooltip;
        }
        // With no tip, any tooltip on screen is hidden and the event is marked ignored. Returning
        // true still keeps QWidget from handling it.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void HygieneLogTable::mousePressEvent(QMouseEvent *event)
{
    // The press is reset first, so a press outside any button clears an earlier one.
    m_pressed = {-1, -1};
    const auto [row, column] = cellAt(event->position());
    if (row >= 0 && column >= 0 && cell(row, column).kind == HygieneTableCell::Kind::Button
        && buttonRect(row, column).contains(event->position()))
        m_pressed = {row, column};
    QWidget::mousePressEvent(event);
}

void HygieneLogTable::mouseReleaseEvent(QMouseEvent *event)
{
    const auto pressed = m_pressed;
    m_pressed = {-1, -1};
    const auto [row, column] = cellAt(event->position());
    // A tap needs the press and release on the same cell, with the release still inside the
    // button, so dragging off the button cancels it.
    if (pressed.first >= 0 && pressed == std::make_pair(row, column)
        && buttonRect(row, column).contains(event->position())) {
        // The action is copied out of the cell before the call, so it keeps running even if it
        // replaces the rows through setRows.
        const std::function<void()> action = cell(row, column).onTap;
        if (action)
            action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HygieneLogTable::mouseMoveEvent(QMouseEvent *event)
{
    const auto [row, column] = cellAt(event->position());
    const bool onButton = row >= 0 && column >= 0 && cell(row, column).kind == HygieneTableCell::Kind::Button
                          && buttonRect(row, column).contains(event->position());
    // The pointing hand appears only over a button's rectangle, not over the rest of its cell.
    setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
