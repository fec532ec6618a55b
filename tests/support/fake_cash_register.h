#pragma once

// The backend's side of the cash register for tests, on a FakeBackend: orders
// read at "/order.php", payments and refunds recorded at "/order_payment.php",
// and the back office's route for selected lines ("ajax_order_payment_save.php":
// the quote of the lines with its key, then their payment). It holds the
// orders' payment lines and remembers, for the tests alone, the key and the
// token of the request that made each line.
//
// Two backends: one that honours request keys as public payment APIs
// document them (a key replays its first answer, whatever happened since; a
// known key with another body is refused with a readable error), and one that
// ignores "payment_request_key" altogether and records every request it gets.
// What the network does with the requests is the test's (FakeBackend's held
// requests): this is only what the backend does once a request reaches it.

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
    enum class Keys { Honoured, Ignored };

    // A payment line and what made it ("" for a line set up by the test).
    struct Line
    {
        qint64 orderId = 0;
        qint64 id = 0;
        bool refund = false;
        qint64 cents = 0;
        QString method;
        qint64 givenCents = 0;
        QList<qint64> items; // the lines paid by a payment of selected lines
        QString key;
        QString token; // of the client that sent it
        int madeAt = 0;
    };

    FakeCashRegister(FakeBackend &backend, Keys keys, QObject *parent = nullptr);

    Keys keys() const { return m_keys; }
    // An order as the backend holds it (its payment lines, paid lines and
    // status follow the recordings). Its items' "product_id" are the line ids.
    void setOrder(const QJsonObject &order);
    QJsonObject order(qint64 id) const { return m_orders.value(id); }
    qint64 netPaidCents(qint64 orderId) const;
    qint64 totalCents(qint64 orderId) const;

    const QList<Line> &lines() const { return m_lines; }
    // Every landing takes the next number from here, so the test can order
    // lines with what it saw.
    std::function<int()> sequence = [] { return 0; };

    // Whether a request is one of the cash register's (a payment or refund, a
    // read of an order, a quote or payment of selected lines): the requests
    // whose fate a test may want to decide.
    static bool isCashRequest(const FakeRequest &request);
    static bool isRecording(const FakeRequest &request);
    static bool isRead(const FakeRequest &request);
    // The backend's own refusal of a recording ("Terminal indisponible.", 409),
    // as its keys rule it: a key it already answered replays that answer.
    FakeReply refuse(const FakeRequest &request);

    // The content of a recording as it went, its key left out; empty for
    // anything else.
    static QString contentOf(const FakeRequest &request);
    static QString keyOf(const FakeRequest &request);
    // The order a cash request is about (0 when none).
    static qint64 orderOf(const FakeRequest &request);

private:
    FakeReply answerPayment(const FakeRequest &request);
    FakeReply answerSelection(const FakeRequest &request);
    FakeReply answerRead(const FakeRequest &request) const;
    // A recording under the keys' rule: `fresh` is what a new request gets.
    FakeReply byKey(const FakeRequest &request, const std::function<FakeReply()> &fresh);
    FakeReply recordPayment(const FakeRequest &request);
    FakeReply recordSelection(const FakeRequest &request);
    qint64 addLine(qint64 orderId, bool refund, qint64 cents, const QString &method, qint64 givenCents,
                   const QList<qint64> &items, const FakeRequest &request);
    FakeReply orderReply(qint64 orderId) const;
    QList<qint64> paidItems(qint64 orderId) const;

    Keys m_keys;
    QHash<qint64, QJsonObject> m_orders;
    QList<Line> m_lines;
    struct Answered
    {
        QString content;
        FakeReply reply;
    };
    QHash<QString, Answered> m_answered; // honoured keys: key → the first body and answer
    qint64 m_nextLine = 1000;
    int m_nextQuote = 0;
};
