/*
 * Holds the shared parts of the cash dialogs: the dialog frame and its columns, and the flow that
 * sends a payment or refund, settles its reply, checks an unanswered one against a fresh copy of
 * the order, and reports each result as a notice. CashContext gathers the editor state, the
 * client, the CashOperations and the notice targets, and most steps test ended() again after each
 * await. CashOperations keeps one open operation per order. qvtTakeCashOperation reserves it,
 * qvtSendCashOperation runs the send and then releases it, qvtSettleCashAnswer settles the reply,
 * and qvtCheckCashOutcome and qvtTellLateCashLines compare a fetched copy with what was kept.
 */
#include "pos/order_cash_dialog_kit.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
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
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Wraps the body in a WhiteSiteDialog with the given sizing. A later titleChanged updates the
// first PageTitle found among the frame's children, and does nothing when there is none.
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
    // Only the palette's text colour changes. Font and alignment stay the label's defaults.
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

// Installs the column as the dialog's own layout, so it can be set only once per dialog. Tapping a
// method card calls setMethod with that card's key, and the cards are collected in m_methodCards.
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

// Appends a heading, the full and partial cards, and a box holding the partial-amount field and
// keypad. Whether the box shows is left to render().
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
    // Typing in the field and pressing the keypad both end in setPartialText with the field's
    // whole text, so the partial amount follows either input.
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

// Only the card of the given type is marked as selected. Any amountType other than "full" or
// "partial" marks neither card and hides the box.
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

// A null state gives an empty context. It has no operations, so ended() is true for it and most
// helpers do nothing.
CashContext CashContext::of(OrderLayoutLabPageState *state)
{
    CashContext context;
    if (!state)
        return context;
    context.state = state;
    context.client = state->config().client;
    context.operations = state->cashOperations();
    context.onOrderUpdated = state->config().onOrderUpdated;
    // Notices prefer the page context. The window of the dialog context is the fallback, as
    // noticeContext() shows.
    context.page = qvtEditorNoticeContext(state);
    if (QWidget *page = qvtEditorDialogContext(state))
        context.window = page->window();
    return context;
}

// True only while the editor shows that very order. Notices then leave out the order's reference.
bool CashContext::shows(qint64 orderId) const
{
    return state && state->order.id == orderId;
}

// The session is over once the operations or the client are gone, or the client is disposed.
// Callers test this after each await.
bool CashContext::ended() const
{
    return !operations || !client || client->isDisposed();
}

// Falls back from the page to the window to the operations object, which may itself be null.
QObject *CashContext::noticeContext() const
{
    if (page)
        return page;
    if (window)
        return window;
    return operations.data();
}

// Example: "Paiement enregistré." with reference "12" gives "Paiement enregistré pour la commande
// 12". Only one trailing full stop is removed.
QString qvtCashNoticeFor(const QString &text, const QString &reference)
{
    QString said = text;
    if (said.endsWith(u'.'))
        said.chop(1);
    return said + u" pour la commande "_s + reference;
}

// Example: "Délai dépassé" gives "Délai dépassé." plus a newline and then checking. A text already
// ending in . ! ? or … is kept as is, and a blank failure gives checking alone.
QString qvtCashFailureThenCheck(const QString &failure, const QString &checking)
{
    QString said = failure.trimmed();
    if (said.isEmpty())
        return checking;
    if (!said.endsWith(u'.') && !said.endsWith(u'!') && !said.endsWith(u'?') && !said.endsWith(u'…'))
        said += u'.';
    return said + u'\n' + checking;
}

QString qvtCashMethodName(const QString &method)
{
    // The receipt's short "CB" reads better as a word in a sentence.
    const QString word = qvtPaymentMethodWord(method);
    return word == u"CB" ? u"Carte"_s : word;
}

// In the editor that shows the order the text is said plainly. Anywhere else, elsewhere is used,
// or the text with the order's reference when elsewhere is empty. After the session ends nothing
// is shown.
void CashContext::tell(const Order &order, const QString &text, const QString &elsewhere,
                       std::optional<QVTNoticeTone> tone) const
{
    if (ended())
        return;
    if (shows(order.id)) {
        qvtShowNotice(noticeContext(), text, tone);
        return;
    }
    qvtShowNotice(noticeContext(),
                  elsewhere.isEmpty() ? qvtCashNoticeFor(text, qvtOrderDisplayReference(order)) : elsewhere, tone);
}

