/*
 * Builds the orders page: a grid of figure cards above a table card whose rows are painted by a
 * delegate from a flat list model of orders. setData feeds the model, keeps the first visible row
 * in place while scrolled, and decides whether the figures must be rebuilt; showFigures then takes
 * them from the server stats or, when these are unavailable, counts them from the orders. The
 * header row and each painted row take their cell widths from the same
 * OrdersTableRow::columnFlexes, so the labels sit over their cells. The delegate turns a left
 * click on a row into an open or a camera request, which the page forwards to its config
 * callbacks.
 */
#include "orders_tab.h"

#include "client/date_time_text.h"
#include "client/figure_text.h"
#include "client/money.h"
#include "client/order_display.h"
#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Above this width the table shows all four columns and the figures four to a row; at or below it
// the table keeps only reference and status, and the figures go two to a row.
constexpr int ordersWideBreakpoint = 768;
constexpr int ordersRowPadding = 12;
// Fixed dark fill behind the mode tile, the same in every theme.
const QColor ordersTileBackground{0x11, 0x19, 0x29};

QColor ordersMutedNavy()
{
    return qvtAlpha(KitColor::navy, 0.7);
}

qint64 ordersRoundCount(double value)
{
    // NaN and infinite values count as 0; others round half away from zero, so 2.5 gives 3.
    return std::isfinite(value) ? static_cast<qint64>(std::llround(value)) : 0;
}

// The defaults match the wide layout; ordersColumnsFor overwrites all four.
struct OrdersColumns
{
    int reference = 35;
    int date = 30;
    int amount = 10;
    int status = 25;
};

OrdersColumns ordersColumnsFor(const Order *order, const QWidget *view)
{
    // A null view counts as width 0, so the narrow or phone flexes apply.
    const auto f = OrdersTableRow::columnFlexes(order, view ? view->width() : 0, qvtIsPhone(view));
    return {f[0], f[1], f[2], f[3]};
}

// Splits a width by flexes; a flex of 0 gets nothing.
QList<QRect> ordersSplit(const QRect &area, const QList<int> &flexes)
{
    int total = 0;
    for (int f : flexes)
        total += f;
    QList<QRect> out;
    int x = area.left();
    for (int f : flexes) {
        // Integer division floors each part, so the cells can end a few pixels short of the area's
        // right edge: width 99 with flexes 35, 30, 10, 25 gives 34, 29, 9 and 24, for 96 in all.
        const int w = total > 0 ? area.width() * f / total : 0;
        out.append(QRect(x, area.top(), w, area.height()));
        x += w;
    }
    return out;
}

// The header row of the table: labels placed by the row flexes.
class OrdersHeaderRow : public QWidget
{
public:
    // tableView is the widget whose width and phone state choose the columns, so the labels line
    // up with the rows drawn in it.
    explicit OrdersHeaderRow(QWidget *tableView, QWidget *parent)
        : QWidget(parent)
        , m_tableView(tableView)
    {
        // Fixed at 36 px; the labels are painted, not laid out.
        setFixedHeight(36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ThemePalette &palette = qvtThemeAt(this);
        p.setPen(palette.text);
        p.setFont(qvtFontIn(this, 15, 500));
        // With no order a phone gets the generic 60/0/0/40 split rather than a row's own phone
        // flexes; with no table view the header measures itself.
        const OrdersColumns c = ordersColumnsFor(nullptr, m_tableView ? m_tableView : this);
        const QRect area = rect().adjusted(ordersRowPadding, 0, -ordersRowPadding, 0);
        const QList<QRect> cells = ordersSplit(area, {c.reference, c.date, c.amount, c.status});
        const QStringList labels{u"Référence"_s, u"Date"_s, u"Montant"_s, u"Statut"_s};
        for (int i = 0; i < 4; ++i) {
            // A flex of 0 (date and amount when narrow) gives an empty cell, which gets no label.
            if (cells[i].width() <= 0)
                continue;
            // "Statut" is right-aligned to sit over the badge, which is drawn against the right
            // edge of its cell.
            const Qt::Alignment align = Qt::AlignVCenter | (i == 3 ? Qt::AlignRight : Qt::AlignLeft);
            p.drawText(cells[i], align, p.fontMetrics().elidedText(labels[i], Qt::ElideRight, cells[i].width()));
        }
    }

private:
    QWidget *m_tableView;
};

class OrdersRule : public QFrame
{
public:
    // A line of fixed thickness painted in the theme's border colour at each paint, so it follows
    // a theme change without restyling.
    OrdersRule(int thickness, QWidget *parent)
        : QFrame(parent)
    {
        setFixedHeight(thickness);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), qvtThemeAt(this).border);
    }
};

} // namespace

