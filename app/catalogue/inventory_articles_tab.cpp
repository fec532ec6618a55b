/*
 * Builds the Articles page: a header of buttons and a title, an error line, and a stack that shows
 * a spinner, a scrolling grid of rayon and article cards, or the list view. The page holds an
 * InventoryArticlesSiteTabState and calls rebuild on each of its changed signals and on each theme
 * change; rebuild derives the header, the error line and the grid's data from that state alone.
 * The grid builds cards only for the shown zone and a margin around it, and hands each new card
 * back to the page. The page then registers the card as a source and a drop target with the
 * long-press drag controller, whose events go back to the state's drag operations. The free
 * functions give the grid's sizes and cell rectangles.
 */
#include "inventory_articles_tab.h"

#include "catalogue/inventory_article_display.h"
#include "catalogue/inventory_article_editor.h"
#include "catalogue/inventory_drag.h"
#include "catalogue/inventory_articles_list.h"
#include "catalogue/inventory_palette.h"
#include "catalogue/inventory_rayon_editor.h"
#include "client/mobile_api_client.h"
#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/long_press_drag.h"
#include "frame/modal_select.h"
#include "frame/paint_cache.h"
#include "frame/photo_capture.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Space around the grid and between its cards, in pixels; the metrics, the cells, the content
// height, the empty text and the resize check all count with it.
constexpr qreal articlesTabGap = 10;

// The frame of a catalogue card: its background, radius 8 and a 1 px border
// in the page tones; a text rayon card paints its name, count and bar too.
class ArticlesTabCard : public TapWidget
{
public:
    // Given, the card paints a text rayon itself; absent, the card is only a frame around the body
    // widget set with setBody.
    struct Text {
        QString name;
        QString count;
        QColor bar;
        bool movable = true; // the move glyph at the top left (none on a virtual card)
    };
    // The 1 px layout margins keep the body inside the border. The animation below drives
    // m_borderWidth and repaints on each step.
    ArticlesTabCard(bool dark, std::optional<Text> text, QWidget *parent)
        : TapWidget(parent)
        , m_dark(dark)
        , m_text(std::move(text))
    {
        setRippleRadius(8);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        // The border fades over 120 ms between its normal and highlighted widths.
        m_borderAnimation.setDuration(120);
        QObject::connect(&m_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_borderWidth = v.toReal();
            update();
        });
    }
    // Relies on the QVBoxLayout installed by the constructor being the card's layout.
    void setBody(QWidget *body) { static_cast<QVBoxLayout *>(layout())->addWidget(body); }
    // The card's drop zone for drags: an inert child over the whole card.
    QWidget *addDropZone(const QString &name)
    {
        // Transparent to the mouse, so taps and long presses still reach the card; resizeEvent
        // keeps it over the whole card. registerCard finds it by this name among the card's direct
        // children and uses it as the drop target's widget.
        m_zone = new QWidget(this);
        m_zone->setObjectName(name);
        m_zone->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_zone->setGeometry(rect());
        m_zone->show();
        return m_zone;
    }
    // A drop target under a drag: its border goes from 1 to 1.3 px.
    void setHighlighted(bool on)
    {
        // syncCards calls this on every pass; without the early return an unchanged state would
        // restart the fade each time.
        if (on == m_highlighted)
            return;
        m_highlighted = on;
        setProperty("dropTarget", on);
        m_borderAnimation.stop();
        // Starting from the current width lets a reversal in the middle of a fade carry on from
        // where it is, without a jump.
        m_borderAnimation.setStartValue(m_borderWidth);
        m_borderAnimation.setEndValue(on ? 1.3 : 1.0);
        m_borderAnimation.start();
    }
    bool highlighted() const { return m_highlighted; }
    qreal borderWidth() const { return m_borderWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        TapWidget::resizeEvent(event);
        if (m_zone)
            m_zone->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The frame is the same for every card of a size: drawn once, blitted
        // after. The border's fade takes a twentieth of a pixel at a time, so
        // its few widths are drawn once too rather than on every frame.
        const int steps = int(std::lround(m_borderWidth * 20));
        const qreal borderWidth = steps / 20.0;
        const qreal half = borderWidth / 2;
        // Inset by half the pen width so the whole stroke lies inside the widget.
        const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
        const bool dark = m_dark;
        const qreal ratio = qvtPainterRatio(p);
        // The picture is fetched again only when the rounded width, the size or the device pixel
        // ratio changed since the last paint; the key holds the tone and the steps.
        if (m_frame.isNull() || steps != m_frameSteps || size() != m_frameSize || ratio != m_frameRatio) {
            m_frame = qvtCachedPicture(u"inventory-card:"_s + (dark ? u'd' : u'l') + QString::number(steps), size(),
                                       ratio, [&](QPainter &fp, const QRectF &) {
                                           fp.setRenderHint(QPainter::Antialiasing);
                                           fp.setBrush(inventoryCardBg(dark));
                                           fp.setPen(QPen(inventoryCardBorder(dark), borderWidth));
                                           fp.drawRoundedRect(box, 8, 8);
                                       });
            m_frameSteps = steps;
            m_frameSize = size();
            m_frameRatio = ratio;
        }
        // Past its rounded edge the frame is the plain, opaque background:
        // only the edge is blended, the inside is filled.
        const int edge = 10; // the radius and the widest border
        // The four strips below cover the rounded border; the middle is a plain fill, so less of
        // the picture is blended.
        const int w = width();
        const int h = height();
        // Only at a whole device pixel ratio do the source rectangles land on whole pixels, and a
        // card at most 20 px across has no middle, so either case draws the whole picture. Example
        // at ratio 2 for a 100x80 card: strips of 100x10 at the top and bottom, 10x60 at each
        // side, and an 80x60 fill.
        if (ratio == std::floor(ratio) && w > 2 * edge && h > 2 * edge) {
            const auto part = [&](int x, int y, int pw, int ph) {
                p.drawPixmap(QRect(x, y, pw, ph), m_frame, QRectF(x * ratio, y * ratio, pw * ratio, ph * ratio));
            };
            part(0, 0, w, edge);
            part(0, h - edge, w, edge);
            part(0, edge, edge, h - 2 * edge);
            part(w - edge, edge, edge, h - 2 * edge);
            p.fillRect(QRect(edge, edge, w - 2 * edge, h - 2 * edge), inventoryCardBg(dark));
        } else {
            p.drawPixmap(0, 0, m_frame);
        }
        p.setRenderHint(QPainter::Antialiasing);
        if (m_text) {
            // Only movable text cards (real rayons) show the move glyph.
            if (m_text->movable)
                qvtPaintIcon(p, QRectF(box.left() + 10, box.top() + 14, 13, 13), u"move"_s,
                             inventoryTextMuted(m_dark));
            // 38 px at the top keep the text under the glyph, 14 px at the bottom keep it above
            // the bar.
            const QRectF inner = box.adjusted(10, 38, -10, -14);
            QFont nameFont = qvtFontIn(this, 16, 600);
            QFont countFont = qvtFontIn(this, 14, 400);
            const QFontMetricsF nm(nameFont);
            const QFontMetricsF cm(countFont);
            // Name line, 4 px gap and count line form one block that is centred vertically in the
            // inner box.
            const qreal block = nm.height() + 4 + cm.height();
            const qreal top = inner.center().y() - block / 2;
            p.setFont(nameFont);
            p.setPen(inventoryTextPrimary(m_dark));
            p.drawText(QRectF(inner.left(), top, inner.width(), nm.height()), Qt::AlignCenter,
                       nm.elidedText(m_text->name, Qt::ElideRight, inner.width()));
            p.setFont(countFont);
            p.setPen(inventoryTextMuted(m_dark));
            p.drawText(QRectF(inner.left(), top + nm.height() + 4, inner.width(), cm.height()), Qt::AlignCenter,
                       m_text->count);
            p.setPen(Qt::NoPen);
            p.setBrush(m_text->bar);
            // The colour bar: 12 px in from each side, 10 px above the bottom edge, 2.5 px high.
            const QRectF bar(box.left() + 12, box.bottom() - 10, box.width() - 24, 2.5);
            p.drawRoundedRect(bar, 1.25, 1.25);
        }
        // Painted last so the tap ripple lies over the frame and the text.
        paintRipple(p, box);
    }

