/*
 * Runs the helper program as a QProcess inside a coroutine for each answer, and turns every way it
 * can end into a plan or a refusal. The input limits are checked before anything starts; the HTML
 * is written on the helper's standard input, its output is gathered up to a limit, and the
 * finished bytes are read with qvtHelpHtmlReadPlan. A process-wide optional lets tests choose
 * another helper, and a counter of running helpers, lowered on every return, lets them check that
 * none is left.
 */
#include "backoffice/help_html_process.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <dlfcn.h>
#include <sys/resource.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

#if defined(__SANITIZE_ADDRESS__)
#define QVT_HELP_HTML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVT_HELP_HTML_ASAN 1
#endif
#endif

namespace {

std::optional<QVTHelpHtmlHelper> &chosenHelper()
{
    // Empty until a test sets it; qvtHelpHtmlHelper then returns it in place of the default.
    static std::optional<QVTHelpHtmlHelper> helper;
    return helper;
}

int &helpersRunning()
{
    static int running = 0;
    return running;
}

// Deleted later: code after a co_await on the process runs inside its own signal.
struct HelpHtmlProcessDeleter
{
    void operator()(QProcess *process) const
    {
        // Disconnecting first keeps the output lambda, which holds references into the coroutine's
        // frame, from running on data that arrives before the deferred delete.
        process->disconnect();
        process->deleteLater();
    }
};

QVTHelpHtmlPlan helpHtmlRefused(QVTHelpHtmlRefusal why)
{
    QVTHelpHtmlPlan plan;
    plan.refusal = why;
    return plan;
}

} // namespace

QString qvtHelpHtmlHelperPath()
{
    static const QString path = [] {
        Dl_info info{};
        // Computed once. dladdr on this function gives the file of the library that holds it, so
        // the helper is found beside the library, not beside the executable; when it fails the
        // path is empty and each answer is refused as helper.
        if (dladdr(reinterpret_cast<const void *>(&qvtHelpHtmlHelperPath), &info) && info.dli_fname)
            return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteDir().filePath(QLatin1StringView(kHelpHtmlHelperName));
        return QString();
    }();
    return path;
}

QVTHelpHtmlHelper qvtHelpHtmlHelper()
{
    if (chosenHelper())
        return *chosenHelper();
    QVTHelpHtmlHelper helper;
    helper.program = qvtHelpHtmlHelperPath();
#ifdef QVT_HELP_HTML_ASAN
    helper.memoryLimit = 0;
#endif
    return helper;
}

void qvtSetHelpHtmlHelper(const std::optional<QVTHelpHtmlHelper> &helper)
{
    chosenHelper() = helper;
}

int qvtHelpHtmlHelpersRunning()
{
    return helpersRunning();
}

QCoro::Task<QVTHelpHtmlPlan> qvtHelpHtmlPlanInHelper(QString html, QPointer<QObject> owner, QVTHelpHtmlHelper helper)
{
    if (const QVTHelpHtmlRefusal why = qvtHelpHtmlInputRefusal(html); why != QVTHelpHtmlRefusal::none)
        co_return helpHtmlRefused(why);
    if (helper.program.isEmpty() || !owner)
        co_return helpHtmlRefused(QVTHelpHtmlRefusal::helper);

    std::unique_ptr<QProcess, HelpHtmlProcessDeleter> process(new QProcess);
    // Counted up once the process exists; the Running guard's destructor counts down on every
    // co_return and when the coroutine is destroyed early.
    ++helpersRunning();
    const struct Running
    {
        ~Running() { --helpersRunning(); }
    } running;
    process->setStandardErrorFile(QProcess::nullDevice());
    const qint64 memory = helper.memoryLimit;
    // Runs in the child between fork and exec, so the limits bind the helper alone; a memoryLimit
    // of 0 leaves its address space unlimited.
    process->setChildProcessModifier([memory] {
        // No core file for a crash: the answer is refused, nothing more.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        if (memory > 0) {
            const rlimit address{rlim_t(memory), rlim_t(memory)};
            ::setrlimit(RLIMIT_AS, &address);
        }
    });
    QByteArray output;
    bool overflowed = false;
    QProcess *raw = process.get();
    const qsizetype outputLimit = helper.outputLimit;
    // Output is read as it comes, so a helper that writes without end is killed once it passes the
    // limit; anything it writes after that is read and thrown away.
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, &output, &overflowed, outputLimit] {
        if (overflowed) {
            raw->readAllStandardOutput();
            return;
        }
        output += raw->readAllStandardOutput();
        if (output.size() > outputLimit) {
            overflowed = true;
            output.clear();
            raw->kill();
        }
    });
    // Tearing down the answer ends its helper at once.
    QObject::connect(owner.data(), &QObject::destroyed, raw, [raw] { raw->kill(); });

    // The owner may be destroyed while the start is awaited; the plan is then a refusal nobody
    // reads.
    const bool started = co_await qCoro(raw).start(helper.program, helper.arguments, QIODevice::ReadWrite);
    if (!started || !owner)
        co_return helpHtmlRefused(QVTHelpHtmlRefusal::helper);
    raw->write(html.toUtf8());
    // Closing the write channel gives the helper end of input, which its read loop waits for
    // before it parses.
    raw->closeWriteChannel();
    if (raw->state() != QProcess::NotRunning)
        co_await qCoro(raw).waitForFinished(helper.timeLimit);
    if (raw->state() != QProcess::NotRunning) {
        raw->kill(); // past its time
        // After the kill, a bounded wait lets the process end before the refusal is returned.
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(5000));
        co_return helpHtmlRefused(QVTHelpHtmlRefusal::helper);
    }
    // Picks up bytes that arrived after the last readyRead signal, which is why the size is
    // checked again below.
    output += raw->readAllStandardOutput();
    if (!owner || overflowed || output.size() > outputLimit || raw->exitStatus() != QProcess::NormalExit
        || raw->exitCode() != 0)
        co_return helpHtmlRefused(QVTHelpHtmlRefusal::helper);
    std::optional<QVTHelpHtmlPlan> plan = qvtHelpHtmlReadPlan(output);
    // Bytes that do not read as a plan are refused as unreadable, kept apart from the helper's own
    // failures.
    if (!plan)
        co_return helpHtmlRefused(QVTHelpHtmlRefusal::unreadable);
    co_return std::move(*plan);
}
