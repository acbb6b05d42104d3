/*
 * Builds a complete new file for a box, from encoded items or from frames copied out of the
 * current file, and makes it the box together with the entries that describe it. Both sources feed
 * prepareFrames, which asks a callback for one frame after another, buffers and writes them, and
 * syncs the file. The caller then attaches the entries with their new offsets, and install checks
 * that the file fits this box before it swaps file and entries. Offsets in m_entries are valid
 * only for the file in m_file, so the two must change together.
 */
#include "Box.h"

#include "BoxFrame.h"
#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

// Whole-file rewrites (compaction, repair, replaceAll and the merges' prepared files) all go one way: the new content
// is written to a new file beside the box (prepare), then renamed over the box file while the lock is held
// (install). A failure or a crash at any moment leaves the old content or the new, never a mix.

using FileSystem::failure;

// ---- compaction ---------------------------------------------------------------------------------------------

Result<void> Box::compactIfNeeded() {
    const auto live = static_cast<double>(m_entries.size());
    // Needs both enough deletions and enough of them for each live entry: 90 deleted against 300
    // live is a ratio of 0.3. The floor of 1.0 avoids a division by zero when nothing is live.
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
    // The live frames in file order, copied as they are; memory takes their new places only once the file is the box.
    std::map<BoxKey, Entry> placed = m_entries;
    // live points into the nodes of this copy, which a std::map does not move, so the offsets can
    // be rewritten through it further down. A failure before the install leaves m_entries with the
    // old offsets, which still match the old file.
    std::vector<Entry*> live;
    live.reserve(placed.size());
    for (auto& [key, entry] : placed) {
        live.push_back(&entry);
    }
    // The map runs in key order; sorting by offset makes the copy read the old file from front to
    // back.
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
    std::vector<FrameSpan> frames;
    frames.reserve(live.size());
    for (const Entry* entry : live) {
        frames.push_back({entry->offset, entry->length, false});
    }
    auto prepared = prepareCopy(frames);
    if (!prepared) {
        return Result<void>::fail(QStringLiteral("Could not compact box: ") + prepared.error());
    }
    // prepareFrames writes the frames back to back from offset 0 in this same order, so a running
    // sum gives their places: frames of 100 bytes at 40 and 60 bytes at 300 move to 0 and 100.
    quint64 offset = 0;
    for (Entry* entry : live) {
        entry->offset = offset;
        offset += entry->length;
    }
    prepared.value().m_entries = std::move(placed);
    if (auto installed = install(std::move(prepared.value())); !installed) {
        return Result<void>::fail(QStringLiteral("Could not compact box: ") + installed.error());
    }
    return Result<void>::success();
}

// ---- preparing ----------------------------------------------------------------------------------------------

Result<void> Box::replaceAll(std::vector<HiveOrviItem> items) {
    if (auto writable = checkWritable(); !writable) {
        return writable;
    }
    std::vector<std::pair<BoxKey, ItemPtr>> entries;
    entries.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Items are renumbered from 0 in the order given, whatever keys they had. Setting the key
        // in the item as well spares prepareWith a copy of it.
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
                                   std::vector<std::pair<BoxKey, ItemPtr>> entries, const PrepareProgress& progress) {
    // Works from the path and key alone, with no open box; install later compares both with its
    // own box.
    auto cipher = BoxCipher::create(key);
    if (!cipher) {
        return cipher.failure();
    }
    const ValueCodec codec(types);
    return prepareWith(boxFilePath, codec, cipher.value(), std::move(entries), progress);
}

Result<Box::Prepared> Box::prepareWith(const QString& boxFilePath, const ValueCodec& codec, BoxCipher& cipher,
                                       std::vector<std::pair<BoxKey, ItemPtr>> entries,
                                       const PrepareProgress& progress) {
    // Sorting puts equal keys side by side for the duplicate check, and lets the entries be
    // appended to the map in order.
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
    std::map<BoxKey, Entry> placed;
    std::vector<uint8_t> scratch;
    auto prepared =
        prepareFrames(boxFilePath, cipher.keyCrc(), entries.size(),
                      [&](size_t index, quint64 at, std::vector<uint8_t>& out) -> Result<void> {
                          auto& [key, item] = entries[index];
                          // The item is shared and const, so one with no key or another key is
                          // copied before its key is set, and other holders see no change.
                          if (!item->key || !(*item->key == key)) {
                              auto keyed = std::make_shared<HiveOrviItem>(*item);
                              keyed->key = key;
                              item = std::move(keyed);
                          }
                          const size_t start = out.size();
                          if (auto encoded = encodeFrame(codec, cipher, Pending{key, item}, out, scratch); !encoded) {
                              return encoded;
                          }
                          // The frame was appended to out, which may already hold earlier ones, so
                          // its length is the growth since start.
                          const auto length = static_cast<quint32>(out.size() - start);
                          // Keys arrive in ascending order, so the end is the right hint for each
                          // insertion. The item moves out of entries here, so an index can be
                          // filled only once.
                          placed.emplace_hint(placed.end(), key, Entry{std::move(item), at, length});
                          // Reported at whole multiples of the interval only, so the last call may
                          // fall short of the total.
                          if (progress && (index + 1) % kPrepareProgressEvery == 0) {
                              progress(index + 1, entries.size());
                          }
                          return Result<void>::success();
                      });
    if (!prepared) {
        return prepared;
    }
    prepared.value().m_entries = std::move(placed);
    return prepared;
}

