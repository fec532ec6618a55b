#pragma once

// The time limits of one network reply: the connection until the request is
// on its way, the reply headers from the start, then the body — as a whole or
// as the longest gap between two chunks; the headers and body limits may be
// left out. On a limit the reply is aborted and
// the watch remembers which one fired. Lives as a child of the reply.
// Compiled into the library and into the host's updater alike.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QNetworkReply;

class ReplyLimitWatch : public QObject
{
public:
    enum class Abort { None, Connect, Headers, Body, Caller };

    struct Limits
    {
        std::chrono::milliseconds connect;
        std::optional<std::chrono::milliseconds> headers; // none: no limit
        std::optional<std::chrono::milliseconds> body;    // none: no limit
        bool bodyIsGap = false; // the body limit restarts with every chunk
    };

    ReplyLimitWatch(QNetworkReply *reply, const Limits &limits);

    Abort reason() const { return m_reason; }

protected:
    QNetworkReply *reply() const { return m_reply; }
    // Called on every readyRead and once more at the end (unless aborted).
    virtual void takeData() {}
    // Stops the reply for the caller's own reason; false when already over.
    // The abort finishes the reply at once, resuming whoever awaits it: record
    // the reason before calling this.
    bool abortForCaller();
    // A chunk arrived: with a gap limit, the body clock starts again.
    void bodyProgress();

private:
    void expire(Abort why);

    QNetworkReply *m_reply;
    bool m_bodyIsGap;
    QTimer m_connect, m_headers, m_body;
    bool m_hasBodyLimit;
    bool m_headersIn = false;
    Abort m_reason = Abort::None;
};