void qvtTellLateCashLines(const CashContext &context, const Order &copy)
{
    // Copies without a positive id are ignored.
    if (!context.operations || context.ended() || copy.id <= 0)
        return;
    // Any read of the order (a refresh, the shell's copy) may show what
    // became of its open operation while none of its sends is on its way:
    // said as a check says it, and a check still reading finds it over.
    CashOperations *operations = context.operations;
    if (const std::optional<CashOperation> held = operations->kept(copy.id); held && !operations->sending(copy.id)) {
        const CashFinding finding = operations->review(copy);
        const CashOperationWords &words = qvtCashWords(held->kind);
        const QString reference = qvtOrderDisplayReference(copy);
        // Any finding but Unchanged ends a pending check, so the next send is not held back for
        // one.
        if (finding != CashFinding::Unchanged)
            operations->setCheckPending(copy.id, false);
        if (finding == CashFinding::Recorded) {
            const QString said = qvtCashNoticeFor(words.recorded, reference);
            context.tell(copy, said, said);
            // A recorded payment empties the editor's line selection, but only while the editor
            // shows this order.
            if (held->kind == u"payment" && context.shows(copy.id))
                context.state->selectedPaymentLineIds.clear();
        } else if (finding == CashFinding::Changed) {
            context.tell(copy, words.paymentsChanged, words.paymentsChangedElsewhere.arg(reference));
        }
    }
    // Besides the open operation, each operation given up earlier that this copy now shows is
    // reported as a warning, with its amount and method name.
    for (const CashOperation &late : context.operations->foundLate(copy)) {
        const QString text = qvtCashWords(late.kind).landedLate.arg(
            qvtOrderDisplayReference(copy), qvtMoneyText(late.amount), qvtCashMethodName(late.method));
        context.tell(copy, text, text, QVTNoticeTone::warning);
    }
}

// Kind "refund" picks the refund texts, and any other kind, even an empty one, picks the payment
// texts. In the texts %1 is the order reference, and in the last text %2 is the amount and %3 the
// method name.
const CashOperationWords &qvtCashWords(const QString &kind)
{
    static const CashOperationWords payment{
        u"Vérification du paiement…"_s,
        u"Vérification du paiement impossible: réessayez."_s,
        u"Les paiements de la commande ont changé: vérifiez le reste à payer."_s,
        u"Vérification du paiement de la commande %1 impossible: réessayez."_s,
        u"Les paiements de la commande %1 ont changé: vérifiez le reste à payer."_s,
        u"Paiement enregistré"_s,
        u"Le paiement précédent de la commande %1 n'a pas été enregistré."_s,
        u"Paiement non retrouvé sur la commande: vous pouvez le renvoyer."_s,
        u"Paiement non retrouvé sur la commande %1: vous pouvez le renvoyer."_s,
        u"Paiement non retrouvé sur la commande: il est renvoyé."_s,
        u"Le paiement précédent de la commande %1 a finalement été enregistré (%2 %3)."_s};
    static const CashOperationWords refund{
        u"Vérification du remboursement…"_s,
        u"Vérification du remboursement impossible: réessayez."_s,
        u"Les paiements de la commande ont changé: vérifiez le montant à rembourser."_s,
        u"Vérification du remboursement de la commande %1 impossible: réessayez."_s,
        u"Les paiements de la commande %1 ont changé: vérifiez le montant à rembourser."_s,
        u"Remboursement enregistré"_s,
        u"Le remboursement précédent de la commande %1 n'a pas été enregistré."_s,
        u"Remboursement non retrouvé sur la commande: vous pouvez le renvoyer."_s,
        u"Remboursement non retrouvé sur la commande %1: vous pouvez le renvoyer."_s,
        u"Remboursement non retrouvé sur la commande: il est renvoyé."_s,
        u"Le remboursement précédent de la commande %1 a finalement été enregistré (%2 %3)."_s};
    return kind == u"refund" ? refund : payment;
}

// Example: a 422 with a JSON body is Refused. A 422 with an HTML page, a 500, a 408, a 429 or no
// status code is Unknown.
CashOutcome qvtCashFailureOutcome(const QVTApiException &failure)
{
    // A time-out or a rate limit says nothing of what the backend did, nor
    // does a page of something in between.
    const std::optional<int> code = failure.statusCode;
    if (code && *code >= 400 && *code <= 499 && *code != 408 && *code != 429 && failure.jsonBody)
        return CashOutcome::Refused;
    return CashOutcome::Unknown;
}