// ---- figures ----------------------------------------------------------------

QList<OrdersFigure> qvtOrdersFigures(const QList<Order> &orders, const QVTOrdersStats &stats)
{
    const QStringList labels{u"Ventes totales"_s, u"Commandes totales"_s, u"En préparation"_s, u"Annulation"_s};
    QList<OrdersFigure> out;
    // With server stats every figure comes from them: sales as money, the other three as rounded
    // counts, each with the trend text and colour of its trend class.
    if (stats.available) {
        const QVTOrdersStat *all[] = {&stats.sales, &stats.orders, &stats.preparation, &stats.cancellation};
        for (int i = 0; i < 4; ++i) {
            const QVTOrdersStat &s = *all[i];
            const QString value = i == 0 ? qvtMoneyText(qvtMoney(s.value)) : QString::number(ordersRoundCount(s.value));
            out.append({labels[i], value, qvtTrendText(s.trendClass, s.trendPct),
                        qvtTrendColor(s.trendClass)});
        }
        return out;
    }
    // Without stats the figures are counted from the loaded orders: status 2 counts as preparing,
    // statuses 3, 7 and 9 as cancelled; the two totals carry a fixed "100%" in green, the other
    // two no trend.
    QVTMoney sales;
    qint64 preparing = 0;
    qint64 cancelled = 0;
    for (const Order &o : orders) {
        sales += qvtMoney(o.amount);
        preparing += o.status == 2 ? 1 : 0;
        cancelled += (o.status == 3 || o.status == 7 || o.status == 9) ? 1 : 0;
    }
    out.append({labels[0], qvtMoneyText(sales), u"100%"_s, KitColor::green});
    out.append({labels[1], QString::number(orders.size()), u"100%"_s, KitColor::green});
    out.append({labels[2], QString::number(preparing), QString(), KitColor::amber});
    out.append({labels[3], QString::number(cancelled), QString(), KitColor::red});
    return out;
}

// ---- row rules ----------------------------------------------------------------

QString OrderStatusBadge::label(const Order &order)
{
    return qvtOrderStatusLabelForOrder(order);
}

static bool ordersStatusUsesTheme(const Order &order)
{
    // Only a status-0 order that is not a missed marketplace order takes the theme's muted
    // colours; every other order uses the status palette.
    return order.status == 0 && !qvtIsMissedMarketplaceOrderStatus(order.status, order.type);
}

QColor OrderStatusBadge::color(const Order &order, const ThemePalette &palette)
{
    return ordersStatusUsesTheme(order) ? palette.textMuted : qvtOrderStatusColorForOrder(order);
}

QColor OrderStatusBadge::background(const Order &order, const ThemePalette &palette)
{
    return ordersStatusUsesTheme(order) ? palette.surfaceHighest : qvtOrderStatusBgForOrder(order);
}

bool OrdersTableRow::showsCamera(const Order &order)
{
    // The camera button shows for marketplace orders that have no ready photo yet.
    return qvtIsMarketplaceType(order.type) && !order.has_ready_photo;
}

QString OrdersTableRow::referenceText(const Order &order)
{
    const QString customer = qvtOrderCustomerText(order);
    const QString reference = qvtOrderDisplayReference(order);
    // Reference "R" with customer "C" gives "R | C"; without a customer the reference alone.
    return customer.isEmpty() ? reference : reference + u" | "_s + customer;
}

