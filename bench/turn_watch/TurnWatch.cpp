// Loaded into the application with LD_PRELOAD by bench/turns.py (a benchmark, never linked into a program): it measures
// every turn of the main thread's event loop, from the moment its poll returned to the moment it polled again, in
// wall time and in the thread's own processor time, so any build of the application can be measured the same way,
// including one built before this file existed. Qt's main thread iterates a GLib context of its own, whose poll
// function this replaces the first time the main thread iterates it, so no other poll (a display connection's) is
// counted; without GLib (QT_NO_GLIB) Qt's dispatcher waits in ppoll(), which this wraps on the main thread only.
// The turns and the moments the application flushed its standard output (where the unlock probe prints its
// figures, which tells the harness where each step of the probe ended) are written, at exit, to the file named by
// ORVI_TURNS_FILE: one line per turn, "turn START_NS WALL_NS START_CPU_NS CPU_NS", and per flush "flush AT_NS
// AT_CPU_NS" (wall times on CLOCK_MONOTONIC, processor times the main thread's own), so a turn can be cut where a step
// ended.
#include <glib.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

struct Turn {
    int64_t startNs;
    int64_t wallNs;
    int64_t startCpuNs;
    int64_t cpuNs;
};

struct Flush {
    int64_t atNs;
    int64_t atCpuNs;
};

int64_t nowNs(clockid_t clock) {
    timespec at{};
    clock_gettime(clock, &at);
    return int64_t(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

bool onMainThread() {
    return syscall(SYS_gettid) == getpid();
}

// Reserved up front: growing them inside a turn would add the copy to the turn it measures.
std::vector<Turn>* turns = nullptr;
std::vector<Flush>* flushes = nullptr;
int64_t awakeNs = -1;
int64_t awakeCpuNs = 0;

// The turn that ends as the loop polls again, then the poll itself.
template <typename Poll> auto betweenTurns(Poll poll) {
    const int64_t asleepNs = nowNs(CLOCK_MONOTONIC);
    const int64_t asleepCpuNs = nowNs(CLOCK_THREAD_CPUTIME_ID);
    if (awakeNs >= 0 && turns->size() < turns->capacity()) {
        turns->push_back({awakeNs, asleepNs - awakeNs, awakeCpuNs, asleepCpuNs - awakeCpuNs});
    }
    const auto ready = poll();
    awakeNs = nowNs(CLOCK_MONOTONIC);
    awakeCpuNs = nowNs(CLOCK_THREAD_CPUTIME_ID);
    return ready;
}

gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
    return betweenTurns([&] { return g_poll(fds, count, timeout); });
}

__attribute__((constructor)) void startWatching() {
    if (!getenv("ORVI_TURNS_FILE")) {
        return;
    }
    turns = new std::vector<Turn>();
    turns->reserve(4'000'000);
    flushes = new std::vector<Flush>();
    flushes->reserve(1000);
}

__attribute__((destructor)) void writeTurns() {
    // A process the variable reached that runs no Qt loop (a wrapper such as timeout or perf) leaves the file alone.
    const char* path = getenv("ORVI_TURNS_FILE");
    if (!path || !turns || turns->empty()) {
        return;
    }
    FILE* out = fopen(path, "w");
    if (!out) {
        return;
    }
    for (const Turn& turn : *turns) {
        fprintf(out, "turn %lld %lld %lld %lld\n", (long long)turn.startNs, (long long)turn.wallNs,
                (long long)turn.startCpuNs, (long long)turn.cpuNs);
    }
    for (const Flush& flush : *flushes) {
        fprintf(out, "flush %lld %lld\n", (long long)flush.atNs, (long long)flush.atCpuNs);
    }
    fclose(out);
}

} // namespace

extern "C" gboolean g_main_context_iteration(GMainContext* context, gboolean mayBlock) {
    using Iteration = gboolean (*)(GMainContext*, gboolean);
    static const auto realIteration = reinterpret_cast<Iteration>(dlsym(RTLD_NEXT, "g_main_context_iteration"));
    if (turns && context && onMainThread() && g_main_context_get_poll_func(context) != watchedPoll) {
        g_main_context_set_poll_func(context, watchedPoll);
    }
    return realIteration(context, mayBlock);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    using Poll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const auto realPoll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "ppoll"));
    if (!turns || !onMainThread()) {
        return realPoll(fds, count, timeout, mask);
    }
    return betweenTurns([&] { return realPoll(fds, count, timeout, mask); });
}

// The unlock probe flushes its standard output once a step's figures are printed.
extern "C" int fflush(FILE* stream) {
    using Flush = int (*)(FILE*);
    static const auto realFlush = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fflush"));
    const int result = realFlush(stream);
    if (flushes && stream == stdout && onMainThread() && flushes->size() < flushes->capacity()) {
        flushes->push_back({nowNs(CLOCK_MONOTONIC), nowNs(CLOCK_THREAD_CPUTIME_ID)});
    }
    return result;
}