namespace {

// The backend's copy of an order, or why it could not be read (the client's
// failure text). A check's read shows the order as being checked.
struct CashRead
{
    std::optional<Order> order;
    // Empty when the read succeeded, and also when the session had already ended.
    QString failure;
};

// Never throws: every failure ends as text in read.failure. With check, the order is flagged as
// being checked for the length of the fetch. The flag is cleared only if the operations still
// exist, and a reply for another id is dropped as invalid.
QCoro::Task<CashRead> readCashOrder(CashContext context, Order order, bool check)
{
    QPointer<CashOperations> operations = context.operations;
    CashRead read;
    if (!operations || context.ended())
        co_return read;
    const qint64 orderId = order.id;
    if (check)
        operations->setChecking(orderId, true);
    try {
        if (!context.client)
            throw qvtClientClosedFailure();
        read.order = co_await fetchOrder(*context.client, orderId, order.uuid);
    } catch (const QVTApiException &e) {
        read.failure = e.message;
    } catch (...) {
        read.failure = u"Chargement de la commande impossible."_s;
    }
    if (check && operations)
        operations->setChecking(orderId, false);
    if (read.order && read.order->id != orderId) {
        read.order.reset();
        read.failure = u"Réponse API invalide."_s;
    }
    co_return read;
}

// The copy read goes to the editor while it shows the order (which returns
// it as it now holds it), and to the shell.
Order takeCashCopy(const CashContext &context, const Order &fetched)
{
    if (context.shows(fetched.id)) {
        context.state->mergeFetchedOrder(fetched);
        // Returns the editor's merged copy rather than the fetched one, so later steps see what
        // the editor holds. In this case onOrderUpdated is not called.
        return context.state->order;
    }
    if (context.onOrderUpdated)
        context.onOrderUpdated(fetched);
    return fetched;
}

void tellPaymentsChanged(const CashContext &context, const Order &order, const CashOperationWords &words)
{
    context.tell(order, words.paymentsChanged, words.paymentsChangedElsewhere.arg(qvtOrderDisplayReference(order)));
}

} // namespace

// Reads the order afresh and decides what became of the open operation. A null result means the
// session ended or the read failed, and then the check stays pending. absent says whether a
// not-found is announced here (MaySend) or left to the caller (CallerSays).
QCoro::Task<std::optional<CashChecked>> qvtCheckCashOutcome(CashContext context, Order order,
                                                            CashNothingFound absent)
{
    QPointer<CashOperations> operations = context.operations;
    if (!operations || context.ended())
        co_return std::nullopt;
    const qint64 orderId = order.id;
    const std::optional<CashOperation> held = operations->kept(orderId);
    // Without an open operation the payment texts are used.
    const QString kind = held ? held->kind : u"payment"_s;
    const CashOperationWords &words = qvtCashWords(kind);
    // Marked pending before the read, so the mark remains if the read fails.
    operations->setCheckPending(orderId, true);
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    auto reading = readCashOrder(context, order, true);
    const CashRead read = co_await std::move(reading);
    if (!operations || context.ended())
        co_return std::nullopt;
    // Another read of the order found the operation over meanwhile, and said so.
    const std::optional<CashOperation> now = operations->kept(orderId);
    // Example: held carries key K. If another read meanwhile reviewed a copy and the kept
    // operation is now gone or has another key, the finding stored for K is reused instead of
    // reviewing again. A missing stored finding counts as Changed.
    const bool foundMeanwhile = held && (!now || now->requestKey != held->requestKey);
    if (!read.order && foundMeanwhile) {
        // Its finding stands, on the copy that showed it.
        const Order shown = context.shows(orderId) ? context.state->order : order;
        co_return CashChecked{shown, shown, operations->foundAs(held->requestKey).value_or(CashFinding::Changed), kind};
    }
    if (!read.order) {
        // Still unknown: the check stays pending.
        context.tell(order, words.checkFailed, words.checkFailedElsewhere.arg(qvtOrderDisplayReference(order)));
        co_return std::nullopt;
    }
    // A copy was read, so whatever it shows ends the pending check.
    operations->setCheckPending(orderId, false);
    const CashFinding finding = foundMeanwhile ? operations->foundAs(held->requestKey).value_or(CashFinding::Changed)
                                               : operations->review(*read.order);
    const QString reference = qvtOrderDisplayReference(*read.order);
    // The finding is said first; a line given up earlier that the copy shows
    // after all is said last, so that it is what stays on screen.
    if (foundMeanwhile) {
        // Already said.
    } else if (finding == CashFinding::Recorded) {
        const QString said = qvtCashNoticeFor(words.recorded, reference);
        context.tell(order, said, said);
        // After a recorded payment the selection of lines is emptied (the
        // copy taken below tells the editor).
        if (kind == u"payment" && context.shows(orderId))
            context.state->selectedPaymentLineIds.clear();
    } else if (finding == CashFinding::Changed) {
        tellPaymentsChanged(context, order, words);
    } else if (held && absent == CashNothingFound::MaySend) {
        // Only with an open operation and MaySend. With CallerSays the sender reports the absence
        // itself, as a resend or a give-up.
        context.tell(order, words.notFound, words.notFoundElsewhere.arg(reference), QVTNoticeTone::warning);
    }
    // checked carries the copy handed on first and the fetched copy second. The fetched one is
    // what the sender takes as its baseline.
    const CashChecked checked{takeCashCopy(context, *read.order), *read.order, finding, kind};
    qvtTellLateCashLines(context, *read.order);
    co_return checked;
}

