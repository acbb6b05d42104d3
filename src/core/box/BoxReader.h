#pragma once

#include "BoxCipher.h"
#include "BoxRecovery.h"
#include "ValueCodec.h"
#include "common/FileSystem.h"
#include "records/BoxKey.h"
#include "records/HiveOrviItem.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// A box file read once, item by item in key order, for a reader that only passes through it (a listing): where a
// Box holds every decoded item, this holds the live frames' keys and places, and one decoded item at a time, so its
// memory stays flat however large the vault. It reads as a Box opened only to read does (shared lock, the same
// frame scan, damage reported and never repaired, a compacted copy read where a crash left only that) and never
// writes.
class BoxReader {
public:
    BoxReader(const BoxReader&) = delete;
    BoxReader& operator=(const BoxReader&) = delete;
    ~BoxReader();

    // Opens directory/name.hive for reading under the key. A missing file reads as an empty box. Fails, as the
    // Box open would, on a file of another key, or on a damaged one when crashRecovery is off.
    static Result<std::unique_ptr<BoxReader>> open(const QString& directory, const QString& name,
                                                   std::span<const uint8_t> key, const TypeRegistry& types,
                                                   bool crashRecovery = true);

    QString filePath() const { return m_path; }
    // What the open found wrong with the file; empty when it was sound.
    const BoxRecovery& recovery() const { return m_recovery; }
    // Live items, those a deletion has not removed.
    size_t size() const { return m_integerKeys.size() + m_textKeys.size(); }

    // Hands each live item to visit in key order, decoded only for that call. Stops at the first frame that
    // cannot be decoded, and fails with its reason; the items before it were visited.
    Result<void> forEach(const std::function<void(const HiveOrviItem&)>& visit);

private:
    BoxReader(QString path, BoxCipher cipher, const TypeRegistry& types);

    Result<void> load(bool crashRecovery);
    Result<void> index();
    Result<void> visitFrame(quint32 frame, const std::function<void(const HiveOrviItem&)>& visit);
    // Drops the file's pages this process has read, so they count no more towards its memory.
    void release(size_t from, size_t to) const;

    QString m_path;
    BoxCipher m_cipher;
    ValueCodec m_codec;
    FileSystem::Fd m_file;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::vector<FrameSpan> m_frames;
    // The live frame of each key, as an index into m_frames: integers and texts apart, as the key order has them,
    // so an integer key costs eight bytes.
    std::vector<std::pair<quint32, quint32>> m_integerKeys;
    std::vector<std::pair<QString, quint32>> m_textKeys;
    // The frame being decoded, in the clear: one buffer for all, wiped after each.
    std::vector<uint8_t> m_plain;
    BoxRecovery m_recovery;
};
