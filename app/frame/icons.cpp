/*
 * Turns an icon name into pixels. qvtIconPixmap loads the SVG through qvtIconPath, with file bytes
 * cached by name in svgSource, recolours it and renders it at device resolution. When there is no
 * usable SVG it falls back to a few hand-drawn paths. Finished pixmaps are cached by name, colour,
 * size and pixel ratio, and qvtPaintIcon centres one in a rectangle. qvtFeatherName maps icon-font
 * code points to the same names.
 */
#include "frame/icons.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Code points of the icon font that the program names, and their icons.
const QHash<char32_t, QString> &glyphNames()
{
    static const QHash<char32_t, QString> names{
        {0xE925, QStringLiteral("box")},          {0xE92D, QStringLiteral("check")},
        {0xE92E, QStringLiteral("chevron-down")}, {0xE92F, QStringLiteral("chevron-left")},
        {0xE930, QStringLiteral("chevron-right")}, {0xE931, QStringLiteral("chevron-up")},
        {0xE9BC, QStringLiteral("plus-circle")},  {0xEA12, QStringLiteral("x")},
        {0xE929, QStringLiteral("camera")},       {0xE981, QStringLiteral("image")},
        {0xE9C1, QStringLiteral("printer")},      {0xE9CF, QStringLiteral("settings")},
        {0xE927, QStringLiteral("calendar")},
    };
    return names;
}

QByteArray svgSource(const QString &name)
{
    // A missing or unreadable file is stored as empty bytes too, so each name is read from the
    // resources at most once.
    static QHash<QString, QByteArray> sources;
    auto it = sources.constFind(name);
    if (it != sources.cend())
        return *it;
    QFile file(qvtIconPath(name));
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    sources.insert(name, bytes);
    return bytes;
}

// Hand-drawn stand-ins on Feather's 24 × 24 grid, stroke 2, round ends.
bool drawFallback(QPainter &p, const QString &name)
{
    QPainterPath path;
    if (name == QLatin1String("x")) {
        path.moveTo(18, 6); path.lineTo(6, 18);
        path.moveTo(6, 6); path.lineTo(18, 18);
    } else if (name == QLatin1String("check")) {
        path.moveTo(20, 6); path.lineTo(9, 17); path.lineTo(4, 12);
    } else if (name == QLatin1String("chevron-down")) {
        path.moveTo(6, 9); path.lineTo(12, 15); path.lineTo(18, 9);
    } else if (name == QLatin1String("chevron-up")) {
        path.moveTo(18, 15); path.lineTo(12, 9); path.lineTo(6, 15);
    } else if (name == QLatin1String("chevron-right")) {
        path.moveTo(9, 18); path.lineTo(15, 12); path.lineTo(9, 6);
    } else if (name == QLatin1String("chevron-left")) {
        path.moveTo(15, 18); path.lineTo(9, 12); path.lineTo(15, 6);
    } else if (name == QLatin1String("plus-circle") || name == QLatin1String("plus")) {
        // "plus" is the bare cross; "plus-circle" adds a ring of radius 10 around the same cross.
        if (name == QLatin1String("plus-circle"))
            path.addEllipse(QPointF(12, 12), 10, 10);
        path.moveTo(12, 8); path.lineTo(12, 16);
        path.moveTo(8, 12); path.lineTo(16, 12);
    } else if (name == QLatin1String("box")) {
        path.moveTo(21, 8); path.lineTo(12, 3); path.lineTo(3, 8); path.lineTo(3, 16);
        path.lineTo(12, 21); path.lineTo(21, 16); path.closeSubpath();
        path.moveTo(3.3, 7.2); path.lineTo(12, 12); path.lineTo(20.7, 7.2);
        path.moveTo(12, 22); path.lineTo(12, 12);
    } else {
        // Unknown names draw nothing and report false, which makes the caller return a null
        // pixmap.
        return false;
    }
    p.drawPath(path);
    return true;
}

} // namespace

QString qvtIconPath(const QString &name)
{
    if (name.startsWith(QLatin1String(":/")))
        return name;
    return QStringLiteral(":/icons/feather/%1.svg").arg(name);
}

QString qvtFeatherName(char32_t codePoint)
{
    return glyphNames().value(codePoint);
}

QPixmap qvtIconPixmap(const QString &name, const QColor &color, qreal px, qreal dpr)
{
    if (name.isEmpty() || px <= 0)
        return {};
    static QCache<QString, QPixmap> cache(400);
    // The key holds the colour's full ARGB value, so the same icon at two alphas or at two ratios
    // is cached twice.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba(), 8, 16).arg(px).arg(dpr);
    if (QPixmap *hit = cache.object(key))
        return *hit;

    // The image is square in device pixels and at least 1 wide: 10 px at ratio 1.25 gives
    // ceil(12.5) = 13.
    const int side = qMax(1, int(std::ceil(px * dpr)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bool drawn = false;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QByteArray source = svgSource(name);
        if (!source.isEmpty()) {
            QByteArray colored = source;
            // currentColor in the SVG becomes the colour's #rrggbb form. That form drops the
            // alpha, so the alpha is applied through the painter's opacity instead.
            colored.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
            QSvgRenderer renderer(colored);
            if (renderer.isValid()) {
                p.setOpacity(color.alphaF());
                renderer.render(&p, QRectF(0, 0, side, side));
                drawn = true;
            }
        }
        if (!drawn) {
            // Scaling by side/24 maps the 24-unit grid of the fallback paths onto the image. At
            // side 36 the factor is 1.5, so the pen of width 2 becomes 3 device pixels.
            p.scale(side / 24.0, side / 24.0);
            QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            drawn = drawFallback(p, name);
        }
    }
    QPixmap pixmap;
    if (drawn) {
        pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(dpr);
    }
    // Failures are cached as null pixmaps, so a name that cannot be drawn is not rendered again
    // for the same key.
    cache.insert(key, new QPixmap(pixmap));
    return pixmap;
}

void qvtPaintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal side = qMin(rect.width(), rect.height());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = qvtIconPixmap(name, color, side, dpr);
    if (pm.isNull())
        return;
    // For a 40 × 20 rect the side is 20, and the icon sits centred with 10 px free on each side
    // horizontally.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
}
