// Power cuts at every file system call of the stores that must never lose data: the box file's appends and
// compactions, the wallet file's rewrite and the settings file's write.
//
// The test executable defines the libc calls the stores make (open, write, pwrite, ftruncate, fsync, fdatasync,
// rename, unlink, mkostemp, mkdir, close) and forwards each to the real one, writing down every change under the
// folder it records. From that log it builds what a disk could hold after a power cut at each call: the content
// each file had at its last sync and the folder entries as of the folder's last sync, plus any choice of what had
// not been synced yet: nothing, a prefix of it, a prefix with the last write torn at a byte, or a later change
// that reached the disk while an earlier one did not. Each such disk is laid out in a fresh folder and opened by
// the real readers, which must find everything that had been reported done.

#include "TestFiles.h"
#include "box/BoxStore.h"
#include "common/FileSystem.h"
#include "common/OrviPaths.h"
#include "keys/Keystore.h"
#include "keys/SecureBytes.h"
#include "keys/WalletService.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- the log of a recorded folder ---------------------------------------------------------------------------

struct DiskOp {
    enum Kind { write, truncate, syncFile, create, rename, unlink, makeDir, syncDir, begin, end };
    Kind kind = begin;
    int inode = -1;      // data operations and file syncs
    std::string path;    // folder operations and folder syncs, below the recorded folder ("" is the folder itself)
    std::string to;      // rename
    uint64_t offset = 0; // write: where; truncate: the new length
    std::string bytes;
    bool ok = true; // end: whether the operation reported success

    static DiskOp ofFile(Kind kind, int inode, uint64_t offset = 0, std::string bytes = {}) {
        DiskOp op;
        op.kind = kind;
        op.inode = inode;
        op.offset = offset;
        op.bytes = std::move(bytes);
        return op;
    }
    static DiskOp ofName(Kind kind, std::string path, std::string to = {}, int inode = -1) {
        DiskOp op;
        op.kind = kind;
        op.inode = inode;
        op.path = std::move(path);
        op.to = std::move(to);
        return op;
    }

    bool io() const { return kind != begin && kind != end; }
    bool data() const { return kind == write || kind == truncate; }
    bool entry() const { return kind == create || kind == rename || kind == unlink || kind == makeDir; }
};

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// What was recorded: the folder as it was when recording began (all of it durable), and every change since.
struct Recording {
    std::vector<std::string> initial; // content of each file present at the start, by inode
    std::map<std::string, int> names; // name -> inode at the start
    std::set<std::string> folders;    // subfolders at the start
    std::vector<DiskOp> log;
    std::vector<std::string> unmodelled; // calls the disk model cannot follow; a test relying on them would lie
};

// The state the interposed calls keep. Guarded by its mutex, which no hook holds while calling into libc.
struct Recorder {
    std::mutex mutex;
    std::atomic<bool> on{false};
    std::string root;                   // ends with '/'
    std::map<int, int> files;           // descriptor -> inode
    std::map<int, std::string> folders; // descriptor -> folder below the root
    std::map<std::string, int> names;   // the names as the calls see them now
    int inodes = 0;
    Recording recording;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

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
    if (p.size() + 1 == r.root.size() && r.root.compare(0, p.size(), p) == 0) {
        return std::string();
    }
    if (p.compare(0, r.root.size(), r.root) != 0) {
        return std::nullopt;
    }
    return p.substr(r.root.size());
}

void unmodelled(Recorder& r, const std::string& what) {
    r.recording.unmodelled.push_back(what);
}

