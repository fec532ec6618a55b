// The refund of the order open in the editor: the whole refundable amount or
// a part of it, by one of the four payment methods, recorded once.

#include "pos/order_cash_register.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "pos/cash_operations.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_dialog_kit.h"
#include "pos/order_layout_lab_page_state.h"

#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QVTMoney OrderRefundDraft::amount() const
{
    const QVTMoney cap = qvtAtLeastZero(refundable);
    if (amountType == u"partial")
        return std::clamp(qvtTypedAmount(partialText), QVTMoney(), cap).roundedToCent();
    return cap.roundedToCent();
}

QString OrderRefundDraft::title() const
{
    return u"Remboursement "_s + qvtOrderDisplayReference(order) + u" • -"_s + qvtMoneyText(amount());
}

std::optional<OrderRefundDraft> qvtPrepareRefundDraft(OrderLayoutLabPageState *state)
{
    if (!state)
        return std::nullopt;
    QObject *context = qvtEditorNoticeContext(state);
    const Order &order = state->order;
    // One payment or refund of the order at a time, whatever sent it.
    if (const QString busy = state->cashOperationNotice(); !busy.isEmpty()) {
        qvtShowNotice(context, busy);
        return std::nullopt;
    }
    if (qvtIsMarketplaceType(order.type)) {
        qvtShowNotice(context,
                      u"Remboursement impossible pour une commande "_s + qvtMarketplaceName(order.type) + u"."_s);
        return std::nullopt;
    }
    const QVTMoney netPaid = qvtNetPaid(order);
    if (!netPaid.isPositive()) {
        qvtShowNotice(context, u"Aucun montant remboursable sur cette commande."_s, QVTNoticeTone::warning);
        return std::nullopt;
    }
    OrderRefundDraft draft;
    draft.order = order;
    draft.total = state->total();
    draft.refundable = qvtAtLeastZero(std::min(draft.total, netPaid));
    draft.paymentRequestKey = qvtNewPaymentRequestKey();
    return draft;
}

namespace {

// Sends a refund and handles its answer, even once the editor shows another
// order or is gone. True when it was recorded, or when the check found the
// order's payments changed (the dialog's amounts no longer hold).
QCoro::Task<bool> recordRefund(CashContext context, OrderRefundDraft draft, CashOperation operation)
{
    const qint64 orderId = operation.orderId;
    QJsonObject reply;
    std::optional<Order> recorded;
    QString failure;
    CashOutcome outcome = CashOutcome::Unknown;
    try {
        if (!context.client)
            throw qvtClientClosedFailure();
        const QString kind = u"refund"_s;
        reply = co_await saveOrderPayment(*context.client, operation.amountType, kind, orderId, operation.method,
                                          operation.amount, QVTMoney(), operation.requestKey);
        recorded = qvtRecordedOrder(reply); // a reply without a readable order says nothing
        outcome = CashOutcome::Recorded;
    } catch (const QVTApiException &e) {
        failure = e.message;
        outcome = qvtCashFailureOutcome(e);
    } catch (...) {
        failure = u"Remboursement impossible."_s;
    }
    // Recorded after all: the dialog's amounts no longer hold, it closes.
    auto settling = qvtSettleCashAnswer(context, draft.order, operation.requestKey, outcome, failure,
                                        CashRecording{recorded});
    const CashAnswer answer = co_await std::move(settling);
    if (answer != CashAnswer::Recorded)
        co_return answer == CashAnswer::Changed;
    // The refund is said first: one given up earlier that the answer shows
    // after all is said after it.
    qvtShowRecordedNotice(context, orderId, *recorded, reply, u"Remboursement enregistré"_s);
    // The editor takes the refunded order only while it still shows it; the
    // shell and the cashier hear of it in any case.
    if (context.shows(orderId))
        context.state->takeOrder(*recorded);
    if (context.onOrderUpdated)
        context.onOrderUpdated(*recorded);
    qvtTellLateCashLines(context, *recorded);
    co_return true;
}

} // namespace

