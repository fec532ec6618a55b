#include "pos/order_cash_dialog_kit.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client_orders.h"
#include "client/order_display.h"
#include "client/notices.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_money_keypad.h"
#include "pos/cash_operations.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

WhiteSiteDialog *qvtCashDialogFrame(OrderCashDialog *body, const QString &title, const PaymentDialogSizing &sizing)
{
    auto *frame = new WhiteSiteDialog({.title = title, .child = body, .maxWidth = sizing.maxWidth,
                                       .maxHeight = sizing.maxHeight, .flexibleBody = sizing.flexibleBody});
    QObject::connect(body, &OrderCashDialog::titleChanged, frame, [frame](const QString &text) {
        if (auto *t = frame->findChild<PageTitle *>()) {
            PageTitle::Props props = t->props();
            props.text = text;
            t->setProps(props);
        }
    });
    return frame;
}

QLabel *qvtCashMutedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qvtAlpha(QColor(0xFF1F304F), 0.7));
    label->setPalette(palette);
    return label;
}

namespace {

// A section's heading, centred.
QLabel *cashSectionLabel(const QString &text, QWidget *parent)
{
    QLabel *label = qvtCashMutedLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QVBoxLayout *OrderCashDialog::startColumn(const QString &methodHeading, const QString &namePrefix)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cashSectionLabel(methodHeading, this));
    column->addSpacing(8);
    column->addLayout(qvtPaymentMethodGrid(
        namePrefix, [this](const QString &key) { setMethod(key); }, KitColor::onInk, m_methodCards, this));
    column->addSpacing(10);
    return column;
}

void OrderCashDialog::addAmountChoice(QVBoxLayout *column, const QString &heading, const QString &fieldLabel,
                                      const QString &namePrefix, qreal cardHeight)
{
    column->addWidget(cashSectionLabel(heading, this));
    column->addSpacing(8);
    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(10);
    m_amount.fullCard
        = new ModalSelectCard({.onTap = [this] { setAmountType(u"full"_s); }, .height = cardHeight}, this);
    m_amount.fullCard->setObjectName(namePrefix + u"Full"_s);
    m_amount.partialCard = new ModalSelectCard(
        {.label = u"Montant partiel"_s, .onTap = [this] { setAmountType(u"partial"_s); }, .height = cardHeight},
        this);
    m_amount.partialCard->setObjectName(namePrefix + u"Partial"_s);
    amounts->addWidget(m_amount.fullCard, 1);
    amounts->addWidget(m_amount.partialCard, 1);
    column->addLayout(amounts);
    m_amount.box = new QWidget(this);
    auto *box = new QVBoxLayout(m_amount.box);
    box->setContentsMargins(0, 8, 0, 0);
    box->setSpacing(5);
    m_amount.field = new WhiteField({.label = fieldLabel,
                                     .keyboardType = KeyboardKind::DecimalUnsigned,
                                     .inputFormatters = {cartMoneyInputFilter()},
                                     .onChanged = [this](const QString &text) { setPartialText(text); },
                                     .hint = u"0.00"_s},
                                    m_amount.box);
    m_amount.field->setObjectName(namePrefix + u"PartialField"_s);
    box->addWidget(m_amount.field);
    m_amount.keys = new CartMoneyKeypad(
        {.controller = m_amount.field->editor(), .onChange = [this] { setPartialText(m_amount.field->text()); }},
        m_amount.box);
    box->addWidget(m_amount.keys);
    column->addWidget(m_amount.box);
}

void CashAmountChoice::render(const QString &fullLabel, const QString &amountType) const
{
    ModalSelectCard::Props full = fullCard->props();
    full.label = fullLabel;
    full.selected = amountType == u"full";
    fullCard->setProps(full);
    ModalSelectCard::Props partial = partialCard->props();
    partial.selected = amountType == u"partial";
    partialCard->setProps(partial);
    box->setVisible(amountType == u"partial");
}

CashContext CashContext::of(OrderLayoutLabPageState *state)
{
    CashContext context;
    if (!state)
        return context;
    context.state = state;
    context.client = state->config().client;
    context.operations = state->cashOperations();
    context.onOrderUpdated = state->config().onOrderUpdated;
    context.page = qvtEditorNoticeContext(state);
    if (QWidget *page = qvtEditorDialogContext(state))
        context.window = page->window();
    return context;
}

