#pragma once

// The image picker seam: a picture file chosen by the user, as the caller
// asked for it. The desktop picker takes the file a path chooser gives (a
// file dialog unless told otherwise); tests install a twin with
// qvtSetImagePicker, or give the desktop picker a chooser of their own.

#include <QByteArray>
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

// A picture: its bytes, read once from the chosen file (or made here), and
// the path that names it. The path is the chosen file's, or, for a picture
// encoded here, that path with the suffix of its new format (nothing is
// written there), or a camera photo's file in a private temporary directory
// (mode 0700) that is removed when the last copy of the result goes. Nobody
// reads the file again: the bytes are the picture.
struct PickedImage {
    QString path;
    std::shared_ptr<QTemporaryDir> dir;
    QByteArray bytes;
};

// A chosen file that is not a picture we can use: too large to be read, or
// not a whole picture. Callers show their own failure text (a caller with a
// size rule of its own tells a file too large by it); its what() is French,
// lower case, for those that show it.
class ImagePickError : public std::runtime_error
{
public:
    enum class Kind { Unreadable, TooLarge, Unwritable };
    explicit ImagePickError(Kind kind);
    Kind kind() const { return m_kind; }
    bool tooLarge() const { return m_kind == Kind::TooLarge; }

private:
    Kind m_kind;
};

// The failure of a pick as a sentence for the user: what() with a capital
// and a full stop ("Image illisible.").
QString qvtImagePickFailureText(const ImagePickError &error);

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

// The largest file the picker reads; a larger one is refused unread.
constexpr qint64 qvtMaxPickedImageBytes = 20 * 1024 * 1024;

// The picture at sourcePath as asked. The file is read once (refused unread
// above qvtMaxPickedImageBytes). A PNG or a JPEG is judged by its first
// picture: it must be whole (up to its end chunk or end marker); whatever
// follows it (padding, a maker's trailer, a second picture such as a phone's
// gain or depth map, a motion photo's video) is dropped and never handed on.
// Nothing asked for a change: the picture's own bytes under the file's path.
// Otherwise scaled down to fit the limits (keeping its proportions) and, for
// a JPEG, encoded at quality, in its own format (as PNG, named so, when its
// format cannot be written). Throws ImagePickError.
PickedImage qvtPreparePickedImage(const QString &sourcePath, std::optional<int> maxWidth,
                                  std::optional<int> maxHeight, std::optional<int> quality);

// How many of the bytes of a PNG ("png") or a JPEG ("jpeg") its first
// picture takes: through its IEND chunk, or through the end marker found by
// walking its segments and coded data; -1 when it is not whole. All of them
// for other formats.
qsizetype qvtFirstPictureLength(const QByteArray &bytes, const QByteArray &format);

// The picture for a caller that names its type from its path ("image/png"
// for a ".png" name, else "image/jpeg"): a PNG or a JPEG keeps its bytes
// (its first picture only when that is whole, renamed only when its name
// would tell the other type); any other format is
// re-encoded, as PNG when it has transparency, else as JPEG at quality, and
// named ".png" or ".jpg". Throws ImagePickError when it cannot be read.
PickedImage qvtPngOrJpegPicture(const PickedImage &picked, int quality);

// "image/png" for a path ending in ".png" (any case), else "image/jpeg".
QString qvtPictureMimeType(const QString &path);

// The chooser's filter: the picture files this system can read.
QString qvtPictureFileFilter();
