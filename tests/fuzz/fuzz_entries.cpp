/*
 * Feeds arbitrary bytes to the program's readers of outside data and stops with qFatal when a
 * result breaks a rule that must hold for any input. Order replies are read both straight from
 * their bytes and through the text and JSON decoding steps, and every order read passes
 * fuzzCheckOrder; help-centre plans, read directly or written by the helper program run as a child
 * process, pass fuzzCheckHelpPlan. The event-stream and socket entries check what their parsers
 * return. qvtFuzzTargets lists all entries in one static table that the fuzz program searches by
 * name.
 */
#include "fuzz_entries.h"

#include "backoffice/help_html.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/order.h"
#include "client/orders_result.h"
#include "client/realtime_parsing.h"
#include "client/reply_document.h"

#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Copies the view's bytes into an owning QByteArray, the type the readers take.
QByteArray fuzzBytes(QByteArrayView data)
{
    return QByteArray(data.data(), data.size());
}

// What every order must be, whatever it was read from.
void fuzzCheckOrder(const Order &order)
{
    // The mode is already normalised: normalising it once more must leave it unchanged.
    if (order.mode != qvtNormalizeModeKey(order.mode))
        qFatal("order mode not normalised");
    if (order.cover_count && *order.cover_count < 1)
        qFatal("cover count below 1");
    if (order.paid_product_ids) {
        for (qint64 id : *order.paid_product_ids) {
            if (id <= 0)
                qFatal("paid product id not above 0");
        }
    }
    if (!order.article_display_mode.isEmpty() && order.article_display_mode != u"simple"
        && order.article_display_mode != u"image")
        qFatal("unknown article display mode");
}

} // namespace

void qvtFuzzOrdersReplyBytes(QByteArrayView data)
{
    // An input that does not parse as a reply document is no finding and ends the run here.
    const auto document = QVTReplyDocument::parse(fuzzBytes(data));
    if (!document)
        return;
    (void)document->refused();
    (void)document->text(QLatin1StringView("message"), QStringLiteral("Erreur API"));
    // The orders list and the single order of the same document both hold to the order rules.
    const QVTOrdersResult result = document->ordersResult();
    for (const Order &order : result.orders)
        fuzzCheckOrder(order);
    fuzzCheckOrder(document->order());
}

void qvtFuzzOrderRecordsJson(QByteArrayView data)
{
    // The bytes pass through the body and reply text decoding into a map, which is then read as a
    // list of orders, its "order" member as one order, and the whole reply as an order too.
    const QJsonObject reply = asMap(decodeReplyText(decodeBodyText(fuzzBytes(data))));
    const QVTOrdersResult result = QVTOrdersResult::fromApiJson(reply);
    for (const Order &order : result.orders)
        fuzzCheckOrder(order);
    fuzzCheckOrder(Order::fromApiJson(asMap(reply.value(QLatin1StringView("order")))));
    fuzzCheckOrder(Order::fromApiJson(reply));
}

void qvtFuzzEventStream(QByteArrayView data)
{
    // fromUtf8 replaces invalid sequences, so every byte string gives some text.
    const QString body = QString::fromUtf8(data);
    // An event may only come from a body that has a "data:" field somewhere in it.
    if (foldEventStream(body) && !body.contains(QLatin1StringView("data:")))
        qFatal("event folded from a body without data");
}

void qvtFuzzSocketMessage(QByteArrayView data)
{
    if (const auto event = realtimeEventFromSocketText(QString::fromUtf8(data))) {
        // An event the reader returns needs a type that is neither empty nor "connected".
        if (event->type.isEmpty() || event->type == u"connected")
            qFatal("socket event without a usable type");
    }
    (void)establishmentWatchSignals(QString::fromUtf8(data));
}

namespace {

// What every plan the program draws must be, whatever it was read from.
void fuzzCheckHelpPlan(const QVTHelpHtmlPlan &plan)
{
    // A refused plan carries no blocks, and nothing else of it is checked.
    if (plan.refused()) {
        if (!plan.blocks.isEmpty())
            qFatal("refused plan with blocks");
        return;
    }
    if (plan.blocks.size() > kHelpHtmlMaxBlocks)
        qFatal("plan over its blocks");
    // Run, text and picture totals over all blocks, compared with the plan limits after the loop.
    qsizetype runs = 0;
    qsizetype text = 0;
    int pictures = 0;
    for (const QVTHelpHtmlBlock &block : plan.blocks) {
        // A picture block is held only to its source length; building its URL against a fixed base
        // runs that code on the fuzzed source.
        if (block.kind == QVTHelpHtmlBlock::Kind::image) {
            ++pictures;
            if (block.source.size() > kHelpHtmlMaxSource)
                qFatal("picture source over its limit");
            (void)qvtHelpHtmlImageUrl(block.source, QStringLiteral("https://web.example"));
            continue;
        }
        if (block.runs.isEmpty())
            qFatal("paragraph without runs");
        runs += block.runs.size();
        for (const QVTHelpHtmlRun &run : block.runs) {
            text += run.text.size();
            if (run.kind == QVTHelpHtmlRun::Kind::button && run.text.size() > kHelpHtmlMaxChipText)
                qFatal("chip text over its limit");
            if ((run.kind == QVTHelpHtmlRun::Kind::button || run.kind == QVTHelpHtmlRun::Kind::icon)
                && !qvtHelpHtmlKnownIcon(run.icon))
                qFatal("unknown icon");
            // The tone's integer value lies in 0 to 3 and the text size in 8 to 24 pixels.
            if (int(run.tone) < 0 || int(run.tone) > 3 || run.style.px < 8 || run.style.px > 24)
                qFatal("tone or size out of range");
            // Text that the safe filter would still change is text the plan should already hold
            // filtered.
            if (qvtHelpHtmlSafeText(run.text) != run.text)
                qFatal("text not safe to lay out");
        }
    }
    if (runs > kHelpHtmlMaxRuns || text > kHelpHtmlMaxText || pictures > kHelpHtmlMaxPictures)
        qFatal("plan over its limits");
}

} // namespace

