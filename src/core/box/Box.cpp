#include "Box.h"

#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr uint8_t kIntegerKey = 0;
constexpr uint8_t kTextKey = 1;
constexpr size_t kMinFrameLength = 8;

const QString kCorrupted = QStringLiteral("Wrong checksum in hive file. Box may be corrupted.");
const QString kBadKeyType = QStringLiteral("Unsupported key type. Frame might be corrupted.");

quint32 readLe32(const uint8_t* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void writeLe32(uint8_t* p, quint32 v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

quint32 frameCrc(quint32 keyCrc, const uint8_t* data, size_t size) {
    return static_cast<quint32>(::crc32(keyCrc, data, static_cast<uInt>(size)));
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

Result<void> errnoFailure(const QString& what, const QString& path) {
    return Result<void>::fail(what + QStringLiteral(" ") + path + QStringLiteral(": ") + FileSystem::errnoText(errno));
}

bool preadAll(int fd, uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool pwriteAll(int fd, const uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// A parsed frame key and where the value starts.
struct ParsedKey {
    BoxKey key;
    size_t valueOffset = 0;
};

Result<ParsedKey> parseKey(const uint8_t* frame, size_t bodyEnd) {
    const uint8_t kind = frame[4];
    if (kind == kIntegerKey && bodyEnd >= 9) {
        return ParsedKey{BoxKey(readLe32(frame + 5)), 9};
    }
    if (kind == kTextKey && bodyEnd >= 6 && bodyEnd >= size_t(6) + frame[5]) {
        const size_t length = frame[5];
        return ParsedKey{BoxKey(QString::fromUtf8(reinterpret_cast<const char*>(frame + 6), qsizetype(length))),
                         6 + length};
    }
    return Result<ParsedKey>::fail(kBadKeyType);
}

} // namespace

Box::Box(QString name, QString directory, const TypeRegistry& types)
    : m_name(std::move(name)), m_directory(std::move(directory)), m_codec(types) {}

Box::~Box() { close(); }

QString Box::filePath() const { return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".hive"); }
QString Box::lockPath() const { return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".lock"); }
QString Box::compactionPath() const { return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".hivec"); }

std::vector<BoxKey> Box::keys() const {
    std::vector<BoxKey> result;
    result.reserve(m_entries.size());
    for (const auto& [key, entry] : m_entries) {
        result.push_back(key);
    }
    return result;
}

std::vector<ItemPtr> Box::values() const {
    std::vector<ItemPtr> result;
    result.reserve(m_entries.size());
    for (const auto& [key, entry] : m_entries) {
        result.push_back(entry.item);
    }
    return result;
}

ItemPtr Box::get(const BoxKey& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.item;
}

// ---- opening ------------------------------------------------------------------------------------------------

Result<void> Box::open(BoxCipher cipher, bool crashRecovery) {
    if (isOpen()) {
        return Result<void>::success();
    }
    m_cipher = std::make_unique<BoxCipher>(std::move(cipher));
    if (auto prepared = prepareFiles(); !prepared) {
        return prepared;
    }
    if (auto locked = acquireLock(); !locked) {
        return locked;
    }
    m_fd = ::open(encoded(filePath()).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        auto failure = errnoFailure(QStringLiteral("Could not open the box file"), filePath());
        releaseLock();
        return failure;
    }
    m_entries.clear();
    m_deletedEntries = 0;
    if (auto loaded = load(crashRecovery); !loaded) {
        ::close(m_fd);
        m_fd = -1;
        m_entries.clear();
        releaseLock();
        return loaded;
    }
    return Result<void>::success();
}

Result<void> Box::prepareFiles() {
    if (!QDir(m_directory).exists()) {
        if (auto made = FileSystem::makePrivateDir(m_directory); !made) {
            return made;
        }
    }
    const QString hive = filePath();
    const QString hivec = compactionPath();
    if (QFileInfo::exists(hive)) {
        if (QFileInfo::exists(hivec)) {
            QFile::remove(hivec); // a compaction that never reached its rename
        }
        return Result<void>::success();
    }
    if (QFileInfo::exists(hivec)) {
        m_console.info(QStringLiteral("Restoring compacted file."));
        if (::rename(encoded(hivec).constData(), encoded(hive).constData()) != 0) {
            return errnoFailure(QStringLiteral("Could not restore the compacted box"), hivec);
        }
        return FileSystem::syncDir(m_directory);
    }
    const int fd = ::open(encoded(hive).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errnoFailure(QStringLiteral("Could not create the box file"), hive);
    }
    ::close(fd);
    return FileSystem::syncDir(m_directory);
}

Result<void> Box::acquireLock() {
    m_lockFd = ::open(encoded(lockPath()).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        return errnoFailure(QStringLiteral("Could not open the lock file"), lockPath());
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
        return Result<void>::fail(QStringLiteral("The box \"") + m_name +
                                  QStringLiteral("\" is already open in another process. Close it there first."));
    }
    return Result<void>::success();
}

void Box::releaseLock() {
    if (m_lockFd < 0) {
        return;
    }
    // Unlink while still holding the lock, so no other process can be handed a lock file we then delete.
    ::unlink(encoded(lockPath()).constData());
    ::close(m_lockFd);
    m_lockFd = -1;
}

Result<void> Box::load(bool crashRecovery) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        return errnoFailure(QStringLiteral("Could not read the box file"), filePath());
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Mapping the file reads it straight from the page cache, without a copy or a zero-filled buffer.
    const uint8_t* fileData = nullptr;
    if (size > 0) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_fd, 0);
        if (mapped == MAP_FAILED) {
            return errnoFailure(QStringLiteral("Could not read the box file"), filePath());
        }
        fileData = static_cast<const uint8_t*>(mapped);
    }
    const auto unmap = qScopeGuard([&] {
        if (fileData) {
            ::munmap(const_cast<uint8_t*>(fileData), size);
        }
    });

    const quint32 keyCrc = m_cipher->keyCrc();
    std::vector<uint8_t> plain;
    size_t offset = 0;
    bool damaged = false;
    while (offset < size) {
        const size_t remaining = size - offset;
        const uint8_t* frame = fileData + offset;
        const quint32 length = remaining >= 4 ? readLe32(frame) : 0;
        if (remaining < 4 || length < kMinFrameLength || length > remaining) {
            damaged = true;
            break;
        }
        if (frameCrc(keyCrc, frame, length - 4) != readLe32(frame + length - 4)) {
            // A whole first frame that fails its checksum means another key far more often than damage;
            // cutting there would erase the entire box, so that is never done, even with recovery on.
            if (offset == 0) {
                return Result<void>::fail(kCorrupted);
            }
            damaged = true;
            break;
        }
        const size_t bodyEnd = length - 4;
        auto parsed = parseKey(frame, bodyEnd);
        if (!parsed) {
            return Result<void>::fail(parsed.error());
        }
        const size_t valueOffset = parsed.value().valueOffset;
        ItemPtr item;
        if (valueOffset < bodyEnd) {
            if (auto decrypted = m_cipher->decrypt({frame + valueOffset, bodyEnd - valueOffset}, plain); !decrypted) {
                return decrypted;
            }
            auto read = m_codec.readItem(plain);
            if (!read) {
                return Result<void>::fail(read.error());
            }
            auto stored = std::make_shared<HiveOrviItem>(std::move(read).value());
            stored->key = parsed.value().key;
            item = std::move(stored);
        }
        applyEntry(parsed.value().key, std::move(item), offset, length);
        offset += length;
    }

    m_end = offset;
    if (!damaged) {
        return Result<void>::success();
    }
    if (!crashRecovery) {
        return Result<void>::fail(kCorrupted);
    }
    m_console.warning(QStringLiteral("Recovering corrupted box."));
    if (::ftruncate(m_fd, static_cast<off_t>(offset)) != 0 || ::fdatasync(m_fd) != 0) {
        return errnoFailure(QStringLiteral("Could not recover the box file"), filePath());
    }
    return Result<void>::success();
}

