// The realtime orders channel: the event-stream wait, the shared orders
// socket with its timers, and the per-establishment watch.

#include "mobile_api_client.h"

#include "establishment_watch.h"
#include "platform/task_launch.h"
#include "realtime_parsing.h"
#include "capped_reply_watch.h"
#include "wait_latch.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

namespace {

QString noSessionText()
{
    return QStringLiteral("Session API absente.");
}

// This and socketUnavailable both carry status 503. waitForOrdersEvent rethrows only 401 and 403
// from the stream, so a 503 thrown here leads to the socket fallback instead of reaching the
// caller.
QVTApiException streamUnavailable()
{
    return QVTApiException(QStringLiteral("Canal temps réel indisponible"), 503);
}

QVTApiException socketUnavailable()
{
    return QVTApiException(QStringLiteral("Canal WebSocket indisponible"), 503);
}

// Credentials travel only over TLS, or in the clear to this machine.
bool credentialTransportAllowed(const QUrl &url)
{
    // Checked on the final URL, after the base and path are joined. A plain http or ws address
    // passes only when qvtIsLoopbackHost accepts its host.
    return url.scheme() == u"https" || url.scheme() == u"wss" || qvtIsLoopbackHost(url.host());
}

using Latch = QVTLatch;

// Open is the only success. webSocketOpenError words TimedOut and SocketFailure separately, and
// Failure takes its default branch.
enum class WsOpenResult { Open, TimedOut, SocketFailure, Failure };

// Network-level errors (refused, host not found, timeouts, resource and proxy problems) become
// SocketFailure. Any code not listed, such as an SSL handshake error, takes the default branch and
// becomes Failure.
bool isSocketFailure(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::AddressInUseError:
    case QAbstractSocket::SocketAddressNotAvailableError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::TemporaryError:
        return true;
    default:
        return false;
    }
}

// QVTEstablishmentWatch also builds its messages here, so the client socket and the watch word the
// same outcome the same way. Open also takes the default branch.
QVTApiException webSocketOpenError(WsOpenResult result)
{
    switch (result) {
    case WsOpenResult::TimedOut:
        return QVTApiException(QStringLiteral("Canal WebSocket hors délai"), 503);
    case WsOpenResult::SocketFailure:
        return QVTApiException(QStringLiteral("Connexion WebSocket impossible."), 503);
    default:
        return socketUnavailable();
    }
}

// Opens the socket within the limit. A release of `cancel` gives up at once.
// On anything but Open the socket is left aborted.
QCoro::Task<WsOpenResult> openWebSocket(QWebSocket *socket, QNetworkRequest request, std::chrono::milliseconds limit,
                                        Latch *cancel)
{
    Latch settled;
    WsOpenResult result = WsOpenResult::Failure;
    const auto settle = [&settled, &result](WsOpenResult r) {
        if (settled.isReleased())
            return;
        result = r;
        settled.release();
    };
    QTimer timer;
    timer.setSingleShot(true);
    // Each connection uses settled as its context, so these lambdas, which capture locals by
    // reference, are disconnected when settled is destroyed as the coroutine finishes. The first
    // signal to call settle fixes the result, and the isReleased check makes every later signal a
    // no-op.
    QObject::connect(&timer, &QTimer::timeout, &settled, [&] { settle(WsOpenResult::TimedOut); });
    QObject::connect(socket, &QWebSocket::connected, &settled, [&] { settle(WsOpenResult::Open); });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &settled,
                     [&](QAbstractSocket::SocketError e) {
                         settle(isSocketFailure(e) ? WsOpenResult::SocketFailure : WsOpenResult::Failure);
                     });
    // A disconnect before connected, for example the server closing during the handshake, counts
    // as a network failure.
    QObject::connect(socket, &QWebSocket::disconnected, &settled, [&] { settle(WsOpenResult::SocketFailure); });
    // If the socket is deleted while the wait is running, the wait ends with Failure instead of
    // waiting for the timer.
    QObject::connect(socket, &QObject::destroyed, &settled, [&] { settle(WsOpenResult::Failure); });
    if (cancel)
        QObject::connect(cancel, &Latch::released, &settled, [&] { settle(WsOpenResult::Failure); });
    // The timer starts before open, so the limit also covers name lookup and the handshake.
    timer.start(limit);
    socket->open(request);
    co_await qvtWaitFor(settled);
    // The socket's signals are cut before the abort below, so anything the abort emits no longer
    // reaches settle.
    QObject::disconnect(socket, nullptr, &settled, nullptr);
    if (result != WsOpenResult::Open)
        socket->abort();
    co_return result;
}

} // namespace

