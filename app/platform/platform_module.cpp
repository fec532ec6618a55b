#include "platform/platform_module.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <dlfcn.h>

namespace {

QString &chosenFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString qvtPlatformModuleFolder()
{
    if (!chosenFolder().isEmpty())
        return chosenFolder();
    static const QString folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void *>(&qvtLoadPlatformModule), &info) && info.dli_fname)
            return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
        return QString();
    }();
    return folder;
}

void qvtSetPlatformModuleFolder(const QString &folder)
{
    chosenFolder() = folder;
}

const void *qvtLoadPlatformModule(const char *fileStem, const char *entry, int version)
{
    struct Loaded
    {
        QLibrary *library; // kept for the life of the program, as the objects its module makes
        const void *table; // null once it failed
    };
    // Never destroyed: the libraries stay for the life of the program.
    static auto &loaded = *new QHash<QByteArray, Loaded>;
    const QByteArray key = QByteArray(fileStem) + '/' + entry;
    if (const auto it = loaded.constFind(key); it != loaded.cend())
        return it->table;
    using Entry = const void *(*)();
    auto *library = new QLibrary(QDir(qvtPlatformModuleFolder()).filePath(QStringLiteral("lib%1.so").arg(QLatin1String(fileStem))));
    library->setLoadHints(QLibrary::PreventUnloadHint);
    const auto resolve = reinterpret_cast<Entry>(library->resolve(entry));
    const void *table = resolve ? resolve() : nullptr;
    if (!table) {
        qDebug("Module %s indisponible : %s", fileStem, qPrintable(library->errorString()));
    } else if (const int found = *static_cast<const int *>(table); found != version) {
        // Its other entries may take other arguments: none is called.
        qDebug("Module %s refusé : interface %d, attendue %d", fileStem, found, version);
        table = nullptr;
    }
    loaded.insert(key, {library, table});
    return table;
}
