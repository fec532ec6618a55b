// The idle lock's part of the shell state.

#include "shell_lock.h"

#include "home_shell_state.h"

#include "client/mobile_api_client.h"
#include "client/session_storage.h"
#include "client/task_limit.h"
#include "platform/task_launch.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed texts shown on the pad. None of them contains the code.
const QString kCodeLength = u"Le code doit contenir 6 chiffres."_s;
const QString kWrongCode = u"Code incorrect."_s;
const QString kCheckFailed = u"Vérification du code impossible. Réessayez."_s;
const QString kUnlockNotStored = u"Le déverrouillage n’a pas pu être enregistré. Réessayez."_s;

// Accepts exactly six characters, each an ASCII digit. For example, "123456" passes, while
// "12345a" and the five-character "12345" fail.
bool isSixDigits(const QString &code)
{
    if (code.size() != 6)
        return false;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The stored flag; a failure is logged (without any value) and passed on.
QCoro::Task<bool> readLockFlag()
{
    // Rethrows after logging, so the caller sees a failed read rather than a false flag.
    try {
        co_return co_await QVTAppLockStorage::isLocked();
    } catch (const std::exception &e) {
        qDebug("App lock restore failed: %s", e.what());
        throw;
    } catch (...) {
        qDebug("App lock restore failed: unknown error");
        throw;
    }
}

} // namespace

ShellLock::ShellLock(HomeShellState &state, QObject *parent)
    : ShellPart(state, parent)
    , m_state(state)
{
    // Starts the idle count at construction, so the first timeout measures from then.
    lastInteractionAt = state.clock();
}

// Stops the idle timer, deletes it later and clears the pointer, so a later restart would build a
// new one.
void ShellLock::shellDisposed()
{
    if (idleLockTimer) {
        idleLockTimer->stop();
        idleLockTimer->deleteLater();
        idleLockTimer = nullptr;
    }
}

// ---- start-up ----------------------------------------------------------------------

QCoro::Task<> ShellLock::restoreAppLockState()
{
    QPointer self(this);
    // qvtTaskWithin bounds the read by lockRestoreLimit; a timeout or a thrown error leaves read
    // empty.
    const std::optional<bool> read = co_await qvtTaskWithin(readLockFlag(), lockRestoreLimit);
    if (!self || !m_state.alive())
        co_return;
    // A lock that fell meanwhile (a resume) is kept: only the code lifts it.
    // A flag that could not be read in time (or at all) counts as set: the
    // code, checked by the backend, lifts it.
    locked = read.value_or(true) || locked;
    // Marked loaded only after locked holds its final value, and before the change is emitted.
    lockStateLoaded = true;
    m_state.emitChanged();
    // Locked: no idle countdown and no background work. Unlocked: a forced interaction arms the
    // idle timer, then polling and background work start.
    if (locked) {
        cancelIdleLockTimer();
        m_state.stopPartsBackgroundWork();
    } else {
        onUserInteraction(true);
        m_state.updateCallBoardPolling();
        m_state.updatePartsBackgroundWork();
    }
}

// ---- interaction and the idle timer ----------------------------------------------------

void ShellLock::onUserInteraction(bool force, bool pointer)
{
    // While locked or being locked, interactions do not move the idle deadline.
    if (locked || locking)
        return;
    const QDateTime now = m_state.clock();
    // Pointer events are throttled by pointerInteractionGap. Were the gap 500 ms, events at 0, 200
    // and 600 ms would count only at 0 and 600. A forced call always counts.
    if (pointer && !force) {
        if (lastPointerInteractionAt.msecsTo(now) < pointerInteractionGap.count())
            return;
        lastPointerInteractionAt = now;
    }
    lastInteractionAt = now;
    restartIdleLockTimer();
}

// A changed value, or no running timer, restarts the countdown from now. The same value while the
// timer runs leaves the countdown alone.
void ShellLock::applyIdleLockSeconds(int seconds)
{
    const int normalised = HomeShellState::effectiveIdleLockSeconds(seconds);
    const bool changed = normalised != idleLockSeconds;
    idleLockSeconds = normalised;
    if (!locked && (changed || !idleLockTimer || !idleLockTimer->isActive()))
        restartIdleLockTimer();
}

void ShellLock::restartIdleLockTimer()
{
    // Every arming stops the running countdown first, so at most one is pending.
    cancelIdleLockTimer();
    if (locked || !m_state.alive())
        return;
    // The timer is created once, lazily, as a single-shot child of this part, and each timeout
    // launches the idle check.
    if (!idleLockTimer) {
        idleLockTimer = new QTimer(this);
        idleLockTimer->setSingleShot(true);
        connect(idleLockTimer, &QTimer::timeout, this,
                [this] { qvtLaunch(handleIdleLockTimeout(), "Verrouillage automatique"); });
    }
    // The seconds are normalised again here, so a raw value set elsewhere still gives a valid
    // interval.
    idleLockTimer->start(HomeShellState::effectiveIdleLockSeconds(idleLockSeconds) * idleLockSecond);
    ++idleLockTimerArmings;
}

