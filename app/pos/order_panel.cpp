/*
 * Builds the order editor's side panel and the rows of its receipt. OrderPanelCard listens to the
 * state's changed signal. On each emission it rebuilds its header parts, alert stack and receipt
 * from OrderLayoutLabPageState, hiding the old widgets and deleting them later. The four action
 * buttons are built once and only moved between one and two grid rows by width. Cart lines become
 * OrderCartRow and order discounts OrderDiscountCartRow; both derive from CartSwipeRow, which
 * turns a tap into selection, a double tap into an edit and a leftward swipe into removal.
 * Optional parts come from the qvtOrderPanelParts registry and a global print-button factory, and
 * each is skipped while unset.
 */
#include "order_panel.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/order_display.h"
#include "client/order_rules.h"
#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/badges.h"
#include "frame/layout_helpers.h"
#include "frame/icons.h"
#include "frame/theme.h"
#include "pos/order_cash_register.h"
#include "pos/order_header_buttons.h"
#include "pos/order_layout_lab_page_state.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set through qvtSetPaymentPrintButtonFactory. While it is null, no payment line gets a print
// button.
PaymentPrintButtonFactory g_paymentPrintButtonFactory = nullptr;

// Formats a VAT rate with at most two decimals and no trailing zeros. Example: 5.5 gives "5.50"
// and then "5.5"; 20 gives "20.00" and then "20".
QString panelRateText(double rate)
{
    QString text = QString::number(rate, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// The same five delivery keys that qvtModeCardKey folds into "del". They decide whether the
// delivery fee row is shown.
bool panelIsDeliveryMode(const QString &mode)
{
    const QString key = qvtNormalizeModeKey(mode);
    return key == u"del" || key == u"dbr" || key == u"dbd" || key == u"dbp" || key == u"dbu";
}

constexpr int panelRowPadding = 8;
constexpr int panelImageSide = 60;
constexpr int panelCheckSide = 14;

// On a phone every panel font is 2 units smaller than nominal: 16 becomes 14.
qreal panelPhoneSize(const QWidget *context, qreal nominal)
{
    return qvtIsPhone(context) ? nominal - 2 : nominal;
}

// Lays text out in a width from topLeft and paints it when a painter is
// given; with maxLines above 0 the last kept line ends with an ellipsis when
// text remains. Returns the height used.
qreal panelText(QPainter *painter, const QString &text, const QFont &font, const QPointF &topLeft, qreal width,
                int maxLines)
{
    // Empty text or a width of zero or less is neither laid out nor painted, and gives a height of
    // 0.
    if (text.isEmpty() || width <= 0)
        return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int count = 0;
    bool cut = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // One line past the limit is created only to learn that text remains. It is neither
        // positioned nor counted, so y covers maxLines lines. Example: maxLines 2 with text
        // needing 4 lines returns the height of 2 lines, with cut set.
        if (maxLines > 0 && count == maxLines) {
            cut = true;
            line.setLineWidth(width);
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
    }
    layout.endLayout();
    if (painter) {
        painter->setFont(font);
        const QFontMetricsF fm(font);
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout.lineAt(i);
            // The last kept line is drawn as all the remaining text from that line's start, with
            // whitespace collapsed and elided to the width, so its ellipsis stands for everything
            // cut.
            if (cut && i == count - 1) {
                const QString rest = text.mid(line.textStart()).simplified();
                painter->drawText(QPointF(topLeft.x(), topLeft.y() + line.y() + line.ascent()),
                                  fm.elidedText(rest, Qt::ElideRight, width));
            } else {
                line.draw(painter, topLeft);
            }
        }
    }
    return y;
}

// One line of text cut with an ellipsis to the width it gets.
class PanelElidedLabel : public QWidget
{
public:
    PanelElidedLabel(QWidget *parent)
        : QWidget(parent)
    {
        // The Ignored horizontal policy lets the layout shrink the label below its text width;
        // paintEvent then elides the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setContent(const QString &text, const QFont &font, const QColor &color)
    {
        m_text = text;
        m_font = font;
        m_color = color;
        setAccessibleName(text);
        // The height follows the font, so the label is exactly one line tall.
        setFixedHeight(QFontMetrics(font).height());
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {QFontMetrics(m_font).horizontalAdvance(m_text), height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// The header row, underlined by a 2-pixel line.
class PanelHeaderRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The line fills the bottom two pixels. The header layout's 8-pixel bottom margin, set by
        // OrderPanelCard, keeps the content above it.
        p.fillRect(QRect(0, height() - 2, width(), 2), qvtThemeAt(this).border);
    }
};

// A thin line in the outline colour.
QWidget *panelDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1; border: none;"_s.arg(qvtThemeAt(parent).border.name(QColor::HexArgb)));
    return line;
}

// The panel: rebuilt from the state at every change.
class OrderPanelCard : public QFrame
{
public:
    OrderPanelCard(OrderLayoutLabPageState *state, QWidget *parent)
        : QFrame(parent)
        , m_state(state)
    {
        setObjectName(u"orderPanel"_s);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(12, 12, 12, 12);
        m_column->setSpacing(8);
        m_header = new PanelHeaderRow(this);
        m_header->setObjectName(u"orderPanelHeader"_s);
        m_headerRow = new QHBoxLayout(m_header);
        m_headerRow->setContentsMargins(0, 0, 0, 8);
        m_headerRow->setSpacing(8);
        m_date = new PanelElidedLabel(m_header);
        m_date->setObjectName(u"orderPanelDate"_s);
        m_headerRow->addWidget(m_date, 1);
        m_column->addWidget(m_header);
        // Each render places a freshly built alert stack here.
        m_alertsHost = new QVBoxLayout;
        m_alertsHost->setSpacing(6);
        m_column->addLayout(m_alertsHost);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(u"orderReceiptScroll"_s);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_column->addWidget(m_scroll, 1);
        // On phones the receipt is put here and the scroll area is hidden.
        m_plainHost = new QVBoxLayout;
        m_plainHost->setContentsMargins(0, 0, 0, 0);
        m_column->addLayout(m_plainHost);
        // The loyalty block is built once, from the parts registry, and only when the registry has
        // a factory that returns a widget. A default object name is given only if the factory set
        // none.
        if (const auto &loyalty = qvtOrderPanelParts().loyaltyBlock) {
            if (QWidget *block = loyalty(state, this)) {
                block->setObjectName(block->objectName().isEmpty() ? u"orderLoyaltyBlock"_s : block->objectName());
                m_column->addWidget(block);
            }
        }
        m_actions = new QGridLayout;
        m_actions->setSpacing(10);
        // Each action captures this QPointer, so a tap after the state is gone does nothing.
        QPointer<OrderLayoutLabPageState> guard(state);
        // The status and delete boxes stay active while the order or the cart
        // is busy, and then do nothing; "Payer" leaves its checks to the payment.
        m_pay = new OrderActionButton(u"Payer"_s, KitColor::green, [guard] {
            if (guard)
                qvtLaunchEditorTask(guard->openPaymentModal(), "paiement");
        }, this);
        m_pay->setObjectName(u"orderActionPay"_s);
        m_prepare = new OrderActionButton(u"Préparer"_s, KitColor::amber, [guard] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy)
                qvtLaunchEditorTask(guard->updateOrderStatus(2), "statut de la commande");
        }, this);
        m_prepare->setObjectName(u"orderActionPrepare"_s);
        m_delete = new OrderIconActionButton(u"x"_s, KitColor::red, [guard] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy)
                qvtLaunchEditorTask(guard->deleteActiveOrder(), "suppression de la commande");
        }, this);
        m_delete->setObjectName(u"orderActionDelete"_s);
        m_delete->setAccessibleName(u"Supprimer la commande"_s);
        // No colour given: the theme's secondary text colour.
        m_new = new OrderIconActionButton(u"plus"_s, QColor(), [guard] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy && !guard->newOrderBusy)
                qvtLaunchEditorTask(guard->createNewOrderFromCart(), "nouvelle commande");
        }, this);
        m_new->setObjectName(u"orderActionNew"_s);
        m_new->setAccessibleName(u"Nouvelle commande"_s);
        // The row's proportions alone decide the widths.
        for (QWidget *b : std::initializer_list<QWidget *>{m_pay, m_prepare, m_delete, m_new})
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_column->addLayout(m_actions);
        // Every changed emission triggers a full render; the first render runs here. The buttons
        // enter the grid only at the first resize, through placeActions.
        connect(state, &OrderLayoutLabPageState::changed, this, [this] { render(); });
        render();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.surface);
        // The half-pixel inset keeps the 1-pixel border inside the widget's rect.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        placeActions();
        // Fonts and the scrolling of the receipt follow the window's class.
        if (m_phone != qvtIsPhone(this))
            render();
    }

