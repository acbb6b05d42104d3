#include "breach/PwnedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A line's text (without its line break) as digest and count; none when it is not of the form.
std::optional<std::pair<Sha1Digest, quint64>> parseLine(const char* text, size_t length) {
    if (length > 0 && text[length - 1] == '\r') {
        --length;
    }
    if (length < 42 || text[40] != ':' || length > 61) {
        return std::nullopt;
    }
    auto digest = Sha1Digest::fromHex(text, 40);
    if (!digest) {
        return std::nullopt;
    }
    quint64 count = 0;
    for (size_t i = 41; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        const quint64 digit = quint64(text[i] - '0');
        if (count > (std::numeric_limits<quint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        count = count * 10 + digit;
    }
    return std::make_pair(*digest, count);
}

} // namespace

Result<PwnedFile> PwnedFile::open(const QString& path) {
    FileSystem::Fd fd = FileSystem::open(path, O_RDONLY);
    if (!fd.valid()) {
        return FileSystem::failure(QStringLiteral("cannot open"), path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return FileSystem::failure(QStringLiteral("cannot read"), path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Result<PwnedFile>::fail(QStringLiteral("%1 is not a regular file.").arg(path));
    }
    if (info.st_size == 0) {
        return Result<PwnedFile>::fail(QStringLiteral("%1 is empty: it is not a Pwned Passwords file.").arg(path));
    }
    PwnedFile file(std::move(fd), path, qint64(info.st_size));
    // The first line, lines spread evenly over the file, and the last: each of the form, each after the one before.
    std::optional<Sha1Digest> previous;
    qint64 previousAt = 0;
    for (int i = 0; i <= kSampleLines + 1; ++i) {
        const qint64 offset = i > kSampleLines ? std::max<qint64>(0, file.m_size - kMaxLine)
                                               : qint64(double(file.m_size) * i / (kSampleLines + 1));
        auto line = file.lineFrom(offset);
        if (!line) {
            return line.failure();
        }
        if (!line.value()) {
            continue;
        }
        const Line& found = *line.value();
        if (previous && found.start != previousAt && !(*previous < found.digest)) {
            return Result<PwnedFile>::fail(
                QStringLiteral("%1 is not ordered by hash (the line at byte %2 comes before the one at byte %3): "
                               "use the Pwned Passwords file ordered by hash, not the one ordered by prevalence.")
                    .arg(path)
                    .arg(found.start)
                    .arg(previousAt));
        }
        previous = found.digest;
        previousAt = found.start;
    }
    return file;
}

Failure PwnedFile::malformed(qint64 offset) const {
    return Failure{QStringLiteral("%1 is not a Pwned Passwords file of SHA-1 hashes: the line at byte %2 is not "
                                  "HASH:COUNT with a hash of 40 hex digits.")
                       .arg(m_path)
                       .arg(offset)};
}

Result<std::optional<PwnedFile::Line>> PwnedFile::lineFrom(qint64 offset) const {
    using Found = Result<std::optional<Line>>;
    // One read holds the end of the line before offset and the whole line after it.
    char buffer[2 * kMaxLine + 2];
    const qint64 from = offset == 0 ? 0 : offset - 1;
    const size_t length = size_t(std::min<qint64>(qint64(sizeof buffer), m_size - from));
    if (!FileSystem::readAllAt(m_fd.get(), buffer, length, off_t(from))) {
        return FileSystem::failure(QStringLiteral("cannot read"), m_path, errno);
    }
    size_t begin = 0;
    if (offset > 0) {
        const void* newline = std::memchr(buffer, '\n', length);
        if (!newline) {
            // Inside a last line that has no line break: no line starts after it.
            if (from + qint64(length) == m_size) {
                return Found(std::nullopt);
            }
            return malformed(from);
        }
        begin = size_t(static_cast<const char*>(newline) - buffer) + 1;
    }
    const qint64 start = from + qint64(begin);
    if (start >= m_size) {
        return Found(std::nullopt);
    }
    const void* end = std::memchr(buffer + begin, '\n', length - begin);
    size_t lineLength = end ? size_t(static_cast<const char*>(end) - buffer) - begin : length - begin;
    // A line without its line break is only the file's last one.
    if (!end && start + qint64(lineLength) != m_size) {
        return malformed(start);
    }
    auto parsed = parseLine(buffer + begin, lineLength);
    if (!parsed) {
        return malformed(start);
    }
    return Found(Line{start, start + qint64(lineLength) + (end ? 1 : 0), parsed->first, parsed->second});
}

Result<quint64> PwnedFile::count(const Sha1Digest& digest) const {
    // A binary search over byte offsets: the line that starts first at or after the middle stands for it.
    qint64 low = 0;
    qint64 high = m_size;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        auto line = lineFrom(middle);
        if (!line) {
            return line.failure();
        }
        if (!line.value() || line.value()->start >= high) {
            high = middle;
            continue;
        }
        const Line& found = *line.value();
        if (found.digest == digest) {
            return found.count;
        }
        if (found.digest < digest) {
            low = found.next;
        } else {
            high = middle;
        }
    }
    return quint64(0);
}