// A connection of the orders socket in progress. Whoever finds it pending
// waits for settled(); its cancel latch makes the connection give up.
class OrdersSocketConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Releasing cancel on destruction makes an openWebSocket still waiting on this connection end
    // with Failure.
    ~OrdersSocketConnection() override { cancel.release(); }

    bool isSettled() const { return m_settled; }
    // Once settled: how the opening went, and whether the client took the socket.
    WsOpenResult result = WsOpenResult::Failure;
    // Stays false when the open succeeded but connectOrdersSocket found the generation had moved
    // on, so the socket was deleted instead of kept.
    bool adopted = false;
    // Only the first call emits settled(), so waiters are never woken a second time.
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled();
    }

    Latch cancel;

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

namespace {

// Waits until the pending connection settles or goes away, or the owner goes.
QCoro::Task<> waitForConnection(QPointer<OrdersSocketConnection> pending, QPointer<QObject> owner)
{
    // Returns at once when there is nothing to wait for: the connection is gone or already
    // settled, or the owner is already destroyed.
    if (!pending || pending->isSettled() || !owner)
        co_return;
    Latch latch;
    // The latch is released by whichever comes first, settled() or the owner's destruction.
    // Callers tell which one it was by inspecting pending afterwards.
    latch.releaseOn(pending.data(), &OrdersSocketConnection::settled);
    QObject::connect(owner.data(), &QObject::destroyed, &latch, &Latch::release);
    co_await qvtWaitFor(latch);
}

} // namespace

// --- the wait -------------------------------------------------------------------

QCoro::Task<QVTRealtimeEvent> QVTMobileApiClient::waitForOrdersEvent(QString cursor, int waitSeconds, QObject *owner)
{
    // The awaits below can outlive the client, so self is checked before any member is touched
    // again.
    QPointer self(this);
    // Without an owner of its own, the wait is the client's.
    const QPointer<QObject> waiter(owner ? owner : this);
    // Only an authorization refusal (401 or 403) from the stream is kept, so that it is rethrown
    // and not hidden by the socket fallback. Every other failure, including the 503 errors thrown
    // by waitForEventStream, leads to the socket.
    std::optional<QVTApiException> refusal;
    try {
        co_return co_await waitForEventStream(cursor, waitSeconds, waiter);
    } catch (const QVTApiException &e) {
        if (e.statusCode == 401 || e.statusCode == 403)
            refusal = e;
    } catch (...) {
        // any other failure of the stream falls back to the socket
    }
    // The owner check comes before the refusal, so a waiter whose owner is gone gets a ping, never
    // an exception.
    if (!waiter)
        co_return QVTRealtimeEvent::ping(); // its owner went: nobody waits any more
    if (refusal)
        throw *refusal;
    // m_disposed is read only after self is confirmed, because the member no longer exists once
    // the client is destroyed.
    if (!self || m_disposed)
        throw qvtClientClosedFailure();
    co_return co_await waitForOrdersSocketEvent(cursor, waitSeconds, waiter);
}