private:
    bool m_dark;
    std::optional<Text> m_text;
    QPointer<QWidget> m_zone;
    bool m_highlighted = false;
    // Starts at the value setHighlighted(false) animates to, so an unlit card needs no fade.
    qreal m_borderWidth = 1.0;
    QVariantAnimation m_borderAnimation;
    // The frame as last drawn (shared with the cards of the same look).
    QPixmap m_frame;
    int m_frameSteps = 0;
    QSize m_frameSize;
    qreal m_frameRatio = 0;
};

// The scroll bar of the grid: its picture is drawn by the style once per
// state (position, range, size, look) and blitted on the frames after, as
// long as the pointer is not over it (hover and press looks are the style's
// own, drawn as they come).
class ArticlesTabScrollBar : public QScrollBar
{
public:
    ArticlesTabScrollBar(Qt::Orientation orientation, QWidget *parent)
        : QScrollBar(orientation, parent)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::Polish:
            m_picture = QPixmap();
            break;
        default:
            break;
        }
        // The events above change how the style paints, so the stored picture is dropped and the
        // next paint draws it again.
        return QScrollBar::event(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        // Hover and press are painted live by the style on every frame, never stored.
        if (underMouse() || isSliderDown()) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // All parts drawn with none active: the stored picture is always the idle look.
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        QPainter p(this);
        const qreal ratio = qvtPainterRatio(p);
        // Any change of size, ratio, range, position, steps, state, orientation, palette or style
        // makes the look differ and forces a new picture.
        const Look look{size(),           ratio,          opt.minimum,    opt.maximum,
                        opt.sliderPosition, opt.sliderValue, opt.pageStep, opt.singleStep,
                        int(opt.state),   opt.upsideDown, palette().cacheKey(), style()};
        if (m_picture.isNull() || look != m_look) {
            // Sized in device pixels with the ratio set, so it draws at the widget's logical size
            // without scaling.
            QPixmap picture((QSizeF(size()) * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter pp(&picture);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &pp, this);
            pp.end();
            m_picture = picture;
            m_look = look;
        }
        p.drawPixmap(0, 0, m_picture);
    }

private:
    using Look = std::tuple<QSize, qreal, int, int, int, int, int, int, int, bool, qint64, const QStyle *>;
    Look m_look;
    QPixmap m_picture;
};

// Compares the style fields this page sets, so rebuild can skip setProps when a button would look
// the same; fields not listed here do not count.
bool articlesTabSameStyle(const KitButtonStyle &a, const KitButtonStyle &b)
{
    return a.foreground == b.foreground && a.background == b.background && a.border == b.border
           && a.borderWidth == b.borderWidth && a.radius == b.radius && a.padding == b.padding
           && a.fontSize == b.fontSize && a.fontWeight == b.fontWeight;
}

// The same test for the title's properties, used before setProps in rebuild.
bool articlesTabSameTitle(const LabelWithParent::Props &a, const LabelWithParent::Props &b)
{
    return a.text == b.text && a.parentLabel == b.parentLabel && a.textAlign == b.textAlign
           && a.style.size == b.style.size && a.style.weight == b.style.weight && a.style.color == b.style.color
           && a.style.role == b.style.role && a.style.lineHeight == b.style.lineHeight;
}

} // namespace

