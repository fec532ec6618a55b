/*
 * Builds the program's main window around an empty content widget, sizes it from the screen it is
 * on, and routes all sound through the audio backend chosen at construction. Asset sounds are
 * loaded once from the asset root and kept by name so they can be replayed. The public-call
 * announcement holds a single player, which each new announcement replaces.
 */
#include "main_window.h"

#include "audio_backend.h"
#include "window_geometry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

MainWindow::MainWindow(std::unique_ptr<HostAudioBackend> audio, QWidget *parent)
    : QMainWindow(parent)
    , m_audio(audio ? std::move(audio) : makeQtAudioBackend())
{
    setObjectName(QStringLiteral("qvtMainWindow"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("qvtContentArea"));
    setCentralWidget(m_content);

    setWindowTitle(QStringLiteral("QUORVANTE"));
    std::optional<QRect> available;
    // The window's own screen is preferred over the primary one; when neither exists, available
    // stays empty and hostWindowContentRect receives nullopt.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        available = screen->availableGeometry();
    setGeometry(hostWindowContentRect(available));
}

MainWindow::~MainWindow() = default;

void MainWindow::enterFullScreenSoon()
{
    // With zero delay and this as context, the lambda runs on the next event-loop turn and is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!isFullScreen())
            showFullScreen();
    });
}

void MainWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

bool MainWindow::playSound(const QString &name)
{
    if (const auto it = m_soundPlayers.find(name); it != m_soundPlayers.end()) {
        it->second->rewind();
        return it->second->play();
    }
    QFile file(QDir(m_assetRoot).filePath(QStringLiteral("assets/sounds/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    auto player = m_audio->createPlayer(file.readAll());
    if (!player)
        return false;
    // The raw pointer is taken before the move, because player is empty once it has been moved
    // into the map.
    HostAudioPlayer *kept = player.get();
    m_soundPlayers.emplace(name, std::move(player));
    return kept->play();
}

bool MainWindow::playPublicCallSound(const QByteArray &audioFile)
{
    auto player = m_audio->createPlayer(audioFile);
    if (!player)
        return false;
    // The previous announcement is stopped before the assignment destroys its player, so two
    // announcements do not overlap.
    if (m_publicCallAudioPlayer)
        m_publicCallAudioPlayer->stop();
    m_publicCallAudioPlayer = std::move(player);
    return m_publicCallAudioPlayer->play();
}

void MainWindow::stopPublicCallSound()
{
    if (m_publicCallAudioPlayer)
        m_publicCallAudioPlayer->stop();
    m_publicCallAudioPlayer.reset();
}
