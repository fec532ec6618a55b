/*
 * Turns a chosen file into the picture a caller gets: readPictureFile reads it under the size
 * limit, pictureFormat tells its format by content, keepFirstPicture cuts a PNG or JPEG after its
 * first picture by walking chunks or segments, and the picture is decoded, then scaled or
 * re-encoded only when asked. qvtPngOrJpegPicture turns other formats into PNG or JPEG. The picker
 * in use is the installed one while it lives, else a desktop picker made on first need that opens
 * a file dialog.
 */
#include "platform/image_picker.h"

#include "platform/file_dialog.h"

#include <QBuffer>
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
#include <cstring>

std::shared_ptr<QTemporaryDir> qvtPrivateTempDir(const QString &prefix)
{
    // Shared so that the directory, removed when its QTemporaryDir is destroyed, lives as long as
    // any PickedImage copy holds it.
    auto dir = std::make_shared<QTemporaryDir>(QDir::temp().filePath(prefix + QStringLiteral("XXXXXX")));
    // Null rather than a directory that could not be created.
    if (!dir->isValid())
        return nullptr;
    return dir;
}

namespace {

const char *kindText(ImagePickError::Kind kind)
{
    // Unreadable shares the return after the switch, so any other value also reads as unreadable.
    switch (kind) {
    case ImagePickError::Kind::TooLarge:
        return "image trop volumineuse (20 Mo au plus)";
    case ImagePickError::Kind::Unwritable:
        return "image impossible à enregistrer";
    case ImagePickError::Kind::Unreadable:
        break;
    }
    return "image illisible";
}

constexpr auto kUnreadable = ImagePickError::Kind::Unreadable;
constexpr auto kTooLarge = ImagePickError::Kind::TooLarge;

// The path with another suffix (the picture's new format).
QString withSuffix(const QString &path, const char *suffix)
{
    const QFileInfo info(path);
    const QString name = info.completeBaseName() + u'.' + QLatin1StringView(suffix);
    // A path without a folder keeps none: "photo.heic" gives "photo.png", "./photo.heic" gives
    // "./photo.png", and "a/b.x.gif" gives "a/b.x.png".
    return info.path() == u"." && !path.startsWith(u"./") ? name : info.path() + u'/' + name;
}

quint32 bigEndian32(const uchar *p)
{
    // Reads four bytes as a big-endian unsigned number, the byte order of PNG chunk lengths.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Where a PNG ends (just after its IEND chunk), or -1.
qsizetype pngEnd(const uchar *d, qsizetype n)
{
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n < 8 || memcmp(d, signature, 8) != 0)
        return -1;
    qsizetype i = 8;
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so it takes 12
    // bytes beyond its length: a 13-byte chunk at offset 8 ends at 33.
    while (i + 12 <= n) {
        const quint32 length = bigEndian32(d + i);
        // A length that would run past the buffer stops the walk, so next never exceeds n.
        if (length > 0x7fffffffu || qsizetype(length) > n - i - 12)
            return -1;
        const qsizetype next = i + 12 + qsizetype(length);
        // The end returned includes IEND's CRC; whatever follows is left for the caller to drop.
        if (memcmp(d + i + 4, "IEND", 4) == 0)
            return next;
        i = next;
    }
    return -1;
}

// Where a JPEG ends (just after its EOI marker), or -1: its segments walked
// by their lengths, and each scan's coded data up to the next marker.
qsizetype jpegEnd(const uchar *d, qsizetype n)
{
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return -1;
    qsizetype i = 2;
    while (true) {
        // After each segment the next byte must be 0xFF; any other byte means the picture is not
        // whole.
        if (i >= n || d[i] != 0xFF)
            return -1;
        while (i < n && d[i] == 0xFF) // fill bytes
            ++i;
        if (i >= n)
            return -1;
        const uchar marker = d[i++];
        if (marker == 0xD9)
            return i;
        // These markers carry no length, so the walk goes straight on to the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        // A zero or a second start marker cannot stand here, and a length needs two bytes left.
        if (marker == 0x00 || marker == 0xD8 || i + 2 > n)
            return -1;
        // The length counts its own two bytes: 0x0011 read at i 4 moves i to 21, just past the
        // segment.
        const qsizetype length = (qsizetype(d[i]) << 8) | d[i + 1];
        if (length < 2 || length > n - i)
            return -1;
        i += length;
        // Only 0xDA is followed by coded data, which has no length and must be searched for its
        // end.
        if (marker != 0xDA)
            continue;
        // Coded data: a 0xFF in it is followed by a zero (a stuffed byte) or
        // a restart marker; any other marker ends it.
        while (true) {
            // With no 0xFF before n the coded data never ends, so the picture is not whole.
            const void *ff = memchr(d + i, 0xFF, size_t(n - i));
            if (!ff)
                return -1;
            i = static_cast<const uchar *>(ff) - d;
            qsizetype j = i + 1;
            while (j < n && d[j] == 0xFF)
                ++j;
            if (j >= n)
                return -1;
            // FF 00 or FF D3 stays inside the coded data; any other code breaks with i on the
            // marker's first 0xFF, which the outer loop reads next.
            if (d[j] != 0x00 && !(d[j] >= 0xD0 && d[j] <= 0xD7))
                break; // a marker, at i
            i = j + 1;
        }
    }
}

// The chosen file's bytes: a plain file of at most qvtMaxPickedImageBytes,
// its size known before anything is read.
QByteArray readPictureFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ImagePickError(kUnreadable);
    // The size is checked before opening, so an oversize file is refused unread; a directory or
    // missing path is unreadable.
    if (info.size() > qvtMaxPickedImageBytes)
        throw ImagePickError(kTooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImagePickError(kUnreadable);
    // The file may have grown since: never more than the limit is read.
    QByteArray bytes = file.read(qvtMaxPickedImageBytes + 1);
    // Reading one byte past the limit tells a file exactly at 20 MiB, read whole, from one that
    // grew to 20 MiB plus a byte, which throws.
    if (bytes.size() > qvtMaxPickedImageBytes)
        throw ImagePickError(kTooLarge);
    // A read error after a partial read is unreadable, not a short picture.
    if (file.error() != QFileDevice::NoError)
        throw ImagePickError(kUnreadable);
    return bytes;
}

QByteArray encodePicture(const QImage &image, const QByteArray &format, std::optional<int> quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality)
        writer.setQuality(qBound(0, *quality, 100));
    if (!writer.write(image))
        throw ImagePickError(ImagePickError::Kind::Unwritable);
    return out;
}

