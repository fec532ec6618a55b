// The desktop print agent and its relay connection.

#include "printing/desktop_print_relay.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/wait_latch.h"
#include "platform/preferences_store.h"
#include "platform/task_launch.h"
#include "printing/desktop_print_spool.h"
#include "printing/mobile_api_client_printers.h"
#include "printing/raw_print_job.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Messages about ended relay cycles go to this category.
Q_LOGGING_CATEGORY(lcPrintRelay, "qvt.printing.relay")

const QString DesktopPrintRelay::deviceIdKey = u"qvt_desktop_print_device_v1"_s;
// journalKey appends the enterprise number, so each enterprise keeps its own journal of relay
// jobs.
const QString DesktopPrintRelay::journalKeyPrefix = u"qvt_printed_relay_jobs_"_s;

namespace {

// A failure of the agent's own, reported to the backend with its text.
struct RelayJobFailure
{
    // Its text becomes the message of a "failed" job_ack.
    QString text;
};

// QJsonDocument can only serialise an array or an object. A bare value is therefore wrapped and
// the outer brackets are cut off; for example, the string JOB-1-A becomes ["JOB-1-A"] and then
// "JOB-1-A", with its escapes kept.
QString relayJsonText(const QJsonValue &value)
{
    // A one-element list written compactly, without its brackets.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

// The end of the JSON value starting at pos of a valid JSON text.
qsizetype relaySkipValue(const QString &text, qsizetype pos)
{
    // depth counts brackets opened outside strings. A string or bracketed value ends just past its
    // closing quote or bracket. A bare value ends at the first comma, blank or closing bracket at
    // depth 0. For example, in {"a":12} a scan from the 1 stops at '}'.
    int depth = 0;
    bool inString = false;
    for (; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == u'\\')
                ++pos;
            else if (c == u'"')
                inString = false;
            if (!inString && depth == 0)
                return pos + 1;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            // A closing bracket seen at depth 0 belongs to the enclosing value and ends a bare
            // value just before it.
            if (depth == 0)
                return pos;
            if (--depth == 0)
                return pos + 1;
        } else if (depth == 0 && (c == u',' || c.isSpace())) {
            return pos;
        }
    }
    return pos;
}

qsizetype relaySkipBlanks(const QString &text, qsizetype pos)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    return pos;
}

} // namespace

// Nothing starts here; run begins the agent.
DesktopPrintRelay::DesktopPrintRelay(QVTMobileApiClient *client, qint64 entreprise, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_entreprise(entreprise)
{
}

DesktopPrintRelay::~DesktopPrintRelay()
{
    // Listeners of closing, such as the retry and frame waits, are released, and the flag stops
    // later steps.
    m_closed = true;
    Q_EMIT closing();
}

void DesktopPrintRelay::run()
{
    // runAgent returns at once when it is already running, so a second run does not start a second
    // loop.
    qvtLaunch(runAgent(), "relais d’impression");
}

void DesktopPrintRelay::close()
{
    // The flag stops the retry loop. Closing the socket and emitting closing release whatever wait
    // the cycle is in, so the loop sees the flag without waiting for a timeout.
    m_closed = true;
    if (m_inventoryTimer)
        m_inventoryTimer->stop();
    if (QWebSocket *socket = m_socket)
        socket->close();
    Q_EMIT closing();
}

QString DesktopPrintRelay::journalKey() const
{
    return journalKeyPrefix + QString::number(m_entreprise);
}

// For enterprise 42 and device abc this gives "desktop-42-abc". connectionCycle rejects a
// registration whose agent_id differs from this.
QString DesktopPrintRelay::agentIdFor(const QString &deviceId) const
{
    return u"desktop-"_s + QString::number(m_entreprise) + u'-' + deviceId;
}

// The id is cached for the object's life. A stored value is reused only if it is exactly 32
// lowercase hex digits; anything else is replaced by a new random id.
QString DesktopPrintRelay::deviceId(QVTPreferencesStore &store)
{
    if (m_deviceId)
        return *m_deviceId;
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"[a-f0-9]{32}"_s));
    std::optional<QString> stored;
    try {
        stored = store.text(deviceIdKey);
    } catch (...) {
        // A value of another kind is replaced like a malformed one.
    }
    if (stored && pattern.match(*stored).hasMatch()) {
        m_deviceId = *stored;
        return *m_deviceId;
    }
    QByteArray raw(16, '\0');
    // Four 32-bit values fill the 16 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), 4);
    // toHex writes lowercase digits, so the new id passes the pattern on the next start.
    const QString fresh = QString::fromLatin1(raw.toHex());
    try {
        store.setText(deviceIdKey, fresh);
    } catch (...) {
        // An id that cannot be stored would differ at the next start and give a different agent
        // id, so it is refused rather than used.
        throw QVTApiException(u"Identifiant d’impression indisponible."_s);
    }
    m_deviceId = fresh;
    return fresh;
}