std::pair<int, int> OrdersTableRow::phoneColumnFlexes(bool cameraShown, const QString &referenceText,
                                                      const QString &statusLabel)
{
    // Lengths are counted in code points after trimming, so a character outside the basic plane
    // counts once.
    const auto codePoints = [](const QString &text) { return int(text.trimmed().toUcs4().size()); };
    const int r = codePoints(referenceText);
    // A shown camera button adds 5 to the status length, as it takes room from the status cell.
    const int s = codePoints(statusLabel) + (cameraShown ? 5 : 0);
    // Both long: reference 20 and status 10 with camera (15) give 108/92. Otherwise the length gap
    // d picks the split, e.g. reference 15 and status 6 give d 9, so 136/64.
    if (r > 17 && s > 12)
        return {108, 92};
    const int d = r - s;
    if (d > 13)
        return {144, 56};
    if (d >= 8)
        return {136, 64};
    if (d >= 4)
        return {128, 72};
    if (d >= -4)
        return {120, 80};
    if (d >= -9)
        return {92, 108};
    return {84, 116};
}

std::array<int, 4> OrdersTableRow::columnFlexes(const Order *order, int tableWidth, bool phone)
{
    // Wide tables use the same fixed split for every row and the header.
    if (tableWidth > ordersWideBreakpoint)
        return {35, 30, 10, 25};
    // Per-order flexes only on a phone with a known order; narrow tables elsewhere, and the
    // header, use 60/40.
    if (order && phone) {
        const auto [ref, status] = phoneColumnFlexes(showsCamera(*order), referenceText(*order),
                                                     OrderStatusBadge::label(*order));
        return {ref, 0, 0, status};
    }
    return {60, 0, 0, 40};
}

QColor OrdersTableRow::paymentColor(qint64 paymentStatus)
{
    // Payment status 0 and 3 draw a red tile border, 1 green, 2 amber, any other muted navy.
    switch (paymentStatus) {
    case 0:
    case 3: return KitColor::red;
    case 1: return KitColor::green;
    case 2: return KitColor::amber;
    default: return ordersMutedNavy();
    }
}

// ---- model --------------------------------------------------------------------

int OrdersListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_orders.size());
}

QVariant OrdersListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_orders.size())
        return {};
    const Order &o = m_orders.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return OrdersTableRow::referenceText(o);
    if (role == Qt::UserRole)
        return o.id;
    return {};
}

