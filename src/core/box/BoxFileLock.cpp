/*
 * Opens a box file, tries to lock it without waiting, and then checks that the path still names
 * the locked file. A mismatch starts the round again with a new open, up to a fixed number of
 * attempts. A missing file is reported as a success without a descriptor, which lets callers tell
 * "no box yet" from an error.
 */
#include "BoxFileLock.h"

#include "common/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>

namespace BoxFileLock {

namespace {
// Each retry means another process replaced the file in the instant between our open and our lock; a few
// in a row means something keeps replacing it, which no box store does.
constexpr int kMaxAttempts = 16;

// Inode numbers are unique only within one device, so both have to match. A path that no longer
// exists counts as a mismatch, and the next open then reports it missing.
bool stillNamedBy(int fd, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}
} // namespace

QString busyMessage(const QString& boxName) {
    return QStringLiteral("The box \"") + boxName +
           QStringLiteral("\" is already open in another process. Close it there first.");
}

Result<FileSystem::Fd> openLocked(const QString& path, int flags, Mode mode, const QString& boxName,
                                  const std::function<void()>& betweenOpenAndLock) {
    const QByteArray encoded = QFile::encodeName(path);
    // Shared locks can be held side by side, while an exclusive one tolerates no other. With
    // LOCK_NB a conflict returns EWOULDBLOCK at once, where the call would otherwise wait for the
    // holder.
    const int operation = (mode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        FileSystem::Fd fd = FileSystem::open(path, flags);
        if (!fd.valid()) {
            if (errno == ENOENT) {
                return FileSystem::Fd();
            }
            return FileSystem::failure(QStringLiteral("Could not open the box file"), path, errno);
        }
        if (betweenOpenAndLock) {
            betweenOpenAndLock();
        }
        int locked;
        do {
            // A signal can interrupt the call without deciding anything about the lock, so EINTR
            // does not use up an attempt.
            locked = ::flock(fd.get(), operation);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (errno == EWOULDBLOCK) {
                return Result<FileSystem::Fd>::fail(busyMessage(boxName));
            }
            return FileSystem::failure(QStringLiteral("Could not lock the box file"), path, errno);
        }
        if (stillNamedBy(fd.get(), encoded)) {
            return fd;
        }
    }
    return Result<FileSystem::Fd>::fail(QStringLiteral("The box file ") + path +
                                        QStringLiteral(" kept being replaced while it was opened."));
}

} // namespace BoxFileLock