// ---- pure rules ---------------------------------------------------------------------

QColor inventoryDragShadowColor(bool dark)
{
    // The drag picture's shadow: black at alpha 97 in the dark theme, a dark slate at alpha 51 in
    // the light one.
    return dark ? QColor(0, 0, 0, 97) : QColor(0x0F, 0x17, 0x2A, 51);
}

QString inventoryArticlesCountText(qint64 count)
{
    // Plural from 2 on: 0 gives "0 article", 1 "1 article", 2 "2 articles".
    return QString::number(count) + u" article"_s + (count >= 2 ? u"s"_s : QString());
}

InventoryGridMetrics inventoryGridMetrics(double availableWidth, bool phone, bool imageMode, qreal textScale)
{
    InventoryGridMetrics m;
    // Two columns on a phone, four elsewhere.
    m.columns = phone ? 2 : 4;
    // Subtracts a gap before, between and after the columns; never negative. A 390 px phone view
    // gives (390 − 3·10) / 2 = 180 px cards.
    m.cardWidth = std::max(0.0, (availableWidth - (m.columns + 1) * articlesTabGap) / m.columns);
    if (imageMode)
        m.rayonHeight = m.cardWidth * 9 / 16 + 14 + std::max(40.0, 40.0 * textScale);
    else
        m.rayonHeight = std::max(m.cardWidth / 1.22 - 20, 96.0);
    return m;
}

QList<QRectF> inventoryGridCells(const InventoryGridMetrics &metrics, int rayonCount,
                                 const QList<double> &articleHeights)
{
    QList<QRectF> cells;
    // Rayons come first, then articles, in one sequence laid out left to right, row after row.
    const int total = rayonCount + int(articleHeights.size());
    // At least one column, so a zero in the metrics cannot stall the loop.
    const int columns = std::max(1, metrics.columns);
    qreal y = articlesTabGap;
    for (int start = 0; start < total; start += columns) {
        // A row is as tall as its tallest card.
        qreal rowHeight = 0;
        const int end = std::min(total, start + columns);
        for (int i = start; i < end; ++i) {
            const qreal h = i < rayonCount ? metrics.rayonHeight
                                           : (articleHeights.isEmpty() ? 0 : articleHeights[i - rayonCount]);
            rowHeight = std::max(rowHeight, h);
        }
        for (int i = start; i < end; ++i) {
            const qreal x = articlesTabGap + (i - start) * (metrics.cardWidth + articlesTabGap);
            // Without articles every cell is a rayon cell; with them each cell takes its row's
            // height. Phone example with 3 rayons of 127.5 and one 200 px article: row one is two
            // cells of 127.5 at y = 10, row two a rayon and the article, both 200 high, at y =
            // 147.5.
            cells.append(QRectF(x, y, metrics.cardWidth, articleHeights.isEmpty() ? metrics.rayonHeight : rowHeight));
        }
        // The next row starts one gap below the tallest card, so cells stay sorted by top, which
        // syncCards relies on.
        y += rowHeight + articlesTabGap;
    }
    return cells;
}

// ---- grid ---------------------------------------------------------------------------------

InventoryGrid::InventoryGrid(QWidget *parent)
    : QWidget(parent)
{
    // Fixed name, so the grid can be found by object name.
    setObjectName(u"inventory-grid"_s);
    // The cards of the margin around the view are built when the event loop
    // is idle, a row at a time: a frame builds only what it shows.
    m_marginFill.setSingleShot(true);
    m_marginFill.setInterval(0);
    connect(&m_marginFill, &QTimer::timeout, this,
            [this] { syncCards(int(std::max(1, m_data.metrics.columns)), true); });
}

// All article cards share one height per card width; a width of zero or less gives 0 and is not
// stored.
int InventoryGrid::articleCardHeight(int width)
{
    if (width <= 0)
        return 0;
    const auto it = m_articleHeights.constFind(width);
    if (it != m_articleHeights.constEnd())
        return *it;
    // One card with a caption of two lines, measured once per width.
    ArticlePhotoCardContent::Props props;
    // A hidden probe card with a long two-line caption and a sample badge is laid out at the inner
    // width; its height is stored for the width.
    props.photo = new QWidget;
    props.caption = u"Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"_s;
    props.badge = ArticlePhotoCardContent::Badge{u"0.00€"_s, Qt::gray, Qt::gray, Qt::gray, u"disponible"_s};
    ArticlePhotoCardContent probe(props, this);
    probe.hide();
    // 2 px less for the 1 px border on each side, added back below.
    const int inner = width - 2;
    int h = probe.hasHeightForWidth() ? probe.heightForWidth(inner) : probe.sizeHint().height();
    // A probe that reports no positive height for the width falls back to its size hint.
    if (h <= 0)
        h = probe.sizeHint().height();
    h += 2;
    m_articleHeights.insert(width, h);
    return h;
}

