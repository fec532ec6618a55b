/*
 * The order editor page: from one shared state it builds a header card, two figure cards, a
 * catalogue, the order panel and a bar of quick-action and order-mode cards, then lays them out
 * for a phone, a compact width or a wide one. buildParts makes the widgets, arrange makes the
 * layouts anew only when the arrangement changes, placeForWidth sets fixed widths from the content
 * width, and render copies the state into the widgets on each change. restyle drops every widget
 * and builds them again in the palette in force, carrying the scroll places and the focus across.
 */
#include "order_layout_lab_page.h"

#include "client/money.h"
#include "client/order_display.h"
#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/flow_layout.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/scroll_place.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "pos/catalog_panel.h"
#include "pos/order_cash_register.h"
#include "pos/order_panel.h"
#include "pos/orders_tab.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// At or under this page width a non-phone page is Compact: 768 is Compact, 769 is Wide.
constexpr int editorCompactWidth = 768;

QColor editorStatusColor(const Order &order, const ThemePalette &palette)
{
    // An order with status 0 takes the muted text colour rather than its status colour, for both
    // the header's border and its status text.
    return order.status == 0 ? palette.textMuted : qvtOrderStatusColorForOrder(order);
}

QColor editorStatusBackground(const Order &order, const ThemePalette &palette)
{
    return order.status == 0 ? palette.surfaceHighest : qvtOrderStatusBgForOrder(order);
}

OrdersFigure editorFigure(const QString &label, const QString &value, const OrderEditorBadge &badge)
{
    // A negative badge is drawn red, any other badge green.
    return {label, value, badge.text, badge.negative ? KitColor::red : KitColor::green};
}

// The catalogue panel unless a test puts another in its place.
OrderCatalogPanelFactory &editorCatalogFactory()
{
    // A function-local static, so it is set up on first use and replaced in place by
    // qvtSetOrderCatalogPanelFactory; only pages built afterwards see the new factory.
    static OrderCatalogPanelFactory factory = buildCatalogPanel;
    return factory;
}

// The catalogue's place while no catalogue is provided: an empty card.
class EditorCatalogPlaceholder : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.surface);
        // The half-pixel inset keeps the whole 1-pixel border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// Undoes a fixed width (setFixedWidth sets both bounds) so that a new layout can size the widget
// again.
void editorFreeWidth(QWidget *widget)
{
    widget->setMinimumWidth(0);
    widget->setMaximumWidth(QWIDGETSIZE_MAX);
}

// Undoes a fixed height, such as the 102 that arrange gives the top cards.
void editorFreeHeight(QWidget *widget)
{
    widget->setMinimumHeight(0);
    widget->setMaximumHeight(QWIDGETSIZE_MAX);
}

} // namespace

void qvtSetOrderCatalogPanelFactory(OrderCatalogPanelFactory factory)
{
    // Takes effect at the next buildParts, restyle's included.
    editorCatalogFactory() = std::move(factory);
}

// ---- quick-action card ------------------------------------------------------

OrderQuickActionCard::OrderQuickActionCard(const QString &icon, QWidget *parent)
    : QPushButton(parent)
    , m_icon(icon)
{
    setMinimumHeight(42);
    // 12 degrees every 40 ms is one turn in 30 ticks, 1.2 s; fmod keeps the angle in [0, 360).
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = std::fmod(m_angle + 12, 360);
        update();
    });
}

void OrderQuickActionCard::setBusy(bool busy)
{
    // Unchanged state returns early, so the timer is not restarted.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void OrderQuickActionCard::paintEvent(QPaintEvent *event)
{
    // The button's own frame is painted first; the icon or spinner goes over it.
    QPushButton::paintEvent(event);
    // Drawn here in the colour of text on the card, so a theme switch reaches it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Closed for now (a payment or refund on its way): in the muted ink.
    const QColor color = isEnabled() ? qvtThemeAt(this).onPrimary : qvtThemeAt(this).textMuted;
    if (m_busy) {
        // A 14-square spinner centred on the card: on an 80 × 42 card its corner is at (33, 14).
        qvtPaintSpinner(p, QRectF(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14), color, 2, m_angle);
        return;
    }
    qvtPaintIcon(p, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22), m_icon, color);
}

