#pragma once

// What a widget shows on screen: repainting switched on along its parents,
// and its area of the window drawn with more than one colour.

#include "frame/theme.h"

#include <QColor>
#include <QPalette>
#include <QImage>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

// The contrast ratio of two opaque colours (1: the same, 21: black on white).
inline double qvtContrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a widget stands on: its window's colour 3 pixels left of it, halfway down.
inline QColor qvtColourBeside(const QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(-3, widget->height() / 2));
    return window->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

// The strongest contrast of any pixel of the widget's area, as its window
// draws it, against a colour (what a text or an outline stands out by).
inline double qvtBestContrastShown(const QWidget *widget, const QColor &against)
{
    QWidget *window = widget->window();
    const QImage image = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qvtContrast(image.pixelColor(x, y), against));
    return best;
}

// A filled button reads as one: its fill stands out from what it stands on
// and its label from its fill. An outlined one: its outline and label stand
// out from what it stands on.
inline bool qvtFilledButtonShows(const QWidget *button, QString *why)
{
    QWidget *window = button->window();
    const QColor beside = qvtColourBeside(button);
    const QPoint inside = button->mapTo(window, QPoint(button->width() / 2, 3));
    const QColor fill = window->grab(QRect(inside, QSize(1, 1))).toImage().pixelColor(0, 0);
    const double edge = qvtContrast(fill, beside);
    const double label = qvtBestContrastShown(button, fill);
    *why = QStringLiteral("fill %1 on %2: %3; label on fill: %4")
               .arg(fill.name(), beside.name())
               .arg(edge, 0, 'f', 2)
               .arg(label, 0, 'f', 2);
    return edge >= 3 && label >= 4.5;
}
inline bool qvtOutlinedButtonShows(const QWidget *button, QString *why)
{
    const QColor beside = qvtColourBeside(button);
    const double label = qvtBestContrastShown(button, beside);
    *why = QStringLiteral("label on %1: %2").arg(beside.name()).arg(label, 0, 'f', 2);
    return label >= 4.5;
}

// Fills the widget with the current theme's surface, as a card or a bar is.
inline void qvtFillWithThemeSurface(QWidget &host)
{
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, qvtThemeAt(&host).surface);
    host.setPalette(palette);
}
