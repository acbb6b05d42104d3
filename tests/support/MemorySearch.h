#pragma once
// A search of this process's own memory for secrets a test planted. The needles are kept masked, and the search
// buffer is mapped apart and skipped, so the one unmasked copy a search can find is one the code under test left.

#include "keys/SecureBytes.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace MemorySearch {

constexpr uint8_t kMask = 0xA5;

struct Needle {
    QString what;
    std::vector<uint8_t> masked;
};

inline Needle needle(const QString& what, const char* data, size_t size) {
    Needle made{what, std::vector<uint8_t>(size)};
    for (size_t i = 0; i < size; ++i) {
        made.masked[i] = static_cast<uint8_t>(data[i]) ^ kMask;
    }
    return made;
}

// A text as UTF-8 (how files, JSON and the codec hold it) and as UTF-16 (how QString holds it).
inline void addText(std::vector<Needle>& needles, const QString& what, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    needles.push_back(needle(what + QStringLiteral(" (UTF-8)"), utf8.constData(), size_t(utf8.size())));
    needles.push_back(needle(what + QStringLiteral(" (UTF-16)"), reinterpret_cast<const char*>(text.utf16()),
                             size_t(text.size()) * sizeof(char16_t)));
}

inline QString randomHex(size_t bytes) {
    auto random = SecureBytes::random(bytes);
    return random ? SecureBytes::toHex(random.value()) : QString();
}

struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    QString name;
};

inline std::vector<Mapping> readableMappings() {
    std::vector<Mapping> found;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return found;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2 || !parts[1].startsWith('r')) {
            continue;
        }
        const QList<QByteArray> range = parts[0].split('-');
        Mapping mapping{range.value(0).toULongLong(nullptr, 16), range.value(1).toULongLong(nullptr, 16),
                        parts.size() > 5 ? QString::fromUtf8(parts[5]) : QStringLiteral("[anonymous]")};
        // The kernel's own pages: not the process's data, and some cannot be read this way.
        if (mapping.name == QStringLiteral("[vvar]") || mapping.name == QStringLiteral("[vsyscall]")) {
            continue;
        }
        found.push_back(mapping);
    }
    return found;
}

// Where each needle occurs in the process's readable memory, as "what at mapping+offset". The search buffer is
// mapped apart and skipped, so reading memory into it never finds the search's own copy.
inline QStringList search(const std::vector<Needle>& needles) {
    constexpr size_t kChunk = 1 << 20;
    size_t longest = 0;
    for (const Needle& n : needles) {
        longest = std::max(longest, n.masked.size());
    }
    const size_t capacity = kChunk + longest;
    auto* buffer =
        static_cast<uint8_t*>(::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (buffer == MAP_FAILED) {
        return {QStringLiteral("could not map the search buffer")};
    }
    const auto ownStart = reinterpret_cast<quintptr>(buffer);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    QStringList hits;
    if (mem < 0) {
        hits << QStringLiteral("could not open /proc/self/mem");
    }
    // Taken before the search, as the search's own allocations may add mappings.
    const std::vector<Mapping> mappings = mem < 0 ? std::vector<Mapping>{} : readableMappings();
    for (const Mapping& mapping : mappings) {
        if (mapping.start <= ownStart && ownStart < mapping.end) {
            continue;
        }
        for (quintptr at = mapping.start; at < mapping.end; at += kChunk) {
            const size_t want = std::min<size_t>(capacity, mapping.end - at);
            const ssize_t got = ::pread(mem, buffer, want, off_t(at));
            if (got <= 0) {
                continue;
            }
            for (ssize_t i = 0; i < got; ++i) {
                buffer[i] ^= kMask;
            }
            for (const Needle& n : needles) {
                const uint8_t* from = buffer;
                const uint8_t* end = buffer + got;
                while (const void* hit = ::memmem(from, size_t(end - from), n.masked.data(), n.masked.size())) {
                    const auto offset = static_cast<const uint8_t*>(hit) - buffer;
                    // A match starting in the overlap is the next chunk's to report.
                    if (size_t(offset) < kChunk || at + kChunk >= mapping.end) {
                        hits << QStringLiteral("%1 at %2+0x%3")
                                    .arg(n.what, mapping.name)
                                    .arg(qulonglong(at - mapping.start + offset), 0, 16);
                    }
                    from = static_cast<const uint8_t*>(hit) + 1;
                }
            }
        }
    }
    if (mem >= 0) {
        ::close(mem);
    }
    ::explicit_bzero(buffer, capacity);
    ::munmap(buffer, capacity);
    return hits;
}

} // namespace MemorySearch
