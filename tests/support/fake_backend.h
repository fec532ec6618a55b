#pragma once

// A scriptable HTTP/1.1 server on 127.0.0.1 standing in for the backend.
// Each route answers with a FakeReply (status, headers, body, a delay, a
// streamed body, a dropped connection) or a handler computing one; every
// request is recorded (method, path, query in order, headers, body).
// With listenTls() it serves HTTPS with a throw-away self-signed certificate.

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSslCertificate;
class QTcpServer;
class QTcpSocket;
class QTemporaryDir;
class QWebSocket;
class QWebSocketServer;

struct FakeRequest
{
    QByteArray method;
    QString target;   // as sent: path and raw query
    QString path;     // decoded path, no query
    QString rawQuery; // as sent, undecoded
    QList<QPair<QString, QString>> query; // decoded ("+" is a space), in order
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;
    quint16 peerPort = 0; // the client's port: one per connection

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    // The body read as a form, decoded, in order.
    QList<QPair<QString, QString>> form() const;
    QString formValue(const QString &key) const;
    // The body read as JSON (an object; empty when not one).
    QJsonValue json() const;
};

struct FakeChunk
{
    int delayMs = 0;
    QByteArray bytes;
};

struct FakeReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;               // before anything is sent
    bool streamed = false;         // body sent as chunks (chunked encoding)
    QList<FakeChunk> chunks;
    bool holdOpen = false;         // streamed: keep the response open after the chunks
    bool dropBeforeHeaders = false;// close the connection without a word
    bool dropAfterHeaders = false; // send headers announcing the body, then close
    bool neverAnswer = false;      // accept and keep silent
    int endDelayMs = 0;            // streamed: wait this long after the last chunk before ending

    static FakeReply json(const QJsonValue &value, int status = 200);
    static FakeReply text(const QByteArray &body, int status = 200,
                          const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    static FakeReply empty(int status = 200);
    // An event stream (text/event-stream): the lines as sent ("event: x",
    // "data: {...}", ": comment", blank lines...), each ended by "\n", sent at
    // once; the response then stays open holdMs before it ends (holdOpen for
    // a stream that never ends).
    static FakeReply eventStream(const QList<QByteArray> &lines, int holdMs = 0, int status = 200);
    FakeReply &withHeader(const QByteArray &name, const QByteArray &value);
    FakeReply &withDelay(int ms);
};

using FakeHandler = std::function<FakeReply(const FakeRequest &)>;
// Takes over a WebSocket upgrade on a path (the socket is handed over unread).
using FakeUpgradeHandler = std::function<void(QTcpSocket *socket, const FakeRequest &)>;

class FakeBackend : public QObject
{
    Q_OBJECT
public:
    explicit FakeBackend(QObject *parent = nullptr);
    ~FakeBackend() override;

    // Listens on 127.0.0.1 (port 0 = any free port).
    bool listen(quint16 port = 0);
    // Same, over TLS with a self-signed certificate made now (needs openssl).
    bool listenTls(quint16 port = 0);
    // The self-signed certificate of listenTls(), for clients that trust it.
    QSslCertificate tlsCertificate() const;
    quint16 port() const;
    QString origin() const;             // http://127.0.0.1:PORT (https with TLS)
    QString baseUrl() const;            // origin + "/admin/mobile_api"
    static constexpr const char *apiPath = "/admin/mobile_api";

    // Routes: method ("*" for any) and path, absolute (with "/admin/mobile_api"
    // for API endpoints: see api()).
    void on(const QByteArray &method, const QString &path, const FakeReply &reply);
    void on(const QByteArray &method, const QString &path, FakeHandler handler);
    void onUpgrade(const QString &path, FakeUpgradeHandler handler);
    // The back office's gateway "/admin/ajax.php": one route dispatching on
    // the query's "f" (method "*" for any); an unknown endpoint gets the
    // unrouted answer.
    void onAjax(const QByteArray &method, const QString &endpoint, FakeHandler handler);
    void onAjax(const QByteArray &method, const QString &endpoint, const FakeReply &reply);
    // The API path of an endpoint: api("/orders.php") = "/admin/mobile_api/orders.php".
    static QString api(const QString &endpoint);
    // Unrouted requests: 404 {"ok": false, "message": "Not found"} unless set.
    void setFallback(FakeHandler handler);

    // Request keys of payments and refunds ("payment_request_key"), as a
    // backend that records each key once keeps them: true the first time a
    // key is claimed on a path (an empty key: always), false for a repeat,
    // which a route then answers without recording anything again.
    bool claimRequestKey(const QString &path, const QString &key);
    QStringList claimedRequestKeys(const QString &path) const { return m_requestKeys.value(path); }