// The offsets in frames refer to the current m_file. The result carries no entries; compact adds
// them, while repair installs the file alone.
Result<Box::Prepared> Box::prepareCopy(const std::vector<FrameSpan>& frames) const {
    return prepareFrames(filePath(), m_cipher->keyCrc(), frames.size(),
                         [&](size_t index, quint64, std::vector<uint8_t>& out) -> Result<void> {
                             const FrameSpan& frame = frames[index];
                             const size_t start = out.size();
                             out.resize(start + frame.length);
                             if (!FileSystem::readAllAt(m_file.get(), out.data() + start, frame.length,
                                                        static_cast<off_t>(frame.offset))) {
                                 return Result<void>::fail(QStringLiteral("Unexpected EOF."));
                             }
                             // The copied bytes still hold the damaged length field, so the length
                             // found by the scan is written over it.
                             if (frame.mended) {
                                 BoxFrame::writeLength(out.data() + start, frame.length);
                             }
                             return Result<void>::success();
                         });
}

Result<Box::Prepared> Box::prepareFrames(const QString& boxFilePath, quint32 keyCrc, size_t count,
                                         const FrameFill& fill) {
    auto created = FileSystem::Replacement::begin(boxFilePath, 0600);
    if (!created) {
        return created.failure();
    }
    Prepared prepared(std::move(created.value()));
    prepared.m_boxPath = boxFilePath;
    prepared.m_keyCrc = keyCrc;
    const int fd = prepared.m_file->fd();
    // Locked before it can become the box, so an opener never finds the box file unlocked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return failure(QStringLiteral("Could not lock"), prepared.m_file->path(), errno);
    }
    std::vector<uint8_t> buffer;
    // The buffer is below one flush size whenever a frame is added, so twice that size takes a
    // frame of up to one flush size without growing.
    buffer.reserve(kCompactionBufferSize * 2);
    quint64 flushed = 0;
    for (size_t index = 0; index < count; ++index) {
        // The callback gets the frame's final place in the file: with 65000 bytes flushed and 200
        // buffered, it is 65200. It may only append to the buffer, since the bytes before belong
        // to earlier frames.
        if (auto filled = fill(index, flushed + buffer.size(), buffer); !filled) {
            return filled.failure();
        }
        if (buffer.size() >= kCompactionBufferSize) {
            if (!FileSystem::writeAllAt(fd, buffer.data(), buffer.size(), static_cast<off_t>(flushed))) {
                return failure(QStringLiteral("Could not write"), prepared.m_file->path(), errno);
            }
            flushed += buffer.size();
            buffer.clear();
        }
    }
    if (!FileSystem::writeAllAt(fd, buffer.data(), buffer.size(), static_cast<off_t>(flushed))) {
        return failure(QStringLiteral("Could not write"), prepared.m_file->path(), errno);
    }
    // The content has to be on disk before the rename, or a crash could leave the box's name on a
    // file with missing data.
    if (auto synced = prepared.m_file->sync(); !synced) {
        return synced.failure();
    }
    prepared.m_end = flushed + buffer.size();
    return prepared;
}

void Box::removeStalePrepared() const {
    const QFileInfo box(filePath());
    const QDir folder = box.dir();
    // Matches a dot, the box's file name, a dot and six more characters, such as
    // .items.hive.a1B2c3, but not items.hive itself. The leading dot makes these files hidden,
    // hence the filter below.
    const QString prefix = QLatin1Char('.') + box.fileName() + QLatin1Char('.');
    const QStringList names = folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        (void)::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

// ---- installing ---------------------------------------------------------------------------------------------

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
    // Nothing in memory changes until the file is in place, so a failure here keeps the old
    // entries with the old file.
    if (auto installed = installFile(prepared); !installed) {
        return installed;
    }
    m_entries.swap(prepared.m_entries);
    m_snapshot.reset();
    // The new file holds one frame for each entry and no deletions, so the count starts over.
    m_deletedEntries = 0;
    return Result<void>::success();
}

Result<void> Box::installFile(Prepared& prepared) {
    // Leaves m_entries alone, so a caller that already has entries must bring them in line, as
    // install does.
    auto placed = prepared.m_file->place();
    if (!placed) {
        return placed.failure();
    }
    // The new file is the box from here on, whatever the folder's sync says.
    if (!placed.value().folderSynced) {
        m_console.error(placed.value().folderSynced.error());
    }
    // The old descriptor, and its lock, now belong to an unlinked file.
    m_file = std::move(placed.value().fd);
    // The end belongs to the file just taken over; the old value would point to a place in the
    // replaced one.
    m_end = prepared.m_end;
    return Result<void>::success();
}
