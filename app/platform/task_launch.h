#pragma once

// The one way to start a task that nobody awaits (a tap, a timer, start-up).

#include <QCoro/QCoroTask>

// Runs the task to its end. Whatever it throws ends here, as a warning that
// names the work (`what`, a short French label) and gives the failure's text:
// never silently dropped. A task that reports its own failures (on screen, in
// its state) simply throws nothing.
void qvtLaunch(QCoro::Task<> task, const char *what);
// How many launched tasks have not ended yet: an owner's end must leave none
// of its own behind (tests compare it before and after).
int qvtLaunchedTasksRunning();
