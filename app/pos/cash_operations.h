#pragma once

// The payments and refunds of the session's orders, one at a time per order.
// For each order: whether a payment or refund is being recorded or checked,
// whether an outcome is still unknown (the order must be reloaded and
// checked before anything more is sent), the operation whose outcome is
// unknown with its request key, kept until a reply says what became of it,
// and the operations given up while their outcome was unknown, remembered
// for the session: a request given up may still reach the backend late, and
// a later read or answer of the order that shows its line says so, once.
//
// It lives with the session's client, not with the editor: the shell builds
// a new editor for every order it opens, and a dialog may close while its
// request is on its way, yet the rule holds for the order whatever shows it.

#include "client/money.h"
#include "client/order.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

class QVTMobileApiClient;

// The payments and refunds recorded on an order, as one of its copies shows
// them: each line's id, amount and kind, and the payment status.
struct CashPayments
{
    QList<OrderPaymentLine> lines;
    qint64 paymentStatus = 0;

    static CashPayments of(const Order &order);
    // The same lines (their labels aside) and the same status.
    bool sameAs(const CashPayments &other) const;
    // The ids of the lines that `before` does not hold (by id, amount and
    // kind), of the kind ("payment", "refund") and amount (to the cent)
    // given, leaving out the ids in `skip`; in the order of this copy.
    QList<qint64> newLines(const CashPayments &before, const QString &kind, QVTMoney amount,
                           const QSet<qint64> &skip = {}) const;
};

// One payment or refund, which is its content: the order, the kind, the
// method, how the amount is named ("full", "partial"; none for selected
// lines), the amount and the cash given to the cent, the selected lines. Its
// request key is made when that content is first sent and goes with it
// alone: any other content is another operation with a key of its own.
struct CashOperation
{
    qint64 orderId = 0;
    QString kind; // "payment" or "refund"
    QString method;
    QString amountType;
    QVTMoney amount;
    QVTMoney given;
    QList<qint64> selectedIds;
    QString requestKey;
    // The order's payments as the backend gave them right before the first
    // send: what a check measures "a new line" against.
    CashPayments paymentsBefore;

    // The same content (key and baseline aside).
    bool sameContent(const CashOperation &other) const;
};

// What a fresh copy of an order says of its open operation: nothing (none is
// open, or the order's payments are as they stood when it went, so its
// outcome is still open), recorded (a line of its kind and amount appeared,
// not already told as another of ours), or changed otherwise. Recorded or
// changed, the operation is over and its key spent; changed, it is given up
// (it may still land).
enum class CashFinding { Unchanged, Recorded, Changed };

class CashOperations : public QObject
{
    Q_OBJECT
public:
    explicit CashOperations(QObject *parent = nullptr);

    // Takes the order for a payment or a refund ("payment", "refund"):
    // false when one of its operations is already being recorded or checked.
    bool reserve(qint64 orderId, const QString &kind);
    // Ends what reserve took.
    void release(qint64 orderId);
    // A payment or refund of the order is being recorded or checked.
    bool busy(qint64 orderId) const;
    bool anyBusy() const;
    // What is under way for a busy order: "payment" or "refund".
    QString busyKind(qint64 orderId) const;