bool OrdersListModel::setOrders(const QList<Order> &orders)
{
    // The rows count as the same only when the ids match one for one, in the same order.
    bool sameRows = orders.size() == m_orders.size();
    for (qsizetype i = 0; sameRows && i < orders.size(); ++i)
        sameRows = orders[i].id == m_orders[i].id;
    if (!sameRows) {
        // A different count or any moved or replaced id resets the whole model and reports a
        // change.
        beginResetModel();
        m_orders = orders;
        endResetModel();
        return true;
    }
    bool any = false;
    // With the same ids only the rows whose order compares unequal are replaced, each with its own
    // dataChanged, so the view repaints them without a relayout; the result says whether any
    // changed.
    for (qsizetype i = 0; i < orders.size(); ++i) {
        if (orders[i] == m_orders[i])
            continue;
        m_orders[i] = orders[i];
        any = true;
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
    return any;
}

// ---- delegate -----------------------------------------------------------------

namespace {

struct OrdersRowGeometry
{
    QRect tile;
    QRect referenceText;
    QRect date;
    QRect amount;
    QRect badge;
    QRect camera;
};

int ordersTileSide()
{
    // The tile is 56 px with desktop controls, else 60; sizeHint derives the row height from it.
    return qvtUsesDesktopControls() ? 56 : 60;
}

OrdersRowGeometry ordersRowGeometry(const QRect &row, const Order &order, const QWidget *view, const QFont &badgeFont)
{
    OrdersRowGeometry g;
    const bool phone = qvtIsPhone(view);
    const OrdersColumns c = ordersColumnsFor(&order, view);
    const QRect area = row.adjusted(ordersRowPadding, 0, -ordersRowPadding, 0);
    const QList<QRect> cells = ordersSplit(area, {c.reference, c.date, c.amount, c.status});
    const int side = ordersTileSide();
    // The tile starts at the left of the reference cell and is centred vertically in the row.
    g.tile = QRect(cells[0].left(), row.center().y() - side / 2, side, side);
    // The text starts 11 px past the tile and ends 5 px inside the reference cell's right edge; a
    // cell too narrow for that gives width 0.
    g.referenceText = QRect(g.tile.right() + 11, row.top(), std::max(0, cells[0].right() - g.tile.right() - 16),
                            row.height());
    g.date = cells[1];
    g.amount = cells[2];
    const QRect status = cells[3];
    int right = status.right();
    // The camera sits against the right edge of the status cell, and the badge then ends 8 px left
    // of it.
    if (OrdersTableRow::showsCamera(order)) {
        const QSize size = phone ? QSize(26, 22) : QSize(38, 28);
        g.camera = QRect(right - size.width() + 1, row.center().y() - size.height() / 2, size.width(), size.height());
        right = g.camera.left() - 8;
    }
    int maxWidth = status.width() - (g.camera.isNull() ? 0 : g.camera.width() + 8);
    // On a phone the badge is capped at 172 px, or 130 px beside a camera.
    if (phone)
        maxWidth = std::min(maxWidth, g.camera.isNull() ? 172 : 130);
    const QFontMetrics fm(badgeFont);
    // The badge is the label's width plus 24 px of padding, e.g. 80 px of text gives 104, then
    // capped and never negative.
    const int width = std::max(0, std::min(maxWidth, fm.horizontalAdvance(OrderStatusBadge::label(order)) + 24));
    // The 26 px pill is right-aligned at right and centred on the row.
    g.badge = QRect(right - width + 1, row.center().y() - 13, width, 26);
    return g;
}

QFont ordersBadgeFont(const QWidget *view)
{
    return qvtFontIn(view, qvtIsPhone(view) ? 11 : 13, 600);
}

} // namespace

QSize OrdersTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Tile plus padding above and below plus 1 px for the divider: 81 px with desktop controls,
    // else 85.
    return QSize(option.rect.width(), ordersTileSide() + 2 * ordersRowPadding + 1);
}

ArticlePicture *OrdersTableDelegate::tilePicture(const Order &order) const
{
    // Pictures are shared per asset and URL pair; a missing logo asset falls back to the mode's
    // asset.
    const QString asset = order.logo_asset.value_or(qvtModeAsset(order.mode));
    const QString url = order.logo_url.value_or(QString());
    const QString key = asset + u'\n' + url;
    if (ArticlePicture *known = m_tiles.value(key))
        return known;
    // A few brands and modes in practice; a list of many distinct logos starts over.
    if (m_tiles.size() >= 256) {
        // This deletes every cached picture, so a pointer from an earlier call must not be used
        // after the next one; paint uses its pointer at once.
        qDeleteAll(m_tiles);
        m_tiles.clear();
    }
    // Set before it is followed: what it shows at once is painted now.
    auto *picture = new ArticlePicture(asset, url, const_cast<OrdersTableDelegate *>(this));
    // pictureChanged is tied to a viewport update by the page, so a finished load repaints the
    // rows.
    connect(picture, &ArticlePicture::changed, this, &OrdersTableDelegate::pictureChanged);
    m_tiles.insert(key, picture);
    return picture;
}

QRect OrdersTableDelegate::cameraRect(const QRect &rowRect, const Order &order, const QWidget *view) const
{
    // The geometry is computed as in paint, so the click area matches the drawn button.
    return ordersRowGeometry(rowRect, order, view, ordersBadgeFont(view)).camera;
}

void OrdersTableDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const OrdersListModel *>(index.model());
    // Rows are painted only from OrdersListModel, which gives the Order behind each index.
    if (!model)
        return;
    const Order &order = model->orderAt(index.row());
    const QWidget *view = option.widget;
    const ThemePalette &palette = qvtThemeAt(view);
    const bool phone = qvtIsPhone(view);
    // On a phone each text font is 2 px smaller.
    const int shrink = phone ? 2 : 0;
    const QFont badgeFont = ordersBadgeFont(view);
    const OrdersRowGeometry g = ordersRowGeometry(option.rect, order, view, badgeFont);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // Mode tile with the payment border.
    const QRectF tile = QRectF(g.tile).adjusted(0.75, 0.75, -0.75, -0.75);
    p->setPen(QPen(OrdersTableRow::paymentColor(order.payment_status), 1.5));
    p->setBrush(ordersTileBackground);
    p->drawRoundedRect(tile, 10, 10);
    ArticlePicture *picture = tilePicture(order);
    // When the picture would fall back to a glyph, the mode's key is drawn in its place.
    if (picture->shows() != ArticlePicture::Shows::Glyph) {
        const qreal inset = 4;
        picture->paint(*p, QRectF(g.tile).adjusted(inset, inset, -inset, -inset), ImageFit::Contain, palette.textMuted);
    } else {
        // No picture for this mode: its key in capitals.
        p->setPen(KitColor::onInk);
        p->setFont(qvtFontIn(view, 14, 700));
        p->drawText(tile, Qt::AlignCenter, order.mode.toUpper());
    }

    // Reference and customer, mode under.
    const QRect text = g.referenceText;
    const QString reference = qvtOrderDisplayReference(order);
    const QString customer = qvtOrderCustomerText(order);
    QFont refFont = qvtFontIn(view, 15 - shrink, 800);
    const int lineHeight = QFontMetrics(refFont).height();
    // The reference line ends at the text area's vertical centre and the mode line starts 2 px
    // below it.
    const QRect refLine(text.left(), text.center().y() - lineHeight, text.width(), lineHeight);
    const int refWidth = QFontMetrics(refFont).horizontalAdvance(reference);
    // Only a reference wider than the line is scaled: a 15 px font at 200 px wide in a 150 px line
    // becomes 11.25 px, never below 8.
    if (refWidth > refLine.width() && refWidth > 0) {
        // Scale down to fit, not below a readable size.
        qvtSetFontPixels(refFont, std::max<qreal>(8, refFont.pixelSize() * qreal(refLine.width()) / refWidth));
    }
    p->setFont(refFont);
    p->setPen(palette.text);
    const QFontMetrics refMetrics(refFont);
    // The width the reference really takes, so the customer starts 6 px after its end.
    const int drawnRef = std::min(refLine.width(), refMetrics.horizontalAdvance(reference));
    p->drawText(refLine, Qt::AlignLeft | Qt::AlignVCenter, refMetrics.elidedText(reference, Qt::ElideRight, refLine.width()));
    if (!customer.isEmpty()) {
        const QFont customerFont = qvtFontIn(view, 14 - shrink, 500);
        p->setFont(customerFont);
        const QRect rest(refLine.left() + drawnRef + 6, refLine.top(), refLine.width() - drawnRef - 6, refLine.height());
        // The customer is drawn only if some width is left after the reference.
        if (rest.width() > 0)
            p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(customerFont).elidedText(u"| "_s + customer, Qt::ElideRight, rest.width()));
    }
    const QFont muted = qvtFontIn(view, 13 - shrink, 400);
    p->setFont(muted);
    p->setPen(palette.textMuted);
    const QRect modeLine(text.left(), text.center().y() + 2, text.width(), QFontMetrics(muted).height());
    p->drawText(modeLine, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(muted).elidedText(qvtModeLabel(order.mode), Qt::ElideRight, modeLine.width()));
    // The date and amount cells have width only in the wide layout.
    if (g.date.width() > 0)
        p->drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(muted).elidedText(qvtDisplayOrderDate(order.created_at), Qt::ElideRight, g.date.width()));
    if (g.amount.width() > 0)
        p->drawText(g.amount, Qt::AlignLeft | Qt::AlignVCenter, qvtMoneyText(qvtMoney(order.amount)));

    // Status pill.
    if (g.badge.width() > 0) {
        const QColor fg = OrderStatusBadge::color(order, palette);
        p->setPen(Qt::NoPen);
        p->setBrush(OrderStatusBadge::background(order, palette));
        p->drawRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
        p->setPen(fg);
        p->setFont(badgeFont);
        p->drawText(g.badge.adjusted(8, 0, -8, 0), Qt::AlignCenter,
                    QFontMetrics(badgeFont).elidedText(OrderStatusBadge::label(order), Qt::ElideRight,
                                                       g.badge.width() - 16));
    }

    // Camera button.
    if (!g.camera.isNull()) {
        // A border colour with alpha 0 gives an outline in the text colour, any other in the muted
        // text colour.
        p->setPen(QPen(palette.border.alpha() ? palette.textMuted : palette.text, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(g.camera).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const qreal icon = 19; // the same on a phone, in its smaller button
        const QPixmap cam = qvtIconPixmap(u"camera"_s, palette.text, icon, p->device()->devicePixelRatioF());
        p->drawPixmap(QPointF(g.camera.center().x() - icon / 2 + 0.5, g.camera.center().y() - icon / 2 + 0.5), cam);
    }

    // Divider, none after the last row.
    if (index.row() + 1 < model->rowCount())
        p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), palette.border);
    p->restore();
}

