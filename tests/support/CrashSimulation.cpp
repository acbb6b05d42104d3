/*
 * Puts its own versions of libc's file calls into the test process, logs what they change below
 * one folder, and from that log rebuilds the disks a power cut could have left. The calls must
 * come in order: startRecording takes a snapshot and switches the hooks on, mark sets the bounds
 * of each operation under test, stopRecording hands the log over and simulate works through it.
 * For each point in the log, cutsAt chooses which unsynced changes are lost or damaged, replay
 * applies the rest to the snapshot, and layOut writes the result out for the verdict. The hooks
 * share one Recorder under a mutex; the simulation half works on the finished Recording alone.
 */
#include "CrashSimulation.h"

#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name without a slash gives the empty string, which is also what below returns for the recorded
// folder itself, so cutsAt can match an entry with the fsync of its folder.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The state the interposed calls keep. Guarded by its mutex, which no hook holds while calling into libc.
struct Recorder {
    std::mutex mutex;
    // Read before the mutex is taken, so file calls outside a recording skip the lock.
    std::atomic<bool> on{false};
    std::string root;                   // ends with '/'
    std::map<int, int> files;           // descriptor -> inode
    std::map<int, std::string> folders; // descriptor -> folder below the root
    std::map<std::string, int> names;   // the names as the calls see them now
    // The next number to hand out. Numbers are the recorder's own, not the file system's, and
    // replay uses them as indexes into its list of contents.
    int inodes = 0;
    Recording recording;
};

// Built on first use, because a hook may run before this file's own globals would be initialised.
Recorder& recorder() {
    static Recorder r;
    return r;
}

// RTLD_NEXT finds the definition after this one in the lookup order, which is the real call; a
// plain call by name would come back into the hook.
template <typename Fn> Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// The name below the recorded folder, or nothing for a path elsewhere. Only absolute paths are recorded: the
// stores build every path from an absolute folder.
std::optional<std::string> below(const Recorder& r, const char* path) {
    if (!path || path[0] != '/') {
        return std::nullopt;
    }
    const std::string p(path);
    // The folder itself, given without the slash that root ends with: for root "/tmp/a/" the path
    // "/tmp/a" has 6 characters against 7 and yields the empty name.
    if (p.size() + 1 == r.root.size() && r.root.compare(0, p.size(), p) == 0) {
        return std::string();
    }
    // The slash at the end of root keeps a sibling out: "/tmp/ab/x" does not start with "/tmp/a/".
    if (p.compare(0, r.root.size(), r.root) != 0) {
        return std::nullopt;
    }
    return p.substr(r.root.size());
}

void unmodelled(Recorder& r, const std::string& what) {
    r.recording.unmodelled.push_back(what);
}

// Ties a new descriptor to a file number or a folder name, so that later writes and syncs, which
// carry the descriptor alone, can be attributed. Returns fd unchanged, so a hook can pass its
// result straight through.
int recordOpen(int fd, const char* path, int flags) {
    Recorder& r = recorder();
    if (fd < 0 || !r.on) {
        return fd;
    }
    // The caller must see errno as the real open left it, whatever fstat does to it here.
    const int err = errno;
    struct stat st {};
    const bool isFolder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::lock_guard lock(r.mutex);
    const auto name = below(r, path);
    if (name && isFolder) {
        r.folders[fd] = *name;
    } else if (name) {
        const auto it = r.names.find(*name);
        // A known name keeps its number, so two descriptors on one file log to the same contents.
        // An unknown name gets a new number only with O_CREAT; without it the contents are not
        // known to the log, and the open is reported as unmodelled.
        if (it != r.names.end()) {
            r.files[fd] = it->second;
            if (flags & O_TRUNC) {
                r.recording.log.push_back(DiskOp::ofFile(DiskOp::truncate, it->second));
            }
        } else if (flags & O_CREAT) {
            const int inode = r.inodes++;
            r.names[*name] = inode;
            r.files[fd] = inode;
            r.recording.log.push_back(DiskOp::ofName(DiskOp::create, *name, {}, inode));
        } else {
            unmodelled(r, "opened a file made behind the recorder's back: " + *name);
        }
    }
    errno = err;
    return fd;
}

