#include "LatestRun.h"

QThreadPool& listWorker() {
    // Destroyed at exit only after the build under way ended: it may still be reading items then.
    static QThreadPool pool;
    static const bool oneThread = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(oneThread)
    return pool;
}
