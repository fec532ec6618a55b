#include "platform/image_picker.h"

#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

std::shared_ptr<QTemporaryDir> qvtPrivateTempDir(const QString &prefix)
{
    auto dir = std::make_shared<QTemporaryDir>(QDir::temp().filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

PickedImage qvtPreparePickedImage(const QString &sourcePath, std::optional<int> maxWidth,
                                  std::optional<int> maxHeight, std::optional<int> quality)
{
    // Decoded in full even when handed back as it is: a file that is not a
    // whole picture fails here rather than later in the caller.
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull())
        throw ImagePickError("image illisible");
    const bool tooLarge = (maxWidth && image.width() > *maxWidth) || (maxHeight && image.height() > *maxHeight);
    const bool jpeg = format == "jpeg";
    if (!tooLarge && !(jpeg && quality))
        return PickedImage{sourcePath, nullptr};

    if (tooLarge) {
        const QSize box(std::max(1, maxWidth.value_or(image.width())), std::max(1, maxHeight.value_or(image.height())));
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray outFormat = format;
    QString name = QFileInfo(sourcePath).fileName();
    if (!QImageWriter::supportedImageFormats().contains(outFormat)) {
        outFormat = "png";
        name = QFileInfo(sourcePath).completeBaseName() + QStringLiteral(".png");
    }
    auto dir = qvtPrivateTempDir(QStringLiteral("quorvante-picker-"));
    if (!dir)
        throw ImagePickError("image impossible à enregistrer");
    const QString path = dir->filePath(name);
    QImageWriter writer(path, outFormat);
    if (jpeg && quality)
        writer.setQuality(qBound(0, *quality, 100));
    if (!writer.write(image))
        throw ImagePickError("image impossible à enregistrer");
    return PickedImage{path, dir};
}

namespace {

QCoro::Task<QString> choosePictureFile(QWidget *context)
{
    auto *dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Choisir une image"),
                                   qvtDialogStartFolder(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await qvtChooseFile(dialog);
}

QPointer<ImagePicker> &installed()
{
    static QPointer<ImagePicker> picker;
    return picker;
}

} // namespace

DesktopImagePicker::DesktopImagePicker(PathChooser chooser, QObject *parent)
    : ImagePicker(parent)
    , m_chooser(chooser ? std::move(chooser) : PathChooser(choosePictureFile))
{
}

QCoro::Task<std::optional<PickedImage>> DesktopImagePicker::pickImage(QWidget *context, ImagePickSource,
                                                                      std::optional<int> maxWidth,
                                                                      std::optional<int> maxHeight,
                                                                      std::optional<int> quality)
{
    // The chooser is copied: the wait may outlive this picker.
    const PathChooser chooser = m_chooser;
    const QString path = co_await chooser(context);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return qvtPreparePickedImage(path, maxWidth, maxHeight, quality);
}

ImagePicker *qvtImagePicker()
{
    if (installed())
        return installed();
    static DesktopImagePicker *desktop = new DesktopImagePicker;
    return desktop;
}

void qvtSetImagePicker(ImagePicker *picker)
{
    installed() = picker;
}