bool OrdersTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Only releases are handled here; other events go to the base delegate.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *orders = qobject_cast<OrdersListModel *>(model);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Releases of other buttons, or from a model that is not an OrdersListModel, are not consumed.
    if (!orders || mouse->button() != Qt::LeftButton || !index.isValid())
        return false;
    const QRect camera = cameraRect(option.rect, orders->orderAt(index.row()), option.widget);
    // A release inside the camera button asks for the photo; anywhere else in the row opens the
    // order.
    if (!camera.isNull() && camera.contains(mouse->position().toPoint()))
        Q_EMIT cameraRequested(index.row());
    else
        Q_EMIT openRequested(index.row());
    return true;
}

// ---- figure card ----------------------------------------------------------------

OrdersStatCard::OrdersStatCard(OrdersFigure figure, QWidget *parent)
    : QWidget(parent)
    , m_figure(std::move(figure))
{
    setObjectName(u"ordersStatCard"_s);
    setAccessibleName(m_figure.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OrdersStatCard::setFigure(const OrdersFigure &figure)
{
    // An equal figure changes nothing and skips the repaint.
    if (figure == m_figure)
        return;
    m_figure = figure;
    setAccessibleName(m_figure.label);
    update();
}

QSize OrdersStatCard::sizeHint() const
{
    // The height of 92 is kept by the fixed vertical policy; the width stretches.
    return QSize(140, 92);
}

void OrdersStatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(palette.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const QRect inner = rect().adjusted(16, 14, -16, -14);
    const QFont valueFont = qvtFontIn(this, 26, 700, FontRole::Stat);
    const QFontMetrics vm(valueFont);
    p.setFont(valueFont);
    p.setPen(palette.text);
    // The value rect is only as wide as the text, so the trend pill follows the value directly.
    const int valueWidth = std::min(inner.width(), vm.horizontalAdvance(m_figure.value));
    const QRect valueRect(inner.left(), inner.top(), valueWidth, vm.height());
    p.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, vm.elidedText(m_figure.value, Qt::ElideRight, inner.width()));
    QString trend = m_figure.trend.trimmed();
    if (!trend.isEmpty()) {
        QString icon;
        // A leading up or down arrow in the text is replaced by an arrow icon and dropped from the
        // text.
        if (trend.startsWith(u"↑"_s)) {
            icon = u"arrow-up"_s;
            trend = trend.mid(1);
        } else if (trend.startsWith(u"↓"_s)) {
            icon = u"arrow-down"_s;
            trend = trend.mid(1);
        }
        const QFont badgeFont = qvtFontIn(this, 12, 600);
        const QFontMetrics bm(badgeFont);
        const int iconWidth = icon.isEmpty() ? 0 : 16;
        // The pill is the text width plus the icon's 16 px plus 7 px padding on each side.
        const int width = bm.horizontalAdvance(trend) + iconWidth + 14;
        const QRect pill(valueRect.right() + 8, valueRect.center().y() - 8, width, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtBadgeBackground(m_figure.trendColor));
        p.drawRoundedRect(QRectF(pill), 11, 11);
        if (!icon.isEmpty())
            p.drawPixmap(QPointF(pill.left() + 6, pill.center().y() - 6),
                         qvtIconPixmap(icon, m_figure.trendColor, 14, devicePixelRatioF()));
        p.setPen(m_figure.trendColor);
        p.setFont(badgeFont);
        p.drawText(pill.adjusted(7 + iconWidth, 0, -7, 0), Qt::AlignLeft | Qt::AlignVCenter, trend);
    }
    const QFont labelFont = qvtFontIn(this, 14, 500);
    p.setFont(labelFont);
    p.setPen(palette.textMuted);
    // The label sits 6 px under the value, elided to the inner width.
    p.drawText(QRect(inner.left(), valueRect.bottom() + 6, inner.width(), QFontMetrics(labelFont).height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(labelFont).elidedText(m_figure.label, Qt::ElideRight, inner.width()));
}

// ---- page -----------------------------------------------------------------------

OrdersTab::OrdersTab(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(u"ordersTab"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    m_statsHost = new QWidget(this);
    m_statsGrid = new QGridLayout(m_statsHost);
    m_statsGrid->setContentsMargins(0, 0, 0, 0);
    m_statsGrid->setSpacing(10);
    column->addWidget(m_statsHost);

    auto *card = new QFrame(this);
    card->setObjectName(u"ordersTableCard"_s);
    auto *table = new QVBoxLayout(card);
    table->setContentsMargins(0, 12, 0, 0);
    table->setSpacing(0);
    PageTitle::Props title;
    title.text = u"Commandes"_s;
    title.style.size = 20;
    title.style.weight = 600;
    auto *titleWidget = new PageTitle(title, card);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(ordersRowPadding, 0, ordersRowPadding, 10);
    titleRow->addWidget(titleWidget);
    table->addLayout(titleRow);
    // Rules frame the column header above and below.
    table->addWidget(new OrdersRule(2, card));

    m_model = new OrdersListModel(this);
    m_delegate = new OrdersTableDelegate(this);
    m_view = new QListView(card);
    m_view->setObjectName(u"ordersTable"_s);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->setAutoFillBackground(false);
    // Rows need only clicks, not hover tracking.
    m_view->setMouseTracking(false);

    // The header takes its columns from the view's width, not its own.
    m_header = new OrdersHeaderRow(m_view, card);
    table->addWidget(m_header);
    table->addWidget(new OrdersRule(2, card));
    m_empty = new QLabel(u"Aucune commande sur cette période"_s, card);
    m_empty->setObjectName(u"ordersEmpty"_s);
    m_empty->setContentsMargins(ordersRowPadding, 16, ordersRowPadding, 16);
    styleEmptyNotice();
    // The empty notice and the list alternate; setData shows the one that applies.
    table->addWidget(m_empty);
    table->addWidget(m_view, 1);
    column->addWidget(card, 1);

    connect(m_delegate, &OrdersTableDelegate::openRequested, this, [this](int row) {
        // The row is checked against the model again, and each callback is optional.
        if (row >= 0 && row < m_model->rowCount() && m_config.onOpen)
            m_config.onOpen(m_model->orderAt(row));
    });
    connect(m_delegate, &OrdersTableDelegate::pictureChanged, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(m_delegate, &OrdersTableDelegate::cameraRequested, this, [this](int row) {
        if (row >= 0 && row < m_model->rowCount() && m_config.onReadyPhoto)
            m_config.onReadyPhoto(m_model->orderAt(row));
    });
    setData(m_config.orders, m_config.stats, m_config.showStats);
    // Called again because setData skips showFigures when nothing changed, e.g. with no orders and
    // stats hidden, and the stats host's visibility would then be left unset.
    showFigures();
}

void OrdersTab::styleEmptyNotice()
{
    m_empty->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(this).textMuted.name(QColor::HexArgb)));
}

// The rest of the page reads its colours when it paints.
void OrdersTab::restyle()
{
    styleEmptyNotice();
    update();
    m_view->viewport()->update();
}

void OrdersTab::setData(const QList<Order> &orders, const QVTOrdersStats &stats, bool showStats)
{
    // While the list is scrolled, the rows in view stay under the pointer
    // when orders arrive (or go) above them: the first row in view keeps its
    // place. At the top, new orders show there.
    QScrollBar *bar = m_view->verticalScrollBar();
    std::optional<std::pair<qint64, int>> anchor; // order id, top in the viewport
    // Only a list scrolled past its top keeps an anchor; at the top the scroll value stays put, so
    // new orders appear above.
    if (bar->value() > bar->minimum()) {
        const QModelIndex first = m_view->indexAt(QPoint(0, 0));
        if (first.isValid())
            anchor = std::pair{m_model->orderAt(first.row()).id, m_view->visualRect(first).top()};
    }
    const bool listChanged = m_model->setOrders(orders);
    if (anchor && listChanged) {
        // The items must be laid out again before visualRect gives the rows' new positions.
        m_view->doItemsLayout();
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->orderAt(row).id != anchor->first)
                continue;
            // The bar moves by as much as the anchor row moved: a row at -20 that now sits at 150
            // moves the bar down by 170.
            bar->setValue(bar->value() + m_view->visualRect(m_model->index(row)).top() - anchor->second);
            break;
        }
    }
    // Figures are rebuilt when their visibility or the stats changed, or, without server stats,
    // when the rows changed, as they are then counted from the orders.
    const bool figuresChanged = showStats != m_config.showStats || !(stats == m_config.stats)
                                || (!stats.available && listChanged);
    m_config.orders = orders;
    m_config.stats = stats;
    m_config.showStats = showStats;
    m_empty->setVisible(orders.isEmpty());
    m_view->setVisible(!orders.isEmpty());
    // The second test catches figures shown with no cards yet, or hidden while cards remain.
    if (figuresChanged || m_cards.isEmpty() == showStats)
        showFigures();
}

