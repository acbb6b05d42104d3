#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces the vault's wallet file and box file as one step that a crash cannot split. Both new files are first
// staged beside their targets and synced, then a small journal naming them (with their SHA-256) is written and
// synced; only then are they renamed into place, and the journal removed. Whoever finds a journal later, holding the
// box's exclusive lock, finishes it: forward when both new files are whole, else back to the pair kept in the
// backup folder, with what was staged moved aside. So the vault opens with the old password or the new one, never
// with neither.
class VaultSwap {
public:
    VaultSwap() = delete;

    // The steps of install, in order, for a caller that wants to watch them (a test that stops the process there).
    enum class Step { kept = 1, walletStaged, boxStaged, journalWritten, walletInPlace, boxInPlace, done };

    // Puts walletJson (a sealed wallet, already proven to open) and the box file newBox (moved, so on the same file
    // system as the vault) in place of the vault's pair. The current pair, if any, is first kept in a new dated
    // "backup-*" folder of the main folder, whose path the result carries ("" when there was no vault). The caller
    // holds the box's exclusive lock. On failure before the journal is written, the vault is as it was.
    static Result<QString> install(const QByteArray& walletJson, const QString& newBox,
                                   const std::function<void(Step)>& afterStep = {});

    // Whether a replacement was interrupted and is not finished yet.
    static bool interrupted();
    // Finishes an interrupted replacement (the caller holds the box's exclusive lock, or there is no box file); what
    // it did, in words, or "" when there was nothing to do.
    static Result<QString> finishInterrupted();

    // The newest "backup-*" folder of the main folder that holds both a wallet and a box, or "".
    static QString lastGoodPair();
    // What to tell a user whose wallet opened but whose box does not open with the wallet's key.
    static QString mismatchMessage();

    static inline const QString kJournalName = QStringLiteral(".vault-swap.json");
    // What the names of staged files carry between the target's name and the stamp.
    static inline const QString kStagedInfix = QStringLiteral(".swap-");
};
