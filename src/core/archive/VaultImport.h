#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The steps every import shares, from a vault archive on disk to a box file proven to open with the key of the
// seed phrase the user gave. Nothing is installed here: the caller moves the box into place once it has decided to.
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
};
