/*
 * Runs a small HTTP/1.1 server on the local host, plain or TLS, that records every request and
 * answers it from registered handlers. readFrom peeks at a socket's buffer, parses one request at
 * a time once its whole body is there, records it, and then either parks it (hold rule), hands the
 * socket to a WebSocket upgrade handler, or routes it by "METHOD path" with a "*" method wildcard,
 * then the fallback, then a JSON 404. answer and sendReply turn a FakeReply into bytes, with
 * delays, chunked streams, replies cut off partway, or no answer at all. FakeWebSocketChannel
 * plugs into the upgrade hook and either refuses, stays silent, or passes the socket to a
 * QWebSocketServer.
 */
#include "fake_backend.h"

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

QString decodeComponent(const QByteArray &raw)
{
    // '+' becomes a space before percent-decoding, so an encoded "%2B" still comes out as '+':
    // "a+b%2B" gives "a b+".
    QByteArray t = raw;
    t.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(t));
}

// Pairs are kept in order with duplicates; "a=1&b&a=2" gives (a,1), (b,""), (a,2), and lookups
// elsewhere return the first match.
QList<QPair<QString, QString>> decodePairs(const QByteArray &raw)
{
    QList<QPair<QString, QString>> out;
    if (raw.isEmpty())
        return out;
    for (const QByteArray &pair : raw.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            out.append({decodeComponent(pair), QString()});
        else
            out.append({decodeComponent(pair.left(eq)), decodeComponent(pair.mid(eq + 1))});
    }
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any status not listed still gets a well-formed status line.
    default: return "Status";
    }
}

// The size is written in hex: 26 bytes give "1a\r\n…\r\n". An empty input would produce
// "0\r\n\r\n", which is the end-of-stream marker.
QByteArray chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

} // namespace

// --- FakeRequest ---------------------------------------------------------------

QByteArray FakeRequest::header(const QByteArray &name) const
{
    // Header names are stored in lower case when the request is parsed, so the lookup lower-cases
    // the name it is given and returns the first match.
    const QByteArray lower = name.toLower();
    for (const auto &[k, v] : headers) {
        if (k == lower)
            return v;
    }
    return QByteArray();
}

bool FakeRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == lower; });
}

QString FakeRequest::queryValue(const QString &key) const
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return QString();
}

QList<QPair<QString, QString>> FakeRequest::form() const
{
    return decodePairs(body);
}

QString FakeRequest::formValue(const QString &key) const
{
    // The body is decoded again on every call.
    for (const auto &[k, v] : form()) {
        if (k == key)
            return v;
    }
    return QString();
}

QJsonValue FakeRequest::json() const
{
    // A body that is neither an array nor an object, or is not valid JSON, comes back as an empty
    // object.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

// --- FakeReply -----------------------------------------------------------------

FakeReply FakeReply::json(const QJsonValue &value, int status)
{
    FakeReply r;
    r.status = status;
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    // Any value that is not an array is written as an object, so a bare string or number becomes
    // {}.
    r.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

FakeReply FakeReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeReply r;
    r.status = status;
    r.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    r.body = body;
    return r;
}

FakeReply FakeReply::empty(int status)
{
    FakeReply r;
    r.status = status;
    return r;
}

FakeReply FakeReply::eventStream(const QList<QByteArray> &lines, int holdMs, int status)
{
    FakeReply r;
    r.status = status;
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/event-stream; charset=utf-8")});
    r.streamed = true;
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + '\n';
    // An empty line list adds no chunk, since a zero-length chunk would end the stream at once.
    if (!bytes.isEmpty())
        r.chunks.append(FakeChunk{0, bytes});
    // After the last chunk the stream stays open this many milliseconds before the terminator is
    // sent.
    r.endDelayMs = holdMs;
    return r;
}

FakeReply &FakeReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

FakeReply &FakeReply::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

// --- FakeBackend ---------------------------------------------------------------

FakeBackend::FakeBackend(QObject *parent)
    : QObject(parent)
{
}

FakeBackend::~FakeBackend()
{
    // Aborts the client sockets the server still tracks, so no connection outlives it.
    dropConnections();
}

bool FakeBackend::listen(quint16 port)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    // Binds only to the local host; port 0 lets the system pick one, which port() then reports.
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool FakeBackend::listenTls(quint16 port)
{
    // The directory is kept as a member: tlsCertificate reads the certificate back from it for
    // clients that need to trust it.
    m_certDir = std::make_unique<QTemporaryDir>();
    const QString key = m_certDir->filePath(QStringLiteral("key.pem"));
    const QString cert = m_certDir->filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // Makes a self-signed RSA certificate, valid for one day, whose common name matches the host
    // origin() uses.
    openssl.start(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                      key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    // Fails if openssl cannot be run, does not finish within 60 s, or exits with an error.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile keyFile(key), certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    // The server never asks the client for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto *server = new QSslServer(this);
    server->setSslConfiguration(config);
    m_server = server;
    m_tls = true;
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return server->listen(QHostAddress::LocalHost, port);
}

QSslCertificate FakeBackend::tlsCertificate() const
{
    if (!m_certDir)
        return QSslCertificate();
    QFile file(m_certDir->filePath(QStringLiteral("cert.pem")));
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(file.readAll());
}

quint16 FakeBackend::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString FakeBackend::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? u"https" : u"http").arg(port());
}

