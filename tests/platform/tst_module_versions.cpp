// A module whose table states another interface version than the program's
// (an update replaced it under a program still running) is refused like a
// missing one: none of its entries is called, the seam falls back as it
// does without the module, and the log says so once.

#include "platform/barcode_decoder.h"
#include "platform/media_backend.h"
#include "platform/platform_module.h"

using namespace Qt::Literals::StringLiterals;

class TestModuleVersions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moduleOfAnotherVersionIsRefused()
    {
        // The folder holds a media module of the next version only.
        qvtSetPlatformModuleFolder(QStringLiteral(QVT_STALE_MODULES));
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
        QImage blank(64, 64, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        const QStringList first = qvtDecodeBarcodes(blank);
        const QStringList again = qvtDecodeBarcodes(blank);
        qInstallMessageHandler(previous);
        qvtSetPlatformModuleFolder({});

        QCOMPARE(first, QStringList());
        QCOMPARE(again, QStringList());
        QCOMPARE(qvtPlatformModule<QVTMediaModule>(), nullptr);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first(), u"Module qvtapp_media refusé : interface %1, attendue %2"_s
                                     .arg(QVTMediaModule::version + 1)
                                     .arg(QVTMediaModule::version));
    }
};

QTEST_MAIN(TestModuleVersions)
#include "tst_module_versions.moc"
