/*
 * Implements the latch and the two waits on it. release marks the latch and emits released once.
 * qvtWaitFor returns at once when the latch is already released. qvtPauseWhileAlive lets a
 * single-shot timer and the owner's destruction race to release one latch.
 */
#include "wait_latch.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

void QVTLatch::release()
{
    if (m_released)
        return;
    m_released = true;
    Q_EMIT released();
}

QCoro::Task<> qvtWaitFor(QVTLatch &latch)
{
    // Checked first, because a latch already released never emits again, and awaiting the signal
    // would hang.
    if (latch.isReleased())
        co_return;
    co_await qCoro(&latch, &QVTLatch::released);
}

QCoro::Task<bool> qvtPauseWhileAlive(QObject *owner, std::chrono::milliseconds delay)
{
    QPointer<QObject> alive(owner);
    if (!alive)
        co_return false;
    // Both live in this frame: whichever ends the pause, nothing is left behind.
    QVTLatch latch;
    QTimer timer;
    timer.setSingleShot(true);
    bool ownerGone = false;
    latch.releaseOn(&timer, &QTimer::timeout);
    QObject::connect(owner, &QObject::destroyed, &latch, [&ownerGone, &latch] {
        ownerGone = true;
        latch.release();
    });
    timer.start(delay);
    co_await qvtWaitFor(latch);
    co_return !ownerGone && alive;
}