void Box::applyEntry(const BoxKey& key, ItemPtr item, quint64 offset, quint32 length) {
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        ++m_deletedEntries;
        if (item) {
            it->second = Entry{std::move(item), offset, length};
        } else {
            m_entries.erase(it);
        }
        return;
    }
    if (item) {
        m_entries.emplace(key, Entry{std::move(item), offset, length});
    }
}

// ---- writing ------------------------------------------------------------------------------------------------

Result<void> Box::checkWritable() const {
    if (!isOpen()) {
        return Result<void>::fail(QStringLiteral("Box has already been closed."));
    }
    return Result<void>::success();
}

Result<void> Box::validateKey(const BoxKey& key) {
    if (const auto* text = std::get_if<QString>(&key); text && text->toUtf8().size() > kMaxTextKeyBytes) {
        return Result<void>::fail(QStringLiteral("Text keys are limited to 255 UTF-8 bytes."));
    }
    return Result<void>::success();
}

quint32 Box::nextIntegerKey() const {
    // Integer keys sort before text keys, so the largest one sits just before the first text key.
    auto it = m_entries.lower_bound(BoxKey(QString()));
    if (it == m_entries.begin()) {
        return 0;
    }
    --it;
    return std::get<quint32>(it->first) + 1;
}

Result<quint32> Box::add(HiveOrviItem item) {
    if (auto writable = checkWritable(); !writable) {
        return writable.failure();
    }
    const quint32 key = nextIntegerKey();
    if (!m_entries.empty() && key == 0) {
        return Result<quint32>::fail(QStringLiteral("The box has no integer key left."));
    }
    if (auto put = this->put(BoxKey(key), std::move(item)); !put) {
        return put.failure();
    }
    return key;
}

