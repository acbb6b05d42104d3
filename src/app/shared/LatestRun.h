#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>

// Where item lists are built off the user-interface thread: one thread, so builds finish in the order they were
// asked for and never compete with each other (or with the interface) for the machine's few cores.
QThreadPool& listWorker();

// How big an item list may be and still be built on the spot. Below it a build takes well under a millisecond and the
// view changes in the same frame as the action that caused it; above it the user-interface thread would stall.
struct ListBuild {
    ListBuild() = delete;
    // Inputs of up to this many items; tests lower it to send small vaults through the worker.
    static inline size_t inlineUpTo = 2000;
};

// Builds one result at a time for its owner (a list's rows, search results): a small input on the spot, a large one
// on the list worker, the result handed to `deliver` on the owner's thread. Only the latest request is ever
// delivered: an earlier one still waiting is skipped, one already running is dropped when it ends, so rapid requests
// (a query typed letter by letter) never show a stale result after a newer one.
// The work runs on another thread: it must own everything it reads (items are immutable and shared, so a copy of the
// box's values is safe to read there; the box itself is not).
template <typename Result> class LatestRun {
public:
    explicit LatestRun(QObject* owner) : m_owner(owner) {}

    void start(size_t size, std::function<Result()> work, std::function<void(Result)> deliver) {
        const quint64 run = ++m_state->latest;
        if (size <= ListBuild::inlineUpTo) {
            m_state->pending = false;
            deliver(work());
            return;
        }
        m_state->pending = true;
        m_state->starting = true;
        // Results travel behind a pointer: a row set of 100,000 items is then never copied on the interface thread.
        QtConcurrent::run(&listWorker(),
                          [state = m_state, run, work = std::move(work)]() -> std::shared_ptr<Result> {
                              if (state->latest != run) {
                                  return nullptr;
                              }
                              return std::make_shared<Result>(work());
                          })
            .then(m_owner, [state = m_state, run, deliver = std::move(deliver),
                            owner = m_owner](std::shared_ptr<Result> result) {
                auto hand = [state, run, deliver, result] {
                    if (!result || state->latest != run) {
                        return;
                    }
                    state->pending = false;
                    deliver(std::move(*result));
                };
                if (state->starting) {
                    // Done before start() returned (the continuation then runs at once): delivered from the event
                    // loop all the same, so a caller never sees its result arrive in the middle of asking for it.
                    QMetaObject::invokeMethod(owner, hand, Qt::QueuedConnection);
                } else {
                    hand();
                }
            });
        m_state->starting = false;
    }

    // Whether a build is under way whose result has not been delivered yet.
    bool pending() const { return m_state->pending; }
    // Forgets what is under way: nothing is delivered until the next start.
    void cancel() {
        ++m_state->latest;
        m_state->pending = false;
    }

private:
    // Shared with the runs, which may outlive their owner on the worker.
    struct State {
        std::atomic<quint64> latest{0};
        // Only ever touched on the owner's thread.
        bool pending = false;
        bool starting = false;
    };
    QObject* m_owner;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
