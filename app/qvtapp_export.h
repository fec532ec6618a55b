#pragma once

// Only the entry point leaves the shared library; everything else is hidden
// (tests link the static build of the same objects).
#define QVTAPP_EXPORT __attribute__((visibility("default")))
