#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Freeing a large vault's decoded items takes longer than a frame (every block is wiped as it goes back): a worker
// lets them go, and the user-interface thread goes on at once.
template <typename... T> void releaseOnWorker(T&&... values) {
    (void)QtConcurrent::run([held = std::make_tuple(std::move(values)...)]() mutable { auto gone = std::move(held); });
}

// A worker's result handed over in a shared box that the taker empties. QCoro keeps the awaited future, and with it the
// future's own copy of the result, until a later turn of the event loop: a copy that still held a large vault's items
// could be the last hold on them, and free them on the user-interface thread.
template <typename T> using Handed = std::shared_ptr<std::optional<T>>;

template <typename F> auto runHanded(F&& work) {
    using T = std::invoke_result_t<F&>;
    return QtConcurrent::run(
        [work = std::forward<F>(work)]() mutable { return std::make_shared<std::optional<T>>(work()); });
}

template <typename T> T takeHanded(const Handed<T>& handed) {
    T value = std::move(**handed);
    handed->reset();
    return value;
}
