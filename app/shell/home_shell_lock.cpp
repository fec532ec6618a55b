// The idle lock: the stored flag, the idle timer and the pointer rule, the
// lock itself and the unlock by a six-digit code (the signed-in user's, or
// another user's, which hands the shell over to that user's session).

#include "home_shell_state.h"

#include "client/mobile_api_client.h"
#include "client/session_storage.h"
#include "client/task_limit.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCodeLength = u"Le code doit contenir 6 chiffres."_s;
const QString kWrongCode = u"Code incorrect."_s;
const QString kCheckFailed = u"Vérification du code impossible. Réessayez."_s;
const QString kUnlockNotStored = u"Le déverrouillage n’a pas pu être enregistré. Réessayez."_s;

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

// ---- start-up ----------------------------------------------------------------------

QCoro::Task<> HomeShellState::restoreAppLockState()
{
    QPointer self(this);
    const std::optional<bool> read = co_await qvtTaskWithin(readLockFlag(), lockRestoreLimit);
    if (!self || !alive())
        co_return;
    // A lock that fell meanwhile (a resume) is kept: only the code lifts it.
    locked = read.value_or(false) || locked;
    lockStateLoaded = true;
    emitChanged();
    if (locked) {
        cancelIdleLockTimer();
        stopPartsBackgroundWork();
    } else {
        onUserInteraction(true);
        updatePartsBackgroundWork();
    }
}

// ---- interaction and the idle timer ----------------------------------------------------

void HomeShellState::onUserInteraction(bool force, bool pointer)
{
    if (locked || locking)
        return;
    const QDateTime now = clock();
    if (pointer && !force) {
        if (lastPointerInteractionAt.msecsTo(now) < pointerInteractionGap.count())
            return;
        lastPointerInteractionAt = now;
    }
    lastInteractionAt = now;
    restartIdleLockTimer();
}

void HomeShellState::applyIdleLockSeconds(int seconds)
{
    const int normalised = effectiveIdleLockSeconds(seconds);
    const bool changed = normalised != idleLockSeconds;
    idleLockSeconds = normalised;
    if (!locked && (changed || !idleLockTimer || !idleLockTimer->isActive()))
        restartIdleLockTimer();
}

void HomeShellState::restartIdleLockTimer()
{
    cancelIdleLockTimer();
    if (locked || !alive())
        return;
    if (!idleLockTimer) {
        idleLockTimer = new QTimer(this);
        idleLockTimer->setSingleShot(true);
        connect(idleLockTimer, &QTimer::timeout, this,
                [this] { launch(handleIdleLockTimeout(), "Verrouillage automatique"); });
    }
    idleLockTimer->start(effectiveIdleLockSeconds(idleLockSeconds) * idleLockSecond);
    ++idleLockTimerArmings;
}

void HomeShellState::cancelIdleLockTimer()
{
    if (idleLockTimer)
        idleLockTimer->stop();
}

QCoro::Task<> HomeShellState::handleIdleLockTimeout()
{
    if (!alive() || locked || locking)
        co_return;
    const qint64 idle = lastInteractionAt.secsTo(clock());
    if (idle < effectiveIdleLockSeconds(idleLockSeconds)) {
        restartIdleLockTimer();
        co_return;
    }
    co_await lockSession(true);
}

// ---- locking ---------------------------------------------------------------------------

