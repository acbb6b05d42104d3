#pragma once

#include "breach/Sha1Digest.h"
#include "common/FileSystem.h"
#include "common/Result.h"

// The downloadable Pwned Passwords file (SHA-1 ordered by hash, one "HASH:COUNT" line each, some 40 GB), searched in
// place: each look-up reads a few dozen short pieces of it, never the whole.
class PwnedFile {
public:
    // Lines sampled across the file, besides its first and last, before it is taken for sorted and well-formed.
    static constexpr int kSampleLines = 64;
    // The longest line of the form: 40 hex digits, a colon, a count of up to 20 digits, CR LF.
    static constexpr int kMaxLine = 63;

    // Opens path and checks it is a regular file in that form and ordered by hash, by the lines at kSampleLines
    // offsets: a file not so is refused with what is wrong with it. Bounded: reads a few kilobytes whatever the size.
    static Result<PwnedFile> open(const QString& path);

    // How often the corpus saw the password of this digest; 0 when it is not there. Fails when the lines met on the
    // way are not of the form (a file damaged, or changed since it was opened).
    Result<quint64> count(const Sha1Digest& digest) const;

    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }

private:
    struct Line {
        qint64 start = 0;
        // Where the next line starts.
        qint64 next = 0;
        Sha1Digest digest;
        quint64 count = 0;
    };

    PwnedFile(FileSystem::Fd fd, QString path, qint64 size)
        : m_fd(std::move(fd)), m_path(std::move(path)), m_size(size) {}

    // The first line that starts at or after offset; none past the last line.
    Result<std::optional<Line>> lineFrom(qint64 offset) const;
    Failure malformed(qint64 offset) const;

    FileSystem::Fd m_fd;
    QString m_path;
    qint64 m_size = 0;
};
