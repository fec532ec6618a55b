#pragma once

// Waiting for a file dialog the desktop pickers open.

#include <QStandardPaths>
#include <QString>

#include <QCoro/QCoroTask>

class QFileDialog;

// Opens the dialog (modal to its window), waits until it is done and deletes
// it afterwards: the first chosen file, or empty when the user cancelled or
// the dialog went away.
QCoro::Task<QString> qvtChooseFile(QFileDialog *dialog);

// The folder a dialog starts in: the desktop's folder of that kind where it
// exists, else the home folder (a folder that does not exist would stand, as
// a name, in the dialog's file name field, and a save there would fail).
QString qvtDialogStartFolder(QStandardPaths::StandardLocation kind);
