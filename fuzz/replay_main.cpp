// Feeds every file of a corpus folder to one fuzz target, in name order, with any compiler and no fuzzing engine, so
// each run of the test suite replays every seed and every crash input once found. Exits non-zero when the folder is
// missing or empty; a fault in a target shows as the crash it is.
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

// A sanitizer reserves terabytes of address space for its own books; only a build without one can be bounded.
#if defined(__SANITIZE_ADDRESS__)
#define ORVI_REPLAY_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVI_REPLAY_SANITIZED
#endif
#endif

#define ORVI_FUZZ_TARGET(name) extern "C" int orviFuzz_##name(const uint8_t* data, size_t size);
#include "targets.inc"
#undef ORVI_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

constexpr Target kTargets[] = {
#define ORVI_FUZZ_TARGET(name) {#name, orviFuzz_##name},
#include "targets.inc"
#undef ORVI_FUZZ_TARGET
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets) {
        if (std::strcmp(t.name, argv[1]) == 0) {
            target = &t;
        }
    }
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
#ifndef ORVI_REPLAY_SANITIZED
    // The fuzzer refuses any allocation above 512 MiB; without it, an input that makes a reader set aside a
    // gigabyte for a few bytes would pass here unnoticed. With the address space bounded the allocation fails and the
    // replay with it.
    const rlimit bound{rlim_t(1) << 30, rlim_t(1) << 30};
    if (setrlimit(RLIMIT_AS, &bound) != 0) {
        std::perror("setrlimit");
        return 1;
    }
#endif
    const QDir corpus(QString::fromLocal8Bit(argv[2]));
    const QStringList files = corpus.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "the corpus %s is missing or empty\n", argv[2]);
        return 2;
    }
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        // Printed first, so the input behind a crash is named.
        std::fprintf(stderr, "%s: %s (%lld bytes)\n", target->name, qPrintable(name),
                     static_cast<long long>(bytes.size()));
        std::fflush(stderr);
        target->run(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    }
    std::fprintf(stderr, "%s: %lld inputs replayed\n", target->name, static_cast<long long>(files.size()));
    return 0;
}
