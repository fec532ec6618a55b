// The catalogue panel of the order editor and the addition of an article.

#include "pos/catalog_panel.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "client/order_rules.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/photo_capture.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "pos/mobile_api_client_order_items.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/product_options.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// ---- rules ------------------------------------------------------------------

OrderCatalogGridMetrics orderCatalogGridMetrics(double width, double cardMargin)
{
    // Subtracts the card margin, then picks 4 columns above 500 px and 2 otherwise, and splits the
    // rest among them after 10 px gaps, floored and never negative. For example, a remaining width
    // of 600 gives 4 columns and floor((600 - 30) / 4) = 142 px tiles.
    const double w = width - cardMargin;
    OrderCatalogGridMetrics out;
    out.columns = w > 500 ? 4 : 2;
    out.tileWidth = std::max(0.0, std::floor((w - (out.columns - 1) * 10) / out.columns));
    return out;
}

OrderCatalogGridMetrics qvtCatalogPanelGridMetrics(double panelWidth)
{
    // The panel keeps 20 px of its own inset, and the call leaves the default cardMargin argument
    // of orderCatalogGridMetrics to take off the rest.
    return orderCatalogGridMetrics(panelWidth - 20);
}

double qvtCatalogMaxGridHeight(std::optional<double> panelHeight)
{
    // An unknown panel height caps the grid at 800 px. A known one leaves 65 px for the rest of
    // the panel, with a floor of 160 px: a height of 300 gives 235, and a height of 200 gives 160.
    if (!panelHeight)
        return 800;
    return std::max(160.0, *panelHeight - 65);
}

QString qvtCatalogPriceText(double price)
{
    // Prices go through qvtMoney first, so they are formatted the same way as the other amounts in
    // the order.
    return qvtMoneyText(qvtMoney(price));
}

// ---- visibility (editor state) ------------------------------------------------

bool OrderLayoutLabPageState::showCatalogProductImages() const
{
    // Photos are shown for every display mode except "simple", compared without regard to case.
    return order.article_display_mode.toLower() != u"simple"_s;
}

bool OrderLayoutLabPageState::showCatalogRayonImages() const
{
    // Unlike products, rayons show photos only when the effective mode is "image"; any other mode
    // gives text tiles.
    return order.effectiveRayonDisplayMode().toLower() == u"image"_s;
}

bool OrderLayoutLabPageState::showBackButton() const
{
    // The back button appears whenever there is somewhere to go back from: inside a rayon or
    // during a search.
    return selectedRayonId.has_value() || !searchQuery.isEmpty();
}

QList<CatalogRayon> OrderLayoutLabPageState::visibleRayons() const
{
    QList<CatalogRayon> out;
    // A search lists only matching products, so no rayons are shown while the query is non-empty.
    if (!searchQuery.isEmpty())
        return out;
    // With no rayon selected, rayons whose parentId is 0 form the top level; otherwise the
    // children of the selected rayon are listed.
    const qint64 parent = selectedRayonId.value_or(0);
    for (const CatalogRayon &rayon : order.catalog_rayons) {
        if (rayon.parentId == parent)
            out.append(rayon);
    }
    return out;
}

QList<CatalogProduct> OrderLayoutLabPageState::visibleProducts() const
{
    QList<CatalogProduct> out;
    for (const CatalogProduct &product : order.catalog_products) {
        bool shown;
        // The lowercased product name is tested against searchQuery as it is stored, across the
        // whole catalogue and whatever rayon is selected.
        if (!searchQuery.isEmpty())
            shown = product.name.toLower().contains(searchQuery);
        else if (!selectedRayonId)
            shown = product.rayonIds.isEmpty();
        else
            shown = product.rayonIds.contains(*selectedRayonId);
        if (shown)
            out.append(product);
    }
    return out;
}

void OrderLayoutLabPageState::openRayon(qint64 rayonId)
{
    // Emitting changed makes the connected CatalogPanel refresh, which also scrolls the grid back
    // to the top for the new rayon.
    selectedRayonId = rayonId;
    Q_EMIT changed();
}

