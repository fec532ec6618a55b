// The order-level actions of the editor: its mode, the send to preparation, a
// new order, the deletion; and the mode cards of the quick-action bar.

#include "pos/order_cash_register.h"
#include "printing/order_status.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "client/order_rules.h"
#include "frame/icons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/mobile_api_client_pos.h"
#include "pos/order_layout_lab_page_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

// Shown in two cases: when the page's config forbids deletion, and when the delete call fails with
// status 403.
void showCartPermissionNotice(QObject *context)
{
    qvtShowNotice(context, u"Vous n'avez pas le droit de supprimer une commande"_s, QVTNoticeTone::danger);
}

// Maps an order mode to the key of its mode card. "sp" and "ae" keep their own card, the five
// delivery variants share "del", and any other mode gives an empty key, so no card matches it.
// Example: "dbu" normalizes and then returns "del".
QString qvtModeCardKey(const QString &mode)
{
    const QString key = qvtNormalizeModeKey(mode);
    if (key == u"sp" || key == u"ae")
        return key;
    if (key == u"del" || key == u"dbr" || key == u"dbu" || key == u"dbd" || key == u"dbp")
        return u"del"_s;
    return {};
}

// Marketplace orders are refused with a notice. An order not yet saved (id 0 or less) only changes
// the local mode and emits changed. A saved order is skipped when the mode is unchanged or an
// order or cart action is running. No busy flag is set during the call itself.
QCoro::Task<> OrderLayoutLabPageState::updateOrderMode(QString mode)
{
    // self becomes null if the state is destroyed while the coroutine is suspended, so members are
    // touched after a co_await only once self has been checked.
    QPointer<OrderLayoutLabPageState> self(this);
    QObject *context = qvtEditorNoticeContext(this);
    const QString requested = qvtNormalizeModeKey(mode);
    const QString current = qvtNormalizeModeKey(orderMode);
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(context, u"Impossible de changer le mode d'une commande "_s + qvtMarketplaceName(order.type)
                                   + u"."_s);
        co_return;
    }
    if (order.id <= 0) {
        orderMode = requested;
        Q_EMIT changed();
        co_return;
    }
    if (requested == current || orderActionBusy || cartBusy)
        co_return;
    QString failure;
    try {
        QPointer<QVTMobileApiClient> client = config().client;
        if (!client)
            throw qvtClientClosedFailure();
        const Order reply = co_await ::updateOrderMode(*client, requested, order.id);
        if (!self)
            co_return;
        // The reply is merged into the current order rather than replacing it, and the cart items
        // are taken from the merged result.
        const Order merged = qvtMergeOrderForRealtimeSync(order, reply);
        order = merged;
        const QString mergedMode = qvtNormalizeModeKey(merged.mode);
        // If the merged order's mode normalizes to empty, the requested mode is kept, so the cards
        // still show what was chosen.
        orderMode = mergedMode.isEmpty() ? requested : mergedMode;
        cartItems = merged.items;
        Q_EMIT changed();
        if (config().onOrderUpdated)
            config().onOrderUpdated(merged);
        // Loyalty is reloaded as a separate editor task, not awaited, once the new mode is in
        // place.
        qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Mise à jour du mode impossible."_s;
    }
    // An API error with an empty message leaves failure empty, so no notice is shown for it.
    if (self && !failure.isEmpty())
        qvtShowNotice(context, failure);
}

