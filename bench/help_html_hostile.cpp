// Help centre answers that no writer means to send (the hostile answers'
// table of the tests), each drawn or refused as when its entry is expanded:
// parsed, built into widgets, laid out at 480 wide and painted offscreen.
// The figure is the UI thread's own processor time (what a quiet core would
// take; the wall time is shown beside it), the worst of three runs. One line
// per answer (its times, what became of it), then the summary:
//   BENCH help_html_hostile worst_ms=<> worst_drawn_ms=<> worst_wall_ms=<> answers=<>
// The goal: worst_ms under 50, whatever the answer.

#include "backoffice/help_center.h"
#include "help_answer_render.h"
#include "help_center_fixture.h"

#include "entry.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();
    qvtLoadBundledFonts();

    QImage canvas(480, 800, QImage::Format_ARGB32_Premultiplied);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    host.resize(480, 800);
    host.show();
    // The first answer pays for fonts and caches: warm them.
    helpAnswerRenderMicros(column, canvas, QStringLiteral("<p>Bonjour <button>Ok</button> <b>gras</b></p>"));

    const QList<HelpHtmlHostileAnswer> answers = helpHtmlHostileAnswers();
    double worst = 0;
    double worstDrawn = 0;
    double worstWall = 0;
    for (const HelpHtmlHostileAnswer &answer : answers) {
        double ms = 0;
        double wall = 0;
        for (int run = 0; run < 3; ++run) {
            double cpu = 0;
            const double us = helpAnswerRenderMicros(column, canvas, answer.html, &cpu);
            ms = std::max(ms, cpu);
            wall = std::max(wall, us / 1000.0);
        }
        const QVTHelpHtmlRefusal got = qvtHelpHtmlPlanAnswer(answer.html, QStringLiteral("#000000")).refusal;
        std::printf("%-62s %7.1f ms (wall %7.1f)  refusal=%d%s\n", answer.name, ms, wall, int(got),
                    got == answer.expected ? "" : "  (not as the table says)");
        worst = std::max(worst, ms);
        worstWall = std::max(worstWall, wall);
        if (got == QVTHelpHtmlRefusal::none)
            worstDrawn = std::max(worstDrawn, ms);
    }
    std::printf("BENCH help_html_hostile worst_ms=%.1f worst_drawn_ms=%.1f worst_wall_ms=%.1f answers=%d\n", worst,
                worstDrawn, worstWall, int(answers.size()));
    return 0;
}
