#pragma once

// Pure helpers of the realtime orders channel: the wait bounds, the reading
// of an event-stream body and of socket messages. No I/O here.

#include "realtime_event.h"

#include <optional>

// The wait of one realtime request in seconds, clamped to 5..30.
int qvtClampRealtimeWait(int seconds);

// A message text as a payload: blank → {}, a JSON object as it is, any other
// JSON value → {}, text that is not JSON → {"raw": text}. The text is trimmed.
QJsonObject realtimePayloadFromText(const QString &text);

// Every event of an event-stream body folded into one: the name of the last
// "event:" line ("message" without one) and the "data:" lines joined with
// "\n" as the payload. None when the body holds no "data:" line at all.
std::optional<QVTRealtimeEvent> foldEventStream(const QString &body);

// One text message of the orders socket as an event: its "type" trimmed and
// lower-cased, "hello" read as "snapshot"; none for a message without a type
// or of type "connected".
std::optional<QVTRealtimeEvent> realtimeEventFromSocketText(const QString &text);

// Whether one text message of an establishment watch announces a change: a
// JSON message whose "type" is exactly "connected", "hello" or "orders_changed".
bool establishmentWatchSignals(const QString &text);
