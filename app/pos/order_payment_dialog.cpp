// The payment of the order open in the editor: figures, selectable lines, the
// quote of selected lines, the dialog with its cash fields, the recording,
// and the "Reste à payer" row of the cart.

#include "pos/order_cash_register.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "frame/badges.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_money_keypad.h"
#include "pos/cash_operations.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_dialog_kit.h"
#include "pos/order_layout_lab_page_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<qint64> paymentSelectableIds(OrderLayoutLabPageState *state)
{
    QList<qint64> ids;
    for (const OrderLineItem &line : std::as_const(state->cartItems)) {
        if (state->selectedPaymentLineIds.contains(line.id) && canSelectPaymentItem(state->order, line)
            && !ids.contains(line.id))
            ids.append(line.id);
    }
    return ids;
}

} // namespace

// Notices go to the page that owns the state when it has one, and otherwise to the state itself. A
// null state gives null.
QObject *qvtEditorNoticeContext(OrderLayoutLabPageState *state)
{
    if (!state)
        return nullptr;
    if (QObject *page = state->parent())
        return page;
    return state;
}

// Gives the state's parent only when it is a QWidget. Otherwise it gives null, and the payment and
// refund dialogs then open nothing.
QWidget *qvtEditorDialogContext(OrderLayoutLabPageState *state)
{
    return state ? qobject_cast<QWidget *>(state->parent()) : nullptr;
}

// ---- figures ------------------------------------------------------------------

QVTMoney qvtNetPaid(const Order &order)
{
    // Adds payments and subtracts refunds, so the result can be negative. For example, 30 paid and
    // 10 refunded gives 20.
    QVTMoney net;
    for (const OrderPaymentLine &line : order.payment_lines)
        net += line.isRefund ? -qvtMoney(line.amount) : qvtMoney(line.amount);
    return net;
}

// All three tests must hold: no article, a negative unit price, and a name starting with "Remise
// ".
bool qvtIsDiscountCartLine(const OrderLineItem &line)
{
    return line.articleId == 0 && qvtMoney(line.unitPrice).isNegative() && line.name.startsWith(u"Remise "_s);
}

// Net paid is floored at zero before it is subtracted, so refunds never raise the amount due above
// the total. For example, a total of 50 with 20 paid and 30 refunded gives a net of -10, floored
// to 0, so 50 is due. A total of 50 with 60 paid gives 0.
QVTMoney qvtPaymentDue(const Order &order, const QList<OrderLineItem> &items)
{
    return qvtAtLeastZero(qvtOrderTotal(order, items) - qvtAtLeastZero(qvtNetPaid(order)));
}

// Discount lines are left out here, and the order's promotion is subtracted instead, before the
// delivery fee is added. For example, lines of 40 plus a discount line of -5, a promotion of 5, a
// fee of 3 and 10 paid give 40 - 5 + 3 = 38, then 28.
QVTMoney qvtRemainingPayment(const Order &order, const QList<OrderLineItem> &items)
{
    QList<OrderLineItem> kept;
    for (const OrderLineItem &line : items) {
        if (!qvtIsDiscountCartLine(line))
            kept.append(line);
    }
    const QVTMoney due
        = qvtAtLeastZero(qvtLinesTotal(kept) - qvtMoney(order.promotion) + qvtMoney(order.delivery_fee));
    return qvtAtLeastZero(due - qvtAtLeastZero(qvtNetPaid(order)));
}

// Text that cannot be read as money counts as zero.
QVTMoney qvtTypedAmount(const QString &text)
{
    return qvtTypedMoney(text).value_or(QVTMoney());
}

// Only the net amount and the status are compared. A payment and a refund of equal amounts with
// the same status count as no change.
bool qvtOrderPaymentsChanged(const Order &before, const Order &now)
{
    return qvtNetPaid(before) != qvtNetPaid(now) || before.payment_status != now.payment_status;
}

