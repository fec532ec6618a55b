/*
 * Takes fixed margins off the available area, caps the result, and centres a rectangle of that
 * size on the area; the rectangle function reuses the size function, so both always agree.
 */
#include "window_geometry.h"

#include <algorithm>

namespace {
constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 800;
constexpr int kWidthMargin = 32;
constexpr int kHeightMargin = 48;
} // namespace

QSize hostWindowContentSize(const std::optional<QRect> &available)
{
    if (!available)
        return {kMaxWidth, kMaxHeight};
    // A tiny screen still gets a window of at least one pixel.
    return {std::clamp(available->width() - kWidthMargin, 1, kMaxWidth),
            std::clamp(available->height() - kHeightMargin, 1, kMaxHeight)};
}

QRect hostWindowContentRect(const std::optional<QRect> &available)
{
    const QSize size = hostWindowContentSize(available);
    if (!available)
        return {QPoint(0, 0), size};
    // A 1920 by 1080 area at the origin gives a 1280 by 800 size, placed at (320, 140).
    const QPoint topLeft(available->x() + (available->width() - size.width()) / 2,
                         available->y() + (available->height() - size.height()) / 2);
    return {topLeft, size};
}