QString FakeBackend::baseUrl() const
{
    return origin() + QLatin1String(apiPath);
}

QString FakeBackend::api(const QString &endpoint)
{
    return QLatin1String(apiPath) + endpoint;
}

void FakeBackend::on(const QByteArray &method, const QString &path, const FakeReply &reply)
{
    on(method, path, [reply](const FakeRequest &) { return reply; });
}

void FakeBackend::on(const QByteArray &method, const QString &path, FakeHandler handler)
{
    // Keys look like "GET /path"; the method is upper-cased here and again in route(), so "get"
    // and "GET" reach the same handler.
    m_routes.insert(QString::fromLatin1(method.toUpper()) + u' ' + path, std::move(handler));
}

void FakeBackend::onUpgrade(const QString &path, FakeUpgradeHandler handler)
{
    m_upgrades.insert(path, std::move(handler));
}

void FakeBackend::onAjax(const QByteArray &method, const QString &endpoint, FakeHandler handler)
{
    m_ajaxRoutes.insert(QString::fromLatin1(method.toUpper()) + u' ' + endpoint, std::move(handler));
    // Every call registers the same "*" route again; it picks a handler by the "f" query value,
    // first with the request's method, then with "*". A method-specific route on this path added
    // through on() is found before it by route().
    on("*", QStringLiteral("/admin/ajax.php"), [this](const FakeRequest &request) {
        const QString endpoint = request.queryValue(QStringLiteral("f"));
        auto it = m_ajaxRoutes.constFind(QString::fromLatin1(request.method.toUpper()) + u' ' + endpoint);
        if (it == m_ajaxRoutes.constEnd())
            it = m_ajaxRoutes.constFind(QStringLiteral("* ") + endpoint);
        if (it != m_ajaxRoutes.constEnd())
            return (*it)(request);
        if (m_fallback)
            return m_fallback(request);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("Not found")}},
                               404);
    });
}

void FakeBackend::onAjax(const QByteArray &method, const QString &endpoint, const FakeReply &reply)
{
    onAjax(method, endpoint, [reply](const FakeRequest &) { return reply; });
}

void FakeBackend::setFallback(FakeHandler handler)
{
    m_fallback = std::move(handler);
}

QList<FakeRequest> FakeBackend::requestsTo(const QString &path) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : m_requests) {
        // Compares the decoded path only, so the query string does not affect the match.
        if (r.path == path)
            out.append(r);
    }
    return out;
}

// Grants each non-empty key once per path: the first claim returns true, any repeat returns false.
// An empty key is always granted.
bool FakeBackend::claimRequestKey(const QString &path, const QString &key)
{
    if (key.isEmpty())
        return true;
    QStringList &keys = m_requestKeys[path];
    if (keys.contains(key))
        return false;
    keys.append(key);
    return true;
}