QCoro::Task<QVTRealtimeEvent> QVTMobileApiClient::waitForEventStream(QString cursor, int waitSeconds,
                                                                     QPointer<QObject> owner)
{
    const int wait = qvtClampRealtimeWait(waitSeconds);
    if (m_disposed)
        throw qvtClientClosedFailure();
    // A missing token fails before any network traffic.
    if (m_token.isEmpty())
        throw QVTApiException(noSessionText());
    // For example, a clamped wait of 25 and a cursor of " abc " give timeout=25 and cursor=abc. A
    // blank cursor leaves the cursor item out entirely.
    QueryItems query{{QStringLiteral("timeout"), QString::number(wait)}};
    const QString trimmedCursor = cursor.trimmed();
    if (!trimmedCursor.isEmpty())
        query.append({QStringLiteral("cursor"), trimmedCursor});
    // The token travels in the headers only, never in the address.
    const QUrl url(m_baseUrl + QStringLiteral("/orders_events.php?") + qvtEncodeQuery(query));
    if (!url.isValid() || url.host().isEmpty() || !credentialTransportAllowed(url))
        throw streamUnavailable();

    QNetworkRequest req = authorizedRequest(url);
    req.setRawHeader("accept", "text/event-stream");
    const QPointer<QVTMobileApiClient> self(this);
    QNetworkReply *reply = m_httpClient->get(req);
    // The connection, then a bound on the headers and one on the body, so that
    // a stalled stream cannot hold the wait; the body gathered under its cap.
    const std::chrono::milliseconds bound = wait * realtimeSecond + eventStreamMargin;
    // bound is the clamped wait times realtimeSecond plus eventStreamMargin. The server can
    // therefore answer at the end of its own wait before the client gives up. The same bound
    // applies to the headers and to the body.
    auto *watch = new CappedReplyWatch(reply, {connectLimit, bound, bound}, replyByteLimit);
    // The stream ends with its owner rather than holding a connection to its limit.
    if (owner)
        connect(owner.data(), &QObject::destroyed, reply, &QNetworkReply::abort);

    // Resumes on the reply's end, whether it ended normally, by abort from the watch, or by the
    // owner's destruction.
    co_await reply;

    // A size overflow is kept apart from the other aborts: it is reported as unavailable, while
    // any other watch abort reads as a timeout.
    const bool tooLarge = watch->tooLarge();
    const bool expired = watch->reason() != ReplyLimitWatch::Abort::None && !tooLarge;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString text = decodeBodyText(watch->body());
    const QNetworkReply::NetworkError error = reply->error();
    // The body, the status and the error are read before deleteLater, which frees the reply only
    // once control returns to the event loop.
    reply->deleteLater();
    if (self && !m_disposed)
        noteBackendExchange(url, statusAttribute.isValid(), error);

    if (tooLarge)
        throw streamUnavailable();
    if (expired)
        throw QVTApiException(QStringLiteral("Canal temps réel hors délai"), 503);
    // Without a status attribute, the transport failed before any HTTP answer arrived.
    if (!statusAttribute.isValid())
        throw streamUnavailable(); // no HTTP answer at all
    const int status = statusAttribute.toInt();
    // A non-2xx answer keeps its status code, so a 401 or 403 reaches waitForOrdersEvent as a
    // refusal. Its trimmed body becomes the message when it is not empty.
    if (status < 200 || status > 299) {
        const QString message = text.trimmed();
        throw QVTApiException(message.isEmpty() ? QStringLiteral("Erreur API HTTP %1").arg(status) : message, status);
    }
    // A body that folds into no event is treated as unavailable, which makes waitForOrdersEvent
    // try the socket.
    std::optional<QVTRealtimeEvent> event = foldEventStream(text);
    if (!event)
        throw streamUnavailable();
    co_return *event;
}

QCoro::Task<QVTRealtimeEvent> QVTMobileApiClient::waitForOrdersSocketEvent(QString cursor, int waitSeconds,
                                                                           QPointer<QObject> owner)
{
    const int wait = qvtClampRealtimeWait(waitSeconds);
    QPointer self(this);
    // Can return without a socket when the owner went during the connection; that case is caught
    // just below.
    co_await ensureOrdersWsConnected(cursor, owner);
    if (!self || !owner)
        co_return QVTRealtimeEvent::ping();

    // The first event emitted from now on, or a ping at the limit, at the
    // client's teardown or at the owner's. The timer lives here, so the wait
    // ends whatever happens to the client.
    Latch latch;
    // got starts as a ping, so every ending other than an event (the limit, disposing, or the
    // owner) yields a ping.
    QVTRealtimeEvent got = QVTRealtimeEvent::ping();
    // The ping timer also emits realtimeEvent, so a waiter is released at least once every
    // ordersPingPeriod while the socket is open. The isReleased check keeps the first event and
    // ignores the rest.
    connect(this, &QVTMobileApiClient::realtimeEvent, &latch, [&latch, &got](const QVTRealtimeEvent &event) {
        if (latch.isReleased())
            return;
        got = event;
        latch.release();
    });
    connect(this, &QVTMobileApiClient::disposing, &latch, &Latch::release);
    connect(owner.data(), &QObject::destroyed, &latch, &Latch::release);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &latch, &Latch::release);
    // No margin is added here, because this timer bounds only the local wait.
    limit.start(wait * realtimeSecond);
    co_await qvtWaitFor(latch);
    co_return got;
}

// --- the orders socket ------------------------------------------------------------

bool QVTMobileApiClient::ordersSocketOpen() const
{
    // closeOrdersWs clears both the socket and the establishment, so a closed socket never counts
    // as open.
    return m_ordersSocket && m_ordersSocketEntreprise > 0;
}

