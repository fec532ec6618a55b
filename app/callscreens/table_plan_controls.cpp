/*
 * Drawing helpers and small widgets for the table plan: a colour set built from the theme palette,
 * a status colour for each assigned table, a horizontally scrolling row of zone buttons, the order
 * badge drawn on a table, and an outlined icon button for the header. Badge sizing and painting
 * use the same TablePlanBadgeGeometry, font and label, so the measured size matches what is
 * painted. Zone buttons and icon buttons never change the selection or their own state; they
 * report taps to a callback, and the caller calls setZones or setActive to show the result.
 */
#include "table_plan_controls.h"

#include "frame/icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

TablePlanColors TablePlanColors::forPalette(const ThemePalette &palette)
{
    TablePlanColors c;
    // green, orange, red and badgeText keep their defaults; only the tints and the
    // palette-dependent colours are set here. The tints are the status colours at alpha 0.1.
    c.greenTint = qvtAlpha(c.green, 0.1);
    c.orangeTint = qvtAlpha(c.orange, 0.1);
    c.redTint = qvtAlpha(c.red, 0.1);
    c.dark = palette.isDark();
    c.surface = c.dark ? QColor(0x0A, 0x11, 0x1E) : QColor(0xF2, 0xF9, 0xFF);
    c.outline = c.dark ? qvtAlpha(QColor(0xFF, 0xFF, 0xFF), 0.08) : qvtAlpha(QColor(0x1F, 0x30, 0x4F), 0.08);
    c.text = palette.text;
    // An invalid muted colour falls back to the text colour.
    c.textMuted = palette.textMuted.isValid() ? palette.textMuted : palette.text;
    c.card = palette.surface;
    return c;
}

QColor assignedTablePlanColor(const QVTTablePlanStatus &status, bool isReady, bool isWaiting)
{
    // The colours are default-constructed, not taken from a palette, so status colours are the
    // same in every theme.
    const TablePlanColors colors;
    // Waiting beats ready, and ready beats the status tone: a waiting table whose tone is
    // "success" is red.
    if (isWaiting)
        return colors.red;
    if (isReady)
        return colors.orange;
    // The tone is trimmed and lower-cased; "success" is green, "warning" or "defaut" orange, and
    // anything else, empty included, red.
    const QString tone = status.tone.trimmed().toLower();
    if (tone == u"success")
        return colors.green;
    if (tone == u"warning" || tone == u"defaut")
        return colors.orange;
    return colors.red;
}

// ---- zone buttons ----------------------------------------------------------------------------

QString TablePlanZoneButtonStyle::styleSheet() const
{
    // Alpha is written with three decimals, e.g. an opaque colour gives 1.000.
    const auto rgba = [](const QColor &c) {
        return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
    };
    // Hover and pressed repeat the normal background, so pressing does not change the fill.
    // min-height is minHeight less 2 for the 1 px border on each side: 32 gives 30.
    return u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
           " padding: 0px %5px; min-height: %6px; }"
           " QPushButton:hover, QPushButton:pressed { background: %2; }"
           " QPushButton:focus { border-color: %7; }"
           " QPushButton:disabled { color: %8; }"_s
        .arg(rgba(foreground), rgba(background), rgba(border))
        .arg(radius)
        .arg(paddingH)
        .arg(minHeight - 2)
        .arg(rgba(focusBorder), rgba(disabledForeground));
}

TablePlanZoneButtonStyle tablePlanZoneButtonStyle(const ThemePalette &palette, bool selected, bool compact)
{
    TablePlanZoneButtonStyle style;
    style.foreground = selected ? palette.surface : palette.text;
    // Disabled text keeps 60% of the foreground's own alpha, so an opaque foreground gives 0.6.
    style.disabledForeground = qvtAlpha(style.foreground, 0.6 * style.foreground.alphaF());
    // A selected button swaps the colours: text colour as fill, surface colour as ink.
    style.background = selected ? palette.text : QColor(Qt::transparent);
    style.border = palette.border;
    style.focusBorder = palette.textMuted.isValid() ? palette.textMuted : palette.text;
    style.minHeight = compact ? 32 : 36;
    return style;
}

