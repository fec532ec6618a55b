// The host window: its size from the screen, and the answers of its three
// channels with a recording audio backend.

#include "app_delegate.h"
#include "audio_backend.h"
#include "entry.h"
#include "host_channels.h"
#include "host_messenger.h"
#include "main_window.h"
#include "platform/host_channel.h"
#include "updater/desktop_update_driver.h"
#include "window_geometry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What the window asked of the audio system, in order: "create", "play",
// "rewind" and "stop", each with the player's number (from 1).
struct AudioLog
{
    // The backend and every player it makes share this log, and the test holds it too, so it can
    // still be read after the window has deleted its backend.
    QStringList events;
    // Count of players made so far; the next one gets players + 1 as its number.
    int players = 0;
    bool playStarts = true; // what play() answers
};

// Plays nothing; each call only appends its name and the player's number to the shared log.
class RecordingPlayer final : public HostAudioPlayer
{
public:
    RecordingPlayer(std::shared_ptr<AudioLog> log, int number)
        : m_log(std::move(log))
        , m_number(number)
    {
    }
    bool play() override
    {
        event(QStringLiteral("play"));
        return m_log->playStarts;
    }
    void stop() override { event(QStringLiteral("stop")); }
    void rewind() override { event(QStringLiteral("rewind")); }

private:
    void event(const QString &what) { m_log->events.append(what + QString::number(m_number)); }
    std::shared_ptr<AudioLog> m_log;
    int m_number;
};

// Makes a player from bytes the real backend would accept, and no other.
class RecordingBackend final : public HostAudioBackend
{
public:
    explicit RecordingBackend(std::shared_ptr<AudioLog> log)
        : m_log(std::move(log))
    {
    }
    // Bytes whose type hostAudioFileType cannot tell give null, with no log entry and no number
    // used, so a later good file is still player 1.
    std::unique_ptr<HostAudioPlayer> createPlayer(const QByteArray &audioFile) override
    {
        if (hostAudioFileType(audioFile).isEmpty())
            return nullptr;
        const int number = ++m_log->players;
        m_log->events.append(QStringLiteral("create") + QString::number(number));
        return std::make_unique<RecordingPlayer>(m_log, number);
    }

private:
    std::shared_ptr<AudioLog> m_log;
};

// An empty array stands for a file that could not be opened, which the startsWith check in
// initTestCase turns into a failure.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHostWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void contentSize_data();
    void contentSize();
    void centredOnTheScreen();
    void windowTitleAndStartInFullScreen();

    void assetSoundIsCachedAndRestarted();
    void assetSoundMissingIsRetried();
    void assetSoundThatDoesNotStartStaysCached();
    void soundAfterWindowHasGone();
    void publicCallSoundRefusesWhatIsNotBytes_data();
    void publicCallSoundRefusesWhatIsNotBytes();
    void publicCallSoundReplacesTheAnnouncement();
    void publicCallSoundKeepsTheAnnouncementOnBadBytes();
    void publicCallSoundThatDoesNotStartStaysCurrent();
    void stopPublicCallSound();
    void toggleFullscreen();
    void unknownMethodsAreNotImplemented_data();
    void unknownMethodsAreNotImplemented();
    void updatesFollowTheCurrentDelegate();
    void updatesAnsweredByTheDriver_data();
    void updatesAnsweredByTheDriver();
    void libraryClientReachesTheHost();

private:
    // Encodes the method call, sends it on the named channel and decodes the answer; bytes that do
    // not decode fail the test.
    QVTChannelReply call(const QString &channel, const QString &method, const QVariant &arguments = {});

    std::shared_ptr<AudioLog> m_log;
    std::unique_ptr<HostMessenger> m_messenger;
    // A QPointer because some tests delete the window themselves: it then reads null, and the
    // delete in cleanup does nothing.
    QPointer<MainWindow> m_window;
    // The chime from the resources, used as valid announcement bytes.
    QByteArray m_wav;
};

void TestHostWindow::initTestCase()
{
    // The sounds are the library's resources, as in the real program.
    qvtInitResources();
    m_wav = readFile(QStringLiteral(":/assets/sounds/call-public-chime.wav"));
    QVERIFY(m_wav.startsWith("RIFF"));
}

void TestHostWindow::init()
{
    m_log = std::make_shared<AudioLog>();
    m_messenger = std::make_unique<HostMessenger>();
    // registerHostChannels receives the window pointer; several tests delete the window and then
    // call the channels again.
    m_window = new MainWindow(std::make_unique<RecordingBackend>(m_log));
    registerHostChannels(*m_messenger, m_window);
}

