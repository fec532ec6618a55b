#pragma once

// The image picker seam: a picture file chosen by the user, as the caller
// asked for it. The desktop picker takes the file a path chooser gives (a
// file dialog unless told otherwise); tests install a twin with
// qvtSetImagePicker, or give the desktop picker a chooser of their own.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTemporaryDir;
class QWidget;

enum class ImagePickSource { Camera, Gallery };

// A picture file: the chosen file itself, or a copy we wrote under its name
// in a private temporary directory (mode 0700) that is removed when the last
// copy of the result goes.
struct PickedImage {
    QString path;
    std::shared_ptr<QTemporaryDir> dir;
};

// A chosen file that is not a picture we can read (or whose copy could not
// be written). Callers show their own failure text; its what() is French, for
// those that show it.
class ImagePickError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ImagePicker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Nothing when the user chose nothing; throws when the choice cannot be
    // read. maxWidth and maxHeight scale a larger picture down; quality
    // re-encodes a JPEG (none keeps it as it is).
    virtual QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *context, ImagePickSource source,
                                                              std::optional<int> maxWidth,
                                                              std::optional<int> maxHeight,
                                                              std::optional<int> quality) = 0;
};

// The desktop picker: asks its path chooser for a file and hands it back
// through qvtPreparePickedImage.
class DesktopImagePicker : public ImagePicker
{
    Q_OBJECT
public:
    // The chosen file's path, empty when nothing was chosen.
    using PathChooser = std::function<QCoro::Task<QString>(QWidget *context)>;

    // Without a chooser: the pictures file dialog.
    explicit DesktopImagePicker(PathChooser chooser = {}, QObject *parent = nullptr);

    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *context, ImagePickSource source,
                                                      std::optional<int> maxWidth, std::optional<int> maxHeight,
                                                      std::optional<int> quality) override;

private:
    PathChooser m_chooser;
};

// The picker in use (the desktop file dialog unless one was installed).
ImagePicker *qvtImagePicker();
// Installs a picker (tests); null restores the desktop one. Not owned.
void qvtSetImagePicker(ImagePicker *picker);

// A private temporary directory "<tmp>/<prefix>XXXXXX", or null.
std::shared_ptr<QTemporaryDir> qvtPrivateTempDir(const QString &prefix);
// The picture at sourcePath as asked: the file itself when nothing asks for a
// change; otherwise, scaled down to fit the limits (keeping its proportions)
// and, for a JPEG, encoded at quality, written in its own format under its
// own name (as PNG, named so, when its format cannot be written). Throws
// ImagePickError when the file is not a picture that can be read.
PickedImage qvtPreparePickedImage(const QString &sourcePath, std::optional<int> maxWidth,
                                  std::optional<int> maxHeight, std::optional<int> quality);