bool FakeBackend::answerHeld(quint64 id, const FakeReply &reply)
{
    const auto at = std::find_if(m_held.begin(), m_held.end(), [id](const Held &h) { return h.id == id; });
    if (at == m_held.end())
        return false;
    // The request is copied out and the entry erased before answering, so it is removed even when
    // the client has already gone and false is returned.
    const FakeRequest request = at->request;
    m_held.erase(at);
    const QPointer<QTcpSocket> socket = m_heldSockets.take(id);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    answer(socket, request, reply);
    // readFrom returned early while this socket was held, so requests the client pipelined
    // meanwhile are read now; the socket is checked again because the answer may have closed it.
    if (socket && socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() > 0)
        readFrom(socket);
    return true;
}

void FakeBackend::dropConnections()
{
    // Loops over a copy, with the member already cleared, so the list being walked is not the one
    // that gets modified.
    const auto sockets = m_sockets;
    m_sockets.clear();
    for (const QPointer<QTcpSocket> &s : sockets) {
        if (s) {
            s->abort();
            s->deleteLater();
        }
    }
    m_buffers.clear();
}

void FakeBackend::accept(QTcpSocket *socket)
{
    m_sockets.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came in before the socket was picked up would otherwise wait for the next
    // readyRead.
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void FakeBackend::readFrom(QTcpSocket *socket)
{
    // While a request on this socket is held, later bytes stay buffered so replies cannot overtake
    // the held one.
    for (const QPointer<QTcpSocket> &held : std::as_const(m_heldSockets)) {
        if (held == socket)
            return; // a request of it waits for its answer
    }
    for (;;) {
        // Peeks instead of reading, so nothing is consumed until a whole request, headers and
        // body, is in the buffer.
        const QByteArray available = socket->peek(socket->bytesAvailable());
        const qsizetype headerEnd = available.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Lines are split on '\n' and trimmed, which also removes the '\r' of each CRLF.
        const QList<QByteArray> lines = available.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // A request line without at least a method and a target cannot be parsed, so the
        // connection is dropped.
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        FakeRequest request;
        request.method = requestLine.at(0);
        request.peerPort = socket->peerPort();
        const QByteArray target = requestLine.at(1);
        request.target = QString::fromUtf8(target);
        const qsizetype q = target.indexOf('?');
        // The path is stored percent-decoded, while target and rawQuery keep the bytes as sent.
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? target : target.left(q)));
        request.rawQuery = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
        request.query = decodePairs(q < 0 ? QByteArray() : target.mid(q + 1));
        qsizetype contentLength = 0;
        bool lengthUnreadable = false;
        bool lengthTooLarge = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length") {
                // Digits only: no sign, nothing past what a qsizetype holds.
                bool ok = !value.isEmpty()
                    && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
                const qlonglong length = ok ? value.toLongLong(&ok) : 0;
                lengthUnreadable = lengthUnreadable || !ok;
                // With several Content-Length headers, any unreadable one gives 400, otherwise any
                // one over the limit gives 413; among the rest, the last one is used.
                lengthTooLarge = lengthTooLarge || (ok && length > maxBodyBytes);
                if (ok && length <= maxBodyBytes)
                    contentLength = qsizetype(length);
            }
        }
        if (lengthUnreadable || lengthTooLarge) {
            // Answered at once, and the connection closed: what follows the
            // head cannot be told apart from a next request.
            socket->readAll();
            sendReply(socket,
                      lengthUnreadable ? FakeReply::text("Content-Length illisible", 400)
                                       : FakeReply::text("Corps trop long", 413),
                      false);
            return;
        }

        // Checked before the body is awaited, because a handshake has no body and the upgrade
        // handler reads the socket itself.
        if (request.header("upgrade").toLower() == "websocket" && m_upgrades.contains(request.path)) {
            // The socket is handed over with the handshake still unread.
            disconnect(socket, nullptr, this, nullptr);
            m_sockets.removeAll(socket);
            m_requests.append(request);
            Q_EMIT requestReceived(request);
            m_upgrades.value(request.path)(socket, request);
            return;
        }

        // Waits for more data; because peek left the buffer untouched, the next readyRead starts
        // parsing over from the beginning.
        if (available.size() < headerEnd + 4 + contentLength)
            return; // the body is still on its way
        socket->read(headerEnd + 4);
        request.body = socket->read(contentLength);
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        // The request is recorded and announced before it is held, so a test sees it and can later
        // call answerHeld with the emitted id.
        if (m_holdRule && m_holdRule(request)) {
            // Nothing more is read from this connection until it is answered.
            const quint64 id = ++m_nextHeld;
            m_held.append(Held{id, request});
            m_heldSockets.insert(id, socket);
            Q_EMIT requestHeld(id, request);
            return;
        }
        answer(socket, request, route(request));
        // Stops when the reply closed the connection; otherwise the loop goes on to any pipelined
        // request already in the buffer.
        if (!socket->isOpen() || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

FakeReply FakeBackend::route(const FakeRequest &request)
{
    // Tries the exact method first, then the "*" wildcard, then the fallback, and only then a JSON
    // 404.
    const QString method = QString::fromLatin1(request.method.toUpper());
    auto it = m_routes.constFind(method + u' ' + request.path);
    if (it == m_routes.constEnd())
        it = m_routes.constFind(QStringLiteral("* ") + request.path);
    if (it != m_routes.constEnd())
        return (*it)(request);
    if (m_fallback)
        return m_fallback(request);
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("Not found")}},
                           404);
}