void TestHostWindow::cleanup()
{
    delete m_window;
    m_messenger.reset();
}

QVTChannelReply TestHostWindow::call(const QString &channel, const QString &method, const QVariant &arguments)
{
    const auto reply = qvtDecodeChannelReply(m_messenger->send(channel, qvtEncodeMethodCall({method, arguments})));
    if (!reply) {
        // qFail records the failure; the error reply returned after it only lets the caller carry
        // on.
        QTest::qFail("malformed reply", __FILE__, __LINE__);
        return QVTChannelReply::error(QStringLiteral("malformed"));
    }
    return *reply;
}

void TestHostWindow::contentSize_data()
{
    QTest::addColumn<bool>("hasScreen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    // The rows fit a cap of 1280 × 800 and a margin of 32 in width and 48 in height: 1280 − 32 =
    // 1248 and 775 − 48 = 727, while 1440 − 32 and 875 − 48 both exceed the cap.
    QTest::newRow("both capped") << true << QRect(0, 25, 1440, 875) << QSize(1280, 800);
    QTest::newRow("both reduced") << true << QRect(0, 25, 1280, 775) << QSize(1248, 727);
    // Only the width is capped here: 700 − 48 = 652.
    QTest::newRow("width capped only") << true << QRect(0, 0, 1920, 700) << QSize(1280, 652);
    // Without a screen the full cap is used.
    QTest::newRow("no screen") << false << QRect() << QSize(1280, 800);
}

void TestHostWindow::contentSize()
{
    QFETCH(bool, hasScreen);
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    const std::optional<QRect> screen = hasScreen ? std::optional<QRect>(available) : std::nullopt;
    QCOMPARE(hostWindowContentSize(screen), size);
    QCOMPARE(hostWindowContentRect(screen).size(), size);
}

void TestHostWindow::centredOnTheScreen()
{
    // The rect is centred in the available area: 0 + (1280 − 1248) / 2 = 16 and 25 + (775 − 727) /
    // 2 = 49; on a screen at x 1920 it is 1920 + (1440 − 1280) / 2 and (900 − 800) / 2 = 50.
    QCOMPARE(hostWindowContentRect(QRect(0, 25, 1280, 775)), QRect(16, 49, 1248, 727));
    QCOMPARE(hostWindowContentRect(QRect(1920, 0, 1440, 900)), QRect(1920 + 80, 50, 1280, 800));
    QCOMPARE(hostWindowContentRect(std::nullopt).topLeft(), QPoint(0, 0));
}

void TestHostWindow::windowTitleAndStartInFullScreen()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("QUORVANTE"));
    QVERIFY(m_window->contentArea());
    QVERIFY(m_window->screen());
    // Before being shown, the window already has the geometry computed from its screen's available
    // area.
    QCOMPARE(m_window->geometry(), hostWindowContentRect(m_window->screen()->availableGeometry()));

    m_window->show();
    // The switch is queued: it happens only once the event loop runs.
    m_window->enterFullScreenSoon();
    QVERIFY(!m_window->isFullScreen()); // not before the loop turns
    QTRY_VERIFY(m_window->isFullScreen());

    // Already in full screen when the queued switch runs: it stays there.
    m_window->enterFullScreenSoon();
    QCoreApplication::processEvents();
    QVERIFY(m_window->isFullScreen());

    // The windowed size is the one computed from the screen.
    m_window->showNormal();
    // Leaving full screen brings back the computed size; QTRY waits for the window system to apply
    // it.
    QTRY_COMPARE(m_window->size(), hostWindowContentSize(m_window->screen()->availableGeometry()));
}

void TestHostWindow::assetSoundIsCachedAndRestarted()
{
    // Two calls to the same sound, then another sound with an argument it still accepts.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPrepareSound")).isSuccess());
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPrepareSound")).isSuccess());
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playCallReadySound"), 12).isSuccess());
    // One player per sound, restarted from the start: never two voices.
    QCOMPARE(m_log->events, (QStringList{QStringLiteral("create1"), QStringLiteral("play1"), QStringLiteral("rewind1"),
                                         QStringLiteral("play1"), QStringLiteral("create2"), QStringLiteral("play2")}));
    // One cached player per sound played.
    QCOMPARE(m_window->cachedSoundCount(), 2);
}

