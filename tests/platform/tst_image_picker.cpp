// The desktop image picker on real files: a picture is handed back as it is
// (its own bytes, format and name) unless a size limit or a JPEG quality asks
// for a change; a PNG or a JPEG is judged by its first picture, and what
// follows it (as phones write them) is never handed on; a file that is no
// whole picture, or too large, fails instead of reading as "nothing chosen".
// A caller that names the type from the name gets a PNG or a JPEG, and the
// chooser lists what can be read.

#include "picture_files.h"
#include "platform/image_picker.h"
#include "test_support.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

class TestImagePicker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static std::optional<int> given(int value) { return value < 0 ? std::nullopt : std::optional<int>(value); }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QImage decoded(QByteArray bytes, QByteArray *format = nullptr)
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (format)
            *format = reader.format();
        return reader.read();
    }

    static QByteArray encoded(const QImage &image, const char *format, bool progressive = false)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setProgressiveScanWrite(progressive);
        writer.write(image);
        return bytes;
    }

    static QImage opaque(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        return image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qvtWriteTestPicture(m_dir.filePath(u"logo.png"_s), "PNG", 32, 16).isEmpty());
        QVERIFY(!qvtWriteTestPicture(m_dir.filePath(u"plat.jpeg"_s), "JPEG", 40, 20).isEmpty());
        QVERIFY(!qvtWriteTestFile(m_dir.filePath(u"anim.gif"_s), qvtTestGifBytes()).isEmpty());
        QVERIFY(!qvtWriteTestFile(m_dir.filePath(u"broken.png"_s), "not a picture").isEmpty());
        // Files around the size limit.
        for (const auto &[name, size] : {std::pair{u"limit.png"_s, qvtMaxPickedImageBytes},
                                         std::pair{u"over.png"_s, qvtMaxPickedImageBytes + 1}}) {
            QFile sparse(qvtWriteTestPicture(m_dir.filePath(name), "PNG", 16, 16));
            QVERIFY(sparse.resize(size));
        }
        const QByteArray jpeg = encoded(opaque(40, 30), "JPEG");
        QVERIFY(!qvtWriteTestFile(m_dir.filePath(u"short.jpg"_s), jpeg.chopped(2)).isEmpty());
        const QByteArray png = encoded(opaque(16, 16), "PNG");
        QVERIFY(!qvtWriteTestFile(m_dir.filePath(u"short.png"_s), png.chopped(12) + QByteArray(100, '\0')).isEmpty());
    }

    void answer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("maxSide"); // -1: no limit
        QTest::addColumn<int>("quality"); // -1: none
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("PNG within the limits: the file itself")
            << u"logo.png"_s << -1 << 95 << true << QByteArray("png") << QSize(32, 16);
        QTest::newRow("PNG above the limit: scaled, still a transparent PNG")
            << u"logo.png"_s << 8 << 88 << false << QByteArray("png") << QSize(8, 4);
        QTest::newRow("JPEG, nothing asked: the file itself")
            << u"plat.jpeg"_s << -1 << -1 << true << QByteArray("jpeg") << QSize(40, 20);
        QTest::newRow("JPEG above the limit at a quality: scaled JPEG")
            << u"plat.jpeg"_s << 10 << 50 << false << QByteArray("jpeg") << QSize(10, 5);
        QTest::newRow("GIF with a quality: the file itself")
            << u"anim.gif"_s << -1 << 95 << true << QByteArray("gif") << QSize(1, 1);
        // 20 MiB: a picture, and zeros up to the limit. Only the picture is handed on.
        QTest::newRow("20 MiB, a picture and then zeros: the picture")
            << u"limit.png"_s << -1 << -1 << false << QByteArray("png") << QSize(16, 16);
    }

    void answer()
    {
        QFETCH(QString, file);
        QFETCH(int, maxSide);
        QFETCH(int, quality);
        QFETCH(bool, ownFile);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        ChosenFilePicker picker;
        picker.chosen = m_dir.filePath(file);
        const auto got = await(
            picker.pickImage(nullptr, ImagePickSource::Gallery, given(maxSide), given(maxSide), given(quality)));
        QVERIFY2(got.ok(), qPrintable(got.otherError));
        QVERIFY(got.value->has_value());
        const PickedImage picked = **got.value;
        QCOMPARE(picked.path, picker.chosen);
        QCOMPARE(picked.bytes == fileBytes(picker.chosen), ownFile);
        QVERIFY(picked.bytes.size() < qvtMaxPickedImageBytes);
        QByteArray readFormat;
        const QImage image = decoded(picked.bytes, &readFormat);
        QCOMPARE(readFormat, format);
        QCOMPARE(image.size(), size);
        if (format == "png") {
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(image.pixelColor(size.width() - 1, 0).alpha(), 255);
        }
    }

    void nothingOrUnreadable_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QString>("failure"); // empty: nothing chosen
        QTest::addColumn<bool>("tooLarge");
        const QString unreadable = u"image illisible"_s;
        const QString tooLarge = u"image trop volumineuse (20 Mo au plus)"_s;
        QTest::newRow("nothing chosen") << QString() << -1 << QString() << false;
        QTest::newRow("no picture") << u"broken.png"_s << -1 << unreadable << false;
        QTest::newRow("no picture, with limits") << u"broken.png"_s << 960 << unreadable << false;
        QTest::newRow("missing file") << u"gone.png"_s << -1 << unreadable << false;
        QTest::newRow("a folder") << u"."_s << -1 << unreadable << false;
        // A first picture that does not reach its end is no picture, whatever follows.
        QTest::newRow("JPEG cut short") << u"short.jpg"_s << -1 << unreadable << false;
        QTest::newRow("PNG cut short, zeros after") << u"short.png"_s << 8 << unreadable << false;
        // Over the limit: refused by its size, before anything is read.
        QTest::newRow("over 20 MiB") << u"over.png"_s << -1 << tooLarge << true;
    }

    void nothingOrUnreadable()
    {
        QFETCH(QString, file);
        QFETCH(int, maxSide);
        QFETCH(QString, failure);
        QFETCH(bool, tooLarge);
        ChosenFilePicker picker;
        picker.chosen = file.isEmpty() ? QString() : m_dir.filePath(file);
        const auto got =
            await(picker.pickImage(nullptr, ImagePickSource::Gallery, given(maxSide), given(maxSide), 88));
        QCOMPARE(got.ok(), failure.isEmpty());
        if (failure.isEmpty()) {
            QVERIFY(!got.value->has_value());
            return;
        }
        QCOMPARE(got.otherError, failure);
        // The kind a caller with a size rule of its own tells apart.
        try {
            qvtPreparePickedImage(picker.chosen, given(maxSide), given(maxSide), 88);
            QFAIL("accepted");
        } catch (const ImagePickError &e) {
            QCOMPARE(e.tooLarge(), tooLarge);
            QCOMPARE(qvtImagePickFailureText(e), failure.at(0).toUpper() + failure.mid(1) + u'.');
        }
    }

    // Files as phones and cameras write them: a whole first picture and then
    // other bytes. Accepted; the picture's own bytes are handed on (or its
    // re-encoding), never what follows it.
    void phoneShapedFiles_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("quality"); // -1: none (the picture's own bytes)
        const QByteArray jpeg = encoded(opaque(40, 30), "JPEG");
        const QByteArray png = encoded(opaque(24, 12), "PNG");
        const QByteArray gainMap = encoded(opaque(20, 15), "JPEG");
        // An Exif segment holding a thumbnail (its own start and end marks)
        // inside the first picture: the end is the picture's, not the thumbnail's.
        const QByteArray thumb = QByteArray("Exif\0\0", 6) + encoded(opaque(8, 8), "JPEG");
        const QByteArray app1 = QByteArray("\xFF\xE1", 2) + char((thumb.size() + 2) >> 8)
                                + char((thumb.size() + 2) & 0xFF) + thumb;
        const QByteArray withThumb = jpeg.left(2) + app1 + jpeg.mid(2);
        // A motion photo's video: an MP4 whose boxes hold both marks in plenty.
        QByteArray video = QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);
        for (int i = 0; i < 64; ++i)
            video += QByteArray("\xFF\xD8\xFF\xD9\x00\xFF", 6) + QByteArray::number(i);
        const QByteArray trailer = QByteArray("SEFH", 4) + QByteArray(40, '\x11') + QByteArray("SEFT", 4);
        QTest::newRow("JPEG and zeros") << jpeg << QByteArray(200000, '\0') << -1;
        QTest::newRow("JPEG and a line feed") << jpeg << QByteArray("\n") << -1;
        QTest::newRow("JPEG and a maker's trailer") << jpeg << trailer << -1;
        QTest::newRow("JPEG and its gain map") << jpeg << gainMap << -1;
        QTest::newRow("JPEG with a thumbnail, and a depth map") << withThumb << gainMap << -1;
        QTest::newRow("JPEG and a motion photo's video") << jpeg << video << -1;
        QTest::newRow("JPEG and its gain map, re-encoded") << jpeg << gainMap << 60;
        QTest::newRow("PNG and zeros") << png << QByteArray(5000, '\0') << -1;
        QTest::newRow("PNG and another PNG") << png << encoded(opaque(6, 6), "PNG") << 88;
        QTest::newRow("PNG and text") << png << QByteArray("trailing data\r\n") << -1;
    }

    void phoneShapedFiles()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, after);
        QFETCH(int, quality);
        const bool jpeg = picture.startsWith("\xFF\xD8");
        const QString path = qvtWriteTestFile(m_dir.filePath(jpeg ? u"phone.jpg"_s : u"phone.png"_s), picture + after);
        QVERIFY(!path.isEmpty());
        ChosenFilePicker picker;
        picker.chosen = path;
        const auto got = await(picker.pickImage(nullptr, ImagePickSource::Gallery, std::nullopt, std::nullopt,
                                                given(quality)));
        QVERIFY2(got.ok(), qPrintable(got.otherError));
        QVERIFY(got.value->has_value());
        const PickedImage picked = **got.value;
        QCOMPARE(picked.path, path);
        if (quality < 0 || !jpeg)
            QVERIFY(picked.bytes == picture); // the picture's own bytes, exactly
        else
            QCOMPARE(qvtFirstPictureLength(picked.bytes, "jpeg"), picked.bytes.size()); // re-encoded, alone
        QCOMPARE(decoded(picked.bytes).size(), decoded(picture).size());
        // A caller that names the type from the name sends the same bytes.
        QVERIFY(qvtPngOrJpegPicture(picked, 85).bytes == picked.bytes);
        QVERIFY(qvtPngOrJpegPicture(qvtPickedFile(path), 85).bytes == picture);
    }

    // Where the first picture ends: each segment or chunk walked to the end
    // mark, the coded data of each scan read past stuffed bytes and restart
    // marks; -1 when it never ends.
    void firstPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("length");
        const QByteArray png = encoded(opaque(16, 16), "PNG");
        const QByteArray jpeg = encoded(opaque(40, 30), "JPEG");
        const QByteArray progressive = encoded(opaque(40, 30), "JPEG", true);
        // An Exif segment holding a thumbnail, with its own end mark, after the start.
        const QByteArray thumb = QByteArray("Exif\0\0", 6) + QByteArray("\xFF\xD8\xFF\xD9", 4);
        const QByteArray app1 = QByteArray("\xFF\xE1", 2) + char((thumb.size() + 2) >> 8) + char((thumb.size() + 2) & 0xFF)
                                + thumb;
        const QByteArray withThumb = jpeg.left(2) + app1 + jpeg.mid(2);
        // Coded data holding a stuffed 0xFF (FF 00), a restart mark and fill
        // bytes before the end mark: a naive search would stop at none of
        // them, but must not be fooled by an FF D9 inside a segment either.
        const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        const int sosLength = (uchar(jpeg.at(sos + 2)) << 8) | uchar(jpeg.at(sos + 3));
        const QByteArray crafted = jpeg.left(sos + 2 + sosLength) + QByteArray("\x12\xFF\x00\x34\xFF\xD3\x56", 7)
                                   + QByteArray("\xFF\xFF\xFF\xD9", 4);
        const QByteArray comment = QByteArray("\xFF\xFE\x00\x06\xFF\xD9\xFF\xD9", 8);
        const QByteArray ffd9InComment = jpeg.left(2) + comment + jpeg.mid(2);
        const int p = int(png.size()), j = int(jpeg.size());
        QTest::newRow("PNG") << png << QByteArray("png") << p;
        QTest::newRow("PNG and a byte") << png + '\0' << QByteArray("png") << p;
        QTest::newRow("PNG and another PNG") << png + png << QByteArray("png") << p;
        QTest::newRow("PNG cut short") << png.chopped(1) << QByteArray("png") << -1;
        QTest::newRow("PNG signature only") << png.left(8) << QByteArray("png") << -1;
        QTest::newRow("JPEG") << jpeg << QByteArray("jpeg") << j;
        QTest::newRow("progressive JPEG") << progressive << QByteArray("jpeg") << int(progressive.size());
        QTest::newRow("JPEG with a thumbnail") << withThumb << QByteArray("jpeg") << int(withThumb.size());
        QTest::newRow("JPEG with FF D9 in a comment, and a byte") << ffd9InComment + 'x' << QByteArray("jpeg")
                                                                  << int(ffd9InComment.size());
        QTest::newRow("coded data with stuffing, restart and fill") << crafted + crafted << QByteArray("jpeg")
                                                                    << int(crafted.size());
        QTest::newRow("JPEG and a byte") << jpeg + 'x' << QByteArray("jpeg") << j;
        QTest::newRow("JPEG and another JPEG") << jpeg + progressive << QByteArray("jpeg") << j;
        QTest::newRow("JPEG cut short") << jpeg.chopped(2) << QByteArray("jpeg") << -1;
        QTest::newRow("JPEG cut short, another after") << jpeg.chopped(2) + jpeg << QByteArray("jpeg") << -1;
        QTest::newRow("thumbnail's end mark only") << jpeg.left(2) + app1 << QByteArray("jpeg") << -1;
        QTest::newRow("other formats are not walked") << qvtTestGifBytes() + "x" << QByteArray("gif")
                                                      << int(qvtTestGifBytes().size() + 1);
    }

    void firstPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QTEST(int(qvtFirstPictureLength(bytes, format)), "length");
    }

    // For a caller that names the type from the name: PNG and JPEG as they
    // are, under a name that tells their type; anything else re-encoded.
    void pngOrJpeg_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QByteArray>("sentFormat");
        QTest::addColumn<bool>("asIs");
        QTest::newRow("PNG") << u"/p/logo.PNG"_s << encoded(opaque(6, 4), "PNG") << u"/p/logo.PNG"_s
                             << QByteArray("png") << true;
        QTest::newRow("JPEG") << u"/p/plat.jpeg"_s << encoded(opaque(6, 4), "JPEG") << u"/p/plat.jpeg"_s
                              << QByteArray("jpeg") << true;
        QTest::newRow("PNG named .jpg") << u"/p/a.jpg"_s << encoded(opaque(6, 4), "PNG") << u"/p/a.png"_s
                                        << QByteArray("png") << true;
        QTest::newRow("JPEG named .png") << u"/p/a.png"_s << encoded(opaque(6, 4), "JPEG") << u"/p/a.jpg"_s
                                         << QByteArray("jpeg") << true;
        QTest::newRow("BMP") << u"/p/scan.bmp"_s << encoded(opaque(6, 4), "BMP") << u"/p/scan.jpg"_s
                             << QByteArray("jpeg") << false;
        QTest::newRow("GIF with transparency") << u"anim.gif"_s << qvtTestGifBytes() << u"anim.png"_s
                                               << QByteArray("png") << false;
    }

    void pngOrJpeg()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, sentFormat);
        QFETCH(bool, asIs);
        const PickedImage sent = qvtPngOrJpegPicture(PickedImage{name, nullptr, bytes}, 80);
        QTEST(sent.path, "sentName");
        QCOMPARE(qvtPictureMimeType(sent.path), sentFormat == "png" ? u"image/png"_s : u"image/jpeg"_s);
        QCOMPARE(sent.bytes == bytes, asIs);
        QByteArray format;
        const QImage image = decoded(sent.bytes, &format);
        QCOMPARE(format, sentFormat);
        QCOMPARE(image.size(), decoded(bytes).size());
    }

    void pngOrJpegRefusesWhatItCannotRead()
    {
        QVERIFY_THROWS_EXCEPTION(ImagePickError,
                                 qvtPngOrJpegPicture(PickedImage{u"x.gif"_s, nullptr, "GIF89a broken"}, 80));
        QVERIFY_THROWS_EXCEPTION(ImagePickError, qvtPngOrJpegPicture(PickedImage{u"x.jpg"_s, nullptr, {}}, 80));
    }

    // The chooser lists only formats this system reads.
    void chooserFilter()
    {
        const QString filter = qvtPictureFileFilter();
        QVERIFY2(filter.startsWith(u"Images (*.png *.jpg *.jpeg"_s), qPrintable(filter));
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        for (const char *suffix : {"webp", "bmp", "gif", "heic"})
            QCOMPARE(filter.contains(u"*."_s + QLatin1StringView(suffix)), readable.contains(suffix));
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