void OrderLayoutLabPageState::catalogBack()
{
    // A back tap during a search clears only the search and keeps the current rayon. Otherwise it
    // returns straight to the top level, not to the parent rayon.
    if (searchQuery.isEmpty())
        selectedRayonId.reset();
    // setSearchText emits the one change.
    setSearchText(QString());
}

QWidget *OrderLayoutLabPageState::dialogContext() const
{
    // Dialogs are parented to the state's parent widget; this is null when that parent is not a
    // widget.
    return qobject_cast<QWidget *>(parent());
}

// ---- adding an article --------------------------------------------------------

namespace {

QString catalogMarketplaceRefusal(const QString &type)
{
    // Builds the refusal notice shown when the order belongs to a marketplace, using the
    // marketplace's display name.
    return u"Impossible d'ajouter un produit d'une commande "_s + qvtMarketplaceName(type) + u"."_s;
}

} // namespace

QCoro::Task<> OrderLayoutLabPageState::onTapProduct(CatalogProduct product)
{
    // Marketplace orders cannot take catalogue articles, so the tap ends with a danger notice
    // before any dialog opens.
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(this, catalogMarketplaceRefusal(order.type), QVTNoticeTone::danger);
        co_return;
    }
    // The options dialog opens only when the product both has options and offers addition groups;
    // any other product is added straight away.
    if (product.hasOptions && !product.additionOptionGroups().isEmpty()) {
        // The dialog is awaited, so the state may be destroyed meanwhile. The QPointer turns to
        // null in that case and the addition is abandoned.
        QPointer<OrderLayoutLabPageState> self(this);
        const std::optional<ProductSelectionResult> result =
            co_await qvtShowProductOptionsDialog(dialogContext(), product, false);
        // A cancelled dialog returns no result, and nothing is added.
        if (!self || !result)
            co_return;
        co_await addProductToOrder(product, result->quantity, result->optionIds, result->note);
        co_return;
    }
    // Products without options use the default quantity, option list and note of
    // addProductToOrder.
    co_await addProductToOrder(product);
}

QCoro::Task<> OrderLayoutLabPageState::addProductToOrder(CatalogProduct product, qint64 quantity,
                                                         QList<qint64> optionIds, QString note)
{
    // The marketplace check is repeated because callers can reach this method without going
    // through onTapProduct.
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(this, catalogMarketplaceRefusal(order.type), QVTNoticeTone::danger);
        co_return;
    }
    // A non-positive id means there is no real order to add to, so the user is told to open one
    // from the orders screen.
    if (order.id <= 0) {
        qvtShowNotice(this, u"Aucune commande réelle sélectionnée. Ouvre une commande depuis \"Commandes\"."_s);
        co_return;
    }
    // Only one cart change runs at a time; a tap made while one is in flight is dropped without a
    // notice.
    if (cartBusy)
        co_return;
    QPointer<QVTMobileApiClient> client = m_config.client;
    if (!client) {
        qvtShowNotice(this, u"Ajout produit impossible."_s, QVTNoticeTone::danger);
        co_return;
    }
    // The ids are copied before the await, because order can be replaced while the request runs.
    const qint64 orderId = order.id;
    const qint64 articleId = product.id;
    auto printNotice = qvtPreparationPrintNoticeHandler(this);
    // The lambda captures everything by value, so the request does not read state that may have
    // changed or been destroyed by the time sendCartChange calls it.
    auto sent = sendCartChange(
        client, orderId,
        [articleId, note, printNotice, optionIds, orderId, quantity](QVTMobileApiClient &c) {
            return addOrderItem(c, articleId, note, printNotice, optionIds, orderId, quantity);
        },
        u"Ajout produit impossible."_s);
    co_await std::move(sent);
}

QCoro::Task<> OrderLayoutLabPageState::addSuggestionProduct(CatalogProduct product)
{
    // The loyalty reload runs only if the state survived the addition, which may have waited on a
    // dialog and a network call.
    QPointer<OrderLayoutLabPageState> self(this);
    co_await onTapProduct(std::move(product));
    if (self)
        co_await loadOrderLoyalty();
}

QCoro::Task<> OrderLayoutLabPageState::addCatalogProduct(CatalogProduct product)
{
    co_await onTapProduct(std::move(product));
}

// ---- cards --------------------------------------------------------------------

