#pragma once

// The state of the public call screen: the board on screen, its transport
// (the orders socket that pushes it, HTTP reads while the socket has nothing
// valid, warm-up requests for orders in preparation, voice downloads) and the
// announcement of each order that becomes ready (a 5 s pulse, the chime, then
// the order's voice, played by the host's public-call player).
//
// The screen reads without the application's sign-in: its own network
// manager has no cookie jar and follows no redirect, and neither the socket
// nor a download carries a header of ours. The board and socket addresses
// carry the screen key: they are never logged.
//
// Late results are told apart by the socket attempt number, the board
// generation, and `paused`/`closed`, checked after every wait.

#include "callscreens/public_call_records.h"
#include "platform/app_lifecycle.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QVariantAnimation;
class QVTLatch;
class QWebSocket;

class PublicCallScreenPageState : public QObject
{
    Q_OBJECT
public:
    explicit PublicCallScreenPageState(QVTPublicCallScreen screen, QObject *parent = nullptr);
    ~PublicCallScreenPageState() override;

    const QVTPublicCallScreen &screen() const { return m_screen; }

    // ---- limits and delays (tests shorten them) ------------------------------------
    std::chrono::milliseconds connectLimit{9000};   // socket connection
    std::chrono::milliseconds idleLimit{50000};     // socket silence
    std::chrono::milliseconds boardTimeout{8000};   // board read, per step
    std::chrono::milliseconds slowTimeout{31000};   // warm-up and voice, per step
    std::chrono::milliseconds pollDelay{4000};      // next read while the socket has no cursor
    std::chrono::milliseconds failedPollDelay{12000};
    std::chrono::milliseconds warmupRetryDelay{3000};
    std::chrono::milliseconds reconnectUnit{1000};  // one step of the reconnection schedule
    std::chrono::milliseconds flashDuration{5000};
    double soundHoldScale = 1.0;                    // how long a sound holds, relative to its length
    qint64 boardMaxBytes = 1048576;
    qint64 voiceMaxBytes = 6291456;
    qint64 socketMessageMaxBytes = 4194304;         // a socket message (a board and its cursor) past it closes the socket
    static constexpr int maxReconnectSeconds = 15;

    // ---- transport fields ------------------------------------------------------------
    QWebSocket *socket = nullptr;
    int socketAttempt = 0;
    int reconnectSeconds = 1;
    QTimer *reconnectTimer = nullptr;
    QString cursor;
    int boardGeneration = 0;
    bool refreshing = false;
    bool refreshPending = false;
    QTimer *pollTimer = nullptr;
    QSet<QUrl> warmed;
    bool warming = false;
    QTimer *warmupTimer = nullptr;
    bool paused = false;
    bool closed = false;
    bool connectionLost = false;
    std::shared_ptr<QVTLatch> playback; // the stop signal of the sound being played

    // ---- page fields -----------------------------------------------------------------
    PublicCallBoard board;
    std::optional<QSet<QString>> readyKeys;
    QList<PublicCallOrder> queue;
    std::optional<PublicCallOrder> announced;
    bool announcing = false;
    QVariantAnimation *flash = nullptr; // 0 to 1 over flashDuration
    QByteArray chime;                   // loaded once, on first use, unless set

    // The flash's value now (0 to 1; 0 when it does not run).
    double flashValue() const;

    // ---- page start and end ----------------------------------------------------------
    // Observes the lifecycle, reads the board and connects the socket.
    void start();
    // Closing: stops everything, aborts every download and stops the sound.
    void close();
    void onLifecycle(QVTAppLifecycleState state);
    void pause();
    void resume();

    // ---- socket ------------------------------------------------------------------------
    void connectSocket();
    void disconnectSocket(int attempt);
    void closeSocket();
    void receive(const QString &message);

    // ---- HTTP ----------------------------------------------------------------------------
    // Starts a board read (or marks one pending behind the one in flight).
    void refresh();
    QCoro::Task<> runRefresh();
    // The body of a 2xx reply, within the time limit per step and the size
    // cap; throws QVTApiException otherwise (a 3xx included).
    QCoro::Task<QByteArray> download(QUrl url, QByteArray method, std::chrono::milliseconds timeout,
                                     qint64 maxBytes);
    void warmup();
    QCoro::Task<> runWarmup();
    QCoro::Task<std::optional<QByteArray>> voice(std::optional<QUrl> audio);

    // ---- sound -----------------------------------------------------------------------------
    // Plays checked WAV bytes on the host and waits for their length or the
    // stop signal.
    QCoro::Task<> playWav(QByteArray bytes, std::shared_ptr<QVTLatch> stop);
    void cancelPlayback();

    // ---- board and announcements ---------------------------------------------------------
    void applyBoard(const PublicCallBoard &next);
    void announce();
    QCoro::Task<> runAnnounce();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> announceSequence();
    void ensureChime();
    void abortDownloads();

    QVTPublicCallScreen m_screen;
    QNetworkAccessManager *m_http = nullptr;
    QList<QPointer<QNetworkReply>> m_downloads;
    QTimer *m_idleTimer = nullptr;
    int m_idleAttempt = 0;
    bool m_started = false;
};
