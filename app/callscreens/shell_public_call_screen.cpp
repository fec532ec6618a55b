/*
 * Opens the customer call screen: it fetches the screen from the API, pushes a
 * PublicCallScreenPage onto the shell's navigator, waits for that page to ask to close, then reads
 * the call board again silently. openingPublicCallScreen stays true from the fetch until the
 * close, so the path runs once at a time, and m_disposed, set by shellDisposed, stops any later
 * step once the shell is gone.
 */
#include "shell_public_call_screen.h"

#include "callscreens/mobile_api_client_public_call.h"
#include "callscreens/public_call_screen_page.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/wait_latch.h"
#include "frame/app_navigator.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

ShellPublicCallScreen::ShellPublicCallScreen(ShellPartHost &host, QObject *parent)
    : ShellPart(host, parent)
{
}

void ShellPublicCallScreen::shellDisposed()
{
    m_disposed = true;
}

QCoro::Task<> ShellPublicCallScreen::openPublicCallScreen()
{
    // Nothing happens while a screen is opening or shown, after disposal, under the idle lock, or
    // when page 6 is not allowed.
    if (openingPublicCallScreen || m_disposed || !host().alive() || (isLocked && isLocked())
        || (canOpenCallBoard && !canOpenCallBoard()))
        co_return;
    QVTMobileApiClient *client = host().client();
    if (!client)
        co_return;
    QPointer self(this);
    // The establishment is captured before the await so that stillHere can tell whether the
    // signed-in establishment changed meanwhile.
    const qint64 establishment = entreprise ? entreprise() : client->entreprise();
    openingPublicCallScreen = true;
    host().emitChanged();
    std::optional<QVTPublicCallScreen> screen;
    QString error;
    try {
        auto pending = ::openPublicCallScreen(*client);
        screen = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Écran d’appel indisponible."_s;
    }
    if (!self)
        co_return;
    // After the fetch, the page is pushed only if the shell is alive, unlocked, still on page 6
    // and on the same establishment; otherwise the fetched screen is dropped without a notice.
    const auto stillHere = [this, establishment] {
        return !m_disposed && host().alive() && !(isLocked && isLocked()) && host().currentPage() == callBoardPage
               && (entreprise ? entreprise() : establishment) == establishment;
    };
    // A failed fetch clears the flag and shows the error as a danger notice.
    if (!screen) {
        openingPublicCallScreen = false;
        if (host().alive())
            host().showNotice(error, ShellNoticeTone::Danger);
        co_return;
    }
    QWidget *context = navigatorContext ? navigatorContext() : nullptr;
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!stillHere() || !navigator) {
        openingPublicCallScreen = false;
        co_return;
    }
    auto *shown = new PublicCallScreenPage(std::move(*screen));
    page = shown;
    QVTLatch closed;
    // The latch is connected before the push and start, so a close request cannot be missed.
    closed.releaseOn(shown, &PublicCallScreenPage::closeRequested);
    navigator->push(shown);
    shown->start();
    co_await qvtWaitFor(closed);
    if (!self)
        co_return;
    openingPublicCallScreen = false;
    page = nullptr;
    // The board is read again only if the shell is still on page 6.
    if (m_disposed || !host().alive() || host().currentPage() != callBoardPage)
        co_return;
    if (refreshCallBoard) {
        auto pending = refreshCallBoard();
        co_await std::move(pending);
    }
}
