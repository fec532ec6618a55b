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

class QtAudioBackend final : public HostAudioBackend
{
public:
    std::unique_ptr<HostAudioPlayer> createPlayer(const QByteArray &audioFile) override
    {
        const QString type = hostAudioFileType(audioFile);
        if (type.isEmpty())
            return nullptr;
        return std::make_unique<QtAudioPlayer>(audioFile, type);
    }
};

} // namespace

QString hostAudioFileType(const QByteArray &b)
{
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WAVE")
        return QStringLiteral("wav");
    if (b.size() >= 12 && b.startsWith("FORM") && (b.mid(8, 4) == "AIFF" || b.mid(8, 4) == "AIFC"))
        return QStringLiteral("aiff");
    if (b.startsWith("OggS"))
        return QStringLiteral("ogg");
    if (b.startsWith("fLaC"))
        return QStringLiteral("flac");
    if (b.size() >= 10 && b.startsWith("ID3"))
        return QStringLiteral("mp3");
    // An MPEG audio frame header: 11 sync bits, a layer other than "reserved".
    if (b.size() >= 4 && quint8(b[0]) == 0xFF && (quint8(b[1]) & 0xE0) == 0xE0 && (quint8(b[1]) & 0x06) != 0)
        return QStringLiteral("mp3");
    return {};
}

std::unique_ptr<HostAudioBackend> makeQtAudioBackend()
{
    return std::make_unique<QtAudioBackend>();
}
