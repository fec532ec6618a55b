#pragma once

// The desktop print agent: this computer as a print server of the
// establishment. It registers with the backend's printer directory, keeps a
// WebSocket to the backend's print relay, announces the local print queues,
// prints the jobs routed to them (each job id at most once, through a journal
// in the preferences) and acknowledges each.

#include "client/print_agent.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QTimer;
class QWebSocket;
class QVTMobileApiClient;
class QVTPreferencesStore;

// The printed-jobs journal: job id → "printing", "printed" or "failed", in
// insertion order.
using QVTRelayJournal = QList<QPair<QString, QString>>;

class DesktopPrintRelay : public QObject, public QVTPrintAgent
{
    Q_OBJECT
public:
    static const QString deviceIdKey;     // "qvt_desktop_print_device_v1"
    static const QString journalKeyPrefix; // "qvt_printed_relay_jobs_"
    static constexpr int journalCapacity = 512;
    static constexpr int maxJobBytes = 524288;
    static constexpr int maxFrameCharacters = 1048576;
    // A message the relay sends may take this many bytes (a frame of
    // maxFrameCharacters characters fits, to be skipped); past it the socket
    // closes and the cycle fails.
    static constexpr qint64 maxMessageBytes = 4 * 1024 * 1024;
    // The frames waiting while a job prints: each counts its characters and
    // frameKeepCharacters more; past the limit the cycle fails.
    static constexpr qsizetype maxQueuedCharacters = 16 * 1024 * 1024;
    static constexpr qsizetype frameKeepCharacters = 256;

    DesktopPrintRelay(QVTMobileApiClient *client, qint64 entreprise, QObject *parent = nullptr);
    ~DesktopPrintRelay() override;

    // QVTPrintAgent: starts runAgent (its failure is only logged); stops it.
    void run() override;
    void close() override;

    // Completes when the agent stops: closed, or refused by the backend
    // (401/403). Fails when this computer's device id cannot be stored.
    QCoro::Task<> runAgent();
    // {"agent_id", "label", "printers"} of this computer; announces a changed
    // list to the relay while authorised.
    QCoro::Task<QJsonObject> localPrinterInventory();
    // The same with every failure ignored (the inventory timer's action).
    QCoro::Task<> refreshInventory();
    // This computer's device id (32 lower-case hexadecimal digits), made and
    // stored on first use.
    QString deviceId(QVTPreferencesStore &store);

    qint64 entreprise() const { return m_entreprise; }
    QString journalKey() const;
    // "desktop-<establishment>-<device id>".
    QString agentIdFor(const QString &deviceId) const;
    bool isClosed() const { return m_closed; }
    bool isAuthorised() const { return m_authorised; }
    bool isStopped() const { return m_stopped; }
    QString agentId() const { return m_agentId; }
    QStringList printers() const { return m_printers; }

    // The journal as a JSON object text, in order; none when the text is not
    // a JSON object.
    static std::optional<QVTRelayJournal> parseJournal(const QString &text);
    static QString journalText(const QVTRelayJournal &journal);

    // The relay's port; none: the default one of wss. Only tests set it.
    std::optional<quint16> relayPort;
    // The TLS settings of the relay socket (certificates always verified).
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
    // Time limits and periods; tests shorten them.
    std::chrono::milliseconds connectLimit{8000};
    std::chrono::milliseconds pingInterval{25000};
    std::chrono::milliseconds inventoryPeriod{30000};
    std::chrono::milliseconds retryDelay{15000};
    // Size limits; tests lower them.
    qint64 messageByteLimit = maxMessageBytes;
    qsizetype queuedCharacterLimit = maxQueuedCharacters;

Q_SIGNALS:
    // close() was called, or the agent is being destroyed: waits end.
    void closing();
    // A connection cycle ended (its failure text, empty when it ended normally).
    void cycleEnded(const QString &failure);
    // The relay accepted the greeting.
    void authorised();
    // A job was acknowledged.
    void jobAcknowledged(const QString &jobId, const QString &status, const QString &message);
    // runAgent ended.
    void stopped();

private:
    QCoro::Task<> connectionCycle(QString deviceId);
    QCoro::Task<> printJob(QVTPreferencesStore &store, QPointer<QWebSocket> socket, QJsonObject job);
    QCoro::Task<QString> printNewJob(QVTPreferencesStore &store, QString jobId, QJsonObject job);
    void send(QWebSocket *socket, const QJsonObject &object);
    void endCycle();
    void writeJournal(QVTPreferencesStore &store, const QVTRelayJournal &journal);

    QPointer<QVTMobileApiClient> m_client;
    qint64 m_entreprise = 0;
    QPointer<QWebSocket> m_socket;
    QTimer *m_inventoryTimer = nullptr;
    QTimer *m_pingTimer = nullptr;
    bool m_closed = false;
    bool m_authorised = false;
    bool m_stopped = false;
    bool m_running = false;
    QString m_agentId;
    QStringList m_printers;
    std::optional<QString> m_deviceId;
};
