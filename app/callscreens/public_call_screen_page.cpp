/*
 * Paints the public call page by hand from the state's board. PublicCallLayout::compute splits the
 * page into a header, two panels and an optional banner. publicCallPanelGeometry turns each panel
 * into a white area holding a grid of tiles, and paintEvent draws all of these with the
 * announcement last, over everything. The state's changed signal triggers a repaint and lets
 * followLogo start a logo download whenever the board's logo address differs from the last one
 * seen. The wheel keeps one scroll offset per panel, and both wheelEvent and paintPanel clamp it
 * to that panel's overflow.
 */
#include "public_call_screen_page.h"

#include "callscreens/public_call_screen_state.h"
#include "frame/app_navigator.h"
#include "frame/icons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/reduce_motion.h"
#include "platform/task_launch.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStringList>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// The narrowest a tile may be; publicCallTilesPerRow fits as many tiles of at least this width as
// the panel's inner width holds.
constexpr double publicCallTileMinWidth = 210;
constexpr double publicCallControlSize = 28;
constexpr double publicCallControlInset = 5;
// Width kept free at the right of the title, so the establishment's name does not run under the
// close control.
constexpr double publicCallControlReserve = 80;
constexpr double publicCallPanelRadius = 28;
// Pixel size of the banner's text; the banner itself is 1.6 times this tall.
constexpr double publicCallBannerPx = 13;

// Tile fill and text colours are fixed and not taken from the board's theme, while the background
// and panels follow the theme.
const QColor publicCallTileColour(0xF4, 0xF5, 0xF8);
const QColor publicCallTileText(0x14, 0x19, 0x27);
const QColor publicCallTileSubText(0x51, 0x5C, 0x72);
const QColor publicCallControlColour(0xE4, 0xE6, 0xEC);

double publicCallClamp(double value, double low, double high)
{
    return std::clamp(value, low, high);
}

// Every text of the screen: the display family at a pixel size, system
// text scaling left out.
QFont publicCallFont(double px, int weight)
{
    QFont font(qvtFontFamily(FontRole::Text));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    qvtSetFontPixels(font, std::max(1.0, px));
    return font;
}

// 3 % of the width, kept between 24 and 50 px; a 1200 px page gives 36 px.
double publicCallTitlePx(double width)
{
    return publicCallClamp(width * 0.03, 24, 50);
}

// 2.8 % of the width, kept between 23 and 48 px; a 1000 px page gives 28 px.
double publicCallPanelTitlePx(double width)
{
    return publicCallClamp(width * 0.028, 23, 48);
}

// 1.4 % of the width, kept between 14 and 20 px; a 1200 px page gives 16.8 px.
double publicCallPlatformPx(double width)
{
    return publicCallClamp(width * 0.014, 14, 20);
}

// A line of text shrunk until it fits the width.
void publicCallDrawFitted(QPainter &painter, const QRectF &box, const QString &text, QFont font, int flags)
{
    // When the text is wider than the box, the point size is multiplied by box width over text
    // width, with a floor of 0.1. A 300 px text in a 200 px box is drawn at two thirds of its
    // size. Text that already fits keeps its font unchanged.
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > box.width() && width > 0)
        font.setPointSizeF(std::max(0.1, font.pointSizeF() * box.width() / width));
    painter.setFont(font);
    painter.drawText(box, flags | Qt::TextSingleLine, text);
}

// The small round control that closes the page.
class PublicCallCloseControl : public TapWidget
{
public:
    explicit PublicCallCloseControl(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"publicCallClose"_s);
        setFixedSize(int(publicCallControlSize), int(publicCallControlSize));
        setToolTip(u"Revenir à l’écran d’appel interne"_s);
        setAccessibleName(u"Revenir à l’écran d’appel interne"_s);
        setCursor(Qt::PointingHandCursor);
        // The ripple radius is half the control's size, so the tap feedback matches the round
        // shape.
        setRippleRadius(publicCallControlSize / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased edge of the circle inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(publicCallControlColour);
        painter.drawEllipse(box);
        const QPixmap icon = qvtIconPixmap(u"x"_s, publicCallTileSubText, 16, devicePixelRatioF());
        // Centres the 16 px icon in the control.
        painter.drawPixmap(QPointF((width() - 16) / 2.0, (height() - 16) / 2.0), icon);
        paintRipple(painter, box);
    }
};

