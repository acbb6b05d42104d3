/*
 * Opens a box's file, rebuilds its items in memory and answers reads from there. open() first gets
 * a locked descriptor from openForWriting() or openForReading(); load() then maps and scans the
 * file, and decodeFrames() replays its frames through applyEntry() into m_entries. A damaged file
 * must first pass BoxRecovery::refusal(), and is repaired only when opened for writing. m_file is
 * both the open state and the lock, so closing it ends both while the items stay readable.
 * Whatever changes m_entries must also reset m_snapshot, or readers would be handed an outdated
 * list.
 */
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
#include <unistd.h>

namespace {

const QString kCorrupted = QStringLiteral("Wrong checksum in hive file. Box may be corrupted.");
const QString kReadOnly = QStringLiteral("The box was opened only to read.");

using FileSystem::failure;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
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

// Walks the same ordered map as values(), so with no change in between, position i in both lists
// belongs to the same entry.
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

// Builds the list on the first call after a change. A change only drops the box's own pointer, so
// a list already handed out stays intact. The cached pointer is set without a mutex: call this
// where no other thread is using the box.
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
    // A box already open keeps its cipher and access mode; the arguments of this call are ignored,
    // even if they differ.
    if (isOpen()) {
        return Result<void>::success();
    }
    // close() leaves the items in memory, so the state of the previous opening is cleared before
    // the file is touched. A failed open thus leaves an empty box rather than old items.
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
        // Decoding may have stopped halfway, with some items already in the map. They are dropped
        // along with the lock, so a partly read box is never visible.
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
    // The copy is taken only when the box file is missing; with both present, this rename would
    // overwrite the box file.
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
    // O_EXCL tells a file made just now, whose folder entry must be synced, from one that already
    // existed, which is the usual case and no error. This descriptor serves only to create the
    // file; the lock is taken on another one below, as openLocked() never creates.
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
    // An invalid descriptor means no file has that path. For reading that counts as an empty box,
    // but a writer needs a file to append to.
    if (!locked.value().valid()) {
        return Result<void>::fail(QStringLiteral("The box file ") + hive +
                                  QStringLiteral(" vanished while it was opened."));
    }
    m_file = std::move(locked).value();
    // Compactions once wrote their copy here, and only while holding the lock: such a file seen now never reached its
    // rename.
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
    // The checksums are seeded with the key's CRC, so this scan also shows a wrong key: frames
    // written under another key do not check out.
    const FrameScan scan = scanFrames(file.data(), file.size(), m_cipher->keyCrc());
    if (scan.clean()) {
        m_end = file.size();
        return decodeFrames(file.data(), scan.frames, false);
    }
    if (auto refused =
            BoxRecovery::refusal(scan, file.data(), file.size(), m_cipher->keyCrc(), crashRecovery, filePath());
        !refused) {
        return refused;
    }
    // Set before decoding and cleared again if decoding fails, so recovery() reports damage only
    // for a box that did open.
    m_recovery.damaged = scan.damaged;
    m_recovery.mendedFrames = scan.mendedCount();
    // Items are decoded before the file changes, so a frame that cannot be decoded fails the open with
    // the file as it was found.
    if (auto decoded = decodeFrames(file.data(), scan.frames, true); !decoded) {
        m_recovery = {};
        return decoded;
    }
    // A reader gets the items that could be decoded and a warning, while the file stays damaged.
    // The offsets in m_entries were numbered for a repaired file, so they need not match this one.
    if (m_access == BoxAccess::readOnly) {
        m_console.warning(m_recovery.message(filePath()));
        return Result<void>::success();
    }
    m_console.warning(QStringLiteral("Recovering corrupted box."));
    return repair(file.data(), file.size(), scan);
}

// Replays frames in file order, so the last frame of a key decides its value. With renumber,
// offsets are running sums of the lengths: frames of 61 and 77 bytes with 20 damaged bytes between
// them lie at 0 and 81, but are recorded at 0 and 61.
Result<void> Box::decodeFrames(const uint8_t* data, const std::vector<FrameSpan>& frames, bool renumber) {
    std::vector<uint8_t> plain;
    quint64 newOffset = 0;
    for (const FrameSpan& span : frames) {
        auto parsed = BoxFrame::parse(data + span.offset, span.length);
        if (!parsed) {
            return parsed.failure();
        }
        ItemPtr item;
        // An empty value marks a deletion frame: item stays null, and applyEntry() removes the
        // key.
        if (!parsed.value().value.empty()) {
            if (auto decrypted = m_cipher->decrypt(parsed.value().value, plain); !decrypted) {
                return decrypted;
            }
            auto read = m_codec.readItem(plain);
            if (!read) {
                return Result<void>::fail(read.error());
            }
            auto stored = std::make_shared<HiveOrviItem>(std::move(read).value());
            // The key comes from the frame, so an item's own key always agrees with the one it is
            // filed under.
            stored->key = parsed.value().key;
            item = std::move(stored);
        }
        // After a repair the frames sit one after another in the new file.
        applyEntry(parsed.value().key, std::move(item), renumber ? newOffset : span.offset, span.length);
        newOffset += span.length;
    }
    return Result<void>::success();
}

void Box::applyEntry(const BoxKey& key, ItemPtr item, quint64 offset, quint32 length) {
    m_snapshot.reset();
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // Counts frames made obsolete by a later one. Key 3 put twice and then deleted gives 2:
        // one for the overwrite, one for the deletion. A deletion of an absent key adds nothing.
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

// ---- rules every change keeps -------------------------------------------------------------------------------

Result<void> Box::checkWritable() const {
    // Tested before the access mode, so a read-only box that found no file also reports being
    // closed.
    if (!isOpen()) {
        return Result<void>::fail(QStringLiteral("Box has already been closed."));
    }
    if (m_access == BoxAccess::readOnly) {
        return Result<void>::fail(kReadOnly);
    }
    return Result<void>::success();
}

Result<void> Box::validateKey(const BoxKey& key) {
    // The limit is in bytes, as a frame holds the length of a text key in a single byte: 128
    // letters "é" take 256 bytes and are refused. Integer keys always pass.
    if (const auto* text = std::get_if<QString>(&key); text && text->toUtf8().size() > kMaxTextKeyBytes) {
        return Result<void>::fail(QStringLiteral("Text keys are limited to 255 UTF-8 bytes."));
    }
    return Result<void>::success();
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

// The compaction copy is removed too, since openForWriting() would otherwise rename it into place
// and bring the deleted items back. A box file that is already missing counts as deleted.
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
    // Without the folder there is nothing to sync, so deleting a box that was never created
    // succeeds.
    if (!QDir(m_directory).exists()) {
        return Result<void>::success();
    }
    return FileSystem::syncDir(m_directory);
}