// Announces the failure together with the checking text, then checks the order. Recorded and
// Changed findings map across, Unchanged gives Holds, and a failed or ended check gives
// CheckFailed.
QCoro::Task<CashCheck> qvtCheckUnanswered(CashContext context, Order opened, QString failure)
{
    if (!context.operations || context.ended())
        co_return CashCheck::CheckFailed;
    const std::optional<CashOperation> held = context.operations->kept(opened.id);
    const CashOperationWords &words = qvtCashWords(held ? held->kind : u"payment"_s);
    context.operations->setCheckPending(opened.id, true);
    // In the editor the failure is said as it is. Elsewhere the order's reference is joined to the
    // failure part, before the newline.
    context.tell(opened, qvtCashFailureThenCheck(failure, words.checking),
                 qvtCashFailureThenCheck(qvtCashNoticeFor(failure, qvtOrderDisplayReference(opened)), words.checking));
    auto checking = qvtCheckCashOutcome(context, opened);
    const std::optional<CashChecked> checked = co_await std::move(checking);
    if (!checked)
        co_return CashCheck::CheckFailed;
    if (checked->finding == CashFinding::Recorded)
        co_return CashCheck::Recorded;
    if (checked->finding == CashFinding::Changed)
        co_return CashCheck::Changed;
    co_return CashCheck::Holds;
}

// Settles a send's reply. Recorded and Refused close the operation here. Unknown marks the request
// unanswered and checks the order, answering Changed when the check finds it recorded or changed
// and Over otherwise.
QCoro::Task<CashAnswer> qvtSettleCashAnswer(CashContext context, Order opened, QString requestKey,
                                            CashOutcome outcome, QString failure, CashRecording recorded)
{
    if (context.ended())
        co_return CashAnswer::Over; // the session ended: nothing of it is said
    // The send is over, whatever came back, so other reads may review the operation again.
    context.operations->setSending(opened.id, false);
    if (outcome == CashOutcome::Refused && context.operations->unanswered(opened.id, requestKey)) {
        // A retry refused after a send of the same operation went unanswered:
        // that send may still be recorded. The operation stays open, and the
        // order is checked before anything more is sent.
        context.operations->setCheckPending(opened.id, true);
        context.tell(opened, failure);
        co_return CashAnswer::Over;
    }
    if (outcome == CashOutcome::Recorded) {
        // Its own line is taken now, before anything else reads the copy: a
        // line of the same kind and amount beyond it may be one given up.
        if (recorded.order)
            context.operations->settleRecorded(opened.id, requestKey, CashPayments::of(*recorded.order));
        else
            context.operations->settleRecordedLine(opened.id, requestKey, recorded.lineId);
        co_return CashAnswer::Recorded;
    }
    if (outcome == CashOutcome::Refused) {
        // A plain refusal closes the operation, and the failure text is shown.
        context.operations->settle(opened.id, requestKey);
        context.tell(opened, failure);
        co_return CashAnswer::Over;
    }
    // Marked unanswered before the check, so a later refused retry with this key keeps the
    // operation open (see above).
    context.operations->setUnanswered(opened.id, requestKey);
    auto checking = qvtCheckUnanswered(context, std::move(opened), std::move(failure));
    const CashCheck after = co_await std::move(checking);
    co_return after == CashCheck::Changed || after == CashCheck::Recorded ? CashAnswer::Changed : CashAnswer::Over;
}