namespace {

// Fixed size with height-for-width means the grid sets the width and asks each card for its height
// through heightForWidth.
QSizePolicy catalogCardPolicy()
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    return policy;
}

// The 12 px corner radius matches the ripple radius set on the cards, so the ripple stays inside
// the tile shape.
void catalogPaintTileBackground(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, 12, 12);
}

// Photo cards hold the shared photo card body in a layout; the tile clips it.
void catalogInstallPhotoBody(TapWidget *card, const QString &url, int decodeSize, const QString &caption,
                             std::optional<ArticlePhotoCardContent::Badge> badge)
{
    ArticlePhotoCardContent::Props props;
    props.photo = articleCardPhoto(url, decodeSize);
    props.caption = caption;
    props.captionColor = qvtTheme().text;
    props.expandCaption = true;
    props.badge = std::move(badge);
    auto *body = new ArticlePhotoCardContent(std::move(props), card);
    // Mouse events pass through the body to the TapWidget card underneath, so a tap anywhere on
    // the photo triggers the card's action.
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
}

} // namespace

CatalogRayonCard::CatalogRayonCard(const CatalogRayon &rayon, bool showPhoto, int decodeSize,
                                   std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
    , m_rayon(rayon)
    , m_showPhoto(showPhoto)
    , m_decodeSize(decodeSize)
{
    // The object name is the same identity string OrderCatalogGrid uses as the key for this card.
    setObjectName(u"catalog-rayon-"_s + QString::number(rayon.id));
    setAccessibleName(rayon.name);
    setSizePolicy(catalogCardPolicy());
    setRippleRadius(12);
    setTapAction(std::move(onTap));
    if (showPhoto)
        catalogInstallPhotoBody(this, rayon.imageUrl, decodeSize, rayon.name, std::nullopt);
}

bool CatalogRayonCard::sameAs(const CatalogRayon &rayon, bool showPhoto, int decodeSize) const
{
    // The decode size matters only when a photo is shown; a text card built with another decode
    // size is still reused.
    return m_rayon == rayon && m_showPhoto == showPhoto && (!showPhoto || m_decodeSize == decodeSize);
}

int CatalogRayonCard::heightForWidth(int width) const
{
    // Text rayon tiles have a fixed 116 px height whatever their width.
    if (!m_showPhoto)
        return 116;
    return layout()->totalHeightForWidth(width);
}

void CatalogRayonCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemePalette &palette = qvtThemeAt(this);
    catalogPaintTileBackground(p, QRectF(rect()), palette.background);
    if (!m_showPhoto) {
        const QFont font = qvtFontIn(this, 15, 600);
        p.setFont(font);
        p.setPen(palette.text);
        const QRect text = rect().adjusted(10, 0, -10, -10);
        const QFontMetrics fm(font);
        QString shown = m_rayon.name;
        // A name that wraps to more than two lines is elided to about two lines' width, less one
        // average character so the ellipsis fits.
        if (fm.boundingRect(text, Qt::TextWordWrap, shown).height() > 2 * fm.lineSpacing())
            shown = fm.elidedText(shown, Qt::ElideRight, 2 * text.width() - fm.averageCharWidth());
        p.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, shown);
        // The colour bar is 80% of the card width and 2.5 px high, centred 15 px above the bottom
        // edge. It falls back to green when the rayon has no valid colour.
        const qreal barWidth = width() * 0.8;
        p.setPen(Qt::NoPen);
        p.setBrush(m_rayon.color.isValid() ? m_rayon.color : KitColor::green);
        p.drawRoundedRect(QRectF((width() - barWidth) / 2, height() - 15 - 2.5, barWidth, 2.5), 1.25, 1.25);
    }
    paintRipple(p, QRectF(rect()));
}

