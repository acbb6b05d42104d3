#include "FileSystemMoves.h"

#include "Console.h"
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

namespace {
const Console console(QStringLiteral("FileSystem"));

constexpr size_t kCopyBufferSize = 64 * 1024;

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

Result<void> copyContent(int from, int to, const QString& source, const QString& target) {
    char buffer[kCopyBufferSize];
    for (;;) {
        const ssize_t n = readSome(from, buffer, sizeof buffer);
        if (n < 0) {
            return failure(QStringLiteral("Could not read"), source, errno);
        }
        if (n == 0) {
            return Result<void>::success();
        }
        if (!writeAll(to, buffer, static_cast<size_t>(n))) {
            return failure(QStringLiteral("Could not write"), target, errno);
        }
    }
}

// The target path only ever holds a complete copy, with the source's permissions unless a mode is given. Only a
// regular file is copied: a FIFO would block the copy for ever and a device never ends. It is opened without
// blocking, so a FIFO put in its place after any earlier check is refused too.
Result<void> copyDurably(const QString& source, const QString& target, int mode = -1) {
    const Fd from = open(source, O_RDONLY | O_NONBLOCK);
    if (!from.valid()) {
        return failure(QStringLiteral("Could not open"), source, errno);
    }
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) {
        return failure(QStringLiteral("Could not read the attributes of"), source, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Result<void>::fail(QStringLiteral("%1 is not a regular file; it is not copied.").arg(source));
    }
    return replaceAtomically(target, mode >= 0 ? mode : int(st.st_mode & 07777),
                             [&](int to) { return copyContent(from.get(), to, source, target); });
}
} // namespace

Result<QString> moveFile(const QString& file, const QString& newPath) {
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(newPath).constData()) == 0) {
        if (auto synced = syncDir(folderOf(newPath)); !synced) {
            return synced.failure();
        }
        return newPath;
    }
    // Only a move across file systems is helped by copying; any other error would recur.
    if (const int err = errno; err != EXDEV) {
        return failure(QStringLiteral("Could not move"), file, err);
    }
    if (auto copied = copyDurably(file, newPath); !copied) {
        return copied.failure();
    }
    if (::unlink(QFile::encodeName(file).constData()) != 0) {
        // The copy is complete, but a move that leaves its source behind did not happen as asked.
        const int err = errno;
        return failure(QStringLiteral("Copied to ") + newPath + QStringLiteral(" but could not delete"), file, err);
    }
    if (auto synced = syncDir(folderOf(file)); !synced) {
        return synced.failure();
    }
    return newPath;
}

Result<void> copyFile(const QString& file, const QString& target) {
    return copyDurably(file, target);
}

Result<void> copyFilePrivately(const QString& file, const QString& target) {
    return copyDurably(file, target, 0600);
}

Result<void> deleteFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT) {
        return Result<void>::success();
    }
    const int err = errno;
    console.error(QStringLiteral("error deleting: ") + path + QStringLiteral(": ") + errnoText(err));
    return failure(QStringLiteral("Could not delete"), path, err);
}

namespace {
// The path with every existing part resolved; the parts that do not exist yet are appended as they stand.
QString resolvedPath(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    if (info.exists()) {
        return info.canonicalFilePath();
    }
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath()) {
        return parent;
    }
    return resolvedPath(parent) + QLatin1Char('/') + info.fileName();
}
} // namespace

bool isInside(const QString& path, const QString& folder) {
    const QString target = resolvedPath(path);
    const QString root = resolvedPath(folder);
    return target == root || target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace FileSystem
