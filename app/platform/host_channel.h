#pragma once

// The library's end of the host program's three named channels. Screens call
// qvtHostChannels() and one of its methods; the host answers every call at
// once on the UI thread, so a call returns its decoded reply directly:
//   - success (with a result, null for most methods),
//   - error (a snake-case code and a French message or none; never details),
//   - not implemented (the host, or the channel, has no such method; also
//     what every call answers when the library runs without a host).
//
// Wire: see entry.h (the host object's send()) and host_channel_codec.h.

#include "host_channel_codec.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

class QObject;

inline constexpr auto kQvtDesktopUpdatesChannel = "quorvante/desktop_updates";
inline constexpr auto kQvtDesktopWindowChannel = "quorvante/desktop_window";
inline constexpr auto kQvtAudioChannel = "quorvante/audio";

// The error code of every failed sound call.
inline constexpr auto kQvtAudioPlaybackFailed = "audio_playback_failed";
// The code given to a reply that could not be decoded.
inline constexpr auto kQvtMalformedReply = "malformed_reply";

class QVTHostChannels
{
public:
    virtual ~QVTHostChannels() = default;

    // Sends one call and decodes its reply; a reply that is not an envelope
    // becomes an error with the code kQvtMalformedReply and no message.
    QVTChannelReply invokeMethod(const QString &channel, const QString &method, const QVariant &arguments = {});

    // "quorvante/audio"
    QVTChannelReply playPrepareSound();
    QVTChannelReply playCallReadySound();
    // The bytes of a whole audio file (a WAV file), sent as typed byte data.
    QVTChannelReply playPublicCallSound(const QByteArray &audioFile);
    QVTChannelReply stopPublicCallSound();
    // "quorvante/desktop_window"
    QVTChannelReply toggleFullscreen();

protected:
    // One exchange: an encoded method call in, the reply's bytes out (empty:
    // no handler for it).
    virtual QByteArray send(const QString &channel, const QByteArray &message) = 0;
};

// The channels over the host's object (see entry.h). When the object is gone
// or lacks send(), every call is answered as not implemented.
class QVTHostObjectChannels : public QVTHostChannels
{
public:
    explicit QVTHostObjectChannels(QObject *host);

protected:
    QByteArray send(const QString &channel, const QByteArray &message) override;

private:
    QPointer<QObject> m_host;
};

// The channels in use: the ones installed by the entry (or a test), else a
// stand-in that answers every call as not implemented.
QVTHostChannels &qvtHostChannels();
// Installs the channels (not owned); nullptr goes back to the stand-in.
void qvtSetHostChannels(QVTHostChannels *channels);
