#include "Box.h"

#include "BoxFileLock.h"
#include "BoxFrame.h"
#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kCorrupted = QStringLiteral("Wrong checksum in hive file. Box may be corrupted.");
const QString kReadOnly = QStringLiteral("The box was opened only to read.");

using FileSystem::failure;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The first write to a box, cut short by a power cut after the file had grown: what never reached the disk reads as
// zeros, from somewhere inside the first frame to the end of the file, and each checksum byte that did reach it is
// the frame's own under this key. Under another key that happens about once in four billion files, so cutting such
// a file loses no frame ever written whole.
bool firstWriteCutShort(const uint8_t* data, size_t size, quint32 keyCrc) {
    const size_t length = BoxFrame::readLength(data);
    size_t zerosFrom = size;
    while (zerosFrom > 0 && data[zerosFrom - 1] == 0) {
        --zerosFrom;
    }
    if (zerosFrom >= length) {
        return false; // the first frame reached the disk whole and still does not check out
    }
    const size_t checksumAt = length - BoxFrame::kChecksumSize;
    uint8_t checksum[BoxFrame::kChecksumSize];
    BoxFrame::writeLe32(checksum, BoxFrame::crc(keyCrc, data, checksumAt));
    for (size_t at = checksumAt; at < zerosFrom; ++at) {
        if (data[at] != checksum[at - checksumAt]) {
            return false;
        }
    }
    return true;
}

} // namespace

QString Box::wrongKeyMessage() {
    return kCorrupted;
}

Box::Box(QString name, QString directory, const TypeRegistry& types)
    : m_name(std::move(name)), m_directory(std::move(directory)), m_codec(types) {}

Box::~Box() {
    close();
}

QString Box::filePath() const {
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".hive");
}
QString Box::compactionPath() const {
    return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".hivec");
}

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

std::shared_ptr<const std::vector<ItemPtr>> Box::snapshot() const {
    if (!m_snapshot) {
        m_snapshot = std::make_shared<const std::vector<ItemPtr>>(values());
    }
    return m_snapshot;
}

ItemPtr Box::get(const BoxKey& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.item;
}

// ---- opening ------------------------------------------------------------------------------------------------

Result<void> Box::open(BoxCipher cipher, bool crashRecovery, BoxAccess access) {
    if (isOpen()) {
        return Result<void>::success();
    }
    m_cipher = std::make_unique<BoxCipher>(std::move(cipher));
    m_access = access;
    m_recovery = {};
    m_entries.clear();
    m_snapshot.reset();
    m_deletedEntries = 0;
    m_end = 0;
    auto opened = access == BoxAccess::readWrite ? openForWriting() : openForReading();
    if (!opened) {
        return opened;
    }
    if (!isOpen()) {
        return Result<void>::success(); // read-only, and there is no box file yet: an empty box
    }
    if (auto loaded = load(crashRecovery); !loaded) {
        close();
        m_entries.clear();
        m_snapshot.reset();
        return loaded;
    }
    return Result<void>::success();
}

Result<void> Box::openForWriting() {
    if (auto made = FileSystem::makePrivateDir(m_directory); !made) {
        return made;
    }
    const QString hive = filePath();
    const QString hivec = compactionPath();
    if (!QFileInfo::exists(hive) && QFileInfo::exists(hivec)) {
        m_console.info(QStringLiteral("Restoring compacted file."));
        // Another opener may have restored it a moment ago; then the file is there and all is well.
        if (::rename(encoded(hivec).constData(), encoded(hive).constData()) != 0 && errno != ENOENT) {
            return failure(QStringLiteral("Could not restore the compacted box"), hivec, errno);
        }
        if (auto synced = FileSystem::syncDir(m_directory); !synced) {
            return synced;
        }
    }
    if (const FileSystem::Fd created = FileSystem::open(hive, O_CREAT | O_EXCL | O_WRONLY, 0600); created.valid()) {
        if (auto synced = FileSystem::syncDir(m_directory); !synced) {
            return synced;
        }
    } else if (errno != EEXIST) {
        return failure(QStringLiteral("Could not create the box file"), hive, errno);
    }
    auto locked = BoxFileLock::openLocked(hive, O_RDWR, BoxFileLock::Mode::exclusive, m_name);
    if (!locked) {
        return locked.failure();
    }
    if (!locked.value().valid()) {
        return Result<void>::fail(QStringLiteral("The box file ") + hive +
                                  QStringLiteral(" vanished while it was opened."));
    }
    m_file = std::move(locked).value();
    // Only the holder of the lock compacts or prepares, so such a file seen now is one that never reached its rename.
    if (QFileInfo::exists(hivec)) {
        QFile::remove(hivec);
    }
    removeStalePrepared();
    return Result<void>::success();
}