// Tells whether the caller passed the third argument; reading it with va_arg when it was not
// passed is undefined. O_TMPFILE consists of several bits, one shared with O_DIRECTORY, so the
// whole mask is compared.
bool modeNeeded(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Logs the count the call returned, not the one asked for: if 60 of 100 bytes were written, 60 are
// logged. Failed and empty writes leave no entry.
void recordWrite(int fd, const void* data, ssize_t written, std::optional<off_t> at) {
    Recorder& r = recorder();
    if (written <= 0 || !r.on) {
        return;
    }
    const int err = errno;
    std::lock_guard lock(r.mutex);
    const auto it = r.files.find(fd);
    if (it != r.files.end()) {
        // A plain write has already moved the file position, so its start lies that many bytes
        // back: 10 bytes written at 30 leave the position at 40, and 40 - 10 = 30. This holds for
        // appending too. lseek has no hook here, so calling it under the lock does not come back
        // into the recorder.
        const off_t offset = at ? *at : ::lseek(fd, 0, SEEK_CUR) - written;
        r.recording.log.push_back(DiskOp::ofFile(DiskOp::write, it->second, uint64_t(offset),
                                                 std::string(static_cast<const char*>(data), size_t(written))));
    }
    errno = err;
}

// Only a sync that succeeded is logged, since cutsAt takes the entry as proof that earlier changes
// are durable. Descriptors that are not followed are passed over.
void recordSync(int fd, int rc) {
    Recorder& r = recorder();
    if (rc != 0 || !r.on) {
        return;
    }
    std::lock_guard lock(r.mutex);
    if (const auto file = r.files.find(fd); file != r.files.end()) {
        r.recording.log.push_back(DiskOp::ofFile(DiskOp::syncFile, file->second));
    } else if (const auto folder = r.folders.find(fd); folder != r.folders.end()) {
        r.recording.log.push_back(DiskOp::ofName(DiskOp::syncDir, folder->second));
    }
}

void recordRename(const char* from, const char* to, int rc) {
    Recorder& r = recorder();
    if (rc != 0 || !r.on) {
        return;
    }
    std::lock_guard lock(r.mutex);
    const auto a = below(r, from);
    const auto b = below(r, to);
    // The number moves with the name, so open descriptors go on logging to the same file, and a
    // file replaced at the target merely loses its name. A source without a known number, such as
    // a folder, falls to the branch below.
    if (a && b && r.names.count(*a)) {
        r.names[*b] = r.names[*a];
        r.names.erase(*a);
        r.recording.log.push_back(DiskOp::ofName(DiskOp::rename, *a, *b));
    } else if (a || b) {
        unmodelled(r, std::string("rename across the recorded folder's edge: ") + from + " -> " + to);
    }
}

void recordUnlink(const char* path, int rc) {
    Recorder& r = recorder();
    if (rc != 0 || !r.on) {
        return;
    }
    std::lock_guard lock(r.mutex);
    if (const auto name = below(r, path)) {
        // Only the name goes. A descriptor still open on the file keeps its number, as the file
        // itself lives on until it is closed.
        r.names.erase(*name);
        r.recording.log.push_back(DiskOp::ofName(DiskOp::unlink, *name));
    }
}

// True when the path can be judged without looking up dirfd, which the system ignores for an
// absolute path.
bool atCwd(int dirfd, const char* path) {
    return dirfd == AT_FDCWD || (path && path[0] == '/');
}

} // namespace

// ---- the interposed calls -----------------------------------------------------------------------------------