QUrl QVTMobileApiClient::buildOrdersWsUri(const QString &cursor, qint64 entreprise, bool withItems) const
{
    const QUrl base(m_baseUrl);
    QUrl uri;
    uri.setScheme(base.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    uri.setHost(base.host());
    // A port of -1 means the base named none, so the default port of the new scheme applies.
    if (base.port() != -1)
        uri.setPort(base.port());
    uri.setPath(QStringLiteral("/ws/orders"));
    QueryItems query{{QStringLiteral("entreprise"), QString::number(entreprise)}};
    if (withItems)
        query.append({QStringLiteral("with_items"), QStringLiteral("1")});
    query.append({QStringLiteral("with_products"), QStringLiteral("1")});
    query.append({QStringLiteral("with_fiscal"), QStringLiteral("1")});
    const QString trimmedCursor = cursor.trimmed();
    if (!trimmedCursor.isEmpty())
        query.append({QStringLiteral("cursor"), trimmedCursor});
    uri.setQuery(qvtEncodeQuery(query), QUrl::TolerantMode);
    return uri;
}

QCoro::Task<> QVTMobileApiClient::ensureOrdersWsConnected(QString cursor, QPointer<QObject> owner)
{
    if (m_disposed)
        throw qvtClientClosedFailure();
    if (m_token.isEmpty())
        throw QVTApiException(noSessionText());
    if (m_entreprise < 1)
        throw QVTApiException(QStringLiteral("Entreprise API absente."));
    // A socket already open for the current establishment is reused as it is; the cursor is not
    // sent again.
    if (m_ordersSocket && m_ordersSocketEntreprise == m_entreprise)
        co_return;
    // The joiner returns normally whatever the outcome. Only the starter throws, so one failed
    // open raises one error.
    if (m_pendingOrdersSocket) {
        // Joins the connection in progress; its failure belongs to its starter.
        co_await waitForConnection(m_pendingOrdersSocket, owner);
        co_return;
    }
    // Closing first also bumps the generation, so nothing still running for the old establishment
    // can be adopted.
    if (m_ordersSocket)
        closeOrdersWs(); // open for another establishment

    // The establishment is copied so that a later change to m_entreprise alters neither the URL
    // nor the binding the socket is adopted with.
    const qint64 entreprise = m_entreprise;
    const QUrl url = buildOrdersWsUri(cursor, entreprise);
    if (!url.isValid() || url.host().isEmpty() || !credentialTransportAllowed(url))
        throw socketUnavailable();

    // Parented to the client, so it dies with the client and pending then reads null.
    QPointer<OrdersSocketConnection> pending = new OrdersSocketConnection(this);
    m_pendingOrdersSocket = pending;
    // The connection runs on its own, so it completes for the client even if this waiter leaves.
    // Its outcome comes back only through pending.
    qvtLaunch(connectOrdersSocket(url, entreprise, pending), "Canal WebSocket");
    co_await waitForConnection(pending, owner);
    if (!pending)
        throw socketUnavailable(); // the client went meanwhile
    if (!pending->isSettled())
        co_return; // the owner went: the connection goes on for the client
    if (pending->result != WsOpenResult::Open)
        throw webSocketOpenError(pending->result);
    if (!pending->adopted)
        throw socketUnavailable(); // dropped meanwhile (identity change, close)
}

QCoro::Task<> QVTMobileApiClient::connectOrdersSocket(QUrl url, qint64 entreprise,
                                                      QPointer<OrdersSocketConnection> pending)
{
    QPointer self(this);
    // closeOrdersWs increments the generation. For example, if 4 is captured here and a close
    // moves the counter to 5, this open is discarded even when it succeeds.
    const quint64 generation = m_ordersSocketGeneration;
    // The socket has no parent until adopted: either adoptOrdersSocket takes it or deleteLater
    // frees it.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    // A message past the limit makes the socket close itself: the wait then
    // connects again, as after any end of the socket.
    socket->setMaxAllowedIncomingFrameSize(quint64(socketMessageByteLimit));
    socket->setMaxAllowedIncomingMessageSize(quint64(socketMessageByteLimit));

    const WsOpenResult result = co_await openWebSocket(socket, authorizedRequest(url), connectLimit, &pending->cancel);

    const bool current = self && generation == m_ordersSocketGeneration;
    // Clears only its own slot, never a pending connection started after a close.
    if (self && m_pendingOrdersSocket == pending)
        m_pendingOrdersSocket = nullptr;
    const bool adopted = result == WsOpenResult::Open && current;
    if (adopted)
        adoptOrdersSocket(socket, entreprise);
    else
        socket->deleteLater();
    // pending reads null when the client, its parent, was destroyed during the open.
    if (pending) {
        pending->result = result;
        pending->adopted = adopted;
        pending->settle();
        // deleteLater rather than delete, because settled() has just been emitted from this object
        // and its receivers may still be running.
        pending->deleteLater();
    }
}

void QVTMobileApiClient::adoptOrdersSocket(QWebSocket *socket, qint64 entreprise)
{
    // The client becomes the parent, so the socket is freed with it.
    socket->setParent(this);
    m_ordersSocket = socket;
    m_ordersSocketEntreprise = entreprise;
    // Each handler compares against m_ordersSocket, so a replaced socket's late signals can
    // neither close nor feed the current one.
    const auto endIfCurrent = [this, socket] {
        if (m_ordersSocket == socket)
            closeOrdersWs();
    };
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (m_ordersSocket == socket)
            onOrdersSocketText(text);
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, endIfCurrent);
    connect(socket, &QWebSocket::disconnected, this, endIfCurrent);
    connect(socket, &QWebSocket::pong, this, [this] { m_ordersPongDue = false; });

    // The timers are created once and reused for every socket; start() restarts them.
    if (!m_ordersPingTimer) {
        m_ordersPingTimer = new QTimer(this);
        connect(m_ordersPingTimer, &QTimer::timeout, this, [this] {
            if (m_ordersSocket)
                Q_EMIT realtimeEvent(QVTRealtimeEvent::ping());
        });
    }
    m_ordersPingTimer->start(ordersPingPeriod);

    if (!m_ordersKeepAliveTimer) {
        m_ordersKeepAliveTimer = new QTimer(this);
        connect(m_ordersKeepAliveTimer, &QTimer::timeout, this, &QVTMobileApiClient::onOrdersKeepAliveTick);
    }
    // The flag is reset so the first keep-alive tick sends a ping instead of closing the socket.
    m_ordersPongDue = false;
    m_ordersKeepAliveTimer->start(ordersSocketPingInterval);
}