private:
    // Re-lays the four buttons only when the width crosses 360 pixels. m_narrow is empty until the
    // first call, so the first resize always places them. Narrow gives a 2x2 grid with equal
    // columns; wide gives one row stretched 4:4:1:1, so "Payer" and "Préparer" each take about
    // 4/10 of the row.
    void placeActions()
    {
        const bool narrow = width() < 360;
        if (m_narrow && *m_narrow == narrow)
            return;
        m_narrow = narrow;
        for (QWidget *b : std::initializer_list<QWidget *>{m_pay, m_prepare, m_delete, m_new})
            m_actions->removeWidget(b);
        // Every stretch is reset first. The narrow layout sets only columns 0 and 1, so the wide
        // layout's values would otherwise stay on columns 2 and 3.
        for (int c = 0; c < 4; ++c)
            m_actions->setColumnStretch(c, 0);
        if (narrow) {
            m_actions->addWidget(m_pay, 0, 0);
            m_actions->addWidget(m_prepare, 0, 1);
            m_actions->addWidget(m_delete, 1, 0);
            m_actions->addWidget(m_new, 1, 1);
            m_actions->setColumnStretch(0, 1);
            m_actions->setColumnStretch(1, 1);
        } else {
            const int stretch[] = {4, 4, 1, 1};
            QWidget *all[] = {m_pay, m_prepare, m_delete, m_new};
            for (int c = 0; c < 4; ++c) {
                m_actions->addWidget(all[c], 0, c);
                m_actions->setColumnStretch(c, stretch[c]);
            }
        }
    }

    QFont font(qreal nominal, int weight = 400) const
    {
        return qvtFontIn(this, panelPhoneSize(this, nominal), weight);
    }

    // The date label is reused. The extra header parts are recreated on each render: the old ones
    // are hidden and deleted later, then the registry's factories are called again for the current
    // order.
    void renderHeader(const Order &order)
    {
        const ThemePalette &palette = qvtThemeAt(this);
        m_date->setContent(qvtDisplayOrderDateFull(order.created_at), font(16, 600), palette.text);
        for (const QPointer<QWidget> &old : std::as_const(m_headerParts)) {
            if (old) {
                old->hide();
                old->deleteLater();
            }
        }
        m_headerParts.clear();
        const OrderPanelParts &parts = qvtOrderPanelParts();
        QPointer<OrderLayoutLabPageState> guard(m_state);
        auto place = [this](QWidget *part) {
            if (!part)
                return;
            m_headerRow->addWidget(part);
            m_headerParts.append(part);
        };
        // Ticket buttons appear only for a saved order. The print action stays empty while
        // printing is busy, and the custom item action is set only when the config allows it and
        // the order is editable.
        if (order.id > 0 && parts.ticketButtons) {
            OrderTicketActions actions;
            if (!m_state->printBusy)
                actions.print = [guard] {
                    if (guard && !guard->printBusy)
                        qvtLaunchEditorTask(guard->printActiveOrder(), "impression de la commande");
                };
            if (m_state->config().canCustomItem && canEditCartItem(order))
                actions.customItem = [guard] {
                    if (guard)
                        qvtLaunchEditorTask(guard->addCustomItem(), "article libre");
                };
            place(parts.ticketButtons(m_state, std::move(actions), m_header));
        }
        // Covers and table buttons appear only in "sp" mode, and the table button also needs a
        // saved order.
        if (qvtNormalizeModeKey(m_state->orderMode) == u"sp") {
            if (parts.coversButton)
                place(parts.coversButton(m_state, qvtOrderCoversSavedHandler(m_state, order.id), m_header));
            if (order.id > 0 && parts.tableButton)
                place(parts.tableButton(m_state, m_header));
        }
    }

    // Builds a new receipt widget on each render and leaves it to render to place. Its parts, in
    // order: the lines, the order discounts, the optional remaining-payment part, the totals grid
    // and the payment lines.
    QWidget *buildReceipt(const Order &order)
    {
        const ThemePalette &palette = qvtThemeAt(this);
        const QString muted = palette.textMuted.name(QColor::HexArgb);
        auto *receipt = new QWidget;
        receipt->setObjectName(u"orderReceipt"_s);
        auto *rows = new QVBoxLayout(receipt);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QList<OrderLineItem> &items = m_state->cartItems;
        // The empty message shows only when there are neither cart items nor order discounts.
        if (items.isEmpty() && order.order_discounts.isEmpty()) {
            auto *empty = new QLabel(u"Aucun article dans le panier"_s, receipt);
            empty->setObjectName(u"cartEmpty"_s);
            empty->setAlignment(Qt::AlignCenter);
            empty->setFont(font(15));
            empty->setContentsMargins(0, 14, 0, 14);
            empty->setStyleSheet(u"color: %1; border-bottom: 1px solid %2;"_s.arg(
                qvtAlpha(palette.textMuted, 0.7).name(QColor::HexArgb), palette.border.name(QColor::HexArgb)));
            rows->addWidget(empty);
        }
        QPointer<OrderLayoutLabPageState> guard(m_state);
        const bool editable = canEditCartItem(order);
        // Lines are listed newest first. The loop runs from the last item to the first, and i
        // keeps the item's real index in cartItems for the edit and remove calls.
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            const OrderLineItem &line = items[i];
            CartSwipeRow::Actions actions;
            const bool selectable = m_state->canSelectPaymentItem(line);
            // onSelect is set only for lines the state lets be chosen for payment, and onEdit only
            // when the whole order is editable. onRemove is always set.
            if (selectable)
                actions.onSelect = [guard, line] {
                    if (guard)
                        guard->togglePaymentLine(line);
                };
            if (editable)
                actions.onEdit = [guard, i] {
                    if (guard)
                        qvtLaunchEditorTask(guard->editCartItem(i), "modification de la ligne");
                };
            actions.onRemove = [guard, i] {
                if (guard)
                    qvtLaunchEditorTask(guard->removeCartItem(i), "suppression de la ligne");
            };
            // selected also requires selectable, so an id left in selectedPaymentLineIds does not
            // highlight a line that can no longer be chosen.
            const bool selected = selectable && m_state->selectedPaymentLineIds.contains(line.id);
            auto *row = new OrderCartRow(qvtOrderCartRowContent(line, m_state->isPaidCartItem(line), selected),
                                         std::move(actions), receipt);
            row->setObjectName(u"cartRow_%1"_s.arg(qvtCartRowIdentity(line, i)));
            rows->addWidget(row);
        }
        // Without a client, the discount picture URL is built from an empty base, which gives an
        // empty string.
        const QString imageUrl =
            qvtOrderDiscountImageUrl(m_state->config().client ? m_state->config().client->baseUrl() : QString());
        for (const OrderDiscountLine &discount : order.order_discounts) {
            auto *row = new OrderDiscountCartRow(discount, imageUrl, [guard, discount] {
                if (guard)
                    qvtLaunchEditorTask([](QCoro::Task<bool> removal) -> QCoro::Task<> {
                        co_await std::move(removal);
                    }(guard->removeOrderDiscount(discount)), "suppression de la remise");
            }, receipt);
            row->setObjectName(u"lab-cart-discount-%1"_s.arg(discount.id));
            rows->addWidget(row);
        }
        rows->addSpacing(8);
        if (const auto &remaining = qvtOrderPanelParts().remainingPayment) {
            // The remaining-payment part gets the phone-adjusted 16 size and is added only when
            // its factory returns a widget.
            if (QWidget *part = remaining(m_state, panelPhoneSize(this, 16), receipt)) {
                rows->addWidget(part);
                rows->addSpacing(8);
            }
        }
        auto *totals = new QGridLayout;
        totals->setHorizontalSpacing(10);
        totals->setVerticalSpacing(4);
        const QList<OrderTotalsRow> totalRows = qvtOrderTotalsRows(order, items);
        for (int r = 0; r < totalRows.size(); ++r) {
            auto *l = new QLabel(totalRows[r].label, receipt);
            l->setFont(font(15));
            l->setStyleSheet(u"color: %1;"_s.arg(muted));
            auto *v = new QLabel(totalRows[r].value, receipt);
            v->setFont(font(15));
            v->setAlignment(Qt::AlignRight);
            totals->addWidget(l, r, 0);
            totals->addWidget(v, r, 1);
        }
        rows->addLayout(totals);
        // The divider and its spacing appear only when the order has payment lines.
        if (!order.payment_lines.isEmpty()) {
            rows->addSpacing(8);
            rows->addWidget(panelDivider(receipt));
            rows->addSpacing(4);
        }
        for (const OrderPaymentLine &payment : order.payment_lines) {
            auto *h = new QHBoxLayout;
            h->setSpacing(8);
            // Refunds and unsaved payments (id 0 or less) get no print button. paymentId is copied
            // into the action, so it prints that one payment.
            if (!payment.isRefund && payment.id > 0 && g_paymentPrintButtonFactory) {
                QPointer<OrderLayoutLabPageState> guard(m_state);
                const qint64 paymentId = payment.id;
                h->addWidget(g_paymentPrintButtonFactory(payment.id, [guard, paymentId] {
                    if (guard && !guard->printBusy)
                        qvtLaunchEditorTask(guard->printActiveOrderFor(paymentId), "impression du paiement");
                }, receipt));
            }
            auto *l = new QLabel(payment.label, receipt);
            // A refund is shown with a leading minus, while its stored amount is formatted as it
            // is.
            auto *v = new QLabel((payment.isRefund ? u"-"_s : QString()) + qvtMoneyText(qvtMoney(payment.amount)),
                                 receipt);
            for (QLabel *label : {l, v}) {
                label->setFont(font(16));
                label->setStyleSheet(u"color: %1;"_s.arg(muted));
            }
            h->addWidget(l, 1);
            h->addWidget(v);
            rows->addLayout(h);
        }
        rows->addStretch(1);
        return receipt;
    }

    void render()
    {
        // Once the state is gone, nothing is rebuilt.
        if (!m_state)
            return;
        const Order &order = m_state->order;
        // m_phone records the window class of this render, so resizeEvent re-renders only when
        // that class changes.
        m_phone = qvtIsPhone(this);
        renderHeader(order);
        m_prepare->setLabel(order.status == 2 ? u"En préparation"_s : u"Préparer"_s);
        if (m_alerts) {
            m_alerts->hide();
            // The object name is cleared, so a lookup of "orderCartAlerts" finds only the new
            // stack while the old one waits for deletion.
            m_alerts->setObjectName({});
            m_alerts->deleteLater();
        }
        // On phones -4 shrinks the alert fonts: 14 - 4 = 10, which qvtBuildOrderCartAlerts raises
        // to its floor of 12.
        m_alerts = qvtBuildOrderCartAlerts(order, m_phone ? -4 : 0, this);
        m_alerts->setObjectName(u"orderCartAlerts"_s);
        // A payment or refund of the order on its way: why "Payer" waits.
        const QString cashNotice = m_state->cashOperationNotice();
        if (!cashNotice.isEmpty()) {
            auto *banner = new ModalAlertBanner({.text = cashNotice,
                                                 .warning = true,
                                                 .fontSize = m_phone ? 12.0 : 14.0,
                                                 .icon = u"clock"_s},
                                                m_alerts);
            banner->setObjectName(u"orderCashOperationNotice"_s);
            if (auto *stack = qobject_cast<QBoxLayout *>(m_alerts->layout()))
                stack->insertWidget(0, banner);
        }
        // "Payer" is disabled exactly while a cash notice is shown.
        m_pay->setEnabled(cashNotice.isEmpty());
        m_alertsHost->addWidget(m_alerts);

        // A row may be inside its own tap handler: the old receipt goes later.
        QWidget *receipt = buildReceipt(order);
        if (m_receipt) {
            // The old receipt is taken out of whichever host holds it. takeWidget releases it from
            // the scroll area without deleting it, and it is then deleted later like the alerts.
            if (m_scroll->widget() == m_receipt)
                m_scroll->takeWidget();
            else
                m_plainHost->removeWidget(m_receipt);
            m_receipt->hide();
            m_receipt->setObjectName({});
            m_receipt->deleteLater();
        }
        m_receipt = receipt;
        // On a phone the whole page scrolls: the receipt is a plain column.
        if (m_phone) {
            m_scroll->hide();
            m_plainHost->addWidget(receipt);
        } else {
            m_scroll->setWidget(receipt);
            m_scroll->show();
        }
    }

    QPointer<OrderLayoutLabPageState> m_state;
    QVBoxLayout *m_column = nullptr;
    PanelHeaderRow *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    PanelElidedLabel *m_date = nullptr;
    QList<QPointer<QWidget>> m_headerParts;
    QVBoxLayout *m_alertsHost = nullptr;
    QPointer<QWidget> m_alerts;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_plainHost = nullptr;
    QPointer<QWidget> m_receipt;
    QGridLayout *m_actions = nullptr;
    OrderActionButton *m_pay = nullptr;
    OrderActionButton *m_prepare = nullptr;
    OrderIconActionButton *m_delete = nullptr;
    OrderIconActionButton *m_new = nullptr;
    std::optional<bool> m_narrow;
    bool m_phone = false;
};

} // namespace