// A fresh key for each prepared draft, which sends of the same draft reuse.
QString qvtNewPaymentRequestKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// True when there is no saved order or no operation tracker, because there is nothing to guard. A
// busy order gives a notice and false. A pending check is awaited: an empty result or a Recorded
// finding gives false, and the editor must still show the order for the answer to be true.
QCoro::Task<bool> qvtCashOperationMayStart(OrderLayoutLabPageState *state)
{
    if (!state || state->order.id <= 0)
        co_return true;
    const CashContext context = CashContext::of(state);
    CashOperations *operations = context.operations;
    if (!operations)
        co_return true;
    const qint64 orderId = state->order.id;
    if (operations->busy(orderId)) {
        qvtShowNotice(context.noticeContext(), qvtCashOperationBusyNotice(operations->busyKind(orderId)));
        co_return false;
    }
    if (!operations->checkPending(orderId))
        co_return true;
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    auto checking = qvtCheckCashOutcome(context, state->order);
    const std::optional<CashChecked> checked = co_await std::move(checking);
    // Said in any case. Recorded: what the cashier meant to send again is
    // there, and nothing opens; changed: the dialog opens on the copy read.
    co_return checked && checked->finding != CashFinding::Recorded && context.shows(orderId);
}

// ---- payment lines ----------------------------------------------------------------

bool isPaidCartItem(const Order &order, const OrderLineItem &line)
{
    // A line counts as paid when the whole order has status 1 or when its id is listed in
    // paid_product_ids.
    return order.payment_status == 1 || (order.paid_product_ids && order.paid_product_ids->contains(line.id));
}

bool canSelectPaymentItem(const Order &order, const OrderLineItem &line)
{
    // Each condition must hold: a saved order that is not fully paid, with a status other than 3
    // or 7 and not a marketplace type, and a saved line that is not yet paid.
    return order.id > 0 && order.payment_status != 1 && order.status != 3 && order.status != 7
           && !qvtIsMarketplaceType(order.type) && line.id > 0 && !isPaidCartItem(order, line);
}

// Delegates to the free function on the order the state holds now.
bool OrderLayoutLabPageState::isPaidCartItem(const OrderLineItem &line) const
{
    return ::isPaidCartItem(order, line);
}

// Delegates to the free function on the order the state holds now, so a reload of the order
// changes the answer.
bool OrderLayoutLabPageState::canSelectPaymentItem(const OrderLineItem &line) const
{
    return ::canSelectPaymentItem(order, line);
}

// The order of this list fixes each card's place in the grid. It is also the index that
// qvtMarkPaymentMethod uses to match cards.
QList<PaymentMethodChoice> qvtPaymentMethods()
{
    return {{"card", "Carte (CB)"},
            {"cash", "Espèce"},
            {"cheque_vacance", "Chèque vacance"},
            {"ticket_restaurant", "Ticket-restaurant"}};
}

QGridLayout *qvtPaymentMethodGrid(const QString &namePrefix, std::function<void(const QString &key)> onChoose,
                                  QColor selectedTextColor, QList<ModalSelectCard *> &cards, QWidget *parent)
{
    // Lays the cards out two to a row: index i goes to row i / 2 and column i % 2. So
    // "cheque_vacance", at index 2, sits at row 1, column 0.
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    const QList<PaymentMethodChoice> choices = qvtPaymentMethods();
    for (int i = 0; i < choices.size(); ++i) {
        const QString key = QString::fromLatin1(choices[i].key);
        // The key is captured by value, so each card reports its own method.
        auto *card = new ModalSelectCard({.label = QString::fromUtf8(choices[i].label),
                                          .onTap = [onChoose, key] { onChoose(key); },
                                          .selectedTextColor = selectedTextColor},
                                         parent);
        // The name is the prefix followed by the key, for example "paymentMethod_cash".
        card->setObjectName(namePrefix + key);
        grid->addWidget(card, i / 2, i % 2);
        // Cards are appended to the caller's list in the order of the choices.
        cards.append(card);
    }
    return grid;
}

