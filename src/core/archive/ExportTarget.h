#pragma once

#include "common/Result.h"

#include <QString>

// Where an export (the vault archive, the wallet file) may land, and how it gets there without losing the file it
// replaces: never inside the vault's own folder, where it could overwrite the vault; a file already at the target is
// replaced only when the caller asked to, and only after a dated copy of it is on disk.
class ExportTarget {
public:
    ExportTarget() = delete;

    // Why nothing may be written at target (a file path), or success: inside the vault's folder, a folder, anything
    // else that is not a regular file once links are resolved (a FIFO, a device), or a parent folder that does not
    // exist.
    static Result<void> check(const QString& target, const QString& vaultFolder);
    // The name the file already at target is kept under: target + ".replaced-" + the UTC time.
    static QString keptName(const QString& target);
    // Moves source to target after check. A file already at target fails the call unless replace is true; then it is
    // first copied (durably, mode 0600) to keptName, whose path the result carries ("" when nothing was replaced). On
    // failure source and target are as they were.
    static Result<QString> deliver(const QString& source, const QString& target, const QString& vaultFolder,
                                   bool replace);
};
