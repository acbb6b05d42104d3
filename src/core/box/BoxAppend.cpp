/*
 * Turns puts, saves and deletions into a list of pending entries that writePending encodes into
 * one buffer, appends with one write and sync, and then applies to memory. An entry with an item
 * stores it; an entry without one is a deletion. m_end is where the next frame goes, so it moves
 * only after an append succeeded. Everything that can fail on bad input runs before the file is
 * touched, and a failed append leaves m_entries as it was.
 */
#include "Box.h"

#include "BoxFrame.h"
#include "common/FileSystem.h"

#include <algorithm>
#include <unistd.h>

// Appends: each change is one frame added at the end of the file, made durable before memory or any watcher hears
// of it.

using FileSystem::failure;

// Gaps are not filled: with integer keys 0, 1 and 7 the next key is 8, not 2.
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

// Each key is checked before anything is encoded, so one refused key rejects the whole batch and
// the file stays untouched. The stored item is given the key it is filed under, whatever key it
// carried before.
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
    // A copy, because put takes the key by reference while the item that holds it is moved away.
    const BoxKey key = *item.key;
    return put(key, std::move(item));
}

Result<void> Box::deleteKey(const BoxKey& key) {
    return deleteMany({key});
}

// Keys the box does not hold are skipped; if none is left, writePending succeeds without writing.
Result<void> Box::deleteMany(const std::vector<BoxKey>& keys) {
    std::vector<Pending> pending;
    for (const BoxKey& key : keys) {
        if (containsKey(key)) {
            pending.push_back(Pending{key, nullptr});
        }
    }
    return writePending(std::move(pending));
}

// Appends one whole frame to out; a null item gives a deletion frame, which has no value. On
// failure out keeps a partial frame, so the caller has to drop the buffer, as writePending does.
// scratch only saves an allocation per frame.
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
    // Last, because the length and the checksum cover the encrypted value.
    BoxFrame::finish(out, start, cipher.keyCrc());
    return Result<void>::success();
}

Result<void> Box::appendDurably(const std::vector<uint8_t>& bytes) {
    const int fd = m_file.get();
    if (FileSystem::writeAllAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(m_end)) && FileSystem::syncData(fd)) {
        return Result<void>::success();
    }
    // Built before the cut below, whose own calls could overwrite errno.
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
        // Offsets count from the start of the file: with m_end at 100, frames of 40 and 60 bytes
        // are recorded as (100, 40) and (140, 60), and m_end then becomes 200.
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
    // A second loop, so a watcher that reads the box on the first event already finds the whole
    // batch applied.
    for (Pending& entry : pending) {
        emit changed(BoxEvent{entry.key, entry.item});
    }
    if (auto compacted = compactIfNeeded(); !compacted) {
        m_console.error(compacted.error()); // the write itself is safe; the next write tries again
    }
    return Result<void>::success();
}
