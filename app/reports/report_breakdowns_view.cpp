// The reports' breakdowns view: section tables, activity grid, losses chart.

#include "client/figure_text.h"
#include "reports/report_breakdowns_view.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/palette.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "reports/dashboard_kit.h"
#include "reports/report_table_kit.h"
#include "reports/reports_tab_state.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFont>
#include <QHash>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStaticText>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// These are the fixed heights of the day header and of each slot row. The strip's height is the
// header plus one row per slot: 12 slots give 37 + 12 × 34 = 445.
constexpr int kBreakdownsHeaderHeight = 37;
constexpr int kBreakdownsSlotHeight = 34;
// This is the width of the slot-name column on the left. The column-width formula and the first
// build range subtract the same 90.
constexpr int kBreakdownsSlotColumn = 90;

QColor breakdownsShade(int level)
{
    QColor fill = KitColor::green;
    // Levels 0 to 4 become green at alpha 0, 0.25, 0.5, 0.75 and 1. Values outside that range are
    // clamped first.
    fill.setAlphaF(float(std::clamp(level, 0, 4)) / 4.0f);
    return fill;
}

// One shaded box of the grid or of the legend.
void breakdownsPaintCell(QPainter &p, const QRectF &box, int level, const QColor &border)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    // Level 0 draws only the outline, so a zero count shows as an empty box.
    p.setBrush(level > 0 ? QBrush(breakdownsShade(level)) : QBrush(Qt::NoBrush));
    // The box is inset by half the 1 px pen, so the stroke sits inside it.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

class BreakdownsLegendBox : public QWidget
{
public:
    BreakdownsLegendBox(int level, QWidget *parent)
        : QWidget(parent)
        , m_level(level)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        breakdownsPaintCell(p, QRectF(rect()), m_level, qvtThemeAt(this).border);
    }

private:
    int m_level;
};

// A cell of the grid: its count on its shade, announced by its day, slot and
// count. Cells are no widgets: their column paints them and announces them.
struct BreakdownsActivityCell
{
    qint64 count = 0;
    int level = 0;
    // The name read to assistive technology: the day text, the slot and the count followed by "
    // commandes".
    QString name;
    // The cell's rectangle within its column, below the 37 px header.
    QRect box; // in the column
};

// Cells of one count, shade, size and style look alike: each look is drawn
// once, then copied. style names the font and colours.
QPixmap breakdownsCellLook(const BreakdownsActivityCell &cell, qreal ratio, const QString &style, const QFont &font,
                           const QColor &text, const QColor &border)
{
    // The cache is allocated once and never freed, so no static destructor ever runs for it.
    static auto *looks = new QHash<QString, QPixmap>; // to the end of the program
    // The key holds everything that changes the picture: count, level, box size, pixel ratio and
    // the style string. For example, a count of 5 at level 2 in a 48×34 box at ratio 2 gives
    // "5/2/48x34@2/" followed by the style.
    const QString key = QString::number(cell.count) + u'/' + QString::number(cell.level) + u'/'
        + QString::number(cell.box.width()) + u'x' + QString::number(cell.box.height()) + u'@'
        + QString::number(ratio) + u'/' + style;
    if (const auto found = looks->constFind(key); found != looks->constEnd())
        return *found;
    // Once the cache holds more than 2048 looks, it is emptied whole rather than trimmed. This
    // bounds its memory, at the cost of drawing the looks again.
    if (looks->size() > 2048)
        looks->clear();
    // The pixmap is sized in device pixels and tagged with the ratio, so it is drawn at the cell's
    // logical size, sharp on high-density screens.
    QPixmap picture(cell.box.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    // The look is drawn from the pixmap's origin, 1.5 px inside the cell, which leaves a 3 px gap
    // between neighbouring cells.
    const QRectF box = QRectF(QPointF(), QSizeF(cell.box.size())).adjusted(1.5, 1.5, -1.5, -1.5);
    breakdownsPaintCell(p, box, cell.level, border);
    p.setPen(text);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, QString::number(cell.count));
    p.end();
    looks->insert(key, picture);
    return picture;
}

// A day column: its header is a child; it paints its cells' looks. A
// QObject class of its own, so that the accessibility factory recognises its
// columns with qobject_cast among whatever objects it is asked about.
class BreakdownsActivityColumn : public QWidget
{
    Q_OBJECT
public:
    // The font and colours are looked up once for the column's cells.
    BreakdownsActivityColumn(const QFont &font, const QColor &text, const QColor &border, QWidget *parent);

