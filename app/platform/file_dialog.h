#pragma once

// Waiting for a file dialog the desktop pickers open.

#include <QString>

#include <QCoro/QCoroTask>

class QFileDialog;

// Opens the dialog (modal to its window), waits until it is done and deletes
// it afterwards: the first chosen file, or empty when the user cancelled or
// the dialog went away.
QCoro::Task<QString> qvtChooseFile(QFileDialog *dialog);