// Downloads and decodes the header logo; a failed or undecodable download yields a null image. The
// result is applied only while the page exists and its ticket still equals *current. So a download
// overtaken by a later followLogo call is discarded. current points into the page and is read only
// after page has been checked.
QCoro::Task<> publicCallLoadLogo(QPointer<PublicCallScreenPage> page, QUrl url, int ticket, int *current)
{
    QImage image;
    try {
        if (!page)
            co_return;
        PublicCallScreenPageState *state = page->state();
        auto pending = state->download(url, "GET", state->boardTimeout, state->voiceMaxBytes);
        const QByteArray bytes = co_await std::move(pending);
        image = QImage::fromData(bytes);
    } catch (...) {
        image = QImage();
    }
    if (page && *current == ticket)
        page->setLogo(image);
}

} // namespace

// ---- rules ------------------------------------------------------------------------------------------

PublicCallColours PublicCallColours::from(const QHash<QString, QColor> &theme, bool darkApp)
{
    PublicCallColours c;
    // Each theme key overrides its own default. The background and its text default by the app's
    // dark or light mode; the other four colours have the same default in both modes.
    c.background = theme.value(u"background"_s, darkApp ? QColor(0x0E, 0x12, 0x1B) : QColor(0xF0, 0xF2, 0xF6));
    c.backgroundText =
        theme.value(u"background-text"_s, darkApp ? QColor(0xF6, 0xF7, 0xFB) : QColor(0x14, 0x19, 0x27));
    c.primary = theme.value(u"primary"_s, QColor(0xFF, 0x6F, 0x00));
    c.primaryText = theme.value(u"primary-text"_s, QColor(Qt::black));
    c.secondary = theme.value(u"secondary"_s, QColor(0x17, 0x1C, 0x2B));
    c.secondaryText = theme.value(u"secondary-text"_s, QColor(Qt::white));
    return c;
}

double publicCallMargin(double width)
{
    // A 1000 px page gives 22 px; from about 1818 px up, the margin stays at 40.
    return publicCallClamp(width * 0.022, 14, 40);
}

double publicCallTileGap(double pageWidth)
{
    return publicCallClamp(pageWidth * 0.01, 8, 16);
}

bool publicCallSideBySide(const QSizeF &page)
{
    return page.width() > page.height() && page.width() > 660;
}

// A 700 px inner width with a 10 px gap gives floor(710 / 220) = 3 tiles, since 3·210 + 2·10 = 650
// ≤ 700. The 1e-9 keeps an exact fit, such as 430 px with a gap of 10, at 2 tiles despite
// rounding.
int publicCallTilesPerRow(double innerWidth, double gap)
{
    // n·210 + (n − 1)·g ≤ W  ⇔  n ≤ (W + g) / (210 + g)
    const int n = int(std::floor((innerWidth + gap) / (publicCallTileMinWidth + gap) + 1e-9));
    // A panel narrower than one tile still gets one column, so tiles can end up narrower than 210
    // px.
    return std::max(1, n);
}

double publicCallPulse(double v, bool animationsDisabled)
{
    if (animationsDisabled)
        return 1.0;
    // Five full cycles as v goes from 0 to 1. The factor peaks at 1 at v = 0.1, 0.3, …, 0.9 and
    // returns to 0 at the end, so the flash finishes on the plain background.
    return (1.0 - std::cos(10.0 * std::numbers::pi * v)) / 2.0;
}

QColor publicCallBlend(const QColor &from, const QColor &to, double factor)
{
    // The factor is clamped: 0 gives from, 1 gives to, and 0.5 gives the midpoint of each channel,
    // alpha included.
    const double f = std::clamp(factor, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * f),
                            float(from.greenF() + (to.greenF() - from.greenF()) * f),
                            float(from.blueF() + (to.blueF() - from.blueF()) * f),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * f));
}

