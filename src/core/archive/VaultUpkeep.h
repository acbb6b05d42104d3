#pragma once

#include "common/FileSystem.h"
#include "common/Result.h"

#include <QString>
#include <QStringList>

// What a process does before it changes the vault, holding the box's exclusive lock for that moment: it finishes a
// replacement of the vault a crash interrupted (VaultSwap), and sweeps what killed commands left behind. Scratch
// folders and temporary files go; a temporary wallet file, which may hold the only copy of a sealed key, is moved
// into a dated "leftovers-*" folder instead; the box copies restore keeps are cut to the newest few.
namespace VaultUpkeep {

// Box copies a restore keeps in the temp folder ("items.hive.before-restore-*"): the newest this many stay.
inline constexpr int kKeptRestoreCopies = 5;
// A temporary file younger than this may belong to a writer that holds no lock of the vault (settings, a new
// wallet): it is left for a later sweep.
inline constexpr int kSettleSeconds = 600;

// Runs both steps; the lines to tell the user (what was finished, moved aside or removed). Fails only when an
// interrupted replacement cannot be finished (another process holds the box, or its files are unreadable); a busy box
// otherwise just skips the sweep.
Result<QStringList> beforeChanges();

// Cuts the box copies of the temp folder that match pattern ("items.hive.before-restore-*") to the newest keep, by
// their time; spare, the copy just made, always stays and counts among them. Only under the box's exclusive lock:
// nobody else writes a copy meanwhile. The number deleted.
int boundBoxCopies(const QString& pattern, int keep, const QString& spare = {});

// Holds a scratch folder of the temp folder (a shared lock on it) so that no sweep removes it while in use. The
// folder is free again when the descriptor closes.
FileSystem::Fd holdScratch(const QString& folder);

} // namespace VaultUpkeep
