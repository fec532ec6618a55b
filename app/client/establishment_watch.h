#pragma once

// A light watch of one establishment's orders, on a WebSocket of its own
// (independent of the client's orders socket). Nothing happens until start().
// It emits changed() for each message of type "connected", "hello" or
// "orders_changed"; it ends when the socket ends, on a failure (connection,
// socket error) or after a silence of silenceLimit. cancel() (or deleting it)
// closes the socket without a further signal.

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QWebSocket;

class QVTEstablishmentWatch : public QObject
{
    Q_OBJECT
public:
    // request: the socket address with the credential headers. A non-empty
    // refusal makes start() fail with it without opening anything.
    QVTEstablishmentWatch(qint64 entreprise, QNetworkRequest request, QString refusal = {},
                          QObject *parent = nullptr);
    ~QVTEstablishmentWatch() override;

    qint64 entreprise() const { return m_entreprise; }
    QUrl address() const { return m_request.url(); }
    bool isActive() const { return m_state == State::Connecting || m_state == State::Open; }

    // Opens the socket. A second call does nothing.
    void start();
    // Closes the socket; no signal follows.
    void cancel();

    std::chrono::milliseconds connectLimit{12000};
    std::chrono::milliseconds silenceLimit{50000};
    // A message past this closes the socket (the end of the watch).
    qint64 messageByteLimit = 32 * 1024 * 1024;

Q_SIGNALS:
    void changed();
    // The stream failed (French message); finished() follows.
    void failed(const QString &message);
    // The stream has ended, for whatever reason other than cancel().
    void finished();

private:
    enum class State { Idle, Connecting, Open, Ended };
    void onConnected();
    void onSocketError(int error);
    void onDisconnected();
    void onMessage();
    void end(const QString &failure);

    qint64 m_entreprise = 0;
    QNetworkRequest m_request;
    QString m_refusal;
    State m_state = State::Idle;
    QPointer<QWebSocket> m_socket;
    QTimer m_connectTimer;
    QTimer m_silenceTimer;
};
