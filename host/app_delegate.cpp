/*
 * Holds the current delegate in a file-level pointer, builds the update driver on first use and
 * turns the driver's answers into channel replies.
 */
#include "app_delegate.h"

#include "system_log.h"
#include "updater/desktop_update_driver.h"

#include <QGuiApplication>

namespace {
AppDelegate *g_current = nullptr;
}

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    g_current = this;
}

AppDelegate::~AppDelegate()
{
    // Clears the pointer only if it still names this delegate, so destroying an older delegate
    // leaves a newer one current.
    if (g_current == this)
        g_current = nullptr;
}

AppDelegate *AppDelegate::current()
{
    return g_current;
}

DesktopUpdateDriver *AppDelegate::updateDriver()
{
    if (!m_updateDriver) {
        m_updateDriver = DesktopUpdateDriver::forProgram();
        // The driver hands over the whole line, prefix included.
        m_updateDriver->systemLog = [](const QString &line) { hostSystemLog(line); };
    }
    return m_updateDriver.get();
}

QVTChannelReply AppDelegate::handleDesktopUpdate(const QVTMethodCall &call)
{
    const UpdateChannelAnswer answer = updateDriver()->handleDesktopUpdate(call.method, call.arguments);
    switch (answer.kind) {
    case UpdateChannelAnswer::Kind::Success:
        return QVTChannelReply::success(answer.result);
    case UpdateChannelAnswer::Kind::Error:
        // An error without a message is sent with a null QVariant.
        return QVTChannelReply::error(answer.code, answer.message ? QVariant(*answer.message) : QVariant());
    // NotImplemented breaks out to the shared not-implemented reply at the end.
    case UpdateChannelAnswer::Kind::NotImplemented:
        break;
    }
    return QVTChannelReply::notImplemented();
}