CatalogProductCard::CatalogProductCard(const CatalogProduct &product, bool showPhoto, int decodeSize,
                                       std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
    , m_product(product)
    , m_showPhoto(showPhoto)
    , m_decodeSize(decodeSize)
{
    setObjectName(u"catalog-article-"_s + QString::number(product.id));
    setAccessibleName(product.name);
    setSizePolicy(catalogCardPolicy());
    setRippleRadius(12);
    setTapAction(std::move(onTap));
    if (showPhoto) {
        ArticlePhotoCardContent::Badge badge;
        badge.label = qvtCatalogPriceText(product.price);
        badge.labelColor = qvtTheme().textMuted;
        badge.pillText = product.stockLabel;
        badge.pillTextColor = product.stockColor;
        badge.pillColor = product.stockBackground;
        catalogInstallPhotoBody(this, product.imageUrl, decodeSize, product.name, badge);
    }
}

bool CatalogProductCard::sameAs(const CatalogProduct &product, bool showPhoto, int decodeSize) const
{
    return m_product == product && m_showPhoto == showPhoto && (!showPhoto || m_decodeSize == decodeSize);
}

int CatalogProductCard::heightForWidth(int width) const
{
    if (m_showPhoto)
        return layout()->totalHeightForWidth(width);
    // A text card stacks the name line, a 4 px gap and a price row that is 6 px taller than its
    // font, plus 20 px of padding, with a 72 px floor. For example, a 20 px name and a 16 px small
    // font give 20 + 4 + 22 + 20 = 66, so the card is 72 px high.
    const int name = QFontMetrics(qvtFontIn(this, 15, 600)).height();
    const int row = QFontMetrics(qvtFontIn(this, 12, 500)).height() + 6;
    return std::max(72, name + 4 + row + 20);
}

void CatalogProductCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemePalette &palette = qvtThemeAt(this);
    catalogPaintTileBackground(p, QRectF(rect()), palette.background);
    if (!m_showPhoto) {
        const QFont nameFont = qvtFontIn(this, 15, 600);
        const QFontMetrics nm(nameFont);
        const QFont smallFont = qvtFontIn(this, 12, 500);
        const QFontMetrics sm(smallFont);
        const int rowHeight = sm.height() + 6;
        const int block = nm.height() + 4 + rowHeight;
        // The name and price row are centred as one block, then raised by 2 px.
        int y = (height() - block) / 2 - 2;
        p.setFont(nameFont);
        p.setPen(palette.text);
        p.drawText(QRect(8, y, width() - 16, nm.height()), Qt::AlignCenter,
                   nm.elidedText(m_product.name, Qt::ElideRight, width() - 16));
        // The extra 2 px of gap pushes the price row below the 4 px counted in the height.
        y += nm.height() + 4 + 2;
        const QString price = qvtCatalogPriceText(m_product.price);
        const int priceWidth = sm.horizontalAdvance(price);
        const int pillWidth = sm.horizontalAdvance(m_product.stockLabel) + 12;
        // The price and the stock pill, with an 8 px gap between them, are centred together on one
        // row. The pill is 12 px wider than its label.
        const int total = priceWidth + 8 + pillWidth;
        int x = (width() - total) / 2;
        p.setFont(smallFont);
        p.setPen(palette.textMuted);
        p.drawText(QRect(x, y, priceWidth, rowHeight), Qt::AlignCenter, price);
        x += priceWidth + 8;
        p.setPen(Qt::NoPen);
        p.setBrush(m_product.stockBackground);
        p.drawRoundedRect(QRectF(x, y, pillWidth, rowHeight), rowHeight / 2.0, rowHeight / 2.0);
        p.setPen(m_product.stockColor);
        p.drawText(QRect(x, y, pillWidth, rowHeight), Qt::AlignCenter, m_product.stockLabel);
    }
    paintRipple(p, QRectF(rect()));
}

// ---- grid -----------------------------------------------------------------------

OrderCatalogGrid::OrderCatalogGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"orderCatalogGrid"_s);
    // The rows of the margin below the view are built when the event loop is
    // idle, one at a time: a keystroke or a scroll builds only what it shows.
    m_marginFill.setSingleShot(true);
    // A zero-interval single shot fires once pending events are handled. Each firing builds one
    // more margin row, and relayout starts the timer again while margin rows remain unbuilt.
    m_marginFill.setInterval(0);
    connect(&m_marginFill, &QTimer::timeout, this, [this] { relayout(1); });
}

void OrderCatalogGrid::setActions(std::function<void(qint64)> onRayonTap,
                                  std::function<void(const CatalogProduct &)> onProductTap)
{
    m_onRayonTap = std::move(onRayonTap);
    m_onProductTap = std::move(onProductTap);
}