// ---- rows -------------------------------------------------------------------

OrderCartRowContent qvtOrderCartRowContent(const OrderLineItem &line, bool paid, bool selected)
{
    // Formats one cart line for display. The title is "quantity x name". Each option shows its
    // added price when that rounds to at least one cent. The note gets a "Note : " prefix when it
    // is not blank. The unit price appears only for quantities above 1; example: quantity 3 gives
    // "3 x " plus the unit total.
    OrderCartRowContent c;
    c.title = u"%1 x %2"_s.arg(line.quantity).arg(line.name);
    for (const OrderLineOption &option : line.options) {
        QString text = option.base + u" : "_s + option.value;
        if (qvtMoney(option.price).roundedCents() > 0)
            text += u" (+"_s + qvtMoneyText(qvtMoney(option.price)) + u")"_s;
        c.options.append(text);
    }
    if (!line.note.trimmed().isEmpty())
        c.note = u"Note : "_s + line.note;
    c.total = qvtMoneyText(line.total());
    if (line.quantity > 1)
        c.unitPrice = u"%1 x %2"_s.arg(line.quantity).arg(qvtMoneyText(line.unitTotal()));
    // Discounts of 0.0001 or less count as none.
    if (line.discountAmount > 0.0001)
        c.discount = u"-"_s + qvtMoneyText(qvtMoney(line.discountAmount));
    c.imageAsset = line.imageAsset;
    c.imageUrl = line.imageUrl;
    c.paid = paid;
    c.selected = selected;
    return c;
}

