// Help centre answers that no writer means to send, each drawn (or refused)
// as when its entry is expanded: parsed, built into widgets, laid out at 480
// wide and painted offscreen. One summary line:
//   BENCH help_html_hostile deep_us=<> unclosed_us=<> carried_us=<> paragraphs_us=<> words_us=<> max_us=<>
// The goal: max_us far under a second, whatever the answer.

#include "backoffice/help_html.h"
#include "help_answer_render.h"

#include "entry.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();

    const QString div = QStringLiteral("<div>");
    const QString end = QStringLiteral("</div>");
    QString carried;
    for (int i = 0; i < 2000; ++i)
        carried += QStringLiteral("<p><b id=\"%1\">x</p>").arg(i);
    carried += QStringLiteral("<p>fin</p>").repeated(20000);
    const std::vector<std::pair<const char *, QString>> answers{
        {"deep", div.repeated(90000) + QStringLiteral("fin") + end.repeated(90000)},
        {"unclosed", div.repeated(40000) + QStringLiteral("fin")},
        {"carried", carried},
        {"paragraphs", QStringLiteral("<p>x</p>").repeated(120000)},
        {"words", QStringLiteral("<p><button>b</button>") + QStringLiteral("mot ").repeated(200000)},
    };

    QImage canvas(480, 800, QImage::Format_ARGB32_Premultiplied);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    host.resize(480, 800);
    host.show();
    std::printf("BENCH help_html_hostile");
    double worst = 0;
    for (const auto &[name, html] : answers) {
        const double us = helpAnswerRenderMicros(column, canvas, html);
        worst = std::max(worst, us);
        std::printf(" %s_us=%.0f", name, us);
    }
    std::printf(" max_us=%.0f\n", worst);
    return 0;
}
