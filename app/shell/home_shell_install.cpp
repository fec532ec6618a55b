/*
 * Registers how the session gate builds the home shell, installs each shell page and sets the
 * login route once. The gate's factory either puts a HomeShell straight into the parent's
 * navigation stack or wraps it in a new AppNavigator marked by a dynamic property. replaceByLogin
 * later reads that mark: an unmarked stack is replaced whole by a fresh login page, while a marked
 * navigator, or a shell with no navigator, is swapped in its parent for the gate's login widget.
 * Repeated calls run the page installers again but set the login route only the first time.
 */
#include "home_shell_install.h"

#include "client/mobile_api_client.h"
#include "frame/app_navigator.h"
#include "frame/login_page.h"
#include "frame/session_gate.h"
#include "shell/home_shell.h"
#include "shell/multi_restaurant_tab.h"
#include "shell/shell_assistance_pages.h"
#include "shell/shell_call_board_page.h"
#include "shell/shell_compta_page.h"
#include "shell/shell_crm_pages.h"
#include "shell/shell_catalogue_pages.h"
#include "shell/shell_dashboard_page.h"
#include "shell/shell_device_settings_pages.h"
#include "shell/shell_haccp_hub_page.h"
#include "shell/shell_haccp_pages.h"
#include "shell/shell_kitchen_pages.h"
#include "shell/shell_perte_page.h"
#include "shell/shell_pointage_page.h"
#include "shell/shell_pos_pages.h"
#include "shell/shell_public_call_page.h"
#include "shell/shell_reports_page.h"
#include "shell/shell_settings_pages.h"
#include "shell/shell_table_plan_page.h"
#include "shell/shell_users_pages.h"

namespace {

// Name of the dynamic property that marks a navigator created here for a shell the gate placed
// outside any stack.
constexpr char shellStackProperty[] = "qvtShellStack";

// The shell's place goes to the login screen: the whole navigation stack when
// the shell came from a sign-in (the login screen's stack), else the stack the
// session gate's shell opened takes the gate's login destination.
void replaceByLogin(QWidget *shell, std::function<void()> onToggleTheme)
{
    AppNavigator *navigator = AppNavigator::of(shell);
    // An unmarked navigator is the login screen's own stack. Everything in it is replaced by a new
    // LoginPage that restores persisted values.
    if (navigator && !navigator->property(shellStackProperty).toBool()) {
        LoginPageState::Options options;
        options.onToggleTheme = std::move(onToggleTheme);
        options.restorePersisted = true;
        navigator->replaceAll(new LoginPage(options));
        return;
    }
    // Otherwise the marked navigator, or the shell itself when there is no navigator, is what gets
    // replaced. Without a parent widget nothing changes.
    QWidget *old = navigator ? static_cast<QWidget *>(navigator) : shell;
    QWidget *parent = old ? old->parentWidget() : nullptr;
    if (!parent)
        return;
    QWidget *login = SessionGateDestinations::installed().login(parent, std::move(onToggleTheme), true,
                                                                QVTMobileAppConfig{});
    // A null login widget from the gate leaves the shell in place.
    if (login)
        qvtReplaceRoute(old, login, true);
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
            // A shell placed outside any navigation stack (the session gate's)
            // opens one, for the screens it pushes (registration, another
            // establishment's shell, the login page); a sign-in's shell goes
            // into the login screen's stack.
            const bool inStack = !parent || qobject_cast<AppNavigator *>(parent) || AppNavigator::of(parent);
            if (inStack)
                return static_cast<QWidget *>(new HomeShell(std::move(config), parent));
            // The mark set on this navigator is the one replaceByLogin checks when the session
            // ends.
            auto *navigator = new AppNavigator(parent);
            navigator->setProperty(shellStackProperty, true);
            navigator->push(new HomeShell(std::move(config)));
            return static_cast<QWidget *>(navigator);
        };
    qvtInstallMultiRestaurantPage();
    qvtInstallDashboardPage();
    qvtInstallPertePage();
    qvtInstallReportsPage();
    qvtInstallPosPages();
    qvtInstallKitchenPages();
    qvtInstallPointagePage();
    qvtInstallSettingsPages();
    qvtInstallCallBoard();
    qvtInstallTablePlanPage();
    qvtInstallAssistancePages();
    qvtInstallPublicCallScreen();
    qvtInstallDeviceSettingsPages();
    qvtInstallCrmPages();
    qvtInstallComptaPage();
    qvtInstallCataloguePages();
    qvtInstallUsersPages();
    qvtInstallHaccpPages();
    qvtInstallHaccpHubPage();
    // A static flag, so repeated installs register replaceByLogin only once.
    static bool routeSet = false;
    if (!routeSet) {
        routeSet = true;
        qvtSetLoginPageRoute(replaceByLogin);
    }
}
