#include "order_panel.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/money.h"
#include "client/order_display.h"
#include "client/order_rules.h"
#include "client/palette.h"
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
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

PaymentPrintButtonFactory g_paymentPrintButtonFactory = nullptr;

QString panelRateText(double rate)
{
    QString text = QString::number(rate, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

bool panelIsDeliveryMode(const QString &mode)
{
    const QString key = qvtNormalizeModeKey(mode);
    return key == u"del" || key == u"dbr" || key == u"dbd" || key == u"dbp" || key == u"dbu";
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
        m_date = new QLabel(this);
        m_headerRow = new QHBoxLayout;
        m_headerRow->addWidget(m_date, 1);
        m_column->addLayout(m_headerRow);
        m_alertsHost = new QVBoxLayout;
        m_alertsHost->setSpacing(6);
        m_column->addLayout(m_alertsHost);
        m_scroll = new QScrollArea(this);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_column->addWidget(m_scroll, 1);
        m_actions = new QGridLayout;
        m_actions->setSpacing(10);
        m_pay = actionButton(u"Payer"_s, KitColor::green);
        m_prepare = actionButton(u"Préparer"_s, KitColor::amber);
        m_delete = actionButton(QString(), KitColor::red);
        m_delete->setIcon(QIcon(qvtIconPixmap(u"trash-2"_s, KitColor::red, 18)));
        m_delete->setAccessibleName(u"Supprimer la commande"_s);
        m_new = actionButton(QString(), qvtTheme().textMuted);
        m_new->setIcon(QIcon(qvtIconPixmap(u"plus"_s, qvtTheme().textMuted, 18)));
        m_new->setAccessibleName(u"Nouvelle commande"_s);
        m_column->addLayout(m_actions);
        QPointer<OrderLayoutLabPageState> guard(state);
        connect(m_pay, &QPushButton::clicked, this, [guard] {
            if (guard)
                qvtLaunchEditorTask(guard->openPaymentModal(), "paiement");
        });
        connect(m_prepare, &QPushButton::clicked, this, [guard] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy)
                qvtLaunchEditorTask(guard->updateOrderStatus(2), "statut de la commande");
        });
        connect(m_delete, &QPushButton::clicked, this, [guard] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy)
                qvtLaunchEditorTask(guard->deleteActiveOrder(), "suppression de la commande");
        });
        connect(m_new, &QPushButton::clicked, this, [guard] {
            if (guard && !guard->orderActionBusy && !guard->cartBusy && !guard->newOrderBusy)
                qvtLaunchEditorTask(guard->createNewOrderFromCart(), "nouvelle commande");
        });
        connect(state, &OrderLayoutLabPageState::changed, this, [this] { render(); });
        render();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        placeActions();
    }

