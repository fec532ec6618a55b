/*
 * Runs a WebSocket server over TLS on the local machine for tests, backed by a certificate
 * authority that openssl creates in a temporary folder. FakeTlsAuthority::make writes a
 * self-signed authority and a server certificate signed by it for 127.0.0.1.
 * FakePrintRelay::listen calls make, loads that key and certificate and listens on a port the
 * system chooses. Incoming text frames are decoded and kept in order, and send goes to the most
 * recent client that is still alive.
 */
#include "fake_print_relay.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

bool relayOpenssl(const QStringList &arguments)
{
    // Output and errors share one channel, so the warning shows whichever openssl printed.
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A missing openssl, a run over sixty seconds, a crash or a nonzero exit all count as failure;
    // the warning names the subcommand, such as "req".
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.value(0)), openssl.readAll().constData());
        return false;
    }
    return true;
}

QByteArray relayReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which gives null key and certificate objects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FakeTlsAuthority::FakeTlsAuthority() = default;
FakeTlsAuthority::~FakeTlsAuthority() = default;

bool FakeTlsAuthority::make()
{
    // Each call replaces the folder, so files from an earlier call are dropped along with it.
    m_dir = std::make_unique<QTemporaryDir>();
    const auto path = [this](const char *name) { return m_dir->filePath(QLatin1String(name)); };
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString ec = QStringLiteral("ec");
    return relayOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec,
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes"), QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"),
                         path("ca.pem"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=QUORVANTE test authority"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && relayOpenssl({QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"), path("server.key"), QStringLiteral("-out"), path("server.csr"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        && relayOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("server.csr"),
                         QStringLiteral("-CA"), path("ca.pem"), QStringLiteral("-CAkey"), path("ca.key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), path("server.pem"),
                         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-extfile"), path("server.ext")});
}

QSslCertificate FakeTlsAuthority::caCertificate() const
{
    // Before make has run there is no folder, so this gives a null certificate.
    return m_dir ? QSslCertificate(relayReadFile(m_dir->filePath(QStringLiteral("ca.pem")))) : QSslCertificate();
}

QString FakeTlsAuthority::serverCertificatePath() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("server.pem")) : QString();
}

QString FakeTlsAuthority::serverKeyPath() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("server.key")) : QString();
}

FakePrintRelay::FakePrintRelay(QObject *parent)
    : QObject(parent)
{
}

FakePrintRelay::~FakePrintRelay()
{
    closeClients();
}

bool FakePrintRelay::listen()
{
    if (!m_authority.make())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Both files come from make, which has just succeeded; the key is read as elliptic-curve to
    // match the P-256 keys openssl produced.
    config.setPrivateKey(QSslKey(relayReadFile(m_authority.serverKeyPath()), QSsl::Ec));
    config.setLocalCertificate(QSslCertificate(relayReadFile(m_authority.serverCertificatePath())));
    // Connecting clients are not asked for a certificate; only the server proves itself.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QWebSocketServer(QStringLiteral("relay"), QWebSocketServer::SecureMode, this);
    m_server->setSslConfiguration(config);
    // Drains every pending connection in one pass, because several may be queued when the signal
    // arrives.
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *client = m_server->nextPendingConnection()) {
            client->setParent(this);
            client->setMaxAllowedIncomingMessageSize(4 * 1024 * 1024);
            m_clients.append(client);
            // Counts every connection accepted, including clients that have since gone, unlike
            // m_clients.
            ++m_connections;
            connect(client, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
                // Anything that is not a JSON object, such as an array or plain text, is kept as
                // {"raw": text}, so frames never loses a message.
                const QJsonObject frame = doc.isObject() ? doc.object() : QJsonObject{{QStringLiteral("raw"), text}};
                m_frames.append(frame);
                Q_EMIT frameReceived(frame);
            });
            connect(client, &QWebSocket::disconnected, this, [this, client] {
                m_clients.removeAll(client);
                client->deleteLater();
            });
            Q_EMIT clientConnected();
        }
    });
    // Port 0 lets the system pick a free port; port() reports it once listening succeeds.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakePrintRelay::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QSslCertificate FakePrintRelay::caCertificate() const
{
    return m_authority.caCertificate();
}

QList<QJsonObject> FakePrintRelay::framesOfType(const QString &type) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &frame : m_frames) {
        if (frame.value(QLatin1String("type")).toString() == type)
            out.append(frame);
    }
    return out;
}

QWebSocket *FakePrintRelay::client() const
{
    // Scans from the newest entry and skips pointers already cleared by deletion.
    for (qsizetype i = m_clients.size() - 1; i >= 0; --i) {
        if (m_clients.at(i))
            return m_clients.at(i);
    }
    return nullptr;
}

void FakePrintRelay::send(const QJsonObject &frame)
{
    sendText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void FakePrintRelay::sendText(const QString &text)
{
    // With no live client the text is dropped without error.
    if (QWebSocket *c = client())
        c->sendTextMessage(text);
}

void FakePrintRelay::closeClients()
{
    // Works on a copy because closing can emit disconnected, whose handler removes the client from
    // m_clients during the loop.
    const auto clients = m_clients;
    for (const QPointer<QWebSocket> &c : clients) {
        if (c)
            c->close();
    }
}