void qvtMarkPaymentMethod(const QList<ModalSelectCard *> &cards, const QString &method)
{
    const QList<PaymentMethodChoice> choices = qvtPaymentMethods();
    // Cards are matched to choices by index, so the list must have been built by
    // qvtPaymentMethodGrid. A method matching no key leaves every card unselected.
    for (int i = 0; i < cards.size() && i < choices.size(); ++i) {
        ModalSelectCard::Props props = cards[i]->props();
        props.selected = method == QLatin1String(choices[i].key);
        cards[i]->setProps(props);
    }
}

QString qvtPaymentMethodWord(const QString &method)
{
    // Any method not named here, "card" included, gives "CB".
    if (method == u"cash")
        return u"Espèces"_s;
    if (method == u"cheque_vacance")
        return u"Chèque vacances"_s;
    if (method == u"ticket_restaurant")
        return u"Ticket-restaurant"_s;
    return u"CB"_s;
}

Order applySelectedCartPayment(const Order &order, const QJsonObject &reply, const QList<qint64> &selectedIds,
                               const QString &method, QVTMoney amount)
{
    // A reply without a positive payment_id leaves the order unchanged. So does a payment id the
    // order already lists, which makes applying the same reply twice harmless.
    const qint64 paymentId = qvtInt(reply.value("payment_id"_L1));
    if (paymentId <= 0)
        return order;
    for (const OrderPaymentLine &line : order.payment_lines) {
        if (line.id == paymentId)
            return order;
    }
    // || binds tighter than ?:. An order already fully paid, or a reply marked is_full, gives
    // status 1; anything else gives 2.
    const qint64 status = order.payment_status == 1 || qvtBool(reply.value("is_full"_L1)) ? 1 : 2;
    // Selected ids join those already paid without duplicates.
    QList<qint64> paid = order.paid_product_ids.value_or(QList<qint64>());
    for (qint64 id : selectedIds) {
        if (!paid.contains(id))
            paid.append(id);
    }
    QList<OrderPaymentLine> lines = order.payment_lines;
    lines.append(OrderPaymentLine{paymentId, u"Paiement "_s + qvtPaymentMethodWord(method),
                                  amount.toEuros(), false});
    return order.copyWith({.paidProductIds = paid, .paymentLines = lines, .paymentStatus = status});
}

// ---- working values ---------------------------------------------------------------

QVTMoney OrderPaymentDraft::amount() const
{
    // A partial amount is the typed text clamped between zero and the due amount (floored at
    // zero), then rounded to the cent. For example, with 20 due, typing 25 gives 20 and empty text
    // gives 0. Otherwise the whole due amount is used.
    if (amountType == u"partial")
        return std::clamp(qvtTypedAmount(partialText), QVTMoney(), qvtAtLeastZero(due)).roundedToCent();
    return due.roundedToCent();
}

QVTMoney OrderPaymentDraft::given() const
{
    return qvtTypedAmount(givenText);
}

QVTMoney OrderPaymentDraft::change() const
{
    // Only cash gives change.
    if (method != u"cash")
        return {};
    // The change is given minus amount, kept between zero and 999,999.00. For example, 50 given
    // for 32.40 gives 17.60, while 30 given gives 0.
    return std::clamp(given() - amount(), QVTMoney(), QVTMoney::fromCents(99999900));
}

QString OrderPaymentDraft::title() const
{
    return u"Paiement "_s + qvtOrderDisplayReference(order) + u" • "_s + qvtMoneyText(amount());
}

QString OrderPaymentDraft::cashMessage() const
{
    // Does not look at the method. The message is only seen when the cash fields are visible.
    if (amount() <= given())
        return u"Monnaie à rendre: "_s + qvtMoneyText(change());
    return u"Montant donné insuffisant"_s;
}

bool OrderPaymentDraft::payable() const
{
    // A zero or negative amount, such as an empty partial entry, is never payable. Cash must also
    // be covered by the amount given.
    if (!amount().isPositive())
        return false;
    return method != u"cash" || given() >= amount();
}

