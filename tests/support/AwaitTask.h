#pragma once
// Runs a coroutine to its end from a test's plain function, the event loop turning meanwhile.

#include <QCoroTask>

#include <optional>

// QCoro::waitFor needs a default-constructible value, which Result is not.
template <typename T> QCoro::Task<std::optional<T>> optionalOf(QCoro::Task<T> task) {
    co_return co_await std::move(task);
}

template <typename T> T await(QCoro::Task<T>&& task) {
    return *QCoro::waitFor(optionalOf(std::move(task)));
}

inline void await(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}
