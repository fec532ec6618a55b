#pragma once

// Told at the start of each switch of theme mode, before the new palette and
// style sheet are in force: what is shown is still laid out in the old look
// (a place to keep across the switch is read here; the new style sheet may
// lay a list out again and move it before ThemeHub::themeChanged).

#include <QObject>

#include <functional>

// Calls callback at the start of every switch while context lives.
void qvtWhenThemeChanging(QObject *context, std::function<void()> callback);