TablePlanZoneButtons::TablePlanZoneButtons(QList<QVTTablePlanZone> zones, qint64 selectedZoneId,
                                           std::function<void(qint64)> onSelect, QWidget *parent)
    : QScrollArea(parent)
    , m_zones(std::move(zones))
    , m_selected(selectedZoneId)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(u"tablePlanZoneButtons"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    setWidget(m_row);
    rebuild();
}

void TablePlanZoneButtons::setZones(QList<QVTTablePlanZone> zones, qint64 selectedZoneId)
{
    // With the same zones and selection the buttons are not deleted and made again.
    if (zones == m_zones && selectedZoneId == m_selected)
        return;
    m_zones = std::move(zones);
    m_selected = selectedZoneId;
    rebuild();
}

void TablePlanZoneButtons::setOnSelect(std::function<void(qint64)> onSelect)
{
    // Rebuilds only when the callback goes from set to unset or back, since that enables or
    // disables every button.
    const bool had = bool(m_onSelect);
    m_onSelect = std::move(onSelect);
    if (had != bool(m_onSelect))
        rebuild();
}

void TablePlanZoneButtons::rebuild()
{
    // Every button is deleted and every layout item removed, the stretch included, before the row
    // is built again.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    const ThemePalette &palette = qvtThemeAt(this);
    const QFont font = qvtFontIn(this, 13, 600);
    const QFontMetricsF metrics(font);
    // Starts at the compact minimum of 32 and grows to the tallest button's size hint.
    int height = 32;
    for (const QVTTablePlanZone &zone : std::as_const(m_zones)) {
        const bool selected = zone.id == m_selected;
        const TablePlanZoneButtonStyle style = tablePlanZoneButtonStyle(palette, selected, true);
        // Long names are elided to maxNameWidth; the full name stays in the accessible name and
        // the tooltip.
        auto *button = new QPushButton(metrics.elidedText(zone.name, Qt::ElideRight, maxNameWidth), m_row);
        button->setObjectName(u"tablePlanZoneButton"_s);
        button->setFont(font);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setAccessibleName(zone.name);
        button->setToolTip(zone.name);
        button->setStyleSheet(style.styleSheet());
        button->setEnabled(bool(m_onSelect));
        button->setFocusPolicy(Qt::TabFocus);
        const qint64 id = zone.id;
        // A click has already toggled the checkable button, so the handler puts its check back to
        // match m_selected before reporting it.
        connect(button, &QPushButton::clicked, this, [this, id, button] {
            // The caller decides the selection; the button shows it when told.
            button->setChecked(id == m_selected);
            if (m_onSelect)
                m_onSelect(id);
        });
        height = std::max(height, button->sizeHint().height());
        m_layout->addWidget(button);
        m_buttons.append(button);
    }
    // The stretch keeps the buttons packed at the left.
    m_layout->addStretch(1);
    const int bar = horizontalScrollBar()->sizeHint().height();
    // The maximum leaves room for the horizontal scroll bar when the zones overflow; the minimum
    // holds only the buttons.
    setMinimumHeight(height);
    setMaximumHeight(height + bar);
    m_row->setMinimumHeight(height);
}

// ---- order badge -----------------------------------------------------------------------------

QFont tablePlanBadgeFont(const QWidget *context)
{
    // Without a context the badge falls back to qvtFont at the same size and weight.
    return context ? qvtFontIn(context, 12, 700) : qvtFont(12, 700);
}

QSizeF tablePlanBadgeSize(const QVTTablePlanOrder &order, const QWidget *context)
{
    using G = TablePlanBadgeGeometry;
    const QFontMetricsF metrics(tablePlanBadgeFont(context));
    // Width is the label between two paddings, plus the gap and icon when covers are shown,
    // rounded up and capped at maxWidth; the height is always fixed.
    qreal width = 2 * G::padding + metrics.horizontalAdvance(order.labelOnPlan());
    if (order.badge_has_covers)
        width += G::iconGap + G::iconSize;
    return {std::min(std::ceil(width), G::maxWidth), G::height};
}

