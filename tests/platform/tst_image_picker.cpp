// The desktop image picker on real files: a picture is handed back as it is
// (its own bytes, format and name) unless a size limit or a JPEG quality asks
// for a change; a file that is no picture, more than one, or too large fails
// instead of reading as "nothing chosen". A caller that names the type from
// the name gets a PNG or a JPEG, and the chooser lists what can be read.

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
        // A small picture followed by other bytes, and files around the size limit.
        QVERIFY(!qvtWriteTestPicture(m_dir.filePath(u"appended.png"_s), "PNG", 16, 16, 200000).isEmpty());
        QVERIFY(!qvtWriteTestPicture(m_dir.filePath(u"appended.jpg"_s), "JPEG", 16, 16, 200000).isEmpty());
        for (const auto &[name, size] : {std::pair{u"limit.png"_s, qvtMaxPickedImageBytes},
                                         std::pair{u"over.png"_s, qvtMaxPickedImageBytes + 1}}) {
            QFile sparse(qvtWriteTestPicture(m_dir.filePath(name), "PNG", 16, 16));
            QVERIFY(sparse.resize(size));
        }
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
        const QString unreadable = u"image illisible"_s;
        const QString tooLarge = u"image trop volumineuse (20 Mo au plus)"_s;
        QTest::newRow("nothing chosen") << QString() << -1 << QString();
        QTest::newRow("no picture") << u"broken.png"_s << -1 << unreadable;
        QTest::newRow("no picture, with limits") << u"broken.png"_s << 960 << unreadable;
        QTest::newRow("missing file") << u"gone.png"_s << -1 << unreadable;
        QTest::newRow("a folder") << u"."_s << -1 << unreadable;
        // A picture followed by other bytes is no picture, scaled or not.
        QTest::newRow("PNG followed by other bytes") << u"appended.png"_s << -1 << unreadable;
        QTest::newRow("JPEG followed by other bytes") << u"appended.jpg"_s << 8 << unreadable;
        QTest::newRow("20 MiB, a picture and then zeros") << u"limit.png"_s << -1 << unreadable;
        // Over the limit: refused by its size, before anything is read.
        QTest::newRow("over 20 MiB") << u"over.png"_s << -1 << tooLarge;
    }

    void nothingOrUnreadable()
    {
        QFETCH(QString, file);
        QFETCH(int, maxSide);
        QFETCH(QString, failure);
        ChosenFilePicker picker;
        picker.chosen = file.isEmpty() ? QString() : m_dir.filePath(file);
        const auto got =
            await(picker.pickImage(nullptr, ImagePickSource::Gallery, given(maxSide), given(maxSide), 88));
        QCOMPARE(got.ok(), failure.isEmpty());
        if (failure.isEmpty())
            QVERIFY(!got.value->has_value());
        else
            QCOMPARE(got.otherError, failure);
    }

    // Exactly one picture of its format: each segment or chunk walked to
    // the end mark, and nothing after it.
    void onePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("one");
        const QByteArray png = encoded(opaque(16, 16), "PNG");
        const QByteArray jpeg = encoded(opaque(40, 30), "JPEG");
        const QByteArray progressive = encoded(opaque(40, 30), "JPEG", true);
        // An Exif segment holding a thumbnail, with its own end mark, after the start.
        const QByteArray thumb = QByteArray("Exif\0\0", 6) + QByteArray("\xFF\xD8\xFF\xD9", 4);
        const QByteArray app1 = QByteArray("\xFF\xE1", 2) + char((thumb.size() + 2) >> 8) + char((thumb.size() + 2) & 0xFF)
                                + thumb;
        const QByteArray withThumb = jpeg.left(2) + app1 + jpeg.mid(2);
        QTest::newRow("PNG") << png << QByteArray("png") << true;
        QTest::newRow("PNG and a byte") << png + '\0' << QByteArray("png") << false;
        QTest::newRow("PNG and another PNG") << png + png << QByteArray("png") << false;
        QTest::newRow("PNG cut short") << png.chopped(1) << QByteArray("png") << false;
        QTest::newRow("JPEG") << jpeg << QByteArray("jpeg") << true;
        QTest::newRow("progressive JPEG") << progressive << QByteArray("jpeg") << true;
        QTest::newRow("JPEG with a thumbnail") << withThumb << QByteArray("jpeg") << true;
        QTest::newRow("JPEG and a byte") << jpeg + 'x' << QByteArray("jpeg") << false;
        QTest::newRow("JPEG cut short") << jpeg.chopped(2) << QByteArray("jpeg") << false;
        QTest::newRow("thumbnail's end mark only") << jpeg.left(2) + app1 << QByteArray("jpeg") << false;
        QTest::newRow("other formats are not walked") << qvtTestGifBytes() + "x" << QByteArray("gif") << true;
    }

    void onePicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QTEST(qvtIsOnePicture(bytes, format), "one");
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
