#include "entry.h"
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMessageBox>

namespace {

using EntryFn = int (*)(QWidget *, QObject *);

// The library lies beside the program (build tree and installed layout alike).
QString libraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libqvtapp.so"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUORVANTE"));
    QApplication::setQuitOnLastWindowClosed(true);

    MainWindow window;

    QLibrary library(libraryPath());
    auto entry = reinterpret_cast<EntryFn>(library.resolve(kQvtAppEntrySymbol));
    if (!entry) {
        QMessageBox::critical(nullptr, QStringLiteral("QUORVANTE"),
                              QStringLiteral("Chargement de l’application impossible."));
        qWarning("host: %s", qPrintable(library.errorString()));
        return 1;
    }
    if (entry(window.contentArea(), nullptr) != 0)
        return 1;

    window.showFullScreen();
    return app.exec();
}