QList<QWidget *> OrdersTab::statCards() const
{
    return m_cards;
}

void OrdersTab::showFigures()
{
    m_statsHost->setVisible(m_config.showStats);
    if (!m_config.showStats) {
        // Hidden figures are deleted, and the column count is reset so the next cards are placed
        // again.
        qDeleteAll(m_cards);
        m_cards.clear();
        m_cardColumns = 0;
        return;
    }
    const QList<OrdersFigure> figures = qvtOrdersFigures(m_config.orders, m_config.stats);
    // With as many cards as figures each card is updated in place, and only changed cards repaint.
    if (m_cards.size() == figures.size()) {
        for (int i = 0; i < figures.size(); ++i)
            static_cast<OrdersStatCard *>(m_cards[i])->setFigure(figures[i]);
        return;
    }
    for (const OrdersFigure &figure : figures) {
        auto *card = new OrdersStatCard(figure, m_statsHost);
        desktopTextReduction(card, 2);
        m_cards.append(card);
    }
    placeCards();
}

void OrdersTab::placeCards()
{
    // Four columns above the breakpoint and two below, e.g. width 800 gives one row of four, width
    // 700 two rows of two.
    const int columns = width() > ordersWideBreakpoint ? 4 : 2;
    // The grid is rebuilt only when the column count changes and there are cards.
    if (columns == m_cardColumns || m_cards.isEmpty())
        return;
    m_cardColumns = columns;
    for (QWidget *card : m_cards)
        m_statsGrid->removeWidget(card);
    for (int i = 0; i < m_cards.size(); ++i)
        m_statsGrid->addWidget(m_cards[i], i / columns, i % columns);
}

void OrdersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Each resize may change the column count and the header's cells, which are computed from the
    // view's width when painted.
    placeCards();
    m_header->update();
}