// On a 1200×800 page with no logo and no banner: margin 26.4, title 36 px, header 90 tall, title
// box 1093.6 wide. The panels then run from y 142.8 to 773.6, side by side, each 560.4 wide.
PublicCallLayout PublicCallLayout::compute(const QSizeF &page, bool hasLogo, bool connectionLost)
{
    PublicCallLayout l;
    const double w = page.width();
    const double h = page.height();
    const double m = publicCallMargin(w);
    l.margin = m;
    const double tile = publicCallClamp(w * 0.07, 54, 96);
    const double titlePx = publicCallTitlePx(w);
    // The header is tall enough for two title lines at 1.25 line height, or for the logo tile if
    // that is taller.
    const double headerHeight = std::max(hasLogo ? tile : 0.0, titlePx * 1.25 * 2);
    double x = m;
    if (hasLogo) {
        // The logo tile is centred vertically in the header, and the title starts one margin to
        // its right.
        l.logo = QRectF(m, m + (headerHeight - tile) / 2, tile, tile);
        x += tile + m;
    }
    l.title = QRectF(x, m, std::max(0.0, w - x - publicCallControlReserve), headerHeight);
    const double top = m + headerHeight + m;
    double bottom = h - m;
    if (connectionLost) {
        const double bannerHeight = publicCallBannerPx * 1.6;
        l.banner = QRectF(m, bottom - bannerHeight, std::max(0.0, w - 2 * m), bannerHeight);
        // The banner sits on the bottom margin, and the panels end half a margin above it.
        bottom = l.banner.top() - m / 2;
    }
    const double bodyHeight = std::max(0.0, bottom - top);
    if (publicCallSideBySide(page)) {
        // Side by side, three margins are taken: left, between the panels and right.
        const double panelWidth = std::max(0.0, (w - 3 * m) / 2);
        l.prepa = QRectF(m, top, panelWidth, bodyHeight);
        l.ready = QRectF(2 * m + panelWidth, top, panelWidth, bodyHeight);
    } else {
        // Stacked, the body splits into two equal halves with one margin between them.
        const double panelHeight = std::max(0.0, (bodyHeight - m) / 2);
        l.prepa = QRectF(m, top, std::max(0.0, w - 2 * m), panelHeight);
        l.ready = QRectF(m, top + panelHeight + m, std::max(0.0, w - 2 * m), panelHeight);
    }
    return l;
}

// ---- the page ------------------------------------------------------------------------------------------

namespace {

// Where a panel's white area and its tiles lie.
struct PublicCallPanelGeometry
{
    // The white rectangle below the panel's title; tiles are drawn and clipped inside it.
    QRectF area;
    double gap = 0;
    int perRow = 1;
    double tileWidth = 0;
    double tileHeight = 0;
};

// The padding is 60 % of the margin, with a minimum of 10 px. Tiles start one gap inside the area
// on the left and right, which is why 2·gap comes off the width. Tile height is the larger of a
// floor (75 px on pages wider than 660 px, else 62 px) and what the number line plus the platform
// line need.
PublicCallPanelGeometry publicCallPanelGeometry(const QRectF &box, double pageWidth)
{
    PublicCallPanelGeometry g;
    const double pad = std::max(10.0, publicCallMargin(pageWidth) * 0.6);
    const double titleHeight = publicCallPanelTitlePx(pageWidth) * 1.4;
    g.area = box.adjusted(pad, pad + titleHeight + pad / 2, -pad, -pad);
    g.gap = publicCallTileGap(pageWidth);
    const double inner = std::max(0.0, g.area.width() - 2 * g.gap);
    g.perRow = publicCallTilesPerRow(inner, g.gap);
    // For an inner width of 650 at 3 per row with a 10 px gap: (650 − 20) / 3 = 210 px per tile.
    g.tileWidth = (inner - (g.perRow - 1) * g.gap) / g.perRow;
    // The number's font size is a quarter of the tile's text width; for a 210 px tile that is (210
    // − 24) / 4 = 46.5 px, the size paintPanel also uses.
    const double referencePx = std::max(1.0, (g.tileWidth - 24) / 4);
    const double natural = referencePx * 1.2 + publicCallPlatformPx(pageWidth) * 1.3 + 14;
    g.tileHeight = std::max(pageWidth > 660 ? 75.0 : 62.0, natural);
    return g;
}

} // namespace

