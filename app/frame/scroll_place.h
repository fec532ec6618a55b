#pragma once

// The scroll place and the keyboard focus of a page whose content is built
// again.

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QObject>
#include <QScrollBar>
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
