/*
 * Sizes and paints the kit's title text and three tappable buttons from Props structs that their
 * pages hand in. Each setProps stores the new props, refreshes the accessible name (and, for the
 * buttons, the tap action), then asks for a new layout and a repaint. PageTitle takes its font
 * from a text scaler (its own desktop reduction, or the ambient one) and caches its shaping in a
 * mutable Shaped record. Layout passes fill only that record's height; the first paint at the same
 * font and width adds the single elided line or the QTextLayout lines. The buttons derive from
 * TapWidget, which supplies the tap action, the ripple each paintEvent draws last, and the spinner
 * SolidSiteBtn shows while loading.
 */
#include "frame/site_buttons.h"

#include "frame/icons.h"
#include "frame/layout_helpers.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

// Only the exact nominal 19 on a phone shrinks, to 16. A 19 off a phone, or an 18 on a phone,
// passes through unchanged.
qreal qvtSiteButtonFontSize(qreal fontSize, bool phone)
{
    return (fontSize == 19 && phone) ? 16 : fontSize;
}

// ---- PageTitle -----------------------------------------------------------

PageTitle::PageTitle(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Going through setProps gives the first props the same cache reset, accessible name and
    // geometry update as later ones.
    setProps(std::move(props));
}

void PageTitle::setProps(Props props)
{
    m_props = std::move(props);
    // The cache checks only font and width, and new text, alignment or line limit can change both
    // the height and the painted lines at the same font and width. So it is dropped here.
    m_shaped = {};
    setAccessibleName(m_props.text);
    updateGeometry();
    update();
}

QFont PageTitle::effectiveFont() const
{
    // With a reduction set (1 unless changed), desktopTextScaler subtracts it after scaling on
    // desktop targets. With none, the nearest marked ancestor or the plain linear scale decides.
    const TextScaler scaler = m_reduction ? desktopTextScaler(this, *m_reduction) : qvtAmbientTextScaler(this);
    return qvtFontScaled(scaler, m_props.style.size, m_props.style.weight, m_props.style.role);
}

void PageTitle::setTextReduction(std::optional<qreal> reduction)
{
    // The cache is not cleared here: a different reduction yields a different font, and shaped()
    // compares fonts itself.
    m_reduction = reduction;
    updateGeometry();
    update();
}

int PageTitle::textFlags() const
{
    const Qt::Alignment align = m_props.textAlign.value_or(Qt::AlignLeft);
    // Only the horizontal part of the alignment is kept, and vertical centring is always forced.
    int flags = int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    // Word wrap is on unless maxLines is exactly 1, so an unset limit (read as 0) wraps.
    if (m_props.maxLines.value_or(0) != 1)
        flags |= Qt::TextWordWrap;
    return flags;
}

QSize PageTitle::sizeHint() const
{
    const QFontMetricsF fm(effectiveFont());
    const qreal w = fm.horizontalAdvance(m_props.text);
    // The preferred width is the whole text on one line, rounded up, plus 1 pixel; the height is
    // one line. heightForWidth gives the wrapped height once a width is known.
    return QSize(int(std::ceil(w)) + 1, int(std::ceil(fm.height())));
}

QSize PageTitle::minimumSizeHint() const
{
    const QFontMetricsF fm(effectiveFont());
    // A minimum width of 0 lets a layout squeeze the title to any width; the text then wraps or
    // elides.
    return QSize(0, int(std::ceil(fm.height())));
}

