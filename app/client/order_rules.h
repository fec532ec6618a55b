#pragma once

// How an order on screen is replaced by a newer copy (after a realtime event,
// after a change of its lines), and the verdict on a finished order's
// preparation time. Pure functions over Order values.

#include <QString>

struct Order;

// Whether two values are copies of one order: by id when both have one, else
// by uuid when both have one, else by reference.
bool qvtIsSameOrder(const Order &a, const Order &b);

// The order to show when a fresh copy of the shown one arrives after a
// realtime event.
Order qvtMergeOrderForRealtimeSync(const Order &current, const Order &fresh);
// The order to show after the backend answered a change of the order's lines.
Order qvtMergeOrderAfterItemMutation(const Order &current, const Order &reply);
// The order with its preparation message and state fixed, using another copy
// of the same order (or the order itself) as a source.
Order qvtEnsureFixedPreparationDuration(const Order &order, const Order &other);

// Sent to and back from preparation, with both dates set.
bool qvtHasCompletedPreparation(const Order &order);
// 0 none, 1 in time, 2 long, 3 too long.
qint64 qvtResolvePreparationState(const Order &order);
// The French verdict for a preparation that took this many seconds.
QString qvtPreparationMessageFromElapsed(qint64 seconds);

// Preparation thresholds of the verdict (seconds).
inline constexpr qint64 kQvtPreparationLongSeconds = 400;
inline constexpr qint64 kQvtPreparationTooLongSeconds = 500;
