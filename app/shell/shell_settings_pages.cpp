/*
 * Installs the business and ordering-site settings pages and the shell's print agent maker. Both
 * pages call the shell's refreshAfterSettingsSave after a save, through callbacks holding a
 * QPointer, so they do nothing once the shell is gone or no longer alive. The business page also
 * forwards establishment registration and onboarding resumption to the shell's establishments
 * part. It hands its state new inputs only when the shell's establishments or its permission to
 * add one change.
 */
#include "shell_settings_pages.h"

#include "platform/task_launch.h"

#include "printing/desktop_print_relay.h"
#include "settings/settings_business_tab.h"
#include "settings/settings_site_command_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_establishments.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

// The business settings as a shell page: a save refreshes what depends on
// the settings; a further establishment is registered through the shell,
// whose reloaded establishments the page follows.
class ShellBusinessPage : public SettingsBusinessTab, public QVTShellPage
{
public:
    // The remembered permission and list are what shellChanged compares against, so a shell change
    // that leaves both equal pushes no inputs.
    ShellBusinessPage(HomeShellState &state, QWidget *parent)
        : SettingsBusinessTab(inputsFor(state), parent)
        , m_shell(&state)
        , m_canAdd(state.establishments().canAddEstablishment)
        , m_establishments(state.establishments().establishments)
    {
    }

    bool restyle() override { return rebuildCards(); }

    void shellChanged() override
    {
        if (!m_shell || !m_shell->alive())
            return;
        const bool canAdd = m_shell->establishments().canAddEstablishment;
        const QList<QJsonObject> &list = m_shell->establishments().establishments;
        // Unchanged permission and list: the state's inputs are left as they are.
        if (canAdd == m_canAdd && list == m_establishments)
            return;
        m_canAdd = canAdd;
        m_establishments = list;
        state()->takeInputs(inputsFor(*m_shell));
    }

    static SettingsBusinessTabInputs inputsFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        SettingsBusinessTabInputs inputs;
        inputs.client = state.client();
        // The shell's refresh is called, not awaited, so the save's task ends right after it.
        inputs.onSaved = [shell]() -> QCoro::Task<> {
            if (shell && shell->alive())
                shell->refreshAfterSettingsSave();
            co_return;
        };
        // The add callback is set only when the shell allows adding an establishment at the moment
        // the inputs are built, and shellChanged rebuilds the inputs when that permission flips.
        if (state.establishments().canAddEstablishment) {
            inputs.onAddEstablishment = [shell](const QString &email) {
                if (shell && shell->alive())
                    qvtLaunch(shell->establishments().openEstablishmentRegistration(email), "Établissement");
            };
        }
        inputs.establishments = state.establishments().establishments;
        inputs.onResumeOnboarding = [shell](qint64 id) {
            if (shell && shell->alive())
                qvtLaunch(shell->establishments().resumeEstablishmentOnboarding(id), "Établissement");
        };
        return inputs;
    }

private:
    QPointer<HomeShellState> m_shell;
    bool m_canAdd = false;
    QList<QJsonObject> m_establishments;
};

// The ordering-site settings as a shell page: a save refreshes what depends
// on the settings.
class ShellSiteCommandPage : public SettingsSiteCommandTab, public QVTShellPage
{
public:
    ShellSiteCommandPage(HomeShellState &state, QWidget *parent)
        : SettingsSiteCommandTab(state.client(), savedFor(state), parent)
    {
    }

    bool restyle() override { return rebuildCards(); }

    // A pull reloads the tab through its state, and is skipped if the state is gone.
    QCoro::Task<> refreshFromPull() override
    {
        QPointer<SettingsSiteCommandTabState> s(state());
        if (s)
            co_await s->load();
    }

    static std::function<void()> savedFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        return [shell] {
            if (shell && shell->alive())
                shell->refreshAfterSettingsSave();
        };
    }
};

} // namespace

void qvtInstallSettingsPages()
{
    // Replaces the shell's print agent maker, so each agent is a desktop relay for the given
    // client and entreprise.
    HomeShellState::printAgentFactory() = [](QVTMobileApiClient *client, qint64 entreprise) {
        return std::unique_ptr<QVTPrintAgent>(new DesktopPrintRelay(client, entreprise));
    };
    qvtSetShellPageFactory(ShellPage::Business, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellBusinessPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::SiteCommande, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellSiteCommandPage(state, parent);
    });
}
