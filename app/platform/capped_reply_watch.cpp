/*
 * Collects a reply's body under a byte cap, on top of ReplyLimitWatch. takeData aborts as soon as
 * the announced length, or the bytes kept plus the new chunk, exceed the cap, and it drops what
 * was kept.
 */
#include "capped_reply_watch.h"

#include <QNetworkReply>

CappedReplyWatch::CappedReplyWatch(QNetworkReply *reply, const Limits &limits, qint64 maxBytes)
    : ReplyLimitWatch(reply, limits)
    , m_maxBytes(maxBytes)
{
}

void CappedReplyWatch::takeData()
{
    const QVariant announced = reply()->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray chunk = reply()->readAll();
    if ((announced.isValid() && announced.toLongLong() > m_maxBytes) || m_body.size() + chunk.size() > m_maxBytes) {
        m_body.clear();
        m_tooLarge = true; // before the abort, which resumes the waiter at once
        abortForCaller();
        return;
    }
    if (chunk.isEmpty())
        return;
    m_body.append(chunk);
    bodyProgress();
}
