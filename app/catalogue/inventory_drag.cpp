/*
 * Sends all three ends of a long-press drag (a drop on a target, a release elsewhere, a cancel) to
 * one handler, ignoring the drop's third value.
 */
#include "inventory_drag.h"

#include "frame/long_press_drag.h"

void inventoryOnDragEnd(QVTLongPressDragController *drag, QObject *context,
                        std::function<void(const QString &kind, qint64 id)> end)
{
    QObject::connect(drag, &QVTLongPressDragController::dropped, context,
                     [end](const QString &kind, qint64 id, qint64) { end(kind, id); });
    QObject::connect(drag, &QVTLongPressDragController::ended, context, end);
    QObject::connect(drag, &QVTLongPressDragController::cancelled, context, end);
}
