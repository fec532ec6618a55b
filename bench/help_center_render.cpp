// Help centre answers: 80 answers of the demo's kind (chips of each tone,
// inline SVG icons, a picture, a list, a link), planned beforehand (the
// helper program's work, untimed), built into their widgets, laid out at 480
// wide and painted offscreen, as when an entry's plan arrives. One summary
// line:
//   BENCH help_center_render answers=80 per_answer_us=<mean> max_us=<max>
// The goal: max_us under 16,000, so expanding the heaviest answer fits a frame.

#include "backoffice/help_center.h"
#include "backoffice/help_html_parse.h"
#include "help_answer_render.h"
#include "help_center_fixture.h"

#include "entry.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pictures point at a closed loopback port: the request starts and fails
    // quietly, as a picture that has not arrived yet.
    qputenv("QVT_WEB_ORIGIN", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    qvtInitResources();

    constexpr int kAnswers = 80;
    std::vector<QVTHelpHtmlPlan> answers;
    for (int i = 0; i < kAnswers; ++i)
        answers.push_back(qvtHelpHtmlPlanAnswer(helpCenterSampleAnswer(QStringLiteral("/demo-help/caisse-%1.png").arg(i))));

    QImage canvas(480, 800, QImage::Format_ARGB32_Premultiplied);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    host.resize(480, 800);
    host.show();
    for (int i = 0; i < 2; ++i) {
        // The program has drawn text, icons and pictures before an entry
        // opens: warm up with the same work, untimed.
        auto *warm = new HelpHtmlView(qvtHelpHtmlPlanAnswer(helpCenterSampleAnswer(QStringLiteral("/demo-help/warm-%1.png").arg(i))), &host);
        column->addWidget(warm);
        warm->setFixedWidth(480);
        column->activate();
        warm->adjustSize();
        warm->render(&canvas);
        delete warm;
        QCoreApplication::processEvents();
    }
    std::vector<double> times;
    for (const QVTHelpHtmlPlan &answer : answers)
        times.push_back(helpAnswerRenderMicros(column, canvas, answer));
    double sum = 0;
    for (double v : times)
        sum += v;
    const double maxUs = *std::max_element(times.begin(), times.end());
    if (qEnvironmentVariableIsSet("QVT_BENCH_VERBOSE")) {
        for (double v : times)
            std::printf("%.0f ", v);
        std::printf("\n");
    }
    std::printf("BENCH help_center_render answers=%d per_answer_us=%.0f max_us=%.0f\n", kAnswers, sum / kAnswers, maxUs);
    return 0;
}