void OrderCatalogGrid::setData(Data data)
{
    // Cards are kept by identity across calls; only those whose data or display settings changed
    // are rebuilt.
    m_data = std::move(data);
    QStringList shown;
    shown.reserve(m_data.rayons.size() + m_data.products.size());
    m_rayonOf.clear();
    m_productOf.clear();
    // A changed card is removed from both maps before deleteLater, so its cached height is never
    // read for a new widget at the same address, and it is destroyed only once control returns to
    // the event loop.
    const auto dropChanged = [this](const QString &identity, bool same) {
        QWidget *card = m_cards.value(identity);
        if (!card || same)
            return;
        m_heights.remove(card);
        m_cards.remove(identity);
        card->hide();
        card->deleteLater();
    };
    for (qsizetype i = 0; i < m_data.rayons.size(); ++i) {
        const CatalogRayon &rayon = m_data.rayons[i];
        const QString identity = u"catalog-rayon-"_s + QString::number(rayon.id);
        // The identity prefix tells which card class was stored under this key, so the static_cast
        // matches the stored object.
        auto *card = static_cast<CatalogRayonCard *>(m_cards.value(identity));
        dropChanged(identity, card && card->sameAs(rayon, m_data.showRayonPhotos, m_data.decodeSize));
        // The index maps let ensureCard find the data for an identity later without a search.
        m_rayonOf.insert(identity, i);
        shown.append(identity);
    }
    for (qsizetype i = 0; i < m_data.products.size(); ++i) {
        const CatalogProduct &product = m_data.products[i];
        const QString identity = u"catalog-article-"_s + QString::number(product.id);
        auto *card = static_cast<CatalogProductCard *>(m_cards.value(identity));
        dropChanged(identity, card && card->sameAs(product, m_data.showProductPhotos, m_data.decodeSize));
        m_productOf.insert(identity, i);
        shown.append(identity);
    }
    // Cards that leave the grid are hidden, kept for when they come back.
    const QSet<QString> next(shown.cbegin(), shown.cend());
    for (const QString &identity : std::as_const(m_shown)) {
        if (!next.contains(identity))
            if (QWidget *card = m_cards.value(identity))
                card->hide();
    }
    m_shown = shown;
    relayout();
}

void OrderCatalogGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // relayout builds nothing while the grid is hidden, so showing it is when its first rows are
    // actually built.
    relayout();
}

void OrderCatalogGrid::setVisibleRect(const QRect &rect)
{
    // Scrollbar and viewport signals can repeat the same rectangle; an unchanged view costs
    // nothing.
    if (rect == m_visible)
        return;
    m_visible = rect;
    // Rows come into view past the ones laid out: lay out down to them.
    if (m_visible.bottom() > m_laidOutTo)
        relayout();
}

QWidget *OrderCatalogGrid::ensureCard(const QString &identity)
{
    // Cards are built lazily, the first time relayout needs one in or near the view.
    if (QWidget *card = m_cards.value(identity))
        return card;
    QWidget *card;
    if (const auto r = m_rayonOf.constFind(identity); r != m_rayonOf.cend()) {
        const qint64 id = m_data.rayons[*r].id;
        // The tap captures only the rayon id, so it stays valid when m_data is replaced.
        card = new CatalogRayonCard(m_data.rayons[*r], m_data.showRayonPhotos, m_data.decodeSize, [this, id] {
            if (m_onRayonTap)
                m_onRayonTap(id);
        }, this);
    } else {
        // The product is copied into the tap callback, so a tap passes the data the card was built
        // with even after setData replaces m_data.
        const CatalogProduct product = m_data.products[m_productOf.value(identity)];
        card = new CatalogProductCard(product, m_data.showProductPhotos, m_data.decodeSize, [this, product] {
            if (m_onProductTap)
                m_onProductTap(product);
        }, this);
    }
    m_cards.insert(identity, card);
    ++m_built;
    return card;
}

