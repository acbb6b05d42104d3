#pragma once

#include "common/Result.h"

#include <QString>

// Moves and deletes single files so that a crash never leaves a file missing from both places.
class FileUtils {
public:
    FileUtils() = delete;

    // Renames the file; across file systems copies it (durably, through a temporary file beside the
    // target) and then deletes the source. Returns the new path. The source stays untouched on failure.
    static Result<QString> move(const QString& file, const QString& newPath);

    // Copies the file with its permissions: target only ever holds a whole copy (written beside it, synced and
    // renamed into place); a file that was at target is replaced.
    // Only a regular file is copied; anything else (a FIFO, a device, a folder) fails without reading it.
    static Result<void> copy(const QString& file, const QString& target);
    // As copy, but the copy gets mode 0600 whatever the file's mode: for a copy of a file whose readers are unknown.
    static Result<void> copyPrivately(const QString& file, const QString& target);

    // Deletes the file if it exists; a missing file is not an error. A failure is logged as
    // "error deleting: ..." and returned, so callers that may ignore it do so explicitly.
    static Result<void> remove(const QString& path);

    // Whether path is folder or lies inside it, once every existing folder on the way is resolved, so
    // neither "..", nor a link, nor a path that does not exist yet can hide where a write would land.
    static bool isInside(const QString& path, const QString& folder);
};