// Widths of the bar cards, sized so they fill the row after 10-pixel gaps. Compact puts actions
// and modes in separate rows: with merge shown, 6 actions share width − 50 (five gaps). Wide puts
// all in one row: 9 cards with merge (80 of gaps) or 8 without (70); the actions take half the
// rest and the three modes the other half. Example: width 1000 with merge gives w 920, action
// 76.67, mode 153.33.
OrderEditorBarWidths qvtOrderEditorBarWidths(double width, bool compact, bool phone, bool mergeShown)
{
    OrderEditorBarWidths out;
    if (compact) {
        // Compact, width 600 with merge: floor(550 / 6) = 91 per action.
        out.action = std::floor(mergeShown ? (width - 50) / 6 : (width - 40) / 5);
        // Three modes with two gaps: width 600 gives 193.33, floored to 193 off a phone.
        out.mode = (width - 20) / 3;
        if (!phone)
            out.mode = std::floor(out.mode);
        return out;
    }
    // Clamped at 0 so a very narrow page gives no negative widths.
    const double w = std::max(0.0, mergeShown ? width - 80 : width - 70);
    out.action = mergeShown ? w / 12 : w / 10;
    out.mode = w / 6;
    return out;
}

// ---- header card ------------------------------------------------------------

OrderEditorHeaderCard::OrderEditorHeaderCard(OrderLayoutLabPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_logo(new ArticlePicture(this))
{
    setObjectName(u"orderEditorHeader"_s);
    setMinimumHeight(86);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Set once here and again on every state change, so the logo follows the order.
    followOrder();
    // The picture reports when its image changes (a load finishing), which needs a repaint.
    connect(m_logo, &ArticlePicture::changed, this, qOverload<>(&QWidget::update));
    connect(state, &OrderLayoutLabPageState::changed, this, [this] {
        followOrder();
        update();
    });
}

void OrderEditorHeaderCard::followOrder()
{
    const Order &order = m_state->order;
    // The order's own logo asset, else the asset of the order's mode; no URL is an empty one.
    m_logo->setSource(order.logo_asset.value_or(qvtModeAsset(m_state->orderMode)), order.logo_url.value_or(QString()));
}

QFont OrderEditorHeaderCard::statusFont() const
{
    // Status 2 starts at 20, any other at 16; 2 less on a phone and 2 less always, so status 2 on
    // a phone is 16 at weight 800.
    const int nominal = m_state->order.status == 2 ? 20 : 16;
    return qvtFontIn(this, nominal - (qvtIsPhone(this) ? 2 : 0) - 2, 800);
}

// The status's width: its whole text rounded up (a text measured in whole
// pixels below its real width would lose its last letters), at most half the card.
int OrderEditorHeaderCard::statusWidth() const
{
    const QString status = qvtOrderStatusLabelForOrder(m_state->order).toUpper();
    return std::min(int(std::ceil(QFontMetricsF(statusFont()).horizontalAdvance(status))), width() / 2);
}

QString OrderEditorHeaderCard::shownStatus() const
{
    const QString status = qvtOrderStatusLabelForOrder(m_state->order).toUpper();
    // Elided in the same width statusWidth gives, so a status wider than half the card ends in an
    // ellipsis.
    return QFontMetrics(statusFont()).elidedText(status, Qt::ElideRight, statusWidth());
}

void OrderEditorHeaderCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    const Order &order = m_state->order;
    const QColor statusColor = editorStatusColor(order, palette);
    const bool phone = qvtIsPhone(this);
    p.setPen(QPen(statusColor, 2));
    p.setBrush(editorStatusBackground(order, palette));
    // The 2-pixel border is inset by 1 so its stroke stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);

    const int side = phone ? 48 : 65;
    // The tile is vertically centred: height 86 and side 65 put its top at 10.
    const QRect tile(12, (height() - side) / 2, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x11, 0x19, 0x29));
    p.drawRoundedRect(QRectF(tile), 10, 10);
    // Only when the picture has nothing better than its glyph does the tile show the mode key in
    // capitals instead.
    if (m_logo->shows() != ArticlePicture::Shows::Glyph) {
        m_logo->paint(p, QRectF(tile.adjusted(6, 6, -6, -6)), ImageFit::Contain, palette.textMuted);
    } else {
        p.setPen(KitColor::onInk);
        p.setFont(qvtFontIn(this, 14, 700));
        p.drawText(tile, Qt::AlignCenter, m_state->orderMode.toUpper());
    }

    // Status on the right, chips under it.
    const QFontMetrics sm(statusFont());
    const int right = width() - 14;
    const int statusWidth = this->statusWidth();
    p.setFont(statusFont());
    p.setPen(statusColor);
    // The status sits top-right, 14 from the top, right-aligned in its measured width.
    p.drawText(QRect(right - statusWidth, 14, statusWidth, sm.height()), Qt::AlignRight | Qt::AlignVCenter,
               shownStatus());
    const QFont chipFont = qvtFontIn(this, 12, 600);
    const QFontMetrics cm(chipFont);
    p.setFont(chipFont);
    int chipRight = right;
    const int chipTop = 14 + sm.height() + 6;
    // The repeat chip appears only for a customer with more than one order; chips are laid right
    // to left under the status.
    if (order.customer_order_count > 1) {
        const QString count = QString::number(order.customer_order_count);
        // The 34 makes room for the 14-pixel icon and the padding around the number.
        const int w = cm.horizontalAdvance(count) + 34;
        const QRect chip(chipRight - w, chipTop, w, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(statusColor);
        p.drawRoundedRect(QRectF(chip), 12, 12);
        p.drawPixmap(QPointF(chip.left() + 8, chip.top() + 5), qvtIconPixmap(u"repeat"_s, palette.background, 14,
                                                                              devicePixelRatioF()));
        p.setPen(palette.background);
        p.drawText(chip.adjusted(24, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, count);
        // Moves the next chip's right edge 6 to the left of this one.
        chipRight = chip.left() - 6;
    }
    // A name that is blank once trimmed draws no chip.
    if (order.client_short && !order.client_short->trimmed().isEmpty()) {
        const QString name = order.client_short->trimmed();
        const int w = cm.horizontalAdvance(name) + 18;
        const QRect chip(chipRight - w, chipTop, w, 24);
        p.setPen(QPen(statusColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(statusColor);
        p.drawText(chip, Qt::AlignCenter, name);
    }

    // Reference and mode in the free width.
    const int textLeft = tile.right() + 12;
    // The text takes what is left between the tile and the status column less a 12 gap, never
    // below 0.
    const int textWidth = std::max(0, right - statusWidth - 12 - textLeft);
    const QFont refFont = qvtFontIn(this, phone ? 18 : 22, 900);
    const QFontMetrics rm(refFont);
    p.setFont(refFont);
    p.setPen(palette.text);
    const int mid = height() / 2;
    // The reference is bottom-aligned above the middle line and the mode top-aligned 2 below it,
    // so the pair is centred on the card.
    p.drawText(QRect(textLeft, mid - rm.height(), textWidth, rm.height()), Qt::AlignLeft | Qt::AlignBottom,
               rm.elidedText(qvtOrderDisplayReference(order), Qt::ElideRight, textWidth));
    const QFont modeFont = qvtFontIn(this, phone ? 12 : 14, 500);
    p.setFont(modeFont);
    p.setPen(palette.textMuted);
    p.drawText(QRect(textLeft, mid + 2, textWidth, QFontMetrics(modeFont).height()), Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(modeFont).elidedText(qvtModeLabel(m_state->orderMode), Qt::ElideRight, textWidth));
}

// ---- page -------------------------------------------------------------------

OrderLayoutLabPage::OrderLayoutLabPage(OrderLayoutLabPageConfig config, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"orderLayoutLabPage"_s);
    // The state comes first: buildParts hands it to the parts it makes.
    m_state = new OrderLayoutLabPageState(std::move(config), this);
    // The root layout must exist before buildParts, which adds the scroll area to layout().
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    buildParts();
    // Connected before start, so any change signalled from start onward reaches render.
    connect(m_state, &OrderLayoutLabPageState::changed, this, &OrderLayoutLabPage::render);
    m_state->start();
    // arrange comes before render, since placeForWidth, called by both, does nothing until an
    // arrangement is set.
    arrange();
    render();
    // Last, once every scroll area exists.
    followScrollPlaces();
}

// Every widget of the page, from the state; the page's root layout holds them.
void OrderLayoutLabPage::buildParts()
{
    // The theme these parts are built in; followScrollPlaces records scroll moves only while it is
    // in force.
    m_builtMode = qvtThemeMode();
    // On a phone the whole page scrolls; elsewhere the body fills the page.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"orderEditorScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_body->setObjectName(u"orderEditorBody"_s);
    m_scroll->setWidget(m_body);
    // These filters feed eventFilter: a body resize replaces the widths, a scroll-area resize
    // refits the body's height.
    m_scroll->installEventFilter(this);
    m_body->installEventFilter(this);
    layout()->addWidget(m_scroll);

    m_header = new OrderEditorHeaderCard(m_state, m_body);
    m_totalCard = new OrdersStatCard({u"montant total"_s, {}, {}, {}}, m_body);
    m_articlesCard = new OrdersStatCard({u"nombre d'articles"_s, {}, {}, {}}, m_body);
    desktopTextReduction(m_totalCard, 2);
    desktopTextReduction(m_articlesCard, 2);
    // An empty factory, or one that returns null, leaves the placeholder in place.
    if (const OrderCatalogPanelFactory &factory = editorCatalogFactory())
        m_catalog = factory(m_state, m_body);
    if (!m_catalog)
        m_catalog = new EditorCatalogPlaceholder(m_body);
    // A default name only if the factory gave none, so a factory's own name is kept.
    if (m_catalog->objectName().isEmpty())
        m_catalog->setObjectName(u"orderCatalogPanel"_s);
    m_orderPanel = buildOrderPanel(m_state, m_body);

    // The quick-action bar scrolls sideways when its cards do not fit.
    m_barScroll = new QScrollArea(m_body);
    m_barScroll->setObjectName(u"orderQuickActions"_s);
    m_barScroll->setFrameShape(QFrame::NoFrame);
    m_barScroll->setWidgetResizable(true);
    m_barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_barRow = new QWidget;
    m_barScroll->setWidget(m_barRow);

    // The click handlers hold the state through a QPointer, so a click after the state is gone
    // does nothing.
    QPointer<OrderLayoutLabPageState> guard(m_state);
    using Op = QCoro::Task<> (OrderLayoutLabPageState::*)();
    const struct
    {
        const char *icon;
        const char *tip;
        Op op;
    } actions[] = {
        {"printer", "Imprimer", &OrderLayoutLabPageState::printActiveOrder},
        {"user", "Client", &OrderLayoutLabPageState::openClientModal},
        {"clock", "Historique", &OrderLayoutLabPageState::openTimelineModal},
        {"gift", "Fidélité", &OrderLayoutLabPageState::openLoyaltyModal},
        {"rotate-ccw", "Remboursement", &OrderLayoutLabPageState::openRefundModal},
        {"git-merge", "Fusionner cette note", &OrderLayoutLabPageState::mergeActiveOrder},
    };
    for (const auto &action : actions) {
        auto *button = new OrderQuickActionCard(QString::fromLatin1(action.icon), m_barRow);
        button->setToolTip(QString::fromUtf8(action.tip));
        button->setAccessibleName(QString::fromUtf8(action.tip));
        const Op op = action.op;
        const bool merge = op == &OrderLayoutLabPageState::mergeActiveOrder;
        const bool print = op == &OrderLayoutLabPageState::printActiveOrder;
        QPointer<OrderQuickActionCard> card(button);
        // The card too is held weakly; its own busy state stops a second launch.
        connect(button, &QPushButton::clicked, this, [guard, card, op, merge, print] {
            // A click is dropped while the card is busy, a merge while the cart, a payment or a
            // cash operation is busy, and a print while a print runs.
            if (!guard || !card || card->isBusy()
                || (merge && (guard->cartBusy || guard->paymentBusy || guard->cashOperationBusy()))
                || (print && guard->printBusy))
                return;
            // Calls the state's coroutine through the member pointer and hands the task to
            // qvtLaunchEditorTask.
            qvtLaunchEditorTask(((*guard).*op)(), "action de la commande");
        });
        m_actions.append(button);
        // These three cards are kept for render, which shows, spins or disables them.
        if (merge)
            m_mergeButton = button;
        if (print)
            m_printButton = button;
        if (op == &OrderLayoutLabPageState::openRefundModal)
            m_refundButton = button;
    }
    const struct
    {
        const char *label;
        const char *mode;
        const char *icon;
    } modes[] = {{"Sur place", "sp", "home"}, {"À emporter", "ae", "shopping-bag"}, {"Livraison", "del", "truck"}};
    for (const auto &mode : modes) {
        OrderModeCard::Props props;
        props.label = QString::fromUtf8(mode.label);
        props.icon = QString::fromLatin1(mode.icon);
        const QString key = QString::fromLatin1(mode.mode);
        // Each mode card sends its key to updateOrderMode; a tap while an order action or the cart
        // is busy is dropped.
        props.onTap = [guard, key] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy)
                qvtLaunchEditorTask(guard->updateOrderMode(key), "mode de la commande");
        };
        m_modes.append(new OrderModeCard(std::move(props), m_barRow));
    }
}

