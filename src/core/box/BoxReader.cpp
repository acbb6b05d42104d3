/*
 * Maps a box file under a shared lock and hands out its live items one at a time. Opening scans
 * the mapping into frames, judges any damage, and keeps for each key the index of its newest
 * frame, leaving out deleted keys; a pass then parses, decrypts and decodes one frame for each
 * visit. Pages already read are given back along the way, which loses nothing: the mapping is
 * private and never written, so a later touch reads them from the file again.
 */
#include "BoxReader.h"

#include "Box.h"
#include "BoxFileLock.h"
#include "BoxFrame.h"
#include "FrameScan.h"
#include "common/Console.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How much of the file is read before its pages are let go of: large enough that the calls cost nothing, small
// enough that the file never weighs on the memory of the listing.
constexpr size_t kReleaseBytes = size_t(4) << 20;

const Console console(QStringLiteral("Box"));

// Keeps, of each run of one key, its last frame (the newest), in key order.
template <typename Key> void keepNewest(std::vector<std::pair<Key, quint32>>& keys) {
    // Equal keys sort by frame index, so the last of a run is the newest: (5,0), (5,3), (7,1)
    // becomes (5,3), (7,1).
    std::sort(keys.begin(), keys.end());
    auto out = keys.begin();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const auto next = std::next(it);
        if (next == keys.end() || next->first != it->first) {
            *out++ = std::move(*it);
        }
    }
    keys.erase(out, keys.end());
}

} // namespace

BoxReader::BoxReader(QString path, BoxCipher cipher, const TypeRegistry& types)
    : m_path(std::move(path)), m_cipher(std::move(cipher)), m_codec(types) {}

BoxReader::~BoxReader() {
    // m_data is set only once mmap has succeeded, so an empty or missing box has nothing to unmap.
    if (m_data) {
        ::munmap(const_cast<uint8_t*>(m_data), m_size);
    }
}

Result<std::unique_ptr<BoxReader>> BoxReader::open(const QString& directory, const QString& name,
                                                   std::span<const uint8_t> key, const TypeRegistry& types,
                                                   bool crashRecovery) {
    using Opened = Result<std::unique_ptr<BoxReader>>;
    auto cipher = BoxCipher::create(key);
    if (!cipher) {
        return cipher.failure();
    }
    const QString base = directory + QLatin1Char('/') + name.toLower();
    const QString hive = base + QStringLiteral(".hive");
    const QString hivec = base + QStringLiteral(".hivec");
    // A compaction whose rename a crash undid leaves its whole copy; reading it changes nothing on disk.
    const QString path = !QFileInfo::exists(hive) && QFileInfo::exists(hivec) ? hivec : hive;
    // The reader is given the .hive path even when .hivec is the file read, so messages and
    // filePath() name the box itself.
    std::unique_ptr<BoxReader> reader(new BoxReader(hive, std::move(cipher).value(), types));
    auto locked = BoxFileLock::openLocked(path, O_RDONLY, BoxFileLock::Mode::shared, name.toLower());
    if (!locked) {
        return locked.failure();
    }
    reader->m_file = std::move(locked).value();
    if (!reader->m_file.valid()) {
        return Opened(std::move(reader)); // no box file yet: an empty box
    }
    if (auto loaded = reader->load(crashRecovery); !loaded) {
        return loaded.failure();
    }
    return Opened(std::move(reader));
}

void BoxReader::release(size_t from, size_t to) const {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Both ends go down to a page boundary, so the page still being read stays. With 4096-byte
    // pages, release(5000, 10000) gives back bytes 4096 to 8191 and keeps the page that holds byte
    // 10000.
    from -= from % page;
    to -= to % page;
    if (to > from) {
        ::madvise(const_cast<uint8_t*>(m_data) + from, to - from, MADV_DONTNEED);
    }
}

