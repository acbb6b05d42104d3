/*
 * Wraps the POSIX file calls so that descriptors and half-made files have an owner that cleans up,
 * and failures come back as values. The low-level helpers report through errno, which the Result
 * functions turn into a message at once, before another call can change it. A replacement runs in
 * a fixed order: temporary file, permissions, content, data sync, rename, folder sync. Syncing the
 * content before the rename keeps the target's name from ever pointing at data that a crash could
 * still lose.
 */
#include "FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The error number is passed in as a value, so building the message cannot disturb it.
Failure failure(const QString& what, const QString& path, int err) {
    return Failure{what + QStringLiteral(" ") + path + QStringLiteral(": ") + errnoText(err)};
}

// The quotes keep T and Z as plain letters in the format. Fields run from year to second at fixed
// width, so stamps sort by time as text; two calls within one second give the same stamp.
QString utcStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// ---- descriptors --------------------------------------------------------------------------------------------

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test, moving an Fd onto itself would close the descriptor and leave -1 in its
    // place.
    if (this != &other) {
        (void)close();
        m_fd = other.release();
    }
    return *this;
}

int Fd::close() {
    // Linux releases the descriptor even when close fails, so it is never closed twice, whatever errno says.
    const int fd = release();
    // An Fd that holds nothing returns 0 without a system call, which is what a second close() and
    // the destructor after it meet.
    return fd >= 0 ? ::close(fd) : 0;
}

Fd open(const QString& path, int flags, mode_t mode) {
    // O_CLOEXEC is set in the open itself, so no other thread can fork and exec between opening
    // and marking the descriptor. The mode counts only when the flags create a file.
    return Fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode));
}

namespace {

// Calls transfer(at, left) until size bytes have moved. transfer returns what read(2) or write(2) would.
template <typename Transfer> bool transferAll(size_t size, Transfer transfer) {
    // With size 10 and a first call that moves 4, the next is asked for (4, 6). A size of 0
    // succeeds without calling transfer at all.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = EIO; // the end of the file, or a write that went nowhere: retrying would not help
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool readAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    return transferAll(size, [&](size_t at, size_t left) { return ::read(fd, bytes + at, left); });
}

bool readAllAt(int fd, void* data, size_t size, off_t offset) {
    auto* bytes = static_cast<uint8_t*>(data);
    // The position is passed on each call and the descriptor's own offset stays put. With offset
    // 100 and 4 bytes already read, the next read starts at 104.
    return transferAll(size, [&](size_t at, size_t left) { return ::pread(fd, bytes + at, left, offset + off_t(at)); });
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return transferAll(size, [&](size_t at, size_t left) { return ::write(fd, bytes + at, left); });
}

bool writeAllAt(int fd, const void* data, size_t size, off_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return transferAll(size,
                       [&](size_t at, size_t left) { return ::pwrite(fd, bytes + at, left, offset + off_t(at)); });
}

ssize_t readSome(int fd, void* data, size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// ---- syncing ------------------------------------------------------------------------------------------------

bool syncData(int fd) {
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

Result<void> syncFile(const QString& path) {
    // Read-only access is enough: fdatasync flushes the file's data whichever descriptor wrote it.
    const Fd fd = open(path, O_RDONLY);
    if (!fd.valid()) {
        return failure(QStringLiteral("Could not open"), path, errno);
    }
    if (!syncData(fd.get())) {
        return failure(QStringLiteral("Could not sync"), path, errno);
    }
    return Result<void>::success();
}

Result<void> syncDir(const QString& dirPath) {
    const Fd fd = open(dirPath, O_RDONLY | O_DIRECTORY);
    if (!fd.valid()) {
        return failure(QStringLiteral("Could not open the folder"), dirPath, errno);
    }
    if (::fsync(fd.get()) != 0) {
        return failure(QStringLiteral("Could not sync the folder"), dirPath, errno);
    }
    return Result<void>::success();
}

// ---- new files and replacement ------------------------------------------------------------------------------

NewFile NewFile::create(const QString& path, int flags, mode_t mode) {
    return NewFile(open(path, flags | O_CREAT, mode), path);
}

Result<NewFile> NewFile::besides(const QString& target) {
    const QFileInfo info(target);
    // For /data/vault the template is /data/.vault.XXXXXX. It must be a writable buffer, since
    // mkostemp puts the chosen name over the six X's, and that name is then kept as the path.
    // Staying in the target's folder keeps both on one file system, as rename requires.
    QByteArray name =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return failure(QStringLiteral("Could not create a temporary file for"), target, errno);
    }
    return NewFile(std::move(fd), QFile::decodeName(name));
}

// Clearing the flag in the source leaves one object in charge of deleting the file; otherwise the
// moved-from one would unlink it when destroyed.
NewFile::NewFile(NewFile&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_path(std::move(other.m_path)),
      m_deleteWhenDropped(std::exchange(other.m_deleteWhenDropped, false)) {}

// Deletes the file unless renameOver(), keep() or a move has cleared the flag. An earlier close()
// does not prevent that, because the unlink goes by path.
NewFile::~NewFile() {
    if (!m_deleteWhenDropped) {
        return;
    }
    const int err = errno; // dropped on a failure path, whose message may still be read from errno
    m_fd.close();
    ::unlink(QFile::encodeName(m_path).constData());
    errno = err;
}

bool NewFile::renameOver(const QString& target) {
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0) {
        return false;
    }
    // The temporary name is gone after the rename. The open descriptor still refers to the same
    // file, so it can be used or handed on.
    m_path = target;
    m_deleteWhenDropped = false;
    return true;
}

Fd NewFile::keep() {
    m_deleteWhenDropped = false;
    return std::move(m_fd);
}

Result<Replacement> Replacement::begin(const QString& target, int mode) {
    auto created = NewFile::besides(target);
    if (!created) {
        return created.failure();
    }
    // mkostemp creates the file as 0600. fchmod sets the exact mode regardless of the umask, and
    // does so before any content is written. If it fails, dropping created removes the file.
    if (::fchmod(created.value().fd(), static_cast<mode_t>(mode)) != 0) {
        return failure(QStringLiteral("Could not set the permissions of"), target, errno);
    }
    return Replacement(std::move(created.value()), target);
}

Result<void> Replacement::sync() {
    // Must come before close(): afterwards fd() is -1 and the sync would fail with EBADF.
    if (!syncData(m_file.fd())) {
        return failure(QStringLiteral("Could not sync"), m_target, errno);
    }
    return Result<void>::success();
}

Result<void> Replacement::close() {
    if (m_file.close() != 0) {
        return failure(QStringLiteral("Could not write"), m_target, errno);
    }
    return Result<void>::success();
}

// Does not sync the content, so sync() has to come first when the file must survive a crash. It
// works after close() too, since the rename goes by path.
Result<Replacement::Placed> Replacement::place() {
    if (!m_file.renameOver(m_target)) {
        return failure(QStringLiteral("Could not replace"), m_target, errno);
    }
    Placed placed;
    placed.fd = m_file.keep();
    placed.folderSynced = syncDir(QFileInfo(m_target).absolutePath());
    return placed;
}

Result<void> replaceAtomically(const QString& path, int mode, const std::function<Result<void>(int fd)>& write) {
    auto begun = Replacement::begin(path, mode);
    if (!begun) {
        return begun.failure();
    }
    Replacement& file = begun.value();
    // write only borrows the descriptor and must leave it open for the sync below. An early return
    // here, or from the sync or close steps, drops file, which deletes the temporary while the
    // target is still untouched.
    if (auto written = write(file.fd()); !written) {
        return written;
    }
    if (auto synced = file.sync(); !synced) {
        return synced;
    }
    if (auto closed = file.close(); !closed) {
        return closed;
    }
    auto placed = file.place();
    if (!placed) {
        return placed.failure();
    }
    if (!placed.value().folderSynced) {
        return placed.value().folderSynced.failure();
    }
    return Result<void>::success();
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& data, int mode) {
    return replaceAtomically(path, mode, [&](int fd) -> Result<void> {
        if (!writeAll(fd, data.constData(), static_cast<size_t>(data.size()))) {
            return failure(QStringLiteral("Could not write"), path, errno);
        }
        return Result<void>::success();
    });
}

Result<void> removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // When the file was already absent, nothing in the folder changed, so its sync is skipped.
        return errno == ENOENT ? Result<void>::success() : failure(QStringLiteral("Could not delete"), path, errno);
    }
    return syncDir(QFileInfo(path).absolutePath());
}

