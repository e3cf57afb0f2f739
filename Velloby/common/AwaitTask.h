#pragma once
// Runs a coroutine to its end from code that is not itself a coroutine, on a local event loop,
// and gives its result. For the places that have nothing else to do meanwhile: the command
// line's single request, and tests. Never from a step of the running application.

#include <QCoroTask>
#include <QEventLoop>
#include <optional>
#include <type_traits>

namespace AwaitTaskDetail {
template <typename T>
QCoro::Task<> runTo(QCoro::Task<T> task, std::optional<T>* result, bool* done, QEventLoop* loop)
{
    result->emplace(co_await task);
    *done = true;
    loop->quit();
}
inline QCoro::Task<> runTo(QCoro::Task<> task, bool* done, QEventLoop* loop)
{
    co_await task;
    *done = true;
    loop->quit();
}
} // namespace AwaitTaskDetail

// The result may be of a type without a default value (AIResult); a task that finishes at once
// never starts the loop.
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        AwaitTaskDetail::runTo(std::move(task), &done, &loop);
        if (!done)
            loop.exec();
    } else {
        std::optional<T> result;
        AwaitTaskDetail::runTo(std::move(task), &result, &done, &loop);
        if (!done)
            loop.exec();
        return std::move(*result);
    }
}
