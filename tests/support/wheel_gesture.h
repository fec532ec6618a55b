#pragma once

// A wheel notch delivered as the window system's is: marked spontaneous and
// time-stamped, to the widget under the pointer, which QApplication hands on
// to each parent in turn while nobody takes it (and, within a touchpad's
// gesture, to the widget that took its first move). qvtWheelNotches is one
// quick run of notches, a second after the last wheel event.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

struct WheelDelivery
{
    bool taken = false;        // a widget accepted it
    bool receiverLost = false; // a widget that could be handed it was deleted meanwhile
};

// The time stamp of the last wheel event sent (milliseconds).
inline quint64 &qvtWheelTime()
{
    static quint64 time = 1000000;
    return time;
}

// One wheel event at `timestamp` (none: 30 ms after the last one).
inline WheelDelivery qvtWheelNotch(QWidget *target, int delta = 120, Qt::ScrollPhase phase = Qt::NoScrollPhase,
                                   quint64 timestamp = 0)
{
    WheelDelivery out;
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, phase,
                      false);
    qvtWheelTime() = timestamp != 0 ? timestamp : qvtWheelTime() + 30;
    wheel.setTimestamp(qvtWheelTime());
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QList<QPointer<QWidget>> chain;
    for (QWidget *w = target; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.append(w);
    QCoreApplication::instance()->notify(target, &wheel);
    out.taken = wheel.isAccepted();
    for (const QPointer<QWidget> &w : chain)
        out.receiverLost = out.receiverLost || !w;
    return out;
}

// `notches` notches in turn, a second after the last wheel event, 30 ms apart;
// lost when any of them lost its receiver.
inline WheelDelivery qvtWheelNotches(QWidget *target, int notches, int delta = 120)
{
    WheelDelivery all;
    QPointer<QWidget> at(target);
    qvtWheelTime() += 1000;
    for (int i = 0; i < notches; ++i) {
        if (!at) {
            all.receiverLost = true;
            break;
        }
        const WheelDelivery one = qvtWheelNotch(at, delta);
        all.taken = all.taken || one.taken;
        all.receiverLost = all.receiverLost || one.receiverLost;
    }
    return all;
}
