#pragma once

// A TCP client socket that sends a block of bytes and reports the system's
// error number: the connection attempt runs on the system's own time-out, the
// writing and the closing each have a limit of their own. Nothing is read
// from the peer. Built straight on POSIX sockets (non-blocking, watched by
// QSocketNotifier) because the caller needs errno, which QTcpSocket hides.

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>

class QSocketNotifier;

class QVTRawTcpSocket : public QObject
{
    Q_OBJECT
public:
    // How a job ended.
    enum Outcome : int {
        Delivered = 0,   // every byte taken by the peer, connection closed
        TimedOut = -1,   // a limit below ran out
        // > 0: the system's error number (connect, SO_ERROR, send)
    };

    explicit QVTRawTcpSocket(QObject *parent = nullptr);
    ~QVTRawTcpSocket() override; // the connection, if any, is closed

    // Until every byte is in the system's hands.
    std::chrono::milliseconds flushLimit{8000};
    // Then until the peer has acknowledged them all and the socket is closed.
    std::chrono::milliseconds closeLimit{8000};

    // Connects to an IPv4 address (host byte order) and sends the bytes;
    // finished() follows once, never from inside this call.
    void send(quint32 ipv4, quint16 port, QByteArray bytes);

Q_SIGNALS:
    void finished(int outcome);

private:
    void onWritable();
    void startFlush();
    void writeSome();
    void checkAcknowledged();
    void finish(int outcome);
    void closeSocket();

    enum class Phase { Idle, Connecting, Flushing, Closing, Done };
    Phase m_phase = Phase::Idle;
    int m_fd = -1;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_limit;
    QTimer m_ackPoll;
};
