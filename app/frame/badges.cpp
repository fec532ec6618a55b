/*
 * Paints the kit's alert banner, red emphasis badge, status pill and dashed reference line as
 * custom-painted widgets. Each widget keeps its content in a member that its setter updates. The
 * setter also sets the accessible name, calls updateGeometry so layouts ask for sizeHint again,
 * and calls update to repaint. Size hints come from the metrics of the same font the paint event
 * draws with, so the hint and the drawing agree. The banner reports height-for-width so wrapped
 * text gets enough rows. DashedLine hands all drawing to the QVTDashedLinePainter value it holds.
 */
#include "frame/badges.h"

#include "client/palette.h"
#include "frame/icons.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

// ---- ModalAlertBanner ----------------------------------------------------

ModalAlertBanner::ModalAlertBanner(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setProps(std::move(props));
}

void ModalAlertBanner::setProps(Props props)
{
    // Compared before the move, because the assignment below overwrites the old text.
    const bool changed = props.text != m_props.text;
    m_props = std::move(props);
    setAccessibleName(m_props.text);
    updateGeometry();
    update();
    // A live region: screen readers hear the new message.
    if (changed && isVisible()) {
        // Only a changed text on a visible banner is announced, so setting the same props again,
        // or a hidden banner, stays silent.
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

// The left edge is the left padding, plus 27 (19 for the icon and an 8 gap) when there is an icon.
// The width is kept at least 1 so wrapping never measures against zero or a negative width. The
// height is 0 because callers set the bottom themselves. Example: width 200, padding 8, with an
// icon: left 35, width 200 − 35 − 8 = 157.
QRectF ModalAlertBanner::textRect(int width) const
{
    const QMargins &pad = m_props.padding;
    qreal left = pad.left();
    if (!m_props.icon.isEmpty())
        left += 19 + 8;
    return QRectF(left, pad.top(), qMax<qreal>(1, width - left - pad.right()), 0);
}

int ModalAlertBanner::heightForWidth(int width) const
{
    const QFontMetricsF fm(qvtFontIn(this, m_props.fontSize, 500));
    const QRectF tr = textRect(width);
    // The box is practically unbounded in height, so only the width limits the wrapping.
    const QRectF used = fm.boundingRect(QRectF(0, 0, tr.width(), 1e6), Qt::TextWordWrap, m_props.text);
    // With an icon, its 19 pixels are the least content height, so one short line never makes the
    // banner shorter than the icon.
    qreal h = qMax(used.height(), m_props.icon.isEmpty() ? 0.0 : 19.0);
    // Example: wrapped text 15.2 high with the default padding gives 16 + 8 + 8 = 32.
    return int(std::ceil(h)) + m_props.padding.top() + m_props.padding.bottom();
}

QSize ModalAlertBanner::sizeHint() const
{
    // At least 200 wide, so a banner not yet laid out (width 0) still gets a usable hint.
    const int w = qMax(width(), 200);
    return QSize(w, heightForWidth(w));
}

void ModalAlertBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    p.setPen(Qt::NoPen);
    // The fill is the banner colour at 10 % opacity; the icon and text use the full colour.
    p.setBrush(qvtAlpha(c, 0.10));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    QRectF tr = textRect(width());
    // textRect leaves the height at 0, so the bottom is set here, and the text is centred between
    // the two paddings.
    tr.setBottom(height() - m_props.padding.bottom());
    if (!m_props.icon.isEmpty())
        qvtPaintIcon(p, QRectF(m_props.padding.left(), (height() - 19) / 2.0, 19, 19), m_props.icon, c);
    // Must match the font in heightForWidth, or the painted text wraps differently from the
    // measured text.
    p.setFont(qvtFontIn(this, m_props.fontSize, 500));
    p.setPen(c);
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_props.text);
}

// ---- ModalBadge ----------------------------------------------------------

ModalBadge::ModalBadge(const QString &text, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void ModalBadge::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ModalBadge::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, 14, 700));
    // Width is the text advance plus 16 (the 8 on each side that paintEvent insets) plus one spare
    // pixel. Height is the line height plus 8 (4 above and 4 below).
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 16 + 1, int(std::ceil(fm.height())) + 8);
}

void ModalBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qvtAlpha(KitColor::red, 0.10));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setFont(qvtFontIn(this, 14, 700));
    p.setPen(KitColor::red);
    p.drawText(QRectF(rect()).adjusted(8, 4, -8, -4), Qt::AlignCenter, m_text);
}

// ---- SmallStatusBadge ----------------------------------------------------

SmallStatusBadge::SmallStatusBadge(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void SmallStatusBadge::setProps(Props props)
{
    m_props = std::move(props);
    setAccessibleName(m_props.text);
    updateGeometry();
    update();
}

QColor SmallStatusBadge::effectiveBackground() const
{
    // An explicit background wins; otherwise it is derived from the text colour.
    return m_props.background.value_or(qvtBadgeBackground(m_props.color));
}

QSize SmallStatusBadge::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, 12, 400));
    // Same scheme as ModalBadge: 12 across (6 per side) and 4 down (2 per side), matching the
    // inset in paintEvent.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_props.text))) + 12 + 1, int(std::ceil(fm.height())) + 4);
}

void SmallStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(effectiveBackground());
    // Half the height gives a pill, capped at 30. Example: height 20 gives radius 10.
    const qreal r = qMin<qreal>(30, height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setFont(qvtFontIn(this, 12, 400));
    p.setPen(m_props.color);
    p.drawText(QRectF(rect()).adjusted(6, 2, -6, -2), Qt::AlignCenter, m_props.text);
}

// ---- dashed line ---------------------------------------------------------

QList<QLineF> QVTDashedLinePainter::dashes(const QSizeF &size)
{
    QList<QLineF> out;
    const qreal y = size.height() / 2;
    // A dash starts every 10 units from x = 0 and is 6 long, and the last one is clipped to the
    // width. Example: width 25 gives 0–6, 10–16 and 20–25. A width of 0 or less gives no dashes.
    for (qreal x = 0; x < size.width(); x += 10)
        out.append(QLineF(x, y, qMin(x + 6, size.width()), y));
    return out;
}

void QVTDashedLinePainter::paint(QPainter &painter, const QSizeF &size) const
{
    // Saved and restored so the pen and the antialiasing hint do not leak into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Round caps stretch each dash by half the stroke width at both ends.
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    const QList<QLineF> lines = dashes(size);
    painter.drawLines(lines.constData(), int(lines.size()));
    painter.restore();
}

DashedLine::DashedLine(QVTDashedLinePainter painter, QWidget *parent) : QWidget(parent), m_painter(painter)
{
    // Only the dashes are painted; the parent shows through the rest.
    setAttribute(Qt::WA_TranslucentBackground);
    // The stroke width rounded up, plus 2. Example: 1.5 gives 4, so the stroke on the midline
    // fits.
    setMinimumHeight(int(std::ceil(painter.strokeWidth)) + 2);
}

void DashedLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The current size is passed on each paint, so the dashes follow resizes.
    m_painter.paint(p, size());
}
