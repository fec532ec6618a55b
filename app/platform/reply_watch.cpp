/*
 * Enforces a reply's limits with three single-shot timers owned by the watch, which is a child of
 * the reply. The first metaDataChanged ends the headers clock and starts the body clock, which
 * bodyProgress restarts in gap mode. Any expiry or abortForCaller records one reason and aborts
 * the reply.
 */
#include "reply_watch.h"

#include <QNetworkReply>

ReplyLimitWatch::ReplyLimitWatch(QNetworkReply *reply, const Limits &limits)
    : QObject(reply)
    , m_reply(reply)
    , m_bodyIsGap(limits.bodyIsGap)
    , m_hasBodyLimit(limits.body.has_value())
{
    for (QTimer *t : {&m_connect, &m_headers, &m_body})
        t->setSingleShot(true);
    if (limits.body)
        m_body.setInterval(*limits.body);
    connect(&m_connect, &QTimer::timeout, this, [this] { expire(Abort::Connect); });
    connect(&m_headers, &QTimer::timeout, this, [this] { expire(Abort::Headers); });
    connect(&m_body, &QTimer::timeout, this, [this] { expire(Abort::Body); });
    // The request going out or the TLS handshake ending both count as connected.
    connect(reply, &QNetworkReply::requestSent, this, [this] { m_connect.stop(); });
    connect(reply, &QNetworkReply::encrypted, this, [this] { m_connect.stop(); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_connect.stop();
        // Only the first metaDataChanged starts the body clock; a later one does not restart it.
        if (!m_headersIn) {
            m_headersIn = true;
            m_headers.stop();
            if (m_hasBodyLimit)
                m_body.start();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reason == Abort::None)
            takeData();
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        if (m_reason == Abort::None)
            takeData();
        m_connect.stop();
        m_headers.stop();
        m_body.stop();
    });
    m_connect.start(limits.connect);
    if (limits.headers)
        m_headers.start(*limits.headers);
}

bool ReplyLimitWatch::abortForCaller()
{
    if (m_reason != Abort::None || m_reply->isFinished())
        return false;
    expire(Abort::Caller);
    return true;
}

void ReplyLimitWatch::bodyProgress()
{
    if (m_bodyIsGap && m_hasBodyLimit && !m_reply->isFinished())
        m_body.start();
}

void ReplyLimitWatch::expire(Abort why)
{
    if (m_reason != Abort::None || m_reply->isFinished())
        return;
    // The reason is stored before abort(), which finishes the reply at once, so handlers of that
    // finish already read it.
    m_reason = why;
    m_reply->abort();
}
