/*
 * Wraps two settings tabs as shell pages and registers their factories. The notifications tab is
 * built from the shell's session and client and reloads its state on pull-to-refresh. The
 * integrations tab is built from the client alone and restyles in place.
 */
#include "shell_device_settings_pages.h"

#include "settings/settings_integrations_tab.h"
#include "settings/settings_notifications_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

class ShellNotificationsPage : public SettingsNotificationsTab, public QVTShellPage
{
public:
    ShellNotificationsPage(HomeShellState &state, QWidget *parent)
        : SettingsNotificationsTab(state.session(), state.client(), parent)
    {
    }

    // The tab's state is held through a QPointer, so a missing state skips the load and the task
    // still completes.
    QCoro::Task<> refreshFromPull() override
    {
        QPointer<SettingsNotificationsTabState> s(state());
        if (s)
            co_await s->load();
    }
};

class ShellIntegrationsPage : public SettingsIntegrationsTab, public QVTShellPage
{
public:
    ShellIntegrationsPage(HomeShellState &state, QWidget *parent)
        : SettingsIntegrationsTab(state.client(), parent)
    {
    }

    bool restyle() override
    {
        // Returns true after restyling, as the kitchen pages do when they keep their widget and
        // state across a restyle.
        SettingsIntegrationsTab::restyle();
        return true;
    }
};

} // namespace

void qvtInstallDeviceSettingsPages()
{
    // The static flag makes every call after the first a no-op, so each factory is registered once
    // per process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The notifications page is registered under the ShellPage::Closed id.
    qvtSetShellPageFactory(ShellPage::Closed, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellNotificationsPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::Integrations, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellIntegrationsPage(state, parent);
    });
}
