#pragma once

// A one-shot latch that a coroutine awaits. It lives in the awaiting
// coroutine's own frame, so the wait ends whatever else dies meanwhile: a
// wait on the signal of an object that is destroyed first never resumes, a
// wait on a latch that the object's end releases always does.

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

class QVTLatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isReleased() const { return m_released; }
    // Idempotent: released() is emitted once.
    void release();
    // Releases the latch when source emits signal or is destroyed. The
    // connections end with the latch.
    template<typename Func>
    void releaseOn(const typename QtPrivate::FunctionPointer<Func>::Object *source, Func signal)
    {
        connect(source, signal, this, &QVTLatch::release);
        connect(source, &QObject::destroyed, this, &QVTLatch::release);
    }

Q_SIGNALS:
    void released();

private:
    bool m_released = false;
};

// Resumes once the latch is released (at once when it already is).
QCoro::Task<> qvtWaitFor(QVTLatch &latch);

// A pause of a loop that nobody awaits: it lasts `delay`, or ends at once
// when `owner` is destroyed (a plain sleep would run on past its owner, and a
// loop paused at exit would never end). True when the owner still lives.
QCoro::Task<bool> qvtPauseWhileAlive(QObject *owner, std::chrono::milliseconds delay);
