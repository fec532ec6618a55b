#pragma once

// A network printer standing in for a real one: it listens on one address
// (the private test address inside the private network namespace), records
// the bytes of every connection and never closes its side. In stalled mode it
// accepts connections but never reads, with a small receive buffer, so the
// sender's data never gets through.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

class FakePrinter : public QObject
{
    Q_OBJECT
public:
    explicit FakePrinter(QObject *parent = nullptr);
    ~FakePrinter() override;

    bool listen(const QHostAddress &address, quint16 port = 0);
    quint16 port() const;
    void setStalled(bool stalled) { m_stalled = stalled; }

    // Bytes received so far, per connection in order of arrival.
    QList<QByteArray> jobs() const;
    int connectionCount() const { return int(m_connections.size()); }
    // Connections the sender has closed.
    int closedCount() const { return m_closed; }

private:
    QTcpServer *m_server = nullptr;
    bool m_stalled = false;
    int m_closed = 0;
    QList<QPointer<QTcpSocket>> m_connections;
    QList<QByteArray> m_received;
};

// The private address the raw-printing tests serve printers on.
inline QHostAddress fakePrinterAddress() { return QHostAddress(QStringLiteral("10.77.0.1")); }
