#include "app_delegate.h"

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
    if (g_current == this)
        g_current = nullptr;
}

AppDelegate *AppDelegate::current()
{
    return g_current;
}

QVTChannelReply AppDelegate::handleDesktopUpdate(const QVTMethodCall &call)
{
    Q_UNUSED(call);
    return QVTChannelReply::notImplemented();
}
