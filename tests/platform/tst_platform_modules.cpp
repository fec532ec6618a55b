// The on-demand modules: the library loads none of the heavy libraries (the
// web engine, multimedia, positioning, ZXing) until a seam needs one, and
// then only that seam's module: a picture to decode brings the media module,
// a position source the position module, and the web engine comes with the
// web module (whose views the web page tests drive).

#include "platform/barcode_decoder.h"
#include "platform/geolocation.h"
#include "platform/platform_module.h"
#include "platform/web_engine_backend.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// The heavy libraries mapped into this process, by name.
QStringList mappedHeavyLibraries()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return {u"unreadable"_s};
    const QByteArray text = maps.readAll();
    QStringList found;
    for (const char *name : {"libQt6WebEngineCore", "libQt6Multimedia", "libQt6Positioning", "libZXing"}) {
        if (text.contains(name))
            found.append(QString::fromLatin1(name));
    }
    return found;
}

} // namespace

class TestPlatformModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachSeamLoadsItsModuleOnFirstUse()
    {
        QCOMPARE(mappedHeavyLibraries(), QStringList());

        // A picture: the media module (multimedia and ZXing), nothing else.
        QImage blank(64, 64, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        QCOMPARE(qvtDecodeBarcodes(blank), QStringList());
        QCOMPARE(mappedHeavyLibraries(), (QStringList{u"libQt6Multimedia"_s, u"libZXing"_s}));

        // A position source: the position module.
        const QString log = QFINDTESTDATA("../kitchen/fixtures/drive.nmea");
        QVERIFY(!log.isEmpty());
        QVTQtGeolocation geolocation(log);
        QVERIFY(QCoro::waitFor(geolocation.serviceEnabled()));
        QCOMPARE(mappedHeavyLibraries(), (QStringList{u"libQt6Multimedia"_s, u"libQt6Positioning"_s, u"libZXing"_s}));

        // The web module: the web engine (loaded, not started).
        const QVTWebEngineModule *web = qvtPlatformModule<QVTWebEngineModule>();
        QVERIFY(web && web->createBackend);
        QCOMPARE(mappedHeavyLibraries().size(), 4);
    }

    void missingModuleGivesNothing()
    {
        QCOMPARE(qvtLoadPlatformModule("qvtapp_absent", "qvtAbsentModule", 1), nullptr);
        // Asked again: the same answer, from the first attempt.
        QCOMPARE(qvtLoadPlatformModule("qvtapp_absent", "qvtAbsentModule", 1), nullptr);
        QVERIFY(!qvtPlatformModuleFolder().isEmpty());
        QVERIFY(QFile::exists(qvtPlatformModuleFolder() + u"/libqvtapp_web.so"_s));
    }
};

QTEST_MAIN(TestPlatformModules)
#include "tst_platform_modules.moc"
