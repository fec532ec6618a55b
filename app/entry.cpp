/*
 * Starts the application library. qvtAppMain registers the bundled resources, wires the host
 * channels when given, loads fonts, checks icons and installs the toolkit translations. It then
 * sets the theme applier, installs the toast, login screen and home shell, and fills the host's
 * content area with the root widget. The resource, font and translation loaders keep
 * function-static state, so repeat calls add nothing. A loader failure is logged to the debug
 * output and returned as false, and start-up goes on.
 */
#include "entry.h"

#include "frame/login_page.h"
#include "frame/notices_toast.h"
#include "frame/theme.h"
#include "frame/theme_host.h"
#include "shell/home_shell_install.h"
#include "platform/host_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAssetResources()
{
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(sounds);
    Q_INIT_RESOURCE(platform_images);
}

namespace {

const QStringList &bundledFontFiles()
{
    // Built once, from both resource folders in name order; resources must be registered before
    // the first call, which qvtLoadBundledFonts does.
    static const QStringList files = [] {
        QStringList out;
        for (const auto &folder : {QStringLiteral(":/assets/fonts/outfit"), QStringLiteral(":/assets/fonts/manrope")}) {
            const QDir dir(folder);
            for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
                out.append(dir.filePath(name));
        }
        return out;
    }();
    return files;
}

} // namespace

void qvtInitResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initAssetResources();
}

bool qvtLoadBundledFonts()
{
    // -1 means not tried, 0 failed and 1 loaded; the first outcome is remembered, so a failed load
    // is not retried.
    static int result = -1;
    if (result >= 0)
        return result == 1;
    qvtInitResources();
    // An empty list counts as a failure, so a missing font folder does not pass unnoticed.
    bool ok = !bundledFontFiles().isEmpty();
    for (const QString &file : bundledFontFiles()) {
        if (QFontDatabase::addApplicationFont(file) < 0) {
            qDebug("Police indisponible : %s", qPrintable(file));
            ok = false;
        }
    }
    result = ok ? 1 : 0;
    return ok;
}

bool qvtLoadToolkitTranslations()
{
    // Owned by the application: gone with it.
    static QPointer<QTranslator> installed;
    // When the application and with it the translator is destroyed, this pointer turns null and a
    // later call loads again.
    if (installed)
        return true;
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // On a failed load the unique_ptr deletes the translator; on success release() leaves it to
    // its application parent.
    auto translator = std::make_unique<QTranslator>(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_fr"), folder)) {
        qDebug("Traductions de Qt indisponibles : %s", qPrintable(folder));
        return false;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

bool qvtLoadIconSet()
{
    qvtInitResources();
    // Every icon of the program is drawn from this set; check one that the
    // frame always shows.
    const QString probe = QStringLiteral(":/icons/feather/menu.svg");
    QFile file(probe);
    QString error;
    if (!file.open(QIODevice::ReadOnly))
        error = QStringLiteral("%1 : %2").arg(probe, file.errorString());
    else if (!file.read(256).contains("<svg"))
        error = QStringLiteral("%1 : contenu illisible").arg(probe);
    if (!error.isEmpty()) {
        qDebug("%s", qPrintable(QStringLiteral("Police d’icônes bureau indisponible : ") + error));
        return false;
    }
    return true;
}

extern "C" int qvtAppMain(QWidget *contentArea, QObject *channels)
{
    if (!contentArea)
        return 1;
    qvtInitResources();
    if (channels) {
        // Lives as long as the program.
        static std::unique_ptr<QVTHostObjectChannels> hostChannels;
        // Held in a function-level static so the wrapper outlives this call while
        // qvtSetHostChannels keeps its raw pointer.
        hostChannels = std::make_unique<QVTHostObjectChannels>(channels);
        qvtSetHostChannels(hostChannels.get());
    }
    qvtLoadBundledFonts();
    qvtLoadIconSet();
    qvtLoadToolkitTranslations();

    // A true flag applies the dark theme, false the light one; set before the screens are
    // installed.
    ThemeHostState::themeApplier() = [](bool dark) { qvtApplyTheme(dark ? ThemeMode::Dark : ThemeMode::Light); };
    qvtInstallNoticeToast();
    qvtInstallLoginScreen();
    qvtInstallHomeShell();

    // The root: theme host and session gate.
    auto *layout = new QVBoxLayout(contentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QVTAdminApp(contentArea));
    return 0;
}
