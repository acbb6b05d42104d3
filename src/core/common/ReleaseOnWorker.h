#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <tuple>
#include <utility>

// Freeing a large vault's decoded items takes longer than a frame (every block is wiped as it goes back): a worker
// lets them go, and the user-interface thread goes on at once.
template <typename... T> void releaseOnWorker(T&&... values) {
    (void)QtConcurrent::run([held = std::make_tuple(std::move(values)...)]() mutable { auto gone = std::move(held); });
}
