#pragma once

// Help centre answers planned by the helper program beside the library
// (help_html_helper.cpp), run as a process of its own for each answer: the
// UI thread never parses markup from outside and never waits for the helper.
// A crash of the helper, a limit it meets or output that does not read
// refuses that answer alone.

#include "backoffice/help_html.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>

// The program that plans an answer, and the limits it runs under.
struct QVTHelpHtmlHelper
{
    QString program;
    QStringList arguments;
    // Wall-clock time before the helper is killed: generous, since nobody
    // waits for it (a slow machine must draw what a fast one draws).
    std::chrono::milliseconds timeLimit{60000};
    // The helper's address space (RLIMIT_AS); 0: none. Not set in the
    // address sanitizer's build, whose shadow memory needs far more.
    qint64 memoryLimit = qint64(1024) * 1024 * 1024;
    // What is read back at most; more refuses the answer.
    qsizetype outputLimit = kHelpHtmlMaxOutputBytes;
};

// The helper program's file name, and where it is: the folder the
// application library was loaded from, whatever program loaded it.
inline constexpr char kHelpHtmlHelperName[] = "qvtapp_help_html";
QString qvtHelpHtmlHelperPath();
// The helper the help centre runs: qvtHelpHtmlHelperPath() with the default
// limits, unless tests chose another (qvtSetHelpHtmlHelper).
QVTHelpHtmlHelper qvtHelpHtmlHelper();
// Tests: the helper to run from now on (none: the default again).
void qvtSetHelpHtmlHelper(const std::optional<QVTHelpHtmlHelper> &helper);

// How many helpers run now (tests: none is left behind).
int qvtHelpHtmlHelpersRunning();

// The plan of an answer, from the helper: refused (bytes, tags) without
// starting it when the answer is over the input limits; refused (helper)
// when it cannot start, crashes, exits with an error, meets its time limit
// or writes more than its output limit; refused (unreadable) when what it
// wrote does not read as a plan. When owner is destroyed meanwhile, the
// helper is killed at once and the plan is a refusal nobody reads.
QCoro::Task<QVTHelpHtmlPlan> qvtHelpHtmlPlanInHelper(QString html, QPointer<QObject> owner,
                                                     QVTHelpHtmlHelper helper = qvtHelpHtmlHelper());