// Reserves the order for one operation of kind. It returns false, with a notice, when the
// operations are gone or another operation holds the order. qvtSendCashOperation releases the
// reservation when its run ends.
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

namespace {

// A new quote of a payment's selected lines.
struct SelectionQuote
{
    QVTMoney amount;
    QString key;
    QString failure;
};

// Asks the backend to quote the selected lines again. A non-positive amount or an empty key counts
// as a failure, and every failure ends as text in out.failure instead of an exception.
QCoro::Task<SelectionQuote> requoteSelection(CashContext context, CashOperation operation)
{
    SelectionQuote out;
    try {
        if (!context.client)
            throw qvtClientClosedFailure();
        const SelectedPaymentQuote quote
            = co_await quoteSelectedPayment(*context.client, operation.orderId, operation.selectedIds);
        if (!quote.amount.isPositive() || quote.paymentRequestKey.isEmpty())
            throw QVTApiException(u"Montant de la sélection indisponible."_s);
        out.amount = quote.amount;
        out.key = quote.paymentRequestKey;
    } catch (const QVTApiException &e) {
        out.failure = e.message;
    } catch (...) {
        out.failure = u"Montant de la sélection indisponible."_s;
    }
    co_return out;
}

// Returns NotSent when nothing went out, and Changed when the order's payments differ from those
// the dialog opened on. After a send it returns Done when send answers true and Sent otherwise.
QCoro::Task<CashRun> sendTakenCashOperation(CashContext context, Order opened, CashOperation operation, QString fresh,
                                            std::function<QCoro::Task<bool>(CashOperation)> send)
{
    QPointer<CashOperations> operations = context.operations;
    if (!operations || context.ended())
        co_return CashRun::NotSent;
    const qint64 orderId = operation.orderId;
    const CashOperationWords &words = qvtCashWords(operation.kind);
    const std::optional<CashOperation> held = operations->kept(orderId);
    // The same content as the open operation is a retry of it, with its key
    // and measured against the payments it went on: checked first while a
    // check is pending. Another content checks the open operation first.
    const bool retry = held && held->sameContent(operation);
    std::optional<CashChecked> checked;
    // Example: an open operation with other content is always checked first. A retry of the same
    // content is checked only while a check is pending.
    if (held && (!retry || operations->checkPending(orderId))) {
        // Said here when found absent: sent again, or given up.
        auto checking = qvtCheckCashOutcome(context, opened, CashNothingFound::CallerSays);
        checked = co_await std::move(checking);
        if (!checked)
            co_return CashRun::NotSent;
        // Any finding but Unchanged means the open operation landed or the payments moved. Nothing
        // is sent, and the dialog has to look again.
        if (checked->finding != CashFinding::Unchanged)
            co_return CashRun::Changed;
        if (!operations || context.ended())
            co_return CashRun::NotSent;
    }
    if (retry) {
        // A retry goes out only while the editor shows the order and its payments are as the
        // dialog opened them.
        if (!context.shows(orderId) || qvtOrderPaymentsChanged(opened, context.state->order)) {
            tellPaymentsChanged(context, opened, words);
            co_return CashRun::Changed;
        }
        // After a check that found nothing, the resend is announced as a warning. Without a check
        // it goes out silently.
        if (checked)
            context.tell(opened, words.notFoundResent, {}, QVTNoticeTone::warning);
        // It is the held operation that is sent again, with its original request key, not the
        // operation passed in.
        operations->resend(orderId, held->requestKey);
        operations->setSending(orderId, true);
        auto sending = send(*held);
        co_return co_await std::move(sending) ? CashRun::Done : CashRun::Sent;
    }
    // Another content: the order read afresh (by the check, or now) is its
    // baseline.
    Order baseline;
    if (held) {
        // Not recorded: given up, said, and the new content goes with a key
        // of its own. It may still land: remembered, it is said when a later
        // copy of the order shows it.
        operations->giveUp(orderId, CashPayments::of(checked->fetched));
        const QString givenUp = qvtCashWords(held->kind).notRecorded.arg(qvtOrderDisplayReference(opened));
        context.tell(opened, givenUp, givenUp, QVTNoticeTone::warning);
        baseline = checked->fetched;
    } else {
        // With no open operation the order is read afresh, without flagging a check.
        auto reading = readCashOrder(context, opened, false);
        const CashRead read = co_await std::move(reading);
        if (!operations || context.ended())
            co_return CashRun::NotSent;
        if (!read.order) {
            context.tell(opened, read.failure);
            co_return CashRun::NotSent;
        }
        baseline = *read.order;
    }
    const CashPayments before = CashPayments::of(baseline);
    // Example: if the baseline shows a payment that the opened copy lacks, sameAs fails and
    // nothing is sent. The same happens when the editor no longer shows the order.
    const bool changed = !context.shows(orderId) || !before.sameAs(CashPayments::of(opened));
    if (changed)
        tellPaymentsChanged(context, opened, words);
    // With an open operation the check already handed its copy on. Otherwise the fresh read is
    // handed on here.
    if (!held) {
        takeCashCopy(context, baseline);
        qvtTellLateCashLines(context, baseline);
    }
    if (changed)
        co_return CashRun::Changed;
    operation.paymentsBefore = before;
    operation.requestKey = operations->keyFor(operation, fresh);
    if (operation.requestKey.isEmpty()) {
        // A payment of selected lines whose quoted key went with another
        // body (another method, cash given): a new quote gives it a key of
        // its own, for the same amount.
        auto quoting = requoteSelection(context, operation);
        const SelectionQuote quote = co_await std::move(quoting);
        if (!operations || context.ended())
            co_return CashRun::NotSent;
        if (!quote.failure.isEmpty()) {
            context.tell(opened, quote.failure);
            co_return CashRun::NotSent;
        }
        // Compared in rounded cents. Example: a quote of 12.40 against an operation of 12.50 stops
        // the send as Changed.
        if (quote.amount.roundedCents() != operation.amount.roundedCents()) {
            context.tell(opened, u"Le montant de la sélection a changé: vérifiez les articles à payer."_s);
            co_return CashRun::Changed;
        }
        if (!context.shows(orderId)) {
            tellPaymentsChanged(context, opened, words);
            co_return CashRun::Changed;
        }
        // The new quote's key replaces fresh. An empty result here is final.
        operation.requestKey = operations->keyFor(operation, quote.key);
        if (operation.requestKey.isEmpty()) {
            context.tell(opened, u"Montant de la sélection indisponible."_s);
            co_return CashRun::NotSent;
        }
    }
    // The operation is kept, with its earlier payments and its key, before the send starts, so an
    // unanswered send can be checked against it.
    operations->keep(operation);
    operations->setSending(orderId, true);
    auto sending = send(operation);
    co_return co_await std::move(sending) ? CashRun::Done : CashRun::Sent;
}

} // namespace

// Runs the send, then releases the order's reservation whatever the run gave, provided the
// operations still exist.
QCoro::Task<CashRun> qvtSendCashOperation(CashContext context, Order opened, CashOperation operation, QString fresh,
                                          std::function<QCoro::Task<bool>(CashOperation)> send)
{
    QPointer<CashOperations> operations = context.operations;
    const qint64 orderId = operation.orderId;
    auto running = sendTakenCashOperation(context, std::move(opened), std::move(operation), std::move(fresh),
                                          std::move(send));
    const CashRun run = co_await std::move(running);
    if (operations)
        operations->release(orderId);
    co_return run;
}

// Throws when the reply has no "order" object, instead of building an order from nothing.
Order qvtRecordedOrder(const QJsonObject &reply)
{
    const QJsonValue order = reply.value("order"_L1);
    if (!order.isObject())
        throw QVTApiException(u"Réponse API invalide."_s);
    return Order::fromApiJson(order.toObject());
}

// In the editor that shows the order, the backend's message is shown, or fallback when that
// message is empty. Anywhere else fallback is used with the order's reference, and the backend's
// message is not used.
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
