/*
 * Shows the dashboard's marketplace orders as fixed-size cards in a grid, and drops each card once
 * its expiry passes. DashboardMarketplaceCards keeps the inputs. rebuild deletes the previous
 * widgets, filters the orders by the injected or system clock and picks the column count from the
 * window width. It then lays out one card per order, plus one blank tile spanning the rest of an
 * unfilled last row. scheduleExpiry arms the single-shot timer for the nearest future expiry, and
 * each timeout runs rebuild and then scheduleExpiry again. Cards paint themselves and share icon
 * and logo pixmaps through function-static caches keyed by colour or asset, size and device pixel
 * ratio.
 */
#include "dashboard_marketplace.h"

#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace dashboard_marketplace_impl {

// 86,400,000 ms fits in the int that QTimer::start takes, so the cast below cannot overflow.
constexpr qint64 kMaxTimerMs = 24LL * 3600 * 1000; // the timer never waits longer; it is set again then
constexpr int kCardHeight = 62;                    // 10 + the 42-high button + 10

// The Feather camera outline at px with a stroke of 1.5 pixels.
QPixmap thinCamera(const QColor &color, int px, qreal dpr)
{
    // Shared by all callers for the life of the program; entries are never removed, one per
    // colour, size and ratio requested.
    static QHash<QString, QPixmap> cache;
    const QString key = color.name(QColor::HexArgb) + u'/' + QString::number(px) + u'/' + QString::number(dpr);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QFile file(qvtIconPath(u"camera"_s));
    QPixmap pixmap;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        // The grid is 24 units wide: 1.5 pixels at px are 1.5 × 24 / px units.
        const QByteArray stroke = QByteArray("stroke-width=\"") + QByteArray::number(1.5 * 24.0 / px, 'f', 3) + '"';
        // Only the exact attribute stroke-width="2" is rewritten; at px 23 the new width is 1.5 ×
        // 24 / 23 = 1.565 units.
        svg.replace(QByteArray("stroke-width=\"2\""), stroke);
        // HexRgb drops the alpha, so the colour's transparency is applied below through the
        // painter's opacity instead.
        svg.replace(QByteArray("currentColor"), color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(svg);
        // Allocated in device pixels (23 at ratio 2 gives 46 × 46) and tagged with the ratio so it
        // draws at 23 logical pixels.
        QImage image(QSize(px, px) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setOpacity(color.alphaF());
        renderer.render(&p, QRectF(0, 0, px, px));
        p.end();
        pixmap = QPixmap::fromImage(image);
    }
    // A file that fails to open still caches an empty pixmap under the key, so that combination is
    // not read again and callers draw nothing.
    cache.insert(key, pixmap);
    return pixmap;
}

// A platform logo scaled once to fit a box (every card of a grid draws the same two).
QPixmap fittedLogo(const QString &asset, const QSize &box, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = asset + u'/' + QString::number(box.width()) + u'x' + QString::number(box.height()) + u'/'
                        + QString::number(dpr);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QImage image = qvtAssetImage(asset);
    QPixmap pixmap;
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        // Example: a 200 × 100 image in a 40 × 40 box at ratio 2 scales to 80 × 40 device pixels,
        // which is 40 × 20 logical once the ratio is set.
        pixmap = QPixmap::fromImage(
            image.scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(dpr);
    }
    // An unreadable asset is cached as a null pixmap too, and the card then skips drawing a logo.
    cache.insert(key, pixmap);
    return pixmap;
}

// The 42 × 42 settings icon button holding the thin camera.
class PhotoButton : public TapWidget
{
public:
    explicit PhotoButton(QWidget *parent) : TapWidget(parent)
    {
        setFixedSize(42, 42);
        setRippleRadius(5);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &t = qvtThemeAt(this);
        p.setPen(QPen(t.border, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel border falls on whole pixels instead of being split
        // across two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        const int s = 23;
        // Centred at (42 − 23) / 2 = 9.5 on both axes, in the theme's muted text colour.
        p.drawPixmap(QPointF((width() - s) / 2.0, (height() - s) / 2.0), thinCamera(t.textMuted, s, devicePixelRatioF()));
        // Drawn last so the ripple lies over the border and the icon.
        paintRipple(p, QRectF(rect()));
    }
};

// The blank tile that completes the last row.
class BlankTile : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtThemeAt(this).surface);
        // Same surface colour and 10 radius as a card, so the last row reads as full.
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace dashboard_marketplace_impl

namespace dmi = dashboard_marketplace_impl;

// ---- rules --------------------------------------------------------------------------------

QList<QVTDashboardMarketplaceOrder> DashboardMarketplaceCards::visibleOrders(
    const QList<QVTDashboardMarketplaceOrder> &orders, qint64 nowMs)
{
    QList<QVTDashboardMarketplaceOrder> out;
    for (const QVTDashboardMarketplaceOrder &o : orders) {
        // 0 means no expiry and always stays; an order expiring exactly at nowMs is already
        // hidden.
        if (o.expires_at_ms == 0 || o.expires_at_ms > nowMs)
            out.append(o);
    }
    return out;
}

int DashboardMarketplaceCards::columnsFor(double windowWidth)
{
    // Bounds are inclusive: 768 gives 1, 769 and 1150 give 3, 1151 gives 4; two columns never
    // occur.
    if (windowWidth <= 768)
        return 1;
    if (windowWidth <= 1150)
        return 3;
    return 4;
}

QString DashboardMarketplaceCards::logoAsset(const QString &type)
{
    // Only an exact, case-sensitive match chooses the first asset; any other type, empty included,
    // gets the second.
    return type == u"deliveroo" ? u"assets/images/logo-deliveroo.png"_s : u"assets/images/logo-uber.png"_s;
}

QString DashboardMarketplaceCards::titleText(const Order &order)
{
    const QString customer = qvtOrderCustomerText(order);
    const QString reference = qvtOrderDisplayReference(order);
    // For example, reference "#12" with an empty customer gives "#12"; with customer "C" it gives
    // "#12 · C".
    return customer.isEmpty() ? reference : reference + u" · "_s + customer;
}

// ---- the grid ------------------------------------------------------------------------------

DashboardMarketplaceCards::DashboardMarketplaceCards(Props props, QWidget *parent, NowMs nowMs)
    : QWidget(parent), m_props(std::move(props)), m_nowMs(std::move(nowMs)), m_expiry(this)
{
    setObjectName(u"dashboardMarketplaceCards"_s);
    // Fixed vertical policy: the height follows the grid's contents, or is 0 when rebuild finds
    // nothing to show.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One shot per target: each timeout reaches onExpiry, which arms the next shot itself.
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &DashboardMarketplaceCards::onExpiry);
    m_grid = new QGridLayout(this);
    m_grid->setSpacing(10);
    // 10 of space follows the grid.
    m_grid->setContentsMargins(0, 0, 0, 10);
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    rebuild();
    scheduleExpiry();
}

void DashboardMarketplaceCards::setProps(Props props)
{
    m_props = std::move(props);
    // New props replace the old wholesale, so every card is recreated even when the orders are
    // unchanged.
    rebuild();
    scheduleExpiry();
}

qint64 DashboardMarketplaceCards::now() const
{
    // Filtering and scheduling both read the time here, so an injected clock governs both alike.
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void DashboardMarketplaceCards::scheduleExpiry()
{
    // Stopped and the target cleared first, so with no future expiry no timer is pending and
    // expiryTargetMs() returns 0.
    m_expiry.stop();
    m_expiryTarget = 0;
    const qint64 current = now();
    qint64 next = std::numeric_limits<qint64>::max();
    for (const QVTDashboardMarketplaceOrder &o : m_props.orders) {
        // Past and zero expiries are skipped. Example: at now 1000 with expiries 0, 5000 and 3000,
        // next is 3000 and the timer waits 2000 ms.
        if (o.expires_at_ms > current)
            next = std::min(next, o.expires_at_ms);
    }
    if (next == std::numeric_limits<qint64>::max())
        return;
    m_expiryTarget = next;
    // A far-future expiry waits 24 h at most (int milliseconds), then looks again.
    m_expiry.start(int(std::min(next - current, dmi::kMaxTimerMs)));
}

void DashboardMarketplaceCards::onExpiry()
{
    // If the timer fired at the 24 h cap, or before the target, rebuild still shows that order and
    // scheduleExpiry re-arms for the remaining time.
    rebuild();
    scheduleExpiry();
}

void DashboardMarketplaceCards::rebuild()
{
    // Cards and the blank tile are children of this widget; deleting them also takes them out of
    // the grid, so the new layout starts empty.
    for (QWidget *w : std::as_const(m_cards))
        delete w;
    m_cards.clear();
    delete m_blank;
    m_blank = nullptr;

    const QList<QVTDashboardMarketplaceOrder> visible = visibleOrders(m_props.orders, now());
    double window = m_props.windowWidth;
    // A window width of 0 or less in the props means the real window's width is used.
    if (window <= 0)
        window = qvtWindowSize(this).width();
    m_columns = columnsFor(window);
    const int n = m_columns;
    // Each column gets 100 / n percent of the page width; the card size truncates this to an int
    // and clamps it at 0.
    const double slot = qvtGridSlotWidth(m_props.width, 100.0 / n);
    const int slotWidth = std::max(0, int(slot));
    for (int i = 0; i < visible.size(); ++i) {
        auto *card = new DashboardMarketplaceCard(visible.at(i), m_props.onPhoto, this);
        card->setFixedSize(slotWidth, dmi::kCardHeight);
        // Filled row by row: with 3 columns, the fifth order (index 4) lands at row 1, column 1.
        m_grid->addWidget(card, i / n, i % n);
        m_cards.append(card);
    }
    // Example with 4 columns and 5 orders: rest is 1, so the blank tile starts at row 1, column 1,
    // spans 3 columns and is 3 × slot + 2 × 10 wide; a full last row gets no tile.
    const int rest = int(visible.size() % n);
    if (rest != 0) {
        // e slots and the e − 1 gaps between them.
        const int e = n - rest;
        m_blank = new dmi::BlankTile(this);
        m_blank->setObjectName(u"dashboardMarketplaceBlank"_s);
        m_blank->setFixedSize(int(e * slot + (e - 1) * 10), dmi::kCardHeight);
        m_grid->addWidget(m_blank, int(visible.size() / n), rest, 1, e);
    }
    // Nothing visible: nothing drawn, no height (not even the 10 after the grid).
    m_grid->setContentsMargins(0, 0, 0, visible.isEmpty() ? 0 : 10);
    if (visible.isEmpty()) {
        // A fixed height of 0 removes the block from the page's flow; the else branch lifts the
        // minimum and maximum that setFixedHeight pinned.
        setFixedHeight(0);
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Lets the parent layout pick up the new size hint after the cards were replaced.
    updateGeometry();
}

// ---- one card ------------------------------------------------------------------------------

DashboardMarketplaceCard::DashboardMarketplaceCard(QVTDashboardMarketplaceOrder order,
                                                   std::function<void(const Order &)> onPhoto, QWidget *parent)
    : QWidget(parent), m_order(std::move(order))
{
    setObjectName(u"dashboardMarketplaceCard"_s);
    // Assistive tools get the same text the card draws as its title.
    setAccessibleName(DashboardMarketplaceCards::titleText(m_order.order));
    m_photo = new dmi::PhotoButton(this);
    m_photo->setObjectName(u"dashboardMarketplacePhoto"_s);
    m_photo->setToolTip(u"Photo de la commande "_s + qvtOrderDisplayReference(m_order.order));
    m_photo->setAccessibleName(m_photo->toolTip());
    if (onPhoto) {
        // The order is captured by value, so the tap action holds no reference to this card;
        // without onPhoto no tap action is set.
        const Order copy = m_order.order;
        m_photo->setTapAction([onPhoto, copy] { onPhoto(copy); });
    }
}

void DashboardMarketplaceCard::resizeEvent(QResizeEvent *)
{
    // Kept 10 from the right edge and centred vertically: in a 62-high card that is y = (62 − 42)
    // / 2 = 10.
    m_photo->move(width() - 10 - m_photo->width(), (height() - m_photo->height()) / 2);
}

void DashboardMarketplaceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemePalette &palette = qvtThemeAt(this);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.surface);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    // The platform logo fitted in its dark tile.
    const QRectF tile(10, (height() - 40) / 2.0, 40, 40);
    // In a 62-high card the 40 × 40 tile sits at y = 11; the same rounded shape is filled and
    // later clips the logo.
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 6, 6);
    p.fillPath(tileShape, QColor(0x0A, 0x11, 0x1E));
    // Fitted once per asset, tile size and ratio, then centred by its logical size so a non-square
    // logo leaves even margins.
    const QPixmap logo = dmi::fittedLogo(DashboardMarketplaceCards::logoAsset(m_order.order.type), tile.size().toSize(),
                                         devicePixelRatioF());
    if (!logo.isNull()) {
        const QSizeF fitted = logo.deviceIndependentSize();
        p.save();
        p.setClipPath(tileShape);
        p.drawPixmap(QRectF(tile.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), logo,
                     QRectF(logo.rect()));
        p.restore();
    }

    // Text runs from 8 past the tile (x = 58) to 8 before the photo button (width − 60); room
    // never drops below 0 on a narrow card.
    const qreal left = tile.right() + 8;
    const qreal right = width() - 10 - m_photo->width() - 8;
    const qreal room = std::max<qreal>(0, right - left);
    const QFont tf = qvtFontIn(this, 16, 600);
    const QFont sf = qvtFontIn(this, 12, 400);
    const QFontMetricsF tm(tf);
    const QFontMetricsF sm(sf);
    // The title and subtitle lines are stacked and centred together vertically.
    const qreal top = (height() - tm.height() - sm.height()) / 2;
    p.setFont(tf);
    p.setPen(palette.text);
    p.drawText(QRectF(left, top, room, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(DashboardMarketplaceCards::titleText(m_order.order), Qt::ElideRight, room));
    p.setFont(sf);
    p.setPen(palette.textMuted);
    p.drawText(QRectF(left, top + tm.height(), room, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_order.type_label, Qt::ElideRight, room));
}
