#pragma once

// The backend's side of the cash register for tests: orders read at
// "/order.php" and their payments and refunds recorded at
// "/order_payment.php" on a FakeBackend. Each request key is recorded once (a
// repeated key records nothing and answers the order as it stands), and each
// payment line remembers, for the tests alone, the key of the request that
// made it. What the network and the backend do with the next requests is
// scripted: answered, recorded then the answer lost, not recorded, recorded
// only later, refused; a read that fails; another till's line.

#include "fake_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class FakeCashRegister : public QObject
{
    Q_OBJECT
public:
    enum class Fate {
        Answered,       // recorded, its answer given
        Lost504,        // recorded, a gateway's 504 page instead of the answer
        LostDropped,    // recorded, the connection closed mid-answer
        LostProxyPage,  // recorded, a proxy's 403 page
        Lost408,        // recorded, a 408
        Lost429,        // recorded, a 429
        NotRecorded5xx, // nothing recorded, a 502
        RecordedLater,  // nothing recorded yet, a 504: recorded (or not) after the order's next read
        Refused,        // the backend's own JSON refusal, nothing recorded
    };

    // A payment line and the request key that made it ("" for another till's).
    struct Line
    {
        qint64 orderId = 0;
        qint64 id = 0;
        bool refund = false;
        qint64 cents = 0;
        QString method;
        qint64 givenCents = 0;
        QString madeBy;
        int madeAt = 0; // the sequence number of its landing
    };
    // A request to "/order_payment.php" as it came.
    struct Sent
    {
        QString key;
        qint64 orderId = 0;
        bool refund = false;
        qint64 cents = 0;
        QString method;
        qint64 givenCents = 0;
        QString amountType;
        int at = 0; // its sequence number
    };

    explicit FakeCashRegister(FakeBackend &backend, QObject *parent = nullptr);

    // An order as the backend holds it (its payment lines and status follow
    // the recordings).
    void setOrder(const QJsonObject &order);
    QJsonObject order(qint64 id) const { return m_orders.value(id); }

    // What befalls the next requests to "/order_payment.php", in order
    // (answered once the list is empty), and whether the next read of an
    // order fails (a 500).
    QList<Fate> fates;
    bool failNextRead = false;
    // The read that follows the next request to "/order_payment.php" fails.
    bool failReadAfterPayment = false;
    // Asked for a recording left for later, at a read of its order after the
    // one that followed it (or at landPending): true records it, false drops it.
    std::function<bool()> landLater = [] { return true; };
    // Every request and every landing takes the next number from here, so
    // the test can order them with what it saw.
    std::function<int()> sequence = [] { return 0; };

    // Another till records a line; its id.
    qint64 recordOther(qint64 orderId, bool refund, qint64 cents);
    // Recordings left for later (whose order was read since): each is
    // recorded or dropped now, as landLater says; `all` takes those whose
    // order was not read yet too.
    void landPending(bool all = false);
    bool hasPending(qint64 orderId) const;

    const QList<Line> &lines() const { return m_lines; }
    const QList<Sent> &sent() const { return m_sent; }
    // Keys that went with two different bodies.
    const QStringList &keysWithTwoBodies() const { return m_twoBodies; }
    qint64 netPaidCents(qint64 orderId) const;

private:
    struct Pending
    {
        QJsonObject body;
        bool readSince = false;
    };
    FakeReply answerPayment(const FakeRequest &request);
    FakeReply answerRead(const FakeRequest &request);
    // Records the body unless its key was; true when recorded now.
    bool record(const QJsonObject &body);
    void addLine(qint64 orderId, bool refund, qint64 cents, const QString &method, qint64 givenCents,
                 const QString &key);
    void resolvePending(qint64 orderId, bool all);
    FakeReply orderReply(qint64 orderId) const;

    FakeBackend &m_backend;
    QHash<qint64, QJsonObject> m_orders;
    QList<Line> m_lines;
    QList<Sent> m_sent;
    QHash<QString, QByteArray> m_bodies; // key → the body it first went with, key left out
    QStringList m_twoBodies;
    QList<Pending> m_pending;
    qint64 m_nextLine = 1000;
};
