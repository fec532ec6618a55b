/*
 * Paints one plan table in two layers and wraps that drawing in a widget. tablePlanTableLook turns
 * a table, the palette's colours and the blink phase into the values both layers need: accent,
 * label, strip colours and payment dot. The body painter draws surface, number, covers, frame and
 * badge; the strip painter then draws the status strip over the body, and each opens its own saved
 * painter layer through tablePlanOpenLayer and restores it. QVTTablePlanPreviewTable keeps a
 * table, selection, blink phase and opacity, and fades its strip fill to each new target with a
 * QVariantAnimation. The last three functions build header pieces for the plan pages.
 */
#include "table_plan_drawing.h"

#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// Not const so it can be changed at run time; at 0 retarget never starts the animation and the
// strip switches to its new fill at once.
int TablePlanDrawing::fadeMs = 400;

namespace {

QFont tablePlanDrawingFont(const QWidget *context, qreal size, int weight)
{
    // With a widget the font is taken through that widget; without one the plain font helper is
    // used, so painting to an image with no widget still gets a font.
    return context ? qvtFontIn(context, size, weight) : qvtFont(size, weight);
}

// An outline of the given width just inside box, filled rather than stroked
// (the raster engine's stroker is far slower than its filler).
void tablePlanDrawingRing(QPainter &painter, const QRectF &box, qreal radius, qreal width, const QColor &color)
{
    QPainterPath ring;
    // Odd-even fill over two nested rounded rects paints only the band between them, which is the
    // ring.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(box, radius, radius);
    // The inner rect's radius shrinks by the width so the ring keeps an even thickness: radius 8
    // and width 3 give 5, width 1 gives 7; a width above the radius clamps to square inner
    // corners.
    const qreal inner = std::max<qreal>(0, radius - width);
    ring.addRoundedRect(box.adjusted(width, width, -width, -width), inner, inner);
    painter.fillPath(ring, color);
}

void tablePlanDrawingDot(QPainter &painter, QPointF centre, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, TablePlanDrawing::dotSize / 2, TablePlanDrawing::dotSize / 2);
}

// The width of the covers run: the number, the people icon and the payment dot.
qreal tablePlanCoversWidth(qreal coversWidth, qreal gap, const TablePlanTableLook &look)
{
    using namespace TablePlanDrawing;
    // For a covers text 8 wide with gap 5: 8 + 5 + 16 = 29 without a payment dot, 29 + 5 + 7 = 41
    // with one.
    return coversWidth + gap + iconSize + (look.paymentDot ? gap + dotSize : 0);
}

// The covers run from x, centred in band's height.
void tablePlanDrawingCovers(QPainter &painter, qreal x, const QRectF &band, const QString &covers, const QFont &font,
                            qreal coversWidth, qreal gap, const TablePlanTableLook &look, const TablePlanColors &colors)
{
    using namespace TablePlanDrawing;
    const qreal cy = band.center().y();
    painter.setFont(font);
    painter.setPen(colors.textMuted);
    // One spare pixel on the text rect keeps a fractional advance from being clipped at the rect's
    // right edge.
    painter.drawText(QRectF(x, band.top(), coversWidth + 1, band.height()), Qt::AlignLeft | Qt::AlignVCenter, covers);
    x += coversWidth + gap;
    qvtPaintIcon(painter, QRectF(x, cy - iconSize / 2, iconSize, iconSize), u"users"_s, colors.textMuted);
    x += iconSize;
    // The dot's centre sits half a dot past the gap, so the dot starts exactly gap after the icon,
    // matching the width counted by tablePlanCoversWidth.
    if (look.paymentDot)
        tablePlanDrawingDot(painter, QPointF(x + gap + dotSize / 2, cy), *look.paymentDot);
}

// Opens one layer of a table's drawing: none for an empty box; else the
// table's look, with the painter saved, at the options' opacity, smoothing
// edges and text. The caller restores it.
std::optional<TablePlanTableLook> tablePlanOpenLayer(QPainter &painter, const QRectF &box,
                                                     const QVTTablePlanTable &table, const TablePlanColors &colors,
                                                     const TablePlanPaintOptions &options)
{
    // On an empty box nothing is saved, so callers must return without calling restore.
    if (box.width() <= 0 || box.height() <= 0)
        return std::nullopt;
    const TablePlanTableLook look = tablePlanTableLook(table, colors, options.blinkOn, options.liveTones);
    painter.save();
    // Multiplies rather than replaces, so a painter already at 0.5 with options at 0.5 draws at
    // 0.25.
    painter.setOpacity(painter.opacity() * options.opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    return look;
}

} // namespace