PaymentDialogSizing qvtPaymentDialogSizing(const QString &method)
{
    // Cash gets a taller, flexible frame for its keypad, and other methods keep the default
    // sizing. setMethod compares these values to resize only on a change.
    if (method == u"cash")
        return {.maxHeight = 760, .flexibleBody = true};
    return {};
}

// ---- opening --------------------------------------------------------------------

QCoro::Task<std::optional<OrderPaymentDraft>> qvtPreparePaymentDraft(OrderLayoutLabPageState *state)
{
    // Guards the state across each await, since the editor can be destroyed meanwhile.
    QPointer<OrderLayoutLabPageState> self(state);
    if (!state)
        co_return std::nullopt;
    // One payment or refund of the order at a time, whatever sent it.
    const bool mayStart = co_await qvtCashOperationMayStart(state);
    if (!self || !mayStart)
        co_return std::nullopt;
    // Tested after the await, because the flags may have changed while the check ran.
    if (state->paymentQuoteBusy || state->paymentBusy || state->cartBusy)
        co_return std::nullopt;
    QObject *context = qvtEditorNoticeContext(state);
    const Order &order = state->order;
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(context, u"Paiement impossible pour une commande "_s + qvtMarketplaceName(order.type) + u"."_s);
        co_return std::nullopt;
    }
    if (state->cartItems.isEmpty()) {
        qvtShowNotice(context, u"Impossible de payer une commande vide."_s, QVTNoticeTone::danger);
        co_return std::nullopt;
    }
    if (order.payment_status == 1) {
        qvtShowNotice(context, u"Cette commande est déjà totalement encaissée."_s, QVTNoticeTone::success);
        co_return std::nullopt;
    }
    // A non-empty selection bigger than the selectable ids means some lines became unpayable. The
    // selection is cut down to what remains and opening stops, so the cashier sees it first. For
    // example, {4, 9} with 9 now paid becomes {4}. An empty selection means the whole order.
    const QList<qint64> ids = paymentSelectableIds(state);
    if (!state->selectedPaymentLineIds.isEmpty() && state->selectedPaymentLineIds.size() > ids.size()) {
        state->selectedPaymentLineIds = QSet<qint64>(ids.begin(), ids.end());
        Q_EMIT state->changed();
        qvtShowNotice(context, u"La sélection a changé. Vérifiez les articles à payer."_s);
        co_return std::nullopt;
    }
    OrderPaymentDraft draft;
    draft.order = order;
    draft.selectedIds = ids;
    // Selected lines are priced by the server, which also gives the request key. Both are
    // required: a zero amount or an empty key fails like a refused call.
    if (!ids.isEmpty()) {
        state->paymentQuoteBusy = true;
        Q_EMIT state->changed();
        const qint64 orderId = order.id;
        std::optional<SelectedPaymentQuote> quote;
        QString failure;
        try {
            // A missing client is thrown so that it is reported like any failed call.
            if (!state->config().client)
                throw qvtClientClosedFailure();
            quote = co_await quoteSelectedPayment(*state->config().client, orderId, ids);
            if (!quote->amount.isPositive() || quote->paymentRequestKey.isEmpty())
                throw QVTApiException(u"Montant de la sélection indisponible."_s);
        } catch (const QVTApiException &e) {
            failure = e.message;
        } catch (...) {
            failure = u"Montant de la sélection indisponible."_s;
        }
        if (!self)
            co_return std::nullopt;
        // The flag is the editor's for the order it shows: another order
        // opened meanwhile has its own.
        if (state->order.id != orderId)
            co_return std::nullopt;
        // Cleared only after the checks above. If the editor moved to another order, that order's
        // flag is left alone.
        state->paymentQuoteBusy = false;
        Q_EMIT state->changed();
        if (!failure.isEmpty()) {
            // Nothing of a session that ended is said.
            if (!CashContext::of(state).ended())
                qvtShowNotice(context, failure);
            co_return std::nullopt;
        }
        // The quote only holds for the same order, still not fully paid, with exactly the quoted
        // selection. Otherwise opening stops without a notice.
        const QSet<qint64> quoted(ids.begin(), ids.end());
        if (state->order.id != orderId || state->order.payment_status == 1 || state->selectedPaymentLineIds != quoted)
            co_return std::nullopt;
        // The draft takes the order as read after the await, not the copy from before it.
        draft.order = state->order;
        draft.quoted = quote->amount;
        draft.paymentRequestKey = quote->paymentRequestKey;
    } else {
        // A whole-order payment makes its own key, because no quote supplied one.
        draft.paymentRequestKey = qvtNewPaymentRequestKey();
    }
    // The given amount starts equal to the due amount, so cash opens showing zero change.
    draft.due = draft.quoted ? *draft.quoted : qvtPaymentDue(state->order, state->cartItems);
    draft.givenText = qvtAmountText(draft.due);
    co_return draft;
}