bool hasTransparency(const QImage &image)
{
    // Only a picture with an alpha channel is scanned, and the first pixel with alpha below 255
    // ends it.
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

} // namespace

ImagePickError::ImagePickError(Kind kind)
    : std::runtime_error(kindText(kind))
    , m_kind(kind)
{
}

QString qvtImagePickFailureText(const ImagePickError &error)
{
    QString text = QString::fromUtf8(error.what());
    // Only the first character is capitalized: "image illisible" becomes "Image illisible.".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text + u'.';
}

qsizetype qvtFirstPictureLength(const QByteArray &bytes, const QByteArray &format)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    if (format == "png")
        return pngEnd(d, bytes.size());
    if (format == "jpeg")
        return jpegEnd(d, bytes.size());
    // Other formats count as whole, so nothing of theirs is cut.
    return bytes.size();
}

namespace {

// The format the bytes are in, by their content ("png", "jpeg", "gif"…), or
// empty.
QByteArray pictureFormat(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format comes from content, so a PNG named ".jpg" is still "png"; the buffer is opened
    // read-only and the bytes stay untouched.
    return QImageReader(&buffer).format();
}

// A PNG or a JPEG cut to its first picture (what follows is dropped); other
// formats as they are. Throws when that picture is not whole.
void keepFirstPicture(QByteArray &bytes, const QByteArray &format)
{
    if (format != "png" && format != "jpeg")
        return;
    const qsizetype length = qvtFirstPictureLength(bytes, format);
    // -1 means no end was found, as in a cut-off download, and that file is refused.
    if (length < 0)
        throw ImagePickError(kUnreadable);
    bytes.truncate(length);
}

} // namespace