    // Cells are appended in slot order. Each index is also the cell's slot in the look list and in
    // the accessible children.
    void addCell(qint64 count, int level, const QString &name, const QRect &box)
    {
        m_cells.append({count, level, name, box});
    }
    const QList<BreakdownsActivityCell> &cells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const qreal ratio = devicePixelRatioF();
        // A change in the number of cells or in the pixel ratio, such as a move to another screen,
        // drops every look held. Each look is fetched again the next time its cell is painted.
        if (m_looks.size() != m_cells.size() || m_looksRatio != ratio) {
            m_looks = QList<QPixmap>(m_cells.size());
            m_looksRatio = ratio;
        }
        QPainter p(this);
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const BreakdownsActivityCell &cell = m_cells.at(i);
            // Only cells that meet the exposed rectangle are fetched and drawn.
            if (!event->rect().intersects(cell.box))
                continue;
            // A null pixmap marks a look not fetched yet, so each cell asks the shared cache at
            // most once between resets.
            if (m_looks.at(i).isNull())
                m_looks[i] = breakdownsCellLook(cell, ratio, m_style, m_font, m_text, m_border);
            p.drawPixmap(cell.box.topLeft(), m_looks.at(i));
        }
    }

private:
    QFont m_font;
    QColor m_text;
    QColor m_border;
    QString m_style;
    QList<BreakdownsActivityCell> m_cells;
    QList<QPixmap> m_looks;
    qreal m_looksRatio = 0;
};

// A cell as assistive technology sees it: a text of its column, named by
// its day, slot and count.
class BreakdownsCellAccessible : public QAccessibleInterface
{
public:
    BreakdownsCellAccessible(BreakdownsActivityColumn *column, int index)
        : m_column(column)
        , m_index(index)
    {
    }

    // The column is held through a QPointer. Once the column is destroyed, the interface reports
    // itself invalid and gives an empty name and rect and no window.
    bool isValid() const override { return m_column && m_index < m_column->cells().size(); }
    // A cell has no QObject of its own; it exists only as an index into its column's cells.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_column ? m_column->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_column); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_column->cells().at(m_index).name : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect box = m_column->cells().at(m_index).box;
        // Cell boxes are in column coordinates, so they are mapped to screen coordinates for the
        // accessibility API.
        return QRect(m_column->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Visibility is the only state reported. A cell counts as invisible whenever its column is
        // gone or hidden.
        s.invisible = !m_column || !m_column->isVisible();
        return s;
    }

private:
    QPointer<BreakdownsActivityColumn> m_column;
    int m_index;
};