TablePlanTableLook tablePlanTableLook(const QVTTablePlanTable &table, const TablePlanColors &colors, bool blinkOn,
                                      bool liveTones)
{
    TablePlanTableLook look;
    // Only exactly 90 and 270 count; any other value, such as -90 or 450, is drawn upright.
    look.horizontal = table.rotationDeg == 90 || table.rotationDeg == 270;
    look.hasOrder = table.hasOrder();
    const QString trimmed = table.status.label.trimmed();
    // A blank label falls back to "disponible" before the key lookup, so a blank status is neither
    // ready nor waiting.
    look.label = trimmed.isEmpty() ? u"disponible"_s : trimmed;
    const QString key = qvtTablePlanStatusKey(look.label);
    look.isReady = key == u"prete";
    look.isWaiting = key == u"en attente";
    // Worked out whether or not there is an order; the body uses it for the frame only when
    // hasOrder, and it also fills the badge.
    look.accent = assignedTablePlanColor(table.status, look.isReady, look.isWaiting);
    if (look.hasOrder) {
        look.badgeText = table.order->labelOnPlan();
        const qint64 paid = table.order->status_paiement;
        // Payment status 1 gives green, 2 orange, and any other value, 0 included, red. Without an
        // order paymentDot stays empty and the covers run leaves the dot out.
        look.paymentDot = paid == 1 ? colors.green : paid == 2 ? colors.orange : colors.red;
    }
    // Waiting and ready strips blink: on the lit phase red (waiting) or orange (ready), on the
    // other the surface colour, always with on-surface text. The tone is not read for them.
    if (look.isWaiting || look.isReady) {
        look.stripText = colors.text;
        look.stripFill = blinkOn ? (look.isWaiting ? colors.red : colors.orange) : colors.surface;
        return look;
    }
    // Trimmed and lowercased, so " Success " matches "success"; an unknown or empty tone gets
    // muted text on the surface.
    const QString tone = table.status.tone.trimmed().toLower();
    if (tone == u"success") {
        look.stripText = colors.green;
        look.stripFill = colors.greenTint;
    } else if (tone == u"warning") {
        look.stripText = colors.orange;
        look.stripFill = colors.orangeTint;
    } else if (tone == u"danger") {
        look.stripText = colors.red;
        look.stripFill = colors.redTint;
    } else if (liveTones && tone == u"defaut") {
        look.stripText = colors.text;
        look.stripFill = colors.card;
    } else {
        look.stripText = colors.textMuted;
        look.stripFill = colors.surface;
    }
    return look;
}

QRectF tablePlanStripRect(const QRectF &box)
{
    // The strip never exceeds the box: a box 30 high gives a strip 30 high covering the whole box.
    const qreal h = std::min(TablePlanDrawing::stripHeight, box.height());
    return QRectF(box.left(), box.bottom() - h, box.width(), h);
}

QRectF tablePlanBadgeRect(const QRectF &box, const QVTTablePlanTable &table, const QWidget *fontContext)
{
    // An empty label means no badge; the default QRectF returned is empty, which the body checks
    // with isEmpty.
    if (!table.hasOrder() || table.order->labelOnPlan().isEmpty())
        return {};
    const QSizeF size = tablePlanBadgeSize(*table.order, fontContext);
    // Centred on the box's middle and starting 9 above its top edge; inside the preview widget,
    // whose box starts at 10, the badge's top lands at 1.
    return QRectF(box.center().x() - size.width() / 2, box.top() - TablePlanBadgeGeometry::aboveTop, size.width(),
                  size.height());
}

QColor tablePlanFadeColor(const QColor &from, const QColor &to, qreal t)
{
    // An invalid start colour, as before any fade has captured one, gives the target straight
    // away.
    if (!from.isValid())
        return to;
    // t is clamped to 0..1, then eased: t 0.25 gives 0.0625, t 0.5 gives 0.5.
    const qreal e = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp<qreal>(t, 0, 1));
    const auto mix = [e](qreal a, qreal b) { return a + (b - a) * e; };
    QColor out;
    out.setRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
    return out;
}