QCoro::Task<> OrderLayoutLabPageState::openPaymentModal()
{
    QPointer<OrderLayoutLabPageState> self(this);
    // Everything that can refuse the payment happens in the preparation. Here only an existing
    // dialog parent is still needed.
    std::optional<OrderPaymentDraft> draft = co_await qvtPreparePaymentDraft(this);
    if (!self || !draft)
        co_return;
    QWidget *context = qvtEditorDialogContext(this);
    if (!context)
        co_return;
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [self, draft](DialogRoute *) -> QWidget * {
        // The body is built inside the route, and its frame takes the sizing of the draft's
        // method.
        auto *body = new OrderPaymentDialog(self, *draft);
        WhiteSiteDialog *frame = qvtCashDialogFrame(body, body->title(), qvtPaymentDialogSizing(body->draft().method));
        // Keeps the frame's height in step when the method switches to or from cash.
        QObject::connect(body, &OrderPaymentDialog::sizingChanged, frame, [frame](const PaymentDialogSizing &s) {
            frame->setSizing(s.maxHeight, s.flexibleBody);
        });
        return frame;
    });
    co_await std::move(shown);
}

// ---- recording ------------------------------------------------------------------

namespace {

// Sends a payment and handles its answer, even once the editor shows another
// order or is gone. True when the editor should refresh its order.
QCoro::Task<bool> recordPayment(CashContext context, OrderPaymentDraft draft, CashOperation operation,
                                std::function<void()> close)
{
    // The operation, not the editor, gives the order id, so the answer is handled for that order
    // even if the editor moved on.
    const qint64 orderId = operation.orderId;
    QJsonObject reply;
    std::optional<Order> recorded;
    QString failure;
    // Stays Unknown for exceptions that are not API errors; API errors are classified from the
    // exception.
    CashOutcome outcome = CashOutcome::Unknown;
    try {
        if (!context.client)
            throw qvtClientClosedFailure();
        // A quoted draft goes through the selected-lines call, whose reply carries a payment id.
        // Otherwise the whole-order call replies with the order.
        if (draft.quoted) {
            reply = co_await saveSelectedPayment(*context.client, operation.method, orderId, operation.selectedIds,
                                                 operation.requestKey, operation.amount, operation.given);
        } else {
            const QString kind = u"payment"_s;
            reply = co_await saveOrderPayment(*context.client, operation.amountType, kind, orderId, operation.method,
                                              operation.amount, operation.given, operation.requestKey);
            recorded = qvtRecordedOrder(reply); // a reply without a readable order says nothing
        }
        outcome = CashOutcome::Recorded;
    } catch (const QVTApiException &e) {
        failure = e.message;
        outcome = qvtCashFailureOutcome(e);
    } catch (...) {
        failure = u"Paiement impossible."_s;
    }
    // The recording carries the read order for a whole-order payment, or the payment id for
    // selected lines.
    const CashRecording recording{recorded, draft.quoted ? qvtInt(reply.value("payment_id"_L1)) : 0};
    auto settling = qvtSettleCashAnswer(context, draft.order, operation.requestKey, outcome, failure, recording);
    const CashAnswer answer = co_await std::move(settling);
    // Only a Changed answer closes the dialog. Other answers that are not Recorded leave it open
    // for the cashier.
    if (answer != CashAnswer::Recorded) {
        if (answer == CashAnswer::Changed && close)
            close();
        co_return false;
    }
    const bool shown = context.shows(orderId);
    // Selected lines are applied to the editor's current order while it still shows this one.
    // Otherwise they are applied to the draft's copy. A whole-order payment takes the order from
    // the reply.
    const Order next = draft.quoted ? applySelectedCartPayment(shown ? context.state->order : draft.order, reply,
                                                               operation.selectedIds, operation.method,
                                                               operation.amount)
                                    : *recorded;
    // The recording is said first: a payment given up earlier that the
    // answer shows after all is said after it.
    qvtShowRecordedNotice(context, orderId, next, reply,
                          draft.quoted ? u"Paiement enregistré."_s : u"Paiement enregistré"_s);
    // Only an editor still showing the order is updated, and its selection is cleared. The shell
    // callback below hears of it in any case.
    if (shown) {
        context.state->selectedPaymentLineIds.clear();
        if (draft.quoted) {
            context.state->order = next;
            Q_EMIT context.state->changed();
        } else {
            context.state->takeOrder(next);
        }
    }
    if (context.onOrderUpdated)
        context.onOrderUpdated(next);
    if (close)
        close();
    // A payment of selected lines answers no order: the refresh that
    // follows reads it.
    if (!draft.quoted)
        qvtTellLateCashLines(context, next);
    // True only for a selected-lines payment still shown, whose locally built order lacks the
    // server's details. A whole-order reply was taken as is.
    co_return draft.quoted && shown;
}

} // namespace

