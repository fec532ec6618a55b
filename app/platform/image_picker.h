#pragma once

// The image picker seam: a picture file chosen by the user, scaled to the
// caller's limits. The desktop picker opens a file dialog; tests install a
// twin with qvtSetImagePicker.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QTemporaryDir;
class QWidget;

enum class ImagePickSource { Camera, Gallery };

// A picture file. Files we write live in a private temporary directory
// (mode 0700) that is removed when the last copy of the result goes.
struct PickedImage {
    QString path;
    std::shared_ptr<QTemporaryDir> dir;
};

class ImagePicker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *context, ImagePickSource source,
                                                              std::optional<int> maxWidth,
                                                              std::optional<int> maxHeight, int quality) = 0;
};

// The picker in use (the desktop file dialog unless one was installed).
ImagePicker *qvtImagePicker();
// Installs a picker (tests); null restores the desktop one. Not owned.
void qvtSetImagePicker(ImagePicker *picker);

// A private temporary directory "<tmp>/<prefix>XXXXXX", or null.
std::shared_ptr<QTemporaryDir> qvtPrivateTempDir(const QString &prefix);
// The picture scaled down to fit the limits, written as JPEG at quality.
std::optional<PickedImage> qvtWriteScaledJpeg(const QString &sourcePath, std::optional<int> maxWidth,
                                              std::optional<int> maxHeight, int quality);
