#pragma once

#include "VaultArchive.h"
#include "common/Durability.h"
#include "common/Result.h"

#include <QString>

#include <memory>

struct VaultSnapshot;

// Names the vault's archives, makes them (OrviManagerWrite.cpp), and reads and unpacks them (OrviManagerRead.cpp).
// Nothing here throws; every failure comes back as a Result and is logged.
class OrviManager {
public:
    OrviManager() = delete;

    // What readArchive holds in memory at most, so a small archive cannot inflate into all of memory.
    static constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;
    static constexpr qint64 kMaxArchiveEntries = 10000;

    // The unlocked wallet's address followed by ".orvi"; fails while the vault is locked.
    static Result<QString> vaultFilename();
    static QString tempVaultFilePath();
    static Result<QString> exportVaultFilePath();

    // Zips every file and sub-folder of directory as "<folder name>/<relative path>". The archive is
    // written beside path and renamed into place (once durable, unless scratch), so path never holds half an
    // archive.
    static Result<QString> createArchive(const QString& directory, const QString& path,
                                         Durability durability = Durability::durable);

    // The open vault's files as they stand at this moment, held open with their lengths, for archiveSnapshot to zip
    // on any thread while the vault goes on taking writes: the box only ever appends to its file, and a compaction
    // writes a new file and renames it over the name, so the first bytes of the file held stay as they were. Made
    // on the thread that writes the boxes, between two writes. Fails when the item box is not open.
    static Result<std::shared_ptr<const VaultSnapshot>> snapshotOpenVault();
    // Zips the snapshot as createArchive zips the hive folder; scratch unless told, for the uploads that remove it.
    static Result<QString> archiveSnapshot(const VaultSnapshot& snapshot, const QString& path,
                                           Durability durability = Durability::scratch);
    // The SHA-256 (hexadecimal) of the file of the snapshot with this path inside the hive folder, as it was.
    static Result<QByteArray> snapshotFileSha256(const VaultSnapshot& snapshot, const QString& relativePath);

    // Decodes the ZIP file at path into memory; refuses archives whose content exceeds maxTotalBytes.
    static Result<VaultArchive> readArchive(const QString& path, qint64 maxTotalBytes = kMaxArchiveBytes);

    // Writes each file entry to destination + "/" + fileNamePrefix + its base name (folders are skipped,
    // existing files replaced, mode 0600, durable unless scratch). An archive with any name that could reach outside
    // destination is refused before anything is written.
    static Result<void> extractArchive(const VaultArchive& archive, const QString& destination,
                                       const QString& fileNamePrefix = {}, Durability durability = Durability::durable);

    // What extractArchiveFile unpacks at most: a vault of 100,000 items is about a tenth of it.
    static constexpr qint64 kMaxExtractBytes = qint64(256) << 20;

    // Unpacks the ZIP file at path straight to disk, each file entry streamed through a small buffer to
    // destination + "/" + fileNamePrefix + its base name (0600, durable). Refused before anything is inflated:
    // an unsafe name, a symbolic link, too many entries, declared sizes beyond maxTotalBytes. An entry that
    // inflates past the bound is refused while streaming. On any failure every file this call wrote is removed.
    // Returns the paths written, in archive order.
    static Result<QStringList> extractArchiveFile(const QString& path, const QString& destination,
                                                  const QString& fileNamePrefix = {},
                                                  qint64 maxTotalBytes = kMaxExtractBytes);
};
