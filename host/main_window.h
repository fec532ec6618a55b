#pragma once

#include "audio_backend.h"

#include <QMainWindow>
#include <QString>

#include <map>
#include <memory>

// The program's one window: titled "QUORVANTE", sized from its screen (see
// window_geometry.h), then full screen. It owns the players of the sound
// channel: one cached player per asset sound, and the current public-call
// announcement.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // audio: the backend that makes players; null uses QtMultimedia.
    explicit MainWindow(std::unique_ptr<HostAudioBackend> audio = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The body the application library fills.
    QWidget *contentArea() const { return m_content; }

    // Enters full screen on the next turn of the event loop, unless the
    // window is in full screen by then.
    void enterFullScreenSoon();
    // Full screen ⇄ the windowed size.
    void toggleFullScreen();

    // Plays the asset sound "assets/sounds/<name>": a cached player is
    // rewound and played again; otherwise the file is loaded and its player
    // cached (even when it does not start). True when playback started. A
    // file that fails to load is not cached, so the next call tries again.
    bool playSound(const QString &name);
    // Replaces the public-call announcement by the audio file in bytes and
    // plays it. Bytes that make no player leave the current announcement
    // playing; a new player that does not start stays the current one.
    bool playPublicCallSound(const QByteArray &audioFile);
    // Stops and releases the announcement, if any.
    void stopPublicCallSound();

    // The folder under which "assets/sounds/<name>" is read: the Qt resources
    // (":/", where the application library's assets live) unless a test sets
    // another.
    void setAssetRoot(const QString &root) { m_assetRoot = root; }

    int cachedSoundCount() const { return int(m_soundPlayers.size()); }
    HostAudioPlayer *publicCallAudioPlayer() const { return m_publicCallAudioPlayer.get(); }

private:
    QWidget *m_content = nullptr;
    std::unique_ptr<HostAudioBackend> m_audio;
    QString m_assetRoot = QStringLiteral(":/");
    std::map<QString, std::unique_ptr<HostAudioPlayer>> m_soundPlayers;
    std::unique_ptr<HostAudioPlayer> m_publicCallAudioPlayer;
};
