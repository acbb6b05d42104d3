#pragma once

#include "Result.h"

#include <QString>

// Moving, copying and deleting whole files so that a crash never leaves a file missing from both places; copies go
// through the one atomic replace (replaceAtomically).
namespace FileSystem {

// Renames the file; across file systems copies it (durably, through a temporary file beside the
// target) and then deletes the source. Returns the new path. The source stays untouched on failure.
Result<QString> moveFile(const QString& file, const QString& newPath);

// Copies the file with its permissions: target only ever holds a whole copy (written beside it, synced and
// renamed into place); a file that was at target is replaced.
// Only a regular file is copied; anything else (a FIFO, a device, a folder) fails without reading it.
Result<void> copyFile(const QString& file, const QString& target);
// As copyFile, but the copy gets mode 0600 whatever the file's mode: for a copy of a file whose readers are unknown.
Result<void> copyFilePrivately(const QString& file, const QString& target);

// Deletes the file if it exists, without syncing its folder (removeFile does): for scratch files and copies that a
// crash may bring back. A missing file is not an error. A failure is logged as "error deleting: ..." and returned,
// so callers that may ignore it do so explicitly.
Result<void> deleteFile(const QString& path);

// Whether path is folder or lies inside it, once every existing folder on the way is resolved, so
// neither "..", nor a link, nor a path that does not exist yet can hide where a write would land.
bool isInside(const QString& path, const QString& folder);

} // namespace FileSystem