Result<void> Box::openForReading() {
    // A compaction whose rename a crash undid leaves its whole copy; reading it changes nothing on disk.
    const QString path =
        !QFileInfo::exists(filePath()) && QFileInfo::exists(compactionPath()) ? compactionPath() : filePath();
    auto locked = BoxFileLock::openLocked(path, O_RDONLY, BoxFileLock::Mode::shared, m_name);
    if (!locked) {
        return locked.failure();
    }
    m_file = std::move(locked).value();
    return Result<void>::success();
}

Result<void> Box::load(bool crashRecovery) {
    FileSystem::MappedFile file;
    if (!file.map(m_file.get())) {
        return failure(QStringLiteral("Could not read the box file"), filePath(), errno);
    }
    const FrameScan scan = scanFrames(file.data(), file.size(), m_cipher->keyCrc());
    if (scan.clean()) {
        m_end = file.size();
        return decodeFrames(file.data(), scan.frames, false);
    }
    // Not one whole frame under this key, while the first frame's length fits: another key far more often
    // than damage; cutting would erase the entire box, so that is never done, even with recovery on.
    if (scan.frames.empty() && scan.firstLengthFits &&
        !firstWriteCutShort(file.data(), file.size(), m_cipher->keyCrc())) {
        return Result<void>::fail(kCorrupted);
    }
    if (!crashRecovery) {
        const QString what = scan.damaged.empty()
                                 ? QStringLiteral("%1 frame length(s) are damaged").arg(scan.mendedCount())
                                 : BoxRecovery::whereDamaged(scan.damaged) + QStringLiteral(" hold no readable item");
        return Result<void>::fail(
            QStringLiteral("Wrong checksum in hive file %1: %2. Box may be corrupted.").arg(filePath(), what));
    }
    m_recovery.damaged = scan.damaged;
    m_recovery.mendedFrames = scan.mendedCount();
    // Items are decoded before the file changes, so a frame that cannot be decoded fails the open with
    // the file as it was found.
    if (auto decoded = decodeFrames(file.data(), scan.frames, true); !decoded) {
        m_recovery = {};
        return decoded;
    }
    if (m_access == BoxAccess::readOnly) {
        m_console.warning(m_recovery.message(filePath()));
        return Result<void>::success();
    }
    m_console.warning(QStringLiteral("Recovering corrupted box."));
    return repair(file.data(), file.size(), scan);
}

