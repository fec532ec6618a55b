/*
 * Fixed colours shared as inline constants, so every file that includes this header uses the same
 * object for each. Also declares helpers that turn a backend colour key, or a stock state, into a
 * colour or a badge background.
 */
#pragma once

// The back office palette and the backend's colour keys.

#include <QColor>
#include <QString>

namespace QvtPalette {
inline const QColor green{0x58, 0xD1, 0x41};
inline const QColor amber{0xFD, 0xA6, 0x28};
inline const QColor red{0xFF, 0x69, 0x61};
inline const QColor navy{0x1F, 0x30, 0x4F};
inline const QColor pink{0xFC, 0x28, 0xE8};
inline const QColor blue{0x28, 0xCB, 0xFC};
inline const QColor yellow{0xFF, 0xF6, 0x00};
inline const QColor purple{0x72, 0x00, 0xFF};
inline const QColor darkBackground{0x11, 0x19, 0x29};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor black{0x00, 0x00, 0x00};
} // namespace QvtPalette

QColor qvtColorFromKey(const QString &text, const QColor &fallback);
QColor qvtBadgeBackground(const QColor &color);
QColor qvtStockColor(const QString &state);
QColor qvtStockBackground(const QString &state);
