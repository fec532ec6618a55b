// How long opening a help centre answer holds the UI thread: each answer of
// the hostile answers' table and of the benign ones (what a help author
// writes), opened as an entry opens it: the helper program plans it while
// the page shows its loading sign, then the plan is built into widgets, laid
// out at 480 wide and painted, in the program's own fonts. A 5 ms heartbeat
// timer runs throughout; the figure is the longest gap between two of its
// beats from the answer's creation until 300 ms after it is drawn (the
// worst of three runs). Then the cost of the helper for one short answer:
// the UI thread's share (starting the process) and the whole round trip.
// The gap is also taken in the UI thread's processor time (the work that
// held it, without what other programs of a busy machine took). One line
// per answer, then:
//   BENCH help_answer_hold worst_hostile_ms=<> worst_hostile_cpu_ms=<> worst_benign_ms=<>
//         worst_benign_cpu_ms=<> helper_start_ms=<> helper_round_trip_ms=<>
// The goal: no answer holds the UI thread 250 ms or more.

#include "backoffice/help_center.h"
#include "backoffice/help_html_process.h"
#include "help_center_fixture.h"

#include "entry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// The UI thread's own processor time, in nanoseconds.
qint64 threadNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest gap between two beats, on the wall clock and in the thread's
// processor time (the work that held it, whatever else the machine runs).
struct Heartbeat
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    void beat()
    {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadNanos();
        longest = std::max(longest, now - last);
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    }
    void restart()
    {
        last = clock.nsecsElapsed();
        lastCpu = threadNanos();
        longest = longestCpu = 0;
    }
    double longestMs() const { return longest / 1e6; }
    double longestCpuMs() const { return longestCpu / 1e6; }
};

void turnFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The longest gap while the answer is made, planned, drawn and settles.
double holdOf(const QString &html, QVBoxLayout *column, Heartbeat &heart, QVTHelpHtmlRefusal *refusal, double *cpuMs)
{
    turnFor(30);
    heart.beat(); // the gap before the answer does not count
    heart.restart();
    auto *answer = new HelpHtmlAnswer(html, column->parentWidget());
    column->addWidget(answer);
    while (answer->loading() || (answer->view() && !answer->view()->complete()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    turnFor(300);
    // The gap still open at the end counts too.
    heart.beat();
    const double ms = heart.longestMs();
    *cpuMs = heart.longestCpuMs();
    *refusal = answer->refusal();
    delete answer;
    turnFor(20);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pictures point at a closed loopback port: requested, never there.
    qputenv("QVT_WEB_ORIGIN", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    qvtInitResources();
    qvtLoadBundledFonts();

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    window.resize(480 + 2 * column->contentsMargins().left(), 900);
    window.show();

    Heartbeat heart;
    heart.clock.start();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&heart] { heart.beat(); });
    beat.start(5);

    QVTHelpHtmlRefusal refusal{};
    double cpu = 0;
    // Fonts and caches: warm them.
    holdOf(helpCenterSampleAnswer(), column, heart, &refusal, &cpu);

    // QVT_BENCH_ONLY: the answers whose name holds it, alone.
    const QString only = qEnvironmentVariable("QVT_BENCH_ONLY");
    const auto measure = [&](const char *name, const QString &html) {
        double worst = 0;
        double worstCpu = 0;
        if (!only.isEmpty() && !QString::fromUtf8(name).contains(only))
            return std::pair(worst, worstCpu);
        for (int run = 0; run < 3; ++run) {
            worst = std::max(worst, holdOf(html, column, heart, &refusal, &cpu));
            worstCpu = std::max(worstCpu, cpu);
        }
        std::printf("%-62s hold %7.1f ms (processor %7.1f ms)  refusal=%d\n", name, worst, worstCpu, int(refusal));
        std::fflush(stdout);
        return std::pair(worst, worstCpu);
    };
    double worstHostile = 0;
    double worstHostileCpu = 0;
    for (const HelpHtmlHostileAnswer &answer : helpHtmlHostileAnswers()) {
        const auto [wall, processor] = measure(answer.name, answer.html);
        worstHostile = std::max(worstHostile, wall);
        worstHostileCpu = std::max(worstHostileCpu, processor);
    }
    auto [worstBenign, worstBenignCpu] = measure("sample answer", helpCenterSampleAnswer());
    for (const HelpHtmlBenignAnswer &answer : helpHtmlBenignAnswers()) {
        const auto [wall, processor] = measure(answer.name, answer.html);
        worstBenign = std::max(worstBenign, wall);
        worstBenignCpu = std::max(worstBenignCpu, processor);
    }

    // The helper for one short answer: the UI thread's share, and the wall
    // time until its plan is read back.
    constexpr int kRuns = 20;
    double startMs = 0;
    double roundTripMs = 0;
    QObject owner;
    for (int i = 0; i < kRuns; ++i) {
        bool done = false;
        QElapsedTimer t;
        t.start();
        auto task = qvtHelpHtmlPlanInHelper(QStringLiteral("<p>Touchez <button>Valider</button>.</p>"), &owner);
        startMs += t.nsecsElapsed() / 1e6;
        auto ended = task.then([&done](const QVTHelpHtmlPlan &) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        roundTripMs += t.nsecsElapsed() / 1e6;
    }
    std::printf("BENCH help_answer_hold worst_hostile_ms=%.1f worst_hostile_cpu_ms=%.1f worst_benign_ms=%.1f "
                "worst_benign_cpu_ms=%.1f helper_start_ms=%.2f helper_round_trip_ms=%.1f\n",
                worstHostile, worstHostileCpu, worstBenign, worstBenignCpu, startMs / kRuns, roundTripMs / kRuns);
    return 0;
}
