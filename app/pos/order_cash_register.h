#pragma once

// The cash register of the order editor: the figures of a payment, the
// payment and refund dialogs with their working values, the cash fields, the
// "Reste à payer" row of the cart, the mode cards and the refusal notices.

#include "client/money.h"
#include "client/order.h"
#include "pos/order_cash_dialog_kit.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CartMoneyKeypad;
class ModalBadge;
class ModalSelectCard;
class OrderLayoutLabPageState;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SolidSiteBtn;
class WhiteField;

// Where the editor shows its notices and opens its dialogs: its page, or the
// state itself when it has none (tests).
QObject *qvtEditorNoticeContext(OrderLayoutLabPageState *state);
QWidget *qvtEditorDialogContext(OrderLayoutLabPageState *state);

// ---- figures, exact -----------------------------------------------------------

// Payments minus refunds.
QVTMoney qvtNetPaid(const Order &order);
// A discount typed as a line: no article, a negative price, "Remise …".
bool qvtIsDiscountCartLine(const OrderLineItem &line);
// What a payment of the whole order asks: lines − promotion + delivery +
// platform fee − what is already paid, at least 0.
QVTMoney qvtPaymentDue(const Order &order, const QList<OrderLineItem> &items);
// The "Reste à payer" row: lines without discount lines − promotion +
// delivery (at least 0) − what is already paid, at least 0.
QVTMoney qvtRemainingPayment(const Order &order, const QList<OrderLineItem> &items);
// A typed amount under the money input rule ("," read as "."); 0 for a text
// the rule refuses.
QVTMoney qvtTypedAmount(const QString &text);
// Whether what was paid on the order changed since a dialog opened on it
// (net paid or payment status): its amounts no longer hold.
bool qvtOrderPaymentsChanged(const Order &before, const Order &now);
// A new request key for a payment or refund: the backend records a key once,
// so a retry after a lost answer cannot record it twice.
QString qvtNewPaymentRequestKey();
// Before a payment or refund of the editor's order is prepared: none may be
// under way (else the notice says why), and an earlier one whose outcome is
// unknown is checked first, its finding said. True when the preparation may
// go on.
QCoro::Task<bool> qvtCashOperationMayStart(OrderLayoutLabPageState *state);

// ---- payment lines ----------------------------------------------------------

bool isPaidCartItem(const Order &order, const OrderLineItem &line);
bool canSelectPaymentItem(const Order &order, const OrderLineItem &line);
// The order after a payment of selected lines, from the back office's reply.
Order applySelectedCartPayment(const Order &order, const QJsonObject &reply, const QList<qint64> &selectedIds,
                               const QString &method, QVTMoney amount);

// The four payment methods: key and card label.
struct PaymentMethodChoice
{
    const char *key;
    const char *label;
};
QList<PaymentMethodChoice> qvtPaymentMethods();
// The method cards in two columns, each named namePrefix + its key; a tap
// chooses its key. The cards are added to cards in the methods' order.
QGridLayout *qvtPaymentMethodGrid(const QString &namePrefix, std::function<void(const QString &key)> onChoose,
                                  QColor selectedTextColor, QList<ModalSelectCard *> &cards, QWidget *parent);
// Marks the card of the chosen method.
void qvtMarkPaymentMethod(const QList<ModalSelectCard *> &cards, const QString &method);
// The word after "Paiement " in a payment line's label ("CB" for an unknown key).
QString qvtPaymentMethodWord(const QString &method);

// ---- payment dialog -----------------------------------------------------------

// The working values of one opening of the payment dialog.
struct OrderPaymentDraft
{
    Order order;
    QList<qint64> selectedIds;
    std::optional<QVTMoney> quoted;
    // The quote's key, or a new one for a whole or partial payment; a
    // payment whose outcome is still unknown keeps its own key, which goes
    // again with the same payment.
    QString paymentRequestKey;
    QVTMoney due;
    QString partialText;
    QString givenText;
    QString method = QStringLiteral("card");
    QString amountType = QStringLiteral("full");

    // What "Payer" records: the due or the typed part of it, to the cent.
    QVTMoney amount() const;
    QVTMoney given() const;
    QVTMoney change() const;
    QString title() const;
    QString cashMessage() const;
    // Whether "Payer" sends anything.
    bool payable() const;
};

// The payment frame's size for a method: the cash fields make it taller,
// with a body that takes the height.
struct PaymentDialogSizing
{
    qreal maxWidth = 680;
    qreal maxHeight = 640;
    bool flexibleBody = false;
    bool operator==(const PaymentDialogSizing &) const = default;
};
PaymentDialogSizing qvtPaymentDialogSizing(const QString &method);

// The checks and the quote of an opening: the working values, or none
// (refused, quote failed, or the answer no longer applies).
QCoro::Task<std::optional<OrderPaymentDraft>> qvtPreparePaymentDraft(OrderLayoutLabPageState *state);
// "Payer": records the payment once; `close` closes the dialog on success.
QCoro::Task<> qvtSubmitOrderPayment(OrderLayoutLabPageState *state, OrderPaymentDraft draft,
                                    std::function<void()> close);