// Takes two ticks to detect a dead peer. The first tick sets m_ordersPongDue and pings. If no pong
// has cleared the flag by the next tick, the socket is closed.
void QVTMobileApiClient::onOrdersKeepAliveTick()
{
    QWebSocket *socket = m_ordersSocket.data();
    // The timer outlived its socket, so it is stopped until the next adoption.
    if (!socket) {
        m_ordersKeepAliveTimer->stop();
        return;
    }
    if (m_ordersPongDue) {
        closeOrdersWs(); // the last ping went unanswered: the peer is gone
        return;
    }
    m_ordersPongDue = true;
    socket->ping();
}

void QVTMobileApiClient::onOrdersSocketText(const QString &text)
{
    // Text that yields no event is dropped without a signal.
    if (std::optional<QVTRealtimeEvent> event = realtimeEventFromSocketText(text))
        Q_EMIT realtimeEvent(*event);
}

void QVTMobileApiClient::closeOrdersWs()
{
    if (m_ordersPingTimer)
        m_ordersPingTimer->stop();
    if (m_ordersKeepAliveTimer)
        m_ordersKeepAliveTimer->stop();
    m_ordersPongDue = false;
    // The generation is bumped before the pending connection is cancelled. A connection that
    // finishes its open at this moment then sees a stale generation and is not adopted.
    ++m_ordersSocketGeneration;
    if (OrdersSocketConnection *pending = m_pendingOrdersSocket.data()) {
        m_pendingOrdersSocket = nullptr;
        pending->cancel.release();
    }
    m_ordersSocketEntreprise = 0;
    if (QWebSocket *socket = m_ordersSocket.data()) {
        m_ordersSocket = nullptr;
        // The socket is disconnected from the client before close, so the close emits nothing into
        // this client.
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        socket->deleteLater();
    }
}

// --- the establishment watch --------------------------------------------------------

QVTEstablishmentWatch *QVTMobileApiClient::watchEstablishmentChanges(qint64 id, QObject *parent)
{
    // Uses an empty cursor and leaves out with_items.
    const QUrl url = buildOrdersWsUri(QString(), id, false);
    // Problems are not thrown here. They are handed to the watch, which reports them through
    // failed once started.
    QString refusal;
    if (m_token.isEmpty())
        refusal = noSessionText();
    else if (!url.isValid() || url.host().isEmpty() || !credentialTransportAllowed(url))
        refusal = socketUnavailable().message;
    auto *watch = new QVTEstablishmentWatch(id, authorizedRequest(url), refusal, parent);
    // Set after construction and before start, which is where they are read.
    watch->connectLimit = connectLimit;
    watch->messageByteLimit = socketMessageByteLimit;
    return watch;
}

