/*
 * Forwards each update method at once through the host channel registry, turning error and
 * not-implemented replies into DesktopHostError and returning the result otherwise.
 */
#include "desktop_updates_channel.h"

#include "platform/host_channel.h"

QCoro::Task<QVariant> DesktopUpdatesChannel::call(QString method, QVariant argument)
{
    // The host answers at once, on this thread.
    const QVTChannelReply reply =
        qvtHostChannels().invokeMethod(QString::fromLatin1(kQvtDesktopUpdatesChannel), method, argument);
    if (reply.isError())
        throw DesktopHostError(reply.code, reply.messageText());
    if (reply.isNotImplemented())
        throw DesktopHostError(QStringLiteral("not_implemented"), QString());
    co_return reply.result;
}