PickedImage qvtPreparePickedImage(const QString &sourcePath, std::optional<int> maxWidth,
                                  std::optional<int> maxHeight, std::optional<int> quality)
{
    QByteArray bytes = readPictureFile(sourcePath);
    const QByteArray format = pictureFormat(bytes);
    keepFirstPicture(bytes, format);
    // Decoded in full even when handed back as it is: bytes that are not a
    // whole picture fail here rather than later in the caller.
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, format);
    // The file's orientation is applied, so the sizes compared below are those shown.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    source.close();
    if (image.isNull())
        throw ImagePickError(kUnreadable);
    // Each limit is checked alone: with maxWidth 800 and no maxHeight, 1000x3000 is too large and
    // 800x3000 is not.
    const bool tooLarge = (maxWidth && image.width() > *maxWidth) || (maxHeight && image.height() > *maxHeight);
    const bool jpeg = format == "jpeg";
    if (!tooLarge && !(jpeg && quality))
        return PickedImage{sourcePath, nullptr, bytes};

    if (tooLarge) {
        // A missing limit takes the picture's own size and one below 1 becomes 1: 4000x3000 with
        // maxWidth 1000 fits 1000x3000 and scales to 1000x750.
        const QSize box(std::max(1, maxWidth.value_or(image.width())), std::max(1, maxHeight.value_or(image.height())));
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray outFormat = format;
    QString path = sourcePath;
    // A format Qt reads but cannot write goes out as PNG, its path renamed to match.
    if (!QImageWriter::supportedImageFormats().contains(outFormat)) {
        outFormat = "png";
        path = withSuffix(sourcePath, "png");
    }
    // Quality is passed only for a JPEG; other formats use the writer's default.
    return PickedImage{path, nullptr, encodePicture(image, outFormat, jpeg ? quality : std::nullopt)};
}

QString qvtPictureMimeType(const QString &path)
{
    // "PHOTO.PNG" gives image/png; anything else, even "a.gif", gives image/jpeg.
    return path.toLower().endsWith(u".png") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

PickedImage qvtPngOrJpegPicture(const PickedImage &picked, int quality)
{
    QByteArray bytes = picked.bytes;
    const QByteArray format = pictureFormat(bytes);
    const bool namedPng = qvtPictureMimeType(picked.path) == u"image/png";
    if (format == "png" || format == "jpeg") {
        PickedImage same = picked;
        // Its first picture only; bytes that never reach an end (the picker
        // refuses those; a camera's own photo is whole) go as they came.
        if (const qsizetype length = qvtFirstPictureLength(same.bytes, format); length >= 0)
            same.bytes.truncate(length);
        // A PNG named ".jpeg" becomes ".png", a JPEG named ".png" becomes ".jpg", and a JPEG named
        // ".jpg" keeps its name.
        if (format == "png" && !namedPng)
            same.path = withSuffix(picked.path, "png");
        else if (format == "jpeg" && namedPng)
            same.path = withSuffix(picked.path, "jpg");
        return same;
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, format);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw ImagePickError(kUnreadable);
    // A transparent picture stays PNG so its alpha survives; an opaque one is flattened to RGB32
    // and written as JPEG at quality, keeping the caller's temporary directory.
    const bool transparent = hasTransparency(image);
    return PickedImage{withSuffix(picked.path, transparent ? "png" : "jpg"), picked.dir,
                       transparent ? encodePicture(image, "png", std::nullopt)
                                   : encodePicture(image.convertToFormat(QImage::Format_RGB32), "jpeg", quality)};
}

QString qvtPictureFileFilter()
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    // Only suffixes this system can read are listed: without a HEIC reader "*.heic" is left out.
    for (const char *suffix : {"png", "jpg", "jpeg", "webp", "bmp", "gif", "heic"}) {
        if (readable.contains(suffix))
            patterns.append(QStringLiteral("*.") + QLatin1StringView(suffix));
    }
    return QStringLiteral("Images (") + patterns.join(u' ') + u')';
}

namespace {

QCoro::Task<QString> choosePictureFile(QWidget *context)
{
    // Parented to the context's top-level window, or to none without a context.
    auto *dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Choisir une image"),
                                   qvtDialogStartFolder(QStandardPaths::PicturesLocation),
                                   qvtPictureFileFilter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await qvtChooseFile(dialog);
}

QPointer<ImagePicker> &installed()
{
    // QPointer turns null when the installed picker is destroyed, so qvtImagePicker then falls
    // back to the desktop one.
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
    // An empty path means nothing was chosen: no picture and no error; ImagePickError from
    // preparing reaches the awaiting caller.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return qvtPreparePickedImage(path, maxWidth, maxHeight, quality);
}

ImagePicker *qvtImagePicker()
{
    if (installed())
        return installed();
    // Made on first use, with no parent, and never deleted.
    static DesktopImagePicker *desktop = new DesktopImagePicker;
    return desktop;
}

void qvtSetImagePicker(ImagePicker *picker)
{
    installed() = picker;
}
