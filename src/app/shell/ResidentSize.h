#pragma once

#include <QByteArray>
#include <QFile>

// For the benchmarks: this process's resident size in KB, as /proc/self/status gives it (VmRSS, or another of its
// lines: RssAnon, RssFile, RssShmem), or -1 where there is none. Header-only, so the benchmark's bare reference
// window reads it the same way without linking anything of the application.
namespace ResidentSize {

inline long long kilobytes(const char* line = "VmRSS:") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& entry : status.readAll().split('\n')) {
        if (entry.startsWith(line)) {
            return entry.mid(int(qstrlen(line))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace ResidentSize
