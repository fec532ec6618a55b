#include "host_channel.h"

#include <QMetaObject>
#include <QObject>

namespace {

// Stands in when the library runs without a host.
class AbsentHostChannels final : public QVTHostChannels
{
protected:
    QByteArray send(const QString &, const QByteArray &) override { return {}; }
};

AbsentHostChannels g_absent;
QVTHostChannels *g_installed = nullptr;

} // namespace

QVTChannelReply QVTHostChannels::invokeMethod(const QString &channel, const QString &method, const QVariant &arguments)
{
    const QByteArray reply = send(channel, qvtEncodeMethodCall({method, arguments}));
    if (auto decoded = qvtDecodeChannelReply(reply))
        return *decoded;
    // Only bytes that are neither empty nor a well-formed envelope reach this point; empty bytes
    // already decode as not implemented.
    return QVTChannelReply::error(QString::fromLatin1(kQvtMalformedReply));
}

QVTChannelReply QVTHostChannels::playPrepareSound()
{
    return invokeMethod(QString::fromLatin1(kQvtAudioChannel), QStringLiteral("playPrepareSound"));
}

QVTChannelReply QVTHostChannels::playCallReadySound()
{
    return invokeMethod(QString::fromLatin1(kQvtAudioChannel), QStringLiteral("playCallReadySound"));
}

QVTChannelReply QVTHostChannels::playPublicCallSound(const QByteArray &audioFile)
{
    return invokeMethod(QString::fromLatin1(kQvtAudioChannel), QStringLiteral("playPublicCallSound"), audioFile);
}

QVTChannelReply QVTHostChannels::stopPublicCallSound()
{
    return invokeMethod(QString::fromLatin1(kQvtAudioChannel), QStringLiteral("stopPublicCallSound"));
}

QVTChannelReply QVTHostChannels::toggleFullscreen()
{
    return invokeMethod(QString::fromLatin1(kQvtDesktopWindowChannel), QStringLiteral("toggleFullscreen"));
}

QVTHostObjectChannels::QVTHostObjectChannels(QObject *host)
    : m_host(host)
{
}

QByteArray QVTHostObjectChannels::send(const QString &channel, const QByteArray &message)
{
    if (!m_host)
        return {};
    QByteArray reply;
    // Called directly on this thread by method name, so reply is filled before invokeMethod
    // returns; sent is false when the object has no invokable send with this signature.
    const bool sent = QMetaObject::invokeMethod(m_host.data(), "send", Qt::DirectConnection,
                                                Q_RETURN_ARG(QByteArray, reply), Q_ARG(QString, channel),
                                                Q_ARG(QByteArray, message));
    return sent ? reply : QByteArray();
}

QVTHostChannels &qvtHostChannels()
{
    return g_installed ? *g_installed : g_absent;
}

void qvtSetHostChannels(QVTHostChannels *channels)
{
    g_installed = channels;
}
