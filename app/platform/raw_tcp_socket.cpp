// A TCP client socket on POSIX calls, reporting errno.

#include "platform/raw_tcp_socket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if __has_include(<linux/sockios.h>)
#include <linux/sockios.h>
#endif

namespace {

// How often the closing phase asks whether the peer has acknowledged everything.
constexpr int kRawTcpAckPollMs = 20;

// Reads the socket's pending error through SO_ERROR, which also clears it; when getsockopt itself
// fails, its errno is returned instead, so any non-zero result is an error number either way.
int rawTcpPendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

QVTRawTcpSocket::QVTRawTcpSocket(QObject *parent)
    : QObject(parent)
{
    // One single-shot timer serves both limits: startFlush starts it with flushLimit and writeSome
    // restarts it with closeLimit; when it fires, the job ends as TimedOut.
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(TimedOut); });
    m_ackPoll.setInterval(kRawTcpAckPollMs);
    connect(&m_ackPoll, &QTimer::timeout, this, &QVTRawTcpSocket::checkAcknowledged);
}

QVTRawTcpSocket::~QVTRawTcpSocket()
{
    // A job still running when the object goes loses its descriptor and notifier here; finish is
    // not called, so no finished() follows.
    closeSocket();
}

void QVTRawTcpSocket::send(quint32 ipv4, quint16 port, QByteArray bytes)
{
    // Each object runs one job: nothing sets the phase back to Idle, so a second send trips this
    // assertion in a debug build.
    Q_ASSERT(m_phase == Phase::Idle);
    m_bytes = std::move(bytes);
    m_written = 0;
    // Non-blocking, so connect and send return at once and the event loop is never held; CLOEXEC
    // keeps the descriptor out of child processes.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        // finish defers the signal, so a failure this early still reaches a caller that connects
        // to finished() after send returns.
        finish(errno);
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    m_phase = Phase::Connecting;
    // A connect that completes at once skips the notifier's wait and starts writing straight away.
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        startFlush();
        return;
    }
    if (errno != EINPROGRESS) {
        finish(errno);
        return;
    }
    // The system's own connection time-out applies: no limit of ours here.
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    // Writability marks the end of a non-blocking connect, whether it succeeded or not; onWritable
    // reads SO_ERROR to tell which.
    connect(m_notifier, &QSocketNotifier::activated, this, &QVTRawTcpSocket::onWritable);
}

void QVTRawTcpSocket::onWritable()
{
    if (m_phase == Phase::Connecting) {
        const int error = rawTcpPendingError(m_fd);
        if (error != 0) {
            finish(error);
            return;
        }
        startFlush();
    } else if (m_phase == Phase::Flushing) {
        writeSome();
    }
}

void QVTRawTcpSocket::startFlush()
{
    m_phase = Phase::Flushing;
    // The flush limit only covers the writing; writeSome replaces it with closeLimit once every
    // byte is queued.
    m_limit.start(flushLimit);
    // The notifier already exists when the connect went through EINPROGRESS; it is made here only
    // after a connect that completed at once.
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &QVTRawTcpSocket::onWritable);
    }
    writeSome();
}

void QVTRawTcpSocket::writeSome()
{
    while (m_written < m_bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t sent = ::send(m_fd, m_bytes.constData() + m_written, size_t(m_bytes.size() - m_written),
                                    MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return; // the notifier calls again when there is room
            finish(errno);
            return;
        }
        // A partial send is normal on a non-blocking socket: the loop continues from the first
        // byte not yet taken.
        m_written += sent;
    }
    // Everything is queued: close our side and wait for the acknowledgements.
    m_notifier->setEnabled(false);
    ::shutdown(m_fd, SHUT_WR);
    // The write side is shut by now: FIN follows the queued data while the descriptor stays open,
    // so SO_ERROR and the queue size can still be read.
    m_phase = Phase::Closing;
    m_limit.start(closeLimit);
    m_ackPoll.start();
    // Checked at once, so with nothing left unacknowledged the job ends without waiting for the
    // first poll.
    checkAcknowledged();
}

void QVTRawTcpSocket::checkAcknowledged()
{
    if (m_phase != Phase::Closing)
        return;
    if (const int error = rawTcpPendingError(m_fd); error != 0) {
        finish(error);
        return;
    }
#ifdef SIOCOUTQ
    int unacknowledged = 0;
    // SIOCOUTQ counts the bytes still in the send queue, sent but unacknowledged ones included;
    // while any remain the poll tries again. Where SIOCOUTQ is not defined, or the ioctl fails,
    // the job counts as delivered.
    if (::ioctl(m_fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0)
        return;
#endif
    finish(Delivered);
}

void QVTRawTcpSocket::finish(int outcome)
{
    // Only the first outcome counts; a later limit, poll or notifier call that reaches here is
    // ignored.
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    m_limit.stop();
    m_ackPoll.stop();
    // Closing here, before the deferred signal, frees the descriptor even if nobody ever handles
    // finished().
    closeSocket();
    // Never from inside send(): the caller may not be listening yet.
    QMetaObject::invokeMethod(this, [this, outcome] { Q_EMIT finished(outcome); }, Qt::QueuedConnection);
}

void QVTRawTcpSocket::closeSocket()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater(); // may be inside its own signal
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