void InventoryGrid::setData(Data data)
{
    // Called on every state change, including every step of a drag.
    m_data = std::move(data);
    // The cells depend on the metrics and the counts only: a reorder (every
    // step of a drag) keeps them.
    const int rayonCount = int(m_data.rayons.size());
    const int articleCount = int(m_data.articles.size());
    // The article height is measured at the card width rounded down, and only when there are
    // articles.
    const double articleHeight =
        articleCount > 0 ? articleCardHeight(int(std::floor(m_data.metrics.cardWidth))) : 0.0;
    const CellsLayout layout{m_data.metrics.columns, m_data.metrics.cardWidth, m_data.metrics.rayonHeight,
                             rayonCount,             articleCount,             articleHeight};
    // New cells only when columns, sizes or counts changed; a reorder reuses the old cells.
    if (!m_cellsLayout || *m_cellsLayout != layout) {
        QList<double> heights;
        heights.fill(articleHeight, articleCount);
        m_cells = inventoryGridCells(m_data.metrics, rayonCount, heights);
        m_cellsLayout = layout;
    }
    // An article id met twice (a fallback catalogue may) keeps the later
    // cards apart: they are named after their cell.
    std::vector<qint64> ids;
    ids.reserve(m_data.articles.size());
    for (const InventoryArticle &a : std::as_const(m_data.articles))
        ids.push_back(a.id);
    std::sort(ids.begin(), ids.end());
    m_firstArticleCell.clear();
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
        // Walking backwards makes the first cell the last written. Ids [5, 7, 5] after 2 rayons:
        // 5→4, 7→3, then 5→2, so the card at cell 4 is named "inventory-article-5#4".
        for (int i = articleCount - 1; i >= 0; --i) // the first cell written last
            m_firstArticleCell.insert(m_data.articles.at(i).id, rayonCount + i);
    }
    // The content height is the lowest cell bottom plus a gap, or 60 px when there are no cells,
    // leaving room for the empty text.
    qreal bottom = articlesTabGap;
    for (const QRectF &cell : std::as_const(m_cells))
        bottom = std::max(bottom, cell.bottom() + articlesTabGap);
    m_contentHeight = m_cells.isEmpty() ? 60 : int(std::ceil(bottom));
    // As a minimum height, the resizable scroll area's widget grows to hold every cell.
    setMinimumHeight(m_contentHeight);
    // Cards that still show the same thing stay (a drag moves them around);
    // the others go.
    syncCards(0, false, true);
    // The grid draws nothing of its own but the empty text: the cards draw
    // themselves, only those that moved or changed.
    const bool showsEmpty = m_cells.isEmpty() && !m_data.emptyText.isEmpty();
    // The grid repaints only while the empty text shows, or when it just stopped showing so it
    // gets cleared.
    if (showsEmpty || m_showedEmpty)
        update();
    m_showedEmpty = showsEmpty;
}

// The values a card shows; syncCards rebuilds a card whose stored look differs from this. Indexes
// below the rayon count are rayons, the rest articles; the index must be in range.
InventoryGrid::CardLook InventoryGrid::cardLook(int index) const
{
    const int rayonCount = int(m_data.rayons.size());
    CardLook look;
    look.cardWidth = m_data.metrics.cardWidth;
    look.imageMode = m_data.imageMode;
    look.dark = m_data.dark;
    look.decodeSize = m_data.decodeSize;
    look.origin = m_data.origin;
    if (index < rayonCount) {
        const InventoryRayon &r = m_data.rayons[index];
        look.rayon = true;
        look.id = r.id;
        look.name = r.nom;
        look.image = r.image;
        look.border = r.border;
        look.count = r.articles_count;
        look.isVirtual = r.is_virtual;
    } else {
        const InventoryArticle &a = m_data.articles[index - rayonCount];
        look.id = a.id;
        look.name = a.nom;
        look.price = a.prix;
        look.image = a.image;
        look.stockLabel = a.stock_label;
        look.stockClass = a.stock_class;
        look.count = a.stock;
        look.stockMode = a.stock_mode;
    }
    return look;
}

// Scrolling reaches here; an unchanged rect does nothing. Cards that left the zone are destroyed
// at once.
void InventoryGrid::setVisibleRect(const QRect &rect)
{
    if (rect == m_visible)
        return;
    m_visible = rect;
    syncCards(0, true);
}

// Cards are kept by this name: a rayon by its id, an article by its id plus "#index" for the later
// cells of a repeated id. An index outside the cells gives an empty name.
QString InventoryGrid::cardName(int index) const
{
    const int rayonCount = int(m_data.rayons.size());
    if (index < 0 || index >= m_cells.size())
        return {};
    if (index < rayonCount)
        return u"inventory-rayon-"_s + QString::number(m_data.rayons[index].id);
    const qint64 id = m_data.articles[index - rayonCount].id;
    QString name = u"inventory-article-"_s + QString::number(id);
    if (!m_firstArticleCell.isEmpty() && m_firstArticleCell.value(id, index) != index)
        name += u'#' + QString::number(index);
    return name;
}

