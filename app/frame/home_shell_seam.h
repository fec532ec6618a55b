#pragma once

// Where a sign-in leads: the home shell, built by whoever provides it. The
// login screen and the session gate ask for it here; the home shell installs
// its factory (until then a plain placeholder page stands in).

#include "client/mobile_session.h"

#include <QPointer>

#include <functional>

class QVTMobileApiClient;
class QWidget;

struct HomeShellArgs
{
    std::function<void()> onToggleTheme;
    QVTMobileApiClient *client = nullptr; // the shell takes it (it becomes its child)
    QVTMobileSession session;
    QVTMobileAppConfig appConfig;
    bool showStartupOverlay = false;
};

using HomeShellFactory = std::function<QWidget *(const HomeShellArgs &args)>;

// The home shell page for a signed-in client; the page owns the client.
QWidget *qvtCreateHomeShell(const HomeShellArgs &args);
// Installs the real shell's factory; an empty one restores the placeholder.
void qvtSetHomeShellFactory(HomeShellFactory factory);

// The stand-in page: the establishment's name and the signed-in e-mail.
class HomeShellPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit HomeShellPlaceholder(const HomeShellArgs &args, QWidget *parent = nullptr);
    const HomeShellArgs &args() const { return m_args; }

private:
    HomeShellArgs m_args;
};
