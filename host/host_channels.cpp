/*
 * Turns decoded calls on the desktop-update, window and audio channels into replies: update calls
 * go to whichever delegate is current, window and audio calls act on the main window through a
 * guarded pointer, and any method name not matched gets the not-implemented reply.
 */
#include "host_channels.h"

#include "app_delegate.h"
#include "host_messenger.h"
#include "main_window.h"
#include "platform/host_channel.h"

#include <QPointer>

namespace {

// Every playback failure shares one error code; asset sounds pass their file name as the message,
// the public call sound passes none.
QVTChannelReply playbackFailed(const QVariant &message = {})
{
    return QVTChannelReply::error(QString::fromLatin1(kQvtAudioPlaybackFailed), message);
}

QVTChannelReply handleWindow(const QPointer<MainWindow> &window, const QVTMethodCall &call)
{
    if (call.method == QLatin1String("toggleFullscreen")) {
        if (window)
            window->toggleFullScreen();
        // Success even when the window is gone: the toggle is simply skipped.
        return QVTChannelReply::success();
    }
    return QVTChannelReply::notImplemented();
}

QVTChannelReply playAssetSound(const QPointer<MainWindow> &window, const QString &name)
{
    if (!window || !window->playSound(name))
        return playbackFailed(name);
    return QVTChannelReply::success();
}

QVTChannelReply handleAudio(const QPointer<MainWindow> &window, const QVTMethodCall &call)
{
    const QString &method = call.method;
    if (method == QLatin1String("playPrepareSound"))
        return playAssetSound(window, QStringLiteral("prepare-new-order.mp3"));
    if (method == QLatin1String("playCallReadySound"))
        return playAssetSound(window, QStringLiteral("call-ready-order.mp3"));
    if (method == QLatin1String("stopPublicCallSound")) {
        if (window)
            window->stopPublicCallSound();
        return QVTChannelReply::success();
    }
    if (method == QLatin1String("playPublicCallSound")) {
        // Only an argument holding exactly a byte array reaches the window; any other argument
        // type fails before playback is tried.
        if (!window || call.arguments.typeId() != QMetaType::QByteArray
            || !window->playPublicCallSound(call.arguments.toByteArray()))
            return playbackFailed();
        return QVTChannelReply::success();
    }
    return QVTChannelReply::notImplemented();
}

} // namespace

void registerHostChannels(HostMessenger &messenger, MainWindow *window)
{
    // The guarded pointer is copied into both lambdas and reads as null once the window is
    // destroyed.
    const QPointer<MainWindow> weak(window);
    messenger.setHandler(QString::fromLatin1(kQvtDesktopUpdatesChannel), [](const QVTMethodCall &call) {
        AppDelegate *delegate = AppDelegate::current();
        return delegate ? delegate->handleDesktopUpdate(call) : QVTChannelReply::notImplemented();
    });
    messenger.setHandler(QString::fromLatin1(kQvtDesktopWindowChannel),
                         [weak](const QVTMethodCall &call) { return handleWindow(weak, call); });
    messenger.setHandler(QString::fromLatin1(kQvtAudioChannel),
                         [weak](const QVTMethodCall &call) { return handleAudio(weak, call); });
}
