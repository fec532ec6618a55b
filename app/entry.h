#pragma once

#include "qvtapp_export.h"

class QWidget;
class QObject;

// The one entry of the application library, resolved by the host at run time.
// contentArea: the window body the library fills; channels: the host's end of
// the named method channels (may be null when run without a host).
extern "C" QVTAPP_EXPORT int qvtAppMain(QWidget *contentArea, QObject *channels);

// The symbol name the host resolves.
inline constexpr const char *kQvtAppEntrySymbol = "qvtAppMain";
