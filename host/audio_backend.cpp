#include "audio_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

// The players of the audio module, loaded with the first sound; none when it
// cannot be loaded (the library then falls back to the system alert sound).
class QtAudioBackend final : public HostAudioBackend
{
public:
    std::unique_ptr<HostAudioPlayer> createPlayer(const QByteArray &audioFile) override
    {
        const QString type = hostAudioFileType(audioFile);
        if (type.isEmpty())
            return nullptr;
        const HostAudioModule *module = loadModule();
        return std::unique_ptr<HostAudioPlayer>(module ? module->createPlayer(audioFile, type) : nullptr);
    }

private:
    static const HostAudioModule *loadModule()
    {
        // Kept for the life of the program, as the players it makes.
        static QLibrary *library = nullptr;
        static const HostAudioModule *module = nullptr;
        if (!library) {
            using Entry = const HostAudioModule *(*)();
            library = new QLibrary(QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("libqvthost_audio.so")));
            library->setLoadHints(QLibrary::PreventUnloadHint);
            const auto entry = reinterpret_cast<Entry>(library->resolve("qvtHostAudioModuleTable"));
            if (!entry)
                qWarning("host: %s", qPrintable(library->errorString()));
            module = entry ? entry() : nullptr;
            // Its player entry may take other arguments: never called.
            if (module && module->interfaceVersion != HostAudioModule::version) {
                qWarning("host: module audio refusé : interface %d, attendue %d", module->interfaceVersion,
                         HostAudioModule::version);
                module = nullptr;
            }
        }
        return module;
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