// Returns nullopt when the text is not a JSON object. Otherwise the members come back in the order
// of the text, each value read from the parsed object through qvtString. A repeated key keeps only
// its first position. The order matters because printNewJob evicts from the front when the journal
// is full.
std::optional<QVTRelayJournal> DesktopPrintRelay::parseJournal(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    // The members in the order of the text (a JSON object of Qt sorts them).
    QVTRelayJournal journal;
    // The check above guarantees that the first non-blank character is '{'.
    qsizetype pos = relaySkipBlanks(text, 0) + 1; // past '{'
    while (true) {
        pos = relaySkipBlanks(text, pos);
        if (pos >= text.size() || text.at(pos) == u'}')
            break;
        if (text.at(pos) == u',') {
            ++pos;
            continue;
        }
        const qsizetype keyEnd = relaySkipValue(text, pos);
        // The key is a JSON string that may hold escapes; parsing it inside a one-element array
        // decodes it.
        const QJsonDocument keyDoc = QJsonDocument::fromJson(QString(u'[' + text.mid(pos, keyEnd - pos) + u']').toUtf8());
        const QString key = keyDoc.array().at(0).toString();
        // Skips the ':' and then the member's value, landing on the ',' or '}' that follows.
        pos = relaySkipBlanks(text, keyEnd) + 1; // past ':'
        pos = relaySkipValue(text, relaySkipBlanks(text, pos));
        const auto known = std::find_if(journal.begin(), journal.end(), [&](const auto &m) { return m.first == key; });
        if (known == journal.end())
            journal.append({key, qvtString(object.value(key))});
    }
    return journal;
}

// The inverse of parseJournal in list order; for example, [("JOB-1-A","printed")] gives
// {"JOB-1-A":"printed"}.
QString DesktopPrintRelay::journalText(const QVTRelayJournal &journal)
{
    QString text = u"{"_s;
    for (qsizetype i = 0; i < journal.size(); ++i) {
        if (i > 0)
            text += u',';
        text += relayJsonText(journal.at(i).first) + u':' + relayJsonText(journal.at(i).second);
    }
    return text + u'}';
}

