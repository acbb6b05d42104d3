#include "BoxFileLock.h"

#include "common/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoxFileLock {

namespace {
// Each retry means another process replaced the file in the instant between our open and our lock; a few
// in a row means something keeps replacing it, which no box store does.
constexpr int kMaxAttempts = 16;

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

Result<int> openLocked(const QString& path, int flags, Mode mode, const QString& boxName,
                       const std::function<void()>& betweenOpenAndLock) {
    const QByteArray encoded = QFile::encodeName(path);
    const int operation = (mode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int fd = ::open(encoded.constData(), flags | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                return -1;
            }
            return Result<int>::fail(QStringLiteral("Could not open the box file ") + path + QStringLiteral(": ") +
                                     FileSystem::errnoText(errno));
        }
        if (betweenOpenAndLock) {
            betweenOpenAndLock();
        }
        int locked;
        do {
            locked = ::flock(fd, operation);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) {
                return Result<int>::fail(busyMessage(boxName));
            }
            return Result<int>::fail(QStringLiteral("Could not lock the box file ") + path + QStringLiteral(": ") +
                                     FileSystem::errnoText(err));
        }
        if (stillNamedBy(fd, encoded)) {
            return fd;
        }
        ::close(fd);
    }
    return Result<int>::fail(QStringLiteral("The box file ") + path +
                             QStringLiteral(" kept being replaced while it was opened."));
}

} // namespace BoxFileLock
