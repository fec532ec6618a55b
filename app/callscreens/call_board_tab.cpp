/*
 * Draws a call screen of two cards, orders in preparation and ready orders, from a
 * CallBoardTabInputs value. CallBoardTab replaces its whole content whenever its inputs change,
 * but on resize only when the phone/wide choice changes; a spinner or an error with a retry button
 * appears only while the board is empty. On a phone each card lays its rows out in a plain
 * vertical layout inside a scroll area. On a wide screen each card places its rows itself in two
 * columns that fit its height and hides those that do not fit. Each row draws a framed logo tile,
 * the order's number and its platform label.
 */
#include "call_board_tab.h"

#include "client/json_coercion.h"
#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/layout_helpers.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Amber frames an order that is not ready and heads the preparation card; green frames a ready
// order and heads the ready card; ink fills the logo tiles and colours both card titles.
const QColor callTabAmber{0xFD, 0xA6, 0x28};
const QColor callTabGreen{0x58, 0xD1, 0x41};
const QColor callTabInk{0x11, 0x19, 0x29};
constexpr int callTabGap = 10;
// Height of each card's coloured header, used both for its fixed height and when painting it.
constexpr int callTabHeaderHeight = 56;

struct CallTabFallback
{
    QString label;
    QString asset;
};

// The channel type, trimmed and lower-cased, is tried first and wins over the mode. Only an
// unknown type falls through to the mode key, and an unknown mode gives a generic "Commande" with
// the product image. The delivery modes share one image and differ only in their label.
CallTabFallback callTabFallback(const QVTCallBoardOrder &order)
{
    const QString type = order.type.trimmed().toLower();
    if (type == u"uber")
        return {u"Livraison par Uber Eats"_s, u"assets/images/logo-uber.png"_s};
    if (type == u"deliveroo")
        return {u"Livraison par Deliveroo"_s, u"assets/images/logo-deliveroo.png"_s};
    if (type == u"web")
        return {u"Commande web"_s, u"assets/images/logo-web.png"_s};
    const QString mode = qvtNormalizeModeKey(order.mode);
    if (mode == u"sp")
        return {u"Sur place"_s, u"assets/images/sp.png"_s};
    if (mode == u"ae")
        return {u"A emporter"_s, u"assets/images/ae.png"_s};
    if (mode == u"del" || mode == u"dbr")
        return {u"Livraison par le restaurant"_s, u"assets/images/del.png"_s};
    if (mode == u"dbu")
        return {u"Livraison par Uber Eats"_s, u"assets/images/del.png"_s};
    if (mode == u"dbd")
        return {u"Livraison par Deliveroo"_s, u"assets/images/del.png"_s};
    if (mode == u"dbp")
        return {u"Livraison par la plateforme"_s, u"assets/images/del.png"_s};
    return {u"Commande"_s, u"assets/images/product.png"_s};
}

} // namespace

QString fallbackPlatformLabel(const QVTCallBoardOrder &order)
{
    return callTabFallback(order).label;
}

QString fallbackLogoAsset(const QVTCallBoardOrder &order)
{
    return callTabFallback(order).asset;
}

QString callBoardRowLabel(const QVTCallBoardOrder &order)
{
    // A blank platform label gives the fallback; otherwise the label is normalised, with the
    // fallback passed along.
    const QString fallback = fallbackPlatformLabel(order);
    if (order.platform_label.trimmed().isEmpty())
        return fallback;
    return qvtNormalizePlatformDeliveryLabel(order.platform_label, fallback);
}

int callBoardRowsPerColumn(double listHeight)
{
    // !(listHeight > 0) also catches NaN and negative heights. A list 2.5 rows high holds 2 rows,
    // and one shorter than a row still gets 1, so placeRows() never divides by zero.
    if (!(listHeight > 0))
        return 1;
    return std::max(1, int(std::floor(listHeight / CallBoardOrderRow::rowHeight)));
}

// ---- the row -----------------------------------------------------------------------------

