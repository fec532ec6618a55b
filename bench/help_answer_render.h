#pragma once

// One help centre answer as the page shows it when its plan arrives: built
// into its widgets in the column, laid out at 480 wide and painted
// offscreen.

#include "backoffice/help_center.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>

#include <ctime>

// The calling thread's processor time, in milliseconds.
inline double helpAnswerThreadMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The time it took, in microseconds; threadMs: the thread's processor time
// for it, in milliseconds.
inline double helpAnswerRenderMicros(QVBoxLayout *column, QImage &canvas, const QVTHelpHtmlPlan &answer,
                                     double *threadMs = nullptr)
{
    const double cpu = helpAnswerThreadMillis();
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
    if (threadMs)
        *threadMs = helpAnswerThreadMillis() - cpu;
    delete view;
    QCoreApplication::processEvents();
    return us;
}