void qvtPaintTablePlanBadge(QPainter &painter, const QRectF &box, const QVTTablePlanOrder &order, const QColor &fill,
                            const TablePlanColors &colors, const QWidget *context)
{
    using G = TablePlanBadgeGeometry;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Half the height makes a pill shape, with the radius capped at 30.
    const qreal radius = std::min(box.height() / 2, 30.0);
    painter.drawRoundedRect(box, radius, radius);
    const QFont font = tablePlanBadgeFont(context);
    const QFontMetricsF metrics(font);
    // The text gets the box less its padding and the icon space, and is elided to fit, never to a
    // negative width.
    qreal room = box.width() - 2 * G::padding;
    if (order.badge_has_covers)
        room -= G::iconGap + G::iconSize;
    const QString text = metrics.elidedText(order.labelOnPlan(), Qt::ElideRight, std::max<qreal>(room, 0));
    const qreal textWidth = metrics.horizontalAdvance(text);
    const qreal content = textWidth + (order.badge_has_covers ? G::iconGap + G::iconSize : 0);
    // Text and icon are centred as one block: in an 80-wide box with 50 of content, x starts 15
    // from the left.
    qreal x = box.left() + (box.width() - content) / 2;
    painter.setFont(font);
    painter.setPen(colors.badgeText);
    painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (order.badge_has_covers) {
        x += textWidth + G::iconGap;
        qvtPaintIcon(painter, QRectF(x, box.center().y() - G::iconSize / 2, G::iconSize, G::iconSize), u"coffee"_s,
                     colors.badgeText);
    }
    painter.restore();
}

QString tablePlanBadgeAccessibleName(const QVTTablePlanOrder &order)
{
    const QString text = order.labelOnPlan();
    // Adds " couverts" exactly when the covers icon is drawn.
    return order.badge_has_covers ? text + u" couverts"_s : text;
}

TablePlanOrderBadge::TablePlanOrderBadge(QVTTablePlanOrder order, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_order(std::move(order))
    , m_color(std::move(color))
{
    setObjectName(u"tablePlanOrderBadge"_s);
    setAccessibleName(tablePlanBadgeAccessibleName(m_order));
    // A fixed size policy makes layouts use the badge's sizeHint as is.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TablePlanOrderBadge::sizeHint() const
{
    return tablePlanBadgeSize(m_order, this).toSize();
}

void TablePlanOrderBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colours are rebuilt from the theme on each paint, so a palette change shows on the next
    // repaint.
    qvtPaintTablePlanBadge(painter, QRectF(rect()), m_order, m_color,
                           TablePlanColors::forPalette(qvtThemeAt(this)), this);
}

// ---- header buttons --------------------------------------------------------------------------

TablePlanIconButton::TablePlanIconButton(const QString &icon, int side, int iconSize, int radius, QWidget *parent)
    : TapWidget(parent)
    , m_icon(icon)
    , m_side(side)
    , m_iconSize(iconSize)
    , m_radius(radius)
{
    // The ripple follows the button's rounded corners.
    setRippleRadius(radius);
    setFixedSize(side, side);
}

void TablePlanIconButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // An inactive button gets an empty tap action, so taps do nothing; m_onTap is kept and
    // restored when it is active again.
    setTapAction(m_active ? m_onTap : std::function<void()>());
    update();
}

void TablePlanIconButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // While inactive, the new callback is stored but not wired.
    setTapAction(m_active ? m_onTap : std::function<void()>());
}

QSize TablePlanIconButton::sizeHint() const
{
    return {m_side, m_side};
}

void TablePlanIconButton::paintEvent(QPaintEvent *)
{
    const ThemePalette &palette = qvtThemeAt(this);
    const TablePlanColors colors = TablePlanColors::forPalette(palette);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.outline, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px outline on pixel centres, so it is not clipped at the
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, m_radius, m_radius);
    // An inactive icon is drawn in the text colour at alpha 0.38.
    const QColor ink = m_active ? palette.text : qvtAlpha(palette.text, 0.38);
    const QRectF icon((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    qvtPaintIcon(painter, icon, m_icon, ink);
    // The ripple is painted last, over the outline and the icon, in the same box.
    paintRipple(painter, box);
}
