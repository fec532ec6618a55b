#pragma once

// Layout tests and small frame pieces every screen uses.

#include <QColor>
#include <QSizeF>

class QWidget;

// A window is compact (phone layout) when its shortest side is below 600.
bool qvtIsPhoneSize(const QSizeF &windowSize);
// The compact test for the window that holds context (its own size when it
// is a window, or has none yet).
bool qvtIsPhone(const QWidget *context);
// The logical size of the window that holds context.
QSizeF qvtWindowSize(const QWidget *context);

// The child with 10 px of space on every side (a new wrapper owns it).
QWidget *qvtPageBody(QWidget *child, QWidget *parent = nullptr);

// The 15 × 15 "Plan de tables" icon: two columns of rounded boxes.
QWidget *qvtBiColumnsGapIcon(const QColor &color, QWidget *parent = nullptr);
