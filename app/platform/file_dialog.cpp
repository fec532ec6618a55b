#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <QCoro/QCoroSignal>

QCoro::Task<QString> qvtChooseFile(QFileDialog *dialog)
{
    QPointer<QFileDialog> guard(dialog);
    // Our own dialog rather than the desktop's: its keys and clicks pass
    // through the program (they keep the idle lock away), and the lock or
    // the update barrier can close it like any other window of ours.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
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

QString qvtDialogStartFolder(QStandardPaths::StandardLocation kind)
{
    const QString folder = QStandardPaths::writableLocation(kind);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}