QCoro::Task<> qvtSubmitOrderPayment(OrderLayoutLabPageState *state, OrderPaymentDraft draft,
                                    std::function<void()> close)
{
    // A second tap while a payment runs does nothing.
    if (!state || state->paymentBusy)
        co_return;
    const CashContext context = CashContext::of(state);
    const qint64 orderId = draft.order.id;
    // The draft's order must be the one the editor shows now.
    if (orderId <= 0 || orderId != state->order.id) {
        qvtShowNotice(context.noticeContext(), u"Commande invalide: paiement impossible."_s);
        co_return;
    }
    // An unpayable draft returns silently. The dialog keeps its cash message to explain why.
    if (!draft.payable())
        co_return;
    // One payment or refund of the order at a time, whatever dialog sent it.
    if (!qvtTakeCashOperation(context, orderId, u"payment"_s))
        co_return;
    // Set only once the operation is taken, so a refused take leaves the flag as it was.
    state->paymentBusy = true;
    Q_EMIT state->changed();
    // What the payment is: its content, whatever key it goes with.
    const CashOperation operation{.orderId = orderId,
                                  .kind = u"payment"_s,
                                  .method = draft.method,
                                  .amountType = draft.quoted ? QString() : draft.amountType,
                                  .amount = draft.amount(),
                                  .given = draft.method == u"cash" ? draft.given() : QVTMoney(),
                                  .selectedIds = draft.quoted ? draft.selectedIds : QList<qint64>()};
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    auto sending = qvtSendCashOperation(
        context, draft.order, operation, draft.paymentRequestKey,
        [context, draft, close](CashOperation sent) { return recordPayment(context, draft, std::move(sent), close); });
    const CashRun run = co_await std::move(sending);
    // A check that found the payments changed closes the dialog, because its amounts no longer
    // hold.
    if (run == CashRun::Changed && close)
        close();
    // The flag is the editor's for the order it shows: once it shows
    // another, that order's own payment (if any) holds it.
    if (!context.shows(orderId))
        co_return;
    context.state->paymentBusy = false;
    Q_EMIT context.state->changed();
    // Only a finished run reads the order back from the API.
    if (run == CashRun::Done)
        co_await context.state->refreshLabOrderFromApi();
}

