#pragma once

// One recent change of an order line, carried by the kitchen preparation feed
// and kept by the home shell per order id. Its reader lives with the kitchen.

#include "order.h"

#include <QDateTime>

struct PreparationLineChange
{
    qint64 id = 0;
    bool removed = false;   // the line was removed (else added or changed)
    QDateTime visibleUntil; // local time until which the change is highlighted
    OrderLineItem item;

    bool operator==(const PreparationLineChange &) const = default;
};
