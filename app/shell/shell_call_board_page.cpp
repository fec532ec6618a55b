/*
 * Plugs the call board into the home shell: a ShellCallBoard part registered with HomeShellState,
 * and a factory for page CallBoard whose widget reads its inputs from that part. The part's
 * callbacks and the page's actions reach the shell state or the part only through QPointers, so
 * they fall back to defaults once those objects are gone. HomeShellState::updateCallBoardPolling
 * forwards to the part, and qvtPlaceCallReadyFlash creates, updates or drops the full-shell flash
 * overlay from the part's flash fields.
 */
#include "shell_call_board_page.h"

#include "callscreens/call_board_tab.h"
#include "callscreens/call_ready_flash_overlay.h"
#include "callscreens/shell_call_board.h"
#include "frame/layout_helpers.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

// Coroutines of their own (not capturing lambdas): the part that holds the
// callers may go while they wait.
QCoro::Task<> shellCallBoardRefreshOrders(QPointer<HomeShellState> shell)
{
    // The QPointer is taken by value into the coroutine frame, so the check still works after the
    // lambda that started the task is gone.
    if (shell && shell->alive())
        co_await shell->refreshOrders(true);
}

QCoro::Task<> shellCallBoardRefreshDashboard(QPointer<HomeShellState> shell)
{
    if (shell && shell->alive())
        co_await shell->reports().refreshDashboard(true);
}

// Once the state is gone, the callbacks return defaults: not locked, top route, an empty service
// time, entreprise 0.
std::unique_ptr<ShellPart> shellCallBoardPart(HomeShellState &state)
{
    auto part = std::make_unique<ShellCallBoard>(state);
    QPointer<HomeShellState> shell(&state);
    part->isLocked = [shell] { return shell && shell->lock().locked; };
    // The route counts as top when the shell is gone or has no isTopRoute callback set.
    part->isTopRoute = [shell] { return !shell || !shell->isTopRoute || shell->isTopRoute(); };
    part->serviceTime = [shell] { return shell ? shell->dashboardServiceTime() : QString(); };
    part->entreprise = [shell] { return shell ? shell->session().entreprise : 0; };
    part->refreshOrders = [shell] { return shellCallBoardRefreshOrders(shell); };
    part->refreshDashboard = [shell] { return shellCallBoardRefreshDashboard(shell); };
    return part;
}

class ShellCallBoardPage : public CallBoardTab, public QVTShellPage
{
public:
    ShellCallBoardPage(HomeShellState &state, QWidget *parent)
        : CallBoardTab(inputsFor(state), parent)
        , m_state(&state)
    {
    }

    // Each shell change reads the part's fields again, so the tab keeps in step with the board's
    // loading, error and busy ids.
    void shellChanged() override
    {
        if (m_state)
            setInputs(inputsFor(*m_state));
    }

private:
    // Without an installed part, the tab gets default inputs with no retry or tap action.
    static CallBoardTabInputs inputsFor(HomeShellState &state)
    {
        CallBoardTabInputs in;
        ShellCallBoard *board = qvtShellCallBoard(state);
        if (!board)
            return in;
        QPointer<ShellCallBoard> part(board);
        in.board = board->callBoard;
        in.loading = board->callBoardLoading;
        in.error = board->callBoardError;
        in.busyIds = board->callBoardBusyOrderIds;
        in.retry = [part] {
            if (part)
                qvtLaunch(part->refreshCallBoard(false), "Appel");
        };
        in.onOrderTap = [part](const QVTCallBoardOrder &order) {
            if (part)
                qvtLaunch(part->onCallBoardOrderTap(order), "Appel");
        };
        return in;
    }

    QPointer<HomeShellState> m_state;
};

} // namespace

ShellCallBoard *qvtShellCallBoard(const HomeShellState &state)
{
    return state.part<ShellCallBoard>();
}

void HomeShellState::updateCallBoardPolling()
{
    if (ShellCallBoard *board = qvtShellCallBoard(*this))
        board->updateCallBoardPolling();
}

QWidget *qvtPlaceCallReadyFlash(const HomeShellState &state, QWidget *shell, QWidget *overlay)
{
    ShellCallBoard *board = qvtShellCallBoard(state);
    // The flash needs all four: a part, a live state, page 6 shown, and the part's flash flag on.
    const bool show = board && state.alive() && state.page == ShellPage::CallBoard && board->callReadyFlashVisible;
    auto *flash = qobject_cast<CallReadyFlashOverlay *>(overlay);
    if (!show) {
        // The deletion is deferred; null tells the caller to drop its handle.
        if (overlay)
            overlay->deleteLater();
        return nullptr;
    }
    // An existing overlay of the right type is reused, so repeated calls only update it.
    if (!flash)
        flash = new CallReadyFlashOverlay(shell);
    flash->setFlash(board->callReadyFlashNumber, board->callReadyFlashLabel, board->callReadyFlashPulse(),
                    qvtIsPhone(shell));
    QPointer<ShellCallBoard> part(board);
    // The pulse falls back to 0.0 once the part is gone, so the overlay never reads a deleted
    // part.
    flash->followPulse(board->callReadyFlashController, [part] { return part ? part->callReadyFlashPulse() : 0.0; });
    // The overlay covers the whole shell and is raised above its siblings.
    flash->setGeometry(shell->rect());
    flash->show();
    flash->raise();
    return flash;
}

void qvtInstallCallBoard()
{
    // The guard makes repeated calls do nothing, so the part is registered and the factory set
    // once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    HomeShellState::registerPart(shellCallBoardPart);
    qvtSetShellPageFactory(ShellPage::CallBoard, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellCallBoardPage(state, parent);
    });
}