const PageTitle::Shaped &PageTitle::shaped(const QFont &font, int width, bool forPaint) const
{
    Shaped &s = m_shaped;
    // A change of either font or width resets every field, including painted, so the paint data is
    // rebuilt too.
    if (s.width != width || s.font != font) {
        s = {};
        s.font = font;
        s.width = width;
        const QFontMetricsF fm(font);
        const int maxLines = m_props.maxLines.value_or(0);
        if (maxLines == 1) {
            // A one-line title is one line tall however long its text is.
            s.height = int(std::ceil(fm.height()));
        } else {
            // A million-pixel-tall box lets boundingRect wrap without a height limit. For example,
            // a wrap of three lines at spacing 20 measures about 60, giving 3 lines; with maxLines
            // 2 this is cut to 2, for a height of 40.
            const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), textFlags(), m_props.text);
            int lines = qMax(1, int(std::round(r.height() / fm.lineSpacing())));
            if (maxLines > 0)
                lines = qMin(lines, maxLines);
            s.height = int(std::ceil(lines * fm.lineSpacing()));
        }
    }
    // Layout passes stop here with only the height. The paint fields are built once per cache
    // entry, on its first paint.
    if (!forPaint || s.painted)
        return s;
    s.painted = true;
    const QFontMetricsF fm(font);
    const int maxLines = m_props.maxLines.value_or(0);
    // Only one line is drawn when maxLines is 1, or when ellipsis is set with no limit and the
    // whole text already fits the width. In the second case elidedText leaves the text as it is.
    if (maxLines == 1 || (m_props.ellipsis && maxLines == 0 && fm.horizontalAdvance(m_props.text) <= width)) {
        s.singleLine = true;
        s.single = m_props.ellipsis ? fm.elidedText(m_props.text, Qt::ElideRight, width) : m_props.text;
        return s;
    }
    // Several lines: lay out (one past maxLines tells whether it is cut),
    // the last shown one elided when the text goes on.
    s.layout = std::make_shared<QTextLayout>(m_props.text, font);
    QTextOption option;
    // Wraps at word boundaries, or anywhere when a single word is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(m_props.textAlign.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask);
    s.layout->setTextOption(option);
    s.layout->beginLayout();
    qreal y = 0;
    // With a limit, the loop stops after maxLines + 1 lines, so a lineCount above maxLines means
    // text remains. With no limit (0 or negative), every line is laid out.
    while (maxLines <= 0 || s.lineCount <= maxLines) {
        QTextLine line = s.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Lines are spaced by the font's line spacing, the same step paintEvent uses to place the
        // elided last line.
        y += fm.lineSpacing();
        ++s.lineCount;
    }
    s.layout->endLayout();
    const int shown = maxLines > 0 ? qMin(maxLines, s.lineCount) : s.lineCount;
    // Example: maxLines 2 with 3 lines laid out gives shown 2. All text from the second line's
    // start is then elided into that one line.
    if (shown < s.lineCount) {
        const QString rest = m_props.text.mid(s.layout->lineAt(shown - 1).textStart());
        s.lastCut = fm.elidedText(rest, Qt::ElideRight, width);
    }
    return s;
}

int PageTitle::heightForWidth(int width) const
{
    // Shares the cache with painting but skips the paint fields, so repeated layout queries at one
    // width measure the text once.
    return shaped(effectiveFont(), width, false).height;
}

bool PageTitle::event(QEvent *event)
{
    // A new parent, or a dynamic property such as the reduction mark set on this widget, can
    // change the ambient text scaler, so the size hints are refreshed.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::DynamicPropertyChange)
        updateGeometry();
    return QWidget::event(event);
}

void PageTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = effectiveFont();
    p.setFont(font);
    // An invalid style colour falls back to the global theme's text colour, not to a ThemeScope
    // palette.
    p.setPen(m_props.style.color.isValid() ? m_props.style.color : qvtTheme().text);
    // Keyed by the current width, and asks for the paint fields.
    const Shaped &s = shaped(font, width(), true);
    if (s.singleLine) {
        // Word wrap is removed so the single string stays on one line, vertically centred in the
        // whole widget.
        p.drawText(rect(), textFlags() & ~Qt::TextWordWrap, s.single);
        return;
    }
    const QFontMetricsF fm(font);
    const int maxLines = m_props.maxLines.value_or(0);
    const int shown = maxLines > 0 ? qMin(maxLines, s.lineCount) : s.lineCount;
    // Centres the shown block vertically. For example, height 100 with 2 lines at spacing 20 gives
    // top 30.
    const qreal top = (height() - shown * fm.lineSpacing()) / 2;
    for (int i = 0; i < shown; ++i) {
        // Only the last shown line of a cut text is drawn from the elided string. The others come
        // from the layout, offset down by top.
        if (i == shown - 1 && shown < s.lineCount)
            p.drawText(QRectF(0, top + i * fm.lineSpacing(), width(), fm.lineSpacing()), textFlags() & ~Qt::TextWordWrap,
                       s.lastCut);
        else
            s.layout->lineAt(i).draw(&p, QPointF(0, top));
    }
}

// ---- SolidSiteBtn --------------------------------------------------------

