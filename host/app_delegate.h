#pragma once

#include "platform/host_channel_codec.h"

#include <QObject>

// The program's delegate: what the platform asks of the application as a
// whole, and the handler of "quorvante/desktop_updates". There is at most
// one; the update channel looks it up again at every call.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // Also makes the closing of the last window end the program.
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *current();

    // A call on "quorvante/desktop_updates". No method is served yet: every
    // call gets the not-implemented answer.
    virtual QVTChannelReply handleDesktopUpdate(const QVTMethodCall &call);
};
