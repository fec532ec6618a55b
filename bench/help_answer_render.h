#pragma once

// One help centre answer as the page shows it when an entry is expanded:
// parsed and built into its widgets in the column, laid out at 480 wide and
// painted offscreen. Shared by the help centre benchmarks.

#include "backoffice/help_html.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>

// The time it took, in microseconds.
inline double helpAnswerRenderMicros(QVBoxLayout *column, QImage &canvas, const QString &answer)
{
    QElapsedTimer t;
    t.start();
    auto *view = new HelpHtmlView(answer, column->parentWidget());
    column->addWidget(view);
    view->setFixedWidth(480);
    column->activate();
    view->adjustSize();
    canvas.fill(Qt::transparent);
    view->render(&canvas);
    const double us = t.nsecsElapsed() / 1000.0;
    delete view;
    QCoreApplication::processEvents();
    return us;
}