void InventoryGrid::syncCards(int marginBudget, bool dropAtOnce, bool dataChanged)
{
    // Until the scroll area tells its view, the first screen counts as shown.
    const QRect visible = m_visible.isValid() ? m_visible : QRect(0, 0, width(), 900);
    // The zone adds one view height above and below the shown rect; cards are kept or built only
    // across it.
    const QRect zone = visible.adjusted(0, -visible.height(), 0, visible.height());
    const int rayonCount = int(m_data.rayons.size());
    QSet<QString> wanted;
    bool marginLeft = false;
    // The cells go row by row, downwards: only those across the zone are looked at.
    const auto first = std::partition_point(m_cells.cbegin(), m_cells.cend(), [&zone](const QRectF &c) {
        return c.bottom() + 1 < zone.top();
    });
    for (int i = int(first - m_cells.cbegin()); i < m_cells.size(); ++i) {
        // Every later cell starts lower still, so the walk stops at the first one below the zone.
        if (m_cells[i].top() - 1 > zone.bottom())
            break;
        const QRect cell = m_cells[i].toAlignedRect();
        if (!cell.intersects(zone))
            continue;
        const QString name = cardName(i);
        wanted.insert(name);
        QWidget *card = m_cards.value(name);
        // Looks are compared only on new data; scrolling reuses cards as they are.
        if (card && dataChanged && m_looks.value(name) != cardLook(i)) {
            // It shows something else now: built again.
            card->hide();
            card->deleteLater();
            m_cards.remove(name);
            m_looks.remove(name);
            card = nullptr;
        }
        if (!card) {
            // A cell in the margin but not shown is built only while the budget lasts; otherwise
            // marginLeft sets off another timer pass.
            if (!cell.intersects(visible)) {
                if (marginBudget <= 0) {
                    marginLeft = true;
                    continue;
                }
                --marginBudget;
            }
            card = buildCard(i);
            m_cards.insert(name, card);
            m_looks.insert(name, cardLook(i));
            ++m_totalBuilt;
            // The page registers each new card here: actions, drag source and drop target.
            if (m_onCardBuilt) {
                if (i < rayonCount)
                    m_onCardBuilt(card, true, m_data.rayons.at(i).id);
                else
                    m_onCardBuilt(card, false, m_data.articles.at(i - rayonCount).id);
            }
        }
        // Geometry is set only when it differs, so an unmoved card is not laid out again.
        if (card->geometry() != cell)
            card->setGeometry(cell);
        // The hover target of a drag gets the wider border; all other cards go back to 1 px.
        const bool lit = i < rayonCount ? m_data.highlightRayonId == m_data.rayons.at(i).id
                                        : m_data.highlightArticleId == m_data.articles.at(i - rayonCount).id;
        static_cast<ArticlesTabCard *>(card)->setHighlighted(lit);
        if (card->isHidden())
            card->show();
    }
    // A card scrolled out of the margin is not in any handler of its own
    // (the pointer is over the view), so it goes at once: left to a later
    // deletion, cards would pile up under the grid while nothing returns to
    // the event loop. One that holds the pointer (a drag) waits.
    QWidget *grabber = QWidget::mouseGrabber();
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!wanted.contains(it.key())) {
            QWidget *card = it.value();
            // Deleting a card that is the mouse grabber or holds it would end a drag in progress,
            // so such a card, and every card dropped while data changes, is hidden and deleted
            // later.
            if (dropAtOnce && !(grabber && (grabber == card || card->isAncestorOf(grabber)))) {
                delete card;
            } else {
                card->hide();
                card->deleteLater();
            }
            m_looks.remove(it.key());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // Cards of the margin were skipped for lack of budget: another idle pass will build them.
    if (marginLeft)
        m_marginFill.start();
}

QWidget *InventoryGrid::buildCard(int index)
{
    const int rayonCount = int(m_data.rayons.size());
    const bool dark = m_data.dark;
    const int decode = m_data.decodeSize;
    // Rayons in image mode get a photo with their name below; otherwise a text card with the name,
    // the count and a bar in the rayon's colour.
    if (index < rayonCount) {
        const InventoryRayon rayon = m_data.rayons.at(index);
        ArticlesTabCard *card;
        if (m_data.imageMode) {
            card = new ArticlesTabCard(dark, std::nullopt, this);
            ArticlePhotoCardContent::Props props;
            // A rayon without an image (blank after trimming) passes an empty address.
            props.photo = articleCardPhoto(
                rayon.image.trimmed().isEmpty() ? QString()
                                                : inventoryResolveArticleImageUrl(rayon.image, m_data.origin),
                decode);
            props.caption = rayon.nom;
            props.captionColor = inventoryTextPrimary(dark);
            props.expandCaption = true;
            card->setBody(new ArticlePhotoCardContent(props, card));
        } else {
            card = new ArticlesTabCard(dark,
                                       ArticlesTabCard::Text{rayon.nom, inventoryArticlesCountText(rayon.articles_count),
                                                             inventoryVarColorForUi(rayon.border, dark),
                                                             !rayon.is_virtual && rayon.id > 0},
                                       this);
        }
        // Virtual rayons and ids of 0 or less get no drag name and no drop zone; the others are
        // "rayon-drag-<id>" with the zone "rayon-target-<id>".
        if (rayon.is_virtual || rayon.id <= 0) {
            card->setObjectName(u"inventory-rayon-"_s + QString::number(rayon.id));
        } else {
            card->setObjectName(u"rayon-drag-"_s + QString::number(rayon.id));
            card->addDropZone(u"rayon-target-"_s + QString::number(rayon.id));
        }
        card->setAccessibleName(rayon.nom);
        card->setCursor(Qt::PointingHandCursor);
        QPointer<InventoryGrid> self(this);
        // The tap holds a copy of the rayon and a guarded pointer, so a tap after the grid is gone
        // does nothing.
        card->setTapAction([self, rayon] {
            if (self && self->m_onRayonTap)
                self->m_onRayonTap(rayon);
        });
        return card;
    }
    // Article cards always show a photo, a caption, an optional overlay of controls and a badge
    // with the price and the stock colours.
    const InventoryArticle article = m_data.articles.at(index - rayonCount);
    auto *card = new ArticlesTabCard(dark, std::nullopt, this);
    card->setObjectName(u"article-drag-"_s + QString::number(article.id));
    card->addDropZone(u"article-target-"_s + QString::number(article.id));
    card->setAccessibleName(article.nom);
    const QColor stock = inventoryStockColor(article);
    ArticlePhotoCardContent::Props props;
    props.photo = articleCardPhoto(inventoryResolveArticleImageUrl(article.image, m_data.origin), decode);
    props.caption = article.nom;
    props.captionColor = inventoryTextPrimary(dark);
    if (m_articleOverlay)
        props.overlay = m_articleOverlay(article);
    props.badge = ArticlePhotoCardContent::Badge{article.prix + u"€"_s, inventoryTextMuted(dark),
                                                 qvtBadgeBackground(stock), stock, article.stock_label};
    card->setBody(new ArticlePhotoCardContent(props, card));
    return card;
}

