#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <utility>

// Every POSIX file operation of the engine, in one place: descriptors, whole reads and writes, syncs, durable
// replacement, and the messages their failures carry. The stores that must never lose data build on these.
namespace FileSystem {

// An open file descriptor, closed when its owner goes. Move-only, so exactly one owner ever closes it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { (void)close(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // The caller takes over the descriptor and its closing.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now, for callers that must know how that went: a failing close can be the only report of a lost
    // write. 0, or -1 with errno set.
    int close();

private:
    int m_fd = -1;
};

// open(2), always close-on-exec; an invalid Fd with errno set when it fails.
Fd open(const QString& path, int flags, mode_t mode = 0);

// Each moves exactly size bytes, going on after short counts and after calls a signal interrupted. false with
// errno set when a call fails; a read that meets the end of the file first, or a write that makes no progress,
// fails with EIO.
bool readAll(int fd, void* data, size_t size);
bool readAllAt(int fd, void* data, size_t size, off_t offset);
bool writeAll(int fd, const void* data, size_t size);
bool writeAllAt(int fd, const void* data, size_t size, off_t offset);
// One read(2), repeated while a signal interrupts it: the bytes read, 0 at the end of the file, -1 on error.
ssize_t readSome(int fd, void* data, size_t size);

// fdatasync(2), repeated while a signal interrupts it: the file's content survives a crash.
bool syncData(int fd);
// The same for the file at path.
Result<void> syncFile(const QString& path);
// fsync of a directory, so a rename or a new file inside it survives a crash.
Result<void> syncDir(const QString& dirPath);

// A file this process is creating: deleted again when dropped before keep() or renameOver(), so a failure
// midway leaves nothing behind.
class NewFile {
public:
    // Creates path with open(2) flags plus O_CREAT; invalid with errno set when that fails.
    static NewFile create(const QString& path, int flags, mode_t mode);
    // A new empty file (mode 0600) in target's folder, named ".<name>.XXXXXX" so that no listing takes it for
    // the target.
    static Result<NewFile> besides(const QString& target);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();

    bool valid() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    const QString& path() const { return m_path; }
    // As Fd::close; the file itself is still deleted when dropped.
    int close() { return m_fd.close(); }
    // rename(2) over target: the file is the target from then on and stays. false with errno set on failure.
    bool renameOver(const QString& target);
    // The file stays; its descriptor passes to the caller.
    Fd keep();

private:
    NewFile(Fd fd, QString path) : m_fd(std::move(fd)), m_path(std::move(path)), m_deleteWhenDropped(m_fd.valid()) {}

    Fd m_fd;
    QString m_path;
    // Only a file this process created is ever deleted: a failed create (O_EXCL) names someone else's.
    bool m_deleteWhenDropped;
};

// The one way a file is replaced, in two steps for writers that fill the new file at one time and put it in place at
// another (a box prepares on a worker and installs on its own thread): a new file beside the target (NewFile::besides)
// with the given mode, filled through fd() and synced, then renamed over the target and the folder synced. Dropped
// before place(), the new file is deleted and the target stays as it was.
class Replacement {
public:
    static Result<Replacement> begin(const QString& target, int mode);

    Replacement(Replacement&&) noexcept = default;
    Replacement& operator=(Replacement&&) = delete;

    int fd() const { return m_file.fd(); }
    // The new file's path until it is placed.
    const QString& path() const { return m_file.path(); }
    const QString& target() const { return m_target; }
    // fdatasync of what was written so far.
    Result<void> sync();
    // Closes the new file before it is placed, for writers that hand on no descriptor: a failing close can be the only
    // report of a lost write.
    Result<void> close();

    // What place() did once the rename happened: the file is the target from then on, whatever the folder's sync
    // says, and only its surviving a power cut is in doubt (the old content is what such a cut would leave).
    struct Placed {
        // The target's descriptor, unless close() came first.
        Fd fd;
        Result<void> folderSynced = Result<void>::success();
    };
    // Renames the new file over the target and syncs the folder. Fails, with the target as it was, only when the
    // rename fails.
    Result<Placed> place();

private:
    Replacement(NewFile file, QString target) : m_file(std::move(file)), m_target(std::move(target)) {}

    NewFile m_file;
    QString m_target;
};

// Replaces the file at path so that a crash leaves either the old or the new content, never a mix: a Replacement
// that write fills, synced and placed. On failure path is as it was and the new file is gone.
Result<void> replaceAtomically(const QString& path, int mode, const std::function<Result<void>(int fd)>& write);
Result<void> writeFileAtomically(const QString& path, const QByteArray& data, int mode = 0600);

// Deletes the file and syncs its folder; a file that does not exist is not an error.
Result<void> removeFile(const QString& path);

Result<QByteArray> readFile(const QString& path);

// A whole file mapped read-only: read straight from the page cache, without a copy or a zero-filled buffer.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps the file open at fd as it is now; false with errno set on failure. An empty file maps to no bytes.
    bool map(int fd);
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Creates the directory and any missing parents, each with mode 0700. Folders that already exist keep
// their mode: they may be the user's own (a shared data folder, a mount point).
Result<void> makePrivateDir(const QString& path);

// The current UTC time as it stands in the names of dated copies: "20261215T230000Z".
QString utcStamp();

// The failure of a call that set errno: "<what> <path>: <strerror text>".
Failure failure(const QString& what, const QString& path, int err);
// strerror text for errno values, for messages of other shapes.
QString errnoText(int err);

} // namespace FileSystem
