#pragma once

// The backend's print relay for the desktop print agent's tests: a secure
// WebSocket server on 127.0.0.1 whose certificate is signed by a throw-away
// certificate authority made with openssl when it starts. Clients trust it by
// adding caCertificate() to their TLS settings. Every text frame received is
// recorded, decoded.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <memory>

class QTemporaryDir;
class QWebSocket;
class QWebSocketServer;

// A certificate authority and one server certificate it signed, for
// 127.0.0.1 (subject alternative name), in a temporary folder.
class FakeTlsAuthority
{
public:
    FakeTlsAuthority();
    ~FakeTlsAuthority();
    // Makes both with openssl; false when that fails.
    bool make();
    QSslCertificate caCertificate() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

class FakePrintRelay : public QObject
{
    Q_OBJECT
public:
    explicit FakePrintRelay(QObject *parent = nullptr);
    ~FakePrintRelay() override;

    bool listen();
    quint16 port() const;
    QSslCertificate caCertificate() const;

    // Frames received from every client, in order (non-JSON text as {"raw": text}).
    const QList<QJsonObject> &frames() const { return m_frames; }
    QList<QJsonObject> framesOfType(const QString &type) const;
    QWebSocket *client() const; // the last client still connected
    int connections() const { return m_connections; }

    void send(const QJsonObject &frame);
    void sendText(const QString &text);
    void closeClients();

Q_SIGNALS:
    void clientConnected();
    void frameReceived(const QJsonObject &frame);

private:
    FakeTlsAuthority m_authority;
    QWebSocketServer *m_server = nullptr;
    QList<QPointer<QWebSocket>> m_clients;
    QList<QJsonObject> m_frames;
    int m_connections = 0;
};
