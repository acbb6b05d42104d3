#pragma once

#include "common/FileSystem.h"
#include "common/Result.h"

#include <QString>

#include <functional>

// Opens a box file and holds an flock on it for as long as the descriptor stays open. The lock is on the box
// file itself, so closing never has to delete a lock file that another process may have opened already.
// Compaction and recovery replace the box file by rename; an opener that got the old file just before is told
// by the check after locking and opens again, so two writers never append to different files of one name.
namespace BoxFileLock {

enum class Mode { exclusive, shared };

// What a box held by another process fails with.
QString busyMessage(const QString& boxName);

// flags are open(2) flags without O_CREAT. Returns the locked descriptor, or an invalid one when no file has that
// path. betweenOpenAndLock runs after each open and before its lock, so a test can place another opener there.
Result<FileSystem::Fd> openLocked(const QString& path, int flags, Mode mode, const QString& boxName,
                                  const std::function<void()>& betweenOpenAndLock = {});

} // namespace BoxFileLock