void qvtPaintTablePlanTableBody(QPainter &painter, const QRectF &box, const QVTTablePlanTable &table,
                                const TablePlanColors &colors, const TablePlanPaintOptions &options,
                                const QWidget *fontContext)
{
    using namespace TablePlanDrawing;
    // Returns before drawing when the box is empty, so there is no save to undo.
    const std::optional<TablePlanTableLook> opened = tablePlanOpenLayer(painter, box, table, colors, options);
    if (!opened)
        return;
    const TablePlanTableLook &look = *opened;

    // Everything stays inside the rounded box (the strip rounds its own bottom
    // corners), so no clip path is needed: a path clip costs far more than the
    // table itself on the raster engine.
    QPainterPath frame;
    frame.addRoundedRect(box, radius, radius);
    // The whole box, strip area included, gets the surface colour; the strip layer paints its own
    // fill over it.
    painter.fillPath(frame, colors.surface);

    const QRectF strip = tablePlanStripRect(box);
    const QFont numberFont = tablePlanDrawingFont(fontContext, 17, 700);
    const QFont coversFont = tablePlanDrawingFont(fontContext, 13, 500);
    const QFontMetricsF numberMetrics(numberFont);
    const QFontMetricsF coversMetrics(coversFont);
    const QString number = table.tableNumber.trimmed();
    const QString covers = QString::number(table.covers);
    const qreal coversWidth = coversMetrics.horizontalAdvance(covers);

    if (look.horizontal) {
        // Horizontal tables put number, divider and covers on one row in the space above the
        // strip.
        const QRectF area(box.left(), box.top(), box.width(), std::max<qreal>(0, strip.top() - box.top()));
        painter.fillRect(QRectF(area.left(), area.bottom() - 1, area.width(), 1), colors.outline);
        const qreal gap = 5;
        const qreal numberWidth = numberMetrics.horizontalAdvance(number);
        // Row width is number, 10 gap, 1 px divider, 10 gap, then the covers run.
        const qreal rowWidth = numberWidth + 10 + 1 + 10 + tablePlanCoversWidth(coversWidth, gap, look);
        const qreal inner = std::max<qreal>(0, area.width() - 16);
        // The row is centred inside 8 px side margins and never starts left of them: area width
        // 120 and row 80 give inner 104 and x = left + 20.
        qreal x = area.left() + 8 + std::max<qreal>(0, (inner - rowWidth) / 2);
        const qreal cy = area.center().y();
        painter.setFont(numberFont);
        painter.setPen(colors.text);
        painter.drawText(QRectF(x, area.top(), numberWidth + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         number);
        x += numberWidth + 10;
        // The divider is 28 high, centred on the row's middle.
        painter.fillRect(QRectF(x, cy - 14, 1, 28), colors.outline);
        x += 1 + 10;
        tablePlanDrawingCovers(painter, x, area, covers, coversFont, coversWidth, gap, look, colors);
    } else {
        // Upright tables stack number area, a 28 high covers row and the strip: a box 100 high
        // gives upper 38 and row 28; a box 50 high gives upper 0 and a row only 16 high, what is
        // left above the strip.
        const qreal upperHeight = std::max<qreal>(0, box.height() - strip.height() - coversRowHeight);
        const QRectF upper(box.left(), box.top(), box.width(), upperHeight);
        const QRectF row(box.left(), upper.bottom(), box.width(), std::min(coversRowHeight, strip.top() - upper.bottom()));
        // Separator lines are drawn only for bands that still have height.
        if (upper.height() > 0)
            painter.fillRect(QRectF(upper.left(), upper.bottom() - 1, upper.width(), 1), colors.outline);
        if (row.height() > 0)
            painter.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), colors.outline);
        painter.setFont(numberFont);
        painter.setPen(colors.text);
        const QRectF numberBox = upper.adjusted(8, 0, -8, 0);
        painter.drawText(numberBox, Qt::AlignCenter,
                         numberMetrics.elidedText(number, Qt::ElideRight, std::max<qreal>(0, numberBox.width())));
        const qreal gap = 6;
        const qreal x = row.center().x() - tablePlanCoversWidth(coversWidth, gap, look) / 2;
        tablePlanDrawingCovers(painter, x, row, covers, coversFont, coversWidth, gap, look, colors);
    }

    // The frame, over the content.
    const qreal frameWidth = look.hasOrder ? 3 : 1;
    tablePlanDrawingRing(painter, box, radius, frameWidth, look.hasOrder ? look.accent : colors.outline);
    // The selection ring sits just inside the frame, 1 px in the text colour, its radius reduced
    // by the frame width (8 - 3 = 5 with an order).
    if (options.selected) {
        tablePlanDrawingRing(painter, box.adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth),
                             radius - frameWidth, 1, colors.text);
    }

    // The badge, above the top edge.
    const QRectF badge = tablePlanBadgeRect(box, table, fontContext);
    // The badge, in the accent, reaches above the box; the body sets no clip, so it is not cut
    // off.
    if (!badge.isEmpty())
        qvtPaintTablePlanBadge(painter, badge, *table.order, look.accent, colors, fontContext);
    // Undoes the save made by tablePlanOpenLayer.
    painter.restore();
}