bool CashContext::shows(qint64 orderId) const
{
    return state && state->order.id == orderId;
}

bool CashContext::ended() const
{
    return !operations || !client || client->isDisposed();
}

QObject *CashContext::noticeContext() const
{
    if (page)
        return page;
    if (window)
        return window;
    return operations.data();
}

QString qvtCashNoticeFor(const QString &text, const QString &reference)
{
    QString said = text;
    if (said.endsWith(u'.'))
        said.chop(1);
    return said + u" pour la commande "_s + reference;
}

void CashContext::tell(const Order &order, const QString &text, const QString &elsewhere) const
{
    if (ended())
        return;
    if (shows(order.id)) {
        qvtShowNotice(noticeContext(), text);
        return;
    }
    qvtShowNotice(noticeContext(),
                  elsewhere.isEmpty() ? qvtCashNoticeFor(text, qvtOrderDisplayReference(order)) : elsewhere);
}

CashOutcome qvtCashFailureOutcome(const QVTApiException &failure)
{
    // A time-out or a rate limit says nothing of what the backend did, nor
    // does a page of something in between.
    const std::optional<int> code = failure.statusCode;
    if (code && *code >= 400 && *code <= 499 && *code != 408 && *code != 429 && failure.jsonBody)
        return CashOutcome::Refused;
    return CashOutcome::Unknown;
}

QCoro::Task<std::optional<CashChecked>> qvtCheckCashOutcome(CashContext context, Order order,
                                                           CashOperationWords words)
{
    QPointer<CashOperations> operations = context.operations;
    if (!operations || context.ended())
        co_return std::nullopt;
    const qint64 orderId = order.id;
    operations->setCheckPending(orderId, true);
    operations->setChecking(orderId, true);
    std::optional<Order> fetched;
    try {
        if (context.client)
            fetched = co_await fetchOrder(*context.client, orderId, order.uuid);
    } catch (...) {
        // Still unknown: the check stays pending.
    }
    if (!operations || context.ended())
        co_return std::nullopt;
    operations->setChecking(orderId, false);
    if (!fetched || fetched->id != orderId) {
        context.tell(order, words.checkFailed,
                     words.checkFailedElsewhere.arg(qvtOrderDisplayReference(order)));
        co_return std::nullopt;
    }
    operations->setCheckPending(orderId, false);
    const std::optional<CashOperation> held = operations->kept(orderId);
    const QString kind = held ? held->kind : QString();
    const CashFinding finding = operations->review(*fetched);
    if (context.shows(orderId)) {
        context.state->mergeFetchedOrder(*fetched);
        co_return CashChecked{context.state->order, finding, kind};
    }
    if (context.onOrderUpdated)
        context.onOrderUpdated(*fetched);
    co_return CashChecked{*fetched, finding, kind};
}

void qvtTellCashRecorded(const CashContext &context, const CashChecked &checked)
{
    if (context.ended())
        return;
    const QString said = checked.kind == u"refund" ? u"Remboursement enregistré"_s : u"Paiement enregistré"_s;
    qvtShowNotice(context.noticeContext(), qvtCashNoticeFor(said, qvtOrderDisplayReference(checked.order)));
}

QCoro::Task<CashCheck> qvtCheckBeforeRecording(CashContext context, Order opened, CashOperationWords words)
{
    if (context.operations && context.operations->checkPending(opened.id)) {
        const std::optional<CashChecked> checked = co_await qvtCheckCashOutcome(context, opened, words);
        if (!checked)
            co_return CashCheck::CheckFailed;
        if (checked->finding == CashFinding::Recorded) {
            qvtTellCashRecorded(context, *checked);
            co_return CashCheck::Recorded;
        }
    }
    if (!context.shows(opened.id) || qvtOrderPaymentsChanged(opened, context.state->order)) {
        context.tell(opened, words.paymentsChanged,
                     words.paymentsChangedElsewhere.arg(qvtOrderDisplayReference(opened)));
        co_return CashCheck::Changed;
    }
    co_return CashCheck::Holds;
}