void OrderCatalogGrid::relayout(int marginRows)
{
    // At least one column is kept so the row loop always advances.
    const int columns = std::max(1, m_data.columns);
    const int tile = int(m_data.tileWidth);
    // Until the scroll area tells its view, the first screen counts as shown.
    const QRect visible = m_visible.isValid() ? m_visible : QRect(0, 0, width(), 900);
    // The margin reaches one more viewport height below the view: a view from 0 to 899 builds rows
    // starting up to 1799 ahead of scrolling.
    const int marginBottom = visible.bottom() + visible.height();
    const auto knownHeight = [&](QWidget *card) -> std::optional<int> {
        // A cached height counts only for the tile width it was measured at; a width change
        // measures every card again.
        const auto cached = m_heights.constFind(card);
        if (cached != m_heights.cend() && cached->first == tile)
            return cached->second;
        return std::nullopt;
    };
    // Rows are measured from the top down to the view (their cards built);
    // below, a row whose cards are not all built counts as high as the last
    // measured one until it is built, and from there on nothing is placed.
    // A grid not on screen yet (still being set up, at its first width)
    // builds nothing: it lays out when shown.
    const bool shown = isVisible();
    int y = 10;
    bool exact = true;
    bool marginLeft = false;
    int lastMeasured = 0;
    m_laidOutTo = 0;
    for (qsizetype start = 0; start < m_shown.size(); start += columns) {
        const qsizetype end = std::min<qsizetype>(m_shown.size(), start + columns);
        bool build = shown && exact && y <= visible.bottom();
        // A row in the margin is built only while the marginRows budget lasts; past it, the row is
        // flagged so the idle timer builds it later.
        if (shown && exact && !build && y <= marginBottom) {
            if (marginRows > 0) {
                build = true;
                --marginRows;
            } else {
                marginLeft = true;
            }
        }
        std::optional<int> rowHeight = 0;
        // The loop stops at the first card with no known height, leaving the row's height unknown.
        for (qsizetype i = start; i < end && rowHeight; ++i) {
            QWidget *card = build ? ensureCard(m_shown[i]) : m_cards.value(m_shown[i]);
            std::optional<int> h = card ? knownHeight(card) : std::nullopt;
            if (!h && card && build) {
                h = card->heightForWidth(tile);
                m_heights.insert(card, {tile, *h});
            }
            rowHeight = h ? std::optional<int>(std::max(*rowHeight, *h)) : std::nullopt;
        }
        // Once a row's height is unknown, every row after it stays inexact, because its y position
        // cannot be known.
        exact = exact && rowHeight.has_value();
        for (qsizetype i = start; i < end; ++i) {
            QWidget *card = m_cards.value(m_shown[i]);
            if (!card)
                continue;
            if (exact) {
                // Column c sits at x = 10 + c * (tile + 10), so a 142 px tile puts the second
                // column at 162.
                card->setGeometry(10 + int(i - start) * (tile + 10), y, tile, *rowHeight);
                card->show();
            } else {
                // Cards in rows below the first unmeasured row are hidden instead of being left at
                // stale positions.
                card->hide();
            }
        }
        if (rowHeight)
            lastMeasured = *rowHeight;
        if (exact)
            m_laidOutTo = y + *rowHeight;
        // An unmeasured row is counted at the last measured height, so the content height and
        // scroll range stay close to their final values.
        y += rowHeight.value_or(lastMeasured) + 10;
    }
    if (exact)
        m_laidOutTo = std::numeric_limits<int>::max();
    // An empty grid keeps a 20 px height; otherwise y already includes the 10 px gap below the
    // last row.
    m_contentHeight = m_shown.isEmpty() ? 20 : y;
    // The minimum height is what gives the resizable scroll area its scroll range.
    setMinimumHeight(m_contentHeight);
    updateGeometry();
    if (marginLeft)
        m_marginFill.start();
}

// ---- preloader ------------------------------------------------------------------

CatalogImagePreloader::CatalogImagePreloader(QObject *parent)
    : QObject(parent)
{
}

void CatalogImagePreloader::setSources(int decodeSize, const QStringList &urls)
{
    // Unchanged sources are ignored, since refresh calls this on every state change.
    if (m_decodeSize == decodeSize && m_urls == urls)
        return;
    m_decodeSize = decodeSize;
    m_urls = urls;
    updateQueue();
}

