#include "app_delegate.h"
#include "entry.h"
#include "host_channels.h"
#include "host_messenger.h"
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLibrary>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

using EntryFn = int (*)(QWidget *, QObject *);

// The library lies beside the program (build tree and installed layout alike).
QString libraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libqvtapp.so"));
}

QString replyKind(const QByteArray &reply)
{
    const auto decoded = qvtDecodeChannelReply(reply);
    if (!decoded)
        return QStringLiteral("malformed");
    if (decoded->isSuccess())
        return QStringLiteral("success");
    if (decoded->isError())
        return QStringLiteral("error ") + decoded->code;
    return QStringLiteral("not-implemented");
}

// --self-check: reports the window and its channels on standard output once
// the program has started, then ends it. The calls go through send() by name,
// as the library makes them.
void selfCheck(MainWindow &window, HostMessenger &messenger)
{
    std::printf("title: %s\n", qPrintable(window.windowTitle()));
    std::printf("content: %s filled=%s\n", qPrintable(window.contentArea()->objectName()),
                window.contentArea()->children().isEmpty() ? "no" : "yes");
    std::printf("fullscreen: %s\n", window.isFullScreen() ? "yes" : "no");
    std::printf("channels: %s\n", qPrintable(messenger.channelNames().join(QLatin1Char(' '))));
    const QList<QPair<QString, QString>> probes = {
        {QStringLiteral("quorvante/desktop_updates"), QStringLiteral("status")},
        {QStringLiteral("quorvante/desktop_window"), QStringLiteral("toggleFullscreen")},
        {QStringLiteral("quorvante/audio"), QStringLiteral("selfCheck")},
    };
    for (const auto &[channel, method] : probes) {
        QByteArray reply;
        QMetaObject::invokeMethod(&messenger, "send", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, reply),
                                  Q_ARG(QString, channel), Q_ARG(QByteArray, qvtEncodeMethodCall({method, {}})));
        std::printf("call %s %s: %s\n", qPrintable(channel), qPrintable(method), qPrintable(replyKind(reply)));
    }
    std::fflush(stdout);
}

// --startup-probe: writes "painted" on standard output once the login page
// has been painted on screen, then ends the program (bench/startup.cpp).
class FirstPaintProbe : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("loginPage")) {
            m_seen = true;
            // After the paint event: once the frame has been flushed.
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    // No shared OpenGL contexts asked for here: that would load the OpenGL
    // driver into every start. The library's web module makes the shared
    // context when the first web page opens.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUORVANTE"));
    const bool checking = QCoreApplication::arguments().contains(QStringLiteral("--self-check"));
    FirstPaintProbe probe;
    if (QCoreApplication::arguments().contains(QStringLiteral("--startup-probe")))
        app.installEventFilter(&probe);

    AppDelegate delegate;
    HostMessenger messenger;
    MainWindow window;
    registerHostChannels(messenger, &window);

    QLibrary library(libraryPath());
    auto entry = reinterpret_cast<EntryFn>(library.resolve(kQvtAppEntrySymbol));
    if (!entry) {
        qWarning("host: %s", qPrintable(library.errorString()));
        if (!checking)
            QMessageBox::critical(nullptr, QStringLiteral("QUORVANTE"),
                                  QStringLiteral("Chargement de l’application impossible."));
        return 1;
    }
    if (entry(window.contentArea(), &messenger) != 0)
        return 1;

    window.show();
    window.enterFullScreenSoon();
    if (checking) {
        QTimer::singleShot(0, &window, [&window, &messenger] {
            selfCheck(window, messenger);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