// ---- cash fields ------------------------------------------------------------------

CashTenderFields::CashTenderFields(std::function<void()> onChange, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"cashTenderFields"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Each edit of the field calls onChange, which the dialog uses to copy the text and redraw.
    m_field = new WhiteField({.label = u"Montant donné"_s,
                              .keyboardType = KeyboardKind::DecimalUnsigned,
                              .inputFormatters = {cartMoneyInputFilter()},
                              .onChanged = [onChange](const QString &) {
                                  if (onChange)
                                      onChange();
                              },
                              .hint = u"0.00"_s},
                             this);
    m_field->setObjectName(u"cashGivenField"_s);
    column->addWidget(m_field);
    // The keypad writes into the same line edit. Replacing the selection lets the first key
    // replace the prefilled amount.
    m_keypad = new CartMoneyKeypad({.controller = m_field->editor(), .onChange = onChange, .replaceSelection = true},
                                   this);
    column->addWidget(m_keypad);
    m_badge = new ModalBadge(QString(), this);
    m_badge->setObjectName(u"cashChangeBadge"_s);
    column->addWidget(m_badge, 0, Qt::AlignLeft);
}

void CashTenderFields::setAmount(QVTMoney amount)
{
    m_field->setText(qvtAmountText(amount));
    // Selecting all makes the first typed or keypad digit replace the prefilled amount instead of
    // adding to it.
    m_field->editor()->selectAll();
}

void CashTenderFields::setMessage(const QString &message)
{
    m_badge->setText(message);
}

void CashTenderFields::setEnabledFields(bool enabled)
{
    // The field and the keypad are disabled together, so no key can change the amount while a
    // payment is sent.
    m_field->setEnabled(enabled);
    m_keypad->setKeysEnabled(enabled);
}

QLineEdit *CashTenderFields::controller() const
{
    return m_field->editor();
}

QString CashTenderFields::message() const
{
    return m_badge->text();
}

// ---- the dialog ---------------------------------------------------------------------

OrderPaymentDialog::OrderPaymentDialog(OrderLayoutLabPageState *state, OrderPaymentDraft draft, QWidget *parent)
    : OrderCashDialog(parent)
    , m_state(state)
    , m_draft(std::move(draft))
{
    setObjectName(u"orderPaymentDialog"_s);
    // The method cards are named with this prefix, for example "paymentMethod_card".
    QVBoxLayout *column = startColumn(u"Mode de paiement"_s, u"paymentMethod_"_s);

    // A quoted draft shows only the line count, with no amount choice. render then draws the
    // amount choice only when its card exists.
    if (m_draft.quoted) {
        const int n = int(m_draft.selectedIds.size());
        m_selection
            = qvtCashMutedLabel(n == 1 ? u"1 article sélectionné"_s : u"%1 articles sélectionnés"_s.arg(n), this);
        m_selection->setObjectName(u"paymentSelection"_s);
        column->addWidget(m_selection);
    } else {
        addAmountChoice(column, u"Montant à encaisser"_s, u"Montant à payer"_s, u"payment"_s);
    }

    m_cash = new CashTenderFields(
        [this] {
            // Edits can arrive before m_cash is assigned, so the copy into the draft is guarded.
            if (m_cash)
                m_draft.givenText = m_cash->controller()->text();
            render();
        },
        this);
    m_cash->setContentsMargins(0, 8, 0, 0);
    m_cash->setAmount(m_draft.due);
    // Reads the text back as the field formatted it, so the draft and the field agree from the
    // start.
    m_draft.givenText = m_cash->controller()->text();
    column->addWidget(m_cash);
    // The room a taller frame gives (cash) goes below the fields, never
    // between the headings and their cards.
    column->addStretch(1);
    column->addSpacing(14);
    m_pay = new SolidSiteBtn({.label = u"Payer"_s, .onTap = [this] { pay(); }}, this);
    m_pay->setObjectName(u"paymentPay"_s);
    column->addWidget(m_pay);
    // Redraws on each state change, so busy and checking labels follow operations started
    // elsewhere.
    if (m_state)
        connect(m_state, &OrderLayoutLabPageState::changed, this, [this] { render(); });
    render();
}