void CatalogImagePreloader::updateQueue()
{
    // Urls without a photo source are skipped, and urls that share a source key are queued once.
    QList<ImageSource> wantedList;
    QSet<QString> wanted;
    for (const QString &url : std::as_const(m_urls)) {
        const std::optional<ImageSource> source = articleCardPhotoProvider(url, m_decodeSize);
        if (!source)
            continue;
        const QString key = source->key();
        if (wanted.contains(key))
            continue;
        wanted.insert(key);
        wantedList.append(*source);
    }
    // Pending loads no longer wanted are dropped. Forgetting their keys in m_known means a url
    // that comes back later is queued again.
    m_pending.removeIf([&](const ImageSource &s) { return !wanted.contains(s.key()); });
    m_known.intersect(wanted);
    for (const ImageSource &source : std::as_const(wantedList)) {
        const QString key = source.key();
        // m_known holds keys already queued or loaded, so the same photo is never fetched twice
        // while it stays wanted.
        if (m_known.contains(key))
            continue;
        m_known.insert(key);
        m_pending.append(source);
    }
    // Only one pass is scheduled at a time, however often the sources change before it runs.
    if (m_pending.isEmpty() || m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { runPass(); });
}

void CatalogImagePreloader::runPass()
{
    m_scheduled = false;
    // At most maxActive loads run at once; each finished load starts the next one through runPass.
    while (m_active < maxActive && !m_pending.isEmpty()) {
        const ImageSource source = m_pending.takeFirst();
        ++m_active;
        qvtLaunch(loadOne(source), "préchargement des photos");
    }
}

QCoro::Task<> CatalogImagePreloader::loadOne(ImageSource source)
{
    // The loader may be destroyed while the image loads; the guard keeps the counter from being
    // touched afterwards.
    QPointer<CatalogImagePreloader> self(this);
    try {
        co_await NetworkImageLoader::instance()->load(source);
    } catch (...) {
        // A photo that fails shows the card's placeholder.
    }
    if (!self)
        co_return;
    // Freeing a slot and calling runPass again is what drains the rest of the queue.
    --m_active;
    runPass();
}

// ---- panel ----------------------------------------------------------------------

namespace {

class CatalogBackButton : public TapWidget
{
public:
    explicit CatalogBackButton(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"catalogBackButton"_s);
        setAccessibleName(u"Retour"_s);
        // The 40 px size matches the fixed height of the search field beside it.
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ThemePalette &palette = qvtThemeAt(this);
        catalogPaintTileBackground(p, QRectF(rect()), palette.background);
        qvtPaintIcon(p, QRectF(10, 10, 20, 20), u"arrow-left"_s, palette.text);
    }
};

} // namespace

CatalogPanel::CatalogPanel(OrderLayoutLabPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"orderCatalogPanel"_s);
    setAttribute(Qt::WA_StyledBackground);
    const ThemePalette &palette = qvtTheme();
    // The surface colour and rounded corners are set through a style sheet, which applies only
    // because of WA_StyledBackground.
    setStyleSheet(u"#orderCatalogPanel { background: %1; border-radius: 12px; }"_s.arg(palette.surface.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 12, 12, 12);
    top->setSpacing(10);
    m_back = new CatalogBackButton(this);
    top->addWidget(m_back);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"catalogSearch"_s);
    m_search->setPlaceholderText(u"Recherche"_s);
    m_search->setFixedHeight(40);
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                            " padding: 0 10px; }"_s.arg(palette.background.name(QColor::HexArgb),
                                                       palette.text.name(QColor::HexArgb),
                                                       palette.border.name(QColor::HexArgb)));
    top->addWidget(m_search, 1);
    column->addLayout(top);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(palette.border.name(QColor::HexArgb)));
    column->addWidget(divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"catalogScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable scroll area gives the grid the viewport's width, while the grid's minimum height
    // sets how far it scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid is created without a parent; setWidget makes the scroll area take ownership of it.
    m_grid = new OrderCatalogGrid;
    m_scroll->setWidget(m_grid);
    column->addWidget(m_scroll, 1);

    m_preloader = new CatalogImagePreloader(this);

    // Every callback checks the guard, so the panel's widgets do nothing once the state object is
    // gone.
    QPointer<OrderLayoutLabPageState> guard(state);
    m_grid->setActions(
        [guard](qint64 id) {
            if (guard)
                guard->openRayon(id);
        },
        [guard](const CatalogProduct &product) {
            if (guard)
                qvtLaunchEditorTask(guard->onTapProduct(product), "ajout d'un article");
        });
    m_back->setTapAction([guard] {
        if (guard)
            guard->catalogBack();
    });
    // textEdited fires only for user edits, so the setText in refresh does not feed back into
    // setSearchText.
    connect(m_search, &QLineEdit::textEdited, this, [guard](const QString &text) {
        if (guard)
            guard->setSearchText(text);
    });
    connect(state, &OrderLayoutLabPageState::changed, this, &CatalogPanel::refresh);
    // Scrolling and viewport resizes both send the view rectangle to the grid, which builds rows
    // as they come near.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &CatalogPanel::tellGridItsView);
    m_scroll->viewport()->installEventFilter(this);
    refresh();
}