QCoro::Task<> HomeShellState::lockSession(bool closeDrawer)
{
    if (locking)
        co_return;
    QPointer self(this);
    locking = true;
    if (closeDrawer && mobileMenuOpen)
        closeMobileMenu();
    if (alive()) {
        cancelIdleLockTimer();
        stopPartsBackgroundWork();
        locked = true;
        unlocking = false;
        unlockError.clear();
        unlockCode.clear();
        emitChanged();
        const bool stored = co_await storeLockedFlag();
        if (!self)
            co_return;
        if (!stored && alive()) {
            // No message: the screen is locked all the same, and the flag is
            // written again shortly so that a restart cannot skip the lock.
            lockFlagRetriesLeft = lockFlagRetries;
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
    locking = false;
}

QCoro::Task<bool> HomeShellState::storeLockedFlag()
{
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
    if (stored)
        dropPendingLockFlag();
    co_return stored;
}

void HomeShellState::dropPendingLockFlag()
{
    lockFlagPending = false;
    lockFlagRetriesLeft = 0;
    if (lockFlagRetryTimer)
        lockFlagRetryTimer->stop();
}

void HomeShellState::retryPendingLockFlag()
{
    if (!alive() || !locked || !lockFlagPending || locking)
        return;
    QPointer self(this);
    QCoro::connect(storeLockedFlag(), this, [self](bool stored) {
        if (self && !stored && self->alive() && self->lockFlagRetriesLeft > 0 && self->lockFlagRetryTimer)
            self->lockFlagRetryTimer->start(self->lockFlagRetryDelay);
    });
}

// ---- the pad -----------------------------------------------------------------------------

void HomeShellState::lockAddDigit(const QString &digit)
{
    if (unlocking)
        return;
    retryPendingLockFlag();
    if (digit.size() != 1 || digit.at(0) < u'0' || digit.at(0) > u'9' || unlockCode.size() >= 6)
        return;
    unlockCode += digit;
    unlockError.clear();
    emitChanged();
}

void HomeShellState::lockClearCode()
{
    if (unlocking)
        return;
    retryPendingLockFlag();
    if (unlockCode.isEmpty() && unlockError.isEmpty())
        return;
    unlockCode.clear();
    unlockError.clear();
    emitChanged();
}

// ---- unlocking -----------------------------------------------------------------------------

QCoro::Task<> HomeShellState::unlockSession()
{
    if (unlocking || !alive())
        co_return;
    retryPendingLockFlag();
    const QString code = unlockCode.trimmed();
    if (!isSixDigits(code)) {
        unlockError = kCodeLength;
        emitChanged();
        co_return;
    }
    QPointer self(this);
    unlocking = true;
    unlockError.clear();
    emitChanged();

    // The code itself goes nowhere but the request: never logged, never shown.
    std::optional<QVTMobileSession> switched;
    std::optional<QString> refusal;
    bool checkFailed = !m_client;
    if (m_client) {
        try {
            switched = co_await m_client->verifyUnlockCode(code);
        } catch (const QVTApiException &e) {
            refusal = e.message;
        } catch (...) {
            checkFailed = true;
        }
    }
    if (!self || !alive())
        co_return;
    if (refusal || checkFailed) {
        unlocking = false;
        if (refusal)
            unlockError = refusal->trimmed().isEmpty() ? kWrongCode : *refusal;
        else
            unlockError = kCheckFailed;
        emitChanged();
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
        if (!self || !alive())
            co_return;
        if (!cleared) {
            // Still locked on disk: stay locked on screen too, and say so.
            unlocking = false;
            unlockError = kUnlockNotStored;
            emitChanged();
            co_return;
        }
        dropPendingLockFlag();
        locked = false;
        unlocking = false;
        unlockCode.clear();
        unlockError.clear();
        emitChanged();
        onUserInteraction(true);
        updatePartsBackgroundWork();
        co_return;
    }

    // Another user (or establishment): the client already speaks for the new
    // session, so the shell is handed over to it whatever the store says.
    dropPendingLockFlag();
    const QString baseUrl = m_client ? m_client->baseUrl() : QString();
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
    if (!self || !alive())
        co_return;
    if (!saved)
        showNotice(u"La nouvelle session n’a pas pu être enregistrée sur cet appareil."_s, ShellNoticeTone::Warning);
    if (!replaceShell) {
        unlocking = false;
        unlockError = kCheckFailed;
        emitChanged();
        co_return;
    }
    HomeShellConfig next;
    next.onToggleTheme = m_config.onToggleTheme;
    next.session = *switched;
    next.appConfig = m_config.appConfig;
    next.showStartupOverlay = false;
    next.client = handOnClient();
    replaceShell(std::move(next), false);
}
