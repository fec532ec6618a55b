// The demo's pictures as PNG bytes. The demo backend runs without a GUI
// application, so nothing it draws may use a font: shapes only.

#include "demo_backend.h"

#include <QBuffer>
#include <QImage>

QByteArray demoPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