CartSwipeRow::CartSwipeRow(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    // The timer runs for one double-click interval. A tap's selection fires only if no second tap
    // arrives first, and mouseDoubleClickEvent stops it.
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        if (m_actions.onSelect)
            m_actions.onSelect();
    });
}

void CartSwipeRow::panelImageTile(QPainter &p, qreal opacity) const
{
    // The pictures are drawn for a dark tile, as in the editor's header.
    p.save();
    // save and restore keep the opacity from carrying over to the text painted afterwards.
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColor::ink);
    p.drawRoundedRect(QRectF(panelRowPadding, panelRowPadding, panelImageSide, panelImageSide), 10, 10);
    p.restore();
}

qreal CartSwipeRow::fontSize(qreal nominal) const
{
    return panelPhoneSize(this, nominal);
}

void CartSwipeRow::mousePressEvent(QMouseEvent *event)
{
    // Each press starts a new gesture with no swipe.
    m_pressAt = event->position();
    m_swipe = 0;
}

void CartSwipeRow::mouseMoveEvent(QMouseEvent *event)
{
    // Without a press, or without a remove action, moving reveals no strip.
    if (!m_pressAt || !m_actions.onRemove)
        return;
    // Only from the end towards the start.
    m_swipe = std::max<qreal>(0, m_pressAt->x() - event->position().x());
    update();
}

