// The help centre's helper program, shipped beside the application library:
// reads one answer's HTML (UTF-8) on its standard input and writes the plan
// of what it draws (help_html.h, as JSON) on its standard output, or a
// refusal for an answer over the input limits. The system HTML parser runs
// here, never in the program: should it abort or run away on some answer,
// the program refuses that answer alone (it also holds this process to a
// time and a memory limit).

#include "backoffice/help_html_parse.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

int main()
{
    // One byte past the limit is enough to know the answer is over it.
    QByteArray input;
    char chunk[8192];
    while (input.size() <= kHelpHtmlMaxBytes) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return 2;
        if (got == 0)
            break;
        input.append(chunk, qsizetype(got));
    }
    QVTHelpHtmlPlan plan;
    if (input.size() > kHelpHtmlMaxBytes)
        plan.refusal = QVTHelpHtmlRefusal::bytes;
    else
        plan = qvtHelpHtmlPlanAnswer(QString::fromUtf8(input));
    const QByteArray out = qvtHelpHtmlWritePlan(plan);
    qsizetype written = 0;
    while (written < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + written, size_t(out.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 2;
        written += n;
    }
    return 0;
}
