#pragma once

// Waiting for a task under a time limit: the result, or none past the limit
// or on failure. The task itself keeps running to its end; a late result is
// dropped.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// Tells the waiter that the task has finished.
class QVTTaskFinishSignal : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void finished();
};

namespace qvt_detail {

template<typename T>
struct TaskRace
{
    QVTTaskFinishSignal signal;
    std::optional<T> value;
    bool finished = false;
};

template<typename T>
QCoro::Task<> runRace(QCoro::Task<T> task, std::shared_ptr<TaskRace<T>> race)
{
    try {
        race->value = co_await std::move(task);
    } catch (...) {
        race->value.reset();
    }
    race->finished = true;
    Q_EMIT race->signal.finished();
}

} // namespace qvt_detail

// The task's result when it ends within the limit without failing; none
// otherwise.
template<typename T>
QCoro::Task<std::optional<T>> qvtTaskWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<qvt_detail::TaskRace<T>>();
    QElapsedTimer started;
    started.start();
    // Runs by itself; the shared record outlives whichever side ends last.
    qvt_detail::runRace(std::move(task), race);
    // (Coarse timers may end a wait a little early: wait again for the rest.)
    while (!race->finished && std::chrono::milliseconds(started.elapsed()) < limit)
        co_await qCoro(&race->signal, &QVTTaskFinishSignal::finished,
                       limit - std::chrono::milliseconds(started.elapsed()));
    if (!race->finished)
        co_return std::nullopt;
    co_return race->value;
}
