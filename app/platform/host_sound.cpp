/*
 * Spaces out host sound requests and falls back to the system alert sound when a request fails or
 * throws.
 */
#include "host_sound.h"

#include <QApplication>

std::function<void()> &qvtSystemAlertSound()
{
    static std::function<void()> sound = [] { QApplication::beep(); };
    return sound;
}

bool qvtPlaySpacedSound(bool &playing, std::optional<QDateTime> &lastAt, const QDateTime &now,
                        std::chrono::milliseconds gap, const std::function<QVTChannelReply()> &play)
{
    if (playing)
        return false;
    // With a 2000 ms gap and the last request 1500 ms before now, this one is dropped.
    if (lastAt && lastAt->msecsTo(now) < gap.count())
        return false;
    playing = true;
    // Stamped before playing, so a failed request still starts the gap.
    lastAt = now;
    bool played = false;
    try {
        played = play && play().isSuccess();
    } catch (...) {
        played = false;
    }
    if (!played) {
        try {
            if (const std::function<void()> &alert = qvtSystemAlertSound())
                alert();
        } catch (...) {
            // the fallback's own failure is ignored
        }
    }
    playing = false;
    return true;
}
