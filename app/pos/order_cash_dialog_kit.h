#pragma once

// What the payment and refund dialogs share: the muted headings, the method
// cards under theirs, the choice of the whole amount or a part with its field
// and keypad, the frame whose title follows the body, and the checks that keep
// a payment or a refund from being recorded twice when an answer is lost.

#include "client/notices.h"
#include "client/order.h"
#include "pos/cash_operations.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CartMoneyKeypad;
class QVTMobileApiClient;
struct QVTApiException;
class ModalSelectCard;
class OrderLayoutLabPageState;
class QLabel;
class QVBoxLayout;
class WhiteField;
class WhiteSiteDialog;
struct PaymentDialogSizing;

// The amount section's widgets: a card for the whole amount and one for a
// part, and below them the part's field with its keypad, shown while the part
// is chosen.
struct CashAmountChoice
{
    ModalSelectCard *fullCard = nullptr;
    ModalSelectCard *partialCard = nullptr;
    QWidget *box = nullptr;
    WhiteField *field = nullptr;
    CartMoneyKeypad *keys = nullptr;

    // The whole amount's card label, and the type chosen.
    void render(const QString &fullLabel, const QString &amountType) const;
};

// The body of a payment or refund dialog: a column that opens with the
// method section and may hold the amount section; its frame shows the title
// it gives.
class OrderCashDialog : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setMethod(const QString &method) = 0;
    // "full" or "partial".
    virtual void setAmountType(const QString &type) = 0;

Q_SIGNALS:
    void titleChanged(const QString &title);

protected:
    // The part as typed.
    virtual void setPartialText(const QString &text) = 0;
    // The body's column, with the method section under its heading (the
    // cards named namePrefix + key).
    QVBoxLayout *startColumn(const QString &methodHeading, const QString &namePrefix);
    // The amount section under its heading, tied to setAmountType and
    // setPartialText; its cards and field are named namePrefix + "Full",
    // "Partial" and "PartialField".
    void addAmountChoice(QVBoxLayout *column, const QString &heading, const QString &fieldLabel,
                         const QString &namePrefix, qreal cardHeight = 74);

    QList<ModalSelectCard *> m_methodCards;
    CashAmountChoice m_amount; // no widgets until added
};

// The white frame around a cash dialog's body, titled and sized, following the
// body's title as its values change.
WhiteSiteDialog *qvtCashDialogFrame(OrderCashDialog *body, const QString &title, const PaymentDialogSizing &sizing);

// A label in the dialogs' muted ink.
QLabel *qvtCashMutedLabel(const QString &text, QWidget *parent);

// How a payment or a refund names itself in the checks' notices. The
// "elsewhere" texts, with the order's reference for %1, are said once the
// editor shows another order.
struct CashOperationWords
{
    QString checking;        // follows the failure, a sentence of its own, while the order reloads
    QString checkFailed;     // the reload failed
    QString paymentsChanged; // the order's payments no longer match the dialog
    QString checkFailedElsewhere;
    QString paymentsChangedElsewhere;
    QString recorded;    // "Paiement enregistré", followed by the order's reference
    QString notRecorded; // an open one given up for another, with the order's reference for %1
    QString notFound;    // the reload shows nothing of it: it may be sent again (its key kept)
    QString notFoundElsewhere;
    QString notFoundResent; // the same, as it goes again
    // One given up that shows up after all: the order's reference, the
    // amount and the method for %1, %2, %3.
    QString landedLate;
};
// The words of a payment or of a refund ("payment", "refund").
const CashOperationWords &qvtCashWords(const QString &kind);

// A notice about an order the editor may no longer show: "<text> pour la
// commande <reference>" (the text's final full stop dropped).
QString qvtCashNoticeFor(const QString &text, const QString &reference);
// A failure told with the check that follows it: the failure as a sentence
// of its own (a full stop added where it has none), then on its own line the
// check's sentence.
QString qvtCashFailureThenCheck(const QString &failure, const QString &checking);
// How a method reads in a notice: "Carte", "Espèces", "Chèque vacances",
// "Ticket-restaurant".
QString qvtCashMethodName(const QString &method);

// What a payment or a refund needs of the editor that sends it, taken when it
// starts, so that its answer is still handled once the editor shows another
// order or is gone: the session's client and registry, the shell's order
// callback, and where notices go.
struct CashContext
{
    QPointer<OrderLayoutLabPageState> state;
    QPointer<QVTMobileApiClient> client;
    QPointer<CashOperations> operations;
    std::function<void(const Order &)> onOrderUpdated;
    QPointer<QObject> page;
    QPointer<QObject> window;

    static CashContext of(OrderLayoutLabPageState *state);
    // The editor still shows that order.
    bool shows(qint64 orderId) const;
    // The session is over (signed out, another establishment): its client
    // is closed or gone, and nothing of it is said any more.
    bool ended() const;
    // The editor's page, else its window, else the registry (tests without a page).
    QObject *noticeContext() const;
    // Says a notice about the order: as it is while the editor shows it,
    // else `elsewhere` (by default the text followed by " pour la commande
    // <reference>"); nothing once the session is over.
    void tell(const Order &order, const QString &text, const QString &elsewhere = {},
              std::optional<QVTNoticeTone> tone = std::nullopt) const;
};

