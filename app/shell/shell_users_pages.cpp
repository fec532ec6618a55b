// The users page tells the shell when an account changed; the permissions
// page makes the shell read its own permissions again after a save, so a
// change to the signed-in user's role applies at once.

#include "shell_users_pages.h"

#include "platform/task_launch.h"
#include "settings/settings_permissions_tab.h"
#include "settings/settings_users_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

class ShellUsersPage : public SettingsUsersTab, public QVTShellPage
{
public:
    ShellUsersPage(HomeShellState &state, QWidget *parent)
        : SettingsUsersTab(state.client(), usersChanged(&state), parent)
    {
    }

    // An open account dialog edits its own copy: the list beneath may change.
    QCoro::Task<> refreshSilently() override
    {
        QPointer<SettingsUsersTabState> s(state());
        if (s)
            co_await s->load(true);
    }

private:
    static std::function<void()> usersChanged(HomeShellState *shellState)
    {
        QPointer<HomeShellState> shell(shellState);
        return [shell] {
            if (shell && shell->alive())
                shell->refreshAfterUsersChanged();
        };
    }
};

class ShellPermissionsPage : public SettingsPermissionsTab, public QVTShellPage
{
public:
    ShellPermissionsPage(HomeShellState &state, QWidget *parent)
        : SettingsPermissionsTab(state.client(), permissionsSaved(&state), parent)
    {
    }

    bool restyle() override { return restyleGrid(); }

private:
    static std::function<void()> permissionsSaved(HomeShellState *shellState)
    {
        QPointer<HomeShellState> shell(shellState);
        return [shell] {
            if (shell && shell->alive())
                qvtLaunch(shell->refreshPermissions(), "permissions refresh");
        };
    }
};

} // namespace

void qvtInstallUsersPages()
{
    qvtSetShellPageFactory(ShellPage::Users, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellUsersPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::Permissions, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellPermissionsPage(state, parent);
    });
}