Result<void> BoxReader::load(bool crashRecovery) {
    struct stat st {};
    if (::fstat(m_file.get(), &st) != 0) {
        return FileSystem::failure(QStringLiteral("Could not read the box file"), m_path, errno);
    }
    m_size = static_cast<size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file ends here as an empty box with m_data null.
    if (m_size == 0) {
        return Result<void>::success();
    }
    // Not populated up front, as Box maps it: the pages come as the scan reaches them and go behind it.
    void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_file.get(), 0);
    if (mapped == MAP_FAILED) {
        m_size = 0;
        return FileSystem::failure(QStringLiteral("Could not read the box file"), m_path, errno);
    }
    m_data = static_cast<const uint8_t*>(mapped);
    ::madvise(mapped, m_size, MADV_SEQUENTIAL);

    size_t released = 0;
    FrameScan scan = scanFrames(m_data, m_size, m_cipher.keyCrc(), [&](size_t passed) {
        if (passed - released >= kReleaseBytes) {
            release(released, passed);
            // release stopped at this same boundary, so the next call starts with the page left
            // over.
            released = passed - passed % static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        }
    });
    if (!scan.clean()) {
        if (auto refused = BoxRecovery::refusal(scan, m_data, m_size, m_cipher.keyCrc(), crashRecovery, m_path);
            !refused) {
            return refused;
        }
        m_recovery.damaged = scan.damaged;
        m_recovery.mendedFrames = scan.mendedCount();
    }
    m_frames = std::move(scan.frames);
    // A frame that passes the scan but does not parse fails the whole open. The warning below
    // waits for the index, so such an open logs no damage.
    if (auto indexed = index(); !indexed) {
        m_recovery = {};
        return indexed;
    }
    if (m_recovery.found()) {
        console.warning(m_recovery.message(m_path));
    }
    return Result<void>::success();
}

Result<void> BoxReader::index() {
    // Deletion frames are indexed like any other: the newest frame of a key says whether it lives.
    size_t released = 0;
    std::vector<bool> deletion(m_frames.size());
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const FrameSpan& span = m_frames[i];
        // The subtraction is unsigned, so it counts on the frames coming in ascending file order.
        if (span.offset - released >= kReleaseBytes) {
            release(released, span.offset);
            released = span.offset;
        }
        auto parsed = BoxFrame::parse(m_data + span.offset, span.length);
        if (!parsed) {
            return parsed.failure();
        }
        deletion[i] = parsed.value().value.empty();
        if (const auto* integer = std::get_if<quint32>(&parsed.value().key)) {
            m_integerKeys.emplace_back(*integer, quint32(i));
        } else {
            m_textKeys.emplace_back(std::get<QString>(parsed.value().key), quint32(i));
        }
    }
    release(0, m_size);
    keepNewest(m_integerKeys);
    keepNewest(m_textKeys);
    // Deletions go only after the newest frames are chosen: with key 7 stored in frame 0 and
    // deleted in frame 1, dropping the deletion first would bring frame 0 back to life.
    const auto deleted = [&deletion](const auto& entry) { return bool(deletion[entry.second]); };
    std::erase_if(m_integerKeys, deleted);
    std::erase_if(m_textKeys, deleted);
    m_integerKeys.shrink_to_fit();
    m_textKeys.shrink_to_fit();
    return Result<void>::success();
}

Result<void> BoxReader::visitFrame(quint32 frame, const std::function<void(const HiveOrviItem&)>& visit) {
    const FrameSpan& span = m_frames[frame];
    auto parsed = BoxFrame::parse(m_data + span.offset, span.length);
    if (!parsed) {
        return parsed.failure();
    }
    if (auto decrypted = m_cipher.decrypt(parsed.value().value, m_plain); !decrypted) {
        return decrypted;
    }
    // The wipe below comes before the result is checked, so it also runs when decoding fails. It
    // fills the whole capacity, which needs no reallocation.
    auto read = m_codec.readItem(m_plain);
    m_plain.assign(m_plain.capacity(), 0); // the item in the clear lives no longer than its visit
    if (!read) {
        return Result<void>::fail(read.error());
    }
    HiveOrviItem item = std::move(read).value();
    item.key = parsed.value().key;
    visit(item);
    return Result<void>::success();
}

Result<void> BoxReader::forEach(const std::function<void(const HiveOrviItem&)>& visit) {
    size_t read = 0;
    size_t releasedAt = 0;
    const auto visitAll = [&](const auto& keys) -> Result<void> {
        for (const auto& [key, frame] : keys) {
            if (auto visited = visitFrame(frame, visit); !visited) {
                return visited;
            }
            // Key order jumps about in the file, so this counts bytes read instead of offsets and
            // gives back the whole mapping: after frames of 3 MiB and 2 MiB, the count of 5 MiB
            // passes the limit of 4 MiB.
            read += m_frames[frame].length;
            if (read - releasedAt >= kReleaseBytes) {
                release(0, m_size);
                releasedAt = read;
            }
        }
        return Result<void>::success();
    };
    if (auto visited = visitAll(m_integerKeys); !visited) {
        return visited;
    }
    return visitAll(m_textKeys);
}
