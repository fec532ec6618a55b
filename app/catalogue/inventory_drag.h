#pragma once

// The end of a drag on the catalogue pages: a drag ends dropped on a target,
// released elsewhere or cancelled, and each page handles the three alike.

#include <QString>

#include <functional>

class QObject;
class QVTLongPressDragController;

// Connects each way the drag can end to end (the drag's kind and id), for as
// long as context lives.
void inventoryOnDragEnd(QVTLongPressDragController *drag, QObject *context,
                        std::function<void(const QString &kind, qint64 id)> end);