void qvtPaintTablePlanTableStrip(QPainter &painter, const QRectF &box, const QVTTablePlanTable &table,
                                 const TablePlanColors &colors, const TablePlanPaintOptions &options,
                                 const QWidget *fontContext)
{
    using namespace TablePlanDrawing;
    const std::optional<TablePlanTableLook> opened = tablePlanOpenLayer(painter, box, table, colors, options);
    if (!opened)
        return;
    const TablePlanTableLook &look = *opened;
    // Inside the frame (and the selection outline), which it never covers.
    const qreal inset = (look.hasOrder ? 3 : 1) + (options.selected ? 1 : 0);
    const QRectF strip = tablePlanStripRect(box).adjusted(inset, 0, -inset, -inset);
    // A fill given in the options, as the preview widget gives during a fade, wins over the look's
    // target fill.
    const QColor fill = options.stripFill.value_or(look.stripFill);
    // A plain rectangle, then the rounded bottom rows: small fills stay on the
    // raster engine's single-threaded path.
    const qreal r = std::max<qreal>(0, std::min(stripRadius - inset, strip.height() / 2));
    // The rectangle stops r above the bottom; the path below fills the last r rows with rounded
    // corners.
    painter.fillRect(QRectF(strip.left(), strip.top(), strip.width(), strip.height() - r), fill);
    if (r > 0) {
        const qreal top = strip.bottom() - r;
        QPainterPath corners;
        corners.moveTo(strip.left(), top);
        corners.lineTo(strip.right(), top);
        // Each corner is a quadratic curve whose control point is the square corner itself.
        corners.quadTo(QPointF(strip.right(), strip.bottom()), QPointF(strip.right() - r, strip.bottom()));
        corners.lineTo(strip.left() + r, strip.bottom());
        corners.quadTo(QPointF(strip.left(), strip.bottom()), QPointF(strip.left(), top));
        corners.closeSubpath();
        painter.fillPath(corners, fill);
    }
    if (options.busy) {
        // While busy, a 9 px spinner in the strip text colour is drawn in the strip's centre and
        // the label is left out.
        const QRectF ring(strip.center().x() - 4.5, strip.center().y() - 4.5, 9, 9);
        qvtPaintSpinner(painter, ring, look.stripText, 1.5, options.busyAngle);
    } else {
        const QFont labelFont = tablePlanDrawingFont(fontContext, 11, 600);
        const QFontMetricsF labelMetrics(labelFont);
        painter.setFont(labelFont);
        painter.setPen(look.stripText);
        // The label is laid out in the uninset strip rect with 8 px margins, so its position does
        // not move with the frame inset.
        const QRectF labelBox = tablePlanStripRect(box).adjusted(8, 0, -8, 0);
        painter.drawText(labelBox, Qt::AlignCenter,
                         labelMetrics.elidedText(look.label, Qt::ElideRight, std::max<qreal>(0, labelBox.width())));
    }
    painter.restore();
}

void qvtPaintTablePlanTable(QPainter &painter, const QRectF &box, const QVTTablePlanTable &table,
                            const TablePlanColors &colors, const TablePlanPaintOptions &options,
                            const QWidget *fontContext)
{
    // Order matters: the body fills the strip area with the surface colour, so the strip must come
    // after it to be seen.
    qvtPaintTablePlanTableBody(painter, box, table, colors, options, fontContext);
    qvtPaintTablePlanTableStrip(painter, box, table, colors, options, fontContext);
}

// ---- the widget ------------------------------------------------------------------------------

