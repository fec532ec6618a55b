#pragma once

// Order sounds played by the host, spaced out: one request at a time, none
// within the gap of the last one (dropped, not delayed), and the system alert
// sound when the host cannot play it.

#include "host_channel.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>

// The system alert sound (QApplication::beep); tests replace it.
std::function<void()> &qvtSystemAlertSound();

// The spacing state of one sound.
struct QVTSpacedSound
{
    bool playing = false;
    std::optional<QDateTime> lastAt;
};

// Asks the host to play (play) unless a request is in flight or the last one
// is less than gap old; a failing reply falls back to qvtSystemAlertSound().
// True when the request was made.
bool qvtPlaySpacedSound(bool &playing, std::optional<QDateTime> &lastAt, const QDateTime &now,
                        std::chrono::milliseconds gap, const std::function<QVTChannelReply()> &play);
