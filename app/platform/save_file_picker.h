#pragma once

// The save dialog seam: where the user wants a file written. The desktop
// picker opens a file dialog; tests install a twin with qvtSetSaveFilePicker.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

class SaveFilePicker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The chosen path, or empty when the user cancelled. suggestedName is a
    // file name ("horaires.csv"), filter a dialog filter ("CSV (*.csv)").
    virtual QCoro::Task<QString> pickSavePath(QWidget *context, QString title, QString suggestedName,
                                              QString filter) = 0;
};

// The picker in use (the desktop file dialog unless one was installed).
SaveFilePicker *qvtSaveFilePicker();
// Installs a picker (tests); null restores the desktop one. Not owned.
void qvtSetSaveFilePicker(SaveFilePicker *picker);
