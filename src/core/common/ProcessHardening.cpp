/*
 * Turns off core files and the dumpable flag for the calling process, collecting the error text of
 * each failed step into one result.
 */
#include "ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace ProcessHardening {

Result<void> apply() {
    QStringList failed;
    // Zero for the hard limit as well as the soft one: an unprivileged process cannot raise it
    // again.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0) {
        failed << QStringLiteral("core file limit: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        failed << QStringLiteral("not dumpable: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!failed.isEmpty()) {
        return Result<void>::fail(QStringLiteral("Process hardening failed (") + failed.join(QStringLiteral("; ")) +
                                  QLatin1Char(')'));
    }
    return Result<void>::success();
}

} // namespace ProcessHardening
