#pragma once

#include "platform/host_channel_codec.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

// The host's end of the named channels, handed to the application library
// as the `channels` object of its entry (see entry.h). The library calls
// send() by name through Qt's meta-object system, so it never links against
// the host.
class HostMessenger : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QVTChannelReply(const QVTMethodCall &call)>;

    explicit HostMessenger(QObject *parent = nullptr);

    // Registers (or replaces) the handler of a channel.
    void setHandler(const QString &channel, Handler handler);

    // One call: an encoded method call in, the encoded reply out. An empty
    // reply is the not-implemented answer (unknown channel or method).
    Q_INVOKABLE QByteArray send(const QString &channel, const QByteArray &message);
    // The channels with a handler, in the order they were registered.
    Q_INVOKABLE QStringList channelNames() const { return m_order; }

private:
    QHash<QString, Handler> m_handlers;
    QStringList m_order;
};
