/*
 * Paints a picture once for each key of look, logical size and pixel ratio into a transparent
 * pixmap at device resolution, keeps it in QPixmapCache and hands back the cached copy on later
 * calls. An empty size gives a null pixmap and caches nothing.
 */
#include "frame/paint_cache.h"

#include <QPainter>
#include <QPixmapCache>

QPixmap qvtCachedPicture(const QString &look, const QSize &size, qreal dpr,
                         const std::function<void(QPainter &, const QRectF &)> &paint)
{
    if (size.isEmpty())
        return {};
    const QString key = look + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@'
                        + QString::number(dpr);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // A 100×40 picture at ratio 2 is a 200×80 pixmap tagged with ratio 2, so it draws at 100×40
    // logical pixels.
    picture = QPixmap((QSizeF(size) * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // The painter ends with this scope, so the cache gets the finished picture.
        QPainter p(&picture);
        paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

qreal qvtPainterRatio(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}
