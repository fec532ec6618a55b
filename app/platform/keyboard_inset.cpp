/*
 * Turns the input method's keyboard panel into the height it covers at the bottom of a widget's
 * window, and ties a callback to the two signals that change it.
 */
#include "keyboard_inset.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

#include <algorithm>

int qvtKeyboardInset(const QWidget *widget)
{
    const QInputMethod *method = QGuiApplication::inputMethod();
    if (!widget || !method || !method->isVisible())
        return 0;
    // The keyboard's panel, in the coordinates of the window that has the focus.
    const QRectF panel = method->keyboardRectangle();
    const QWidget *window = widget->window();
    if (!window || panel.isEmpty())
        return 0;
    // Covered height is window height minus panel top; panel at 560 in an 800-high window gives
    // 240, clamped to 0..800.
    return std::clamp(int(window->height() - panel.top()), 0, window->height());
}

void qvtFollowKeyboardInset(QObject *context, std::function<void()> onChange)
{
    QInputMethod *method = QGuiApplication::inputMethod();
    if (!method || !context)
        return;
    QObject::connect(method, &QInputMethod::keyboardRectangleChanged, context, onChange);
    QObject::connect(method, &QInputMethod::visibleChanged, context, onChange);
}
