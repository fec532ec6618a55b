#pragma once

// Pictures that many widgets draw alike (a card's frame, a small control,
// a placeholder) painted once per look, size and pixel ratio and blitted
// from the pixmap cache after, instead of being rasterised again on every
// frame.

#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;

// The picture of `look` at a logical size and pixel ratio: taken from the
// cache, else painted by `paint` (a painter on a transparent pixmap, the
// logical box) and kept. `look` names everything the picture depends on
// besides the size and the ratio.
QPixmap qvtCachedPicture(const QString &look, const QSize &size, qreal dpr,
                         const std::function<void(QPainter &, const QRectF &)> &paint);

// The pixel ratio a painter draws at (1 without a device).
qreal qvtPainterRatio(const QPainter &painter);
