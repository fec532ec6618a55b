#pragma once

// What a widget shows on screen: repainting switched on along its parents,
// and its area of the window drawn with more than one colour.

#include <QImage>
#include <QWidget>

// The number of colours in the widget's area of its window, as the window
// draws it (1: a blank area).
inline int qvtColoursShown(const QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage image = window->grab(area).toImage();
    QList<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (!seen.contains(c)) {
                seen.append(c);
                if (seen.size() > 16)
                    return int(seen.size());
            }
        }
    }
    return int(seen.size());
}

// Repainting on for the widget and every parent up to its window.
inline bool qvtRepaints(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->updatesEnabled())
            return false;
        if (w->isWindow())
            break;
    }
    return true;
}