int recordOpen(int fd, const char* path, int flags) {
    Recorder& r = recorder();
    if (fd < 0 || !r.on) {
        return fd;
    }
    const int err = errno;
    struct stat st {};
    const bool isFolder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::lock_guard lock(r.mutex);
    const auto name = below(r, path);
    if (name && isFolder) {
        r.folders[fd] = *name;
    } else if (name) {
        const auto it = r.names.find(*name);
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

bool modeNeeded(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

void recordWrite(int fd, const void* data, ssize_t written, std::optional<off_t> at) {
    Recorder& r = recorder();
    if (written <= 0 || !r.on) {
        return;
    }
    const int err = errno;
    std::lock_guard lock(r.mutex);
    const auto it = r.files.find(fd);
    if (it != r.files.end()) {
        const off_t offset = at ? *at : ::lseek(fd, 0, SEEK_CUR) - written;
        r.recording.log.push_back(DiskOp::ofFile(DiskOp::write, it->second, uint64_t(offset),
                                                 std::string(static_cast<const char*>(data), size_t(written))));
    }
    errno = err;
}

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
        r.names.erase(*name);
        r.recording.log.push_back(DiskOp::ofName(DiskOp::unlink, *name));
    }
}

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

namespace {

// ---- recording ----------------------------------------------------------------------------------------------

// Starts writing down the changes under the folder; what it holds now counts as durable.
void startRecording(const QString& folder) {
    Recording start;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const std::string name = QFile::encodeName(info.fileName()).toStdString();
        if (info.isDir()) {
            start.folders.insert(name);
        } else {
            start.names[name] = int(start.initial.size());
            start.initial.push_back(readAll(info.filePath()).toStdString());
        }
    }
    Recorder& r = recorder();
    std::lock_guard lock(r.mutex);
    r.root = QFile::encodeName(folder).toStdString() + '/';
    r.files.clear();
    r.folders.clear();
    r.names = start.names;
    r.inodes = int(start.initial.size());
    r.recording = std::move(start);
    r.on = true;
}

// Brackets one operation of a store, so a crash can be told apart before, during and after it.
void mark(DiskOp::Kind kind, bool ok = true) {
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
    return std::move(r.recording);
}

// ---- what a power cut leaves --------------------------------------------------------------------------------

// What became of one change that had not been synced when the power went.
struct Fate {
    enum Kind { lost, whole, cut, zeroFilled };
    Kind kind = whole;
    size_t kept = 0; // cut, zeroFilled: the bytes of the write that reached the disk
};

struct Disk {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;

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

// The kinds of power cut, in the order the report lists them.
enum CutKind { dropped, prefix, torn, zeroFilled, reordered, cutKinds };
const char* const cutKindNames[cutKinds] = {"dropped", "prefix", "torn", "torn-zero-filled", "reordered"};

struct Cut {
    CutKind kind;
    std::map<size_t, Fate> fates;
};

// Where a write of size bytes at offset is torn: its first and last bytes, its middle and quarters, the sector
// boundaries it crosses, and a few bytes picked at random (seeded, so a failure repeats).
std::set<size_t> tearPoints(uint64_t offset, size_t size, quint32 seed) {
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
    for (uint64_t sector = (offset / unit + 1) * unit; sector < offset + size; sector += unit) {
        points.insert(size_t(sector - offset));
    }
    QRandomGenerator random(seed);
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
    const auto lostFrom = [&](size_t from, std::map<size_t, Fate> fates) {
        for (size_t q = from; q < pending.size(); ++q) {
            fates[pending[q]] = Fate{Fate::lost};
        }
        return fates;
    };
    std::vector<Cut> cuts;
    cuts.push_back({dropped, lostFrom(0, {})});
    for (size_t q = 1; q <= pending.size(); ++q) {
        cuts.push_back({prefix, lostFrom(q, {})});
    }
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
        for (size_t a : std::set<size_t>{0, b - 1}) {
            bool laterEntry = false;
            for (size_t q = a + 1; q <= b; ++q) {
                laterEntry = laterEntry || rec.log[pending[q]].entry();
            }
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
    if (anyData && anyEntry) {
        cuts.push_back({reordered, entriesOnly});
    }
    return cuts;
}

QString describe(const DiskOp& op) {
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

// Where the operations stood when the power went: how many had reported success, and whether one was running.
struct Progress {
    int acknowledged = 0;
    bool inFlight = false;
};

// Whether the disk a power cut left, laid out in the folder, holds what it must; empty when it does.
using Verdict = std::function<QString(const QString& folder, const Progress& progress)>;

struct Figures {
    int crashPoints = 0;
    int states[cutKinds] = {};
    int opened = 0;

    int total() const {
        int sum = 0;
        for (int n : states) {
            sum += n;
        }
        return sum;
    }
    QString text() const {
        QStringList kinds;
        for (int k = 0; k < cutKinds; ++k) {
            kinds << QStringLiteral("%1 %2").arg(QString::fromLatin1(cutKindNames[k])).arg(states[k]);
        }
        return QStringLiteral("%1 crash points, %2 disk states (%3), %4 distinct states opened")
            .arg(crashPoints)
            .arg(total())
            .arg(kinds.join(QStringLiteral(", ")))
            .arg(opened);
    }
    void add(const Figures& other) {
        crashPoints += other.crashPoints;
        for (int k = 0; k < cutKinds; ++k) {
            states[k] += other.states[k];
        }
        opened += other.opened;
    }
};

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void layOut(const Disk& disk, const QString& folder) {
    QDir().mkpath(folder);
    for (const auto& folderName : disk.folders) {
        QDir().mkpath(folder + QLatin1Char('/') + QString::fromStdString(folderName));
    }
    for (const auto& [name, content] : disk.files) {
        writeTestFile(folder + QLatin1Char('/') + QString::fromStdString(name), QByteArray::fromStdString(content));
    }
}

// Simulates a power cut before every call of the recording and after the last, in every way cutsAt gives, and
// asks the verdict about each distinct disk. The failures, at most a few, described.
QStringList simulate(const Recording& rec, const Verdict& verdict, Figures& figures) {
    QStringList failures;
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
            if (!problem.isEmpty() && failures.size() < 8) {
                QString where;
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
    qInstallMessageHandler(previous);
    return failures;
}

// ---- the stores ---------------------------------------------------------------------------------------------

std::vector<uint8_t> boxKey() {
    return std::vector<uint8_t>(32, 1);
}

HiveOrviItem makeItem(const QString& title, int fieldCount = 3) {
    std::vector<HiveOrviField> fields;
    for (int i = 0; i < fieldCount; ++i) {
        HiveOrviField field;
        field.identifier = QStringLiteral("field_%1").arg(i);
        field.type = QStringLiteral("textField");
        field.data.label = QStringLiteral("Label %1").arg(i);
        field.data.value = QStringLiteral("value %1 of %2").arg(i).arg(title);
        fields.push_back(field);
    }
    return HiveOrviItem::create(QStringLiteral("login"), title, std::move(fields));
}

// The items of a box whose keys are all integers, by title.
using Titles = std::map<quint32, QString>;

Titles titlesOf(const Box& box) {
    Titles titles;
    for (const BoxKey& key : box.keys()) {
        titles[std::get<quint32>(key)] = box.get(key)->title;
    }
    return titles;
}

QString text(const Titles& titles) {
    QStringList parts;
    for (const auto& [key, title] : titles) {
        parts << QStringLiteral("%1=%2").arg(key).arg(title);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
}

// One operation on a box, and the frames it appends in order (a title, or none for a deletion), so a power cut
// in the middle of a batch may leave the frames before the cut.
struct BoxOperation {
    QString name;
    std::function<Result<void>(Box&)> run;
    std::vector<std::pair<quint32, std::optional<QString>>> frames;
    bool compacts = false; // the box file is replaced whole: old or new, never a mix
};

BoxOperation putting(const QString& name, std::vector<std::pair<quint32, QString>> items, int fields = 3) {
    BoxOperation op{name, {}, {}};
    for (const auto& [key, title] : items) {
        op.frames.emplace_back(key, title);
    }
    op.run = [items, fields](Box& box) {
        std::vector<std::pair<BoxKey, HiveOrviItem>> entries;
        for (const auto& [key, title] : items) {
            entries.emplace_back(BoxKey(key), makeItem(title, fields));
        }
        return box.putMany(std::move(entries));
    };
    return op;
}

BoxOperation deleting(const QString& name, std::vector<quint32> keys) {
    BoxOperation op{name, {}, {}};
    for (quint32 key : keys) {
        op.frames.emplace_back(key, std::nullopt);
    }
    op.run = [keys](Box& box) {
        std::vector<BoxKey> boxKeys;
        for (quint32 key : keys) {
            boxKeys.emplace_back(key);
        }
        return box.deleteMany(boxKeys);
    };
    return op;
}

BoxOperation compacting() {
    BoxOperation op{QStringLiteral("compact"), [](Box& box) { return box.compact(); }, {}, true};
    return op;
}

struct BoxFolder {
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/orvi-crash-box-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/orvi-crash-box-XXXXXX")};
    QString hivePath() const { return dir.path() + QStringLiteral("/items.hive"); }
};

std::unique_ptr<BoxStore> storeOver(const QString& folder) {
    auto store = std::make_unique<BoxStore>();
    store->init(folder);
    (void)store->types().registerVaultRecords();
    return store;
}

} // namespace

class TestCrashSimulation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void simulationCatchesUnsyncedReplace();
    void appendsKeepEveryAcknowledgedWrite();
    void compactionLeavesOldOrNewBox();
    void repairOnOpenKeepsWholeFrames_data();
    void repairOnOpenKeepsWholeFrames();
    void walletRewriteAlwaysOpens_data();
    void walletRewriteAlwaysOpens();
    void settingsWriteLeavesOldOrNewFile();

private:
    // Records the operations on the box of the folder (opened, like every store, after recording began) and
    // simulates a power cut at each of their calls.
    void simulateBox(BoxFolder& folder, const std::vector<BoxOperation>& operations, const char* label);
    void report(const char* label, const Figures& figures);

    Figures m_total;
    QElapsedTimer m_clock;
};

void TestCrashSimulation::initTestCase() {
    m_clock.start();
}

void TestCrashSimulation::cleanupTestCase() {
    qInfo().noquote() << "crash simulation, all operations:" << m_total.text() << "in" << m_clock.elapsed() << "ms";
}

void TestCrashSimulation::report(const char* label, const Figures& figures) {
    qInfo().noquote() << "crash simulation," << label << ":" << figures.text();
    m_total.add(figures);
}

// A writer that renames its new file into place before syncing it loses the file's content to a power cut:
// the simulation must see that, or its passing verdicts on the stores would mean nothing.
void TestCrashSimulation::simulationCatchesUnsyncedReplace() {
    BoxFolder folder;
    const QString target = folder.dir.path() + QStringLiteral("/data");
    writeTestFile(target, "old content");
    startRecording(folder.dir.path());
    mark(DiskOp::begin);
    {
        QFile file(target + QStringLiteral(".new"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("new content"), 11);
        file.close();
        QVERIFY(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0);
        QVERIFY(FileSystem::syncDir(folder.dir.path()).ok());
    }
    mark(DiskOp::end);
    const Recording rec = stopRecording();
    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) {
            const QByteArray content = readAll(at + QStringLiteral("/data"));
            const bool whole = content == "new content" || (progress.acknowledged == 0 && content == "old content");
            return whole ? QString() : QStringLiteral("found \"%1\"").arg(QString::fromLatin1(content));
        },
        figures);
    QVERIFY2(!failures.isEmpty(), "a rename before the data was synced went unnoticed");
    QVERIFY(failures.join(QLatin1Char('\n')).contains(QStringLiteral("found \"\"")));
}

void TestCrashSimulation::simulateBox(BoxFolder& folder, const std::vector<BoxOperation>& operations,
                                      const char* label) {
    std::unique_ptr<BoxStore> store = storeOver(folder.dir.path());
    // What the box held before each operation and after it, and the box file's bytes at the same moments.
    std::vector<Titles> states;
    std::vector<QByteArray> files;
    startRecording(folder.dir.path());
    auto opened = store->openBox(QStringLiteral("items"), boxKey());
    QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
    Box* box = opened.value();
    states.push_back(titlesOf(*box));
    files.push_back(readAll(folder.hivePath()));
    for (const BoxOperation& operation : operations) {
        mark(DiskOp::begin);
        const auto done = operation.run(*box);
        mark(DiskOp::end, done.ok());
        QVERIFY2(done.ok(), qPrintable(operation.name + QStringLiteral(": ") + (done.ok() ? QString() : done.error())));
        states.push_back(titlesOf(*box));
        files.push_back(readAll(folder.hivePath()));
    }
    store.reset();
    const Recording rec = stopRecording();

    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) -> QString {
            const int done = progress.acknowledged;
            const QByteArray before = readAll(at + QStringLiteral("/items.hive"));
            const bool compacting = progress.inFlight && operations[size_t(done)].compacts;
            if (compacting && before != files[size_t(done)] && before != files[size_t(done) + 1]) {
                return QStringLiteral("the box file is neither the old one nor the compacted one");
            }
            auto reopened = storeOver(at);
            auto found = reopened->openBox(QStringLiteral("items"), boxKey());
            if (!found) {
                return QStringLiteral("the box does not open: ") + found.error();
            }
            if (compacting && !found.value()->recovery().damaged.empty()) {
                return QStringLiteral("the compacted box needed repair");
            }
            const Titles titles = titlesOf(*found.value());
            std::vector<Titles> allowed{states[size_t(done)]};
            if (progress.inFlight) {
                Titles partial = states[size_t(done)];
                for (const auto& [key, title] : operations[size_t(done)].frames) {
                    if (title) {
                        partial[key] = *title;
                    } else {
                        partial.erase(key);
                    }
                    allowed.push_back(partial);
                }
                allowed.push_back(states[size_t(done) + 1]);
            }
            if (std::find(allowed.begin(), allowed.end(), titles) != allowed.end()) {
                return {};
            }
            return QStringLiteral("the box holds %1, expected %2").arg(text(titles), text(states[size_t(done)]));
        },
        figures);
    report(label, figures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Appends to a box from its first write on: single puts, a replacement, a batch and a deletion.
void TestCrashSimulation::appendsKeepEveryAcknowledgedWrite() {
    BoxFolder folder;
    simulateBox(
        folder,
        {
            putting(QStringLiteral("add"), {{0, QStringLiteral("first")}}),
            putting(QStringLiteral("add"), {{1, QStringLiteral("second")}}),
            putting(QStringLiteral("replace"), {{0, QStringLiteral("first again")}}, 12),
            putting(QStringLiteral("batch"),
                    {{2, QStringLiteral("third")}, {3, QStringLiteral("fourth")}, {4, QStringLiteral("fifth")}}),
            deleting(QStringLiteral("delete"), {1, 3}),
            putting(QStringLiteral("add"), {{5, QStringLiteral("sixth")}}, 40),
        },
        "append");
}

// Compaction by request and by an append that passes the threshold, of a box large enough to be copied in
// several pieces, each followed by appends to the new file; and a replacement of the whole box.
void TestCrashSimulation::compactionLeavesOldOrNewBox() {
    BoxFolder folder;
    {
        auto store = storeOver(folder.dir.path());
        Box* box = store->openBox(QStringLiteral("items"), boxKey()).value();
        for (quint32 i = 0; i < 40; ++i) {
            QVERIFY(box->put(BoxKey(i), makeItem(QStringLiteral("item %1").arg(i), 30)).ok());
        }
        // One change short of the automatic compaction's threshold.
        for (int round = 0; round < Box::kCompactionMinDeleted; ++round) {
            const quint32 key = quint32(round % 5);
            QVERIFY(box->put(BoxKey(key), makeItem(QStringLiteral("item %1 v%2").arg(key).arg(round))).ok());
        }
        QCOMPARE(box->deletedEntries(), Box::kCompactionMinDeleted);
    }
    simulateBox(folder,
                {
                    putting(QStringLiteral("append that compacts"), {{7, QStringLiteral("seventh anew")}}),
                    putting(QStringLiteral("add after compaction"), {{40, QStringLiteral("forty")}}),
                    putting(QStringLiteral("replace"), {{40, QStringLiteral("forty again")}}),
                    compacting(),
                    putting(QStringLiteral("add after compaction"), {{41, QStringLiteral("forty-one")}}),
                    BoxOperation{QStringLiteral("replace all"),
                                 [](Box& box) {
                                     std::vector<HiveOrviItem> items;
                                     items.push_back(makeItem(QStringLiteral("only"), 5));
                                     items.push_back(makeItem(QStringLiteral("two"), 5));
                                     return box.replaceAll(std::move(items));
                                 },
                                 {},
                                 true},
                    putting(QStringLiteral("add after replacing"), {{2, QStringLiteral("three")}}),
                },
                "compaction");
}

void TestCrashSimulation::repairOnOpenKeepsWholeFrames_data() {
    QTest::addColumn<bool>("middle");
    QTest::addRow("torn tail cut off") << false;
    QTest::addRow("damaged frame copied around") << true;
}

// The open that repairs a damaged box is itself cut short: the next open repairs it again, to the same items, and
// what is appended after the repair stays.
void TestCrashSimulation::repairOnOpenKeepsWholeFrames() {
    QFETCH(bool, middle);
    BoxFolder folder;
    {
        auto store = storeOver(folder.dir.path());
        Box* box = store->openBox(QStringLiteral("items"), boxKey()).value();
        for (quint32 i = 0; i < 3; ++i) {
            QVERIFY(box->put(BoxKey(i), makeItem(QStringLiteral("item %1").arg(i), 10)).ok());
        }
    }
    QByteArray bytes = readAll(folder.hivePath());
    if (middle) {
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    } else {
        bytes += bytes.left(bytes.size() / 5); // a frame's start, as a write cut short leaves it
    }
    writeTestFile(folder.hivePath(), bytes);
    simulateBox(folder, {putting(QStringLiteral("add after repair"), {{3, QStringLiteral("fourth")}})},
                middle ? "repair of a damaged frame" : "repair of a torn tail");
}

// Rewrites of the wallet file, each sealing a new key with a new password, as a password change does: the file
// is at every moment a keystore that opens, with the old password or the new one.
void TestCrashSimulation::walletRewriteAlwaysOpens_data() {
    QTest::addColumn<bool>("firstWallet");
    QTest::addRow("over an existing wallet") << false;
    QTest::addRow("first wallet, then a rewrite") << true;
}

void TestCrashSimulation::walletRewriteAlwaysOpens() {
    QFETCH(bool, firstWallet);
    BoxFolder folder;
    QVERIFY(OrviPaths::init(folder.dir.path(), OrviPaths::Use::readOnly).ok());
    WalletService service;
    struct Version {
        QString key;
        QString password;
        QByteArray file = {};
    };
    std::vector<Version> versions{
        {QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"), QStringLiteral("first")},
        {QStringLiteral("2ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"), QStringLiteral("second")},
        {QStringLiteral("3ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"), QStringLiteral("third")},
    };
    std::vector<std::shared_ptr<const Wallet>> wallets;
    for (const Version& version : versions) {
        auto wallet = service.privateKeyHexToWallet(version.key, version.password);
        QVERIFY(wallet.ok());
        wallets.push_back(wallet.value());
    }
    if (firstWallet) {
        versions.erase(versions.begin()); // no file yet: the state before the first write is its absence
        wallets.erase(wallets.begin());
        versions.insert(versions.begin(), Version{});
        wallets.insert(wallets.begin(), nullptr);
    } else {
        QVERIFY(service.writeWallet(*wallets[0]).ok());
        versions[0].file = readAll(service.filePath());
    }
    startRecording(folder.dir.path());
    for (size_t i = 1; i < wallets.size(); ++i) {
        mark(DiskOp::begin);
        const auto written = service.writeWallet(*wallets[i]);
        mark(DiskOp::end, written.ok());
        QVERIFY(written.ok());
        versions[i].file = readAll(service.filePath());
    }
    const Recording rec = stopRecording();

    // Each version's file is opened once: the key derivation is the slow part, and equal bytes open alike.
    std::map<size_t, QString> opens;
    const auto openVersion = [&](size_t i) {
        if (!opens.count(i)) {
            auto wallet = Keystore::read(versions[i].file, versions[i].password);
            opens[i] = !wallet ? wallet.error()
                       : SecureBytes::toHex(wallet.value().privateKey()) != versions[i].key
                           ? QStringLiteral("another key")
                           : QString();
        }
        return opens[i];
    };
    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) -> QString {
            const QString path = at + QLatin1Char('/') + WalletService::fileName;
            const QByteArray content = readAll(path);
            const size_t done = size_t(progress.acknowledged);
            for (size_t i = done; i <= done + (progress.inFlight ? 1 : 0); ++i) {
                if (i == 0 && firstWallet && !QFileInfo::exists(path)) {
                    return {};
                }
                if (content == versions[i].file) {
                    const QString problem = openVersion(i);
                    return problem.isEmpty() ? QString() : QStringLiteral("the wallet file does not open: ") + problem;
                }
            }
            return QFileInfo::exists(path) ? QStringLiteral("the wallet file is a mix of %1 bytes").arg(content.size())
                                           : QStringLiteral("the wallet file is gone");
        },
        figures);
    report(firstWallet ? "wallet first write and rewrite" : "wallet rewrite", figures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Writes of the settings file, growing, shrinking to nothing and growing again: it reads back as the old file
// or the new one, whole, and is never set aside as unreadable.
void TestCrashSimulation::settingsWriteLeavesOldOrNewFile() {
    BoxFolder folder;
    const QString path = folder.dir.path() + QStringLiteral("/settings.json");
    SettingsStore store(path);
    QVERIFY(store.load().ok());
    QVERIFY(store.write(QStringLiteral("theme"), "dark").ok());
    std::vector<QByteArray> files{readAll(path)};
    const std::vector<std::function<Result<void>()>> writes{
        [&] { return store.write(QStringLiteral("locale"), "de"); },
        [&] { return store.write(QStringLiteral("note"), std::string(3000, 'n')); },
        [&] { return store.eraseAll(); },
        [&] { return store.write(QStringLiteral("theme"), "light"); },
    };
    startRecording(folder.dir.path());
    for (const auto& write : writes) {
        mark(DiskOp::begin);
        const auto written = write();
        mark(DiskOp::end, written.ok());
        QVERIFY(written.ok());
        files.push_back(readAll(path));
    }
    const Recording rec = stopRecording();

    Figures figures;
    const auto failures = simulate(
        rec,
        [&](const QString& at, const Progress& progress) -> QString {
            SettingsStore reread(at + QStringLiteral("/settings.json"));
            if (auto loaded = reread.load(); !loaded) {
                return QStringLiteral("the settings do not load: ") + loaded.error();
            }
            if (QFileInfo::exists(reread.corruptFilePath())) {
                return QStringLiteral("the settings file was set aside as unreadable");
            }
            const QByteArray content = readAll(reread.filePath());
            const size_t done = size_t(progress.acknowledged);
            for (size_t i = done; i <= done + (progress.inFlight ? 1 : 0); ++i) {
                if (content == files[i]) {
                    return {};
                }
            }
            return QStringLiteral("the settings file holds %1 bytes, neither the old file nor the new")
                .arg(content.size());
        },
        figures);
    report("settings write", figures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCrashSimulation)
#include "tst_crash_simulation.moc"
