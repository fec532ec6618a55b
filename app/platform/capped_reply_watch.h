#pragma once

// A reply's body gathered under a byte cap, with the time limits of
// ReplyLimitWatch (a body limit included): a body that is announced or grows
// past the cap aborts the reply. For downloads from outside services, whose
// size and pace we do not control. Lives as a child of the reply.

#include "platform/reply_watch.h"

#include <QByteArray>

class CappedReplyWatch : public ReplyLimitWatch
{
public:
    CappedReplyWatch(QNetworkReply *reply, const Limits &limits, qint64 maxBytes);

    // The body read so far (all of it once the reply has finished unaborted).
    const QByteArray &body() const { return m_body; }
    // The reply was stopped because its body exceeded the cap.
    bool tooLarge() const { return m_tooLarge; }

protected:
    void takeData() override;

private:
    qint64 m_maxBytes;
    QByteArray m_body;
    bool m_tooLarge = false;
};
