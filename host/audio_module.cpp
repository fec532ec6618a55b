// The host's audio module (libqvthost_audio.so): sound players on
// QtMultimedia, the one place of the host that includes it. The program loads
// it beside itself with the first sound (audio_backend.cpp), so that starting
// it does not load the multimedia libraries.

#include "audio_backend.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class QtAudioPlayer final : public HostAudioPlayer
{
public:
    QtAudioPlayer(const QByteArray &bytes, const QString &type)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_player.setAudioOutput(&m_output);
        // The name only tells the decoder the file type.
        m_player.setSourceDevice(&m_buffer, QUrl(QStringLiteral("sound.") + type));
    }

    bool play() override
    {
        m_player.play();
        return m_player.error() == QMediaPlayer::NoError && m_player.mediaStatus() != QMediaPlayer::InvalidMedia;
    }

    void stop() override { m_player.stop(); }
    void rewind() override { m_player.setPosition(0); }

private:
    // Declared first so that it outlives the player reading it.
    QBuffer m_buffer;
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

const HostAudioModule audioModule{
    HostAudioModule::version,
    [](const QByteArray &bytes, const QString &type) -> HostAudioPlayer * { return new QtAudioPlayer(bytes, type); },
};

} // namespace

extern "C" Q_DECL_EXPORT const HostAudioModule *qvtHostAudioModuleTable()
{
    return &audioModule;
}
