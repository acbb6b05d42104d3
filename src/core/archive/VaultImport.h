#pragma once

#include "box/Box.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// The one way from a vault archive on disk to a box proven to open with a key, shared by every reader of an archive (an
// import, the sync's merge of the server's vault, a restore of an earlier version): streamed to disk and bounded
// (OrviManager::extractArchiveFile), so a hostile archive is refused with the same words wherever it comes from,
// before it costs much memory or disk. Nothing is installed here: the caller moves the box into place, or takes its
// items, once it has decided to.
class VaultImport {
public:
    VaultImport() = delete;

    enum class Refusal {
        none,
        // Not an archive, an unsafe or oversized one, or one without a box file.
        extracting,
        // A box that the key does not open: another vault's archive, or another phrase.
        incorrectSeed,
        // The key opens the box but it cannot be read whole.
        unreadable,
    };

    struct Outcome {
        Refusal refusal = Refusal::none;
        // The unpacked box, when nothing was refused.
        QString boxFile;
        // What went wrong, in the engine's words.
        QString error;
        bool ok() const { return refusal == Refusal::none; }
    };

    static inline const QString kIncorrectSeedText =
        QStringLiteral("Please enter the mnemonic seed phrase you backed up to secure your vault.");

    // Unpacks the archive into a new folder "box" inside scratch (which must be the caller's own, empty folder, so
    // nothing an earlier attempt left can pass for this archive's box) and opens the box with the key, crash recovery
    // off, to prove it. Touches nothing the vault holds, so it may run on any thread.
    static Outcome unpackAndCheck(const QString& archive, const QString& scratch, std::span<const uint8_t> key);

    struct Opened {
        Outcome outcome;
        // The box's items, when nothing was refused.
        std::vector<ItemPtr> items;
    };
    // unpackAndCheck, keeping the items the check decoded.
    static Opened open(const QString& archive, const QString& scratch, std::span<const uint8_t> key);
};