void InventoryGrid::paintEvent(QPaintEvent *)
{
    // The grid paints only the empty text, and only when there are no cells.
    if (!m_cells.isEmpty() || m_data.emptyText.isEmpty())
        return;
    QPainter p(this);
    p.setFont(qvtFontIn(this, 13));
    p.setPen(inventoryTextMuted(m_data.dark));
    p.drawText(QRectF(articlesTabGap, articlesTabGap, width() - 2 * articlesTabGap, 40), Qt::AlignCenter,
               m_data.emptyText);
}

// ---- page -------------------------------------------------------------------------------------

InventoryArticlesSiteTab::InventoryArticlesSiteTab(QVTMobileApiClient *apiClient, qint64 entreprise, QWidget *parent)
    : QWidget(parent)
    , m_client(apiClient)
    , m_state(new InventoryArticlesSiteTabState(apiClient, entreprise, this))
{
    // Fixed names on the page and its parts let them be found by object name.
    setObjectName(u"inventory-articles-page"_s);
    m_state->setNoticeContext(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(u"inventory-header"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    // Every button and drag callback holds this guarded pointer and does nothing once the state is
    // gone.
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    m_back = new QVTCardActionButton({[state] {
                                          if (state)
                                              state->backToRayons();
                                      },
                                      u"arrow-left"_s, 15, QString(), {}},
                                     header);
    m_back->setObjectName(u"inventory-back"_s);
    m_back->setAccessibleName(u"Retour"_s);
    m_back->setFixedSize(34, 30);
    row->addWidget(m_back);
    m_title = new LabelWithParent({u"Rayons"_s, QString(), TextStyle{18, 600}}, header);
    m_title->setObjectName(u"inventory-title"_s);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    // The refresh runs as a task started by qvtLaunch, under the label given.
    m_refresh = new QVTCardActionButton({[state] {
                                             if (state)
                                                 qvtLaunch(state->refreshCurrentInventoryView(), "catalogue refresh");
                                         },
                                         u"refresh-cw"_s, 15, QString(), {}},
                                        header);
    m_refresh->setObjectName(u"inventory-refresh"_s);
    m_refresh->setAccessibleName(u"Actualiser"_s);
    m_refresh->setFixedSize(36, 30);
    row->addWidget(m_refresh);
    // The view switch: its icon shows the view it leads to.
    m_viewSwitch = new QVTCardActionButton({[state] {
                                                if (!state)
                                                    return;
                                                if (state->listView)
                                                    state->closeListView();
                                                else
                                                    qvtLaunch(state->openListView(), "catalogue list view");
                                            },
                                            u"list"_s, 15, QString(), {}},
                                           header);
    m_viewSwitch->setObjectName(u"inventory-view-switch"_s);
    m_viewSwitch->setFixedSize(36, 30);
    row->addWidget(m_viewSwitch);
    // The new article goes to the editor helper, which gets the guarded pointer as it is.
    m_addArticle = new QVTCardActionButton({[state] { openInventoryArticleEditor(state, std::nullopt); },
                                            u"plus"_s, 15, u"Article"_s, {}},
                                           header);
    m_addArticle->setObjectName(u"inventory-add-article"_s);
    m_addArticle->setAccessibleName(u"Article"_s);
    m_addArticle->setFixedHeight(30);
    row->addWidget(m_addArticle);
    // A new rayon's parent comes from the state: the open real top-level rayon, or the top level.
    m_addRayon = new QVTCardActionButton({[state] {
                                              if (state)
                                                  qvtLaunch(state->openRayonEditor(std::nullopt,
                                                                                   state->newRayonParentId()),
                                                            "rayon editor");
                                          },
                                          u"plus"_s, 15, u"Rayon"_s, {}},
                                         header);
    m_addRayon->setObjectName(u"inventory-add-rayon"_s);
    row->addWidget(m_addRayon);
    outer->addWidget(header);

    m_headerLine = new QWidget(this);
    m_headerLine->setObjectName(u"inventory-header-line"_s);
    m_headerLine->setFixedHeight(2);
    // Auto-filled so the window colour that rebuild sets in its palette shows as the line.
    m_headerLine->setAutoFillBackground(true);
    outer->addWidget(m_headerLine);

    m_error = new QLabel(this);
    m_error->setObjectName(u"inventory-error"_s);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(10, 6, 10, 0);
    m_error->setFont(qvtFontIn(this, 13));
    m_error->setStyleSheet(u"color: #FF6961;"_s);
    outer->addWidget(m_error);

    auto *contentHost = new QWidget(this);
    // The stack holds the spinner, the scroll area and the list view; rebuild picks the one shown.
    m_content = new QStackedLayout(contentHost);
    m_spinner = new InventorySpinner(u"inventory-spinner"_s, -1, contentHost);
    m_content->addWidget(m_spinner);
    m_scroll = new QScrollArea(contentHost);
    m_scroll->setObjectName(u"inventory-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ArticlesTabScrollBar(Qt::Vertical, m_scroll));
    // No parent here: setWidget below gives it to the scroll area.
    m_grid = new InventoryGrid;
    m_grid->setActions([state](const InventoryRayon &rayon) {
        if (state)
            state->openRayon(rayon);
    });
    m_drag = new QVTLongPressDragController(this);
    // Zero opacity leaves the dragged card's cell empty while its picture follows the pointer.
    m_drag->sourceOpacity = 0; // the dragged card's place shows nothing
    // The controller asks the state before starting; the state refuses while that kind's order is
    // being saved.
    m_drag->canStart = [state](const QString &kind, qint64 id) {
        if (!state)
            return false;
        return kind == u"rayon" ? state->startRayonDrag(id) : state->startArticleDrag(id);
    };
    // Each end of a drag reaches the state's finish for its kind, which saves only when something
    // moved.
    inventoryOnDragEnd(m_drag, this, [state](const QString &kind, qint64) {
        if (!state)
            return;
        if (kind == u"rayon")
            qvtLaunch(state->finishRayonDrag(), "rayon drag end");
        else
            qvtLaunch(state->finishArticleDrag(), "article drag end");
    });
    // Article cards carry controls built from the state for their article.
    m_grid->setArticleOverlay([state](const InventoryArticle &article) -> QWidget * {
        return inventoryArticleCardControls(state, article);
    });
    // Each card the grid builds is registered with the drag controller here.
    m_grid->setCardBuilt([this](QWidget *card, bool rayon, qint64 id) { registerCard(card, rayon, id); });
    m_scroll->setWidget(m_grid);
    m_content->addWidget(m_scroll);
    m_list = new InventoryArticlesList(m_state, contentHost);
    m_list->setEditArticle([state](const InventoryArticle &article) { openInventoryArticleEditor(state, article); });
    m_content->addWidget(m_list);
    // Resizes of the viewport go through eventFilter, which decides between a new layout and a new
    // visible rect.
    m_scroll->viewport()->installEventFilter(this);
    outer->addWidget(contentHost, 1);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &InventoryArticlesSiteTab::refreshGridVisibleRect);
    // Every change of the state and of the theme redraws the page from the state.
    connect(m_state, &InventoryArticlesSiteTabState::changed, this, &InventoryArticlesSiteTab::rebuild);
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &InventoryArticlesSiteTab::rebuild);
    // The first rebuild shows the initial loading state (the loading flags start true) before
    // start begins the first rayon load.
    rebuild();
    m_state->start();
}

QString InventoryArticlesSiteTab::titleText() const
{
    // The title's plain text, as shown in the header.
    return m_title->plainText();
}

bool InventoryArticlesSiteTab::showsSpinner() const
{
    // True while the spinner is the stack's current page.
    return m_content->currentWidget() == m_spinner;
}

void InventoryArticlesSiteTab::rebuild()
{
    const InventoryArticlesSiteTabState &s = *m_state;
    const bool dark = inventoryDarkAt(this);
    const bool inRayon = s.inRayon();
    const std::optional<InventoryRayon> open = s.selectedRayon();

    // Header.
    m_back->setVisible(inRayon);
    QString title;
    // The list view is "Articles"; inside a rayon the title is its name, else "Rayon" for a
    // nonzero id, else "Sans rayon"; the grid is "Rayons".
    if (s.listView)
        title = u"Articles"_s;
    else if (inRayon)
        title = !s.selectedRayonName.trimmed().isEmpty() ? s.selectedRayonName
                : s.selectedRayonId != 0                  ? u"Rayon"_s
                                                          : u"Sans rayon"_s;
    else
        title = u"Rayons"_s;
    // The header is set again only where it changed (every step of a drag
    // comes here): an unchanged header is neither laid out nor drawn again.
    const LabelWithParent::Props titleProps{title, inRayon && open ? open->parent_name : QString(),
                                            TextStyle{18, 600, inventoryTextPrimary(dark)}};
    if (!articlesTabSameTitle(m_title->props(), titleProps))
        m_title->setProps(titleProps);
    // Refresh is off while the view shown is loading.
    m_refresh->setEnabled(!(s.listView ? s.listLoading : s.loading));
    // New articles are offered in the list view and inside a rayon.
    m_addArticle->setVisible(s.listView || inRayon);
    KitButtonStyle style;
    style.foreground = inventoryTextPrimary(dark);
    style.border = inventoryCardBorder(dark);
    style.radius = 6;
    // The switch is off while a list page loads.
    m_viewSwitch->setEnabled(!s.listLoading);
    const QString switchName = s.listView ? u"Vue grille"_s : u"Vue liste"_s;
    if (m_viewSwitch->accessibleName() != switchName)
        m_viewSwitch->setAccessibleName(switchName);
    const QString switchIcon = s.listView ? u"grid"_s : u"list"_s;
    if (m_viewSwitch->props().icon != switchIcon) {
        QVTCardActionButton::Props props = m_viewSwitch->props();
        props.icon = switchIcon;
        m_viewSwitch->setProps(props);
    }
    m_addRayon->setVisible(s.offersNewRayon());
    // Only buttons whose style differs get new properties.
    for (QVTCardActionButton *button : {m_back, m_refresh, m_viewSwitch, m_addArticle, m_addRayon}) {
        if (articlesTabSameStyle(button->props().style, style))
            continue;
        QVTCardActionButton::Props props = button->props();
        props.style = style;
        button->setProps(props);
    }
    {
        QPalette pal = m_headerLine->palette();
        pal.setColor(QPalette::Window, inventoryCardBorder(dark));
        m_headerLine->setPalette(pal);
    }

    // Error line.
    const QString err = s.listView ? s.listError : s.error;
    // The error of the view shown, hidden when blank or while that view loads.
    const bool busy = s.listView ? s.listLoading : s.loading;
    m_error->setText(err);
    m_error->setVisible(!err.trimmed().isEmpty() && !busy);

    // Content.
    QList<InventoryRayon> shownRayons;
    // The grid shows top-level rayons, or inside a rayon its children; inside "Sans rayon" or any
    // id below 1 it shows none.
    if (!(inRayon && s.selectedRayonId < 1)) {
        const qint64 parent = inRayon ? s.selectedRayonId : 0;
        for (const InventoryRayon &r : s.currentRayons()) {
            if (r.parent_id == parent)
                shownRayons.append(r);
        }
    }
    const QList<InventoryArticle> shownArticles = inRayon ? s.currentArticles() : QList<InventoryArticle>();
    // Empty means no rayons in rayon mode, no articles otherwise.
    const bool nothing = s.mode == u"rayons" ? s.rayons.isEmpty() : s.currentArticles().isEmpty();
    // The spinner replaces content only when there is nothing to keep: in the list while loading
    // with rows cleared, in the grid while both loads run and nothing would show.
    const bool blocking = s.listView ? (s.listLoading && s.listRowsCleared)
                                     : (s.loading && s.articlesLoading && nothing);
    if (s.listView) {
        m_content->setCurrentWidget(blocking ? m_spinner : static_cast<QWidget *>(m_list));
        m_list->buildArticlesListTable();
        // The list view builds its own table; the grid data stays until the list closes.
        return; // the grid keeps what it showed until the list closes
    }
    m_content->setCurrentWidget(blocking ? m_spinner : static_cast<QWidget *>(m_scroll));

    // At least 1 px, so a viewport not yet laid out still gives metrics.
    const int available = std::max(1, m_scroll->viewport()->width());
    InventoryGrid::Data data;
    data.metrics = inventoryGridMetrics(available, qvtIsPhone(this), s.imageMode, ThemeMetrics::textScale);
    data.rayons = shownRayons;
    data.articles = shownArticles;
    data.imageMode = s.imageMode;
    // The photo decode size follows the card width and the screen's pixel ratio.
    data.decodeSize = articlePhotoDecodeSize(devicePixelRatioF(), data.metrics.cardWidth);
    data.origin = inventoryApiOrigin(m_client);
    data.emptyText = inRayon ? u"Aucun article dans ce rayon."_s : u"Aucun rayon. Ajoutez votre premier rayon."_s;
    data.dark = dark;
    // The drag's hover targets become the highlighted cards.
    data.highlightRayonId = s.rayonHoverTargetId;
    data.highlightArticleId = s.articleHoverTargetId;
    m_drag->pictureShadow = inventoryDragShadowColor(dark);
    m_grid->setData(std::move(data));
    // Lets the grid build the cards now in view after new data.
    refreshGridVisibleRect();
}

void InventoryArticlesSiteTab::refreshGridVisibleRect()
{
    const QWidget *viewport = m_scroll->viewport();
    m_grid->setVisibleRect(QRect(0, m_scroll->verticalScrollBar()->value(), viewport->width(), viewport->height()));
}

bool InventoryArticlesSiteTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const InventoryGridMetrics &m = m_grid->data().metrics;
        // The viewport width the current metrics were computed for: two 180 px columns give 360 +
        // 3·10 = 390.
        const double laidOutFor = m.cardWidth * m.columns + (m.columns + 1) * articlesTabGap;
        // A change of width beyond half a pixel needs new metrics and a rebuild; a change of
        // height only moves the zone of built cards.
        if (std::abs(m_scroll->viewport()->width() - laidOutFor) > 0.5)
            rebuild();
        else
            refreshGridVisibleRect();
    }
    // Never consumes the event: the viewport still handles its resize.
    return QWidget::eventFilter(watched, event);
}

void InventoryArticlesSiteTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the page rebuilds it, so the view matches the state and the current width.
    rebuild();
}

void InventoryArticlesSiteTab::registerCard(QWidget *card, bool rayon, qint64 id)
{
    if (rayon) {
        // Ids of 0 or less, and rayons flagged virtual, get no actions, no drag source and no drop
        // target.
        bool isVirtual = id <= 0;
        for (const InventoryRayon &r : m_state->rayons) {
            if (r.id == id && r.is_virtual)
                isVirtual = true;
        }
        if (isVirtual)
            return; // "Sans rayon" is neither dragged nor a drop target
        QPointer<InventoryArticlesSiteTabState> state(m_state);
        // Edit and delete look the rayon up by id when tapped, so they use its current data and do
        // nothing once it is gone.
        const auto rayonOf = [state, id]() -> std::optional<InventoryRayon> {
            for (const InventoryRayon &r : state->rayons) {
                if (r.id == id)
                    return r;
            }
            return std::nullopt;
        };
        inventoryRayonCardActions(
            card, id, m_state->imageMode,
            [state, rayonOf] {
                if (state && rayonOf())
                    qvtLaunch(state->openRayonEditor(rayonOf()), "rayon editor");
            },
            [state, rayonOf] {
                if (state && rayonOf())
                    qvtLaunch(state->deleteRayon(*rayonOf()), "rayon delete");
            });
    }
    const QString kind = rayon ? u"rayon"_s : u"article"_s;
    m_drag->addSource(card, kind, id);
    QPointer<InventoryArticlesSiteTabState> s(m_state);
    QVTDragTarget target;
    // The drop zone that buildCard added, found by name among the card's direct children; a card
    // without one is its own target.
    QWidget *zone = card->findChild<QWidget *>(kind + u"-target-"_s + QString::number(id), Qt::FindDirectChildrenOnly);
    target.widget = zone ? zone : card;
    target.kind = kind;
    target.id = id;
    // A target takes only its own kind, a positive id other than itself, and only while that
    // kind's order is not being saved.
    target.accepts = [s, kind, id](const QString &draggedKind, qint64 dragged) {
        if (!s || draggedKind != kind || dragged <= 0 || dragged == id)
            return false;
        return kind == u"rayon" ? !s->savingRayonOrder : !s->savingArticleOrder;
    };
    if (rayon) {
        // Enter, move and leave go to the state with the target's id, which sets the hover target
        // and moves cards locally.
        target.onEnter = [s, id](qint64 dragged) { if (s) s->rayonDragEnter(dragged, id); };
        target.onMove = [s, id](qint64 dragged) { if (s) s->rayonDragMove(dragged, id); };
        target.onLeave = [s, id](qint64) { if (s) s->rayonDragLeave(id); };
    } else {
        target.onEnter = [s, id](qint64 dragged) { if (s) s->articleDragEnter(dragged, id); };
        target.onMove = [s, id](qint64 dragged) { if (s) s->articleDragMove(dragged, id); };
        target.onLeave = [s, id](qint64) { if (s) s->articleDragLeave(id); };
    }
    m_drag->addTarget(std::move(target));
}
