#pragma once

// What the payment and refund dialogs share: the muted headings, the method
// cards under theirs, the choice of the whole amount or a part with its field
// and keypad, the frame whose title follows the body, and the checks that keep
// a payment or a refund from being recorded twice when an answer is lost.

#include "client/order.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CartMoneyKeypad;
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

// How a payment or a refund names itself in the checks' notices.
struct CashOperationWords
{
    QString checking;        // follows the failure while the order reloads
    QString checkFailed;     // the reload failed
    QString paymentsChanged; // the order's payments no longer match the dialog
};

enum class CashCheck { Holds, CheckFailed, Changed };

// Before a payment or refund is sent: an earlier one whose answer never came
// is checked first, then the editor must still show the order the dialog was
// opened on, with the same payments. Says why not over the editor.
QCoro::Task<CashCheck> qvtCheckBeforeRecording(OrderLayoutLabPageState *state, Order opened,
                                               CashOperationWords words);
// After a failure that got no answer (the backend may have recorded it): the
// order is reloaded, saying so, and nothing else is sent until it is. Changed:
// it was recorded after all, and the dialog's amounts no longer hold.
QCoro::Task<CashCheck> qvtCheckUnanswered(OrderLayoutLabPageState *state, Order opened, QString failure,
                                          CashOperationWords words);

// The order a recording's reply carries (a reply without one is refused).
Order qvtRecordedOrder(const QJsonObject &reply);
// The reply's message as a notice over context, or the fallback when it has none.
void qvtShowRecordedNotice(QObject *context, const QJsonObject &reply, const QString &fallback);