Result<void> Box::put(const BoxKey& key, HiveOrviItem item) {
    std::vector<std::pair<BoxKey, HiveOrviItem>> entries;
    entries.emplace_back(key, std::move(item));
    return putMany(std::move(entries));
}

Result<void> Box::putMany(std::vector<std::pair<BoxKey, HiveOrviItem>> entries) {
    std::vector<Pending> pending;
    pending.reserve(entries.size());
    for (auto& [key, item] : entries) {
        if (auto valid = validateKey(key); !valid) {
            return valid;
        }
        item.key = key;
        pending.push_back(Pending{key, std::make_shared<const HiveOrviItem>(std::move(item))});
    }
    return writePending(std::move(pending));
}

Result<void> Box::save(HiveOrviItem item) {
    if (!item.key) {
        return Result<void>::fail(QStringLiteral("The item is not stored in a box."));
    }
    const BoxKey key = *item.key;
    return put(key, std::move(item));
}

Result<void> Box::deleteKey(const BoxKey& key) { return deleteMany({key}); }

Result<void> Box::deleteMany(const std::vector<BoxKey>& keys) {
    std::vector<Pending> pending;
    for (const BoxKey& key : keys) {
        if (containsKey(key)) {
            pending.push_back(Pending{key, nullptr});
        }
    }
    return writePending(std::move(pending));
}

Result<void> Box::encodeFrame(const Pending& entry, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch) {
    const size_t start = out.size();
    out.resize(start + 4);
    if (const auto* integer = std::get_if<quint32>(&entry.key)) {
        out.push_back(kIntegerKey);
        out.resize(out.size() + 4);
        writeLe32(out.data() + out.size() - 4, *integer);
    } else {
        const QByteArray text = std::get<QString>(entry.key).toUtf8();
        out.push_back(kTextKey);
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    if (entry.item) {
        scratch.clear();
        if (auto written = m_codec.writeItem(scratch, *entry.item); !written) {
            return written;
        }
        if (auto encrypted = m_cipher->encrypt(scratch, out); !encrypted) {
            return encrypted;
        }
    }
    const size_t length = out.size() - start + 4;
    writeLe32(out.data() + start, static_cast<quint32>(length));
    const quint32 crc = frameCrc(m_cipher->keyCrc(), out.data() + start, length - 4);
    out.resize(out.size() + 4);
    writeLe32(out.data() + out.size() - 4, crc);
    return Result<void>::success();
}

Result<void> Box::appendDurably(const std::vector<uint8_t>& bytes) {
    if (pwriteAll(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_end)) && ::fdatasync(m_fd) == 0) {
        return Result<void>::success();
    }
    const int err = errno;
    // Cut whatever part of the write reached the file, so the next frame follows the last good one.
    if (::ftruncate(m_fd, static_cast<off_t>(m_end)) == 0) {
        (void)::fdatasync(m_fd);
    }
    return Result<void>::fail(QStringLiteral("Could not write to the box file ") + filePath() + QStringLiteral(": ") +
                              FileSystem::errnoText(err));
}