QVTEstablishmentWatch::QVTEstablishmentWatch(qint64 entreprise, QNetworkRequest request, QString refusal,
                                             QObject *parent)
    : QObject(parent)
    , m_entreprise(entreprise)
    , m_request(std::move(request))
    , m_refusal(std::move(refusal))
{
    m_connectTimer.setSingleShot(true);
    m_silenceTimer.setSingleShot(true);
    // Uses the same timeout message that the client socket gives for TimedOut.
    connect(&m_connectTimer, &QTimer::timeout, this, [this] { end(webSocketOpenError(WsOpenResult::TimedOut).message); });
    connect(&m_silenceTimer, &QTimer::timeout, this, [this] { end(QStringLiteral("Canal WebSocket hors délai")); });
}

QVTEstablishmentWatch::~QVTEstablishmentWatch()
{
    cancel();
}

// Only an Idle watch starts; a later call, even after the watch ended, does nothing.
void QVTEstablishmentWatch::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Connecting;
    if (!m_refusal.isEmpty()) {
        // The refusal is delivered on a later pass of the event loop, so a caller can still
        // connect failed and finished after start returns.
        QTimer::singleShot(0, this, [this] { end(m_refusal); });
        return;
    }
    // Parented to the watch, so the socket is freed with it.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingFrameSize(quint64(messageByteLimit));
    socket->setMaxAllowedIncomingMessageSize(quint64(messageByteLimit));
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, &QVTEstablishmentWatch::onConnected);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError e) { onSocketError(int(e)); });
    connect(socket, &QWebSocket::disconnected, this, &QVTEstablishmentWatch::onDisconnected);
    // Every message restarts the silence timer first. Only text that establishmentWatchSignals
    // accepts, received while Open, emits changed; binary messages only count as activity.
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        onMessage();
        if (m_state == State::Open && establishmentWatchSignals(text))
            Q_EMIT changed();
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, &QVTEstablishmentWatch::onMessage);
    m_connectTimer.start(connectLimit);
    socket->open(m_request);
}

// Ending is final and emits nothing; end is the path that signals.
void QVTEstablishmentWatch::cancel()
{
    if (m_state == State::Ended)
        return;
    m_state = State::Ended;
    m_connectTimer.stop();
    m_silenceTimer.stop();
    if (QWebSocket *socket = m_socket.data()) {
        m_socket = nullptr;
        // The handlers are cut before the abort so that the abort's signals cannot re-enter the
        // watch.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

void QVTEstablishmentWatch::onConnected()
{
    if (m_state != State::Connecting)
        return;
    m_state = State::Open;
    m_connectTimer.stop();
    // If nothing arrives within silenceLimit after this point or after the last message, the watch
    // ends with a timeout failure.
    m_silenceTimer.start(silenceLimit);
}

// While Open, a RemoteHostClosedError is a normal end with no failed signal; any other error
// reports a failure.
void QVTEstablishmentWatch::onSocketError(int error)
{
    const auto e = QAbstractSocket::SocketError(error);
    if (m_state == State::Connecting)
        end(webSocketOpenError(isSocketFailure(e) ? WsOpenResult::SocketFailure : WsOpenResult::Failure).message);
    else if (m_state == State::Open)
        end(e == QAbstractSocket::RemoteHostClosedError ? QString()
                                                         : QStringLiteral("Connexion WebSocket impossible."));
}

void QVTEstablishmentWatch::onDisconnected()
{
    if (m_state == State::Connecting)
        end(webSocketOpenError(WsOpenResult::SocketFailure).message);
    else if (m_state == State::Open)
        end(QString()); // the socket's end
}

void QVTEstablishmentWatch::onMessage()
{
    if (m_state == State::Open)
        m_silenceTimer.start(silenceLimit);
}

// A watch that was never started ignores end. cancel runs first so the state is already Ended
// while failed and then finished are emitted.
void QVTEstablishmentWatch::end(const QString &failure)
{
    if (m_state == State::Ended || m_state == State::Idle)
        return;
    cancel();
    if (!failure.isEmpty())
        Q_EMIT failed(failure);
    Q_EMIT finished();
}

#include "mobile_api_client_realtime.moc"
