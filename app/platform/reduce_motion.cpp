/*
 * Answers whether animations are off: a value set through qvtSetAnimationsDisabled wins, else the
 * environment variable, read once and kept.
 */
#include "reduce_motion.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace {

std::optional<bool> &reduceMotionOverride()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool qvtAnimationsDisabled()
{
    if (reduceMotionOverride())
        return *reduceMotionOverride();
    static const bool fromSetting = qgetenv("QVT_REDUCE_MOTION").trimmed() == "1";
    return fromSetting;
}

void qvtSetAnimationsDisabled(bool disabled)
{
    reduceMotionOverride() = disabled;
}