// The "Montant donné" field, its keypad (the first key replaces the selected
// due) and the change badge.
class CashTenderFields : public QWidget
{
    Q_OBJECT
public:
    CashTenderFields(std::function<void()> onChange, QWidget *parent = nullptr);
    // The field holding the amount with two decimals, all of it selected.
    void setAmount(QVTMoney amount);
    void setMessage(const QString &message);
    void setEnabledFields(bool enabled);
    QLineEdit *controller() const;
    CartMoneyKeypad *keypad() const { return m_keypad; }
    QString message() const;

private:
    WhiteField *m_field = nullptr;
    CartMoneyKeypad *m_keypad = nullptr;
    ModalBadge *m_badge = nullptr;
};

class OrderPaymentDialog : public OrderCashDialog
{
    Q_OBJECT
public:
    OrderPaymentDialog(OrderLayoutLabPageState *state, OrderPaymentDraft draft, QWidget *parent = nullptr);
    const OrderPaymentDraft &draft() const { return m_draft; }
    // The dialog's title for its current values.
    QString title() const { return m_draft.title(); }
    void setMethod(const QString &method) override;
    void setAmountType(const QString &type) override;
    void pay();
    WhiteField *partialField() const { return m_amount.field; }
    CashTenderFields *cashFields() const { return m_cash; }
    SolidSiteBtn *payButton() const { return m_pay; }

Q_SIGNALS:
    void sizingChanged(const PaymentDialogSizing &sizing);

protected:
    void setPartialText(const QString &text) override;

private:
    void render();
    QPointer<OrderLayoutLabPageState> m_state;
    OrderPaymentDraft m_draft;
    // A quote of selected lines has no amount section.
    QLabel *m_selection = nullptr;
    CashTenderFields *m_cash = nullptr;
    SolidSiteBtn *m_pay = nullptr;
};

// The "Reste à payer" row of the cart (nothing for a marketplace order or
// before any payment).
class OrderRemainingPayment : public QWidget
{
    Q_OBJECT
public:
    OrderRemainingPayment(const Order &order, const QList<OrderLineItem> &items, qreal fontSize,
                          QWidget *parent = nullptr);
    bool shows() const { return m_shows; }
    QString amountText() const { return m_amount; }

private:
    bool m_shows = false;
    QString m_amount;
};

// ---- refund dialog ------------------------------------------------------------

struct OrderRefundDraft
{
    Order order;
    QVTMoney total;      // the order total
    QVTMoney refundable; // min(total, net paid): what a refund may take
    QString paymentRequestKey;
    QString partialText;
    QString method = QStringLiteral("card");
    QString amountType = QStringLiteral("full");

    // What "Rembourser" records, to the cent.
    QVTMoney amount() const;
    QString title() const;
};

// The checks of an opening: the working values, or none.
std::optional<OrderRefundDraft> qvtPrepareRefundDraft(OrderLayoutLabPageState *state);
// "Rembourser": true when recorded, or when a check found it recorded or the
// order's payments changed (the dialog closes).
QCoro::Task<bool> qvtSubmitOrderRefund(OrderLayoutLabPageState *state, OrderRefundDraft draft);

class OrderRefundDialog : public OrderCashDialog
{
    Q_OBJECT
public:
    OrderRefundDialog(OrderLayoutLabPageState *state, OrderRefundDraft draft, QWidget *parent = nullptr);
    const OrderRefundDraft &draft() const { return m_draft; }
    bool busy() const { return m_busy; }
    void setMethod(const QString &method) override;
    void setAmountType(const QString &type) override;
    void refund();
    WhiteField *partialField() const { return m_amount.field; }
    SolidSiteBtn *refundButton() const { return m_button; }

protected:
    void setPartialText(const QString &text) override;

private:
    QCoro::Task<> runRefund();
    void render();
    QPointer<OrderLayoutLabPageState> m_state;
    OrderRefundDraft m_draft;
    bool m_busy = false;
    SolidSiteBtn *m_button = nullptr;
};

// ---- order actions ------------------------------------------------------------

// "Vous n'avez pas le droit de supprimer une commande", tone danger.
void showCartPermissionNotice(QObject *context);

// One of the three mode cards of the quick-action bar.
class OrderModeCard : public QWidget
{
    Q_OBJECT
public:
    struct Props
    {
        qreal width = 0;
        QString label;
        QString icon;
        bool selected = false;
        std::function<void()> onTap;
    };
    explicit OrderModeCard(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }
    bool isSelected() const { return m_props.selected; }
    // The editor marks the order's mode as it changes.
    void setSelected(bool selected);

private:
    Props m_props;
    class ModeCardBox *m_box = nullptr;
};
// Which card shows a mode: "sp", "ae", "del" (every delivery key) or "".
QString qvtModeCardKey(const QString &mode);
