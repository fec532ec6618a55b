#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One sound ready to play.
class HostAudioPlayer
{
public:
    virtual ~HostAudioPlayer() = default;
    // Starts playback (from the current position); true when it started.
    // Returns at once: playback runs on its own.
    virtual bool play() = 0;
    virtual void stop() = 0;
    // Back to the beginning.
    virtual void rewind() = 0;
};

// Makes players; the host's one seam over the audio system, so tests can
// record what the window asks without a sound card.
class HostAudioBackend
{
public:
    virtual ~HostAudioBackend() = default;
    // A player of a whole audio file given as bytes; null when no player can
    // be made from them.
    virtual std::unique_ptr<HostAudioPlayer> createPlayer(const QByteArray &audioFile) = 0;
};

// The file type of audio bytes by their signature ("wav", "mp3", "ogg",
// "flac", "aiff"); empty when they are not an audio file we can play.
QString hostAudioFileType(const QByteArray &bytes);

// The backend of the real program: QtMultimedia, in the audio module
// (libqvthost_audio.so, audio_module.cpp) loaded beside the program with the
// first sound.
std::unique_ptr<HostAudioBackend> makeQtAudioBackend();

// The audio module's table (its entry "qvtHostAudioModuleTable" returns it).
// It opens with the version of this interface: a module of another version
// (an update replaced it under a program still running) is refused like a
// missing one. The version goes up with every change of this header.
struct HostAudioModule
{
    static constexpr int version = 1;
    int interfaceVersion;
    // A player of a whole audio file of a known type ("wav", "mp3", …).
    HostAudioPlayer *(*createPlayer)(const QByteArray &audioFile, const QString &type);
};