void qvtFuzzHelpHtml(QByteArrayView data)
{
    // An input that does not read as a plan is no finding.
    const std::optional<QVTHelpHtmlPlan> plan = qvtHelpHtmlReadPlan(data);
    if (!plan)
        return;
    fuzzCheckHelpPlan(*plan);
    // Written again and read back, it is the same plan.
    const std::optional<QVTHelpHtmlPlan> again = qvtHelpHtmlReadPlan(qvtHelpHtmlWritePlan(*plan));
    if (!again || *again != *plan)
        qFatal("plan not read back as written");
}

void qvtFuzzHelpHtmlHelper(QByteArrayView data)
{
    // Its own address sanitizer report (a fault of our code in it) exits
    // with this code; an abort of the system parser is a signal.
    constexpr int kSanitizerExit = 86;
    // in carries the answer to the child's stdin and out its stdout back: the parent writes in[1]
    // and reads out[0].
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child < 0)
        qFatal("no fork");
    // In the child the pipe ends become stdin and stdout and all four originals close; the write
    // end of in must close here too, or the child would hold its own stdin open and never see the
    // end of it.
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        // Core dumps are off so an abort leaves no core file; the sanitizer options make either
        // sanitizer's report exit with 86, kSanitizerExit; _exit(127) runs only if the exec fails.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setenv("ASAN_OPTIONS", "abort_on_error=0:exitcode=86:detect_leaks=1", 1);
        ::setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=86:print_stacktrace=1", 1);
        ::execl(QVT_FUZZ_HELP_HTML_HELPER, QVT_FUZZ_HELP_HTML_HELPER, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The answer goes in whole before the output is read: the helper reads
    // all of its input (up to one byte past its limit) before it writes.
    ::signal(SIGPIPE, SIG_IGN);
    // SIGPIPE is ignored just above, so a write after the helper stopped reading fails instead of
    // ending this process, and the loop stops.
    qsizetype sent = 0;
    while (sent < data.size()) {
        // A partial write moves sent on by what was written, and the loop sends the rest.
        const ssize_t n = ::write(in[1], data.data() + sent, size_t(data.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the helper stopped reading (past its limit, or dead)
        sent += n;
    }
    ::close(in[1]);
    QByteArray output;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past kHelpHtmlMaxOutputBytes the rest is still read but dropped, so the helper never
        // blocks on a full pipe; the kept output is at most that limit plus one 65536-byte chunk.
        if (output.size() <= kHelpHtmlMaxOutputBytes)
            output.append(chunk, qsizetype(n));
    }
    ::close(out[0]);
    int status = 0;
    // Waits for the child, retrying when a signal interrupts the wait, so the child is reaped
    // before its status is read.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return; // the parser aborted (or the like): that answer is refused
    if (!WIFEXITED(status))
        return;
    if (WEXITSTATUS(status) == kSanitizerExit)
        qFatal("the helper's own code failed on this answer");
    if (WEXITSTATUS(status) != 0)
        qFatal("the helper failed without a signal (exit %d)", WEXITSTATUS(status));
    const std::optional<QVTHelpHtmlPlan> plan = qvtHelpHtmlReadPlan(output);
    if (!plan)
        qFatal("the helper wrote what does not read as a plan");
    const QString html = QString::fromUtf8(data);
    // The refusal expected: bytes when the input is over kHelpHtmlMaxBytes, else whatever the
    // input check finds in the decoded text.
    const QVTHelpHtmlRefusal input =
        data.size() > kHelpHtmlMaxBytes ? QVTHelpHtmlRefusal::bytes : qvtHelpHtmlInputRefusal(html);
    // Over a limit, the plan must be refused for that same limit; within all limits it must not be
    // refused at all.
    if (input != QVTHelpHtmlRefusal::none && plan->refusal != input)
        qFatal("answer over the input limits not refused for them");
    if (input == QVTHelpHtmlRefusal::none && plan->refused())
        qFatal("answer within the input limits refused");
    fuzzCheckHelpPlan(*plan);
}

const QVTFuzzTarget *qvtFuzzTargets(int *count)
{
    // Static, so the returned pointer stays valid after the call; the count is written through the
    // argument.
    static const QVTFuzzTarget targets[] = {
        {"orders_reply_bytes", qvtFuzzOrdersReplyBytes},
        {"order_records_json", qvtFuzzOrderRecordsJson},
        {"event_stream", qvtFuzzEventStream},
        {"socket_message", qvtFuzzSocketMessage},
        {"help_html", qvtFuzzHelpHtml},
        {"help_html_helper", qvtFuzzHelpHtmlHelper},
    };
    *count = int(std::size(targets));
    return targets;
}
