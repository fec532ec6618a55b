#include "platform/image_picker.h"

#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

std::shared_ptr<QTemporaryDir> qvtPrivateTempDir(const QString &prefix)
{
    auto dir = std::make_shared<QTemporaryDir>(QDir::temp().filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

std::optional<PickedImage> qvtWriteScaledJpeg(const QString &sourcePath, std::optional<int> maxWidth,
                                              std::optional<int> maxHeight, int quality)
{
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const int w = maxWidth.value_or(image.width());
    const int h = maxHeight.value_or(image.height());
    if (image.width() > w || image.height() > h)
        image = image.scaled(QSize(w, h), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto dir = qvtPrivateTempDir(QStringLiteral("quorvante-picker-"));
    if (!dir)
        return std::nullopt;
    const QString path = dir->filePath(QStringLiteral("photo.jpg"));
    if (!image.save(path, "JPEG", qBound(0, quality, 100)))
        return std::nullopt;
    return PickedImage{path, dir};
}

namespace {

class DesktopImagePicker : public ImagePicker
{
public:
    using ImagePicker::ImagePicker;

    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *context, ImagePickSource, std::optional<int> maxWidth,
                                                      std::optional<int> maxHeight, int quality) override
    {
        auto *dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Choisir une image"),
                                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                       QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        const QString path = co_await qvtChooseFile(dialog);
        if (path.isEmpty())
            co_return std::nullopt;
        co_return qvtWriteScaledJpeg(path, maxWidth, maxHeight, quality);
    }
};

QPointer<ImagePicker> &installed()
{
    static QPointer<ImagePicker> picker;
    return picker;
}

} // namespace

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
