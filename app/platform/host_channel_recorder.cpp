/*
 * Stands in for the host's channels in tests: send decodes each message with the real codec,
 * records it in calls, and answers with the reply scripted for that channel and method, else
 * defaultReply, encoded back through the codec.
 */
#include "host_channel_recorder.h"

namespace {

QString replyKey(const QString &channel, const QString &method)
{
    // The newline separator keeps ("ab", "c") and ("a", "bc") under different keys.
    return channel + QLatin1Char('\n') + method;
}

} // namespace

QVTRecordingHostChannels::QVTRecordingHostChannels(bool install)
{
    if (install)
        qvtSetHostChannels(this);
}

QVTRecordingHostChannels::~QVTRecordingHostChannels()
{
    if (&qvtHostChannels() == this)
        qvtSetHostChannels(nullptr);
}

void QVTRecordingHostChannels::setReply(const QString &channel, const QString &method, const QVTChannelReply &reply)
{
    m_replies.insert(replyKey(channel, method), reply);
}

QStringList QVTRecordingHostChannels::methods(const QString &channel) const
{
    QStringList out;
    for (const Call &call : calls) {
        if (call.channel == channel)
            out.append(call.method);
    }
    return out;
}

QByteArray QVTRecordingHostChannels::send(const QString &channel, const QByteArray &message)
{
    const auto call = qvtDecodeMethodCall(message);
    // A message that is not a method call gets a bad_call error and is not recorded.
    if (!call)
        return qvtEncodeErrorEnvelope(QStringLiteral("bad_call"));
    calls.append({channel, call->method, call->arguments});
    return qvtEncodeChannelReply(m_replies.value(replyKey(channel, call->method), defaultReply));
}