SolidSiteBtn::SolidSiteBtn(Props props, QWidget *parent) : TapWidget(parent)
{
    // The ripple is clipped to the same corner radius as the button body. The fixed vertical
    // policy keeps the height at the size hint.
    setRippleRadius(ThemeMetrics::buttonRadius);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void SolidSiteBtn::setProps(Props props)
{
    m_props = std::move(props);
    setTapAction(m_props.onTap);
    // loading drives TapWidget's spinner animation; setSpinning ignores a value it already has.
    setSpinning(m_props.loading);
    setAccessibleName(m_props.label);
    updateGeometry();
    update();
}

qreal SolidSiteBtn::effectiveFontSize() const
{
    return qvtSiteButtonFontSize(m_props.fontSize, qvtIsPhone(this));
}

QSize SolidSiteBtn::sizeHint() const
{
    const qreal size = effectiveFontSize();
    const QFontMetricsF fm(qvtFontIn(this, size, 600));
    qreal w = fm.horizontalAdvance(m_props.label);
    // An icon adds its side (the font size when no size is given) plus an 8-pixel gap.
    if (!m_props.icon.isEmpty())
        w += m_props.iconSize.value_or(size) + 8;
    // Adds 32 pixels of horizontal room. For example, an 80-wide label with a size-19 icon gives
    // ceil(80 + 19 + 8) + 32 = 139. The height is the theme button height plus the padding above
    // and below.
    return QSize(int(std::ceil(w)) + 32, int(ThemeMetrics::buttonHeight + 2 * m_props.verticalPadding));
}

QSize SolidSiteBtn::minimumSizeHint() const
{
    // Below this, the label elides to fit.
    return QSize(40, int(ThemeMetrics::buttonHeight + 2 * m_props.verticalPadding));
}

void SolidSiteBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = m_props.borderWidth;
    // The inset is half the border width because the stroke is centred on the path; this keeps it
    // inside the widget. For example, a width of 2 insets by 1 on each side.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setBrush(m_props.background);
    if (bw > 0)
        p.setPen(QPen(m_props.borderColor.value_or(Qt::transparent), bw));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, ThemeMetrics::buttonRadius, ThemeMetrics::buttonRadius);

    // The content keeps 8 pixels at each side and the vertical padding at top and bottom.
    const QRectF content = QRectF(rect()).adjusted(8, m_props.verticalPadding, -8, -m_props.verticalPadding);
    if (m_props.loading) {
        // While loading, an 18-pixel spinner with a 2-pixel stroke at the content centre replaces
        // both the icon and the label.
        const QRectF spin(content.center().x() - 9, content.center().y() - 9, 18, 18);
        paintSpinner(p, spin, m_props.textColor, 2);
    } else {
        const qreal size = effectiveFontSize();
        const QFont font = qvtFontIn(this, size, 600);
        const QFontMetricsF fm(font);
        const qreal iconSide = m_props.icon.isEmpty() ? 0 : m_props.iconSize.value_or(size);
        const qreal gap = m_props.icon.isEmpty() ? 0 : 8;
        // The room left for the label after the icon and gap, never negative.
        const qreal room = qMax<qreal>(0, content.width() - iconSide - gap);
        const QString label = fm.elidedText(m_props.label, Qt::ElideRight, room);
        const qreal total = iconSide + gap + fm.horizontalAdvance(label);
        // The icon, gap and elided label are centred as one group. For example, centre 100 and
        // total 60 start the group at 70.
        qreal x = content.center().x() - total / 2;
        if (iconSide > 0) {
            qvtPaintIcon(p, QRectF(x, content.center().y() - iconSide / 2, iconSide, iconSide), m_props.icon, m_props.textColor);
            x += iconSide + gap;
        }
        p.setFont(font);
        p.setPen(m_props.textColor);
        // The text rectangle is the label's advance plus 1, so rounding neither clips it nor
        // elides it again.
        p.drawText(QRectF(x, content.top(), total - iconSide - gap + 1, content.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    // The ripple is painted last, over the body and content, clipped to the same rounded box.
    paintRipple(p, box);
}

// ---- OutlineSiteBtn ------------------------------------------------------

OutlineSiteBtn::OutlineSiteBtn(Props props, QWidget *parent) : TapWidget(parent)
{
    setRippleRadius(ThemeMetrics::buttonRadius);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void OutlineSiteBtn::setProps(Props props)
{
    m_props = std::move(props);
    // Unlike the solid button, this one has no loading state.
    setTapAction(m_props.onTap);
    setAccessibleName(m_props.label);
    updateGeometry();
    update();
}

qreal OutlineSiteBtn::effectiveFontSize() const
{
    return qvtSiteButtonFontSize(m_props.fontSize, qvtIsPhone(this));
}

QSize OutlineSiteBtn::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, effectiveFontSize(), 600));
    // The height is always the theme button height; this button has no vertical padding.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_props.label))) + 32, ThemeMetrics::buttonHeight);
}