void ShellLock::cancelIdleLockTimer()
{
    if (idleLockTimer)
        idleLockTimer->stop();
}

QCoro::Task<> ShellLock::handleIdleLockTimeout()
{
    if (!m_state.alive() || locked || locking)
        co_return;
    // Re-arms for a full period rather than the remainder. With an effective 60 s and the last
    // interaction 40 s ago, the timer starts again for 60 s.
    const qint64 idle = lastInteractionAt.secsTo(m_state.clock());
    if (idle < HomeShellState::effectiveIdleLockSeconds(idleLockSeconds)) {
        restartIdleLockTimer();
        co_return;
    }
    co_await lockSession(true);
}

// ---- locking ---------------------------------------------------------------------------

QCoro::Task<> ShellLock::lockSession(bool closeDrawer)
{
    // The locking flag keeps a second lock from running while the first waits on storage.
    if (locking)
        co_return;
    QPointer self(this);
    locking = true;
    if (closeDrawer && m_state.mobileMenuOpen)
        m_state.closeMobileMenu();
    // A shell that is no longer alive only clears locking again. Otherwise the screen locks and
    // the change is emitted before the flag is stored, so a slow or failing store never delays the
    // lock.
    if (m_state.alive()) {
        cancelIdleLockTimer();
        m_state.stopPartsBackgroundWork();
        locked = true;
        unlocking = false;
        unlockError.clear();
        unlockCode.clear();
        m_state.emitChanged();
        const bool stored = co_await storeLockedFlag();
        if (!self)
            co_return;
        if (!stored && m_state.alive()) {
            // No message: the screen is locked all the same, and the flag is
            // written again shortly so that a restart cannot skip the lock.
            lockFlagRetriesLeft = lockFlagRetries;
            // Each timeout uses up one retry before writing again. storeLockedFlagAgain re-arms
            // the timer after a failure while retries remain, so at most lockFlagRetries further
            // writes follow.
            if (lockFlagRetriesLeft > 0) {
                if (!lockFlagRetryTimer) {
                    lockFlagRetryTimer = new QTimer(this);
                    lockFlagRetryTimer->setSingleShot(true);
                    connect(lockFlagRetryTimer, &QTimer::timeout, this, [this] {
                        if (lockFlagRetriesLeft > 0) {
                            --lockFlagRetriesLeft;
                            retryPendingLockFlag();
                        }
                    });
                }
                lockFlagRetryTimer->start(lockFlagRetryDelay);
            }
        }
    }
    // Cleared only after the store has been awaited. Until then retryPendingLockFlag returns
    // early.
    locking = false;
}

QCoro::Task<bool> ShellLock::storeLockedFlag()
{
    QPointer self(this);
    // Set before the write and cleared only by a successful one. After a failure it stays set, so
    // the retry timer and pad presses write again.
    lockFlagPending = true;
    bool stored = false;
    try {
        co_await QVTAppLockStorage::setLocked(true);
        stored = true;
    } catch (const std::exception &e) {
        qDebug("Verrouillage non enregistré : %s", e.what());
    } catch (...) {
        qDebug("Verrouillage non enregistré.");
    }
    if (stored && self)
        dropPendingLockFlag();
    co_return stored;
}

// Cancels every further write attempt: the pending mark, the remaining retries and the timer.
void ShellLock::dropPendingLockFlag()
{
    lockFlagPending = false;
    lockFlagRetriesLeft = 0;
    if (lockFlagRetryTimer)
        lockFlagRetryTimer->stop();
}

void ShellLock::retryPendingLockFlag()
{
    // Writes only while locked, still pending and not in the middle of a lock.
    if (!m_state.alive() || !locked || !lockFlagPending || locking)
        return;
    qvtLaunch(storeLockedFlagAgain(), "Verrouillage");
}

QCoro::Task<> ShellLock::storeLockedFlagAgain()
{
    QPointer self(this);
    const bool stored = co_await storeLockedFlag();
    // The timer handler has already counted this attempt, so the re-arm happens only while retries
    // remain.
    if (self && !stored && m_state.alive() && lockFlagRetriesLeft > 0 && lockFlagRetryTimer)
        lockFlagRetryTimer->start(lockFlagRetryDelay);
}

// ---- the pad -----------------------------------------------------------------------------

