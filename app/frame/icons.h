#pragma once

// Feather icons by name, in one place. The SVG files live in the resources as
// ":/icons/feather/<name>.svg"; a few glyphs the kit itself needs are drawn by
// hand when the file is missing, anything else draws nothing.

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The resource path of a Feather icon; a name that is itself a resource path
// (":/assets/images/tool.svg", drawn with currentColor) is taken as it is.
QString qvtIconPath(const QString &name);
// The Feather name of a glyph code point of the icon font ("" when unknown).
QString qvtFeatherName(char32_t codePoint);

// The icon rendered at px × px logical pixels in a colour, cached by
// (name, colour, size, device pixel ratio). Null when nothing can be drawn.
QPixmap qvtIconPixmap(const QString &name, const QColor &color, qreal px, qreal devicePixelRatio = 1.0);
// Paints the icon centred in rect (square of min(w, h)).
void qvtPaintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
