#pragma once

#include "platform/host_channel_codec.h"

#include <QObject>

#include <memory>

class DesktopUpdateDriver;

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

    // A call on "quorvante/desktop_updates", answered by the update driver.
    virtual QVTChannelReply handleDesktopUpdate(const QVTMethodCall &call);

    // The program's update driver, created on first use; its failures go to
    // the system log.
    DesktopUpdateDriver *updateDriver();

private:
    std::unique_ptr<DesktopUpdateDriver> m_updateDriver;
};
