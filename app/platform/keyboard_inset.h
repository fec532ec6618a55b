#pragma once

// The on-screen keyboard: how much of the bottom of a window it covers. A
// desktop keyboard covers nothing (0); an on-screen one (an input method that
// shows a keyboard panel) covers the height of its panel inside the window.

#include <functional>

class QObject;
class QWidget;

// The height at the bottom of widget's window that the on-screen keyboard
// covers, in that window's pixels; 0 without an on-screen keyboard shown.
int qvtKeyboardInset(const QWidget *widget);

// Calls onChange (in context's life) whenever the on-screen keyboard shows,
// hides or changes its size.
void qvtFollowKeyboardInset(QObject *context, std::function<void()> onChange);
