// Start-up: from launching the program to its login page painted on screen.
// Starts the real program (QUORVANTE_Desktop and its library, beside this
// benchmark) with --startup-probe, which writes "painted" once the login
// page has been painted, and times each run from the launch to that line.
// The first run warms the caches and is not counted; then RUNS runs (first
// argument, default 11). Preferences come from a fresh folder, the program
// finds no cached sign-in, so every run ends on the login page after the
// session gate's loading screen (at least 150 ms by design), and the backend
// is a closed port of this machine (the login page's configuration request
// fails there, as it would against a demo backend not yet started). Under Xvfb,
// as a person sees it:
//   xvfb-run -a -s "-screen 0 1440x900x24" env QT_QPA_PLATFORM=xcb tools/bench startup
// (tools/bench alone runs it offscreen). One summary line:
//   BENCH startup median_ms=<median> min_ms=<min> max_ms=<max> runs=<n>
// Budget: 300 ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from the launch to the "painted" line; negative on failure.
double timedStart(const QString &program, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QStringLiteral("--startup-probe")});
    double painted = -1;
    while (painted < 0 && process.waitForReadyRead(30000)) {
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == "painted") {
                painted = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return painted;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/QUORVANTE_Desktop");

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    if (!env.contains(QStringLiteral("QVT_API_BASE_URL")))
        env.insert(QStringLiteral("QVT_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/admin/mobile_api"));

    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        const double ms = timedStart(program, env);
        if (ms < 0) {
            std::fprintf(stderr, "startup: the program did not paint its login page\n");
            return 1;
        }
        std::printf("run %d: %.1f ms%s\n", i, ms, i == 0 ? " (warm-up, not counted)" : "");
        if (i > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("BENCH startup median_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%d\n", times[times.size() / 2],
                times.front(), times.back(), int(times.size()));
    return 0;
}
