#pragma once

// The platform setting that asks for animations to be disabled. On the
// desktop it is read once from the setting QVT_REDUCE_MOTION ("1": disabled;
// off by default); tests set it themselves.

// Whether animations are to be disabled.
bool qvtAnimationsDisabled();
// Overrides the setting (tests).
void qvtSetAnimationsDisabled(bool disabled);
