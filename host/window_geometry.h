#pragma once

#include <QRect>
#include <QSize>

#include <optional>

// The main window's windowed size and place, from the screen's available
// area (the screen less panels and docks), in logical pixels; none when there
// is no screen at all. This is the size the window takes when it leaves full
// screen.
//
// Content size: the available width less 32, at most 1280, by the available
// height less 48, at most 800; 1280 by 800 without a screen.
QSize hostWindowContentSize(const std::optional<QRect> &available);
// The content rectangle of that size centred on the available area (at the
// origin without a screen).
QRect hostWindowContentRect(const std::optional<QRect> &available);
