#pragma once

// Helpers of the kit tests: running a coroutine while the test clicks.

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

template<typename T>
struct Pending {
    bool done = false;
    T value{};
};

// Starts the task now and records its value when it ends.
template<typename T>
std::shared_ptr<Pending<T>> startTask(QCoro::Task<T> task)
{
    auto state = std::make_shared<Pending<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> s) -> QCoro::Task<> {
        s->value = co_await std::move(t);
        s->done = true;
    }(std::move(task), state);
    return state;
}