private:
    QPushButton *actionButton(const QString &text, const QColor &color)
    {
        auto *b = new QPushButton(text, this);
        b->setMinimumHeight(44);
        b->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                         " font-weight: 700; }"_s.arg(qvtBadgeBackground(color).name(QColor::HexArgb),
                                                      color.name(QColor::HexArgb)));
        return b;
    }

    void placeActions()
    {
        const bool narrow = width() < 360;
        if (m_narrow && *m_narrow == narrow)
            return;
        m_narrow = narrow;
        for (QPushButton *b : {m_pay, m_prepare, m_delete, m_new})
            m_actions->removeWidget(b);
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
            QPushButton *all[] = {m_pay, m_prepare, m_delete, m_new};
            for (int c = 0; c < 4; ++c) {
                m_actions->addWidget(all[c], 0, c);
                m_actions->setColumnStretch(c, stretch[c]);
            }
        }
    }

    void render()
    {
        if (!m_state)
            return;
        const Order &order = m_state->order;
        const ThemePalette &palette = qvtThemeAt(this);
        const QString muted = palette.textMuted.name(QColor::HexArgb);
        m_date->setText(qvtDisplayOrderDateFull(order.created_at));
        if (m_headerButtons) {
            // Later: a header button may be inside its own press handler.
            m_headerButtons->hide();
            m_headerButtons->deleteLater();
        }
        m_headerButtons = qvtBuildOrderHeaderButtons(m_state, this);
        m_headerRow->addWidget(m_headerButtons);
        m_prepare->setText(order.status == 2 ? u"En préparation"_s : u"Préparer"_s);
        delete m_alerts;
        m_alerts = qvtBuildOrderCartAlerts(order, qvtIsPhone(this) ? -4 : 0, this);
        m_alerts->setObjectName(u"orderCartAlerts"_s);
        m_alertsHost->addWidget(m_alerts);

        auto *receipt = new QWidget;
        auto *rows = new QVBoxLayout(receipt);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        const QList<OrderLineItem> &items = m_state->cartItems;
        if (items.isEmpty() && order.order_discounts.isEmpty()) {
            auto *empty = new QLabel(u"Aucun article dans le panier"_s, receipt);
            empty->setObjectName(u"cartEmpty"_s);
            empty->setAlignment(Qt::AlignCenter);
            empty->setStyleSheet(u"color: %1;"_s.arg(qvtAlpha(palette.textMuted, 0.7).name(QColor::HexArgb)));
            rows->addWidget(empty);
        }
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            const OrderLineItem &line = items[i];
            QString text = u"<b>%1 x %2</b>"_s.arg(line.quantity).arg(line.name.toHtmlEscaped());
            for (const OrderLineOption &option : line.options) {
                text += u"<br><span style='color:%1'>%2 : %3"_s.arg(muted, option.base.toHtmlEscaped(),
                                                                     option.value.toHtmlEscaped());
                if (qvtCents(option.price) > 0)
                    text += u" (+%1€)"_s.arg(QString::number(double(qvtCents(option.price)) / 100, 'f', 2));
                text += u"</span>"_s;
            }
            if (!line.note.trimmed().isEmpty())
                text += u"<br><u>Note : %1</u>"_s.arg(line.note.toHtmlEscaped());
            QPointer<OrderLayoutLabPageState> guard(m_state);
            OrderCartRow::Actions actions;
            if (m_state->canSelectPaymentItem(line))
                actions.onSelect = [guard, line] {
                    if (guard)
                        guard->togglePaymentLine(line);
                };
            if (canEditCartItem(order))
                actions.onEdit = [guard, i] {
                    if (guard)
                        qvtLaunchEditorTask(guard->editCartItem(i), "modification de la ligne");
                };
            actions.onRemove = [guard, i] {
                if (guard)
                    qvtLaunchEditorTask(guard->removeCartItem(i), "suppression de la ligne");
            };
            const bool paid = m_state->isPaidCartItem(line);
            const bool selected = m_state->canSelectPaymentItem(line) && m_state->selectedPaymentLineIds.contains(line.id);
            if (paid)
                text = u"<s>"_s + text + u"</s>"_s;
            auto *row = new OrderCartRow(text, qvtMoneyText(qvtCartSubtotalCents({line})), selected, paid,
                                         std::move(actions), receipt);
            row->setObjectName(u"cartRow_%1"_s.arg(qvtCartRowIdentity(line, i)));
            rows->addWidget(row);
        }
        for (const OrderDiscountLine &discount : order.order_discounts) {
            const QString label = discount.label.trimmed().isEmpty() ? u"Remise commande"_s : discount.label.trimmed();
            auto *row = new QLabel(u"%1 <span style='color:#FF6961'><b>-%2</b></span>"_s.arg(
                                       label.toHtmlEscaped(), qvtMoneyText(qvtCents(discount.amount))),
                                   receipt);
            row->setObjectName(u"lab-cart-discount-%1"_s.arg(discount.id));
            rows->addWidget(row);
        }
        auto *totals = new QGridLayout;
        totals->setHorizontalSpacing(10);
        const QList<OrderTotalsRow> totalRows = qvtOrderTotalsRows(order, items);
        for (int r = 0; r < totalRows.size(); ++r) {
            auto *l = new QLabel(totalRows[r].label, receipt);
            l->setStyleSheet(u"color: %1;"_s.arg(muted));
            auto *v = new QLabel(totalRows[r].value, receipt);
            v->setAlignment(Qt::AlignRight);
            totals->addWidget(l, r, 0);
            totals->addWidget(v, r, 1);
        }
        rows->addLayout(totals);
        for (const OrderPaymentLine &payment : order.payment_lines) {
            auto *h = new QHBoxLayout;
            if (!payment.isRefund && payment.id > 0 && g_paymentPrintButtonFactory) {
                QPointer<OrderLayoutLabPageState> guard(m_state);
                const qint64 paymentId = payment.id;
                h->addWidget(g_paymentPrintButtonFactory(payment.id, [guard, paymentId] {
                    if (guard && !guard->printBusy)
                        qvtLaunchEditorTask(guard->printActiveOrderFor(paymentId), "impression du paiement");
                }, receipt));
            }
            auto *l = new QLabel(payment.label, receipt);
            auto *v = new QLabel((payment.isRefund ? u"-"_s : QString()) + qvtMoneyText(qvtCents(payment.amount)),
                                 receipt);
            h->addWidget(l, 1);
            h->addWidget(v);
            rows->addLayout(h);
        }
        rows->addWidget(new OrderRemainingPayment(order, items, qvtIsPhone(this) ? 14 : 16, receipt));
        rows->addStretch(1);
        // A row may be inside its own tap handler: the old receipt goes later.
        if (QWidget *old = m_scroll->takeWidget())
            old->deleteLater();
        m_scroll->setWidget(receipt);
    }

    QPointer<OrderLayoutLabPageState> m_state;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_date = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QPointer<QWidget> m_headerButtons;
    QVBoxLayout *m_alertsHost = nullptr;
    QPointer<QWidget> m_alerts;
    QScrollArea *m_scroll = nullptr;
    QGridLayout *m_actions = nullptr;
    QPushButton *m_pay = nullptr;
    QPushButton *m_prepare = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_new = nullptr;
    std::optional<bool> m_narrow;
};

} // namespace

