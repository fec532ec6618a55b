#pragma once

// A recording twin of the host's channels for tests: every call goes through
// the real codec, is recorded decoded, and gets a scripted reply (success
// with no value unless told otherwise).
//
//   QVTRecordingHostChannels host;            // installs itself
//   host.setReply("quorvante/audio", "playPrepareSound",
//                 QVTChannelReply::error("audio_playback_failed", "prepare-new-order.mp3"));
//   ... run the screen ...
//   QCOMPARE(host.methods("quorvante/audio"), QStringList{"playPrepareSound"});

#include "host_channel.h"

#include <QHash>
#include <QList>
#include <QStringList>

class QVTRecordingHostChannels : public QVTHostChannels
{
public:
    struct Call
    {
        QString channel;
        QString method;
        QVariant arguments;
    };

    // Installs itself as qvtHostChannels() unless told not to; uninstalls on
    // destruction when it is still the one installed.
    explicit QVTRecordingHostChannels(bool install = true);
    ~QVTRecordingHostChannels() override;

    QList<Call> calls;
    // The reply of a method without a scripted one.
    QVTChannelReply defaultReply = QVTChannelReply::success();

    void setReply(const QString &channel, const QString &method, const QVTChannelReply &reply);
    // The methods called on one channel, in order.
    QStringList methods(const QString &channel) const;
    void clear() { calls.clear(); }

protected:
    QByteArray send(const QString &channel, const QByteArray &message) override;

private:
    QHash<QString, QVTChannelReply> m_replies; // channel + '\n' + method
};
