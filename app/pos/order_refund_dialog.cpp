// The refund of the order open in the editor: the whole refundable amount or
// a part of it, by one of the four payment methods, recorded once.

#include "pos/order_cash_register.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_money_keypad.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_layout_lab_page_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *refundSectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qvtAlpha(QColor(0xFF1F304F), 0.7));
    label->setPalette(palette);
    return label;
}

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
    const QString checkFailed = u"Vérification du remboursement impossible: réessayez."_s;
    const QString paymentsChanged = u"Les paiements de la commande ont changé: vérifiez le montant à rembourser."_s;
    // An earlier payment or refund went unanswered: reload the order first.
    if (state->paymentCheckPending) {
        const bool checked = co_await qvtCheckPaymentOutcome(state);
        if (!self)
            co_return false;
        if (!checked) {
            qvtShowNotice(context, checkFailed);
            co_return false;
        }
    }
    if (state->order.id != orderId || qvtOrderPaymentsChanged(draft.order, state->order)) {
        qvtShowNotice(context, paymentsChanged);
        co_return false;
    }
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
        const QJsonValue order = reply.value("order"_L1);
        if (!order.isObject())
            throw QVTApiException(u"Réponse API invalide."_s);
        const Order next = Order::fromApiJson(order.toObject());
        state->takeOrder(next);
        if (state->config().onOrderUpdated)
            state->config().onOrderUpdated(next);
        const QString message = qvtString(reply.value("message"_L1));
        qvtShowNotice(context, message.isEmpty() ? u"Remboursement enregistré"_s : message);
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
    state->paymentCheckPending = true;
    qvtShowNotice(context, failure + u" Vérification du remboursement…"_s);
    const bool checked = co_await qvtCheckPaymentOutcome(state);
    if (!self)
        co_return false;
    if (!checked) {
        qvtShowNotice(context, checkFailed);
        co_return false;
    }
    if (qvtOrderPaymentsChanged(draft.order, state->order)) {
        // Recorded after all: the dialog's amounts no longer hold.
        qvtShowNotice(context, paymentsChanged);
        co_return true;
    }
    co_return false;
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
        auto *frame = new WhiteSiteDialog({.title = body->draft().title(), .child = body});
        QObject::connect(body, &OrderRefundDialog::titleChanged, frame, [frame](const QString &title) {
            if (auto *t = frame->findChild<PageTitle *>()) {
                PageTitle::Props props = t->props();
                props.text = title;
                t->setProps(props);
            }
        });
        return frame;
    });
    co_await std::move(shown);
}

OrderRefundDialog::OrderRefundDialog(OrderLayoutLabPageState *state, OrderRefundDraft draft, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_draft(std::move(draft))
{
    setObjectName(u"orderRefundDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(refundSectionLabel(u"Mode de remboursement"_s, this));
    column->addSpacing(8);
    QGridLayout *methods = qvtPaymentMethodGrid(
        u"refundMethod_"_s, [this](const QString &key) { setMethod(key); }, QColor(0xFFF8FAFC), m_methodCards, this);
    column->addLayout(methods);
    column->addSpacing(10);
    column->addWidget(refundSectionLabel(u"Montant à rembourser"_s, this));
    column->addSpacing(8);
    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(10);
    m_fullCard = new ModalSelectCard({.onTap = [this] { setAmountType(u"full"_s); }, .height = 88,
                                      .selectedTextColor = QColor(0xFFF8FAFC)},
                                     this);
    m_fullCard->setObjectName(u"refundFull"_s);
    m_partialCard = new ModalSelectCard({.label = u"Montant partiel"_s,
                                         .onTap = [this] { setAmountType(u"partial"_s); },
                                         .height = 88,
                                         .selectedTextColor = QColor(0xFFF8FAFC)},
                                        this);
    m_partialCard->setObjectName(u"refundPartial"_s);
    amounts->addWidget(m_fullCard, 1);
    amounts->addWidget(m_partialCard, 1);
    column->addLayout(amounts);
    m_amountBox = new QWidget(this);
    auto *box = new QVBoxLayout(m_amountBox);
    box->setContentsMargins(0, 8, 0, 0);
    box->setSpacing(5);
    m_partial = new WhiteField({.label = u"Montant à rembourser"_s,
                                .keyboardType = KeyboardKind::DecimalUnsigned,
                                .inputFormatters = {cartMoneyInputFilter()},
                                .onChanged = [this](const QString &text) {
                                    m_draft.partialText = text;
                                    render();
                                },
                                .hint = u"0.00"_s},
                               m_amountBox);
    m_partial->setObjectName(u"refundPartialField"_s);
    box->addWidget(m_partial);
    box->addWidget(new CartMoneyKeypad({.controller = m_partial->editor(), .onChange = [this] {
                                            m_draft.partialText = m_partial->text();
                                            render();
                                        }},
                                       m_amountBox));
    column->addWidget(m_amountBox);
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
    ModalSelectCard::Props full = m_fullCard->props();
    full.label = u"Remboursement total\n-"_s + qvtMoneyText(m_draft.refundable);
    full.selected = m_draft.amountType == u"full";
    m_fullCard->setProps(full);
    ModalSelectCard::Props partial = m_partialCard->props();
    partial.selected = m_draft.amountType == u"partial";
    m_partialCard->setProps(partial);
    m_amountBox->setVisible(m_draft.amountType == u"partial");
    SolidSiteBtn::Props props = m_button->props();
    props.label = !m_busy                                ? u"Rembourser"_s
                  : m_state && m_state->paymentChecking ? u"Vérification du remboursement…"_s
                                                        : u"Enregistrement…"_s;
    props.onTap = m_busy ? std::function<void()>() : std::function<void()>([this] { refund(); });
    m_button->setProps(props);
    Q_EMIT titleChanged(m_draft.title());
}
