#pragma once

// The scroll place and the keyboard focus of a page whose content is built
// again.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <memory>

// A scroll bar of content built again, which stood at place: it goes there
// as soon as the new content is laid out far enough, unless the user (or the
// page) moves it first.
inline void qvtPinScrollBar(QScrollBar *bar, int place)
{
    if (!bar || place <= bar->minimum())
        return;
    bar->setValue(std::min(place, bar->maximum()));
    if (bar->maximum() >= place)
        return;
    // Pinned while the range grows; the pin goes with the first other move
    // or once the place is reached.
    auto *pin = new QObject(bar);
    auto pinning = std::make_shared<bool>(false);
    QObject::connect(bar, &QScrollBar::rangeChanged, pin, [bar, pin, place, pinning](int, int max) {
        *pinning = true;
        bar->setValue(std::min(place, max));
        *pinning = false;
        if (max >= place)
            pin->deleteLater();
    });
    QObject::connect(bar, &QScrollBar::actionTriggered, pin, [pin] { pin->deleteLater(); });
    QObject::connect(bar, &QScrollBar::valueChanged, pin, [bar, pin, place, pinning](int value) {
        if (!*pinning && value != std::min(place, bar->maximum()))
            pin->deleteLater();
    });
}

// The same for the vertical place of a scroll area built again.
inline void qvtRestoreScrollPlace(QAbstractScrollArea *scroll, int place)
{
    if (scroll)
        qvtPinScrollBar(scroll->verticalScrollBar(), place);
}

// The field built in place of the one that had the keyboard focus takes it,
// once the page has settled where its owner puts it (a page moved to another
// parent loses its focus).
inline void qvtRefocusLater(QWidget *field)
{
    if (!field)
        return;
    QMetaObject::invokeMethod(
        field,
        [field] {
            if (field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// The field under a page that has the keyboard focus in its window, by its
// object name, with its cursor; none when the focus is elsewhere or the
// field is unnamed.
struct QVTKeptFocus
{
    QString name;
    int cursor = -1;
};

inline QVTKeptFocus qvtKeepFocus(const QWidget *root)
{
    QVTKeptFocus kept;
    // The window's own: the application's is none while the window is not
    // the active one (no window manager), yet keys still go to the window's.
    QWidget *focus = root ? root->window()->focusWidget() : nullptr;
    if (!root || !focus || !root->isAncestorOf(focus) || focus->objectName().isEmpty())
        return kept;
    kept.name = focus->objectName();
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        kept.cursor = line->cursorPosition();
    else if (auto *text = qobject_cast<QPlainTextEdit *>(focus))
        kept.cursor = text->textCursor().position();
    return kept;
}

// Gives the focus back to the field of that name under root (built again,
// the old one hidden), with its cursor, once the page has settled in its
// place (moving it may move the focus).
inline void qvtRestoreFocus(QWidget *root, const QVTKeptFocus &kept)
{
    if (!root || kept.name.isEmpty())
        return;
    QPointer<QWidget> guard(root);
    QMetaObject::invokeMethod(
        root,
        [guard, kept] {
            QWidget *field = nullptr;
            for (QWidget *w : guard ? guard->findChildren<QWidget *>(kept.name) : QList<QWidget *>()) {
                if (w->isVisible() && w->isEnabled())
                    field = w;
            }
            if (!field)
                return;
            field->setFocus(Qt::OtherFocusReason);
            if (kept.cursor < 0)
                return;
            if (auto *line = qobject_cast<QLineEdit *>(field)) {
                line->setCursorPosition(std::min<int>(kept.cursor, line->text().size()));
            } else if (auto *text = qobject_cast<QPlainTextEdit *>(field)) {
                QTextCursor cursor = text->textCursor();
                cursor.setPosition(std::min(kept.cursor, int(text->document()->characterCount()) - 1));
                text->setTextCursor(cursor);
            }
        },
        Qt::QueuedConnection);
}
