// The demo's pictures: PNG bytes of what it draws (the demo backend runs
// without a GUI application, so nothing it draws may use a font: shapes
// only), and the service's shared pictures.

#include "demo_backend.h"

#include "fake_backend.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

QByteArray demoPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void demoRegisterSharedImages(FakeBackend &server)
{
    // The default product picture is the demo's own (tools/make-images); the
    // channels' logos are the program's.
    const QList<QPair<QString, QString>> pictures{
        {QStringLiteral(QVT_DEMO_PHOTOS_DIR "/product.png"), QStringLiteral("product.png")},
        {QStringLiteral(QVT_DEMO_IMAGES_DIR "/ae.png"), QStringLiteral("ae.png")},
        {QStringLiteral(QVT_DEMO_IMAGES_DIR "/sp.png"), QStringLiteral("sp.png")},
        {QStringLiteral(QVT_DEMO_IMAGES_DIR "/del.png"), QStringLiteral("del.png")},
        {QStringLiteral(QVT_DEMO_IMAGES_DIR "/logo-uber.png"), QStringLiteral("logo-uber.png")},
        {QStringLiteral(QVT_DEMO_IMAGES_DIR "/logo-deliveroo.png"), QStringLiteral("logo-deliveroo.png")},
        {QStringLiteral(QVT_DEMO_IMAGES_DIR "/logo-web.png"), QStringLiteral("logo-web.png")}};
    for (const auto &[file, name] : pictures) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning("demo: no picture %s", qPrintable(file));
            continue;
        }
        FakeReply reply = FakeReply::text(f.readAll(), 200, "image/png");
        reply.withHeader("cache-control", "max-age=3600");
        server.on("GET", QStringLiteral("/shared_restaurants/images/") + name, reply);
    }
}