CallBoardOrderRow::CallBoardOrderRow(const QVTCallBoardOrder &order, bool busy, bool phone,
                                     std::function<void(const QVTCallBoardOrder &)> onTap, QWidget *parent)
    : TapWidget(parent)
    , m_order(order)
    , m_busy(busy)
    , m_phone(phone)
    , m_number(qvtCallBoardNumber(order))
    , m_label(callBoardRowLabel(order))
{
    setObjectName(u"callBoardOrderRow"_s);
    setAccessibleName(m_number);
    setRippleRadius(12);
    // The logo is given both the asset chosen by callTabFallback() and the order's logo_url.
    m_logo = qvtArticleImage(this, fallbackLogoAsset(order), order.logo_url, ImageFit::Cover);
    m_logo->setObjectName(u"callBoardOrderLogo"_s);
    // A row whose id is in busyIds gets no tap action and is drawn at 55 % opacity; a tap on any
    // other row passes a copy of its order.
    if (!busy && onTap) {
        const QVTCallBoardOrder tapped = order;
        setTapAction([onTap, tapped] { onTap(tapped); });
    }
    if (busy) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
}

QString CallBoardOrderRow::logoAsset() const
{
    return fallbackLogoAsset(m_order);
}

QSize CallBoardOrderRow::sizeHint() const
{
    // On a phone the height is the 57 px tile plus 16, so 73. The wide height is rowHeight, which
    // placeRows() also uses for each line.
    return QSize(240, m_phone ? 57 + 16 : rowHeight);
}

void CallBoardOrderRow::resizeEvent(QResizeEvent *event)
{
    TapWidget::resizeEvent(event);
    // The logo sits 2 px inside the tile painted at x 8, clear of its 2 px frame, and is centred
    // vertically. For example, a phone row 73 high gives top (73 - 57) / 2 = 8, so the logo is at
    // (10, 10) and 53 x 53.
    const int tile = m_phone ? 57 : 88;
    const int top = (height() - tile) / 2;
    m_logo->setGeometry(8 + 2, top + 2, tile - 4, tile - 4);
}

double CallBoardOrderRow::textLeft() const
{
    // An 8 px margin, the tile, then a 14 px gap: 79 on a phone, 110 wide.
    return 8 + (m_phone ? 57 : 88) + 14;
}

QFont CallBoardOrderRow::labelFont() const
{
    return qvtFontIn(this, m_phone ? 14 : 24, 400);
}

QString CallBoardOrderRow::shownLabel() const
{
    // The label is cut with an ellipsis to the width right of the text start, less an 8 px right
    // margin, and never below zero.
    const double width = std::max(0.0, this->width() - textLeft() - 8);
    return QFontMetricsF(labelFont()).elidedText(m_label, Qt::ElideRight, width);
}