void TestHostWindow::assetSoundMissingIsRetried()
{
    QTemporaryDir root;
    // An empty asset root leaves the file missing; the error names the file and carries no
    // details.
    m_window->setAssetRoot(root.path());
    const QVTChannelReply failed = call(QStringLiteral("quorvante/audio"), QStringLiteral("playCallReadySound"));
    QVERIFY(failed.isError());
    QCOMPARE(failed.code, QStringLiteral("audio_playback_failed"));
    QCOMPARE(failed.messageText(), QStringLiteral("call-ready-order.mp3"));
    QVERIFY(!failed.details.isValid());
    // Nothing is cached on failure, which lets the next call try the file again.
    QCOMPARE(m_window->cachedSoundCount(), 0);

    // A damaged file makes no player and is not cached either.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("assets/sounds")));
    QFile file(root.filePath(QStringLiteral("assets/sounds/call-ready-order.mp3")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a sound");
    file.close();
    // The backend refuses these bytes, so no player is made and no event logged.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playCallReadySound")).isError());
    QCOMPARE(m_window->cachedSoundCount(), 0);

    // Once the file is there, the next call loads it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(readFile(QStringLiteral(":/assets/sounds/call-ready-order.mp3")));
    file.close();
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playCallReadySound")).isSuccess());
    // The first player ever made is numbered 1, so neither failed call created one.
    QCOMPARE(m_log->events, (QStringList{QStringLiteral("create1"), QStringLiteral("play1")}));
}

void TestHostWindow::assetSoundThatDoesNotStartStaysCached()
{
    // play() answering false makes the call an error, yet the player stays in the cache.
    m_log->playStarts = false;
    const QVTChannelReply failed = call(QStringLiteral("quorvante/audio"), QStringLiteral("playPrepareSound"));
    QVERIFY(failed.isError());
    QCOMPARE(failed.messageText(), QStringLiteral("prepare-new-order.mp3"));
    QCOMPARE(m_window->cachedSoundCount(), 1);
    m_log->playStarts = true;
    // The retry rewinds the same player instead of making a new one.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPrepareSound")).isSuccess());
    QCOMPARE(m_log->players, 1);
    QCOMPARE(m_log->events.last(), QStringLiteral("play1"));
    QCOMPARE(m_log->events.at(m_log->events.size() - 2), QStringLiteral("rewind1"));
}

void TestHostWindow::soundAfterWindowHasGone()
{
    // With the window deleted, asset sounds answer an error naming their file, the announcement
    // answers an error without message, and nothing reaches the backend.
    delete m_window;
    for (const auto &[method, name] : {std::pair{QStringLiteral("playCallReadySound"), QStringLiteral("call-ready-order.mp3")},
                                       std::pair{QStringLiteral("playPrepareSound"), QStringLiteral("prepare-new-order.mp3")}}) {
        const QVTChannelReply reply = call(QStringLiteral("quorvante/audio"), method);
        QVERIFY(reply.isError());
        QCOMPARE(reply.code, QStringLiteral("audio_playback_failed"));
        QCOMPARE(reply.messageText(), name);
    }
    const QVTChannelReply announcement = call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), m_wav);
    QVERIFY(announcement.isError());
    QVERIFY(!announcement.message.isValid());
    QVERIFY(m_log->events.isEmpty());
}

void TestHostWindow::publicCallSoundRefusesWhatIsNotBytes_data()
{
    QTest::addColumn<QVariant>("argument");
    QTest::newRow("none") << QVariant();
    // Only a byte array is taken as sound data; lists of numbers and text are refused before the
    // backend is asked.
    QTest::newRow("list of numbers") << QVariant(QVariantList{82, 73, 70, 70});
    QTest::newRow("int32 list") << QVariant::fromValue(QList<qint32>{82, 73, 70, 70});
    QTest::newRow("text") << QVariant(QStringLiteral("RIFF"));
}

void TestHostWindow::publicCallSoundRefusesWhatIsNotBytes()
{
    QFETCH(QVariant, argument);
    const QVTChannelReply reply = call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), argument);
    QVERIFY(reply.isError());
    QCOMPARE(reply.code, QStringLiteral("audio_playback_failed"));
    QVERIFY(!reply.message.isValid());
    QVERIFY(!reply.details.isValid());
    QVERIFY(m_log->events.isEmpty());
    // A refused argument leaves no current announcement player.
    QVERIFY(!m_window->publicCallAudioPlayer());
}

void TestHostWindow::publicCallSoundReplacesTheAnnouncement()
{
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), m_wav).isSuccess());
    HostAudioPlayer *first = m_window->publicCallAudioPlayer();
    QVERIFY(first);
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), m_wav).isSuccess());
    // The new player is made before the old one is stopped, so bytes the backend refuses leave the
    // old announcement playing, as the next test shows.
    QCOMPARE(m_log->events, (QStringList{QStringLiteral("create1"), QStringLiteral("play1"), QStringLiteral("create2"),
                                         QStringLiteral("stop1"), QStringLiteral("play2")}));
    QVERIFY(m_window->publicCallAudioPlayer() != first);
}