    // The longest request body taken; a longer Content-Length is refused with
    // 413, a negative or unreadable one with 400 (the connection closes).
    qsizetype maxBodyBytes = 64 * 1024 * 1024;

    // Held requests: those the rule admits are recorded as usual but neither
    // routed nor answered when they come; each waits, its connection open,
    // until the test answers it (answerHeld), in any order. route() gives
    // what the route would answer, running its handler, when the test lets a
    // held request reach it.
    void holdRequests(std::function<bool(const FakeRequest &)> rule) { m_holdRule = std::move(rule); }
    struct Held
    {
        quint64 id = 0;
        FakeRequest request;
    };
    const QList<Held> &heldRequests() const { return m_held; }
    // Sends the reply to a held request and forgets it; false when its
    // client went away meanwhile (nothing is sent then).
    bool answerHeld(quint64 id, const FakeReply &reply);
    FakeReply route(const FakeRequest &request);

    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QString &path) const;
    int countTo(const QString &path) const { return int(requestsTo(path).size()); }
    void clearRequests() { m_requests.clear(); }
    // Closes every open connection (streams included).
    void dropConnections();

Q_SIGNALS:
    void requestReceived(const FakeRequest &request);
    // A request the hold rule admitted, now waiting under its id.
    void requestHeld(quint64 id, const FakeRequest &request);

private:
    void accept(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const FakeRequest &request, const FakeReply &reply);
    void sendReply(QTcpSocket *socket, const FakeReply &reply, bool keepAlive);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    std::unique_ptr<QTemporaryDir> m_certDir;
    QHash<QString, FakeHandler> m_routes; // key: METHOD + ' ' + path
    QHash<QString, FakeUpgradeHandler> m_upgrades;
    QHash<QString, FakeHandler> m_ajaxRoutes; // key: METHOD + ' ' + endpoint
    FakeHandler m_fallback;
    QList<FakeRequest> m_requests;
    QHash<QString, QStringList> m_requestKeys; // by path
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::function<bool(const FakeRequest &)> m_holdRule;
    QList<Held> m_held;
    QHash<quint64, QPointer<QTcpSocket>> m_heldSockets;
    quint64 m_nextHeld = 0;
};

// A WebSocket endpoint of the fake backend on one path (by default the orders
// socket "/ws/orders"): the upgrade is handed from FakeBackend::onUpgrade to a
// QWebSocketServer. With an expected token, an upgrade whose "authorization"
// ("Bearer " + token) and "X-Mobile-Token" headers do not both carry it is
// refused with HTTP 401. Every upgrade asked is recorded.
class FakeWebSocketChannel : public QObject
{
    Q_OBJECT
public:
    explicit FakeWebSocketChannel(FakeBackend &backend, const QString &path = QStringLiteral("/ws/orders"),
                                  QObject *parent = nullptr);
    ~FakeWebSocketChannel() override;

    void setExpectedToken(const QString &token) { m_expectedToken = token; }
    // Upgrades this rule admits need no token (the rule sees the request).
    void setTokenlessRule(std::function<bool(const FakeRequest &)> rule) { m_tokenless = std::move(rule); }
    // Upgrades are answered with this HTTP status instead (0: accepted).
    void setRefuseStatus(int status) { m_refuseStatus = status; }
    // Upgrades are left unanswered (the connection stays open, silent).
    void setSilent(bool silent) { m_silent = silent; }
    // Whenever a client connects, this text is sent to it first (empty: nothing).
    void setGreeting(const QString &text) { m_greeting = text; }

    const QList<FakeRequest> &upgrades() const { return m_upgrades; }
    int refusedCount() const { return m_refused; }
    QList<QWebSocket *> clients() const;
    int clientCount() const { return int(clients().size()); }

    void sendText(const QString &text);      // to every client
    void sendBinary(const QByteArray &data); // to every client
    void closeAll();                         // a clean close of every client
    void abortAll();                         // every client's connection dropped

Q_SIGNALS:
    void clientConnected(QWebSocket *client);
    void clientDisconnected();
    void textReceived(const QString &text);

private:
    void upgrade(QTcpSocket *socket, const FakeRequest &request);

    QWebSocketServer *m_server = nullptr;
    QString m_expectedToken;
    std::function<bool(const FakeRequest &)> m_tokenless;
    int m_refuseStatus = 0;
    bool m_silent = false;
    QString m_greeting;
    int m_refused = 0;
    QList<FakeRequest> m_upgrades;
    QList<QPointer<QWebSocket>> m_clients;
    QList<QPointer<QTcpSocket>> m_held;
};