Result<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<QByteArray>::fail(QStringLiteral("Could not read ") + path + QStringLiteral(": ") +
                                        file.errorString());
    }
    return file.readAll();
}

// ---- mapping ------------------------------------------------------------------------------------------------

MappedFile::~MappedFile() {
    // Tests the pointer and not the size: a failed mmap leaves m_size set with m_data still null.
    if (m_data) {
        ::munmap(const_cast<uint8_t*>(m_data), m_size);
    }
}

// Meant for one call per object, as a second would overwrite the pointer the destructor needs to
// unmap the first. The mapping stays valid after fd is closed.
bool MappedFile::map(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    m_size = static_cast<size_t>(st.st_size);
    // mmap rejects a length of 0, so an empty file succeeds here with null data and size 0.
    if (m_size == 0) {
        return true;
    }
    // MAP_POPULATE reads the pages in up front, rather than one fault at a time as they are
    // touched.
    void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    m_data = static_cast<const uint8_t*>(mapped);
    return true;
}

// ---- folders ------------------------------------------------------------------------------------------------

Result<void> makePrivateDir(const QString& path) {
    // An absolute path without ".." or a trailing slash lets each step up in the loop below remove
    // exactly one folder.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    // Walks up to the first folder that exists, putting parents in front. For /a/b/c with only /a
    // present, missing becomes /a/b, /a/b/c, the order mkdir needs.
    for (QString at = clean; !QFileInfo(at).exists(); at = QFileInfo(at).absolutePath()) {
        missing.prepend(at);
        // The root is its own parent, so without this stop the walk could go on forever.
        if (at == QFileInfo(at).absolutePath()) {
            break;
        }
    }
    for (const QString& dir : missing) {
        const QByteArray name = QFile::encodeName(dir);
        if (::mkdir(name.constData(), 0700) != 0) {
            if (errno == EEXIST) {
                continue; // made by someone else a moment ago: theirs, so left as it is
            }
            return failure(QStringLiteral("Could not create the folder"), dir, errno);
        }
        // mkdir applies the umask; what we create is ours alone whatever it says.
        if (::chmod(name.constData(), 0700) != 0) {
            return failure(QStringLiteral("Could not protect the folder"), dir, errno);
        }
    }
    // Catches a plain file at the path, whether it was there from the start, leaving missing
    // empty, or appeared during the loop and was passed over as EEXIST.
    if (!QFileInfo(clean).isDir()) {
        return Result<void>::fail(QStringLiteral("Could not create the folder ") + path +
                                  QStringLiteral(": a file is in the way"));
    }
    return Result<void>::success();
}

} // namespace FileSystem