void TestHostWindow::publicCallSoundKeepsTheAnnouncementOnBadBytes()
{
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), m_wav).isSuccess());
    HostAudioPlayer *playing = m_window->publicCallAudioPlayer();
    const QVTChannelReply reply =
        call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), QByteArray("no sound here"));
    QVERIFY(reply.isError());
    QVERIFY(!reply.message.isValid());
    // Bytes the backend refuses give an error, and the current player stays and is never stopped.
    QCOMPARE(m_window->publicCallAudioPlayer(), playing);
    QCOMPARE(m_log->events, (QStringList{QStringLiteral("create1"), QStringLiteral("play1")})); // never stopped
}

void TestHostWindow::publicCallSoundThatDoesNotStartStaysCurrent()
{
    m_log->playStarts = false;
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), m_wav).isError());
    // A player that did not start is still kept as current.
    QVERIFY(m_window->publicCallAudioPlayer());
    // The stop that follows reaches it.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("stopPublicCallSound")).isSuccess());
    QCOMPARE(m_log->events.last(), QStringLiteral("stop1"));
    QVERIFY(!m_window->publicCallAudioPlayer());
}

void TestHostWindow::stopPublicCallSound()
{
    // Nothing playing.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("stopPublicCallSound")).isSuccess());
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("playPublicCallSound"), m_wav).isSuccess());
    // A stop accepts an argument, stops the player and clears it.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("stopPublicCallSound"), true).isSuccess());
    QCOMPARE(m_log->events.last(), QStringLiteral("stop1"));
    QVERIFY(!m_window->publicCallAudioPlayer());
    // After the window has gone.
    delete m_window;
    // Stopping with no window still answers success.
    QVERIFY(call(QStringLiteral("quorvante/audio"), QStringLiteral("stopPublicCallSound")).isSuccess());
}

void TestHostWindow::toggleFullscreen()
{
    m_window->show();
    QVERIFY(!m_window->isFullScreen());
    QVERIFY(call(QStringLiteral("quorvante/desktop_window"), QStringLiteral("toggleFullscreen")).isSuccess());
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(call(QStringLiteral("quorvante/desktop_window"), QStringLiteral("toggleFullscreen")).isSuccess());
    QTRY_VERIFY(!m_window->isFullScreen());
    delete m_window;
    // Toggling with the window deleted still answers success, with nothing to toggle.
    QVERIFY(call(QStringLiteral("quorvante/desktop_window"), QStringLiteral("toggleFullscreen")).isSuccess());
}

void TestHostWindow::unknownMethodsAreNotImplemented_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("method");
    QTest::newRow("window") << QStringLiteral("quorvante/desktop_window") << QStringLiteral("minimize");
    // Method names are matched case-sensitively.
    QTest::newRow("audio, other case") << QStringLiteral("quorvante/audio") << QStringLiteral("PlayPrepareSound");
    QTest::newRow("audio") << QStringLiteral("quorvante/audio") << QStringLiteral("setVolume");
    // Without an AppDelegate the update channel answers no method.
    QTest::newRow("updates without a delegate") << QStringLiteral("quorvante/desktop_updates") << QStringLiteral("status");
}

void TestHostWindow::unknownMethodsAreNotImplemented()
{
    QFETCH(QString, channel);
    QFETCH(QString, method);
    QVERIFY(!AppDelegate::current());
    // An unanswered call gives empty bytes, which call() decodes as not-implemented; here the raw
    // send is checked.
    QCOMPARE(m_messenger->send(channel, qvtEncodeMethodCall({method, {}})), QByteArray());
    QVERIFY(m_log->events.isEmpty());
    // An unknown channel has no handler at all.
    QCOMPARE(m_messenger->send(QStringLiteral("quorvante/other"), qvtEncodeMethodCall({method, {}})), QByteArray());
}

// A delegate that serves the update channel, to see the lookup at each call.
class ServingDelegate : public AppDelegate
{
public:
    // Echoes the method name, so a reply shows which delegate served the call.
    QVTChannelReply handleDesktopUpdate(const QVTMethodCall &call) override
    {
        return QVTChannelReply::success(call.method);
    }
};

