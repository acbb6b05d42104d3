#pragma once

#include "BoxCipher.h"
#include "BoxRecovery.h"
#include "FrameScan.h"
#include "ValueCodec.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "records/BoxKey.h"
#include "records/HiveOrviItem.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Stored items are shared and immutable: to change one, copy it, change the copy and put it back.
using ItemPtr = std::shared_ptr<const HiveOrviItem>;

// One change of a box: the key and its new value, or no value for a deletion.
struct BoxEvent {
    BoxKey key;
    ItemPtr value;
    bool deleted() const { return !value; }
};

// How a box is opened: for changes (exclusive lock, damage repaired), or only to read (shared lock; the file
// and its folder are never created, written or re-moded, and damage is only reported).
enum class BoxAccess { readWrite, readOnly };

// A named key-value collection of items kept in one append-only, encrypted, checksummed file.
// Every item is held in memory; reads never touch the file. A write returns only once its bytes are
// durable, and a failed write leaves memory and file exactly as they were.
class Box : public QObject {
    Q_OBJECT

    struct Entry {
        ItemPtr item;
        quint64 offset = 0;
        quint32 length = 0;
    };

public:
    // A whole new content for a box: encoded, written to a new file beside the box, locked and made durable, on any
    // thread (prepare), then made the box in one rename on the box's own thread (install). Dropped uninstalled, its
    // file is deleted.
    class Prepared {
    public:
        Prepared(Prepared&&) noexcept = default;
        size_t size() const { return m_entries.size(); }
        // Deletes the file at once, where the items may be let go of later and elsewhere (releaseOnWorker).
        void discard() { m_file.reset(); }

    private:
        friend class Box;
        explicit Prepared(FileSystem::Replacement file) : m_file(std::in_place, std::move(file)) {}

        std::optional<FileSystem::Replacement> m_file;
        QString m_boxPath;
        quint32 m_keyCrc = 0;
        std::map<BoxKey, Entry> m_entries;
        quint64 m_end = 0;
    };

    static constexpr int kCompactionMinDeleted = 60;
    static constexpr double kCompactionRatio = 0.15;
    static constexpr size_t kCompactionBufferSize = 64000;
    static constexpr int kMaxTextKeyBytes = 255;

    ~Box() override;

    // Why an open failed whose file has not one frame that checks out under the key: far more likely
    // another vault's key than damage throughout.
    static QString wrongKeyMessage();

    const QString& name() const { return m_name; }
    const QString& directory() const { return m_directory; }
    QString filePath() const;
    QString compactionPath() const;
    bool isOpen() const { return m_file.valid(); }
    BoxAccess access() const { return m_access; }
    // What the last open found wrong with the file; empty when it was sound.
    const BoxRecovery& recovery() const { return m_recovery; }
    // The report, once: whoever tells the user takes it, so the same damage is not told twice.
    BoxRecovery takeRecovery() { return std::exchange(m_recovery, {}); }

    qsizetype length() const { return static_cast<qsizetype>(m_entries.size()); }
    std::vector<BoxKey> keys() const;
    // In key order.
    std::vector<ItemPtr> values() const;
    // values(), made once per change of the box and shared: a reader, on any thread, keeps the list as it was
    // when taken for as long as it needs, and a list build or search per keystroke copies nothing.
    std::shared_ptr<const std::vector<ItemPtr>> snapshot() const;
    ItemPtr get(const BoxKey& key) const;
    bool containsKey(const BoxKey& key) const { return m_entries.count(key) != 0; }
    int deletedEntries() const { return m_deletedEntries; }

    // Stores under the next integer key (one more than the largest integer key) and returns it.
    Result<quint32> add(HiveOrviItem item);
    Result<void> put(const BoxKey& key, HiveOrviItem item);
    Result<void> putMany(std::vector<std::pair<BoxKey, HiveOrviItem>> entries);
    // Puts the item back under its own key.
    Result<void> save(HiveOrviItem item);
    // Absent keys are skipped; when none is present nothing is written.
    Result<void> deleteKey(const BoxKey& key);
    Result<void> deleteMany(const std::vector<BoxKey>& keys);

