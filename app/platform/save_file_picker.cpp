#include "platform/save_file_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QPointer>
#include <QStandardPaths>

#include <QCoro/QCoroSignal>

namespace {

class DesktopSaveFilePicker : public SaveFilePicker
{
public:
    using SaveFilePicker::SaveFilePicker;

    QCoro::Task<QString> pickSavePath(QWidget *context, QString title, QString suggestedName,
                                      QString filter) override
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        auto *dialog = new QFileDialog(context ? context->window() : nullptr, title,
                                       QDir(folder).filePath(suggestedName), filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        QPointer<QFileDialog> guard(dialog);
        dialog->open();
        // Deleted once the wait is over: a dialog deleting itself on close
        // would take the queued wake-up of this wait with it.
        const int result = co_await qCoro(dialog, &QFileDialog::finished);
        const auto dropDialog = qScopeGuard([guard] {
            if (guard)
                guard->deleteLater();
        });
        if (!guard || result != QDialog::Accepted)
            co_return QString();
        const QStringList files = guard->selectedFiles();
        co_return files.isEmpty() ? QString() : files.first();
    }
};

QPointer<SaveFilePicker> &saveFilePickerInstalled()
{
    static QPointer<SaveFilePicker> picker;
    return picker;
}

} // namespace

SaveFilePicker *qvtSaveFilePicker()
{
    if (saveFilePickerInstalled())
        return saveFilePickerInstalled();
    static DesktopSaveFilePicker *desktop = new DesktopSaveFilePicker;
    return desktop;
}

void qvtSetSaveFilePicker(SaveFilePicker *picker)
{
    saveFilePickerInstalled() = picker;
}
