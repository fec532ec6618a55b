#pragma once

// One HACCP entry dialog at a time: the shell runs each module's dialog under
// a flag of its own, so that a second tap while one dialog is open (or still
// loading its data) is ignored.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>

// Sets *open, runs the dialog to its end, then clears *open whatever the
// outcome; a failure of the dialog still reaches the caller. When the owner
// of the flag is gone by then, the flag is left alone.
QCoro::Task<> qvtRunHaccpEntryDialog(QPointer<QObject> owner, bool *open, std::function<QCoro::Task<>()> dialog);