QCoro::Task<bool> qvtSubmitOrderRefund(OrderLayoutLabPageState *state, OrderRefundDraft draft)
{
    if (!state)
        co_return false;
    const CashContext context = CashContext::of(state);
    // The refund goes to the order the dialog was opened for, and only while
    // the editor still shows it.
    const qint64 orderId = draft.order.id;
    if (orderId <= 0 || orderId != state->order.id) {
        qvtShowNotice(context.noticeContext(), u"Commande invalide: remboursement impossible."_s);
        co_return false;
    }
    // No check of the amount here: a part of 0 goes as it is, and the
    // backend's answer says what becomes of it.
    const QVTMoney amount = draft.amount();
    // One payment or refund of the order at a time, whatever dialog sent it.
    if (!qvtTakeCashOperation(context, orderId, u"refund"_s))
        co_return false;
    const CashOperation operation{
        .orderId = orderId, .kind = u"refund"_s, .method = draft.method, .amountType = draft.amountType, .amount = amount};
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    auto sending = qvtSendCashOperation(
        context, draft.order, operation, draft.paymentRequestKey,
        [context, draft](CashOperation sent) { return recordRefund(context, draft, std::move(sent)); });
    const CashRun run = co_await std::move(sending);
    // Recorded, or found recorded or changed by a check: the dialog closes.
    co_return run == CashRun::Done || run == CashRun::Changed;
}

QCoro::Task<> OrderLayoutLabPageState::openRefundModal()
{
    QPointer<OrderLayoutLabPageState> self(this);
    // A refund whose outcome is unknown is checked before another is prepared.
    const bool mayStart = co_await qvtCashOperationMayStart(this);
    if (!self || !mayStart)
        co_return;
    const std::optional<OrderRefundDraft> draft = qvtPrepareRefundDraft(this);
    QWidget *context = qvtEditorDialogContext(this);
    if (!draft || !context)
        co_return;
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [self, draft](DialogRoute *) -> QWidget * {
        auto *body = new OrderRefundDialog(self, *draft);
        return qvtCashDialogFrame(body, body->draft().title(), PaymentDialogSizing{});
    });
    co_await std::move(shown);
}

OrderRefundDialog::OrderRefundDialog(OrderLayoutLabPageState *state, OrderRefundDraft draft, QWidget *parent)
    : OrderCashDialog(parent)
    , m_state(state)
    , m_draft(std::move(draft))
{
    setObjectName(u"orderRefundDialog"_s);
    QVBoxLayout *column = startColumn(u"Mode de remboursement"_s, u"refundMethod_"_s);
    addAmountChoice(column, u"Montant à rembourser"_s, u"Montant à rembourser"_s, u"refund"_s, 88);
    column->addSpacing(14);
    m_button = new SolidSiteBtn({.label = u"Rembourser"_s, .onTap = [this] { refund(); }}, this);
    m_button->setObjectName(u"refundSubmit"_s);
    column->addWidget(m_button);
    if (m_state)
        connect(m_state, &OrderLayoutLabPageState::changed, this, [this] { render(); });
    render();
}

void OrderRefundDialog::setMethod(const QString &method)
{
    m_draft.method = method;
    render();
}

void OrderRefundDialog::setAmountType(const QString &type)
{
    m_draft.amountType = type;
    render();
}

void OrderRefundDialog::setPartialText(const QString &text)
{
    m_draft.partialText = text;
    render();
}

void OrderRefundDialog::refund()
{
    if (m_busy || !m_state)
        return;
    qvtLaunchEditorTask(runRefund(), "remboursement");
}

QCoro::Task<> OrderRefundDialog::runRefund()
{
    QPointer<OrderRefundDialog> self(this);
    m_busy = true;
    render();
    bool done = false;
    try {
        done = co_await qvtSubmitOrderRefund(m_state, m_draft);
    } catch (...) {
        done = false;
    }
    if (!self)
        co_return;
    m_busy = false;
    render();
    if (done)
        qvtPopDialog(this);
}

void OrderRefundDialog::render()
{
    qvtMarkPaymentMethod(m_methodCards, m_draft.method);
    m_amount.render(u"Remboursement total\n-"_s + qvtMoneyText(m_draft.refundable), m_draft.amountType);
    SolidSiteBtn::Props props = m_button->props();
    props.label = !m_busy                                  ? u"Rembourser"_s
                  : m_state && m_state->paymentChecking() ? u"Vérification du remboursement…"_s
                                                          : u"Enregistrement…"_s;
    props.onTap = m_busy ? std::function<void()>() : std::function<void()>([this] { refund(); });
    m_button->setProps(props);
    Q_EMIT titleChanged(m_draft.title());
}