PublicCallScreenPage::PublicCallScreenPage(QVTPublicCallScreen screen, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"publicCallScreenPage"_s);
    // paintEvent fills the whole rectangle first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_state = new PublicCallScreenPageState(std::move(screen), this);
    m_control = new PublicCallCloseControl(this);
    m_control->setTapAction([this] { closePage(); });
    // Any state change may carry a new logo address, so followLogo runs before the repaint is
    // queued.
    connect(m_state, &PublicCallScreenPageState::changed, this, [this] {
        followLogo();
        update();
    });
}

PublicCallScreenPage::~PublicCallScreenPage()
{
    // The state is a child of this page and is still alive here; closing it stops its sockets,
    // timers and downloads before the children are destroyed.
    m_state->close();
}

void PublicCallScreenPage::start()
{
    m_state->start();
}

void PublicCallScreenPage::setLogo(const QImage &image)
{
    m_logo = image;
    update();
}

void PublicCallScreenPage::followLogo()
{
    const std::optional<QUrl> &wanted = m_state->board.logo;
    // Same address, or still none: the current image or the running download is kept.
    if (wanted == m_logoUrl)
        return;
    m_logoUrl = wanted;
    m_logo = QImage();
    // Raising the ticket makes the result of any logo download still running stale.
    const int ticket = ++m_logoTicket;
    // After the state is closed no download starts; a removed logo simply leaves the null image.
    if (wanted && !m_state->closed)
        qvtLaunch(publicCallLoadLogo(QPointer(this), *wanted, ticket, &m_logoTicket), "Écran d'appel public");
}

void PublicCallScreenPage::closePage()
{
    // The state is closed before the signal and the navigator's close, so no network work outlives
    // the request to leave.
    m_state->close();
    Q_EMIT closeRequested();
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->close(this);
}

void PublicCallScreenPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the close control in the top-right corner after each resize, raised above any other
    // child.
    m_control->move(int(width() - publicCallControlSize - publicCallControlInset), int(publicCallControlInset));
    m_control->raise();
}

double PublicCallScreenPage::panelContentHeight(const QRectF &box, int count) const
{
    const PublicCallPanelGeometry g = publicCallPanelGeometry(box, width());
    // Ceiling division: 7 orders at 3 per row make 3 rows. The content is a gap, the rows with
    // gaps between them, then a closing gap. No orders gives 0, so an empty panel cannot scroll.
    const int rows = (count + g.perRow - 1) / g.perRow;
    return rows <= 0 ? 0 : g.gap + rows * g.tileHeight + (rows - 1) * g.gap + g.gap;
}

void PublicCallScreenPage::wheelEvent(QWheelEvent *event)
{
    const PublicCallLayout l = PublicCallLayout::compute(size(), m_state->board.logo.has_value(),
                                                         m_state->connectionLost);
    const QPointF at = event->position();
    // 0 for the "En préparation" panel and 1 for "Prêtes", matching m_scroll. Outside both panels
    // the event is ignored and goes to the parent.
    const int index = l.prepa.contains(at) ? 0 : l.ready.contains(at) ? 1 : -1;
    if (index < 0) {
        event->ignore();
        return;
    }
    const QRectF box = index == 0 ? l.prepa : l.ready;
    const int count = int(index == 0 ? m_state->board.prepa.size() : m_state->board.ready.size());
    const double room = publicCallPanelGeometry(box, width()).area.height();
    const double most = std::max(0.0, panelContentHeight(box, count) - room);
    // A positive delta (wheel up) moves the content back toward the top, and a 120-unit notch
    // moves 60 px. The offset stays between 0 and the overflow.
    m_scroll[index] = std::clamp(m_scroll[index] - event->angleDelta().y() / 2.0, 0.0, most);
    event->accept();
    update();
}

void PublicCallScreenPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const PublicCallBoard &board = m_state->board;
    // Colours are rebuilt on every paint, so theme changes from the board or from the app's mode
    // show at the next repaint.
    const PublicCallColours colours = PublicCallColours::from(board.theme, qvtThemeMode() == ThemeMode::Dark);
    const PublicCallLayout l = PublicCallLayout::compute(size(), board.logo.has_value(), m_state->connectionLost);
    painter.fillRect(rect(), colours.background);

    // An empty rectangle means the board has no logo address; the white tile is drawn even before
    // the image arrives.
    if (!l.logo.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(l.logo, 14, 14);
        if (!m_logo.isNull()) {
            const QRectF inner = l.logo.adjusted(6, 6, -6, -6);
            // The image is scaled to fit 6 px inside the tile, keeping its aspect ratio, then
            // centred.
            const QSizeF fitted = QSizeF(m_logo.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.drawImage(target, m_logo);
        }
    }

    // The establishment's name: two lines at most, the second cut short.
    {
        const QFont font = publicCallFont(publicCallTitlePx(width()), 800);
        const QString text = m_state->screen().restaurant;
        const QFontMetricsF metrics(font);
        QStringList lines;
        QTextLayout layout(text, font);
        layout.beginLayout();
        // At most two lines are taken from the layout. The second line is built from everything
        // from its start to the end of the text, with whitespace simplified, then elided to the
        // title's width.
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
            line.setLineWidth(l.title.width());
            const bool last = lines.size() == 1;
            lines.append(last ? metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                                   l.title.width())
                              : text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        painter.setFont(font);
        painter.setPen(colours.backgroundText);
        const double lineHeight = metrics.height();
        // The lines are centred as a block on the middle of the title rectangle.
        double y = l.title.center().y() - lineHeight * lines.size() / 2;
        for (const QString &line : lines) {
            painter.drawText(QRectF(l.title.left(), y, l.title.width(), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    }

    // The last argument selects the panel's own scroll offset: 0 for preparing orders, 1 for ready
    // ones.
    paintPanel(painter, l.prepa, u"En préparation"_s, board.prepa, colours.secondary, colours.secondaryText, 0);
    paintPanel(painter, l.ready, u"Prêtes"_s, board.ready, colours.primary, colours.primaryText, 1);

    if (!l.banner.isEmpty()) {
        painter.setFont(publicCallFont(publicCallBannerPx, 600));
        painter.setPen(colours.backgroundText);
        painter.drawText(l.banner, Qt::AlignCenter | Qt::TextSingleLine,
                         u"Connexion interrompue. Reconnexion en cours…"_s);
    }

    // The announcement is painted last, so it covers the header and panels.
    if (m_state->announced)
        paintAnnouncement(painter, colours);
}

void PublicCallScreenPage::paintPanel(QPainter &painter, const QRectF &box, const QString &title,
                                      const QList<PublicCallOrder> &orders, const QColor &colour,
                                      const QColor &textColour, int index)
{
    // A degenerate box, as on a very small page, draws nothing.
    if (box.isEmpty())
        return;
    const double w = width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, publicCallPanelRadius, publicCallPanelRadius);
    const PublicCallPanelGeometry g = publicCallPanelGeometry(box, w);
    // The padding is recovered from the geometry, so the title uses the same inset as the white
    // area.
    const double pad = g.area.left() - box.left();
    painter.setFont(publicCallFont(publicCallPanelTitlePx(w), 700));
    painter.setPen(textColour);
    painter.drawText(QRectF(box.left() + pad, box.top() + pad, box.width() - 2 * pad, g.area.top() - box.top() - pad),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // When the white area has no room left, only the coloured panel and its title are drawn.
    if (g.area.isEmpty())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(g.area, 18, 18);

    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(g.area, 18, 18);
    painter.setClipPath(clip);
    // The board may have shrunk since the last wheel turn, so the stored offset is clamped again
    // here; painting therefore writes m_scroll.
    const double most = std::max(0.0, panelContentHeight(box, int(orders.size())) - g.area.height());
    m_scroll[index] = std::clamp(m_scroll[index], 0.0, most);
    const double scroll = m_scroll[index];
    const QFont referenceFont = publicCallFont(std::max(1.0, (g.tileWidth - 24) / 4), 800);
    const QFont platformFont = publicCallFont(publicCallPlatformPx(w), 500);
    const double referenceHeight = QFontMetricsF(referenceFont).height();
    const double platformHeight = QFontMetricsF(platformFont).height();
    // Tiles run row by row, left to right, shifted up by the scroll offset.
    for (int i = 0; i < orders.size(); ++i) {
        const int row = i / g.perRow;
        const int column = i % g.perRow;
        const QRectF tile(g.area.left() + g.gap + column * (g.tileWidth + g.gap),
                          g.area.top() + g.gap + row * (g.tileHeight + g.gap) - scroll, g.tileWidth, g.tileHeight);
        // Tiles above the visible area are skipped. Because rows only go downward, the first tile
        // below it ends the loop.
        if (tile.bottom() < g.area.top())
            continue;
        if (tile.top() > g.area.bottom())
            break;
        painter.setPen(Qt::NoPen);
        painter.setBrush(publicCallTileColour);
        painter.drawRoundedRect(tile, 14, 14);
        const PublicCallOrder &order = orders.at(i);
        // The number and platform lines are centred vertically as a pair within the tile.
        const double top = tile.center().y() - (referenceHeight + platformHeight) / 2;
        painter.setPen(publicCallTileText);
        publicCallDrawFitted(painter, QRectF(tile.left() + 12, top, tile.width() - 24, referenceHeight),
                             order.reference, referenceFont, Qt::AlignCenter);
        painter.setPen(publicCallTileSubText);
        publicCallDrawFitted(painter,
                             QRectF(tile.left() + 12, top + referenceHeight, tile.width() - 24, platformHeight),
                             order.platform, platformFont, Qt::AlignCenter);
    }
    painter.restore();
}

void PublicCallScreenPage::paintAnnouncement(QPainter &painter, const PublicCallColours &colours)
{
    // Only called while an order is announced, which the dereference relies on.
    const PublicCallOrder &order = *m_state->announced;
    const double factor = publicCallPulse(m_state->flashValue(), qvtAnimationsDisabled());
    // With animations disabled the factor stays at 1, so the page shows the primary colour for the
    // whole flash.
    painter.fillRect(rect(), publicCallBlend(colours.background, colours.primary, factor));
    const double w = width();
    const double h = height();
    // The number size is 22 % of the width on pages up to 768 px and 18 % above, but no more than
    // 42 % of the height, kept to 22–216 px. A 1200×800 page gives min(216, 336) = 216 px.
    const double referencePx = publicCallClamp(std::min(w * (w <= 768 ? 0.22 : 0.18), h * 0.42), 22, 216);
    const double gap = publicCallClamp(h * 0.015, 6, 16);
    const double platformPx = publicCallClamp(std::min(w * 0.07, h * 0.14), 16, 82);
    const QFont referenceFont = publicCallFont(referencePx, 800);
    const QFont platformFont = publicCallFont(platformPx, 600);
    const double referenceHeight = QFontMetricsF(referenceFont).height();
    const double platformHeight = QFontMetricsF(platformFont).height();
    const double boxWidth = w * 0.88;
    // Centres the number, the gap and the platform line together vertically.
    const double top = (h - referenceHeight - gap - platformHeight) / 2;
    // The text colour moves with the background, from the background's text colour to the
    // primary's text colour.
    painter.setPen(publicCallBlend(colours.backgroundText, colours.primaryText, factor));
    publicCallDrawFitted(painter, QRectF((w - boxWidth) / 2, top, boxWidth, referenceHeight), order.reference,
                         referenceFont, Qt::AlignCenter);
    publicCallDrawFitted(painter, QRectF((w - boxWidth) / 2, top + referenceHeight + gap, boxWidth, platformHeight),
                         order.platform, platformFont, Qt::AlignCenter);
}