void CatalogPanel::tellGridItsView()
{
    const QWidget *viewport = m_scroll->viewport();
    // The rectangle is in grid coordinates: its top is the scrollbar value, since the grid scrolls
    // vertically only.
    m_grid->setVisibleRect(QRect(0, m_scroll->verticalScrollBar()->value(), viewport->width(), viewport->height()));
}

bool CatalogPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        tellGridItsView();
    return QWidget::eventFilter(watched, event);
}

void CatalogPanel::setPixelRatioForTests(std::optional<qreal> ratio)
{
    m_ratio = ratio;
    refresh();
}

void CatalogPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a change of width alters the grid metrics; a change of height alone does not rebuild
    // the grid.
    if (width() != m_renderedWidth)
        refresh();
}

void CatalogPanel::refresh()
{
    if (!m_state)
        return;
    m_renderedWidth = width();
    const OrderLayoutLabPageState &state = *m_state;
    m_back->setVisible(state.showBackButton());
    // The text is set only when it differs, so the field is not reset under the user while they
    // type.
    if (m_search->text() != state.searchText())
        m_search->setText(state.searchText());

    const OrderCatalogGridMetrics metrics = qvtCatalogPanelGridMetrics(width());
    const qreal ratio = m_ratio.value_or(devicePixelRatioF());
    OrderCatalogGrid::Data data;
    data.columns = metrics.columns;
    data.tileWidth = metrics.tileWidth;
    // The photo decode size follows the tile width and the device pixel ratio; tests can fix the
    // ratio through m_ratio.
    data.decodeSize = articlePhotoDecodeSize(ratio, metrics.tileWidth);
    data.showProductPhotos = state.showCatalogProductImages();
    data.showRayonPhotos = state.showCatalogRayonImages();
    data.rayons = state.visibleRayons();
    data.products = state.visibleProducts();
    // Another section starts at its top: the grid builds the rows there.
    if (state.selectedRayonId != m_shownRayon) {
        m_shownRayon = state.selectedRayonId;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    m_grid->setData(std::move(data));
    if (qvtIsPhone(this)) {
        // On a phone the card takes half the screen and the grid the rest of it.
        setMaximumHeight(int(qvtWindowSize(this).height() / 2));
        m_scroll->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
        // Before the panel has a height, the grid cap falls back to 800 px.
        m_scroll->setMaximumHeight(int(qvtCatalogMaxGridHeight(height() > 0 ? std::optional<double>(height())
                                                                             : std::nullopt)));
    }

    // Photos are preloaded for the whole catalogue, not just the visible section, so they are
    // ready when the user opens another rayon.
    QStringList urls;
    if (state.showCatalogProductImages())
        for (const CatalogProduct &product : state.catalogProducts())
            urls.append(product.imageUrl);
    if (state.showCatalogRayonImages())
        for (const CatalogRayon &rayon : state.catalogRayons())
            urls.append(rayon.imageUrl);
    m_preloader->setSources(articlePhotoDecodeSize(ratio, metrics.tileWidth), urls);
}

QWidget *buildCatalogPanel(OrderLayoutLabPageState *state, QWidget *parent)
{
    // Creates the panel, which the parent widget owns.
    return new CatalogPanel(state, parent);
}