QSize OutlineSiteBtn::minimumSizeHint() const
{
    return QSize(40, ThemeMetrics::buttonHeight);
}

void OutlineSiteBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An inset of 0.75, half the 1.5 pen, keeps the outline fully inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // This pen stays set, so the outline colour is also the label colour.
    p.setPen(QPen(m_props.color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, ThemeMetrics::buttonRadius, ThemeMetrics::buttonRadius);
    const QFont font = qvtFontIn(this, effectiveFontSize(), 600);
    p.setFont(font);
    const QRectF content = QRectF(rect()).adjusted(8, 0, -8, 0);
    // The label is centred and elided to the width left after 8 pixels at each side.
    p.drawText(content, Qt::AlignCenter, QFontMetricsF(font).elidedText(m_props.label, Qt::ElideRight, content.width()));
    paintRipple(p, box);
}

// ---- QVTCardActionButton -------------------------------------------------

QVTCardActionButton::QVTCardActionButton(Props props, QWidget *parent) : TapWidget(parent)
{
    // The Maximum horizontal policy keeps the button no wider than its size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void QVTCardActionButton::setProps(Props props)
{
    m_props = std::move(props);
    // The ripple radius follows the style, so it is set again on every setProps.
    setRippleRadius(m_props.style.radius);
    setTapAction(m_props.onPressed);
    setAccessibleName(m_props.label);
    updateGeometry();
    update();
}

QMargins QVTCardActionButton::effectivePadding() const
{
    const QMargins given = m_props.style.padding.value_or(QMargins(8, 0, 8, 0));
    // Top and bottom padding are dropped because the height is fixed at 30.
    return QMargins(given.left(), 0, given.right(), 0);
}

QSize QVTCardActionButton::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, m_props.style.fontSize, m_props.style.fontWeight));
    const QMargins pad = effectivePadding();
    const qreal icon = m_props.icon.isEmpty() ? 0 : m_props.iconSize + 6;
    // Example: padding 8 and 8, a 15 icon plus its 6 gap, and a 50-wide label give ceil(8 + 21 +
    // 50 + 8) + 1 = 88 by 30.
    return QSize(int(std::ceil(pad.left() + icon + fm.horizontalAdvance(m_props.label) + pad.right())) + 1, 30);
}

QSize QVTCardActionButton::minimumSizeHint() const
{
    const QMargins pad = effectivePadding();
    // Keeps room for the padding and the icon; the label may elide to nothing.
    return QSize(pad.left() + pad.right() + (m_props.icon.isEmpty() ? 0 : int(m_props.iconSize)), 30);
}

void QVTCardActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitButtonStyle &st = m_props.style;
    const qreal bw = st.borderWidth;
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setBrush(st.background);
    p.setPen(bw > 0 ? QPen(st.border, bw) : QPen(Qt::NoPen));
    p.drawRoundedRect(box, st.radius, st.radius);
    const QMargins pad = effectivePadding();
    qreal x = pad.left();
    if (!m_props.icon.isEmpty()) {
        // The icon is centred vertically, at the left padding.
        qvtPaintIcon(p, QRectF(x, (height() - m_props.iconSize) / 2, m_props.iconSize, m_props.iconSize), m_props.icon, st.foreground);
        x += m_props.iconSize + 6;
    }
    const QFont font = qvtFontIn(this, st.fontSize, st.fontWeight);
    p.setFont(font);
    p.setPen(st.foreground);
    // The room from just after the icon to the right padding, never negative.
    const qreal room = qMax<qreal>(0, width() - pad.right() - x);
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(m_props.label, Qt::ElideRight, room));
    paintRipple(p, box);
}
