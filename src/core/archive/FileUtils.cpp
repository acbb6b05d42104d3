/*
 * Moves and deletes single files through POSIX calls and decides whether a path lies inside a
 * folder. A move tries a plain rename first; across file systems it copies the bytes to a
 * temporary file, syncs it, renames it into place and only then unlinks the source. That order
 * keeps a whole file on disk under one name or the other throughout. Folders are synced as well,
 * since a rename or an unlink changes the folder and not the file.
 */
#include "FileUtils.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const Console console(QStringLiteral("FileUtils"));

constexpr size_t kCopyBufferSize = 64 * 1024;

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

Result<void> fail(const QString& what, const QString& path, int err) {
    return Result<void>::fail(what + QStringLiteral(" ") + path + QStringLiteral(": ") + FileSystem::errnoText(err));
}

// Closes a descriptor on every exit path.
class Fd {
public:
    // Takes ownership of the descriptor; copying is deleted because two owners would close the
    // same number twice.
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int close() {
        const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
        // Marks it closed even when close failed, so a second call or the destructor cannot close
        // a number that has been reused since.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// A write may take fewer bytes than asked: if 4096 of 65536 are taken, the loop goes on with the
// remaining 61440. A call interrupted by a signal is repeated.
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

Result<void> copyContent(int from, int to, const QString& source, const QString& target) {
    char buffer[kCopyBufferSize];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(QStringLiteral("Could not read"), source, errno);
        }
        if (n == 0) {
            return Result<void>::success();
        }
        if (!writeAll(to, buffer, n)) {
            return fail(QStringLiteral("Could not write"), target, errno);
        }
    }
}

// Copies into a temporary file beside the target, syncs it and renames it into place, so the target
// path only ever holds a complete copy.
Result<void> copyDurably(const QString& source, const QString& target) {
    const QByteArray sourceName = QFile::encodeName(source);
    Fd from(::open(sourceName.constData(), O_RDONLY | O_CLOEXEC));
    if (!from.valid()) {
        return fail(QStringLiteral("Could not open"), source, errno);
    }
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) {
        return fail(QStringLiteral("Could not read the attributes of"), source, errno);
    }
    const QFileInfo info(target);
    // The temporary file shares the target's folder because rename cannot cross file systems; for
    // "/a/x.orvi" the template is "/a/.x.orvi.XXXXXX", whose last six characters mkostemp fills in
    // place.
    QByteArray tmpl =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    Fd to(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!to.valid()) {
        return fail(QStringLiteral("Could not create a temporary file for"), target, errno);
    }
    auto abandon = [&](Result<void> failure) {
        // The failure was built before cleaning up, so errno from the cleanup cannot overwrite it.
        to.close();
        ::unlink(tmpl.constData());
        return failure;
    };
    // mkostemp creates the file with mode 0600, so the source's mode is set here; the mask drops
    // the file type bits, turning 0100644 into 0644.
    if (::fchmod(to.get(), st.st_mode & 07777) != 0) {
        return abandon(fail(QStringLiteral("Could not set the permissions of"), target, errno));
    }
    if (auto copied = copyContent(from.get(), to.get(), source, target); !copied) {
        return abandon(copied);
    }
    // Must come before the rename, or a crash could leave the target's name on a file whose
    // content never reached the disk.
    if (::fdatasync(to.get()) != 0) {
        return abandon(fail(QStringLiteral("Could not sync"), target, errno));
    }
    // Closed by hand because a write error may surface only here, and the destructor would drop
    // it.
    if (to.close() != 0) {
        return abandon(fail(QStringLiteral("Could not write"), target, errno));
    }
    if (::rename(tmpl.constData(), QFile::encodeName(target).constData()) != 0) {
        return abandon(fail(QStringLiteral("Could not replace"), target, errno));
    }
    return FileSystem::syncDir(info.absolutePath());
}
} // namespace

Result<QString> FileUtils::move(const QString& file, const QString& newPath) {
    // A file already at newPath is replaced by the rename.
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(newPath).constData()) == 0) {
        if (auto synced = FileSystem::syncDir(folderOf(newPath)); !synced) {
            return synced.failure();
        }
        return newPath;
    }
    // Only a move across file systems is helped by copying; any other error would recur.
    if (const int err = errno; err != EXDEV) {
        return fail(QStringLiteral("Could not move"), file, err).failure();
    }
    if (auto copied = copyDurably(file, newPath); !copied) {
        return copied.failure();
    }
    if (::unlink(QFile::encodeName(file).constData()) != 0) {
        // The copy is complete, but a move that leaves its source behind did not happen as asked.
        const int err = errno;
        return fail(QStringLiteral("Copied to ") + newPath + QStringLiteral(" but could not delete"), file, err)
            .failure();
    }
    if (auto synced = FileSystem::syncDir(folderOf(file)); !synced) {
        return synced.failure();
    }
    return newPath;
}

Result<void> FileUtils::remove(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT) {
        return Result<void>::success();
    }
    // Saved before the strings are built, since that work may change errno.
    const int err = errno;
    const QString error = path + QStringLiteral(": ") + FileSystem::errnoText(err);
    console.error(QStringLiteral("error deleting: ") + error);
    return Result<void>::fail(QStringLiteral("Could not delete ") + error);
}

namespace {
// The path with every existing part resolved; the parts that do not exist yet are appended as they stand.
QString resolvedPath(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    if (info.exists()) {
        return info.canonicalFilePath();
    }
    const QString parent = info.absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent == info.absoluteFilePath()) {
        return parent;
    }
    return resolvedPath(parent) + QLatin1Char('/') + info.fileName();
}
} // namespace

bool FileUtils::isInside(const QString& path, const QString& folder) {
    const QString target = resolvedPath(path);
    const QString root = resolvedPath(folder);
    // The slash keeps a sibling out: "/data/hive2/x" starts with "/data/hive" but not with
    // "/data/hive/".
    return target == root || target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}