void CartSwipeRow::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (!m_pressAt)
        return; // the release of a double tap
    // A removal needs a drag of more than 40% of the width, for example more than 160 pixels on a
    // 400-pixel row. A drag of more than 8 pixels that falls short of that cancels the tap.
    const bool swiped = m_swipe > width() * 0.4;
    const bool moved = m_swipe > 8;
    m_pressAt.reset();
    m_swipe = 0;
    update();
    // The row stays: it goes when the backend's reply replaces the cart.
    if (swiped && m_actions.onRemove) {
        m_actions.onRemove();
    } else if (!moved && m_actions.onSelect) {
        // With an edit on double tap, a single tap waits for the second one.
        if (m_actions.onEdit)
            m_tapTimer.start();
        else
            m_actions.onSelect();
    }
}

void CartSwipeRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // Stopping the timer cancels the first tap's pending selection. Clearing m_pressAt makes the
    // release that follows return early.
    m_tapTimer.stop();
    m_pressAt.reset();
    if (m_actions.onEdit)
        m_actions.onEdit();
}

void CartSwipeRow::paintSwipe(QPainter &p)
{
    const ThemePalette &palette = qvtThemeAt(this);
    if (m_swipe > 0) {
        // The revealed strip grows from the right edge with the drag. The surface colour is filled
        // under the 10% red tint, so the tint does not mix with the row's content.
        const QRectF strip(width() - m_swipe, 0, m_swipe, height());
        p.fillRect(strip, palette.surface);
        p.fillRect(strip, qvtAlpha(KitColor::red, 0.1));
        // The trash icon appears only once the strip is wider than 30 pixels.
        if (m_swipe > 30)
            p.drawPixmap(QPointF(width() - 28, height() / 2.0 - 9),
                         qvtIconPixmap(u"trash-2"_s, KitColor::red, 18, devicePixelRatioF()));
    }
    // A 1-pixel bottom border separates the rows and is painted after the strip.
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

OrderCartRow::OrderCartRow(OrderCartRowContent content, Actions actions, QWidget *parent)
    : CartSwipeRow(std::move(actions), parent)
    , m_content(std::move(content))
{
    desktopTextReduction(this, 2);
    setAccessibleName(m_content.title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_image = qvtArticleImage(this, m_content.imageAsset, m_content.imageUrl);
    m_image->setObjectName(u"cartRowImage"_s);
    // The image lets mouse events through, so taps and swipes reach the row.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture sits 4 pixels inside the 60-pixel tile: a 52-pixel square at (12, 12).
    m_image->setGeometry(panelRowPadding + 4, panelRowPadding + 4, panelImageSide - 8, panelImageSide - 8);
    // A paid line fades its image to half opacity and gets a check mark; resizeEvent places the
    // mark.
    if (m_content.paid) {
        auto *fade = new QGraphicsOpacityEffect(m_image);
        fade->setOpacity(0.5);
        m_image->setGraphicsEffect(fade);
        auto *mark = new QLabel(this);
        mark->setObjectName(u"cartRowPaid"_s);
        mark->setAccessibleName(u"Réglé"_s);
        mark->setToolTip(u"Réglé"_s);
        mark->setPixmap(qvtIconPixmap(u"check-circle"_s, KitColor::green, panelCheckSide, devicePixelRatioF()));
        mark->setFixedSize(panelCheckSide, panelCheckSide);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_paidMark = mark;
    }
}

bool OrderCartRow::clampsText() const
{
    // Clamping depends on the window's width, not the row's.
    return qvtWindowSize(this).width() <= orderCartClampWidth;
}

int OrderCartRow::rightColumnWidth() const
{
    const QFontMetrics totalMetrics(qvtFontIn(this, fontSize(16), 600));
    const QFontMetrics smallMetrics(qvtFontIn(this, fontSize(13), 500));
    // The right column is as wide as the widest of three texts: the total (plus the 14-pixel check
    // and a 4-pixel gap when paid), the unit price and the discount.
    int w = totalMetrics.horizontalAdvance(m_content.total) + (m_content.paid ? panelCheckSide + 4 : 0);
    w = std::max(w, smallMetrics.horizontalAdvance(m_content.unitPrice));
    w = std::max(w, smallMetrics.horizontalAdvance(m_content.discount));
    return w;
}

qreal OrderCartRow::layoutTexts(QPainter *p, const QRectF &box) const
{
    const ThemePalette &palette = qvtThemeAt(this);
    // With clamping, the title and each option stop at two lines. The note is never clamped.
    const int maxLines = clampsText() ? 2 : 0;
    const qreal opacity = m_content.paid ? 0.5 : 1.0;
    auto styled = [this](qreal size, int weight, bool underline) {
        QFont f = qvtFontIn(this, fontSize(size), weight);
        f.setUnderline(underline);
        f.setStrikeOut(m_content.paid);
        return f;
    };
    // Painting and measuring share this code. With a null painter it only adds up heights, and
    // heightForWidth relies on that, so the measured height matches the painted one.
    qreal y = box.top();
    if (p)
        p->setPen(qvtAlpha(palette.text, opacity));
    y += panelText(p, m_content.title, styled(16, 700, false), QPointF(box.left(), y), box.width(), maxLines);
    if (p)
        p->setPen(qvtAlpha(palette.textMuted, opacity));
    for (const QString &option : m_content.options)
        y += panelText(p, option, styled(14, 500, false), QPointF(box.left(), y), box.width(), maxLines);
    if (!m_content.note.isEmpty()) {
        if (p)
            p->setPen(qvtAlpha(palette.text, opacity));
        y += panelText(p, m_content.note, styled(14, 400, true), QPointF(box.left(), y), box.width(), 0);
    }
    return y - box.top();
}

int OrderCartRow::heightForWidth(int width) const
{
    const qreal textLeft = panelRowPadding + panelImageSide + 10;
    // Example: a 400-pixel row with a 70-pixel right column leaves 400 - 78 - 10 - 70 - 8 = 234
    // pixels for the texts. Whatever the result, at least 40 is used.
    const qreal textWidth = width - textLeft - 10 - rightColumnWidth() - panelRowPadding;
    const qreal texts = layoutTexts(nullptr, QRectF(textLeft, 0, std::max<qreal>(40, textWidth), 1));
    // The height is the larger of the tile and the texts, plus the padding above and below, so a
    // row is never under 76 pixels.
    return int(std::ceil(std::max<qreal>(panelImageSide, texts))) + 2 * panelRowPadding;
}

QSize OrderCartRow::sizeHint() const
{
    // Before the row has a width, 400 is assumed.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize OrderCartRow::minimumSizeHint() const
{
    return {panelImageSide + 2 * panelRowPadding, heightForWidth(width() > 0 ? width() : 400)};
}

void OrderCartRow::resizeEvent(QResizeEvent *event)
{
    CartSwipeRow::resizeEvent(event);
    if (m_paidMark) {
        const int lineHeight = QFontMetrics(qvtFontIn(this, fontSize(16), 600)).height();
        // The check mark is centred on the first line of the total, at the right padding.
        m_paidMark->move(width() - panelRowPadding - panelCheckSide,
                         panelRowPadding + (lineHeight - panelCheckSide) / 2);
    }
    // The height depends on the width, so each resize asks the layout to query it again.
    updateGeometry();
}

void OrderCartRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    // A selected line is tinted with 10% of the text colour.
    if (m_content.selected)
        p.fillRect(rect(), qvtAlpha(palette.text, 0.1));
    panelImageTile(p, m_content.paid ? 0.5 : 1.0);
    const int right = rightColumnWidth();
    const qreal textLeft = panelRowPadding + panelImageSide + 10;
    const qreal textWidth = width() - textLeft - 10 - right - panelRowPadding;
    layoutTexts(&p, QRectF(textLeft, panelRowPadding, std::max<qreal>(40, textWidth), height()));

    const qreal opacity = m_content.paid ? 0.5 : 1.0;
    const qreal end = width() - panelRowPadding;
    QFont totalFont = qvtFontIn(this, fontSize(16), 600);
    totalFont.setStrikeOut(m_content.paid);
    QFont small = qvtFontIn(this, fontSize(13), 500);
    small.setStrikeOut(m_content.paid);
    const int totalHeight = QFontMetrics(totalFont).height();
    const int smallHeight = QFontMetrics(small).height();
    qreal y = panelRowPadding;
    p.setFont(totalFont);
    p.setPen(qvtAlpha(palette.textMuted, opacity));
    // With the paid mark, the total ends 18 pixels earlier: the check's 14 pixels plus a 4-pixel
    // gap.
    const qreal totalEnd = end - (m_content.paid ? panelCheckSide + 4 : 0);
    p.drawText(QRectF(end - right, y, totalEnd - (end - right), totalHeight), Qt::AlignRight | Qt::AlignVCenter,
               m_content.total);
    y += totalHeight;
    p.setFont(small);
    if (!m_content.unitPrice.isEmpty()) {
        p.drawText(QRectF(end - right, y, right, smallHeight), Qt::AlignRight | Qt::AlignVCenter,
                   m_content.unitPrice);
        y += smallHeight;
    }
    if (!m_content.discount.isEmpty()) {
        p.setPen(qvtAlpha(KitColor::red, opacity));
        p.drawText(QRectF(end - right, y, right, smallHeight), Qt::AlignRight | Qt::AlignVCenter,
                   m_content.discount);
    }
    paintSwipe(p);
}

OrderDiscountCartRow::OrderDiscountCartRow(const OrderDiscountLine &discount, const QString &imageUrl,
                                           std::function<void()> onRemove, QWidget *parent)
    : CartSwipeRow({{}, {}, std::move(onRemove)}, parent)
{
    desktopTextReduction(this, 2);
    // A blank label falls back to "Remise commande".
    m_label = discount.label.trimmed().isEmpty() ? u"Remise commande"_s : discount.label.trimmed();
    m_amount = u"-"_s + qvtMoneyText(qvtMoney(discount.amount));
    setAccessibleName(m_label);
    // The height is fixed, so sizeHint's 60 + 2 * 8 = 76 pixels decides it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_image = qvtArticleImage(this, u"assets/images/logo-quorvante.png"_s, imageUrl);
    m_image->setObjectName(u"cartRowImage"_s);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->setGeometry(panelRowPadding + 4, panelRowPadding + 4, panelImageSide - 8, panelImageSide - 8);
}

QSize OrderDiscountCartRow::sizeHint() const
{
    return {300, panelImageSide + 2 * panelRowPadding};
}

void OrderDiscountCartRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &palette = qvtThemeAt(this);
    panelImageTile(p, 1.0);
    const QFont amountFont = qvtFontIn(this, fontSize(16), 800);
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(m_amount);
    const int end = width() - panelRowPadding;
    p.setFont(amountFont);
    p.setPen(KitColor::red);
    p.drawText(QRect(end - amountWidth, 0, amountWidth, height()), Qt::AlignRight | Qt::AlignVCenter, m_amount);
    const QFont labelFont = qvtFontIn(this, fontSize(16), 600);
    const int left = panelRowPadding + panelImageSide + 10;
    // The label gets the space left of the amount, minus a 10-pixel gap, never negative.
    const int labelWidth = std::max(0, end - amountWidth - 10 - left);
    p.setFont(labelFont);
    p.setPen(palette.text);
    p.drawText(QRect(left, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, labelWidth));
    paintSwipe(p);
}

std::function<void(qint64)> qvtOrderCoversSavedHandler(OrderLayoutLabPageState *state, qint64 orderId)
{
    QPointer<OrderLayoutLabPageState> guard(state);
    // orderId is captured when the handler is made. A save that arrives after the state is gone,
    // or after another order became active, is ignored.
    return [guard, orderId](qint64 covers) {
        if (!guard || guard->order.id != orderId)
            return;
        const Order next = guard->order.copyWith({.coverCount = covers});
        guard->takeOrder(next);
        // guard is checked again after takeOrder, before config is read.
        if (guard && guard->config().onOrderUpdated)
            guard->config().onOrderUpdated(next);
    };
}

QString qvtOrderDiscountImageUrl(const QString &apiBaseUrl)
{
    // Keeps only the scheme, host and port of the API base, drops its path and adds a fixed image
    // path. An invalid URL, or one without a host, gives an empty string.
    const QUrl base(apiBaseUrl);
    if (!base.isValid() || base.host().isEmpty())
        return {};
    QString origin = base.scheme() + u"://"_s + base.host();
    // port() returns -1 when the URL names no port, and then the default one is implied.
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());
    return origin + u"/shared_restaurants/images/product.png"_s;
}