void FakeBackend::answer(QTcpSocket *socket, const FakeRequest &request, const FakeReply &reply)
{
    // Keep-alive is the HTTP/1.1 default, so the connection closes only when the request asks for
    // it.
    const bool keepAlive = request.header("connection").toLower() != "close";
    // The client gets no answer; the socket stays open until one side closes it.
    if (reply.neverAnswer)
        return;
    if (reply.delayMs > 0) {
        // The guard drops the reply if the socket is deleted before the timer fires.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply, keepAlive] {
            if (guard)
                sendReply(guard, reply, keepAlive);
        });
        return;
    }
    sendReply(socket, reply, keepAlive);
}

void FakeBackend::sendReply(QTcpSocket *socket, const FakeReply &reply, bool keepAlive)
{
    // A reset before any byte is sent, seen by the client as a failed connection.
    if (reply.dropBeforeHeaders) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto &[name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasType = hasType || name.toLower() == "content-type";
    }
    // Replies with no Content-Type of their own, such as FakeReply::empty, still get one.
    if (!hasType)
        head += "Content-Type: text/plain; charset=utf-8\r\n";
    if (reply.streamed) {
        head += "Transfer-Encoding: chunked\r\nCache-Control: no-cache\r\n\r\n";
        socket->write(head);
        socket->flush();
        QPointer<QTcpSocket> guard(socket);
        int at = 0;
        for (const FakeChunk &c : reply.chunks) {
            // Each chunk's delay counts from the one before it: delays 0, 100 and 50 send at 0,
            // 100 and 150 ms.
            at += c.delayMs;
            QTimer::singleShot(at, this, [guard, bytes = c.bytes] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                    guard->write(chunk(bytes));
                    guard->flush();
                }
            });
        }
        // Unless the reply is held open, the terminating zero chunk follows the last chunk after
        // endDelayMs and then the connection closes, whatever keep-alive was asked.
        if (!reply.holdOpen) {
            QTimer::singleShot(at + reply.endDelayMs, this, [guard] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                    guard->write("0\r\n\r\n");
                    guard->disconnectFromHost();
                }
            });
        }
        return;
    }
    if (reply.dropAfterHeaders) {
        // The length announced is always more than what is sent: a 20-byte body announces 74 and
        // sends 10 bytes, so the client sees the body cut short.
        head += "Content-Length: " + QByteArray::number(qMax<qsizetype>(reply.body.size(), 64) + 10) + "\r\n\r\n";
        socket->write(head + reply.body.left(reply.body.size() / 2));
        socket->flush();
        // Closed, not reset: a reset can reach the client before it read the
        // headers, and Qt sends a request cut before any answer again by itself.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(20, this, [guard] {
            if (guard)
                guard->disconnectFromHost();
        });
        return;
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // The Connection header echoes the request's choice, and the socket is closed after writing
    // when keep-alive is off.
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    socket->flush();
    if (!keepAlive)
        socket->disconnectFromHost();
}