OrderLayoutLabPage::~OrderLayoutLabPage()
{
    // The scroll bars go after the page's members: what they say on their
    // way out is not for the page.
    for (QScrollBar *bar : findChildren<QScrollBar *>())
        disconnect(bar, nullptr, this, nullptr);
}

void OrderLayoutLabPage::updateConfig(OrderLayoutLabPageConfig config)
{
    m_state->updateConfig(std::move(config));
    // Called here directly so the merge card and the widths follow the new config.
    render();
}

int OrderLayoutLabPage::actionBarHeight() const
{
    // Desktop controls give 42 whatever the device; otherwise 56 on a phone and 60 elsewhere.
    if (qvtUsesDesktopControls())
        return 42;
    return qvtIsPhone(this) ? 56 : 60;
}

int OrderLayoutLabPage::contentWidth() const
{
    // Before the body has a width the page's own is used; the 20 is the column's 10 margin on each
    // side.
    const int available = m_body->width() > 0 ? m_body->width() : width();
    return std::max(0, available - 20);
}

void OrderLayoutLabPage::render()
{
    m_totalCard->setFigure(editorFigure(u"montant total"_s, qvtMoneyText(m_state->total()), m_state->totalBadge()));
    m_articlesCard->setFigure(
        editorFigure(u"nombre d'articles"_s, QString::number(m_state->articleCount()), m_state->articleBadge()));
    const QString mode = m_state->orderMode;
    // The order's own key, as it is: "DEL" marks no card.
    m_modes[0]->setSelected(mode == u"sp");
    m_modes[1]->setSelected(mode == u"ae");
    // Any of these five delivery keys marks the third card; a key outside all of them leaves every
    // card unmarked.
    m_modes[2]->setSelected(mode == u"del" || mode == u"dbu" || mode == u"dbd" || mode == u"dbp" || mode == u"dbr");
    // Shown only for a saved order (id above 0) when the config allows merging; placeForWidth
    // makes the same test to size the row.
    m_mergeButton->setVisible(m_state->config().canMerge && m_state->order.id > 0);
    m_printButton->setBusy(m_state->printBusy);
    // A payment or refund of the order on its way: no other until it is settled.
    m_refundButton->setEnabled(!m_state->cashOperationBusy());
    // The widths depend on whether the merge card shows, so they are set again.
    placeForWidth();
}

