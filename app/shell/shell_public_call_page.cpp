/*
 * Builds the shell's public call screen part and the call screen settings page. The part reads the
 * shell's lock flag, page access, entreprise and dialog context through lambdas that hold a
 * QPointer, so each answers a default once the shell is gone. The shell's openPublicCallScreen
 * hook is bound to the part through a guarded pointer. Installation registers the part maker and
 * the settings page factory once per process.
 */
#include "shell_public_call_page.h"

#include "callscreens/settings_call_screen_tab.h"
#include "callscreens/shell_call_board.h"
#include "callscreens/shell_public_call_screen.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_call_board_page.h"
#include "shell/shell_lock.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

QCoro::Task<> shellPublicCallOpen(QPointer<ShellPublicCallScreen> part)
{
    if (part)
        co_await part->openPublicCallScreen();
}

QCoro::Task<> shellPublicCallRefreshBoard(QPointer<HomeShellState> shell)
{
    // A gone or no longer alive shell, or one without a call board, skips the refresh.
    if (!shell || !shell->alive())
        co_return;
    if (ShellCallBoard *board = qvtShellCallBoard(*shell))
        co_await board->refreshCallBoard(true);
}

std::unique_ptr<ShellPart> shellPublicCallPart(HomeShellState &state)
{
    auto part = std::make_unique<ShellPublicCallScreen>(state);
    QPointer<HomeShellState> shell(&state);
    part->isLocked = [shell] { return shell && shell->lock().locked; };
    part->canOpenCallBoard = [shell] { return shell && shell->canOpenPage(ShellPage::CallBoard); };
    part->entreprise = [shell] { return shell ? shell->session().entreprise : 0; };
    part->navigatorContext = [shell]() -> QWidget * { return shell ? shell->dialogContext.data() : nullptr; };
    part->refreshCallBoard = [shell] { return shellPublicCallRefreshBoard(shell); };
    // The guard makes the shell's opener do nothing once the part has been destroyed.
    QPointer<ShellPublicCallScreen> guard(part.get());
    state.openPublicCallScreen = [guard] { return shellPublicCallOpen(guard); };
    return part;
}

class ShellCallScreenSettingsPage : public SettingsCallScreenTab, public QVTShellPage
{
public:
    ShellCallScreenSettingsPage(HomeShellState &state, QWidget *parent)
        : SettingsCallScreenTab(state.client(), parent)
    {
        // The settings tab starts its work as soon as it is built.
        start();
    }
    bool restyle() override
    {
        SettingsCallScreenTab::restyle();
        return true;
    }
};

} // namespace

ShellPublicCallScreen *qvtShellPublicCallScreen(const HomeShellState &state)
{
    return state.part<ShellPublicCallScreen>();
}

void qvtInstallPublicCallScreen()
{
    // The static flag lets only the first call register anything.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    HomeShellState::registerPart(shellPublicCallPart);
    qvtSetShellPageFactory(ShellPage::CallScreenSettings, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellCallScreenSettingsPage(state, parent);
    });
}
