#pragma once

// The idle lock's part of the home shell's state: the stored flag, the idle
// timer and the pointer rule, the lock itself and the unlock by a six-digit
// code (the signed-in user's, or another user's, which hands the shell over
// to that user's session). The shell reaches it as state.lock().

#include "frame/shell_part.h"

#include <QDateTime>
#include <QString>

#include <chrono>

class HomeShellState;
class QTimer;

class ShellLock : public ShellPart
{
    Q_OBJECT
public:
    explicit ShellLock(HomeShellState &state, QObject *parent = nullptr);

    bool locked = false;
    bool lockStateLoaded = false;
    bool unlocking = false;
    QString unlockError;
    QString unlockCode;
    int idleLockSeconds = 600;
    QDateTime lastInteractionAt;
    QDateTime lastPointerInteractionAt = QDateTime::fromMSecsSinceEpoch(0);
    QTimer *idleLockTimer = nullptr;
    bool locking = false;

    QCoro::Task<> restoreAppLockState();
    QCoro::Task<> lockSession(bool closeDrawer = true);
    void onUserInteraction(bool force = false, bool pointer = false);
    void applyIdleLockSeconds(int seconds);
    void restartIdleLockTimer();
    void cancelIdleLockTimer();
    QCoro::Task<> handleIdleLockTimeout();
    void lockAddDigit(const QString &digit);
    void lockClearCode();
    QCoro::Task<> unlockSession();
    // The unit of the idle delay: a second (tests shorten it).
    std::chrono::milliseconds idleLockSecond{1000};
    // Pointer events closer than this to the last counted one are dropped.
    std::chrono::milliseconds pointerInteractionGap{250};
    // The longest wait for the stored lock flag at start-up (past it, or
    // when the read fails, the shell starts locked).
    std::chrono::milliseconds lockRestoreLimit{4000};
    // A "locked" flag that could not be stored is written again after this
    // delay, up to lockFlagRetries times, then at the next tap on the lock
    // screen or the next lock; the screen stays locked meanwhile.
    std::chrono::milliseconds lockFlagRetryDelay{1000};
    int lockFlagRetries = 3;
    bool lockFlagPending = false;
    int lockFlagRetriesLeft = 0;
    QTimer *lockFlagRetryTimer = nullptr;
    // How many times the idle timer was armed (tests follow restarts).
    int idleLockTimerArmings = 0;
    // Stores the "locked" flag; false (and the flag pending) when it failed.
    QCoro::Task<bool> storeLockedFlag();
    // Writes a pending "locked" flag again now (while locked).
    void retryPendingLockFlag();
    // The flag no longer needs writing (written, or the lock lifted).
    void dropPendingLockFlag();

    void shellDisposed() override;

private:
    // storeLockedFlag, then the next try armed when it failed.
    QCoro::Task<> storeLockedFlagAgain();

    HomeShellState &m_state;
};
