#include "task_launch.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QtGlobal>

#include <exception>

namespace {

int launchedRunning = 0;

// The label is copied into the frame: the task may end long after the caller.
QCoro::Task<> runLaunched(QCoro::Task<> task, QByteArray what)
{
    ++launchedRunning;
    const auto ended = qScopeGuard([] { --launchedRunning; });
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning("%s : %s", what.constData(), e.what());
    } catch (...) {
        qWarning("%s : échec", what.constData());
    }
}

} // namespace

void qvtLaunch(QCoro::Task<> task, const char *what)
{
    runLaunched(std::move(task), QByteArray(what));
}

int qvtLaunchedTasksRunning()
{
    return launchedRunning;
}
