#pragma once

// The update controller's host in the program: the host program's
// "quorvante/desktop_updates" channel (see platform/host_channel.h).

#include "desktop_updates_host.h"

class DesktopUpdatesChannel final : public DesktopUpdatesHost
{
public:
    // Success: the reply's value. An error reply: DesktopHostError with its
    // code and message (empty when it has none). A host without the channel
    // or the method: DesktopHostError("not_implemented", "").
    QCoro::Task<QVariant> call(QString method, QVariant argument) override;
};