Result<void> Box::decodeFrames(const uint8_t* data, const std::vector<FrameSpan>& frames, bool renumber) {
    std::vector<uint8_t> plain;
    quint64 newOffset = 0;
    for (const FrameSpan& span : frames) {
        auto parsed = BoxFrame::parse(data + span.offset, span.length);
        if (!parsed) {
            return parsed.failure();
        }
        ItemPtr item;
        if (!parsed.value().value.empty()) {
            if (auto decrypted = m_cipher->decrypt(parsed.value().value, plain); !decrypted) {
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
        // After a repair the frames sit one after another in the new file.
        applyEntry(parsed.value().key, std::move(item), renumber ? newOffset : span.offset, span.length);
        newOffset += span.length;
    }
    return Result<void>::success();
}

Result<void> Box::repair(const uint8_t* data, size_t size, const FrameScan& scan) {
    auto copy = keepCopy(data, size);
    if (!copy) {
        return copy.failure();
    }
    m_recovery.keptCopy = copy.value();
    if (scan.onlyTail(size)) {
        // A write cut short by a crash: the frames before it stay where they are.
        const quint64 cut = scan.damaged.front().offset;
        if (::ftruncate(m_file.get(), static_cast<off_t>(cut)) != 0 || !FileSystem::syncData(m_file.get())) {
            return failure(QStringLiteral("Could not recover the box file"), filePath(), errno);
        }
        m_end = cut;
    } else if (auto rewritten = rewriteFrames(scan.frames, m_end); !rewritten) {
        return rewritten;
    }
    m_console.warning(m_recovery.message(filePath()));
    return Result<void>::success();
}

Result<QString> Box::keepCopy(const uint8_t* data, size_t size) const {
    const QString base = filePath() + QLatin1String(BoxRecovery::kCopyMarker) + FileSystem::utcStamp();
    const QString what = QStringLiteral("Could not keep a copy of the damaged box in");
    for (int n = 1; n < 1000; ++n) {
        const QString path = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        FileSystem::NewFile copy = FileSystem::NewFile::create(path, O_EXCL | O_WRONLY, 0600);
        if (!copy.valid() && errno == EEXIST) {
            continue;
        }
        if (!copy.valid()) {
            return failure(what, path, errno);
        }
        if (!FileSystem::writeAll(copy.fd(), data, size) || !FileSystem::syncData(copy.fd())) {
            return failure(what, path, errno);
        }
        copy.keep();
        if (auto synced = FileSystem::syncDir(m_directory); !synced) {
            return synced.failure();
        }
        return path;
    }
    return Result<QString>::fail(QStringLiteral("Could not find a free name for a copy of the damaged box ") + base);
}

void Box::applyEntry(const BoxKey& key, ItemPtr item, quint64 offset, quint32 length) {
    m_snapshot.reset();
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
    if (m_access == BoxAccess::readOnly) {
        return Result<void>::fail(kReadOnly);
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

Result<void> Box::deleteKey(const BoxKey& key) {
    return deleteMany({key});
}

Result<void> Box::deleteMany(const std::vector<BoxKey>& keys) {
    std::vector<Pending> pending;
    for (const BoxKey& key : keys) {
        if (containsKey(key)) {
            pending.push_back(Pending{key, nullptr});
        }
    }
    return writePending(std::move(pending));
}

Result<void> Box::encodeFrame(const ValueCodec& codec, BoxCipher& cipher, const Pending& entry,
                              std::vector<uint8_t>& out, std::vector<uint8_t>& scratch) {
    const size_t start = BoxFrame::begin(out, entry.key);
    if (entry.item) {
        scratch.clear();
        if (auto written = codec.writeItem(scratch, *entry.item); !written) {
            return written;
        }
        if (auto encrypted = cipher.encrypt(scratch, out); !encrypted) {
            return encrypted;
        }
    }
    BoxFrame::finish(out, start, cipher.keyCrc());
    return Result<void>::success();
}

Result<void> Box::appendDurably(const std::vector<uint8_t>& bytes) {
    const int fd = m_file.get();
    if (FileSystem::writeAllAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(m_end)) && FileSystem::syncData(fd)) {
        return Result<void>::success();
    }
    const Failure failed = failure(QStringLiteral("Could not write to the box file"), filePath(), errno);
    // Cut whatever part of the write reached the file, so the next frame follows the last good one.
    if (::ftruncate(fd, static_cast<off_t>(m_end)) == 0) {
        (void)FileSystem::syncData(fd);
    }
    return failed;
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
        if (auto encoded = encodeFrame(m_codec, *m_cipher, entry, bytes, scratch); !encoded) {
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
    std::vector<FrameSpan> frames;
    frames.reserve(live.size());
    for (const Entry* entry : live) {
        frames.push_back({entry->offset, entry->length, false});
    }
    quint64 end = 0;
    if (auto rewritten = rewriteFrames(frames, end); !rewritten) {
        return Result<void>::fail(QStringLiteral("Could not compact box: ") + rewritten.error());
    }
    quint64 offset = 0;
    for (Entry* entry : live) {
        entry->offset = offset;
        offset += entry->length;
    }
    m_end = end;
    m_deletedEntries = 0;
    return Result<void>::success();
}

Result<void> Box::rewriteFrames(const std::vector<FrameSpan>& frames, quint64& newEnd) {
    auto written = installFile([&](int out) -> Result<quint64> {
        std::vector<uint8_t> buffer;
        buffer.reserve(kCompactionBufferSize * 2);
        quint64 done = 0;
        for (const FrameSpan& frame : frames) {
            const size_t start = buffer.size();
            buffer.resize(start + frame.length);
            if (!FileSystem::readAllAt(m_file.get(), buffer.data() + start, frame.length,
                                       static_cast<off_t>(frame.offset))) {
                return Result<quint64>::fail(QStringLiteral("Unexpected EOF."));
            }
            if (frame.mended) {
                BoxFrame::writeLength(buffer.data() + start, frame.length);
            }
            if (buffer.size() >= kCompactionBufferSize) {
                if (!FileSystem::writeAllAt(out, buffer.data(), buffer.size(), static_cast<off_t>(done))) {
                    return Result<quint64>::fail(FileSystem::errnoText(errno));
                }
                done += buffer.size();
                buffer.clear();
            }
        }
        if (!FileSystem::writeAllAt(out, buffer.data(), buffer.size(), static_cast<off_t>(done))) {
            return Result<quint64>::fail(FileSystem::errnoText(errno));
        }
        return done + buffer.size();
    });
    if (!written) {
        return written.failure();
    }
    newEnd = written.value();
    return Result<void>::success();
}

Result<quint64> Box::installFile(const std::function<Result<quint64>(int fd)>& fill) {
    const QString target = compactionPath();
    FileSystem::NewFile out = FileSystem::NewFile::create(target, O_TRUNC | O_RDWR, 0600);
    if (!out.valid()) {
        return failure(QStringLiteral("Could not create"), target, errno);
    }
    // Locked before it is renamed into place, so an opener never finds the new box file unlocked.
    if (::flock(out.fd(), LOCK_EX | LOCK_NB) != 0) {
        return failure(QStringLiteral("Could not lock"), target, errno);
    }
    auto filled = fill(out.fd());
    if (!filled) {
        return filled;
    }
    if (!FileSystem::syncData(out.fd())) {
        return Result<quint64>::fail(FileSystem::errnoText(errno));
    }
    if (!out.renameOver(filePath())) {
        return failure(QStringLiteral("Could not replace"), filePath(), errno);
    }
    if (auto synced = FileSystem::syncDir(m_directory); !synced) {
        m_console.error(synced.error()); // the rename happened: only its surviving a power cut is in doubt
    }
    // The old descriptor, and its lock, now belong to an unlinked file: from here on the new one is the box.
    m_file = out.keep();
    return filled;
}

Result<void> Box::replaceAll(std::vector<HiveOrviItem> items) {
    if (auto writable = checkWritable(); !writable) {
        return writable;
    }
    std::vector<std::pair<BoxKey, ItemPtr>> entries;
    entries.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const BoxKey key(static_cast<quint32>(i));
        items[i].key = key;
        entries.emplace_back(key, std::make_shared<const HiveOrviItem>(std::move(items[i])));
    }
    auto prepared = prepareWith(filePath(), m_codec, *m_cipher, std::move(entries));
    if (!prepared) {
        return prepared.failure();
    }
    return install(std::move(prepared.value()));
}

Result<Box::Prepared> Box::prepare(const QString& boxFilePath, const TypeRegistry& types, std::span<const uint8_t> key,
                                   std::vector<std::pair<BoxKey, ItemPtr>> entries) {
    auto cipher = BoxCipher::create(key);
    if (!cipher) {
        return cipher.failure();
    }
    const ValueCodec codec(types);
    return prepareWith(boxFilePath, codec, cipher.value(), std::move(entries));
}

Result<Box::Prepared> Box::prepareWith(const QString& boxFilePath, const ValueCodec& codec, BoxCipher& cipher,
                                       std::vector<std::pair<BoxKey, ItemPtr>> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < entries.size(); ++i) {
        if (auto valid = validateKey(entries[i].first); !valid) {
            return valid.failure();
        }
        if (!entries[i].second) {
            return Result<Prepared>::fail(QStringLiteral("A box holds no empty value."));
        }
        if (i > 0 && !(entries[i - 1].first < entries[i].first)) {
            return Result<Prepared>::fail(QStringLiteral("A key is given twice for one box."));
        }
    }
    auto created = FileSystem::NewFile::besides(boxFilePath);
    if (!created) {
        return created.failure();
    }
    Prepared prepared(std::move(created.value()));
    prepared.m_boxPath = boxFilePath;
    prepared.m_keyCrc = cipher.keyCrc();
    const int fd = prepared.m_file->fd();
    // Locked before it can become the box, so an opener never finds the box file unlocked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return failure(QStringLiteral("Could not lock"), prepared.m_file->path(), errno);
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(kCompactionBufferSize * 2);
    std::vector<uint8_t> scratch;
    quint64 flushed = 0;
    for (auto& [key, item] : entries) {
        if (!item->key || !(*item->key == key)) {
            auto keyed = std::make_shared<HiveOrviItem>(*item);
            keyed->key = key;
            item = std::move(keyed);
        }
        const size_t start = buffer.size();
        if (auto encoded = encodeFrame(codec, cipher, Pending{key, item}, buffer, scratch); !encoded) {
            return encoded.failure();
        }
        const auto length = static_cast<quint32>(buffer.size() - start);
        prepared.m_entries.emplace_hint(prepared.m_entries.end(), key, Entry{std::move(item), flushed + start, length});
        if (buffer.size() >= kCompactionBufferSize) {
            if (!FileSystem::writeAllAt(fd, buffer.data(), buffer.size(), static_cast<off_t>(flushed))) {
                return failure(QStringLiteral("Could not write"), prepared.m_file->path(), errno);
            }
            flushed += buffer.size();
            buffer.clear();
        }
    }
    if (!FileSystem::writeAllAt(fd, buffer.data(), buffer.size(), static_cast<off_t>(flushed)) ||
        !FileSystem::syncData(fd)) {
        return failure(QStringLiteral("Could not write"), prepared.m_file->path(), errno);
    }
    prepared.m_end = flushed + buffer.size();
    return prepared;
}

Result<void> Box::install(Prepared prepared) {
    if (auto writable = checkWritable(); !writable) {
        return writable;
    }
    if (prepared.m_boxPath != filePath()) {
        return Result<void>::fail(QStringLiteral("The prepared file belongs to another box."));
    }
    if (prepared.m_keyCrc != m_cipher->keyCrc()) {
        return Result<void>::fail(QStringLiteral("The prepared file was written under another key."));
    }
    if (!prepared.m_file) {
        return Result<void>::fail(QStringLiteral("The prepared file was discarded."));
    }
    if (!prepared.m_file->renameOver(filePath())) {
        return failure(QStringLiteral("Could not replace"), filePath(), errno);
    }
    // The new file is the box from here on, whatever the folder's sync says: only its surviving a power cut is
    // in doubt, and the old content is what such a cut would leave.
    if (auto synced = FileSystem::syncDir(m_directory); !synced) {
        m_console.error(synced.error());
    }
    // The old descriptor, and its lock, now belong to an unlinked file.
    m_file = prepared.m_file->keep();
    m_entries.swap(prepared.m_entries);
    m_snapshot.reset();
    m_deletedEntries = 0;
    m_end = prepared.m_end;
    return Result<void>::success();
}

void Box::removeStalePrepared() const {
    const QFileInfo box(filePath());
    const QDir folder = box.dir();
    const QString prefix = QLatin1Char('.') + box.fileName() + QLatin1Char('.');
    const QStringList names = folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        (void)::unlink(encoded(folder.filePath(name)).constData());
    }
}

// ---- closing ------------------------------------------------------------------------------------------------

void Box::close() {
    (void)m_file.close(); // releases the lock
}

void Box::forget() {
    close();
    m_entries.clear();
    m_snapshot.reset();
    m_cipher.reset(); // its key schedule lives in memory that is wiped when handed back
    m_deletedEntries = 0;
    m_end = 0;
}

Result<void> Box::deleteFromDisk() {
    close();
    m_access = BoxAccess::readWrite;
    m_entries.clear();
    m_snapshot.reset();
    m_deletedEntries = 0;
    if (::unlink(encoded(filePath()).constData()) != 0 && errno != ENOENT) {
        return failure(QStringLiteral("Could not delete the box file"), filePath(), errno);
    }
    ::unlink(encoded(compactionPath()).constData());
    if (!QDir(m_directory).exists()) {
        return Result<void>::success();
    }
    return FileSystem::syncDir(m_directory);
}