OrderPanelParts &qvtOrderPanelParts()
{
    // A function-local static: one registry, shared by every panel and created on first use.
    static OrderPanelParts parts;
    return parts;
}

QWidget *qvtBuildOrderNoteBanner(const QString &text, qreal iconAdjust, qreal textAdjust, QWidget *parent)
{
    Q_UNUSED(iconAdjust);
    ModalAlertBanner::Props props;
    props.text = text.trimmed();
    props.warning = true;
    // The size is 14 plus textAdjust, never below 12.
    props.fontSize = std::max<qreal>(12, 14 + textAdjust);
    props.icon = u"file-text"_s;
    return new ModalAlertBanner(props, parent);
}

QList<PreparationAlertSpan> qvtPreparationAlertSpans(const QString &message)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return {};
    // Matches a time at the very end of the trimmed message, such as 12:30 or 1:02:03.
    static const QRegularExpression trailing(u"(\\d+:\\d{2}(?::\\d{2})?)$"_s);
    const QRegularExpressionMatch m = trailing.match(text);
    // Without such an ending, the whole message is one plain span.
    if (!m.hasMatch())
        return {{text, false}};
    QString before = text.left(m.capturedStart(1));
    while (!before.isEmpty() && before.back().isSpace())
        before.chop(1);
    QList<PreparationAlertSpan> out;
    if (!before.isEmpty())
        out.append({before + u' ', false});
    out.append({m.captured(1), true});
    return out;
}

