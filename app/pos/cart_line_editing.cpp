// Changing the lines of the order open in the editor: the line editor and
// its save, the removal of a line, and custom items.

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_zones.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "client/order_rules.h"
#include "pos/custom_cart_item_dialog.h"
#include "pos/mobile_api_client_order_items.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_panel.h"
#include "pos/product_options.h"

#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used when the page state is gone, so that both branches of the editor's save callback return the
// same task type and the save reports that nothing was saved.
QCoro::Task<bool> lineEditingNotSaved()
{
    co_return false;
}

// The co_return after the throw makes this a coroutine. The client-closed failure therefore
// travels inside the returned task to whoever awaits the zones, rather than escaping from the call
// itself.
QCoro::Task<QList<PreparationZone>> lineEditingNoZones()
{
    throw qvtClientClosedFailure();
    co_return {};
}

// This has the same shape for the custom item save: the refusal reaches the code awaiting
// config.onSave as an API exception carrying this message.
QCoro::Task<> lineEditingGone()
{
    throw QVTApiException(u"Cette commande ne peut plus être modifiée."_s);
    co_return;
}

} // namespace

// Does nothing for an order that cannot be edited or for an index outside the cart. A custom line
// opens the custom item dialog instead of the catalog line editor.
QCoro::Task<> OrderLayoutLabPageState::openEditLineModal(int index)
{
    if (!canEditCartItem(order) || index < 0 || index >= cartItems.size())
        co_return;
    const qint64 orderId = order.id;
    const OrderLineItem line = cartItems[index];
    if (line.isCustom) {
        co_await openCustomItemModal(line);
        co_return;
    }
    QPointer<OrderLayoutLabPageState> self(this);
    // While the editor is open, this checks that the page still exists and still shows the same
    // order with the same line id at this index. A removed or reordered line makes it false.
    auto stillEditable = [self, orderId, index, lineId = line.id] {
        return self && self->order.id == orderId && index < self->cartItems.size()
               && self->cartItems[index].id == lineId && canEditCartItem(self->order);
    };
    // Saves go back through updateCartItem by index, which reads the line again from the current
    // cart.
    auto onSave = [self, index](qint64 quantity, QString note, std::optional<QList<qint64>> optionIds) {
        if (!self)
            return lineEditingNotSaved();
        return self->updateCartItem(index, std::move(note), std::move(optionIds), quantity);
    };
    co_await showCatalogOrderLineEditor(dialogContext(), stillEditable, order.catalog_products, line, onSave);
}

QCoro::Task<> OrderLayoutLabPageState::editCartItem(int index)
{
    co_await openEditLineModal(index);
}

QCoro::Task<bool> OrderLayoutLabPageState::updateCartItem(int index, QString note,
                                                          std::optional<QList<qint64>> optionIds, qint64 quantity)
{
    // Returns whether the change was merged. Lines without a server id (zero or less) cannot be
    // sent. A change already in flight makes this return false without a notice.
    if (index < 0 || index >= cartItems.size())
        co_return false;
    const OrderLineItem line = cartItems[index];
    const qint64 orderId = order.id;
    if (orderId <= 0 || line.id <= 0) {
        qvtShowNotice(this, u"Ligne non synchronisée: modification impossible."_s, QVTNoticeTone::danger);
        co_return false;
    }
    if (cartBusy || orderActionBusy)
        co_return false;
    QPointer<QVTMobileApiClient> client = m_config.client;
    if (!client) {
        qvtShowNotice(this, u"Modification impossible."_s, QVTNoticeTone::danger);
        co_return false;
    }
    // A loyalty reward line is always sent with quantity 1; for example, an editor quantity of 3
    // is sent as 1.
    const qint64 sentQuantity = line.isLoyaltyReward ? 1 : quantity;
    const qint64 lineId = line.id;
    // The request lambda captures copies, so it is built from the values read here even if the
    // cart changes before it runs.
    auto sent = sendCartChange(
        client, orderId,
        [note, orderId, lineId, sentQuantity, optionIds](QVTMobileApiClient &c) {
            return updateOrderItem(c, note, orderId, lineId, sentQuantity, optionIds);
        },
        u"Modification impossible."_s);
    co_return co_await std::move(sent);
}

QCoro::Task<> OrderLayoutLabPageState::removeCartItem(int index)
{
    if (index < 0 || index >= cartItems.size())
        co_return;
    const OrderLineItem line = cartItems[index];
    const qint64 orderId = order.id;
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(this,
                      u"Impossible de supprimer un produit d'une commande "_s + qvtMarketplaceName(order.type) + u"."_s,
                      QVTNoticeTone::danger);
        co_return;
    }
    if (orderId <= 0 || line.id <= 0) {
        qvtShowNotice(this, u"Suppression locale désactivée. Ouvre une commande réelle."_s, QVTNoticeTone::warning);
        co_return;
    }
    if (cartBusy)
        co_return;
    QPointer<QVTMobileApiClient> client = m_config.client;
    if (!client) {
        qvtShowNotice(this, u"Suppression impossible."_s, QVTNoticeTone::danger);
        co_return;
    }
    const qint64 lineId = line.id;
    auto printNotice = qvtPreparationPrintNoticeHandler(this);
    auto sent = sendCartChange(
        client, orderId,
        [printNotice, orderId, lineId](QVTMobileApiClient &c) { return deleteOrderItem(c, printNotice, orderId, lineId); },
        u"Suppression impossible."_s);
    co_await std::move(sent);
}

