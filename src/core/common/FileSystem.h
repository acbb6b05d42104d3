#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// Durable file primitives shared by every store that must never lose data.
namespace FileSystem {

// Creates the directory and any missing parents, each with mode 0700. Folders that already exist keep
// their mode: they may be the user's own (a shared data folder, a mount point).
Result<void> makePrivateDir(const QString& path);

// Replaces the file at path with data so that a crash leaves either the old or the new content:
// temporary file in the same folder, fdatasync, rename over the target, fsync of the folder.
Result<void> writeFileAtomically(const QString& path, const QByteArray& data, int mode = 0600);

// fsync of a directory, so a rename or a new file inside it survives a crash.
Result<void> syncDir(const QString& dirPath);

Result<QByteArray> readFile(const QString& path);

// Deletes the file and syncs its folder; a file that does not exist is not an error.
Result<void> removeFile(const QString& path);

// The current UTC time as it stands in the names of dated copies: "20261215T230000Z".
QString utcStamp();

// strerror text for errno values, for messages.
QString errnoText(int err);

} // namespace FileSystem
