/*
 * Records what each client sends to a local TCP listener, keeping one buffer per accepted
 * connection in arrival order. The newConnection handler appends a socket and an empty buffer
 * together, so m_connections and m_received share indexes. In stalled mode it connects no read
 * handlers, so nothing is recorded and closes are not counted.
 */
#include "fake_printer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

FakePrinter::FakePrinter(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // The index is taken before appending, so the lambdas below write into this
            // connection's own buffer; for example, the third client gets index 2.
            const qsizetype index = m_connections.size();
            m_connections.append(socket);
            m_received.append(QByteArray());
            if (m_stalled) {
                socket->setReadBufferSize(1); // Qt stops taking data from the system
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, index] { m_received[index] += socket->readAll(); });
            connect(socket, &QTcpSocket::readChannelFinished, this, [this, socket, index] {
                m_received[index] += socket->readAll();
                ++m_closed;
            });
        }
    });
}

FakePrinter::~FakePrinter() = default;

bool FakePrinter::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    // Accepted connections inherit a small receive window.
    const int size = 2048;
    ::setsockopt(int(m_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return true;
}

quint16 FakePrinter::port() const
{
    return m_server->serverPort();
}

QList<QByteArray> FakePrinter::jobs() const
{
    return m_received;
}
