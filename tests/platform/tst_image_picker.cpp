// The desktop image picker on real files: a picture is handed back as it is
// (its own bytes, format and name) unless a size limit or a JPEG quality asks
// for a change, and a file that is no picture fails instead of reading as
// "nothing chosen".

#include "picture_files.h"
#include "platform/image_picker.h"
#include "test_support.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

class TestImagePicker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static std::optional<int> given(int value) { return value < 0 ? std::nullopt : std::optional<int>(value); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qvtWriteTestPicture(m_dir.filePath(u"logo.png"_s), "PNG", 32, 16).isEmpty());
        QVERIFY(!qvtWriteTestPicture(m_dir.filePath(u"plat.jpeg"_s), "JPEG", 40, 20).isEmpty());
        QVERIFY(!qvtWriteTestFile(m_dir.filePath(u"anim.gif"_s), qvtTestGifBytes()).isEmpty());
        QVERIFY(!qvtWriteTestFile(m_dir.filePath(u"broken.png"_s), "not a picture").isEmpty());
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
        QCOMPARE(picked.path == picker.chosen, ownFile);
        QCOMPARE(QFileInfo(picked.path).fileName(), file);
        QImageReader reader(picked.path);
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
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
        QTest::addColumn<bool>("fails");
        QTest::newRow("nothing chosen") << QString() << -1 << false;
        QTest::newRow("no picture") << u"broken.png"_s << -1 << true;
        QTest::newRow("no picture, with limits") << u"broken.png"_s << 960 << true;
    }

    void nothingOrUnreadable()
    {
        QFETCH(QString, file);
        QFETCH(int, maxSide);
        QFETCH(bool, fails);
        ChosenFilePicker picker;
        picker.chosen = file.isEmpty() ? QString() : m_dir.filePath(file);
        const auto got =
            await(picker.pickImage(nullptr, ImagePickSource::Gallery, given(maxSide), given(maxSide), 88));
        QCOMPARE(!got.ok(), fails);
        if (!fails)
            QVERIFY(!got.value->has_value());
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
