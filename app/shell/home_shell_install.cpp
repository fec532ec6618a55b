#include "home_shell_install.h"

#include "client/mobile_api_client.h"
#include "frame/session_gate.h"
#include "shell/home_shell.h"

#include <QLayout>

namespace {

// The shell's place in its parent goes to the login screen.
void replaceByLogin(QWidget *shell, std::function<void()> onToggleTheme)
{
    QWidget *parent = shell ? shell->parentWidget() : nullptr;
    if (!parent)
        return;
    QWidget *login = SessionGateDestinations::installed().login(parent, std::move(onToggleTheme), true,
                                                                QVTMobileAppConfig{});
    if (!login)
        return;
    if (QLayout *layout = parent->layout()) {
        if (QLayoutItem *old = layout->replaceWidget(shell, login))
            delete old;
        else
            layout->addWidget(login);
    } else {
        login->setGeometry(shell->geometry());
    }
    login->show();
    shell->hide();
    shell->deleteLater();
}

} // namespace

void qvtInstallHomeShell()
{
    SessionGateDestinations::installed().homeShell =
        [](QWidget *parent, SessionGateDestinations::ToggleTheme onToggleTheme, QVTMobileApiClient *client,
           const QVTMobileSession &session, const QVTMobileAppConfig &appConfig, bool showStartupOverlay) {
            HomeShellConfig config;
            config.onToggleTheme = std::move(onToggleTheme);
            config.client = client;
            config.session = session;
            config.appConfig = appConfig;
            config.showStartupOverlay = showStartupOverlay;
            return static_cast<QWidget *>(new HomeShell(std::move(config), parent));
        };
    static bool routeSet = false;
    if (!routeSet) {
        routeSet = true;
        qvtSetLoginPageRoute(replaceByLogin);
    }
}