// Both the update path and the removal path use this. It marks the cart busy and notifies before
// awaiting, and it turns any failure into a message instead of letting it escape. It returns true
// only when a reply for the order still being shown was merged.
QCoro::Task<bool> OrderLayoutLabPageState::sendCartChange(QPointer<QVTMobileApiClient> client, qint64 orderId,
                                                          CartChange send, QString failure)
{
    cartBusy = true;
    Q_EMIT changed();
    QPointer<OrderLayoutLabPageState> self(this);
    std::optional<Order> reply;
    QString error;
    try {
        // A closed client is thrown inside the try, so it ends like any other failure, with the
        // caller's failure text.
        if (!client)
            throw QVTApiException(failure);
        auto sent = send(*client);
        reply = co_await std::move(sent);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = failure;
    }
    // The page state may be destroyed during the await; in that case no member is touched.
    if (!self)
        co_return false;
    cartBusy = false;
    // A reply for an order the editor no longer shows is not mixed into it.
    if (reply && order.id == orderId) {
        const Order merged = qvtMergeOrderAfterItemMutation(order, *reply);
        takeOrder(merged); // one change, with the busy flag cleared
        if (m_config.onOrderUpdated)
            m_config.onOrderUpdated(merged);
        qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
        co_return true;
    }
    // A reply for another order is dropped without a notice; only a failure shows one.
    if (!reply)
        qvtShowNotice(this, error, QVTNoticeTone::danger);
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<> OrderLayoutLabPageState::openCustomItemModal(std::optional<OrderLineItem> line)
{
    // Custom items need an order that exists on the server and can be edited.
    if (order.id <= 0 || !canEditCartItem(order))
        co_return;
    const qint64 orderId = order.id;
    QPointer<OrderLayoutLabPageState> self(this);
    QPointer<QVTMobileApiClient> client = m_config.client;
    CustomCartItemDialogConfig config;
    config.item = line;
    // The loader holds only a guarded client pointer, so a client closed before the zones are
    // requested yields a failing task instead of a dangling reference.
    config.loadZones = [client] {
        if (!client)
            return lineEditingNoZones();
        return preparationZones(*client);
    };
    // The save captures the order id and the original line, so saveCustomItem can refuse it if the
    // page has moved to another order in the meantime.
    config.onSave = [self, orderId, line](QString name, QString price, QString vat, qint64 quantity, QString note,
                                          QList<qint64> zoneIds) {
        if (!self)
            return lineEditingGone();
        return self->saveCustomItem(orderId, line, std::move(name), std::move(price), std::move(vat), quantity,
                                    std::move(note), std::move(zoneIds));
    };
    auto pending = qvtShowCustomCartItemDialog(dialogContext(), std::move(config));
    co_await std::move(pending);
}

QCoro::Task<> OrderLayoutLabPageState::addCustomItem()
{
    co_await openCustomItemModal(std::nullopt);
}

QCoro::Task<> OrderLayoutLabPageState::saveCustomItem(qint64 orderId, std::optional<OrderLineItem> line, QString name,
                                                      QString price, QString vat, qint64 quantity, QString note,
                                                      QList<qint64> zoneIds)
{
    // Unlike sendCartChange, this reports failures by throwing, so the code awaiting the save
    // receives the message. These guard checks throw before the busy flag is set.
    if (order.id != orderId || !canEditCartItem(order))
        throw QVTApiException(u"Cette commande ne peut plus être modifiée."_s);
    if (cartBusy || orderActionBusy)
        throw QVTApiException(u"Une modification est déjà en cours."_s);
    QPointer<QVTMobileApiClient> client = m_config.client;
    if (!client)
        throw qvtClientClosedFailure();
    cartBusy = true;
    Q_EMIT changed();
    QPointer<OrderLayoutLabPageState> self(this);
    std::optional<Order> reply;
    std::exception_ptr failure;
    try {
        // An existing custom line is updated with only its note and quantity. The name, price, VAT
        // and zones are sent only when a new item is added.
        if (line) {
            reply = co_await updateOrderItem(*client, note, orderId, line->id, quantity);
        } else {
            auto sentAgain = addCustomOrderItem(*client, name, qvtPreparationPrintNoticeHandler(this), orderId,
                                                zoneIds, price, quantity, vat);
            reply = co_await std::move(sentAgain);
        }
    } catch (...) {
        // The exception is held so that the busy flag can be cleared and a change emitted before
        // it is rethrown.
        failure = std::current_exception();
    }
    // When the page state is gone, the members are skipped but any failure still propagates.
    if (self) {
        cartBusy = false;
        if (reply && order.id == orderId) {
            // The shown mode stays as it is on this path.
            order = qvtMergeOrderAfterItemMutation(order, *reply);
            cartItems = order.items;
            Q_EMIT changed();
            if (m_config.onOrderUpdated)
                m_config.onOrderUpdated(order);
            qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
        } else {
            Q_EMIT changed();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}