extern "C" {

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    if (modeNeeded(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return recordOpen(real(path, flags, mode), path, flags);
}

// Code built with large-file support calls the 64 names, which are symbols of their own and need
// their own hooks.
int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    mode_t mode = 0;
    if (modeNeeded(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return recordOpen(real(path, flags, mode), path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    if (modeNeeded(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = real(dirfd, path, flags, mode);
    return atCwd(dirfd, path) ? recordOpen(fd, path, flags) : fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    mode_t mode = 0;
    if (modeNeeded(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = real(dirfd, path, flags, mode);
    return atCwd(dirfd, path) ? recordOpen(fd, path, flags) : fd;
}

// The real call writes the final name into pattern before recordOpen reads it. O_CREAT is passed
// on in place of flags because this call makes a new file without the caller asking for it by
// flag.
int mkostemp(char* pattern, int flags) {
    static const auto real = next<int (*)(char*, int)>("mkostemp");
    return recordOpen(real(pattern, flags), pattern, O_CREAT);
}

int mkostemp64(char* pattern, int flags) {
    static const auto real = next<int (*)(char*, int)>("mkostemp64");
    return recordOpen(real(pattern, flags), pattern, O_CREAT);
}

int mkstemp(char* pattern) {
    static const auto real = next<int (*)(char*)>("mkstemp");
    return recordOpen(real(pattern), pattern, O_CREAT);
}

int mkstemp64(char* pattern) {
    static const auto real = next<int (*)(char*)>("mkstemp64");
    return recordOpen(real(pattern), pattern, O_CREAT);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t written = real(fd, data, size);
    recordWrite(fd, data, written, std::nullopt);
    return written;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t written = real(fd, data, size, offset);
    // The offset is handed over because pwrite leaves the file position alone, so it could not be
    // worked out afterwards.
    recordWrite(fd, data, written, offset);
    return written;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t written = real(fd, data, size, offset);
    recordWrite(fd, data, written, offset);
    return written;
}

int ftruncate(int fd, off_t length) noexcept {
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    const int rc = real(fd, length);
    Recorder& r = recorder();
    if (rc == 0 && r.on) {
        std::lock_guard lock(r.mutex);
        if (const auto it = r.files.find(fd); it != r.files.end()) {
            r.recording.log.push_back(DiskOp::ofFile(DiskOp::truncate, it->second, uint64_t(length)));
        }
    }
    return rc;
}

// Goes through the hook above, which does the logging.
int ftruncate64(int fd, off64_t length) noexcept {
    return ftruncate(fd, off_t(length));
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    const int rc = real(fd);
    recordSync(fd, rc);
    return rc;
}

int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    const int rc = real(fd);
    recordSync(fd, rc);
    return rc;
}

int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    Recorder& r = recorder();
    if (r.on) {
        // Forgotten before the real close: once that returns, another thread may be given the same
        // descriptor number, and erasing then would drop the new file's entry.
        std::lock_guard lock(r.mutex);
        r.files.erase(fd);
        r.folders.erase(fd);
    }
    return real(fd);
}

int rename(const char* from, const char* to) noexcept {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int rc = real(from, to);
    recordRename(from, to, rc);
    return rc;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const int rc = real(fromDir, from, toDir, to);
    if (atCwd(fromDir, from) && atCwd(toDir, to)) {
        recordRename(from, to, rc);
    }
    return rc;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int rc = real(fromDir, from, toDir, to, flags);
    if (atCwd(fromDir, from) && atCwd(toDir, to)) {
        recordRename(from, to, rc);
    }
    return rc;
}

int unlink(const char* path) noexcept {
    static const auto real = next<int (*)(const char*)>("unlink");
    const int rc = real(path);
    recordUnlink(path, rc);
    return rc;
}

int unlinkat(int dirfd, const char* path, int flags) noexcept {
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    const int rc = real(dirfd, path, flags);
    // With AT_REMOVEDIR the call removes a folder, not a file name, and is passed through without
    // an entry.
    if (atCwd(dirfd, path) && (flags & AT_REMOVEDIR) == 0) {
        recordUnlink(path, rc);
    }
    return rc;
}

int mkdir(const char* path, mode_t mode) noexcept {
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    const int rc = real(path, mode);
    Recorder& r = recorder();
    if (rc == 0 && r.on) {
        std::lock_guard lock(r.mutex);
        if (const auto name = below(r, path)) {
            r.recording.log.push_back(DiskOp::ofName(DiskOp::makeDir, *name));
        }
    }
    return rc;
}

} // extern "C"

// ---- recording ----------------------------------------------------------------------------------------------

void startRecording(const QString& folder) {
    // The folder as it stands now is the base replay starts from, and it counts as fully durable.
    // Only the top level is read, so an existing file in a subfolder has no number, and opening it
    // without O_CREAT is reported as unmodelled.
    Recording start;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const std::string name = QFile::encodeName(info.fileName()).toStdString();
        if (info.isDir()) {
            start.folders.insert(name);
        } else {
            // The number is the index into initial: the first file gets 0, the second 1.
            start.names[name] = int(start.initial.size());
            start.initial.push_back(readAll(info.filePath()).toStdString());
        }
    }
    // Locked only after the files are read, because reading them goes through the hooks above,
    // which take this same mutex while a recording is on.
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    // The folder must be absolute and come without a trailing slash, as paths are compared with
    // root byte by byte.
    r.root = QFile::encodeName(folder).toStdString() + '/';
    r.files.clear();
    r.folders.clear();
    r.names = start.names;
    // Files made from now on are numbered after the snapshot's: with three files, 0 to 2, the next
    // is 3.
    r.inodes = int(start.initial.size());
    r.recording = std::move(start);
    // Last, so that the hooks start only when root and names are in place.
    r.on = true;
}

// Puts the start or end of an operation into the same log as its file calls. The position matters:
// simulate takes an operation as in flight between its two marks, and counts it as acknowledged
// after an end mark with ok set.
void mark(DiskOp::Kind kind, bool ok) {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    DiskOp op;
    op.kind = kind;
    op.ok = ok;
    r.recording.log.push_back(op);
}

Recording stopRecording() {
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    r.on = false;
    // Moves the log out, so a new recording has to begin with startRecording.
    return std::move(r.recording);
}

namespace {

// ---- what a power cut leaves --------------------------------------------------------------------------------

// What became of one change that had not been synced when the power went.
struct Fate {
    // For a write of "abcdef" with kept 2, cut leaves "ab", while zeroFilled leaves "ab" and four
    // zero bytes: the length arrived, the rest of the data did not. lost skips the change
    // altogether.
    enum Kind { lost, whole, cut, zeroFilled };
    Kind kind = whole;
    size_t kept = 0; // cut, zeroFilled: the bytes of the write that reached the disk
};

struct Disk {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;

    // Equal disks give equal keys, since the maps are sorted. The length in front of each content
    // keeps the borders clear, whatever bytes a file holds.
    std::string key() const {
        std::string k;
        for (const auto& [name, content] : files) {
            k += name + '\0' + std::to_string(content.size()) + '\0' + content;
        }
        for (const auto& folder : folders) {
            k += folder + '/';
        }
        return k;
    }
};

// The disk after the first `end` entries of the log, each unsynced change treated as its fate says; nothing
// when the fates are impossible together (a rename whose file never came to be).
std::optional<Disk> replay(const Recording& rec, size_t end, const std::map<size_t, Fate>& fates) {
    // Contents and names are kept apart, as a file system does, so data can survive while its name
    // is lost, or a name can point to a file whose writes are gone.
    std::vector<std::string> content = rec.initial;
    std::map<std::string, int> names = rec.names;
    std::set<std::string> folders = rec.folders;
    for (size_t i = 0; i < end; ++i) {
        const DiskOp& op = rec.log[i];
        const auto fate = fates.find(i);
        const Fate f = fate == fates.end() ? Fate{} : fate->second;
        if (!op.io() || f.kind == Fate::lost) {
            continue;
        }
        // Makes room for a file made during the recording. Its writes are applied even when its
        // create was not seen or is lost; the contents then simply have no name.
        if (op.inode >= int(content.size())) {
            content.resize(size_t(op.inode) + 1);
        }
        switch (op.kind) {
        case DiskOp::write: {
            std::string bytes = op.bytes;
            if (f.kind == Fate::cut) {
                bytes.resize(f.kept);
            } else if (f.kind == Fate::zeroFilled) {
                std::fill(bytes.begin() + long(f.kept), bytes.end(), '\0');
            }
            std::string& file = content[size_t(op.inode)];
            // When an earlier write is lost, a later one leaves a hole of zeros: a 10-byte file
            // that misses bytes 10 to 19 and gets 5 bytes at 20 ends up 25 bytes long.
            if (file.size() < op.offset + bytes.size()) {
                file.resize(op.offset + bytes.size(), '\0');
            }
            file.replace(op.offset, bytes.size(), bytes);
            break;
        }
        case DiskOp::truncate:
            content[size_t(op.inode)].resize(op.offset, '\0');
            break;
        case DiskOp::create:
            names[op.path] = op.inode;
            break;
        case DiskOp::rename: {
            const auto it = names.find(op.path);
            if (it == names.end()) {
                return std::nullopt;
            }
            const int inode = it->second;
            names.erase(it);
            // Takes the target over if it exists, as rename does; the old file's contents stay in
            // the list without a name.
            names[op.to] = inode;
            break;
        }
        case DiskOp::unlink:
            if (names.erase(op.path) == 0) {
                return std::nullopt;
            }
            break;
        case DiskOp::makeDir:
            folders.insert(op.path);
            break;
        default:
            break;
        }
    }
    Disk disk;
    disk.folders = std::move(folders);
    for (const auto& [name, inode] : names) {
        disk.files[name] = inode < int(content.size()) ? content[size_t(inode)] : std::string();
    }
    return disk;
}

struct Cut {
    CutKind kind;
    // Keyed by log index; a change without an entry here is applied whole.
    std::map<size_t, Fate> fates;
};

// Where a write of size bytes at offset is torn: its first and last bytes, its middle and quarters, the sector
// boundaries it crosses, and a few bytes picked at random (seeded, so a failure repeats).
std::set<size_t> tearPoints(uint64_t offset, size_t size, quint32 seed) {
    // Each point is the number of bytes kept, from 1 to size - 1. Zero would be a lost write and
    // size a whole one, which cutsAt covers elsewhere.
    std::set<size_t> points;
    if (size < 2) {
        return points;
    }
    if (size <= 48) {
        for (size_t t = 1; t < size; ++t) {
            points.insert(t);
        }
        return points;
    }
    // The ends are where a box frame keeps its length and its checksum.
    for (size_t t : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(8), size / 4, size / 2, 3 * size / 4, size - 4,
                     size - 3, size - 2, size - 1}) {
        points.insert(t);
    }
    // A large write (a compaction's) is torn at its pages only, which keeps the states to open in the hundreds.
    const uint64_t unit = size <= 8192 ? 512 : 4096;
    // Starts at the first boundary after offset, so a write that begins on one gives no point of
    // 0. For offset 700 and size 1000 the boundaries are 1024 and 1536, which gives the points 324
    // and 836.
    for (uint64_t sector = (offset / unit + 1) * unit; sector < offset + size; sector += unit) {
        points.insert(size_t(sector - offset));
    }
    QRandomGenerator random(seed);
    // bounded(size - 1) gives 0 to size - 2, so adding 1 stays within 1 to size - 1.
    for (int i = 0; i < 3; ++i) {
        points.insert(1 + size_t(random.bounded(quint32(size - 1))));
    }
    return points;
}

// Every power cut simulated at the point just before log entry `end`.
std::vector<Cut> cutsAt(const Recording& rec, size_t end) {
    // What a sync made durable: a file's data at its fdatasync, a folder's entries at the folder's fsync.
    std::vector<size_t> pending;
    for (size_t i = 0; i < end; ++i) {
        const DiskOp& op = rec.log[i];
        if (!op.data() && !op.entry()) {
            continue;
        }
        bool durable = false;
        // Only a sync before `end` counts: with a write at 0 and its sync at 1, the write is
        // pending at end 1 and durable at end 2. A file's sync does not cover its name, which
        // needs the folder's. A rename is settled only by a sync of the one folder holding both
        // names, so a rename between folders stays pending.
        for (size_t j = i + 1; j < end && !durable; ++j) {
            const DiskOp& later = rec.log[j];
            durable = op.data() ? later.kind == DiskOp::syncFile && later.inode == op.inode
                                : later.kind == DiskOp::syncDir && later.path == parentOf(op.path) &&
                                      (op.kind != DiskOp::rename || parentOf(op.to) == later.path);
        }
        if (!durable) {
            pending.push_back(i);
        }
    }
    // Marks the pending changes from position `from` on as lost and leaves the earlier ones as
    // they were passed in.
    const auto lostFrom = [&](size_t from, std::map<size_t, Fate> fates) {
        for (size_t q = from; q < pending.size(); ++q) {
            fates[pending[q]] = Fate{Fate::lost};
        }
        return fates;
    };
    std::vector<Cut> cuts;
    cuts.push_back({dropped, lostFrom(0, {})});
    // The first q pending changes survive, in order; the last round keeps them all. With nothing
    // pending, the cut above alone gives the synced disk.
    for (size_t q = 1; q <= pending.size(); ++q) {
        cuts.push_back({prefix, lostFrom(q, {})});
    }
    // One write is damaged, everything pending before it is whole and everything after it lost.
    for (size_t q = 0; q < pending.size(); ++q) {
        const DiskOp& op = rec.log[pending[q]];
        if (op.kind != DiskOp::write) {
            continue;
        }
        for (size_t t : tearPoints(op.offset, op.bytes.size(), quint32(end * 1000 + q))) {
            auto fates = lostFrom(q + 1, {});
            fates[pending[q]] = Fate{Fate::cut, t};
            cuts.push_back({torn, fates});
            fates[pending[q]] = Fate{Fate::zeroFilled, t};
            cuts.push_back({zeroFilled, fates});
        }
    }
    // A later change on the disk while an earlier one is not: data may pass other data and folder entries, but
    // the journal keeps folder entries in their order.
    for (size_t b = 1; b < pending.size(); ++b) {
        // Leaves out either the oldest pending change or the one just before b: for b = 3 that is
        // 0 or 2. For b = 1 both are 0, and the set keeps one.
        for (size_t a : std::set<size_t>{0, b - 1}) {
            bool laterEntry = false;
            for (size_t q = a + 1; q <= b; ++q) {
                laterEntry = laterEntry || rec.log[pending[q]].entry();
            }
            // Losing an entry while a later one up to b survives would break the journal's order.
            if (rec.log[pending[a]].entry() && laterEntry) {
                continue;
            }
            auto fates = lostFrom(b + 1, {});
            fates[pending[a]] = Fate{Fate::lost};
            cuts.push_back({reordered, fates});
        }
    }
    // The folder entries reached the disk, none of the unsynced data did.
    std::map<size_t, Fate> entriesOnly;
    bool anyData = false;
    bool anyEntry = false;
    for (size_t i : pending) {
        if (rec.log[i].data()) {
            entriesOnly[i] = Fate{Fate::lost};
            anyData = true;
        } else {
            anyEntry = true;
        }
    }
    // With only data pending this would repeat the dropped cut, with only entries the last prefix.
    if (anyData && anyEntry) {
        cuts.push_back({reordered, entriesOnly});
    }
    return cuts;
}

QString describe(const DiskOp& op) {
    // The empty name is the recorded folder itself and is shown as a dot.
    const auto name = [](const std::string& s) { return QString::fromStdString(s.empty() ? "." : s); };
    switch (op.kind) {
    case DiskOp::write:
        return QStringLiteral("write of %1 bytes at %2 to file #%3").arg(op.bytes.size()).arg(op.offset).arg(op.inode);
    case DiskOp::truncate:
        return QStringLiteral("truncate of file #%1 to %2").arg(op.inode).arg(op.offset);
    case DiskOp::syncFile:
        return QStringLiteral("fdatasync of file #%1").arg(op.inode);
    case DiskOp::create:
        return QStringLiteral("create of %1 (file #%2)").arg(name(op.path)).arg(op.inode);
    case DiskOp::rename:
        return QStringLiteral("rename of %1 to %2").arg(name(op.path), name(op.to));
    case DiskOp::unlink:
        return QStringLiteral("unlink of %1").arg(name(op.path));
    case DiskOp::makeDir:
        return QStringLiteral("mkdir of %1").arg(name(op.path));
    case DiskOp::syncDir:
        return QStringLiteral("fsync of folder %1").arg(name(op.path));
    default:
        return QStringLiteral("the end");
    }
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void layOut(const Disk& disk, const QString& folder) {
    QDir().mkpath(folder);
    // Folders come first, as a file's name may lie in one of them.
    for (const auto& folderName : disk.folders) {
        QDir().mkpath(folder + QLatin1Char('/') + QString::fromStdString(folderName));
    }
    for (const auto& [name, content] : disk.files) {
        writeTestFile(folder + QLatin1Char('/') + QString::fromStdString(name), QByteArray::fromStdString(content));
    }
}

} // namespace

// Simulates a power cut before every call of the recording and after the last, in every way cutsAt gives, and
// asks the verdict about each distinct disk. The failures, at most a few, described.
QStringList simulate(const Recording& rec, const Verdict& verdict, Figures& figures) {
    QStringList failures;
    // A log with gaps could give disks that never existed, so each gap counts as a failure in its
    // own right.
    for (const std::string& what : rec.unmodelled) {
        failures << QStringLiteral("the recorder could not follow: ") + QString::fromStdString(what);
    }
    QTemporaryDir scratch(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                              ? QStringLiteral("/dev/shm/orvi-crash-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/orvi-crash-XXXXXX"));
    std::set<size_t> seen; // hashes of the disks already opened: a compaction's disks are large
    Progress progress;
    int running = 0;
    int laid = 0;
    const QtMessageHandler previous = qInstallMessageHandler(quiet); // recovery warns at every repaired box
    for (size_t end = 0; end <= rec.log.size(); ++end) {
        // Marks change the progress, not the disk, so no cut is made at them. For begin, write,
        // sync, end with ok set, cuts are made before the write and before the sync with one
        // operation running, and then at the very end with one acknowledged and none running.
        if (end < rec.log.size() && !rec.log[end].io()) {
            if (rec.log[end].kind == DiskOp::begin) {
                ++running;
            } else {
                --running;
                progress.acknowledged += rec.log[end].ok ? 1 : 0;
            }
            continue;
        }
        progress.inFlight = running > 0;
        ++figures.crashPoints;
        for (const Cut& cut : cutsAt(rec, end)) {
            const auto disk = replay(rec, end, cut.fates);
            if (!disk) {
                continue;
            }
            ++figures.states[cut.kind];
            // The progress is part of the key: the same disk may be right while an operation runs
            // and wrong once it was acknowledged, so the verdict has to see both.
            const std::string key =
                std::to_string(progress.acknowledged) + (progress.inFlight ? "+" : "=") + '\0' + disk->key();
            if (!seen.insert(std::hash<std::string>{}(key)).second) {
                continue;
            }
            ++figures.opened;
            const QString folder = scratch.path() + QStringLiteral("/%1").arg(laid++);
            layOut(*disk, folder);
            const QString problem = verdict(folder, progress);
            QDir(folder).removeRecursively();
            // Further failures are not described, but the loop goes on, so the figures cover the
            // whole log.
            if (!problem.isEmpty() && failures.size() < 8) {
                QString where;
                // A cut damages at most one write, so at most one place is found; lost changes are
                // not listed.
                for (const auto& [index, fate] : cut.fates) {
                    if (fate.kind == Fate::cut || fate.kind == Fate::zeroFilled) {
                        where = QStringLiteral(" after byte %1 of the %2").arg(fate.kept).arg(describe(rec.log[index]));
                    }
                }
                failures << QStringLiteral("power cut before %1 (%2 done%3), %4%5: %6")
                                .arg(end < rec.log.size() ? describe(rec.log[end]) : QStringLiteral("the end"))
                                .arg(progress.acknowledged)
                                .arg(progress.inFlight ? QStringLiteral(", one running") : QString())
                                .arg(QString::fromLatin1(cutKindNames[cut.kind]), where, problem);
            }
        }
    }
    // Up to here Qt's messages were dropped, the verdict's too, so a verdict has to report through
    // the text it returns.
    qInstallMessageHandler(previous);
    return failures;
}
