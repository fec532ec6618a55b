#pragma once

// Picture files for the image picker's tests, and the desktop picker with a
// path chooser that answers the file a test names (everything else, reading
// and encoding, is the program's own).

#include "platform/image_picker.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QtEndian>
#include <QTemporaryDir>

#include <memory>

// A 1 × 1 GIF (GIF89a, one transparent pixel).
inline QByteArray qvtTestGifBytes()
{
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      43);
}

// A width × height picture written in format ("PNG", "JPEG"): for PNG, the
// left half transparent and the right half opaque red; otherwise all red.
// padTo > 0 appends zero bytes after the picture until the file has that
// size. Returns the path, empty on failure.
inline QString qvtWriteTestPicture(const QString &path, const char *format, int width, int height, qint64 padTo = 0)
{
    const bool png = QByteArray(format) == "PNG";
    QImage image(width, height, png ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    if (png) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x)
                image.setPixelColor(x, y, QColor(0, 0, 0, 0));
    }
    if (!image.save(path, format))
        return {};
    if (padTo > 0) {
        QFile file(path);
        if (!file.open(QIODevice::Append) || file.size() > padTo)
            return {};
        file.write(QByteArray(padTo - file.size(), '\0'));
    }
    return path;
}

// What the picker hands back for the file at path: its bytes under its path
// (no bytes when it cannot be read).
inline PickedImage qvtPickedFile(const QString &path, std::shared_ptr<QTemporaryDir> dir = {})
{
    QFile file(path);
    return PickedImage{path, std::move(dir), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
}

// A transparent PNG of width × height whose file has exactly `size` bytes,
// still one PNG: the room is filled by a private chunk before its end.
// Returns the path, empty on failure (or when the picture alone is larger).
inline QString qvtWriteTestPngOfSize(const QString &path, int width, int height, qint64 size)
{
    if (qvtWriteTestPicture(path, "PNG", width, height).isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    QByteArray png = file.readAll();
    const qint64 room = size - png.size() - 12; // a chunk's length, type and CRC
    if (room < 0 || !png.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)))
        return {};
    QByteArray chunk = QByteArray("qvTp") + QByteArray(room, '\0');
    quint32 crc = 0xffffffffu;
    for (const char c : std::as_const(chunk)) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    const auto bigEndian = [](quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    };
    png.insert(png.size() - 12, bigEndian(quint32(room)) + chunk + bigEndian(crc));
    file.resize(0);
    file.seek(0);
    return file.write(png) == png.size() ? path : QString();
}

// Raw bytes under a name (a GIF, or a file that is no picture).
inline QString qvtWriteTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The desktop picker choosing `chosen` (empty: the user chose nothing).
class ChosenFilePicker : public DesktopImagePicker
{
public:
    QString chosen;
    ChosenFilePicker()
        : DesktopImagePicker([this](QWidget *) -> QCoro::Task<QString> {
            const QString path = chosen; // a copy: GCC 12 moves a member named by co_return
            co_return path;
        })
    {
    }
};

// A JPEG whose header declares width × height while its bytes hold one
// grey 8 × 8 picture (the decoder fills the rest): a few hundred bytes that
// cost a full decode of the declared size. tag goes into a comment segment,
// so that pictures of one size still differ.
inline QByteArray qvtTestJpegDeclaring(int width, int height, const QByteArray &tag = {})
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 10))
            return {};
    }
    // The frame header (SOF0): FF C0, length, precision, height, width.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    qToBigEndian(quint16(height), bytes.data() + sof + 5);
    qToBigEndian(quint16(width), bytes.data() + sof + 7);
    if (!tag.isEmpty()) {
        QByteArray comment("\xFF\xFE", 2);
        comment += char((tag.size() + 2) >> 8);
        comment += char((tag.size() + 2) & 0xFF);
        bytes.insert(2, comment + tag);
    }
    return bytes;
}

// A picked PNG logo of one colour, in a folder of its own.
inline PickedImage qvtPickedColourLogo(const QColor &colour)
{
    auto dir = std::make_shared<QTemporaryDir>();
    const QString path = dir->filePath(QStringLiteral("logo.png"));
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return qvtPickedFile(path, dir);
}

// The colour at the middle of what a picture tile shows (invalid when empty).
inline QColor qvtTileColour(const QPushButton *tile)
{
    const QImage shown = tile->icon().pixmap(tile->iconSize()).toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}
