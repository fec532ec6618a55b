/*
 * Maps channel names to handlers and runs each encoded call through the matching one, decoding
 * before and encoding after.
 */
#include "host_messenger.h"

HostMessenger::HostMessenger(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("qvtHostChannels"));
}

void HostMessenger::setHandler(const QString &channel, Handler handler)
{
    if (!m_handlers.contains(channel))
        m_order.append(channel);
    m_handlers.insert(channel, std::move(handler));
}

QByteArray HostMessenger::send(const QString &channel, const QByteArray &message)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.cend())
        return {};
    const auto call = qvtDecodeMethodCall(message);
    // An undecodable message on a known channel gets a bad_call error, not the empty reply.
    if (!call)
        return qvtEncodeErrorEnvelope(QStringLiteral("bad_call"));
    return qvtEncodeChannelReply((*it)(*call));
}
