// This computer's print queues through lpstat and lp.

#include "printing/desktop_print_spool.h"

#include "client/api_exception.h"
#include "client/wait_latch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The outcome of one tool run. exitCode and output are filled only when the process started, did
// not time out and had ended by the time it was looked at; otherwise exitCode stays -1 and output
// stays empty.
struct SpoolToolRun
{
    bool started = false;
    bool timedOut = false;
    bool normalExit = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs a tool from an argument list (no shell), feeding it the input when
// there is one, within the limit; the process is ended on every path.
QCoro::Task<SpoolToolRun> spoolRunTool(QString program, QStringList arguments, std::optional<QByteArray> input,
                                       std::chrono::milliseconds limit)
{
    // The latch is released by whichever comes first: the process finishing, the process failing
    // to start, or the timer running out.
    SpoolToolRun run;
    auto process = std::make_unique<QProcess>();
    QVTLatch latch;
    QTimer timer;
    timer.setSingleShot(true);
    bool failedToStart = false;
    latch.releaseOn(process.get(), &QProcess::finished);
    // Only FailedToStart releases the wait here. Any other error leaves the wait to the finished
    // signal or the timer.
    QObject::connect(process.get(), &QProcess::errorOccurred, &latch, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            latch.release();
        }
    });
    QObject::connect(&timer, &QTimer::timeout, &latch, [&] {
        run.timedOut = true;
        latch.release();
    });
    // The child writes nothing we need on its error output but it must not
    // block on it.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The timer starts before the process is launched, so the limit covers starting, writing the
    // input and running.
    timer.start(limit);
    // When there is no input, the process is opened read-only, so its standard input is never
    // written.
    process->start(program, arguments, input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (input) {
        process->write(*input);
        // Closing the write channel gives the tool end-of-input. lp reads "-" until that end, so
        // without it the print would sit until the timeout.
        process->closeWriteChannel();
    }
    co_await qvtWaitFor(latch);
    timer.stop();
    run.started = !failedToStart;
    // A timed-out or never-started run keeps the default values.
    if (!run.timedOut && run.started && process->state() == QProcess::NotRunning) {
        run.normalExit = process->exitStatus() == QProcess::NormalExit;
        run.exitCode = process->exitCode();
        run.output = process->readAllStandardOutput();
        process->readAllStandardError(); // collected, never reported
    }
    // Ended in every case (nothing when it already has).
    if (process->state() != QProcess::NotRunning) {
        // The process is killed and then waited on for up to 2 s, so the unique_ptr never destroys
        // a process that is still running.
        process->kill();
        process->waitForFinished(2000);
    }
    co_return run;
}

} // namespace

// A function-local static: one shared instance, created on first call. Callers and tests change
// its fields through the returned reference.
QVTDesktopPrintTools &qvtDesktopPrintTools()
{
    static QVTDesktopPrintTools tools;
    return tools;
}

QStringList qvtParseDesktopPrinterListing(const QString &text)
{
    // Takes the first run of non-space characters at the start of each line, when a space or tab
    // follows it. For the line "Office accepting requests", that gives "Office". A line with
    // nothing after its first word yields nothing.
    static const QRegularExpression line(u"^(\\S+)[ \\t]"_s, QRegularExpression::MultilineOption);
    QStringList names;
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    // The names are sorted with QString's case-sensitive ordering, so the result does not depend
    // on the order the tool printed them in.
    std::sort(names.begin(), names.end());
    return names;
}

QCoro::Task<QStringList> listDesktopPrinters()
{
    // A copy of the settings is taken, so a change made during the await does not affect this
    // call.
    const QVTDesktopPrintTools tools = qvtDesktopPrintTools();
    QStringList arguments{u"-a"_s};
    const SpoolToolRun run = co_await spoolRunTool(tools.lpstat, arguments, std::nullopt, tools.limit);
    // The checks run in a fixed order: the tool never started, then it timed out, then it exited
    // abnormally or with a non-zero code.
    if (!run.started)
        throw QVTPrintToolUnavailable{};
    if (run.timedOut)
        throw QVTPrintQueueTimeout{};
    if (!run.normalExit || run.exitCode != 0)
        throw QVTApiException(u"Imprimantes macOS indisponibles."_s);
    co_return qvtParseDesktopPrinterListing(QString::fromUtf8(run.output));
}

QCoro::Task<> spoolDesktopPrint(QString queue, QByteArray bytes)
{
    // An empty queue name or empty data is refused before any tool is run.
    if (queue.isEmpty() || bytes.isEmpty())
        throw QVTApiException(u"Impression indisponible."_s);
    // The queue is listed again before printing, so one call may spend up to twice the limit.
    const QStringList installed = co_await listDesktopPrinters();
    if (!installed.contains(queue))
        throw QVTApiException(u"Cette imprimante n’est plus installée."_s);
    const QVTDesktopPrintTools tools = qvtDesktopPrintTools();
    // An argument list: the queue name never reaches a shell.
    QStringList arguments{u"-d"_s, queue, u"-o"_s, u"raw"_s, u"-"_s};
    const SpoolToolRun run = co_await spoolRunTool(tools.lp, arguments, std::move(bytes), tools.limit);
    if (!run.started)
        throw QVTPrintToolUnavailable{};
    if (run.timedOut)
        throw QVTPrintQueueTimeout{};
    if (!run.normalExit || run.exitCode != 0)
        throw QVTApiException(u"La file macOS a refusé l’impression."_s);
}