QString qvtResolvePreparationAlertMessage(const Order &order)
{
    // The message exists only for an order whose preparation is completed.
    return qvtHasCompletedPreparation(order) ? order.preparation_duration.trimmed() : QString();
}

QWidget *qvtBuildOrderCartAlerts(const Order &order, qreal fontAdjust, QWidget *parent)
{
    auto *stack = new QWidget(parent);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!order.note.trimmed().isEmpty())
        column->addWidget(qvtBuildOrderNoteBanner(order.note, 0, fontAdjust, stack));
    // payment_status 2 adds the "partially paid" banner in the same style as the order note.
    if (order.payment_status == 2)
        column->addWidget(qvtBuildOrderNoteBanner(u"Commande partiellement payée"_s, 0, fontAdjust, stack));
    const QString preparation = qvtResolvePreparationAlertMessage(order);
    if (!preparation.isEmpty()) {
        QColor color;
        QColor background;
        // States 1, 2 and 3 take green, amber and red on a badge background derived from that
        // colour. Any other state uses muted text on surfaceHighest.
        switch (qvtResolvePreparationState(order)) {
        case 1: color = KitColor::green; break;
        case 2: color = KitColor::amber; break;
        case 3: color = KitColor::red; break;
        default:
            color = qvtTheme().textMuted;
            background = qvtTheme().surfaceHighest;
        }
        if (!background.isValid())
            background = qvtBadgeBackground(color);
        QString html;
        for (const PreparationAlertSpan &span : qvtPreparationAlertSpans(preparation))
            html += u"<span style='font-weight:%1'>%2</span>"_s.arg(span.bold ? 800 : 600).arg(span.text.toHtmlEscaped());
        auto *banner = new QFrame(stack);
        banner->setObjectName(u"orderPreparationAlert"_s);
        banner->setStyleSheet(u"QFrame#orderPreparationAlert { background: %1; border-radius: 10px; }"_s.arg(
            background.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto *icon = new QLabel(banner);
        icon->setPixmap(qvtIconPixmap(u"clock"_s, color, 19, banner->devicePixelRatioF()));
        icon->setFixedSize(19, 19);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new QLabel(html, banner);
        text->setObjectName(u"orderPreparationAlertText"_s);
        text->setWordWrap(true);
        text->setFont(qvtFontIn(stack, std::max<qreal>(12, 14 + fontAdjust)));
        text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
        row->addWidget(text, 1);
        column->addWidget(banner);
    }
    return stack;
}

bool canEditCartItem(const Order &order)
{
    // Editing is refused for status 3 or 7, for any payment status other than 0, for any payment
    // line, and for marketplace orders.
    if (order.status == 3 || order.status == 7)
        return false;
    if (order.payment_status != 0 || !order.payment_lines.isEmpty())
        return false;
    return !qvtIsMarketplaceType(order.type);
}

QList<OrderTotalsRow> qvtOrderTotalsRows(const Order &order, const QList<OrderLineItem> &cartItems)
{
    QList<OrderTotalsRow> rows;
    // The subtotal comes from the cart items passed in, not from the order's own items.
    rows.append({u"Sous-total"_s, qvtMoneyText(qvtLinesTotal(cartItems))});
    // Promotions of 0.0001 or less add no row.
    if (order.promotion > 0.0001)
        rows.append({u"Promotion"_s, u"-"_s + qvtMoneyText(qvtMoney(order.promotion))});
    if (panelIsDeliveryMode(order.mode))
        rows.append({u"Frais de livraison"_s, qvtMoneyText(qvtMoney(order.delivery_fee))});
    if (qvtIsMarketplaceType(order.type))
        rows.append({u"Frais de plateforme"_s, u"≈"_s + qvtMoneyText(qvtMoney(order.platform_fee))});
    QList<OrderVatLine> vat = order.vat_lines;
    // Without VAT lines, a single line of rate 0 carrying vat_total is used, and rate 0 shows as
    // plain "TVA".
    if (vat.isEmpty())
        vat.append(OrderVatLine{0, order.vat_total});
    for (const OrderVatLine &line : vat)
        rows.append({line.rate > 0 ? u"TVA "_s + panelRateText(line.rate) + u"%"_s : u"TVA"_s,
                     qvtMoneyText(qvtMoney(line.amount))});
    rows.append({u"Total TTC"_s, qvtMoneyText(qvtOrderTotal(order, cartItems))});
    return rows;
}

qint64 qvtCartRowIdentity(const OrderLineItem &line, int index)
{
    // A saved line uses its id. An unsaved one gets a negative value from its index, so it cannot
    // clash with an id: index 0 gives -1, index 4 gives -5.
    return line.id > 0 ? line.id : -qint64(index) - 1;
}

void qvtSetPaymentPrintButtonFactory(PaymentPrintButtonFactory factory)
{
    g_paymentPrintButtonFactory = factory;
}

PaymentPrintButtonFactory qvtPaymentPrintButtonFactory()
{
    return g_paymentPrintButtonFactory;
}

QWidget *buildOrderPanel(OrderLayoutLabPageState *state, QWidget *parent)
{
    return new OrderPanelCard(state, parent);
}