// Sends a new status (the panel's "Préparer" button sends 2). orderActionBusy blocks re-entry for
// the whole call and is cleared on every path that ends with the state still alive.
QCoro::Task<> OrderLayoutLabPageState::updateOrderStatus(qint64 status)
{
    QPointer<OrderLayoutLabPageState> self(this);
    QObject *context = qvtEditorNoticeContext(this);
    if (order.id < 1) {
        qvtShowNotice(context, u"Commande invalide: statut impossible."_s);
        co_return;
    }
    if (orderActionBusy)
        co_return;
    orderActionBusy = true;
    Q_EMIT changed();
    // previous is a copy of the order taken before the call. Its id is what gets sent, and it is
    // later passed with the reply to qvtEnsureFixedPreparationDuration.
    const Order previous = order;
    QString failure;
    try {
        QPointer<QVTMobileApiClient> client = config().client;
        if (!client)
            throw qvtClientClosedFailure();
        const auto notice = qvtPreparationPrintNoticeHandler(context);
        QCoro::Task<Order> sent = ::updateOrderStatus(*client, previous.id, status, notice);
        const Order reply = co_await std::move(sent);
        if (self) {
            const Order next = qvtEnsureFixedPreparationDuration(reply, previous);
            takeOrder(next);
            if (config().onOrderUpdated)
                config().onOrderUpdated(next);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Mise à jour du statut impossible."_s;
    }
    if (!self)
        co_return;
    // A success shows nothing here. Only a non-empty failure gives a notice, and after it the flag
    // is released and observers redraw.
    if (!failure.isEmpty())
        qvtShowNotice(context, failure);
    orderActionBusy = false;
    Q_EMIT changed();
}

// Creates a backend order and makes it the active one. Before taking it, the payment selection,
// loyalty entry, rayon filter and search text are cleared, so nothing of the previous order's
// editing state carries over.
QCoro::Task<> OrderLayoutLabPageState::createNewOrderFromCart()
{
    QPointer<OrderLayoutLabPageState> self(this);
    QObject *context = qvtEditorNoticeContext(this);
    if (newOrderBusy || orderActionBusy || cartBusy)
        co_return;
    newOrderBusy = true;
    Q_EMIT changed();
    QString failure;
    bool refresh = false;
    try {
        QPointer<QVTMobileApiClient> client = config().client;
        if (!client)
            throw qvtClientClosedFailure();
        const QString serviceStart = u"04:00:00"_s;
        const Order created = co_await createNewOrder(*client, serviceStart);
        if (self) {
            // The created order is passed as both the reply and the previous order, since no
            // earlier state of it exists.
            const Order next = qvtEnsureFixedPreparationDuration(created, created);
            selectedPaymentLineIds.clear();
            loyaltyPhone.clear();
            loyaltySuggestions.clear();
            loyaltyBusy = false;
            selectedRayonId.reset();
            setSearchText(QString());
            takeOrder(next);
            if (config().onOrderUpdated)
                config().onOrderUpdated(next);
            if (config().showOrderInCart)
                config().showOrderInCart(next);
            qvtShowNotice(context, u"Commande "_s + qvtOrderDisplayReference(next) + u" créée."_s,
                          QVTNoticeTone::success);
            // refresh is set only on success, so a failed creation skips the follow-up refresh.
            refresh = true;
        }
    } catch (const QVTApiException &e) {
        // Unlike the mode and status updates, an API error with an empty message falls back to the
        // generic text here.
        failure = e.message.isEmpty() ? u"Création de commande impossible."_s : e.message;
    } catch (...) {
        failure = u"Création de commande impossible."_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        qvtShowNotice(context, failure, QVTNoticeTone::danger);
    // newOrderBusy stays set until this refresh ends, so the panel's "+" button keeps ignoring
    // taps meanwhile. A failing refresh is swallowed.
    if (refresh) {
        try {
            co_await refreshLabOrderFromApi();
        } catch (...) {
            // The refresh is silent.
        }
        if (!self)
            co_return;
    }
    newOrderBusy = false;
    Q_EMIT changed();
}

// The checks run in this order: permission, a saved order with no action running, an unpaid order
// (payment_status 0), a non-marketplace type. Only after all of them is orderActionBusy set and
// the delete sent.
QCoro::Task<> OrderLayoutLabPageState::deleteActiveOrder()
{
    QPointer<OrderLayoutLabPageState> self(this);
    QObject *context = qvtEditorNoticeContext(this);
    if (!config().canDelete) {
        showCartPermissionNotice(context);
        co_return;
    }
    if (order.id <= 0 || orderActionBusy || cartBusy)
        co_return;
    if (order.payment_status != 0) {
        qvtShowNotice(context, u"Suppression impossible: commande payée."_s);
        co_return;
    }
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(context, u"Impossible de supprimer une commande "_s + qvtMarketplaceName(order.type) + u"."_s);
        co_return;
    }
    orderActionBusy = true;
    Q_EMIT changed();
    const qint64 id = order.id;
    QString failure;
    bool forbidden = false;
    try {
        QPointer<QVTMobileApiClient> client = config().client;
        if (!client)
            throw qvtClientClosedFailure();
        const QJsonObject reply = co_await deleteOrder(*client, id);
        if (!self)
            co_return;
        // The backend's trimmed message is shown when it has one, else a default text.
        QString message = qvtString(reply.value("message"_L1)).trimmed();
        if (message.isEmpty())
            message = u"Commande supprimée."_s;
        // The shell may drop this page at once: nothing of it is touched after.
        const std::function<void(qint64)> onDeleted = config().onOrderDeleted;
        orderActionBusy = false;
        Q_EMIT changed();
        qvtShowNotice(context, message);
        if (onDeleted)
            onDeleted(id);
        // Returning here keeps the success path apart from the failure handling below.
        co_return;
    } catch (const QVTApiException &e) {
        // A 403 shows the permission notice instead of the backend's message.
        forbidden = e.statusCode == 403;
        failure = e.message;
    } catch (...) {
        failure = u"Suppression de la commande impossible."_s;
    }
    if (!self)
        co_return;
    if (forbidden)
        showCartPermissionNotice(context);
    else
        qvtShowNotice(context, failure);
    orderActionBusy = false;
    Q_EMIT changed();
}

// ---- mode cards ---------------------------------------------------------------------

class ModeCardBox : public TapWidget
{
public:
    // The painted body of a mode card. It keeps its own copy of the props, so OrderModeCard
    // forwards selection changes through setSelected. Its height is fixed at 42 pixels.
    ModeCardBox(OrderModeCard::Props props, QWidget *parent)
        : TapWidget(parent)
        , m_props(std::move(props))
    {
        setFixedHeight(42);
        setTapAction(m_props.onTap);
        setAccessibleName(m_props.label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        // Inset by half the 1.5-pixel selected pen, so the outline is not clipped at the widget's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (m_props.selected) {
            p.setPen(QPen(palette.text, 1.5));
            // When the theme defines surfaceHighest, selected cards use it; otherwise they fall
            // back to surface.
            p.setBrush(palette.surfaceHighest.isValid() ? palette.surfaceHighest : palette.surface);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.surface);
        }
        p.drawRoundedRect(box, 12, 12);
        const QFont font = qvtFontIn(this, 15, 600);
        const QFontMetrics fm(font);
        // Room for the label is the width minus the 18-pixel icon, the 6-pixel gap and 16 pixels
        // of margin, never negative. Example: a 120-pixel card leaves 80 pixels.
        const int room = std::max(0, width() - 18 - 6 - 16);
        const QString text = fm.elidedText(m_props.label, Qt::ElideRight, room);
        const int w = 18 + 6 + fm.horizontalAdvance(text);
        // Icon and text are centred as one group: w is their combined width, and left is where the
        // icon starts.
        const qreal left = (width() - w) / 2.0;
        qvtPaintIcon(p, QRectF(left, (height() - 18) / 2.0, 18, 18), m_props.icon, palette.text);
        p.setFont(font);
        p.setPen(palette.text);
        // The text starts 24 pixels after left, which is the 18-pixel icon plus the 6-pixel gap.
        p.drawText(QRectF(left + 24, 0, width() - left - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Painted last, so the ripple lies over the box, the icon and the label.
        paintRipple(p, box);
    }

public:
    void setSelected(bool selected)
    {
        m_props.selected = selected;
        update();
    }

private:
    OrderModeCard::Props m_props;
};

OrderModeCard::OrderModeCard(Props props, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
{
    setObjectName(u"orderModeCard"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_box = new ModeCardBox(m_props, this);
    row->addWidget(m_box);
    // With a width of 0 or less, the width is left to the layout.
    if (m_props.width > 0)
        setFixedWidth(int(m_props.width));
}

void OrderModeCard::setSelected(bool selected)
{
    // An unchanged value returns early, so the box is not repainted.
    if (m_props.selected == selected)
        return;
    m_props.selected = selected;
    m_box->setSelected(selected);
}