// Says each operation of ours given up on the order whose line the copy
// (an answer, a check, any read of it) now shows: "Le paiement précédent de
// la commande R5 a finalement été enregistré (10.00€ Carte).", once, in the
// warning tone, so that the cashier can refund one.
void qvtTellLateCashLines(const CashContext &context, const Order &copy);

// Recorded: a check found the operation recorded (said with the order's
// reference), and the dialog's amounts no longer hold.
enum class CashCheck { Holds, CheckFailed, Changed, Recorded };

// How a recording ended: a 2xx reply with a readable order (recorded), the
// backend's own readable refusal (a 4xx whose body is its JSON); anything
// else (no connection, a time-out, a 5xx, a 2xx without a readable order, a
// proxy's 4xx page or an empty body, 408, 429, the client closing) leaves it
// unknown.
enum class CashOutcome { Recorded, Refused, Unknown };
CashOutcome qvtCashFailureOutcome(const QVTApiException &failure);

// What a check read: the order as the editor now holds it (or the backend's
// copy once the editor shows another), the backend's copy itself, and what
// it says of the operation open on the order.
struct CashChecked
{
    Order order;
    Order fetched;
    CashFinding finding = CashFinding::Unchanged;
    QString kind; // of the operation it was about: "payment" or "refund"
};
// What a check says when it finds the open operation absent: that it may be
// sent again (after a lost answer, at an opening), or nothing, as its caller
// says what follows (sent again, or given up).
enum class CashNothingFound { MaySend, CallerSays };
// Reloads an order whose last payment or refund may have an open outcome
// (the order reads busy meanwhile); the copy goes to the editor when it
// still shows the order, and to the shell. Its finding is said when found:
// recorded ("Paiement enregistré pour la commande <reference>"; a payment
// recorded empties the editor's selection of lines), changed, absent (as
// `absent` asks), or the check failed (none returned, the check stays
// pending); and so is a given-up operation the copy shows after all.
QCoro::Task<std::optional<CashChecked>> qvtCheckCashOutcome(CashContext context, Order order,
                                                            CashNothingFound absent = CashNothingFound::MaySend);
// After an unknown outcome (the backend may have recorded it): the order is
// reloaded, saying so, and nothing else is sent until it is.
QCoro::Task<CashCheck> qvtCheckUnanswered(CashContext context, Order opened, QString failure);
// What a payment's or refund's answer leaves to its dialog, once the key is
// settled on a known outcome, a refusal shown, or an unknown outcome checked:
// Recorded, the caller takes the order; Changed, recorded after all or the
// order's payments changed, and the dialog's amounts no longer hold; Over,
// nothing more to do.
enum class CashAnswer { Recorded, Changed, Over };
// `recorded` is the recording's copy of the order (or, for a payment of
// selected lines, the line the answer names) that the operation's own line
// is taken from.
struct CashRecording
{
    std::optional<Order> order;
    qint64 lineId = 0;
};
QCoro::Task<CashAnswer> qvtSettleCashAnswer(CashContext context, Order opened, QString requestKey,
                                            CashOutcome outcome, QString failure, CashRecording recorded = {});
// Takes the order for a payment or a refund ("payment", "refund"), one at a
// time per order whatever dialog sends it; says over the editor why not (the
// session closed, another one under way).
bool qvtTakeCashOperation(const CashContext &context, qint64 orderId, const QString &kind);
// How an operation of a taken order went: not sent (a read or a check
// failed, the session closed), not sent as a check found an open one
// recorded or the order's payments changed (the dialog closes), or sent,
// `send` answering false or true.
enum class CashRun { NotSent, Changed, Sent, Done };
// Sends an operation of a taken order, then lets the order go. The same
// content as the order's open operation is a retry of it: checked first
// while a check is pending, then sent with its key. Another content first
// reads the order afresh: an open operation found recorded is said and
// nothing goes; found absent, it is given up (said, and remembered in case it
// lands late) and the new one goes with a key of its own (`fresh` unless
// spent; a payment of selected lines asks the back office a new quote, which
// must hold the same amount), measured against that copy's payments, which
// must be those the dialog was opened with.
QCoro::Task<CashRun> qvtSendCashOperation(CashContext context, Order opened, CashOperation operation, QString fresh,
                                          std::function<QCoro::Task<bool>(CashOperation)> send);
// A recording's notice: the reply's message (or the fallback) while the editor
// shows the order; else the fallback with the order's reference, so a late
// answer is still told.
void qvtShowRecordedNotice(const CashContext &context, qint64 orderId, const Order &order, const QJsonObject &reply,
                           const QString &fallback);

// The order a recording's reply carries (a reply without one is refused).
Order qvtRecordedOrder(const QJsonObject &reply);