QVTTablePlanPreviewTable::QVTTablePlanPreviewTable(QVTTablePlanTable table, bool selected, bool blinkOn,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_table(std::move(table))
    , m_selected(selected)
    , m_blinkOn(blinkOn)
{
    setObjectName(u"tablePlanPreviewTable"_s);
    setAccessibleName(u"Table "_s + m_table.tableNumber.trimmed());
    // Each value the animation emits, from 0 to 1, triggers a repaint; paintEvent reads the
    // current value through stripFillNow.
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The first target is set without a fade; m_from stays invalid, which tablePlanFadeColor
    // treats as starting at the target.
    m_to = tablePlanTableLook(m_table, TablePlanColors::forPalette(qvtThemeAt(this)), m_blinkOn).stripFill;
}

QRectF QVTTablePlanPreviewTable::tableBox() const
{
    // The top badgeBand pixels are left for the badge; a widget shorter than that gets an empty
    // box, and nothing is drawn.
    return QRectF(0, badgeBand, width(), std::max(0, height() - badgeBand));
}

void QVTTablePlanPreviewTable::setTable(QVTTablePlanTable table)
{
    // An equal table changes nothing: no accessible name update, fade or repaint.
    if (table == m_table)
        return;
    m_table = std::move(table);
    setAccessibleName(u"Table "_s + m_table.tableNumber.trimmed());
    retarget();
}

void QVTTablePlanPreviewTable::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selection is not faded; it only repaints.
    update();
}

void QVTTablePlanPreviewTable::setBlinkOn(bool blinkOn)
{
    if (blinkOn == m_blinkOn)
        return;
    m_blinkOn = blinkOn;
    // The blink phase goes through retarget because it changes the strip fill of waiting and ready
    // tables.
    retarget();
}

void QVTTablePlanPreviewTable::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

QColor QVTTablePlanPreviewTable::stripFillNow() const
{
    // When no fade is running the fill is worked out afresh from the current theme and blink phase
    // rather than read from m_to.
    if (m_fade->state() != QAbstractAnimation::Running)
        return tablePlanTableLook(m_table, TablePlanColors::forPalette(qvtThemeAt(this)), m_blinkOn).stripFill;
    return tablePlanFadeColor(m_from, m_to, m_fade->currentValue().toReal());
}

void QVTTablePlanPreviewTable::retarget()
{
    // The new target is compared with the previous target, not with the colour drawn now.
    const QColor target = tablePlanTableLook(m_table, TablePlanColors::forPalette(qvtThemeAt(this)), m_blinkOn).stripFill;
    if (target != m_to) {
        // Captured before stopping, so a change in the middle of a fade starts from the colour on
        // screen instead of jumping.
        const QColor now = stripFillNow();
        m_fade->stop();
        m_from = now;
        m_to = target;
        // Hidden widgets and fadeMs 0 skip the animation; with it stopped, stripFillNow returns
        // the target directly.
        if (TablePlanDrawing::fadeMs > 0 && isVisible()) {
            m_fade->setDuration(TablePlanDrawing::fadeMs);
            m_fade->start();
        }
    }
    // Repaints even when the strip target is unchanged, so a new number or cover count still
    // shows.
    update();
}

void QVTTablePlanPreviewTable::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TablePlanPaintOptions options;
    options.selected = m_selected;
    options.blinkOn = m_blinkOn;
    options.stripFill = stripFillNow();
    options.opacity = m_opacity;
    // The widget itself is the font context; liveTones stays off, so "defaut" is drawn with the
    // plain default look.
    qvtPaintTablePlanTable(painter, tableBox(), m_table, TablePlanColors::forPalette(qvtThemeAt(this)), options, this);
}

// ---- header pieces ---------------------------------------------------------------------------

QLabel *qvtTablePlanTitles(QHBoxLayout *row, QWidget *header, const TextStyle &titleStyle, const QString &subtitle,
                           qreal subtitleSize)
{
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    PageTitle::Props title;
    title.text = u"Plan de tables"_s;
    title.style = titleStyle;
    titles->addWidget(new PageTitle(title, header));
    auto *label = new QLabel(subtitle, header);
    label->setFont(qvtFontIn(header, subtitleSize, 400));
    label->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(header).textMuted.name(QColor::HexArgb)));
    titles->addWidget(label);
    // The title column takes row's stretch, pushing anything added after it to the right.
    row->addLayout(titles, 1);
    return label;
}

QWidget *qvtTablePlanRow(QWidget *child, int side, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    // side pixels on the left and right, 10 above, nothing below.
    layout->setContentsMargins(side, 10, side, 0);
    layout->addWidget(child);
    return holder;
}

QLabel *qvtTablePlanBanner(const TablePlanColors &colors, QWidget *parent)
{
    auto *banner = new QLabel(parent);
    banner->setWordWrap(true);
    banner->setFont(qvtFontIn(parent, 13, 500));
    // Colours are written as HexArgb so the tint's alpha carries into the style sheet.
    banner->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 10px 12px; }"_s.arg(
        colors.orangeTint.name(QColor::HexArgb), colors.orange.name(QColor::HexArgb)));
    return banner;
}