// The column as assistive technology sees it: its widgets, then its cells.
class BreakdownsColumnAccessible : public QAccessibleWidget
{
public:
    explicit BreakdownsColumnAccessible(BreakdownsActivityColumn *column)
        : QAccessibleWidget(column)
        , m_column(column)
    {
    }
    ~BreakdownsColumnAccessible() override
    {
        // Each cell interface this column made was registered; deleting them here ends their life
        // with the column's interface.
        for (const QAccessible::Id id : std::as_const(m_cellIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The widget children come first, then one child per cell. A column with a header child and 12
    // slots therefore has 13 children.
    int childCount() const override { return QAccessibleWidget::childCount() + int(m_column->cells().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        // Indices below the widget count go to the ordinary widget children.
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const int cell = index - widgets;
        if (cell >= m_column->cells().size())
            return nullptr;
        // A cell interface is made and registered on its first request, and its id is kept, so
        // later queries return the same object. The code treats a zero id as not yet made.
        if (const QAccessible::Id id = m_cellIds.value(cell))
            return QAccessible::accessibleInterface(id);
        // Only cell indices that were actually requested get an interface. Cells no one asks about
        // cost nothing.
        auto *made = new BreakdownsCellAccessible(m_column, cell);
        m_cellIds.insert(cell, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Cell interfaces are matched through the ids registered so far. Anything else falls back
        // to the widget lookup.
        for (auto it = m_cellIds.cbegin(); it != m_cellIds.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return QAccessibleWidget::childCount() + it.key();
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Hit-testing receives screen coordinates, which are mapped into the column before the
        // cell boxes are tested. Cells are tried before the widget children.
        const QPoint local = m_column->mapFromGlobal(QPoint(x, y));
        for (qsizetype i = 0; i < m_column->cells().size(); ++i) {
            if (m_column->cells().at(i).box.contains(local))
                return child(QAccessibleWidget::childCount() + int(i));
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    BreakdownsActivityColumn *m_column;
    // The map is mutable because child() is const yet fills it on first request.
    mutable QHash<int, QAccessible::Id> m_cellIds;
};

// Asked about every object that needs an accessible interface, the web
// engine's included, whose classes carry no run-time type information: only
// the meta-object says what an object is.
QAccessibleInterface *breakdownsAccessibleFactory(const QString &, QObject *object)
{
    if (auto *column = qobject_cast<BreakdownsActivityColumn *>(object))
        return new BreakdownsColumnAccessible(column);
    // Every other object gets null here, so Qt goes on to its other factories for it.
    return nullptr;
}

// The style string joins the text colour, the border colour and the font key. Columns that share a
// theme and a font therefore share cached looks.
BreakdownsActivityColumn::BreakdownsActivityColumn(const QFont &font, const QColor &text, const QColor &border,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_font(font)
    , m_text(text)
    , m_border(border)
    , m_style(text.name(QColor::HexArgb) + border.name(QColor::HexArgb) + font.key())
{
    // The factory is installed only once per process, when the first column is built, through a
    // function-local static initialiser.
    static const bool announced = [] {
        QAccessible::installFactory(breakdownsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(announced);
    setObjectName(u"reportActivityColumn"_s);
}

// The day over a column ("Lun." then "10/03"), its two lines laid out once.
class BreakdownsDayHeader : public QLabel
{
public:
    BreakdownsDayHeader(const QString &weekday, const QString &day, const QFont &font, const QColor &color,
                        QWidget *parent)
        : QLabel(weekday + u"\n"_s + day, parent)
        , m_color(color)
    {
        setObjectName(u"reportActivityDayHeader"_s);
        setTextFormat(Qt::PlainText);
        setFont(font);
        setAlignment(Qt::AlignCenter);
        // Each line is laid out once as static text, and paintEvent only positions it. The QLabel
        // text still holds both lines; QLabel uses that text for its size hint and accessible
        // name.
        for (const QString &line : {weekday, day}) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), font);
            m_lines.append(text);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(m_color);
        const int lineHeight = fontMetrics().height();
        // The lines are centred as a block. For example, two 15 px lines in the 37 px header start
        // at y = (37 − 30) / 2 = 3.
        int y = (height() - lineHeight * int(m_lines.size())) / 2;
        for (const QStaticText &line : std::as_const(m_lines)) {
            // Each line is also centred across the column's width on its own.
            p.drawStaticText(QPointF((width() - line.size().width()) / 2, y), line);
            y += lineHeight;
        }
    }

private:
    QColor m_color;
    QList<QStaticText> m_lines;
};

// The strip of day columns; a column is made when it first comes into view.
class BreakdownsActivityStrip : public QWidget
{
public:
    // The strip keeps its own copies of the breakdowns and the model, because columns are made
    // from them long after construction.
    BreakdownsActivityStrip(const ReportBreakdowns &b, const ReportActivityModel &model, double columnWidth,
                            QWidget *parent)
        : QWidget(parent)
        , m_breakdowns(b)
        , m_model(model)
        , m_columnWidth(columnWidth)
        , m_columns(model.dayCount, nullptr)
    {
        setObjectName(u"reportActivityStrip"_s);
        // The strip is sized for every day from the start, so the scroll bar covers the full range
        // while only a few columns exist. The width is the rounded right edge of the last column.
        setFixedSize(columnX(model.dayCount),
                     kBreakdownsHeaderHeight + kBreakdownsSlotHeight * int(b.slots.size()));
    }

    int built() const
    {
        return int(std::count_if(m_columns.begin(), m_columns.end(), [](QWidget *w) { return w != nullptr; }));
    }

    // Makes the columns meeting [left, right) (and one more on each side).
    void buildRange(int left, int right)
    {
        // With no days there is nothing to build, and the index arithmetic below would give last =
        // -1.
        if (m_model.dayCount == 0)
            return;
        // For example, with 40 px columns and [0, 300): first = max(0, 0 − 1) = 0 and last =
        // min(dayCount − 1, ceil(7.5)) = 8, so columns 0 to 8 are made if there are that many
        // days.
        const int first = std::max(0, int(std::floor(left / m_columnWidth)) - 1);
        const int last = std::min(m_model.dayCount - 1, int(std::ceil(right / m_columnWidth)));
        for (int k = first; k <= last; ++k) {
            // Columns already made are kept, so scrolling back never builds them again.
            if (!m_columns[k])
                m_columns[k] = makeColumn(k);
        }
    }

private:
    // Column edges are rounded from the exact multiple. The columns therefore tile without gaps,
    // and their widths differ by at most one pixel.
    int columnX(int k) const { return int(std::lround(k * m_columnWidth)); }

    QWidget *makeColumn(int k)
    {
        const QColor text = qvtThemeAt(this).text;
        const QFont font = qvtFontIn(this, 11, 600);
        auto *column = new BreakdownsActivityColumn(font, text, qvtThemeAt(this).border, this);
        column->setGeometry(columnX(k), 0, columnX(k + 1) - columnX(k), height());
        const int dayIndex = m_model.firstDay + k;
        // value() gives an invalid date past the end of the list, and weekday() then returns an
        // empty string.
        const QDate day = m_breakdowns.days.value(dayIndex);
        // The day's text once for the header and all the cells.
        const QString dayText = qvtDisplayDay(QDateTime(day, QTime(0, 0)));
        // The header gets only the first five characters of the day text, while the cells' names
        // use the text whole.
        auto *header = new BreakdownsDayHeader(ReportActivityModel::weekday(day), dayText.left(5), font, text, column);
        header->setGeometry(0, 0, column->width(), kBreakdownsHeaderHeight);
        for (int s = 0; s < m_breakdowns.slots.size(); ++s) {
            // count() reads out-of-range indices and negative counts as 0.
            const qint64 count = ReportActivityModel::count(m_breakdowns, dayIndex, s);
            column->addCell(count, ReportActivityModel::level(count, m_model.gridMax),
                            ReportActivityModel::cellName(dayText, m_breakdowns.slots.at(s), count),
                            QRect(0, kBreakdownsHeaderHeight + s * kBreakdownsSlotHeight, column->width(),
                                  kBreakdownsSlotHeight));
        }
        // A child added to a strip that is already shown stays hidden unless it is shown
        // explicitly.
        column->show();
        return column;
    }

    ReportBreakdowns m_breakdowns;
    ReportActivityModel m_model;
    double m_columnWidth;
    QList<QWidget *> m_columns;
};

// The scroll area of the strip: scrolling or resizing makes what comes into view.
class BreakdownsStripScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    std::function<void()> onView;

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        QScrollArea::scrollContentsBy(dx, dy);
        // This runs after the base class has moved the contents, so the scroll bar already holds
        // the new position.
        if (onView)
            onView();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        if (onView)
            onView();
    }
};

// The losses chart: the 14 day pairs, painted; only the pairs in view are drawn.
class BreakdownsLossesChart : public QWidget
{
public:
    BreakdownsLossesChart(const ReportLossesModel &model, bool wide, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_wide(wide)
    {
        setObjectName(u"reportLossesChart"_s);
        setMouseTracking(false);
    }

    // Without a width set explicitly, the 14 pairs share the widget's width: 504 px gives 36 px
    // per pair.
    double pairWidth() const { return m_pairWidth > 0 ? m_pairWidth : width() / 14.0; }
    void setPairWidth(double w) { m_pairWidth = w; }

    // The bar rectangles of pair i: the day before, then the shown day.
    std::pair<QRectF, QRectF> bars(int i) const
    {
        const double pad = m_wide ? 3 : 1;
        const double gap = m_wide ? 3 : 2;
        // The lowest 24 px hold the day labels; bars rise from the top of that band.
        const double area = std::max(0.0, double(height()) - 24);
        const double x = i * pairWidth() + pad;
        // For example, a narrow 36 px pair has pad 1 and gap 2. Each bar is (36 − 2 − 2) / 2 = 16
        // px wide; the first starts at i × 36 + 1 and the second 18 px further right.
        const double w = std::max(0.0, (pairWidth() - 2 * pad - gap) / 2);
        const double h0 = ReportLossesModel::barHeight(m_model.before.at(i), m_model.max, area);
        const double h1 = ReportLossesModel::barHeight(m_model.shown.at(i), m_model.max, area);
        return {QRectF(x, area - h0, w, h0), QRectF(x + w + gap, area - h1, w, h1)};
    }

protected:
    bool event(QEvent *e) override
    {
        // Hovering raises a tooltip event and a press calls showTip directly, so a press also
        // shows the tip.
        if (e->type() == QEvent::ToolTip) {
            showTip(static_cast<QHelpEvent *>(e)->pos(), static_cast<QHelpEvent *>(e)->globalPos());
            return true;
        }
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        showTip(e->position().toPoint(), e->globalPosition().toPoint());
    }
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor faded = KitColor::red;
        faded.setAlphaF(0.5f);
        const double area = std::max(0.0, double(height()) - 24);
        // Only pairs that meet the exposed rectangle are drawn. With 36 px pairs and an exposed
        // span from 100 to 199, those are pairs 2 to 5.
        const int first = std::max(0, int(e->rect().left() / pairWidth()));
        const int last = std::min(13, int(e->rect().right() / pairWidth()));
        p.setFont(qvtFontIn(this, 10));
        for (int i = first; i <= last; ++i) {
            const auto [before, shown] = bars(i);
            p.setPen(Qt::NoPen);
            p.setBrush(faded);
            // Corner radii are capped at half the bar's width and height, so short bars stay
            // rounded boxes.
            p.drawRoundedRect(before, std::min(6.0, before.width() / 2), std::min(6.0, before.height() / 2));
            p.setBrush(KitColor::red);
            p.drawRoundedRect(shown, std::min(6.0, shown.width() / 2), std::min(6.0, shown.height() / 2));
            p.setPen(qvtThemeAt(this).textMuted);
            const QRectF labelBox(i * pairWidth(), area + 6, pairWidth(), 18);
            const QString text = qvtDisplayDay(QDateTime(m_model.shownDays.at(i), QTime(0, 0))).left(5);
            QFont font = p.font();
            // A label wider than its box shrinks the font by that ratio, never below 4 points. A
            // 40 px text in a 30 px box scales by 0.75. The max with 1 guards against an empty
            // text.
            const double fits = labelBox.width() / std::max(1, QFontMetrics(font).horizontalAdvance(text));
            if (fits < 1) {
                font.setPointSizeF(std::max(4.0, font.pointSizeF() * fits));
                p.setFont(font);
            }
            p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, text);
            // The font is reset after each pair, so one pair's shrink does not carry over to the
            // next.
            p.setFont(qvtFontIn(this, 10));
        }
    }

private:
    void showTip(const QPoint &pos, const QPoint &global)
    {
        for (int i = 0; i < 14; ++i) {
            const auto [before, shown] = bars(i);
            // Bars are hit-tested with a 1 px margin, pairs in order, the earlier bar before the
            // shown one. A miss hides any tip already showing.
            if (before.adjusted(-1, -1, 1, 1).contains(pos)) {
                QToolTip::showText(global, ReportLossesModel::tooltip(m_model.beforeDays.at(i), m_model.before.at(i)), this);
                return;
            }
            if (shown.adjusted(-1, -1, 1, 1).contains(pos)) {
                QToolTip::showText(global, ReportLossesModel::tooltip(m_model.shownDays.at(i), m_model.shown.at(i)), this);
                return;
            }
        }
        QToolTip::hideText();
    }

    ReportLossesModel m_model;
    bool m_wide;
    double m_pairWidth = 0;
};

QWidget *breakdownsPair(QWidget *a, QWidget *b, bool wide, QWidget *parent)
{
    // Each of the two widgets gets an equal share: side by side when wide, stacked otherwise. Both
    // are reparented into the new box.
    auto *box = new QWidget(parent);
    QBoxLayout *layout = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                              : static_cast<QBoxLayout *>(new QVBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    a->setParent(box);
    b->setParent(box);
    layout->addWidget(a, 1);
    layout->addWidget(b, 1);
    return box;
}

QLabel *breakdownsSmall(const QString &text, QWidget *parent)
{
    return reportLabel(text, qvtFontIn(parent, 11, 600), qvtThemeAt(parent).text, parent);
}

} // namespace

// ---- models ----------------------------------------------------------------------------------

ReportActivityModel ReportActivityModel::of(const ReportBreakdowns &b)
{
    ReportActivityModel m;
    const qsizetype days = b.days.size();
    // grid_start is clamped into [0, days], so dayCount is never negative. With 30 days, a
    // grid_start of 23 gives 7 columns and one of 40 gives 0.
    m.firstDay = int(std::clamp<qint64>(b.grid_start, 0, days));
    m.dayCount = int(days - m.firstDay);
    // A positive backend maximum is used as given. Otherwise the largest count over the shown days
    // is used, at least 1.
    if (b.grid_max > 0) {
        m.gridMax = b.grid_max;
    } else {
        qint64 largest = 1;
        for (int k = 0; k < m.dayCount; ++k) {
            for (int s = 0; s < b.slots.size(); ++s)
                largest = std::max(largest, count(b, m.firstDay + k, s));
        }
        m.gridMax = largest;
    }
    return m;
}

qint64 ReportActivityModel::count(const ReportBreakdowns &b, int dayIndex, int slot)
{
    if (dayIndex < 0 || dayIndex >= b.counts.size())
        return 0;
    const QList<qint64> &row = b.counts.at(dayIndex);
    if (slot < 0 || slot >= row.size())
        return 0;
    // Negative counts read as 0.
    return std::max<qint64>(0, row.at(slot));
}

int ReportActivityModel::level(qint64 count, qint64 gridMax)
{
    if (count <= 0)
        return 0;
    // A non-positive maximum makes every positive count the darkest level.
    if (gridMax <= 0)
        return 4;
    // This takes the ceiling of 4 × count / gridMax, so any positive count gets at least level 1.
    // With gridMax 20: counts 1 to 5 give 1, 6 to 10 give 2, 11 to 15 give 3 and 16 to 20 give 4.
    // Counts above the maximum are clamped to 4.
    const qint64 level = (4 * count + gridMax - 1) / gridMax;
    return int(std::clamp<qint64>(level, 1, 4));
}

double ReportActivityModel::columnWidth(double cardWidth, int dayCount)
{
    if (dayCount <= 0)
        return 32;
    // The card's 24 px of padding and the 90 px slot column are taken off, and the rest is shared
    // by the days, with 32 px as a floor. A 700 px card gives (700 − 114) / 7 ≈ 83.7 px over 7
    // days, but only the 32 px floor over 30 days, so the strip scrolls.
    return std::max(32.0, (cardWidth - 24 - 90) / dayCount);
}

QString ReportActivityModel::cellName(const QDate &day, const QString &slot, qint64 count)
{
    return cellName(qvtDisplayDay(QDateTime(day, QTime(0, 0))), slot, count);
}

QString ReportActivityModel::cellName(const QString &dayText, const QString &slot, qint64 count)
{
    return dayText + u", "_s + slot + u", "_s + QString::number(count) + u" commandes"_s;
}

QString ReportActivityModel::weekday(const QDate &day)
{
    static const QStringList names{u"Lun."_s, u"Mar."_s, u"Mer."_s, u"Jeu."_s, u"Ven."_s, u"Sam."_s, u"Dim."_s};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting 1 indexes the list from 0.
    return day.isValid() ? names.at(day.dayOfWeek() - 1) : QString();
}

ReportLossesModel ReportLossesModel::of(const ReportBreakdowns &b)
{
    ReportLossesModel m;
    if (!b.losses)
        return m;
    const QList<double> &values = *b.losses;
    const qsizetype l = values.size();
    // The chart needs at least 28 values and exactly one per day. Otherwise the model stays
    // unusable and the card shows "Aucune donnée".
    if (l < 28 || l != b.days.size())
        return m;
    m.usable = true;
    // With 30 values, indices 2 to 15 form the earlier fortnight and 16 to 29 the shown one; the
    // first two values are not used.
    for (qsizetype i = l - 28; i < l - 14; ++i) {
        m.before.append(values.at(i));
        m.beforeDays.append(b.days.at(i));
    }
    ReportUnits total = 0;
    for (qsizetype i = l - 14; i < l; ++i) {
        m.shown.append(values.at(i));
        m.shownDays.append(b.days.at(i));
        // The total is summed through reportUnits and converted back with reportEuros, not added
        // up as doubles.
        total += reportUnits(values.at(i));
    }
    m.total = reportEuros(total);
    // The maximum spans both fortnights, so the two sets of bars share one scale.
    for (qsizetype i = l - 28; i < l; ++i)
        m.max = std::max(m.max, values.at(i));
    return m;
}

double ReportLossesModel::barHeight(double value, double max, double barArea)
{
    if (value > 0 && max > 0)
        return barArea * std::max(std::min(value / max, 1.0), 0.12);
    return std::min(barArea, 5.0);
}

QString ReportLossesModel::tooltip(const QDate &day, double value)
{
    return qvtDisplayDay(QDateTime(day, QTime(0, 0))) + u" · "_s + qvtFigureMoneyText(value);
}

// ---- cards -----------------------------------------------------------------------------------

ReportActivityCard::ReportActivityCard(const ReportBreakdowns &b, int cardWidth, QWidget *parent)
    : QWidget(parent)
    , m_breakdowns(b)
    , m_model(ReportActivityModel::of(b))
{
    setObjectName(u"reportActivityCard"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ReportCard(QMargins(12, 12, 12, 12), this);
    outer->addWidget(card);
    // The static cast relies on ReportCard holding a vertical layout.
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(reportSectionTitle(u"Affluence"_s, 5, card, 4));
    layout->addWidget(reportLabel(u"Commandes payées par créneau de 2 h"_s, qvtFontIn(this, 14), reportMutedColor(this), card));
    layout->addSpacing(6);

    auto *grid = new QHBoxLayout;
    grid->setSpacing(0);
    auto *slots = new QWidget(card);
    slots->setFixedWidth(kBreakdownsSlotColumn);
    auto *slotLayout = new QVBoxLayout(slots);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);
    QLabel *head = breakdownsSmall(u"Créneau"_s, slots);
    // The slot header matches the strip's header height, so each slot label lines up with its row
    // of cells.
    head->setFixedHeight(kBreakdownsHeaderHeight);
    slotLayout->addWidget(head);
    for (const QString &slot : b.slots) {
        QLabel *label = breakdownsSmall(slot, slots);
        label->setFixedHeight(kBreakdownsSlotHeight);
        slotLayout->addWidget(label);
    }
    slotLayout->addStretch(1);
    grid->addWidget(slots, 0, Qt::AlignTop);

    const double column = ReportActivityModel::columnWidth(cardWidth, m_model.dayCount);
    auto *scroll = new BreakdownsStripScroll(card);
    scroll->setObjectName(u"reportActivityScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps its fixed size and scrolls sideways inside the area.
    scroll->setWidgetResizable(false);
    auto *strip = new BreakdownsActivityStrip(b, m_model, column, nullptr);
    scroll->setWidget(strip);
    reportTransparentScroll(scroll);
    // The area's height is the strip's height plus room for the horizontal scroll bar, so a
    // vertical bar is never needed.
    scroll->setFixedHeight(strip->height() + scroll->horizontalScrollBar()->sizeHint().height());
    // The callback lives in the scroll area, so it can hold that widget directly. It reaches the
    // strip only through a QPointer.
    QPointer<BreakdownsActivityStrip> stripGuard(strip);
    scroll->onView = [scroll, stripGuard] {
        if (stripGuard) {
            const int x = scroll->horizontalScrollBar()->value();
            stripGuard->buildRange(x, x + scroll->viewport()->width());
        }
    };
    // Before the first layout: what a card of this width shows.
    strip->buildRange(0, std::max(0, cardWidth - 24 - kBreakdownsSlotColumn));
    m_scroll = scroll;
    grid->addWidget(scroll, 1);
    layout->addLayout(grid);
    layout->addSpacing(8);

    auto *legend = new QHBoxLayout;
    legend->setSpacing(0);
    legend->addWidget(breakdownsSmall(u"0"_s, card));
    // The legend shows every level, from the empty outline of 0 up to full green at 4.
    for (int level = 0; level <= 4; ++level) {
        legend->addSpacing(4);
        legend->addWidget(new BreakdownsLegendBox(level, card));
    }
    legend->addSpacing(6);
    // The legend prints the backend's grid_max as sent, even when it is 0 and the model used the
    // largest count instead.
    QLabel *max = breakdownsSmall(u"Max. "_s + QString::number(b.grid_max), card);
    max->setObjectName(u"reportActivityMax"_s);
    legend->addWidget(max);
    legend->addStretch(1);
    layout->addLayout(legend);
}

int ReportActivityCard::builtColumns() const
{
    // The cast relies on the scroll area's widget being the strip set in the constructor.
    const auto *strip = static_cast<const BreakdownsActivityStrip *>(m_scroll->widget());
    return strip ? strip->built() : 0;
}

ReportLossesCard::ReportLossesCard(const ReportBreakdowns &b, bool wide, QWidget *parent)
    : QWidget(parent)
    , m_model(ReportLossesModel::of(b))
{
    setObjectName(u"reportLossesCard"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ReportCard(QMargins(12, 12, 12, 12), this);
    outer->addWidget(card);
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(reportSectionTitle(u"Pertes"_s, 5, card, 4));
    // Without a usable model, the card shows only its title and "Aucune donnée", and no chart is
    // built.
    if (!m_model.usable) {
        QLabel *none = reportLabel(u"Aucune donnée"_s, qvtFontIn(this, 14), reportMutedColor(this), card);
        none->setObjectName(u"reportLossesNone"_s);
        layout->addWidget(none);
        layout->addStretch(1);
        return;
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(14);
    QLabel *total = reportLabel(qvtFigureMoneyText(m_model.total), qvtFontIn(this, 30, 800), qvtThemeAt(this).text, card);
    total->setObjectName(u"reportLossesTotal"_s);
    line->addWidget(total);
    QColor faded = KitColor::red;
    faded.setAlphaF(0.5f);
    for (const auto &[color, text] : {std::pair{faded, u"14 jours précédents"_s}, std::pair{KitColor::red, u"14 jours affichés"_s}}) {
        auto *key = new QHBoxLayout;
        key->setSpacing(5);
        auto *square = new ReportFilledBox(color, 3, card);
        square->setFixedSize(10, 10);
        key->addWidget(square);
        key->addWidget(reportLabel(text, qvtFontIn(this, 13), reportMutedColor(this), card));
        line->addLayout(key);
    }
    line->addStretch(1);
    layout->addLayout(line);
    layout->addSpacing(8);
    auto *chart = new BreakdownsLossesChart(m_model, wide, nullptr);
    if (wide) {
        auto *scroll = new QScrollArea(card);
        scroll->setObjectName(u"reportLossesScroll"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The chart follows the viewport's size above its minimum width.
        scroll->setWidgetResizable(true);
        scroll->setWidget(chart);
        reportTransparentScroll(scroll);
        scroll->setMinimumHeight(60);
        scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The pairs are at least 36 px wide: below 504 px the strip scrolls.
        chart->setMinimumWidth(14 * 36);
        layout->addWidget(scroll, 1);
    } else {
        chart->setParent(card);
        // Narrow cards give the chart a fixed 184 px height and no scroll area, so the 14 pairs
        // share the card's width.
        chart->setFixedHeight(184);
        layout->addWidget(chart);
    }
}

// ---- the view --------------------------------------------------------------------------------

ReportBreakdownsView::ReportBreakdownsView(ReportsTabState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"reportBreakdowns"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Built once shown at its width, and again when the width changes.
}

ReportTableCell ReportBreakdownsView::rayonMetricCell(const QString &metric, const QJsonObject &cell)
{
    // Sales show as money and shares as a rounded percentage ("12.6" gives "13%"). Any other
    // metric shows as a rounded whole number. The trend comes from the cell's "direction" and
    // "change" texts.
    const double v = qvtDouble(cell.value(u"value"_s));
    QString text;
    if (metric == "sales"_L1)
        text = qvtFigureMoneyText(v);
    else if (metric == "share"_L1)
        text = QString::number(qint64(std::round(v))) + u"%"_s;
    else
        text = QString::number(qint64(std::round(v)));
    return {text, trendFromServer(qvtString(cell.value(u"direction"_s)), qvtString(cell.value(u"change"_s)))};
}

void ReportBreakdownsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While hidden the width is a passing one (the first layouts of the
    // page); the view is built when it shows.
    if (isVisible() && width() != m_builtForWidth)
        rebuild();
}

void ReportBreakdownsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show rebuilds only when the width differs from the last build, so hiding and showing again
    // at the same width keeps the content.
    if (width() != m_builtForWidth)
        rebuild();
}

void ReportBreakdownsView::rebuild()
{
    // The width is recorded first, so the build uses and remembers the same value.
    m_builtForWidth = width();
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        // The old content leaves the view at once but is deleted only when control returns to the
        // event loop.
        m_content->deleteLater();
    }
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A missing state shows the spinner, the same as a pending load.
    if (!m_state || m_state->breakdownsPending()) {
        layout->addWidget(new ReportSpinner(content), 0, Qt::AlignHCenter);
    } else if (!m_state->breakdowns()) {
        auto *card = new ReportCard(QMargins(12, 12, 12, 12), content);
        card->setObjectName(u"reportBreakdownsUnavailable"_s);
        auto *line = new QHBoxLayout;
        line->addWidget(reportLabel(u"Rayons et affluence indisponibles"_s, qvtFontIn(this, 20, 700),
                                    qvtThemeAt(this).text, card),
                        1);
        OutlineSiteBtn::Props props;
        props.label = u"Réessayer"_s;
        props.fontSize = 14;
        props.color = qvtThemeAt(this).text;
        QPointer<ReportsTabState> state = m_state;
        // The state is held through a QPointer, so a tap after it has been destroyed does nothing.
        props.onTap = [state] {
            if (state)
                state->reloadBreakdowns();
        };
        auto *retry = new OutlineSiteBtn(props, card);
        retry->setObjectName(u"reportBreakdownsRetry"_s);
        line->addWidget(retry);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
        layout->addWidget(card);
    } else {
        const ReportBreakdowns &b = *m_state->breakdowns();
        const int x = std::max(0, width());
        const bool wide = isWide(x);
        // Wide pages split the width in two around the 10 px gap: 1000 px gives half cards of 495
        // px.
        const int h = wide ? (x - 10) / 2 : x;
        layout->addWidget(rayonCard(b, u"sales"_s, u"Totaux par rayon"_s, x, content));
        layout->addSpacing(10);
        layout->addWidget(breakdownsPair(rayonCard(b, u"qty"_s, u"Quantités par rayon"_s, h, content),
                                         rayonCard(b, u"share"_s, u"Pourcentages par rayon"_s, h, content), wide,
                                         content));
        layout->addSpacing(10);
        if (wide) {
            auto *row = new QWidget(content);
            row->setObjectName(u"reportActivityRow"_s);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(10);
            auto *activity = new ReportActivityCard(b, h, row);
            rowLayout->addWidget(activity, 1);
            auto *losses = new ReportLossesCard(b, true, row);
            // The row is fixed at the activity card's height. The losses card's vertical hint is
            // ignored, so it fills that height and its chart scrolls within it.
            losses->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
            rowLayout->addWidget(losses, 1);
            row->setFixedHeight(activity->sizeHint().height());
            layout->addWidget(row);
        } else {
            layout->addWidget(breakdownsPair(new ReportActivityCard(b, x, content), new ReportLossesCard(b, false, content),
                                             false, content));
        }
    }
    m_content = content;
    static_cast<QVBoxLayout *>(this->layout())->addWidget(content);
    content->show();
}

QWidget *ReportBreakdownsView::rayonCard(const ReportBreakdowns &b, const QString &metric, const QString &title,
                                         std::optional<int> cardWidth, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    QList<QWidget *> headers;
    for (const QString &column : b.columns)
        headers.append(reportTableValueHeaderCell(column, holder));
    QList<QWidget *> rows{reportTableHeader(
        reportTableRowCells(headers, reportTableProductHeaderCell(u"Rayon"_s, holder), holder), holder)};
    // A period with no sections shows one empty-state row under the header.
    if (b.rayons.isEmpty())
        rows.append(reportTableEmpty(u"Aucune vente sur la période"_s, holder));
    for (qsizetype i = 0; i < b.rayons.size(); ++i) {
        const QJsonObject &rayon = b.rayons.at(i);
        const QString name = qvtString(rayon.value(u"name"_s)).trimmed();
        ReportTableRowLeading leading;
        leading.kind = ReportTableRowLeading::Kind::Disc;
        // A section whose colour key is blank or unknown falls back to the muted colour.
        leading.disc = qvtColorFromKey(qvtString(rayon.value(u"color"_s)).trimmed(), reportMutedColor(this));
        QList<ReportTableCell> cells;
        // A section without this metric's list is drawn as an empty row.
        const QJsonArray values = rayon.value(metric).toArray();
        for (const QJsonValue &value : values) {
            // Values beyond the column count are dropped. A shorter list leaves the row short;
            // reportTableBodyRow is still given the full column count.
            if (cells.size() >= b.columns.size())
                break;
            cells.append(rayonMetricCell(metric, value.toObject()));
        }
        ReportTableRowLayout layout;
        layout.wrap = true;
        layout.minHeight = 45;
        // Rules fall only between sections, not under the last one.
        layout.ruleBelow = i + 1 < b.rayons.size();
        QWidget *row = reportTableBodyRow(name, leading, cells, int(b.columns.size()), holder, layout);
        row->setObjectName(u"reportRayonRow"_s);
        rows.append(row);
    }
    // At least one column is passed even when the backend lists none.
    QWidget *card = reportTableCard(rows, title, parent, cardWidth, std::max<int>(1, int(b.columns.size())));
    card->setObjectName(u"reportRayons_"_s + metric);
    // The holder is deleted on a later event loop turn, together with whatever children it still
    // has then.
    holder->deleteLater();
    return card;
}

#include "report_breakdowns_view.moc"