    // The key to send: the open operation's when it has the same content (a
    // retry), else `fresh`, unless `fresh` already went with another body or
    // was spent: then a new key, except for a payment of selected lines,
    // whose key is the back office's quote: empty when that one cannot go.
    QString keyFor(const CashOperation &operation, const QString &fresh) const;
    // The operation goes out: open, with its key, until its outcome is known.
    void keep(const CashOperation &operation);
    // A known outcome (recorded, or refused): the operation and its key go,
    // never to be sent with another content.
    void settle(qint64 orderId, const QString &requestKey);
    // The open operation with that key was recorded, as the order's copy
    // `now` shows: its line (one new line of its kind and amount) is taken
    // as its own, then it is settled. Where the copy shows no such line, the
    // next copy's first one is left to it.
    void settleRecorded(qint64 orderId, const QString &requestKey, const CashPayments &now);
    // The same, where the answer names the line (a payment of selected
    // lines); without one, the next copy's first line of its kind and amount
    // is left to it.
    void settleRecordedLine(qint64 orderId, const QString &requestKey, qint64 lineId);
    // The order's open operation is given up (a check found it not recorded
    // and another content goes instead): returned, its key spent. It is
    // remembered with the order's payments as `seen` showed them, so that a
    // late landing is found.
    std::optional<CashOperation> giveUp(qint64 orderId, const CashPayments &seen);
    // The operations given up on the order and not yet found.
    QList<CashOperation> givenUp(qint64 orderId) const;
    // The operations given up whose line a copy of the order now shows: a
    // line beyond the payments seen when each was given up, of its kind and
    // amount, that no other operation of ours took. Each is returned once
    // (its line taken, it is forgotten). While an operation of the same kind
    // and amount is open, one such line is left to it.
    //
    // A line carries no method, and no mark of the till that made it: another
    // till's line of the same kind and amount, landing while one of ours is
    // given up, cannot be told from ours and is taken as ours.
    QList<CashOperation> foundLate(const Order &copy);
    // A send of the open operation went unanswered: a later send of it that
    // is refused says nothing of that one, which may still be recorded.
    void setUnanswered(qint64 orderId, const QString &requestKey);
    bool unanswered(qint64 orderId, const QString &requestKey) const;
    // The open operation goes again. After an unanswered send, a backend that
    // does not keep its keys may record both sends: once one of them is found
    // recorded, the operation is also remembered as given up from its
    // baseline, so that the other one is said if a copy shows it.
    void resend(qint64 orderId, const QString &requestKey);
    // A send of the order's operation is on its way, its answer awaited.
    void setSending(qint64 orderId, bool sending);
    bool sending(qint64 orderId) const;
    // How an open operation ended when a read of its order found it (recorded
    // or changed); none while it is open or when it ended otherwise.
    std::optional<CashFinding> foundAs(const QString &requestKey) const;
    std::optional<CashOperation> kept(qint64 orderId) const;
    // A fresh copy of the order came: when its payments are no longer as they
    // stood when the open operation went, that operation is over and its key
    // spent.
    CashFinding review(const Order &checked);

    // The outcome of the order's last operation is unknown until the reload
    // of the order has answered.
    void setCheckPending(qint64 orderId, bool pending);
    bool checkPending(qint64 orderId) const;
    // That reload runs.
    void setChecking(qint64 orderId, bool checking);
    bool checking(qint64 orderId) const;

Q_SIGNALS:
    void changed(qint64 orderId);

private:
    struct Entry
    {
        QString busyKind;
        bool checking = false;
        bool checkPending = false;
        std::optional<CashOperation> kept;
        bool keptUnanswered = false; // a send of `kept` went unanswered
        bool keptResent = false;     // and it went again since
        bool sending = false;        // a send is on its way
        // Given up while their outcome was unknown, with the payments seen then.
        QList<QPair<CashOperation, CashPayments>> givenUp;
        // Lines taken as ours since (recorded, or found late).
        QSet<qint64> taken;
        // Recorded, their own line not seen yet.
        QList<CashOperation> unplaced;
        bool isEmpty() const
        {
            return busyKind.isEmpty() && !checking && !checkPending && !kept && givenUp.isEmpty() && !sending;
        }
    };
    void store(qint64 orderId, const Entry &entry);

    QHash<qint64, Entry> m_orders;
    // Every key sent, with the content it went with.
    QHash<QString, CashOperation> m_sentKeys;
    // Operations a read of their order ended, by key.
    QHash<QString, CashFinding> m_found;
};

// The registry of a client's session, made on first use and deleted with the
// client; null without a client.
CashOperations *qvtCashOperations(QVTMobileApiClient *client);

// Why the order's payment and refund are closed meanwhile: "Un paiement de
// cette commande est en cours d'enregistrement." (or the refund's).
QString qvtCashOperationBusyNotice(const QString &kind);