void TestHostWindow::updatesFollowTheCurrentDelegate()
{
    // The three channels, in the order channelNames() gives them.
    QCOMPARE(m_messenger->channelNames(),
             (QStringList{QStringLiteral("quorvante/desktop_updates"), QStringLiteral("quorvante/desktop_window"),
                          QStringLiteral("quorvante/audio")}));
    {
        AppDelegate plain;
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        // While a plain delegate exists, status succeeds through it.
        QVERIFY(call(QStringLiteral("quorvante/desktop_updates"), QStringLiteral("status")).isSuccess());
    }
    {
        ServingDelegate serving;
        const QVTChannelReply reply = call(QStringLiteral("quorvante/desktop_updates"), QStringLiteral("status"));
        QVERIFY(reply.isSuccess());
        // The result is the method name echoed by ServingDelegate, so the channel asked the
        // delegate current at this call, not the earlier one.
        QCOMPARE(reply.result, QVariant(QStringLiteral("status")));
    }
    // Once both delegates are gone the channel answers not-implemented again.
    QVERIFY(call(QStringLiteral("quorvante/desktop_updates"), QStringLiteral("status")).isNotImplemented());
}

void TestHostWindow::updatesAnsweredByTheDriver_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value"); // the result, or the error's message
    QTest::addColumn<QString>("code");
    QTest::newRow("status, idle") << QStringLiteral("status") << QVariant() << QStringLiteral("success")
                                  << QVariant(QVariantMap{{QStringLiteral("phase"), QStringLiteral("idle")}})
                                  << QString();
    QTest::newRow("restart before ready")
        << QStringLiteral("restart") << QVariant() << QStringLiteral("error")
        << QVariant(DesktopUpdateDriver::notReadyText()) << QStringLiteral("update_not_ready");
    // A text argument to prepare is refused with cannot_prepare.
    QTest::newRow("prepare with a text")
        << QStringLiteral("prepare") << QVariant(QStringLiteral("413")) << QStringLiteral("error")
        << QVariant(DesktopUpdateDriver::cannotPrepareText()) << QStringLiteral("cannot_prepare");
    QTest::newRow("cancel") << QStringLiteral("cancel") << QVariant() << QStringLiteral("success") << QVariant()
                            << QString();
    // A method the driver does not know is not-implemented rather than an error.
    QTest::newRow("unknown method") << QStringLiteral("install") << QVariant() << QStringLiteral("not-implemented")
                                    << QVariant() << QString();
}

void TestHostWindow::updatesAnsweredByTheDriver()
{
    QFETCH(QString, method);
    QFETCH(QVariant, argument);
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, code);
    // A delegate for this row only; its driver answers the call.
    AppDelegate delegate;
    const QVTChannelReply reply = call(QStringLiteral("quorvante/desktop_updates"), method, argument);
    if (kind == u"success") {
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.result, value);
    } else if (kind == u"error") {
        QVERIFY(reply.isError());
        QCOMPARE(reply.code, code);
        QCOMPARE(reply.message, value);
        // Errors carry a code and a message but no details.
        QVERIFY(reply.details.isNull());
    } else {
        QVERIFY(reply.isNotImplemented());
    }
    // The same driver answers every call; the refused calls changed nothing.
    QVERIFY(delegate.updateDriver());
    QCOMPARE(delegate.updateDriver(), delegate.updateDriver());
    // A status call afterwards still reports idle, so the refused calls left the driver as it was.
    QCOMPARE(call(QStringLiteral("quorvante/desktop_updates"), QStringLiteral("status")).result,
             QVariant(QVariantMap{{QStringLiteral("phase"), QStringLiteral("idle")}}));
}

void TestHostWindow::libraryClientReachesTheHost()
{
    // The library's client calls the messenger by name, as across the
    // library boundary.
    QVTHostObjectChannels channels(m_messenger.get());
    // QVTHostObjectChannels sends through the same messenger, so the backend logs its players as
    // with direct calls.
    QVERIFY(channels.playPublicCallSound(m_wav).isSuccess());
    QVERIFY(channels.playPrepareSound().isSuccess());
    QCOMPARE(m_log->events, (QStringList{QStringLiteral("create1"), QStringLiteral("play1"), QStringLiteral("create2"),
                                         QStringLiteral("play2")}));
    // An unknown audio method comes back as not-implemented through this client too.
    QVERIFY(channels.invokeMethod(QStringLiteral("quorvante/audio"), QStringLiteral("nope")).isNotImplemented());
    m_messenger.reset();
    // Once the messenger is gone the client answers not-implemented rather than failing.
    QVERIFY(channels.toggleFullscreen().isNotImplemented());
}

QTEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