OrderCartRow::OrderCartRow(const QString &html, const QString &total, bool selected, bool paid, Actions actions,
                           QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_selected(selected)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 6, 6, 6);
    auto *label = new QLabel(html, this);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(label, 1);
    auto *amount = new QLabel(paid ? u"<s>%1</s>"_s.arg(total) : total, this);
    amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    amount->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(amount);
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        if (m_actions.onSelect)
            m_actions.onSelect();
    });
    if (paid) {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
    }
}

void OrderCartRow::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    m_swipe = 0;
}

void OrderCartRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !m_actions.onRemove)
        return;
    // Only from the end towards the start.
    m_swipe = std::max<qreal>(0, m_pressAt->x() - event->position().x());
    update();
}

void OrderCartRow::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (!m_pressAt)
        return; // the release of a double tap
    const bool swiped = m_swipe > width() * 0.4;
    const bool moved = m_swipe > 8;
    m_pressAt.reset();
    m_swipe = 0;
    update();
    // The row stays: the line goes when the backend's reply replaces the cart.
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

void OrderCartRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_tapTimer.stop();
    m_pressAt.reset();
    if (m_actions.onEdit)
        m_actions.onEdit();
}

void OrderCartRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemePalette &palette = qvtThemeAt(this);
    if (m_selected)
        p.fillRect(rect(), qvtAlpha(palette.text, 0.1));
    if (m_swipe > 0) {
        const QRect tint(int(width() - m_swipe), 0, int(m_swipe), height());
        p.fillRect(tint, qvtBadgeBackground(KitColor::red));
        p.drawPixmap(QPointF(width() - 26, height() / 2.0 - 9), qvtIconPixmap(u"trash-2"_s, KitColor::red, 18,
                                                                              devicePixelRatioF()));
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

QWidget *qvtBuildOrderNoteBanner(const QString &text, qreal iconAdjust, qreal textAdjust, QWidget *parent)
{
    Q_UNUSED(iconAdjust);
    ModalAlertBanner::Props props;
    props.text = text.trimmed();
    props.warning = true;
    props.fontSize = std::max<qreal>(12, 14 + textAdjust);
    props.icon = u"file-text"_s;
    return new ModalAlertBanner(props, parent);
}

QList<PreparationAlertSpan> qvtPreparationAlertSpans(const QString &message)
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression trailing(u"(\\d+:\\d{2}(?::\\d{2})?)$"_s);
    const QRegularExpressionMatch m = trailing.match(text);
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
    if (order.payment_status == 2)
        column->addWidget(qvtBuildOrderNoteBanner(u"Commande partiellement payée"_s, 0, fontAdjust, stack));
    const QString preparation = qvtResolvePreparationAlertMessage(order);
    if (!preparation.isEmpty()) {
        QColor color;
        QColor background;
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
        auto *banner = new QLabel(html, stack);
        banner->setObjectName(u"orderPreparationAlert"_s);
        banner->setWordWrap(true);
        banner->setContentsMargins(10, 8, 10, 8);
        banner->setStyleSheet(u"background: %1; color: %2; border-radius: 10px;"_s.arg(
            background.name(QColor::HexArgb), color.name(QColor::HexArgb)));
        column->addWidget(banner);
    }
    return stack;
}

bool canEditCartItem(const Order &order)
{
    if (order.status == 3 || order.status == 7)
        return false;
    if (order.payment_status != 0 || !order.payment_lines.isEmpty())
        return false;
    return !qvtIsMarketplaceType(order.type);
}

QList<OrderTotalsRow> qvtOrderTotalsRows(const Order &order, const QList<OrderLineItem> &cartItems)
{
    const qint64 subtotal = qvtCartSubtotalCents(cartItems);
    QList<OrderTotalsRow> rows;
    rows.append({u"Sous-total"_s, qvtMoneyText(subtotal)});
    if (order.promotion > 0.0001)
        rows.append({u"Promotion"_s, u"-"_s + qvtMoneyText(qvtCents(order.promotion))});
    if (panelIsDeliveryMode(order.mode))
        rows.append({u"Frais de livraison"_s, qvtMoneyText(qvtCents(order.delivery_fee))});
    if (qvtIsMarketplaceType(order.type))
        rows.append({u"Frais de plateforme"_s, u"≈"_s + qvtMoneyText(qvtCents(order.platform_fee))});
    QList<OrderVatLine> vat = order.vat_lines;
    if (vat.isEmpty())
        vat.append(OrderVatLine{0, order.vat_total});
    for (const OrderVatLine &line : vat)
        rows.append({line.rate > 0 ? u"TVA "_s + panelRateText(line.rate) + u"%"_s : u"TVA"_s,
                     qvtMoneyText(qvtCents(line.amount))});
    const qint64 total = subtotal - qvtCents(order.promotion) + qvtCents(order.delivery_fee)
                         + qvtCents(order.platform_fee);
    rows.append({u"Total TTC"_s, qvtMoneyText(total)});
    return rows;
}

qint64 qvtCartRowIdentity(const OrderLineItem &line, int index)
{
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