    // Rewrites the file with only the live frames (copied, never re-encrypted).
    Result<void> compact();
    // Makes the box hold exactly these items, under the keys 0, 1, 2, ... in this order, in one step: they are written
    // to a new file that replaces the box file by rename while the lock is held, so a failure or a crash at any
    // moment leaves the old content or the new, never a mix. Watchers hear nothing key by key: whoever replaces
    // the whole box announces it as one change.
    Result<void> replaceAll(std::vector<HiveOrviItem> items);
    // The file of the box at boxFilePath (filePath()) holding exactly these entries, under the box's key; any
    // thread, as it touches no box. An item whose own key differs from its entry's is stored as a copy that has it.
    // progress, when given, hears how many entries are written so far, every kPrepareProgressEvery entries.
    using PrepareProgress = std::function<void(size_t done, size_t total)>;
    static constexpr size_t kPrepareProgressEvery = 256;
    static Result<Prepared> prepare(const QString& boxFilePath, const TypeRegistry& types, std::span<const uint8_t> key,
                                    std::vector<std::pair<BoxKey, ItemPtr>> entries,
                                    const PrepareProgress& progress = {});
    // Makes a prepared file the box, in one rename while the lock is held, and memory follows: a failure or a crash
    // leaves the old content or the new, never a mix. Refused for another box or another key. As with replaceAll,
    // watchers hear nothing; whoever installs announces the change.
    Result<void> install(Prepared prepared);
    // Closes the file and releases its lock; the items stay readable in memory until the next open.
    void close();
    // Closes the box and lets go of its items and its key, as a lock must: the box reads as empty until it is opened
    // again. Items a reader still holds live on until that reader lets go.
    void forget();
    // Closes the box and deletes its file.
    Result<void> deleteFromDisk();

signals:
    void changed(const BoxEvent& event);

private:
    friend class BoxStore;

    struct Pending {
        BoxKey key;
        ItemPtr item; // null: deletion
    };

    Box(QString name, QString directory, const TypeRegistry& types);

    Result<void> open(BoxCipher cipher, bool crashRecovery, BoxAccess access);
    Result<void> openForWriting();
    Result<void> openForReading();
    Result<void> load(bool crashRecovery);
    Result<void> decodeFrames(const uint8_t* data, const std::vector<FrameSpan>& frames, bool renumber);
    // Mends the file the open found damaged, having kept a copy of it as found (BoxRecovery.cpp).
    Result<void> repair(const uint8_t* data, size_t size, const FrameScan& scan);
    Result<void> writePending(std::vector<Pending> pending);
    Result<void> appendDurably(const std::vector<uint8_t>& bytes);
    static Result<void> encodeFrame(const ValueCodec& codec, BoxCipher& cipher, const Pending& entry,
                                    std::vector<uint8_t>& out, std::vector<uint8_t>& scratch);
    // Appends the frame at index to out; at is the offset in the new file at which that frame starts.
    using FrameFill = std::function<Result<void>(size_t index, quint64 at, std::vector<uint8_t>& out)>;
    // The one writer of a new box file: frames filled one by one, written in chunks of kCompactionBufferSize, locked,
    // made durable. The entries are the caller's to set.
    static Result<Prepared> prepareFrames(const QString& boxFilePath, quint32 keyCrc, size_t count,
                                          const FrameFill& fill);
    static Result<Prepared> prepareWith(const QString& boxFilePath, const ValueCodec& codec, BoxCipher& cipher,
                                        std::vector<std::pair<BoxKey, ItemPtr>> entries,
                                        const PrepareProgress& progress = {});
    // These frames of the box file, in order, with their true lengths written into any mended ones.
    Result<Prepared> prepareCopy(const std::vector<FrameSpan>& frames) const;
    // Renames a prepared file over the box file; it is the box from then on. Memory is the caller's to change.
    Result<void> installFile(Prepared& prepared);
    // Files a crash left half-made by prepare; only the holder of the write lock makes them.
    void removeStalePrepared() const;
    void applyEntry(const BoxKey& key, ItemPtr item, quint64 offset, quint32 length);
    Result<void> compactIfNeeded();
    Result<void> checkWritable() const;
    static Result<void> validateKey(const BoxKey& key);
    quint32 nextIntegerKey() const;

    QString m_name;
    QString m_directory;
    ValueCodec m_codec;
    std::unique_ptr<BoxCipher> m_cipher;
    std::map<BoxKey, Entry> m_entries;
    // Dropped on every change of m_entries; made again by the next snapshot().
    mutable std::shared_ptr<const std::vector<ItemPtr>> m_snapshot;
    int m_deletedEntries = 0;
    FileSystem::Fd m_file;
    BoxAccess m_access = BoxAccess::readWrite;
    BoxRecovery m_recovery;
    quint64 m_end = 0;
    Console m_console{QStringLiteral("Box")};
};
