/*
 * Paints the invitation banner and wires its taps. The constructor lays out the title and the text
 * in a column whose right margin leaves room for the picture. paintEvent draws the rounded box,
 * then the picture clipped to it, then the accent border. pictureRect places the picture from the
 * asset's aspect ratio and the close button's position. The close button, positioned by
 * resizeEvent, launches dismiss, which hides the banner once and then awaits onDismiss, ignoring
 * its failure.
 */
#include "connect_restaurants_banner.h"

#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The 30 × 30 close button with the Feather x.
class BannerCloseButton : public TapWidget
{
public:
    BannerCloseButton(QColor color, QWidget *parent) : TapWidget(parent), m_color(std::move(color))
    {
        setFixedSize(30, 30);
        // A radius of half the 30 side makes the ripple a circle that fills the button.
        setRippleRadius(15);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"Fermer"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An 18 square inset by 6 on each side centres the icon in the 30 box.
        qvtPaintIcon(p, QRectF(6, 6, 18, 18), u"x"_s, m_color);
        paintRipple(p, QRectF(rect()));
    }

private:
    QColor m_color;
};

} // namespace

QVTConnectRestaurantsBanner::QVTConnectRestaurantsBanner(Props props, QWidget *parent)
    : TapWidget(parent), m_props(std::move(props))
{
    setObjectName(u"connectRestaurantsBanner"_s);
    setRippleRadius(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without onTap there is no tap action and no hand cursor, so the banner is inert.
    if (m_props.onTap) {
        setTapAction(m_props.onTap);
        setCursor(Qt::PointingHandCursor);
    }

    auto *column = new QVBoxLayout(this);
    // 10 across and 15 down, and the text kept 100 clear of the right edge.
    column->setContentsMargins(10, 15, 10 + 100, 15);
    column->setSpacing(4);
    const QColor title = titleColor();
    m_title = new PageTitle({.text = m_props.title, .style = {.size = 16, .weight = 700, .color = title, .lineHeight = 1.05}},
                            this);
    column->addWidget(m_title);
    m_text = new QLabel(m_props.text, this);
    m_text->setWordWrap(true);
    m_text->setFont(qvtFontIn(this, 15, 400));
    // The text colour is the title colour at alpha 0.70 on a white dialog, else 0.58. It is
    // written as HexArgb so that the style sheet keeps the alpha.
    m_text->setStyleSheet(
        u"color: %1; background: transparent;"_s.arg(qvtAlpha(title, m_props.onWhiteDialog ? 0.70 : 0.58).name(QColor::HexArgb)));
    // Both labels let mouse events through, so a tap on the text reaches the banner's own tap
    // action.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_text);

    if (m_props.dismissible) {
        m_close = new BannerCloseButton(title, this);
        m_close->setObjectName(u"connectRestaurantsBannerClose"_s);
        // The action holds a QPointer, so a tap arriving after the banner is deleted does nothing.
        QPointer self(this);
        m_close->setTapAction([self] {
            if (self)
                qvtLaunch(self->dismiss(), "Bandeau restaurants");
        });
    }
}

QColor QVTConnectRestaurantsBanner::titleColor() const
{
    // On a white dialog the fixed ink colour is used whatever the theme; otherwise the theme's
    // text colour.
    return m_props.onWhiteDialog ? KitColor::ink : qvtThemeAt(this).text;
}

QCoro::Task<> QVTConnectRestaurantsBanner::dismiss()
{
    // The flag makes a second tap a no-op, even while onDismiss is still awaited.
    if (m_dismissed)
        co_return;
    m_dismissed = true;
    hide();
    if (!m_props.onDismiss)
        co_return;
    // The action may outlive the banner: keep it by value.
    const std::function<QCoro::Task<>()> action = m_props.onDismiss;
    try {
        co_await action();
    } catch (...) {
        // The banner stays hidden; what keeps the prompt away is the backend's record.
    }
}

void QVTConnectRestaurantsBanner::resizeEvent(QResizeEvent *event)
{
    TapWidget::resizeEvent(event);
    if (m_close)
        // 12 above and 6 to the right of the inner margin's top right corner.
        m_close->move(width() - 10 + 6 - m_close->width(), 15 - 12);
}

QRectF QVTConnectRestaurantsBanner::pictureRect() const
{
    const QImage picture = qvtAssetImage(m_props.imageAsset);
    // A null picture or one with no height gives an empty rectangle, which also avoids the
    // division below.
    if (picture.isNull() || picture.height() <= 0)
        return {};
    const qreal border = 1.5;
    QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    // Below the close button, so that it never sits over the picture.
    if (m_close)
        box.setTop(std::max(box.top(), qreal(m_close->geometry().bottom() + 1)));
    if (box.height() <= 0)
        return {};
    // Fitted to that height against the right edge.
    const qreal h = box.height();
    // The width keeps the picture's aspect ratio. For example, a box 60 high with a 200 × 100
    // picture gives a 120 wide rectangle ending at the box's right edge.
    const qreal w = h * picture.width() / picture.height();
    return {box.right() - w, box.top(), w, h};
}

void QVTConnectRestaurantsBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal border = 1.5;
    // The box is inset by half the 1.5 pen, so the border stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    // On a white dialog nothing is filled, so the dialog shows through.
    if (!m_props.onWhiteDialog)
        p.fillPath(shape, qvtThemeAt(this).surface);

    const QRectF place = pictureRect();
    if (!place.isEmpty()) {
        p.save();
        // Clipping to the rounded shape makes the picture's corners follow the box.
        p.setClipPath(shape);
        p.drawImage(place, qvtAssetImage(m_props.imageAsset));
        p.restore();
    }
    // The border is drawn after the picture, so it stays on top of it.
    p.setPen(QPen(m_props.accentColor, border));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    paintRipple(p, box);
}