QCoro::Task<CashCheck> qvtCheckUnanswered(CashContext context, Order opened, QString failure,
                                          CashOperationWords words)
{
    if (!context.operations || context.ended())
        co_return CashCheck::CheckFailed;
    context.operations->setCheckPending(opened.id, true);
    context.tell(opened, failure + words.checking,
                 qvtCashNoticeFor(failure, qvtOrderDisplayReference(opened)) + u"."_s + words.checking);
    const std::optional<CashChecked> checked = co_await qvtCheckCashOutcome(context, opened, words);
    if (!checked)
        co_return CashCheck::CheckFailed;
    if (checked->finding == CashFinding::Recorded) {
        qvtTellCashRecorded(context, *checked);
        co_return CashCheck::Recorded;
    }
    if (checked->finding == CashFinding::Changed || qvtOrderPaymentsChanged(opened, checked->order)) {
        context.tell(opened, words.paymentsChanged,
                     words.paymentsChangedElsewhere.arg(qvtOrderDisplayReference(opened)));
        co_return CashCheck::Changed;
    }
    co_return CashCheck::Holds;
}

QCoro::Task<CashAnswer> qvtSettleCashAnswer(CashContext context, Order opened, QString requestKey,
                                            CashOutcome outcome, QString failure, CashOperationWords words)
{
    if (context.ended())
        co_return CashAnswer::Over; // the session ended: nothing of it is said
    if (outcome != CashOutcome::Unknown)
        context.operations->settle(opened.id, requestKey);
    if (outcome == CashOutcome::Recorded)
        co_return CashAnswer::Recorded;
    if (outcome == CashOutcome::Refused) {
        context.tell(opened, failure);
        co_return CashAnswer::Over;
    }
    const CashCheck after = co_await qvtCheckUnanswered(context, std::move(opened), std::move(failure), words);
    co_return after == CashCheck::Changed || after == CashCheck::Recorded ? CashAnswer::Changed : CashAnswer::Over;
}

bool qvtTakeCashOperation(const CashContext &context, qint64 orderId, const QString &kind)
{
    if (!context.operations) {
        qvtShowNotice(context.noticeContext(), qvtClientClosedFailure().message);
        return false;
    }
    if (!context.operations->reserve(orderId, kind)) {
        qvtShowNotice(context.noticeContext(), qvtCashOperationBusyNotice(context.operations->busyKind(orderId)));
        return false;
    }
    return true;
}

QCoro::Task<CashRun> qvtSendCashOperation(CashContext context, Order opened, CashOperation operation, QString fresh,
                                          CashOperationWords words,
                                          std::function<QCoro::Task<bool>(CashOperation)> send)
{
    QPointer<CashOperations> operations = context.operations;
    const qint64 orderId = operation.orderId;
    const CashCheck before = co_await qvtCheckBeforeRecording(context, std::move(opened), words);
    CashRun run = before == CashCheck::Changed || before == CashCheck::Recorded ? CashRun::Changed : CashRun::NotSent;
    if (before == CashCheck::Holds && operations && context.shows(orderId)) {
        // A retry of an operation whose outcome is unknown (the order's
        // payments as they stood when it went) goes with its key, so the
        // backend answers the repeat with the first record; any other
        // operation, an equal one included, goes with a key of its own.
        operation.paymentsBefore = CashPayments::of(context.state->order);
        operation.requestKey = operations->keyFor(operation, fresh);
        operations->keep(operation);
        auto sending = send(operation);
        run = co_await std::move(sending) ? CashRun::Done : CashRun::Sent;
    }
    if (operations)
        operations->release(orderId);
    co_return run;
}

Order qvtRecordedOrder(const QJsonObject &reply)
{
    const QJsonValue order = reply.value("order"_L1);
    if (!order.isObject())
        throw QVTApiException(u"Réponse API invalide."_s);
    return Order::fromApiJson(order.toObject());
}

void qvtShowRecordedNotice(const CashContext &context, qint64 orderId, const Order &order, const QJsonObject &reply,
                           const QString &fallback)
{
    if (context.ended())
        return;
    if (!context.shows(orderId)) {
        qvtShowNotice(context.noticeContext(), qvtCashNoticeFor(fallback, qvtOrderDisplayReference(order)));
        return;
    }
    const QString message = qvtString(reply.value("message"_L1));
    qvtShowNotice(context.noticeContext(), message.isEmpty() ? fallback : message);
}