// --- FakeWebSocketChannel ----------------------------------------------------------

FakeWebSocketChannel::FakeWebSocketChannel(FakeBackend &backend, const QString &path, QObject *parent)
    : QObject(parent)
{
    // This server never listens on a port; it only takes sockets handed over from the backend's
    // upgrade hook, handshake bytes still unread.
    m_server = new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *client = m_server->nextPendingConnection()) {
            // Clients belong to the channel, so they are deleted with it if they have not
            // disconnected earlier.
            client->setParent(this);
            m_clients.append(client);
            connect(client, &QWebSocket::textMessageReceived, this, &FakeWebSocketChannel::textReceived);
            connect(client, &QWebSocket::disconnected, this, [this, client] {
                m_clients.removeAll(client);
                client->deleteLater();
                Q_EMIT clientDisconnected();
            });
            // The greeting goes out before clientConnected, so it is the first message every
            // client receives.
            if (!m_greeting.isEmpty())
                client->sendTextMessage(m_greeting);
            Q_EMIT clientConnected(client);
        }
    });
    // The handler stays registered on the backend after the channel is destroyed; through this
    // guard it then aborts any socket it receives.
    QPointer<FakeWebSocketChannel> self(this);
    backend.onUpgrade(path, [self](QTcpSocket *socket, const FakeRequest &request) {
        if (self)
            self->upgrade(socket, request);
        else
            socket->abort();
    });
}

FakeWebSocketChannel::~FakeWebSocketChannel()
{
    // Sockets held in silent mode never reached the WebSocket server, so they are closed here by
    // hand.
    for (const QPointer<QTcpSocket> &s : std::as_const(m_held)) {
        if (s)
            s->abort();
    }
}

void FakeWebSocketChannel::upgrade(QTcpSocket *socket, const FakeRequest &request)
{
    m_upgrades.append(request);
    // Silent mode records the attempt but never answers, leaving the client waiting for the
    // handshake.
    if (m_silent) {
        m_held.append(socket);
        return;
    }
    int refuse = m_refuseStatus;
    // With a token expected, both "Authorization: Bearer <token>" and "X-Mobile-Token: <token>"
    // must match, unless the tokenless predicate accepts the request; a set refuse status wins
    // over both.
    if (!refuse && !m_expectedToken.isEmpty() && !(m_tokenless && m_tokenless(request))) {
        const QByteArray token = m_expectedToken.toUtf8();
        if (request.header("authorization") != "Bearer " + token || request.header("x-mobile-token") != token)
            refuse = 401;
    }
    if (refuse) {
        ++m_refused;
        // The unread handshake is discarded before the refusal is written and the connection
        // closed.
        socket->readAll();
        socket->write("HTTP/1.1 " + QByteArray::number(refuse) + " " + reasonPhrase(refuse)
                      + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    m_server->handleConnection(socket);
}

QList<QWebSocket *> FakeWebSocketChannel::clients() const
{
    QList<QWebSocket *> out;
    for (const QPointer<QWebSocket> &c : m_clients) {
        // Only connected clients are returned, so the send and close helpers skip sockets that are
        // closing.
        if (c && c->state() == QAbstractSocket::ConnectedState)
            out.append(c);
    }
    return out;
}

void FakeWebSocketChannel::sendText(const QString &text)
{
    for (QWebSocket *c : clients()) {
        c->sendTextMessage(text);
        // Flushed at once so the message goes out without waiting for the event loop.
        c->flush();
    }
}

void FakeWebSocketChannel::sendBinary(const QByteArray &data)
{
    for (QWebSocket *c : clients()) {
        c->sendBinaryMessage(data);
        c->flush();
    }
}

void FakeWebSocketChannel::closeAll()
{
    for (QWebSocket *c : clients())
        c->close();
}

void FakeWebSocketChannel::abortAll()
{
    for (QWebSocket *c : clients())
        c->abort();
}