void ShellLock::lockAddDigit(const QString &digit)
{
    if (unlocking)
        return;
    // Every pad press also retries a flag write that is still pending.
    retryPendingLockFlag();
    // Takes a single ASCII digit, up to six in total; anything else, or a seventh digit, is
    // ignored.
    if (digit.size() != 1 || digit.at(0) < u'0' || digit.at(0) > u'9' || unlockCode.size() >= 6)
        return;
    unlockCode += digit;
    unlockError.clear();
    m_state.emitChanged();
}

void ShellLock::lockClearCode()
{
    if (unlocking)
        return;
    retryPendingLockFlag();
    // Emits nothing when there is nothing to clear.
    if (unlockCode.isEmpty() && unlockError.isEmpty())
        return;
    unlockCode.clear();
    unlockError.clear();
    m_state.emitChanged();
}

// ---- unlocking -----------------------------------------------------------------------------

QCoro::Task<> ShellLock::unlockSession()
{
    if (unlocking || !m_state.alive())
        co_return;
    retryPendingLockFlag();
    const QString code = unlockCode.trimmed();
    if (!isSixDigits(code)) {
        unlockError = kCodeLength;
        m_state.emitChanged();
        co_return;
    }
    QPointer self(this);
    unlocking = true;
    unlockError.clear();
    m_state.emitChanged();

    // The code itself goes nowhere but the request: never logged, never shown.
    std::optional<QVTMobileSession> switched;
    std::optional<QString> refusal;
    // With no client the check counts as failed and the pad shows kCheckFailed.
    bool checkFailed = !m_state.client();
    if (m_state.client()) {
        try {
            // An empty result means the signed-in user's code. A session means the code belongs to
            // another user or establishment.
            switched = co_await m_state.client()->verifyUnlockCode(code);
        } catch (const QVTApiException &e) {
            refusal = e.message;
        } catch (...) {
            checkFailed = true;
        }
    }
    if (!self || !m_state.alive())
        co_return;
    // An API refusal shows its message, or kWrongCode when the message is blank. Any other error
    // shows kCheckFailed, and the code stays in the pad.
    if (refusal || checkFailed) {
        unlocking = false;
        if (refusal)
            unlockError = refusal->trimmed().isEmpty() ? kWrongCode : *refusal;
        else
            unlockError = kCheckFailed;
        m_state.emitChanged();
        co_return;
    }

    if (!switched) {
        // The signed-in user: the lock goes once the flag says so.
        bool cleared = true;
        try {
            co_await QVTAppLockStorage::setLocked(false);
        } catch (...) {
            cleared = false;
        }
        if (!self || !m_state.alive())
            co_return;
        if (!cleared) {
            // Still locked on disk: stay locked on screen too, and say so.
            unlocking = false;
            unlockError = kUnlockNotStored;
            m_state.emitChanged();
            co_return;
        }
        // The pending flag is dropped only once the cleared flag is on disk.
        dropPendingLockFlag();
        locked = false;
        unlocking = false;
        unlockCode.clear();
        unlockError.clear();
        m_state.emitChanged();
        // The idle countdown, call-board polling and background work restart in the same order as
        // after an unlocked start.
        onUserInteraction(true);
        m_state.updateCallBoardPolling();
        m_state.updatePartsBackgroundWork();
        co_return;
    }

    // Another user (or establishment): the client already speaks for the new
    // session, so the shell is handed over to it whatever the store says.
    dropPendingLockFlag();
    // An empty base URL is used when there is no client.
    const QString baseUrl = m_state.client() ? m_state.client()->baseUrl() : QString();
    bool saved = true;
    try {
        co_await QVTMobileSessionStorage::save(baseUrl, *switched);
    } catch (...) {
        saved = false;
    }
    if (saved) {
        try {
            co_await QVTAppLockStorage::setLocked(false);
        } catch (...) {
            // The new shell then starts locked: the new user's code lifts it.
        }
    }
    // When the new session could not be stored, the flag stays set: the
    // previous sign-in, still on disk, must not come back unlocked.
    if (!self || !m_state.alive())
        co_return;
    if (!saved)
        m_state.showNotice(u"La nouvelle session n’a pas pu être enregistrée sur cet appareil."_s, ShellNoticeTone::Warning);
    // Without a replaceShell hook the screen stays locked and shows kCheckFailed, even though the
    // session was switched.
    if (!m_state.replaceShell) {
        unlocking = false;
        unlockError = kCheckFailed;
        m_state.emitChanged();
        co_return;
    }
    HomeShellConfig next;
    next.onToggleTheme = m_state.config().onToggleTheme;
    next.session = *switched;
    next.appConfig = m_state.config().appConfig;
    next.showStartupOverlay = false;
    // The current client is handed on to the new shell, since it already speaks for the switched
    // session.
    next.client = m_state.handOnClient();
    m_state.replaceShell(std::move(next), false);
}
