#pragma once

// The payments and refunds of the session's orders, one at a time per order.
// For each order: whether a payment or refund is being recorded or checked,
// whether an outcome is still unknown (the order must be reloaded and
// checked before anything more is sent), and the operation whose outcome is
// unknown with its request key, kept until a reply says what became of it.
//
// It lives with the session's client, not with the editor: the shell builds
// a new editor for every order it opens, and a dialog may close while its
// request is on its way, yet the rule holds for the order whatever shows it.

#include "client/money.h"
#include "client/order.h"

#include <QHash>
#include <QList>
#include <QObject>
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
    // A line that `before` does not hold, of the kind ("payment", "refund")
    // and amount (to the cent) given.
    bool gainedLine(const CashPayments &before, const QString &kind, QVTMoney amount) const;
};

// One intended payment or refund. The same order, kind, method and amount
// (for a payment of selected lines, the same lines too), sent again while the
// order's payments are as they stood when it went, is a retry of it and goes
// with the same request key.
struct CashOperation
{
    qint64 orderId = 0;
    QString kind; // "payment" or "refund"
    QString method;
    QVTMoney amount;
    QList<qint64> selectedIds;
    QString requestKey;
    // The order's payments when it was sent.
    CashPayments paymentsBefore;

    bool sameAs(const CashOperation &other) const;
};

// What a fresh copy of an order says of its kept operation: nothing (none is
// kept, or the order's payments are as they stood when it went, so its
// outcome is still open), recorded (a line of its kind and amount appeared),
// or changed otherwise. Recorded or changed, the operation is over and its
// key spent.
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

    // The key to send: the kept one when it is a retry of the same operation
    // (the order's payments as they stood when it went), else the fresh one,
    // unless that one was already spent (a dialog tried again after a
    // refusal, or after its first try was found recorded): then a new key,
    // except for a payment of selected lines, whose key is the back office's
    // quote.
    QString keyFor(const CashOperation &operation, const QString &fresh) const;
    // The operation goes out: kept, with its key, until its outcome is known.
    void keep(const CashOperation &operation);
    // A known outcome (recorded, or refused): the operation and its key go,
    // never to be sent again.
    void settle(qint64 orderId, const QString &requestKey);
    std::optional<CashOperation> kept(qint64 orderId) const;
    // A fresh copy of the order came: when its payments are no longer as they
    // stood when the kept operation went, that operation is over and its key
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
        bool isEmpty() const { return busyKind.isEmpty() && !checking && !checkPending && !kept; }
    };
    void store(qint64 orderId, const Entry &entry);

    QHash<qint64, Entry> m_orders;
    QSet<QString> m_settledKeys;
};

// The registry of a client's session, made on first use and deleted with the
// client; null without a client.
CashOperations *qvtCashOperations(QVTMobileApiClient *client);

// Why the order's payment and refund are closed meanwhile: "Un paiement de
// cette commande est en cours d'enregistrement." (or the refund's).
QString qvtCashOperationBusyNotice(const QString &kind);