void DesktopPrintRelay::send(QWebSocket *socket, const QJsonObject &object)
{
    // A message for a socket that is missing or not connected is dropped silently.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Each cycle registers, connects and serves frames until the socket ends. A 401 or 403 stops the
// agent for good. Any other failure or a normal end waits retryDelay, or less if closed, and
// starts over. The QPointer is checked after every suspension because the relay may be destroyed
// while it waits.
QCoro::Task<> DesktopPrintRelay::runAgent()
{
    if (m_running)
        co_return;
    m_running = true;
    QPointer<DesktopPrintRelay> self(this);
    // The device id is read once and used by every cycle.
    const QString device = deviceId(QVTPreferencesStore::shared());
    while (!m_closed) {
        QString failure;
        bool refused = false;
        try {
            co_await connectionCycle(device);
        } catch (const QVTApiException &e) {
            failure = e.message;
            refused = e.statusCode && (*e.statusCode == 401 || *e.statusCode == 403);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        // Timers and the socket are torn down before cycleEnded is emitted.
        endCycle();
        if (!failure.isEmpty())
            qCInfo(lcPrintRelay, "relay cycle ended: %s", qPrintable(failure));
        Q_EMIT cycleEnded(failure);
        // A slot connected to cycleEnded may have destroyed the relay.
        if (!self)
            co_return;
        if (refused || m_closed)
            break;
        // closing releases the latch early, so close does not wait for the full retry delay.
        QVTLatch latch;
        QTimer wait;
        wait.setSingleShot(true);
        latch.releaseOn(&wait, &QTimer::timeout);
        latch.releaseOn(this, &DesktopPrintRelay::closing);
        wait.start(retryDelay);
        co_await qvtWaitFor(latch);
        if (!self)
            co_return;
    }
    // Reached only through a refusal or close, never when the relay was destroyed.
    m_stopped = true;
    Q_EMIT stopped();
}

void DesktopPrintRelay::endCycle()
{
    if (m_inventoryTimer) {
        m_inventoryTimer->stop();
        m_inventoryTimer->deleteLater();
        m_inventoryTimer = nullptr;
    }
    if (m_pingTimer) {
        m_pingTimer->stop();
        m_pingTimer->deleteLater();
        m_pingTimer = nullptr;
    }
    // A later connection must receive its own hello_ack before print jobs are served again.
    m_authorised = false;
    if (QWebSocket *socket = m_socket) {
        m_socket = nullptr;
        // Cuts the socket's connections to this relay so that its late signals reach no slot of
        // the relay.
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

// Registers the device over the API. The backend's proof is then presented on the websocket. The
// agent_id must match the one derived from this device. Returns normally when the socket ends or
// the relay closes, and throws on refusal, timeout, overflow or unreadable frames.
QCoro::Task<> DesktopPrintRelay::connectionCycle(QString device)
{
    QPointer<DesktopPrintRelay> self(this);
    if (!m_client)
        throw qvtClientClosedFailure();
    // 1-3: registration.
    const QJsonObject registration{{u"action"_s, u"relay_connect"_s}, {u"device_id"_s, device}};
    const QJsonObject reply = co_await companyPrinters(*m_client, registration);
    if (!self || m_closed)
        co_return;
    const QString agentId = qvtString(reply.value("agent_id"_L1)).trimmed();
    const QString proof = qvtString(reply.value("proof"_L1)).trimmed();
    if (agentId != agentIdFor(device) || proof.isEmpty())
        throw QVTApiException(u"Autorisation du relais invalide."_s);
    m_agentId = agentId;

    // 4: the local queues.
    const QStringList printers = co_await listDesktopPrinters();
    if (!self || m_closed)
        co_return;
    m_printers = printers;

    // 5-6: the socket.
    QUrl address;
    address.setScheme(u"wss"_s);
    // The relay always uses wss on the API's host. The port is set only when relayPort has a
    // value.
    address.setHost(QUrl(m_client ? m_client->baseUrl() : QString()).host());
    if (relayPort)
        address.setPort(*relayPort);
    address.setPath(u"/print-relay/ws"_s);
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(sslConfiguration);
    // A larger incoming message makes the socket close with CloseCodeTooMuchData, which the frame
    // loop turns into a failure.
    socket->setMaxAllowedIncomingFrameSize(quint64(messageByteLimit));
    socket->setMaxAllowedIncomingMessageSize(quint64(messageByteLimit));
    {
        // The wait ends on whichever comes first: connection, disconnection, error, the
        // connectLimit timeout or close.
        QVTLatch opened;
        QTimer limit;
        limit.setSingleShot(true);
        opened.releaseOn(socket, &QWebSocket::connected);
        opened.releaseOn(socket, &QWebSocket::disconnected);
        opened.releaseOn(&limit, &QTimer::timeout);
        opened.releaseOn(this, &DesktopPrintRelay::closing);
        QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &opened,
                         &QVTLatch::release);
        limit.start(connectLimit);
        socket->open(address);
        co_await qvtWaitFor(opened);
        if (!self)
            co_return;
        const bool open = socket->state() == QAbstractSocket::ConnectedState;
        if (m_closed || !open) {
            socket->abort();
            socket->deleteLater();
            if (m_closed)
                co_return;
            // A limit timer still running means an error or a disconnection ended the wait, not
            // the timeout.
            throw QVTApiException(limit.isActive() ? u"Relais indisponible."_s : u"Relais hors délai."_s);
        }
    }
    // The socket is stored only once it is open, so close and endCycle never touch one that is
    // still connecting.
    m_socket = socket;
    m_pingTimer = new QTimer(this);
    m_pingTimer->setInterval(pingInterval);
    // With the socket as context, the ping connection dies with the socket.
    connect(m_pingTimer, &QTimer::timeout, socket, [socket] { socket->ping(); });
    m_pingTimer->start();

    // Frames are queued as they come and handled one at a time; a queue past
    // its limit drops the connection.
    QObject frameContext;
    // These locals live in the coroutine frame, and the receiving lambda holds references to them.
    // frameContext is destroyed with that frame, which ends the connection before the references
    // could dangle.
    QStringList frames;
    qsizetype queued = 0;
    bool overflowed = false;
    const qsizetype queueLimit = queuedCharacterLimit;
    QObject::connect(socket, &QWebSocket::textMessageReceived, &frameContext,
                     [&frames, &queued, &overflowed, queueLimit, socket](const QString &text) {
                         if (overflowed)
                             return;
                         // Each frame costs its length plus frameKeepCharacters, so a flood of
                         // tiny frames also reaches the limit.
                         queued += text.size() + frameKeepCharacters;
                         if (queued > queueLimit) {
                             overflowed = true;
                             frames.clear();
                             // The abort is queued so the socket is not aborted inside its own
                             // textMessageReceived emission.
                             QMetaObject::invokeMethod(socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
                             return;
                         }
                         frames.append(text);
                     });

    // 7: the greeting.
    send(socket, QJsonObject{
                     {u"type"_s, u"agent_hello"_s},
                     {u"agent_id"_s, agentId},
                     {u"expires_at"_s, reply.value("expires_at"_L1)},
                     {u"proof"_s, reply.value("proof"_L1)},
                     {u"label"_s, QSysInfo::machineHostName()},
                     {u"platform"_s, u"macos"_s},
                     {u"printers"_s, QJsonArray::fromStringList(printers)},
                 });

    // 8-9: frames until the socket ends or the agent is closed.
    QPointer<QWebSocket> guard(socket);
    // Frames are handled one at a time: a print job is awaited before the next frame is taken, and
    // frames that arrive meanwhile wait in the queue and count against the limit.
    while (true) {
        if (!self || m_closed || !guard)
            co_return;
        if (overflowed)
            throw QVTApiException(u"Relais indisponible."_s);
        if (frames.isEmpty()) {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                // Ending by disconnection is a normal end of the cycle and leads to a retry. Only
                // a close for too much data counts as a failure.
                if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
                    throw QVTApiException(u"Relais indisponible."_s); // a message past the limit
                co_return;
            }
            QVTLatch next;
            next.releaseOn(socket, &QWebSocket::textMessageReceived);
            next.releaseOn(socket, &QWebSocket::disconnected);
            next.releaseOn(this, &DesktopPrintRelay::closing);
            co_await qvtWaitFor(next);
            continue;
        }
        const QString text = frames.takeFirst();
        // The cost is released as soon as the frame leaves the queue.
        queued -= text.size() + frameKeepCharacters;
        // An over-long frame is skipped without an answer and without ending the connection.
        if (text.size() > maxFrameCharacters)
            continue;
        const QByteArray utf8 = text.toUtf8();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
        if (error.error != QJsonParseError::NoError) {
            // A JSON value that is not an object or a list still counts.
            QJsonParseError wrapped;
            // Valid JSON that is a bare value, such as 5 or "x", parses inside brackets and is
            // then ignored as a frame without a type. Text that fails both ways ends the cycle.
            QJsonDocument::fromJson(QByteArray("[") + utf8 + QByteArray("]"), &wrapped);
            if (wrapped.error != QJsonParseError::NoError)
                throw QVTApiException(u"Message du relais illisible."_s);
        }
        const QJsonObject frame = doc.isObject() ? doc.object() : QJsonObject{};
        const QString type = qvtString(frame.value("type"_L1));
        if (type == "hello_ack"_L1) {
            // A refusal ends this cycle only. It is not a 401 or 403, so the agent retries after
            // the delay.
            if (!qvtBool(frame.value("ok"_L1)) || qvtString(frame.value("agent_id"_L1)) != m_agentId)
                throw QVTApiException(u"Autorisation du relais refusée."_s);
            m_authorised = true;
            // The timer is created once per cycle; endCycle deletes it.
            if (!m_inventoryTimer) {
                m_inventoryTimer = new QTimer(this);
                m_inventoryTimer->setInterval(inventoryPeriod);
                connect(m_inventoryTimer, &QTimer::timeout, this,
                        [this] { qvtLaunch(refreshInventory(), "inventaire des imprimantes"); });
                m_inventoryTimer->start();
            }
            Q_EMIT authorised();
        } else if (type == "ping"_L1) {
            send(socket, QJsonObject{{u"type"_s, u"pong"_s}});
        } else if (type == "print_job"_L1) {
            // A job that arrives before authorisation is dropped without a job_ack.
            if (m_authorised)
                co_await printJob(QVTPreferencesStore::shared(), guard, qvtMap(frame.value("job"_L1)));
        }
    }
}

void DesktopPrintRelay::writeJournal(QVTPreferencesStore &store, const QVTRelayJournal &journal)
{
    store.setText(journalKey(), journalText(journal));
}

// Jobs whose id, agent or enterprise do not match are ignored without an answer. For example,
// "JOB-12-3F" passes the id pattern, while "job-12-3f" fails it. The journal decides the outcome.
// A job recorded as printed is acknowledged again without printing. A job recorded in any other
// state is refused, since "printing" is stored before spooling. Only an unknown job is printed.
QCoro::Task<> DesktopPrintRelay::printJob(QVTPreferencesStore &store, QPointer<QWebSocket> socket, QJsonObject job)
{
    QPointer<DesktopPrintRelay> self(this);
    static const QRegularExpression idPattern(QRegularExpression::anchoredPattern(u"JOB-[0-9]+-[A-F0-9]+"_s));
    const QString jobId = qvtString(job.value("job_id"_L1));
    if (!idPattern.match(jobId).hasMatch() || qvtString(job.value("agent_id"_L1)) != m_agentId
        || qvtString(job.value("enterprise_id"_L1)) != QString::number(m_entreprise))
        co_return;

    std::optional<QVTRelayJournal> journal;
    try {
        const std::optional<QString> text = store.text(journalKey());
        // A missing journal counts as empty. A read failure leaves journal empty and leads to the
        // unreadable-journal branch.
        journal = text ? parseJournal(*text) : QVTRelayJournal{};
    } catch (...) {
        journal.reset();
    }

    QString status;
    QString message;
    // Called only in the branches after the null check, so journal is always set when it runs.
    const auto recorded = [&]() -> std::optional<QString> {
        for (const auto &member : std::as_const(*journal)) {
            if (member.first == jobId)
                return member.second;
        }
        return std::nullopt;
    };
    if (!journal) {
        // An unreadable journal is started afresh, so that later jobs go on;
        // this one is not printed (it may have been already).
        status = u"failed"_s;
        message = u"Journal d’impression indisponible."_s;
        try {
            writeJournal(store, {});
        } catch (...) {
        }
    } else if (const std::optional<QString> state = recorded(); state && *state == "printed"_L1) {
        status = u"printed"_s;
    } else if (state || m_closed) {
        status = u"failed"_s;
        message = u"Vérifiez la file de l’imprimante avant de relancer."_s;
    } else {
        // An empty message means the job was printed; otherwise it holds the failure text.
        message = co_await printNewJob(store, jobId, job);
        if (!self)
            co_return;
        status = message.isEmpty() ? u"printed"_s : u"failed"_s;
    }
    // The ack goes through the guarded pointer, so it is dropped if the socket is gone, while
    // jobAcknowledged is still emitted.
    send(socket, QJsonObject{{u"type"_s, u"job_ack"_s},
                             {u"job_id"_s, jobId},
                             {u"status"_s, status},
                             {u"message"_s, message}});
    Q_EMIT jobAcknowledged(jobId, status, message);
}

// Returns an empty string when printed, or else the failure text. The job is recorded as
// "printing" and saved before spooling, so a crash during the spool leaves a trace that keeps the
// job from being printed twice. An unreadable journal here starts from an empty one.
QCoro::Task<QString> DesktopPrintRelay::printNewJob(QVTPreferencesStore &store, QString jobId, QJsonObject job)
{
    QPointer<DesktopPrintRelay> self(this);
    // Read again: the journal this job is recorded in.
    QVTRelayJournal journal;
    try {
        if (const std::optional<QString> text = store.text(journalKey()))
            journal = parseJournal(*text).value_or(QVTRelayJournal{});
    } catch (...) {
    }
    const auto record = [&](const QString &state) {
        const auto known = std::find_if(journal.begin(), journal.end(), [&](const auto &m) { return m.first == jobId; });
        if (known != journal.end()) {
            known->second = state;
            return;
        }
        // When full, the oldest entries at the front are dropped. With a capacity of 3 and entries
        // A, B, C, a new D leaves B, C, D.
        while (journal.size() >= journalCapacity)
            journal.removeFirst();
        journal.append({jobId, state});
    };

    QString failure;
    try {
        const QString protocol = qvtString(job.value("protocol"_L1));
        QByteArray bytes;
        try {
            bytes = qvtDecodePrintBase64(qvtString(job.value("raw_base64"_L1)));
        } catch (const QVTMalformedContent &) {
            throw RelayJobFailure{u"Impression impossible."_s};
        }
        const QString printer = qvtString(job.value("printer"_L1));
        if ((protocol != "escpos"_L1 && protocol != "tspl"_L1) || bytes.isEmpty() || bytes.size() > maxJobBytes)
            throw RelayJobFailure{u"Données d’impression invalides."_s};
        record(u"printing"_s);
        try {
            // If the "printing" record cannot be saved, the job is failed before anything reaches
            // the printer.
            writeJournal(store, journal);
        } catch (...) {
            throw RelayJobFailure{u"Journal d’impression indisponible."_s};
        }
        // Checked after the save, so a job refused here is still recorded, as failed.
        if (m_closed)
            throw RelayJobFailure{u"Le relais est fermé."_s};
        try {
            co_await spoolDesktopPrint(printer, bytes);
        } catch (const QVTApiException &e) {
            throw RelayJobFailure{e.message};
        } catch (...) {
            throw RelayJobFailure{u"Impression impossible."_s};
        }
    } catch (const RelayJobFailure &f) {
        failure = f.text;
    } catch (...) {
        failure = u"Impression impossible."_s;
    }
    // Updates the job's existing record, normally the "printing" one, in place. A failure to save
    // it is ignored, so the result is still reported.
    record(failure.isEmpty() ? u"printed"_s : u"failed"_s);
    try {
        writeJournal(store, journal);
    } catch (...) {
    }
    co_return failure;
}

// Lists this computer's printers for the dialog, even without a connection. When the relay is
// connected and authorised and the list has changed since the last report, the new list is also
// sent to the backend and remembered.
QCoro::Task<QJsonObject> DesktopPrintRelay::localPrinterInventory()
{
    QPointer<DesktopPrintRelay> self(this);
    const QString device = deviceId(QVTPreferencesStore::shared());
    const QStringList list = co_await listDesktopPrinters();
    // The relay was destroyed during the listing.
    if (!self)
        throw QVTApiException(u"Le relais est fermé."_s);
    if (!m_closed && m_authorised && m_socket && list != m_printers) {
        m_printers = list;
        send(m_socket, QJsonObject{{u"type"_s, u"printer_inventory"_s},
                                   {u"printers"_s, QJsonArray::fromStringList(list)}});
    }
    co_return QJsonObject{{u"agent_id"_s, agentIdFor(device)},
                          {u"label"_s, u"Cet ordinateur"_s},
                          {u"printers"_s, QJsonArray::fromStringList(list)}};
}

// The periodic inventory timer ignores any failure, and the next tick tries again.
QCoro::Task<> DesktopPrintRelay::refreshInventory()
{
    try {
        co_await localPrinterInventory();
    } catch (...) {
    }
}
