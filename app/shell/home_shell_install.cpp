#include "home_shell_install.h"

#include "client/mobile_api_client.h"
#include "frame/app_navigator.h"
#include "frame/login_page.h"
#include "frame/session_gate.h"
#include "shell/home_shell.h"
#include "shell/multi_restaurant_tab.h"

namespace {

// The shell's place goes to the login screen: the whole navigation stack when
// the shell lies in one (it came from a sign-in), else its place in the gate.
void replaceByLogin(QWidget *shell, std::function<void()> onToggleTheme)
{
    if (AppNavigator *navigator = AppNavigator::of(shell)) {
        LoginPageState::Options options;
        options.onToggleTheme = std::move(onToggleTheme);
        options.restorePersisted = true;
        navigator->replaceAll(new LoginPage(options));
        return;
    }
    QWidget *parent = shell ? shell->parentWidget() : nullptr;
    if (!parent)
        return;
    QWidget *login = SessionGateDestinations::installed().login(parent, std::move(onToggleTheme), true,
                                                                QVTMobileAppConfig{});
    if (login)
        qvtReplaceRoute(shell, login, true);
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
    qvtInstallMultiRestaurantPage();
    static bool routeSet = false;
    if (!routeSet) {
        routeSet = true;
        qvtSetLoginPageRoute(replaceByLogin);
    }
}