Result<void> Box::writePending(std::vector<Pending> pending) {
    if (auto writable = checkWritable(); !writable) {
        return writable;
    }
    if (pending.empty()) {
        return Result<void>::success();
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> scratch;
    std::vector<std::pair<quint64, quint32>> frames;
    frames.reserve(pending.size());
    for (const Pending& entry : pending) {
        const size_t start = bytes.size();
        if (auto encoded = encodeFrame(entry, bytes, scratch); !encoded) {
            return encoded;
        }
        frames.emplace_back(m_end + start, static_cast<quint32>(bytes.size() - start));
    }
    if (auto appended = appendDurably(bytes); !appended) {
        return appended;
    }
    // Memory changes only after the bytes are durable, and watchers hear only of changes that happened.
    m_end += bytes.size();
    for (size_t i = 0; i < pending.size(); ++i) {
        applyEntry(pending[i].key, pending[i].item, frames[i].first, frames[i].second);
    }
    for (Pending& entry : pending) {
        emit changed(BoxEvent{entry.key, entry.item});
    }
    if (auto compacted = compactIfNeeded(); !compacted) {
        m_console.error(compacted.error()); // the write itself is safe; the next write tries again
    }
    return Result<void>::success();
}

// ---- compaction ---------------------------------------------------------------------------------------------

Result<void> Box::compactIfNeeded() {
    const auto live = static_cast<double>(m_entries.size());
    if (m_deletedEntries > kCompactionMinDeleted && m_deletedEntries / std::max(live, 1.0) > kCompactionRatio) {
        return compact();
    }
    return Result<void>::success();
}

Result<void> Box::compact() {
    if (auto writable = checkWritable(); !writable) {
        return writable;
    }
    if (m_deletedEntries == 0) {
        return Result<void>::success();
    }
    std::vector<Entry*> live;
    live.reserve(m_entries.size());
    for (auto& [key, entry] : m_entries) {
        live.push_back(&entry);
    }
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });

    const QString target = compactionPath();
    const int out = ::open(encoded(target).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0) {
        return errnoFailure(QStringLiteral("Could not compact box:"), target);
    }
    auto abandon = [&](const QString& message) {
        ::close(out);
        ::unlink(encoded(target).constData());
        return Result<void>::fail(message);
    };

    std::vector<uint8_t> buffer;
    buffer.reserve(kCompactionBufferSize * 2);
    std::vector<quint64> newOffsets;
    newOffsets.reserve(live.size());
    quint64 written = 0;
    for (const Entry* entry : live) {
        const size_t start = buffer.size();
        buffer.resize(start + entry->length);
        if (!preadAll(m_fd, buffer.data() + start, entry->length, static_cast<off_t>(entry->offset))) {
            return abandon(QStringLiteral("Could not compact box: Unexpected EOF."));
        }
        newOffsets.push_back(written + start);
        if (buffer.size() >= kCompactionBufferSize) {
            if (!pwriteAll(out, buffer.data(), buffer.size(), static_cast<off_t>(written))) {
                return abandon(QStringLiteral("Could not compact box: ") + FileSystem::errnoText(errno));
            }
            written += buffer.size();
            buffer.clear();
        }
    }
    if (!pwriteAll(out, buffer.data(), buffer.size(), static_cast<off_t>(written)) || ::fdatasync(out) != 0) {
        return abandon(QStringLiteral("Could not compact box: ") + FileSystem::errnoText(errno));
    }
    written += buffer.size();
    ::close(out);

    if (::rename(encoded(target).constData(), encoded(filePath()).constData()) != 0) {
        ::unlink(encoded(target).constData());
        return errnoFailure(QStringLiteral("Could not compact box:"), filePath());
    }
    (void)FileSystem::syncDir(m_directory);
    const int fresh = ::open(encoded(filePath()).constData(), O_RDWR | O_CLOEXEC);
    if (fresh < 0) {
        // The old descriptor still points at the unlinked old file; refuse further writes rather than lose them.
        ::close(m_fd);
        m_fd = -1;
        releaseLock();
        return errnoFailure(QStringLiteral("Could not reopen the compacted box"), filePath());
    }
    ::close(m_fd);
    m_fd = fresh;
    for (size_t i = 0; i < live.size(); ++i) {
        live[i]->offset = newOffsets[i];
    }
    m_end = written;
    m_deletedEntries = 0;
    return Result<void>::success();
}

// ---- closing ------------------------------------------------------------------------------------------------

void Box::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    releaseLock();
}

Result<void> Box::deleteFromDisk() {
    close();
    m_entries.clear();
    m_deletedEntries = 0;
    if (::unlink(encoded(filePath()).constData()) != 0 && errno != ENOENT) {
        return errnoFailure(QStringLiteral("Could not delete the box file"), filePath());
    }
    ::unlink(encoded(compactionPath()).constData());
    if (!QDir(m_directory).exists()) {
        return Result<void>::success();
    }
    return FileSystem::syncDir(m_directory);
}
