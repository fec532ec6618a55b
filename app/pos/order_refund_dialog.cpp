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
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_dialog_kit.h"
#include "pos/order_layout_lab_page_state.h"

#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const CashOperationWords kRefundWords{
    u" Vérification du remboursement…"_s, u"Vérification du remboursement impossible: réessayez."_s,
    u"Les paiements de la commande ont changé: vérifiez le montant à rembourser."_s};

} // namespace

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

QCoro::Task<bool> qvtSubmitOrderRefund(OrderLayoutLabPageState *state, OrderRefundDraft draft)
{
    QPointer<OrderLayoutLabPageState> self(state);
    if (!state || state->paymentChecking)
        co_return false;
    QObject *context = qvtEditorNoticeContext(state);
    // The refund goes to the order the dialog was opened for, and only while
    // the editor still shows it.
    const qint64 orderId = draft.order.id;
    if (orderId <= 0 || orderId != state->order.id) {
        qvtShowNotice(context, u"Commande invalide: remboursement impossible."_s);
        co_return false;
    }
    const QVTMoney amount = draft.amount();
    // Nothing to refund: nothing is sent.
    if (!amount.isPositive())
        co_return false;
    // An earlier payment or refund went unanswered: reload the order first.
    const CashCheck before = co_await qvtCheckBeforeRecording(state, draft.order, kRefundWords);
    if (!self || before != CashCheck::Holds)
        co_return false;
    QString failure;
    bool answered = false;
    bool unanswered = false;
    try {
        QPointer<QVTMobileApiClient> client = state->config().client;
        if (!client)
            throw qvtClientClosedFailure();
        const QString operation = u"refund"_s;
        const QJsonObject reply = co_await saveOrderPayment(*client, draft.amountType, operation, orderId,
                                                            draft.method, amount, QVTMoney(), draft.paymentRequestKey);
        answered = true;
        if (!self)
            co_return false;
        // The editor takes the refunded order only while it still shows it.
        if (state->order.id == orderId) {
            const Order next = qvtRecordedOrder(reply);
            state->takeOrder(next);
            if (state->config().onOrderUpdated)
                state->config().onOrderUpdated(next);
        }
        qvtShowRecordedNotice(context, reply, u"Remboursement enregistré"_s);
        co_return true;
    } catch (const QVTApiException &e) {
        failure = e.message;
        unanswered = !answered && !e.statusCode; // the backend may have recorded it
    } catch (...) {
        failure = u"Remboursement impossible."_s;
        unanswered = !answered;
    }
    if (!self)
        co_return false;
    if (!unanswered) {
        qvtShowNotice(context, failure);
        co_return false;
    }
    // Recorded after all: the dialog's amounts no longer hold, it closes.
    const CashCheck after = co_await qvtCheckUnanswered(state, draft.order, failure, kRefundWords);
    co_return self && after == CashCheck::Changed;
}

QCoro::Task<> OrderLayoutLabPageState::openRefundModal()
{
    const std::optional<OrderRefundDraft> draft = qvtPrepareRefundDraft(this);
    QWidget *context = qvtEditorDialogContext(this);
    if (!draft || !context)
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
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
    props.label = !m_busy                                ? u"Rembourser"_s
                  : m_state && m_state->paymentChecking ? u"Vérification du remboursement…"_s
                                                        : u"Enregistrement…"_s;
    props.onTap = m_busy ? std::function<void()>() : std::function<void()>([this] { refund(); });
    m_button->setProps(props);
    Q_EMIT titleChanged(m_draft.title());
}
