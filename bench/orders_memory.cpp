// Memory: the program signed in on its orders page with the demo's live
// orders (about thirty), before any web page, camera or map has been opened.
// Starts the demo backend (qvt_demo_backend, beside this benchmark) on a free
// port of 127.0.0.1, runs the application library in a window of this
// process as the host does (qvtAppMain, no cached sign-in), signs in with the
// demo account through the login page, waits for the orders, lets the program
// run for SECONDS seconds (first argument, default 10) and reads the resident
// memory (VmRSS). Also gives the memory at the painted login page, and which
// of the heavy libraries (the web engine, multimedia, positioning, ZXing) the
// process has loaded by then. One summary line:
//   BENCH orders_memory rss_mb=<signed in> login_rss_mb=<at the login> orders=<n> heavy_libs=<n>
// Budget: rss_mb < 100.

#include "entry.h"
#include "frame/sign_in_kit.h"
#include "frame/white_field.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "shell/home_shell.h"
#include "shell/home_shell_state.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The heavy libraries mapped into this process.
QStringList heavyLibraries()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = maps.readAll();
    QStringList found;
    for (const char *name : {"libQt6WebEngineCore", "libQt6Multimedia", "libQt6Positioning", "libZXing"}) {
        if (text.contains(name))
            found.append(QString::fromLatin1(name));
    }
    return found;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const quint16 port = freePort();
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(port);
    qputenv("QVT_API_BASE_URL", origin + "/admin/mobile_api");
    qputenv("QVT_PLACES_HOST", origin);
    qputenv("QVT_MAP_HOST", origin);
    qputenv("QVT_MAP_TOKEN", "demo-map-token");
    qputenv("QVT_WEB_ORIGIN", origin);
    qputenv("QVT_NMEA_LOG", QVT_DEMO_NMEA_LOG);

    QApplication app(argc, argv);
    QTemporaryDir dir;
    QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_s));
    // The session is stored as the keychain would, in memory.
    QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());

    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QCoreApplication::applicationDirPath() + u"/qvt_demo_backend"_s, {u"--port"_s, QString::number(port)});
    const bool listening = QTest::qWaitFor([port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    }, 20000);
    if (!listening) {
        std::fprintf(stderr, "orders_memory: the demo backend did not start\n");
        return 1;
    }

    QWidget window;
    window.resize(1440, 900);
    auto *content = new QWidget(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (qvtAppMain(content, nullptr) != 0)
        return 1;
    window.show();

    SignInField *email = nullptr;
    (void)QTest::qWaitFor([&] { return (email = window.findChild<SignInField *>(u"loginEmail"_s)) && email->isVisible(); }, 20000);
    auto *password = window.findChild<SignInField *>(u"loginPassword"_s);
    auto *submit = window.findChild<SignInButton *>(u"loginSubmit"_s);
    if (!email || !password || !submit) {
        std::fprintf(stderr, "orders_memory: no login page\n");
        return 1;
    }
    QTest::qWait(500);
    const double loginRss = residentMb();
    // Typed as a person would.
    email->editor()->setFocus();
    QTest::keyClicks(email->editor(), u"demo@quorvante.fr"_s);
    password->editor()->setFocus();
    QTest::keyClicks(password->editor(), qEnvironmentVariable("QVT_DEMO_PASSWORD", u"demo1234"_s));
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());

    HomeShell *shell = nullptr;
    const bool signedIn = QTest::qWaitFor([&] {
        shell = window.findChild<HomeShell *>();
        return shell && shell->isVisible() && !shell->state()->orders.isEmpty();
    }, 30000);
    if (!signedIn) {
        std::fprintf(stderr, "orders_memory: the orders did not show after signing in\n");
        return 1;
    }
    QTest::qWait(seconds * 1000);
    const double rss = residentMb();
    const QStringList heavy = heavyLibraries();
    std::printf("orders page %d, heavy libraries loaded: %s\n", int(shell->state()->page),
                heavy.isEmpty() ? "none" : qPrintable(heavy.join(u' ')));
    std::printf("BENCH orders_memory rss_mb=%.1f login_rss_mb=%.1f orders=%d heavy_libs=%d\n", rss, loginRss,
                int(shell->state()->orders.size()), int(heavy.size()));
    std::fflush(stdout);
    demo.terminate();
    demo.waitForFinished(5000);
    return 0;
}
