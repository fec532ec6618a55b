/*
 * Supplies the save-path picker: an installed one while it exists, else a desktop picker built
 * once, which opens a save-mode file dialog in the start folder for downloads with the suggested
 * name filled in.
 */
#include "platform/save_file_picker.h"

#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {

class DesktopSaveFilePicker : public SaveFilePicker
{
public:
    using SaveFilePicker::SaveFilePicker;

    QCoro::Task<QString> pickSavePath(QWidget *context, QString title, QString suggestedName,
                                      QString filter) override
    {
        const QString folder = qvtDialogStartFolder(QStandardPaths::DownloadLocation);
        auto *dialog = new QFileDialog(context ? context->window() : nullptr, title,
                                       QDir(folder).filePath(suggestedName), filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        co_return co_await qvtChooseFile(dialog);
    }
};

QPointer<SaveFilePicker> &saveFilePickerInstalled()
{
    // A QPointer, so an installed picker that is destroyed reads as null and the desktop picker
    // takes over.
    static QPointer<SaveFilePicker> picker;
    return picker;
}

} // namespace

SaveFilePicker *qvtSaveFilePicker()
{
    if (saveFilePickerInstalled())
        return saveFilePickerInstalled();
    // Built on first use and kept until the process ends; it has no parent.
    static DesktopSaveFilePicker *desktop = new DesktopSaveFilePicker;
    return desktop;
}

void qvtSetSaveFilePicker(SaveFilePicker *picker)
{
    saveFilePickerInstalled() = picker;
}