void OrderLayoutLabPage::arrange()
{
    const bool phone = qvtIsPhone(this);
    const bool compact = width() <= editorCompactWidth;
    // A phone is always Phone, whatever its width.
    const Arrangement next = phone ? Arrangement::Phone : compact ? Arrangement::Compact : Arrangement::Wide;
    // The same arrangement keeps its layouts; restyle resets the arrangement to force a rebuild.
    if (m_arrangement == next)
        return;
    m_arrangement = next;
    // The widgets stay; only the layouts holding them are made anew.
    delete m_body->layout();
    delete m_barRow->layout();
    const bool desktop = qvtUsesDesktopControls();
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    const QList<QWidget *> blocks{m_header, m_totalCard, m_articlesCard, m_catalog, m_orderPanel};
    // Clears the fixed sizes the previous arrangement and placeForWidth left.
    for (QWidget *w : blocks) {
        editorFreeWidth(w);
        editorFreeHeight(w);
    }
    for (OrdersStatCard *card : {m_totalCard, m_articlesCard})
        card->setSizePolicy(QSizePolicy::Expanding, desktop ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // Without desktop controls the header and the two figure cards are 102 tall.
    if (!desktop)
        for (QWidget *w : blocks.mid(0, 3))
            w->setFixedHeight(102);

    QList<QWidget *> bar;
    for (QPushButton *b : std::as_const(m_actions))
        bar.append(b);
    for (OrderModeCard *b : std::as_const(m_modes))
        bar.append(b);
    // The cards keep the bar's height whatever the buttons' own padding; the
    // mode of the order is marked in the accent colour.
    const ThemePalette &palette = qvtThemeAt(this);
    // Built from the palette in force at each arrange, with the bar's height as the cards' least
    // height.
    const QString cardStyle = u"QPushButton { padding: 0 6px; min-height: %1px; }"
                              " QPushButton:checked { background: %2; color: %3; }"_s.arg(actionBarHeight())
                                  .arg(palette.accent.name(QColor::HexArgb), palette.onAccent.name(QColor::HexArgb));
    for (QWidget *b : bar)
        b->setStyleSheet(cardStyle);

    if (next == Arrangement::Phone) {
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto *top = new QVTFlowLayout({.gap = 10, .rowGap = 10});
        top->addWidget(m_header);
        top->addWidget(m_totalCard);
        top->addWidget(m_articlesCard);
        column->addLayout(top);
        // A real catalogue sizes itself; the placeholder keeps 160 so it stays visible.
        m_catalog->setMinimumHeight(editorCatalogFactory() ? 0 : 160);
        column->addWidget(m_catalog);
        column->addWidget(m_orderPanel);
        auto *quick = new QVTFlowLayout({.gap = 10, .rowGap = 10});
        for (QPushButton *b : std::as_const(m_actions))
            quick->addWidget(b);
        column->addLayout(quick);
        auto *modesFlow = new QVTFlowLayout({.gap = 10, .rowGap = 10});
        for (OrderModeCard *b : std::as_const(m_modes))
            modesFlow->addWidget(b);
        column->addLayout(modesFlow);
        // The trailing stretch keeps the blocks at the top of the scrolling page.
        column->addStretch(1);
        // On a phone the bar cards sit in flow rows in the column, so the sideways bar is hidden.
        m_barScroll->hide();
        for (QWidget *b : bar) {
            editorFreeHeight(b);
            // Fixed in both directions so the flow rows take the widths placeForWidth sets.
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
    } else {
        // Off a phone the page does not scroll vertically: fitBodyHeight holds the body to the
        // viewport.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (next == Arrangement::Wide) {
            auto *top = new QHBoxLayout;
            top->setSpacing(10);
            top->addWidget(m_header);
            // The header gets a fixed 60 % from placeForWidth; the two figure cards share the rest
            // equally.
            top->addWidget(m_totalCard, 1);
            top->addWidget(m_articlesCard, 1);
            column->addLayout(top);
        } else {
            auto *top = new QVTFlowLayout({.gap = 10, .rowGap = 10});
            top->addWidget(m_header);
            top->addWidget(m_totalCard);
            top->addWidget(m_articlesCard);
            column->addLayout(top);
        }
        // Wide puts the catalogue and the order side by side at 60 : 40; Compact stacks them at 52
        // : 48.
        auto *work = new QBoxLayout(next == Arrangement::Wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        work->setSpacing(10);
        work->addWidget(m_catalog, next == Arrangement::Wide ? 60 : 52);
        work->addWidget(m_orderPanel, next == Arrangement::Wide ? 40 : 48);
        // The work area keeps a least height without desktop controls.
        if (!desktop) {
            m_catalog->setMinimumHeight(next == Arrangement::Wide ? 280 : 146);
            m_orderPanel->setMinimumHeight(next == Arrangement::Wide ? 280 : 134);
        }
        // Stretch 1 gives the work area the leftover height; the bar keeps its fixed height.
        column->addLayout(work, 1);
        auto *row = new QHBoxLayout(m_barRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        for (QWidget *b : bar) {
            editorFreeHeight(b);
            // Vertically expanding so each card fills the bar; the width comes from placeForWidth.
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            row->addWidget(b);
        }
        // The trailing stretch keeps narrow cards at the left of the row.
        row->addStretch(1);
        m_barScroll->setFixedHeight(actionBarHeight());
        m_barScroll->show();
        column->addWidget(m_barScroll);
    }
    // With the layouts in place the widths are set for the new arrangement.
    placeForWidth();
}

void OrderLayoutLabPage::placeForWidth()
{
    // Fixing widths can resize the body and reach this method again through eventFilter; m_placing
    // stops that recursion. Nothing is placed before the first arrangement.
    if (m_placing || !m_arrangement)
        return;
    m_placing = true;
    const int w = contentWidth();
    const Arrangement a = *m_arrangement;
    if (a == Arrangement::Wide) {
        // Width 1180 gives floor(1170 × 0.6) = 702 for the header, the 10 being the gap before the
        // cards.
        m_header->setFixedWidth(int(std::floor((w - 10) * 0.6)));
        editorFreeWidth(m_totalCard);
        editorFreeWidth(m_articlesCard);
    } else {
        m_header->setFixedWidth(w);
        // Both figure cards get the same slot width.
        const int slot = int(std::floor(qvtGridSlotWidth(w, 50)));
        m_totalCard->setFixedWidth(slot);
        m_articlesCard->setFixedWidth(slot);
    }
    const bool mergeShown = m_state->config().canMerge && m_state->order.id > 0;
    const OrderEditorBarWidths widths =
        qvtOrderEditorBarWidths(w, a != Arrangement::Wide, a == Arrangement::Phone, mergeShown);
    for (QPushButton *button : std::as_const(m_actions))
        button->setFixedWidth(std::max(24, int(widths.action)));
    for (OrderModeCard *button : std::as_const(m_modes))
        button->setFixedWidth(std::max(24, int(widths.mode)));
    m_placing = false;
}

void OrderLayoutLabPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The arrangement first, since it may rebuild the layouts that the height and widths act on.
    arrange();
    fitBodyHeight();
    placeForWidth();
}

void OrderLayoutLabPage::fitBodyHeight()
{
    // Outside a phone the body is the page's height: the scroll area would
    // otherwise give it the height its content prefers (a long receipt's),
    // pushing the action row and the bar below the window.
    const bool fills = m_arrangement && *m_arrangement != Arrangement::Phone;
    // No cap on a phone, where the whole body scrolls.
    m_body->setMaximumHeight(fills ? m_scroll->maximumViewportSize().height() : QWIDGETSIZE_MAX);
}

bool OrderLayoutLabPage::eventFilter(QObject *watched, QEvent *event)
{
    // The body's width changes with the page's scroll bar too.
    if (watched == m_body && event->type() == QEvent::Resize)
        placeForWidth();
    // Parts built again are laid out after the page's own last resize: the
    // body's height follows its scroll area's.
    if (watched == m_scroll && event->type() == QEvent::Resize)
        fitBodyHeight();
    // The filter never consumes an event.
    return QWidget::eventFilter(watched, event);
}

namespace {

// The scroll areas of a part of the page, itself included.
QList<QScrollArea *> editorScrollAreas(QWidget *root)
{
    QList<QScrollArea *> list = root->findChildren<QScrollArea *>();
    // findChildren leaves out the root itself, so it is put first.
    if (auto *area = qobject_cast<QScrollArea *>(root))
        list.prepend(area);
    return list;
}

} // namespace

void OrderLayoutLabPage::followScrollPlaces()
{
    // A theme switch lays the lists out again in the new style sheet before
    // the page is told, which may move them: a place is only taken in the
    // theme the parts were built in (the switch sets the theme first).
    m_scrollPlaces.clear();
    for (QScrollArea *area : editorScrollAreas(m_scroll)) {
        const QString name = area->objectName();
        // A nameless area is skipped: its key could not find it again among rebuilt widgets.
        if (name.isEmpty())
            continue;
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            const QString key = name + (bar->orientation() == Qt::Vertical ? u"|v"_s : u"|h"_s);
            // The place at this moment is recorded, then each move made in the built theme.
            m_scrollPlaces.insert(key, bar->value());
            connect(bar, &QScrollBar::valueChanged, this, [this, key](int value) {
                if (qvtThemeMode() == m_builtMode)
                    m_scrollPlaces.insert(key, value);
            });
        }
    }
}

bool OrderLayoutLabPage::restyle()
{
    // What the old widgets show that the state does not hold: their scroll
    // places and the field being typed in.
    const QHash<QString, int> places = m_scrollPlaces;
    const QVTKeptFocus focus = qvtKeepFocus(m_scroll);

    // The old widgets follow the state no more and go once this event is over
    // (the key pad of the phone field, over the window, goes with its field).
    QWidget *old = m_scroll;
    // Cut off so the state's changes no longer reach the old widgets, and their scroll bars no
    // longer overwrite the page's record as they go.
    QObject::disconnect(m_state, nullptr, old, nullptr);
    for (QObject *child : old->findChildren<QObject *>()) {
        QObject::disconnect(m_state, nullptr, child, nullptr);
        QObject::disconnect(child, nullptr, this, nullptr);
    }
    layout()->removeWidget(old);
    old->hide();
    // Deleted once the current event is over, not at once.
    old->deleteLater();
    m_actions.clear();
    m_modes.clear();
    // With no arrangement, arrange builds the layouts even though the arrangement is unchanged.
    m_arrangement.reset();

    // The same parts, from the same state, in the palette now in force.
    buildParts();
    arrange();
    fitBodyHeight();
    render();
    followScrollPlaces();

    // Once the new parts are in place: the places and the focus back.
    QPointer<OrderLayoutLabPage> self(this);
    QPointer<QScrollArea> scroll(m_scroll);
    // Queued so it runs after the new widgets are laid out; a page gone, or a scroll area replaced
    // by a later restyle, skips it.
    QMetaObject::invokeMethod(this, [self, scroll, places] {
        if (!self || !scroll || self->m_scroll != scroll)
            return;
        for (QScrollArea *area : editorScrollAreas(scroll)) {
            for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
                const QString key = area->objectName() + (bar->orientation() == Qt::Vertical ? u"|v"_s : u"|h"_s);
                // A key with no recorded place gives 0, the top.
                qvtPinScrollBar(bar, places.value(key));
            }
        }
    }, Qt::QueuedConnection);
    // The focus goes back at once, in the new widgets.
    qvtRestoreFocus(m_scroll, focus);
    return true;
}
