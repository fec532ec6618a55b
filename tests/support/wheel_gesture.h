#pragma once

// A wheel notch delivered as the window system's is: to the widget under the
// pointer, then, while nobody takes it, to each parent in turn with the same
// event (QApplication's propagation of a spontaneous wheel, which a test
// cannot send itself).

#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

struct WheelDelivery
{
    bool taken = false;       // a widget accepted it
    bool receiverLost = false; // a widget still handing it on was deleted meanwhile
};

inline WheelDelivery qvtWheelNotch(QWidget *target, int delta = 120)
{
    WheelDelivery out;
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QPointer<QWidget> receiver(target);
    while (receiver) {
        wheel.ignore();
        QCoreApplication::sendEvent(receiver, &wheel);
        if (!receiver) {
            out.receiverLost = true;
            return out;
        }
        if (wheel.isAccepted()) {
            out.taken = true;
            return out;
        }
        if (receiver->isWindow())
            return out;
        receiver = receiver->parentWidget();
    }
    return out;
}

// `notches` notches in turn; lost when any of them lost its receiver.
inline WheelDelivery qvtWheelNotches(QWidget *target, int notches, int delta = 120)
{
    WheelDelivery all;
    QPointer<QWidget> at(target);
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
