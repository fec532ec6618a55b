/*
 * Accepts connections on a free local port and relays each one, in both directions, to
 * `targetPort` on the local host. The mode set by `setMode` is read as each connection arrives and
 * as each chunk is relayed. Normal passes chunks on at once, Slow holds each chunk for the delay,
 * and Down refuses new connections while `cutAll` aborts the open ones. Each client socket is the
 * parent of its upstream socket, so both go away together. Bytes the program sends before the
 * upstream has connected wait in a buffer.
 */
#include "backend_proxy.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

BackendProxy::BackendProxy(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &BackendProxy::accept);
}

bool BackendProxy::listen()
{
    // Port 0 lets the system choose a free port; `port()` then reports it.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void BackendProxy::setMode(Mode mode, int delayMs)
{
    m_mode = mode;
    m_delayMs = delayMs;
    // Every open client is connected to `cutAll` in `accept`, so this one emit aborts all of them.
    if (mode == Mode::Down)
        Q_EMIT cutAll();
}

void BackendProxy::accept()
{
    // Loops until `nextPendingConnection` returns null, so one signal drains every connection
    // queued so far.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        if (m_mode == Mode::Down) {
            client->abort();
            client->deleteLater();
            continue;
        }
        // Parented to the client, so deleting the client also deletes the upstream socket.
        auto *upstream = new QTcpSocket(client);
        // Guards for the lambdas and timers, which may run after either socket is gone; a guard
        // then reads null.
        const QPointer<QTcpSocket> clientGuard(client);
        const QPointer<QTcpSocket> upstreamGuard(upstream);
        // Bytes are passed on in order: a slow relay delays each chunk by the
        // same amount, so they arrive in the order they were read.
        auto relay = [this](const QPointer<QTcpSocket> &to, const QByteArray &bytes) {
            if (m_mode == Mode::Slow && m_delayMs > 0) {
                // The timer is tied to the receiving socket, so it does not fire once that socket
                // is destroyed.
                QTimer::singleShot(m_delayMs, to.data(), [to, bytes] {
                    if (to && to->state() == QAbstractSocket::ConnectedState)
                        to->write(bytes);
                });
            } else if (to && to->state() == QAbstractSocket::ConnectedState) {
                to->write(bytes);
            }
        };
        // Holds what the client sends before the upstream connects. It lives on the heap so every
        // lambda below shares it, and it is freed when the client is destroyed.
        QByteArray *early = new QByteArray;
        connect(client, &QObject::destroyed, [early] { delete early; });
        connect(client, &QTcpSocket::readyRead, client, [=] {
            const QByteArray bytes = clientGuard->readAll();
            if (upstreamGuard && upstreamGuard->state() == QAbstractSocket::ConnectedState)
                relay(upstreamGuard, bytes);
            else
                early->append(bytes);
        });
        // The buffered bytes go out first, ahead of any later chunk, and the buffer is cleared so
        // they are sent only once.
        connect(upstream, &QTcpSocket::connected, upstream, [=] {
            if (!early->isEmpty()) {
                relay(upstreamGuard, *early);
                early->clear();
            }
        });
        connect(upstream, &QTcpSocket::readyRead, upstream, [=] { relay(clientGuard, upstreamGuard->readAll()); });
        // The upstream's end reaches the program after the bytes before it.
        auto close = [this, clientGuard] {
            // In Slow mode the close waits one more millisecond than a chunk does. With a delay of
            // 800 ms, a chunk read just before the end is written at 800 ms and the close runs at
            // 801 ms.
            QTimer::singleShot(m_mode == Mode::Slow ? m_delayMs + 1 : 0, clientGuard.data(), [clientGuard] {
                if (clientGuard) {
                    clientGuard->disconnectFromHost();
                    clientGuard->deleteLater();
                }
            });
        };
        connect(upstream, &QTcpSocket::disconnected, client, close);
        connect(upstream, &QTcpSocket::errorOccurred, client, close);
        // A member slot: the socket also says it is disconnected from its own
        // destructor, where a typed pointer to it no longer holds.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(this, &BackendProxy::cutAll, client, [clientGuard] {
            if (clientGuard) {
                clientGuard->abort();
                clientGuard->deleteLater();
            }
        });
        // Asynchronous; the `connected` handler above flushes whatever arrived meanwhile.
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}