void OrderPaymentDialog::setMethod(const QString &method)
{
    // Compared before the method changes. Card to cheque emits nothing, while card to cash emits
    // the taller sizing.
    const bool resized = qvtPaymentDialogSizing(method) != qvtPaymentDialogSizing(m_draft.method);
    m_draft.method = method;
    render();
    if (resized)
        Q_EMIT sizingChanged(qvtPaymentDialogSizing(method));
}

void OrderPaymentDialog::setAmountType(const QString &type)
{
    m_draft.amountType = type;
    render();
}

void OrderPaymentDialog::setPartialText(const QString &text)
{
    m_draft.partialText = text;
    render();
}

void OrderPaymentDialog::pay()
{
    // Refuses while a payment of the editor runs.
    if (!m_state || m_state->paymentBusy)
        return;
    // The close callback may run after the dialog is gone; the guard makes it do nothing then.
    QPointer<OrderPaymentDialog> self(this);
    // The draft is copied as it is at the tap, so later edits do not change what is sent.
    qvtLaunchEditorTask(qvtSubmitOrderPayment(m_state, m_draft,
                                              [self] {
                                                  if (self)
                                                      qvtPopDialog(self);
                                              }),
                        "paiement");
}

void OrderPaymentDialog::render()
{
    // Busy also covers a cash operation of either kind, so the fields lock during a refund too.
    const bool busy = m_state && (m_state->paymentBusy || m_state->cashOperationBusy());
    qvtMarkPaymentMethod(m_methodCards, m_draft.method);
    if (m_amount.fullCard)
        m_amount.render(u"Reste à payer\n"_s + qvtMoneyText(m_draft.due), m_draft.amountType);
    m_cash->setVisible(m_draft.method == u"cash");
    m_cash->setEnabledFields(!busy);
    m_cash->setMessage(m_draft.cashMessage());
    SolidSiteBtn::Props props = m_pay->props();
    // Checking wins over recording, which wins over the plain label.
    props.label = m_state && m_state->paymentChecking() ? u"Vérification du paiement…"_s
                  : busy                              ? u"Enregistrement…"_s
                                                      : u"Payer"_s;
    m_pay->setProps(props);
    Q_EMIT titleChanged(m_draft.title());
}

// ---- the cart's remaining row ---------------------------------------------------------

OrderRemainingPayment::OrderRemainingPayment(const Order &order, const QList<OrderLineItem> &items, qreal fontSize,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"orderRemainingPayment"_s);
    // Only positive payment lines count, so an order with refund lines only shows no row.
    const bool anyPayment = std::any_of(order.payment_lines.begin(), order.payment_lines.end(),
                                        [](const OrderPaymentLine &l) { return !l.isRefund && qvtMoney(l.amount).isPositive(); });
    m_shows = !qvtIsMarketplaceType(order.type) && anyPayment;
    if (!m_shows) {
        // The hidden row builds no layout and takes no height in the cart.
        setFixedHeight(0);
        return;
    }
    // The text is kept in m_amount as well as shown in the label.
    m_amount = qvtMoneyText(qvtRemainingPayment(order, items));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 0);
    QFont font = qvtFontIn(this, fontSize, 700);
    auto *label = new QLabel(u"Reste à payer"_s, this);
    label->setFont(font);
    auto *value = new QLabel(m_amount, this);
    value->setObjectName(u"orderRemainingAmount"_s);
    value->setFont(font);
    row->addWidget(label, 1);
    row->addWidget(value);
}