void CallBoardOrderRow::paintEvent(QPaintEvent *)
{
    const ThemePalette &palette = qvtThemeAt(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int tile = m_phone ? 57 : 88;
    const QRectF tileBox(8, (height() - tile) / 2.0, tile, tile);
    // A 2 px frame, green only for status_preparation 2 and amber for any other value, inset by 1
    // px so the pen stays inside the tile.
    painter.setPen(QPen(m_order.status_preparation == 2 ? callTabGreen : callTabAmber, 2));
    painter.setBrush(callTabInk);
    painter.drawRoundedRect(tileBox.adjusted(1, 1, -1, -1), 10, 10);

    const double left = textLeft();
    const double width = std::max(0.0, this->width() - left - 8);
    QFont numberFont = qvtFontIn(this, m_phone ? 33 : 51, 900);
    const QFont labelFont = this->labelFont();
    const QFontMetricsF numberMetrics(numberFont);
    const QFontMetricsF labelMetrics(labelFont);
    // The number and the label are centred together as one block, two line heights tall.
    const double textHeight = numberMetrics.height() + labelMetrics.height();
    const double top = (height() - textHeight) / 2;
    painter.setFont(numberFont);
    painter.setPen(palette.text);
    painter.drawText(QRectF(left, top, width, numberMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     numberMetrics.elidedText(m_number, Qt::ElideRight, width));
    painter.setFont(labelFont);
    painter.setPen(palette.textMuted);
    painter.drawText(QRectF(left, top + numberMetrics.height(), width, labelMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
    // The ripple covers the whole row and is painted last, over the tile and the text.
    paintRipple(painter, QRectF(rect()));
}

// ---- the card ------------------------------------------------------------------------------

CallBoardSectionCard::CallBoardSectionCard(Props props, bool phone, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
{
    setObjectName(u"callBoardSectionCard"_s);
    setAccessibleName(m_props.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(u"callBoardCardHeader"_s);
    m_header->setFixedHeight(callTabHeaderHeight);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    PageTitle::Props title;
    title.text = m_props.title;
    title.style.size = 25;
    title.style.weight = 600;
    title.style.color = m_props.headerTextColor;
    title.maxLines = 1;
    title.ellipsis = true;
    headerLayout->addWidget(new PageTitle(title, m_header), 1, Qt::AlignVCenter);
    layout->addWidget(m_header);

    m_list = new QWidget(this);
    m_list->setObjectName(u"callBoardCardList"_s);
    // The list takes one of three forms: an empty note; in fill mode, rows with no layout that
    // placeRows() positions from the list's size; otherwise, a vertical layout of rows.
    if (m_props.orders.isEmpty()) {
        auto *listLayout = new QVBoxLayout(m_list);
        listLayout->setContentsMargins(16, 16, 16, 16);
        auto *empty = new QLabel(m_props.emptyText, m_list);
        empty->setObjectName(u"callBoardEmptyText"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setFont(qvtFontIn(this, 16, 500));
        listLayout->addWidget(empty, 0, Qt::AlignTop);
        if (m_props.fill)
            listLayout->addStretch(1);
    } else if (m_props.fill) {
        for (const QVTCallBoardOrder &order : m_props.orders)
            m_rows.append(new CallBoardOrderRow(order, m_props.busyIds.contains(order.id), phone,
                                                m_props.onOrderTap, m_list));
        // The filter makes placeRows() run on each resize of the list, because rows without a
        // layout do not follow its size.
        m_list->installEventFilter(this);
    } else {
        auto *listLayout = new QVBoxLayout(m_list);
        listLayout->setContentsMargins(0, 4, 0, 4);
        listLayout->setSpacing(0);
        for (const QVTCallBoardOrder &order : m_props.orders) {
            auto *row = new CallBoardOrderRow(order, m_props.busyIds.contains(order.id), phone, m_props.onOrderTap,
                                              m_list);
            m_rows.append(row);
            listLayout->addWidget(row);
        }
    }
    // Only in fill mode does the list take the card's spare height. The placeRows() call here runs
    // before the list has its final size, and the resize filter places the rows again afterwards.
    layout->addWidget(m_list, m_props.fill ? 1 : 0);
    placeRows();
}

int CallBoardSectionCard::shownRowCount() const
{
    // Counts the rows that are not hidden; in fill mode this leaves out those placeRows() dropped
    // for lack of room.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](CallBoardOrderRow *row) { return !row->isHidden(); }));
}

bool CallBoardSectionCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void CallBoardSectionCard::placeRows()
{
    if (!m_props.fill || m_rows.isEmpty())
        return;
    // n lines per column and two half-width columns: row i goes to column i / n and line i % n,
    // and rows from 2n on stay hidden until a resize makes room.
    const int n = callBoardRowsPerColumn(m_list->height());
    const int columnWidth = m_list->width() / 2;
    for (int i = 0; i < m_rows.size(); ++i) {
        CallBoardOrderRow *row = m_rows.at(i);
        if (i >= 2 * n) {
            row->hide();
            continue;
        }
        const int column = i / n;
        const int line = i % n;
        // A left row with no order beside it takes the free right half too,
        // so that its label is not cut beside an empty space.
        const bool alone = column == 0 && i + n >= m_rows.size();
        row->setGeometry(column * columnWidth, line * CallBoardOrderRow::rowHeight,
                         alone ? m_list->width() : columnWidth, CallBoardOrderRow::rowHeight);
        // show() brings back rows hidden by an earlier, smaller height.
        row->show();
    }
}

void CallBoardSectionCard::paintEvent(QPaintEvent *)
{
    const ThemePalette &palette = qvtThemeAt(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), ThemeMetrics::radius, ThemeMetrics::radius);
    // Clipping to the rounded card rounds the header fill's top corners as well. The line under
    // the header is drawn only with the empty note, on a half-pixel offset so it stays one pixel
    // thick.
    painter.setClipPath(card);
    painter.fillRect(rect(), palette.surface);
    painter.fillRect(QRect(0, 0, width(), callTabHeaderHeight), m_props.headerColor);
    if (m_props.orders.isEmpty()) {
        painter.setPen(QPen(palette.border, 1));
        painter.drawLine(QPointF(0, callTabHeaderHeight + 0.5), QPointF(width(), callTabHeaderHeight + 0.5));
    }
}

// ---- the page ------------------------------------------------------------------------------

CallBoardTab::CallBoardTab(CallBoardTabInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(u"callBoardTab"_s);
    auto *layout = new QVBoxLayout(this);
    // The outer layout holds only the current content widget, which rebuild() swaps.
    layout->setContentsMargins(callTabGap, callTabGap, callTabGap, callTabGap);
    rebuild();
}

void CallBoardTab::setInputs(CallBoardTabInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

CallBoardTab::Shows CallBoardTab::shows() const
{
    // A board that already has orders stays shown while a reload runs or after it fails. The
    // spinner and the error appear only over an empty board, and an error made only of blanks
    // counts as none.
    const bool empty = m_inputs.board.isEmpty();
    if (m_inputs.loading && empty)
        return Shows::Loading;
    if (!m_inputs.error.trimmed().isEmpty() && empty)
        return Shows::Error;
    return Shows::Board;
}

QList<CallBoardSectionCard *> CallBoardTab::cards() const
{
    // Empty before any content exists.
    return m_content ? m_content->findChildren<CallBoardSectionCard *>() : QList<CallBoardSectionCard *>();
}

void CallBoardTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the board depends on the phone/wide choice, so the spinner and the error are not
    // rebuilt on resize; the board is rebuilt only when the choice crosses over.
    if (shows() == Shows::Board && qvtIsPhone(this) != m_builtPhone)
        rebuild();
}

void CallBoardTab::rebuild()
{
    // The old content is hidden at once and deleted later, together with its cards.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    auto *content = new QWidget(this);
    content->setObjectName(u"callBoardContent"_s);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (shows()) {
    case Shows::Loading:
        layout->addStretch(1);
        layout->addWidget(new ProgressRing(36, 3, content), 0, Qt::AlignCenter);
        layout->addStretch(1);
        break;
    case Shows::Error: {
        layout->addStretch(1);
        auto *text = new QLabel(m_inputs.error, content);
        text->setObjectName(u"callBoardErrorText"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(qvtFontIn(this, 16, 500));
        layout->addWidget(text);
        layout->addSpacing(10);
        SolidSiteBtn::Props props;
        props.label = u"Réessayer"_s;
        props.background = qvtThemeAt(this).primary;
        props.textColor = qvtThemeAt(this).onPrimary;
        props.fontSize = 16;
        // The retry button calls the inputs' retry as given.
        props.onTap = m_inputs.retry;
        auto *retry = new SolidSiteBtn(props, content);
        retry->setObjectName(u"callBoardRetryButton"_s);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        break;
    }
    case Shows::Board: {
        const bool phone = qvtIsPhone(this);
        // Recorded so resizeEvent() can tell when the choice changes.
        m_builtPhone = phone;
        const auto card = [&](const QString &title, const QColor &colour, const QList<QVTCallBoardOrder> &orders,
                              const QString &empty, QWidget *parent) {
            CallBoardSectionCard::Props props;
            props.title = title;
            props.headerColor = colour;
            props.headerTextColor = callTabInk;
            props.orders = orders;
            props.emptyText = empty;
            // Cards place their own rows only on a wide screen; on a phone they grow with their
            // rows inside the scroll area.
            props.fill = !phone;
            props.onOrderTap = m_inputs.onOrderTap;
            props.busyIds = m_inputs.busyIds;
            return new CallBoardSectionCard(props, phone, parent);
        };
        if (phone) {
            auto *scroll = new QScrollArea(content);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto *column = new QWidget;
            auto *columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(callTabGap);
            columnLayout->addWidget(card(u"Commandes en préparation"_s, callTabAmber, m_inputs.board.prepa,
                                         u"Aucune commande en préparation"_s, column));
            columnLayout->addWidget(card(u"Commandes prêtes"_s, callTabGreen, m_inputs.board.ready,
                                         u"Aucune commande prête"_s, column));
            columnLayout->addStretch(1);
            scroll->setWidget(column);
            layout->addWidget(scroll);
        } else {
            // Both cards stretch equally, and the row takes the whole height so the fill cards
            // have room for their two columns.
            auto *row = new QHBoxLayout;
            row->setSpacing(callTabGap);
            row->addWidget(card(u"Commandes en préparation"_s, callTabAmber, m_inputs.board.prepa,
                                u"Aucune commande en préparation"_s, content),
                           1);
            row->addWidget(card(u"Commandes prêtes"_s, callTabGreen, m_inputs.board.ready,
                                u"Aucune commande prête"_s, content),
                           1);
            layout->addLayout(row, 1);
        }
        break;
    }
    }
    // The layout here is the QVBoxLayout set in the constructor.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(content);
    m_content = content;
}
